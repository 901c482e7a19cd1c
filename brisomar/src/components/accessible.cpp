/*
 * Lets widgets that describe themselves through AccessibleSource appear to assistive technology.
 * The factory hands Qt a SpecAccessible for such a widget and null for other objects.
 * SpecAccessible stores no facts: each query asks the widget again, so its answers follow the
 * widget's present state. Actions take the same path and call the functions found in the fresh
 * facts.
 */
#include "brisomar/src/components/accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <mutex>

namespace brisomar {

namespace {

class SpecAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SpecAccessible(QWidget *w) : QAccessibleWidget(w) {}

    // The cast is not checked, so this object may only be made for a widget that is an
    // AccessibleSource; the factory tests that first.
    AccessibleFacts options() const { return dynamic_cast<const AccessibleSource *>(widget())->accessibleFacts(); }

    QAccessible::Role role() const override { return options().role; }

    QString text(QAccessible::Text t) const override {
        const AccessibleFacts s = options();
        switch (t) {
        case QAccessible::Name: return s.name;
        case QAccessible::Description: return s.description;
        case QAccessible::Value: return s.valueText;
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        const AccessibleFacts s = options();
        st.disabled = s.disabled;
        st.focusable = s.focusable && !s.disabled;
        st.focused = s.focused;
        st.checkable = s.checkable;
        // A checked flag on something that is not checkable is dropped, so the two states cannot
        // contradict each other.
        st.checked = s.checkable && s.checked;
        st.selected = s.selected;
        st.selectable = s.role == QAccessible::PageTab || s.role == QAccessible::RadioButton;
        // Three cases: unset leaves the flags as Qt had them, true gives expandable and expanded,
        // false gives expandable and collapsed.
        if (s.expanded) {
            st.expandable = true;
            st.expanded = *s.expanded;
            st.collapsed = !*s.expanded;
        }
        st.busy = s.busy;
        st.invisible = st.invisible || s.hidden;
        return st;
    }

    void *interface_cast(QAccessible::InterfaceType t) override {
        // The value side is offered only while the widget has a value, so a button is not
        // announced as a slider.
        if (t == QAccessible::ValueInterface && options().value)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override {
        const auto v = options().value;
        return v ? QVariant(*v) : QVariant();
    }
    // Ignored: the value is changed through the increase and decrease actions.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return options().maximum; }
    QVariant minimumValue() const override { return options().minimum; }
    QVariant minimumStepSize() const override { return 0; }

    QStringList actionNames() const override {
        const AccessibleFacts s = options();
        QStringList names;
        if (s.press)
            names << pressAction();
        if (s.increase)
            names << increaseAction();
        if (s.decrease)
            names << decreaseAction();
        return names;
    }
    void doAction(const QString &name) override {
        // The facts are read anew, so an action listed earlier may have lost its function by now;
        // it then does nothing, like an unknown name.
        const AccessibleFacts s = options();
        if (name == pressAction() && s.press)
            s.press();
        else if (name == increaseAction() && s.increase)
            s.increase();
        else if (name == decreaseAction() && s.decrease)
            s.decrease();
    }
};

QAccessibleInterface *factory(const QString &, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (dynamic_cast<AccessibleSource *>(w))
        return new SpecAccessible(w);
    // Null tells Qt to look further, so other widgets keep their usual interface.
    return nullptr;
}

} // namespace

void installAccessibleFactory() {
    // Callers may ask for this as often as they like; the factory is registered once.
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
}

} // namespace brisomar
