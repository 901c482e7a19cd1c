#pragma once

#include "stelvane_view/element.h"

#include <QAccessible>
#include <QString>

namespace stelvane::view {

// What assistive technology is told about a widget, through Qt's
// accessibility interfaces: painted widgets get names and roles this way.
struct Semantics {
    QString label;                             // the accessible name
    QAccessible::Role role = QAccessible::NoRole; // NoRole: the widget's own
    QString value;                             // a slider's or field's value text
    bool hidden = false;                       // left out (decoration)
    bool merged = false;                       // one node: the labels below join into this name
    bool operator==(const Semantics &) const = default;
};

// The child element's widget described by semantics (no widget of its own).
Element semantics(Element child, Semantics s);

// The same for any widget; a widget with no semantics set has none.
void setSemantics(QWidget &w, const Semantics &s);
const Semantics *semanticsOf(const QWidget *w);
// Puts the kit's interfaces in front of Qt's (done on first use; text
// elements call it so they read their text).
void installSemanticsFactory();
// The name assistive technology reads for w.
QString accessibleName(QWidget *w);

} // namespace stelvane::view
