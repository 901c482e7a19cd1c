#pragma once

#include "stelvane_view/layout.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <vector>

class QFocusEvent;

namespace stelvane::view {

// The widgets under root that take Tab, in visual order: the order of
// each host's children (rows and columns as laid out, start to end), and
// top to bottom, then start to end, among the children of other widgets.
std::vector<QPointer<QWidget>> focusOrder(QWidget &root);
// Sets the Tab chain under root to its visual order; last (when given)
// holds the order set before, so an unchanged order costs no change.
void orderFocusChain(QWidget &root, std::vector<QPointer<QWidget>> *last = nullptr);
// Focuses the first widget under root that takes Tab, else root itself
// (so keys never reach what is behind it). Returns what took focus.
QWidget *focusInto(QWidget *root, Qt::FocusReason reason = Qt::OtherFocusReason);
// Watches the application's input from here on (once per process), so that
// focusReasonNow can tell what the user last used.
void followInputKind();
// Why focus moves now that the user's last input led to it: a press of the
// pointer gives Qt::MouseFocusReason (no keyboard ring), a key
// Qt::ShortcutFocusReason (the ring), nothing seen Qt::OtherFocusReason.
Qt::FocusReason focusReasonNow();
// Whether a widget's focus came from the keyboard once e has reached it
// (was: before): Tab, Shift+Tab or a shortcut bring it in, a click or the
// program do not, and going out ends it; a window or a popup coming and
// going keeps what it was. Keyboard rings show only then.
bool keyboardFocusAfter(bool was, const QFocusEvent &e);
// Where w stands under root, as the class, name and place among like
// siblings of it and each parent up to root: found again by widgetAtPath
// under a root made again the same way. Empty when w is not under root.
QStringList focusPathTo(const QWidget &root, const QWidget &w);
QWidget *widgetAtPath(QWidget &root, const QStringList &path);
// Gives the focus back to w, made again under the user: as the user's last
// input would bring it (a ring after keys), a text field without taking
// its whole text as a Tab would.
void refocus(QWidget *w);
// The same once w shows, for a widget its view places over the next frames
// (checked every 16 ms, 30 times at most).
void refocusWhenShown(QWidget *w);

// Tab (next) or Shift+Tab inside root: focus moves to the next or previous
// stop under root, wrapping from the last to the first. False, and nothing
// moves, when the focus is not under root.
bool moveFocusWithin(QWidget &root, bool next);

// A traversal group: its widgets come one after another in the Tab order.
// A contained group keeps Tab inside it, wrapping from the last widget to
// the first (dialogs, open panels).
class FocusGroup : public SingleChildBox {
    Q_OBJECT
public:
    explicit FocusGroup(QWidget *parent = nullptr);
    void setContained(bool contained) { _contained = contained; }
    bool contained() const { return _contained; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    bool _contained = false;
};

Element focusGroup(QString key, Element child, bool contained = false);

} // namespace stelvane::view
