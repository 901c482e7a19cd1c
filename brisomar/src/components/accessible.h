#pragma once

#include <QAccessible>
#include <QString>

#include <functional>
#include <optional>

namespace brisomar {

// What a component tells assistive technology, read afresh on each query.
struct AccessibleFacts {
    QAccessible::Role role = QAccessible::Client;
    QString name;
    QString description;
    bool disabled = false;
    bool focusable = false;
    bool focused = false;
    bool checkable = false;
    bool checked = false;
    bool selected = false;
    std::optional<bool> expanded;
    bool busy = false;
    bool hidden = false;
    // A known value (progress, sliders).
    std::optional<double> value;
    double minimum = 0;
    double maximum = 0;
    QString valueText;
    // The tap action; absent while disabled.
    std::function<void()> press;
    // A slider's step up and down; absent where there is none.
    std::function<void()> increase;
    std::function<void()> decrease;
};

// Widgets of the design system implement this; a factory installed on first
// use turns it into Qt's accessibility interface.
class AccessibleSource {
public:
    virtual ~AccessibleSource() = default;
    virtual AccessibleFacts accessibleFacts() const = 0;
};

void installAccessibleFactory();

} // namespace brisomar
