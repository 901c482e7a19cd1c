/*
 * Keeps accessibility facts as dynamic properties on the widget and lets a Qt accessibility
 * interface read them back when asked. The role and expanded setters install the factory on first
 * use; the factory then picks out widgets that carry one of those two properties and leaves the
 * rest to Qt. Because the interface holds no copy, a later property change shows in its next
 * answer. Events go out just while accessibility is active.
 */
#include "brisomar/src/components/panel_accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace brisomar {
namespace {

constexpr char kRole[] = "brisomarRole";
constexpr char kExpanded[] = "brisomarExpanded";
constexpr char kControls[] = "brisomarControls";
constexpr char kId[] = "brisomarAccessibleId";

class RoledAccessible : public QAccessibleWidget {
public:
    RoledAccessible(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    // Reads the property on every call, so a role set after the interface was made still counts.
    // Without one, a button answers Button and other widgets fall back to the role given to the
    // constructor.
    QAccessible::Role role() const override {
        const QVariant v = widget()->property(kRole);
        if (v.isValid())
            return QAccessible::Role(v.toInt());
        return qobject_cast<QAbstractButton *>(widget()) ? QAccessible::Button : QAccessibleWidget::role();
    }

    // An explicit accessible name wins; a button's own text fills in for an empty one.
    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            if (auto *b = qobject_cast<QAbstractButton *>(widget()))
                s = b->text();
        return s;
    }

    // Press goes first for buttons, ahead of what the base class offers; doAction must handle the
    // same name.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<QAbstractButton *>(widget()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override {
        if (name == pressAction())
            if (auto *b = qobject_cast<QAbstractButton *>(widget())) {
                // click() runs the button's normal path with its signals, and does nothing on a
                // disabled button.
                b->click();
                return;
            }
        QAccessibleWidget::doAction(name);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant e = widget()->property(kExpanded);
        // An invalid property means not expandable, which differs from a stored false: that one
        // reports expandable and collapsed.
        if (e.isValid()) {
            s.expandable = true;
            s.expanded = e.toBool();
            s.collapsed = !e.toBool();
        }
        return s;
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto out = QAccessibleWidget::relations(match);
        // The QPointer turns null once the controlled widget is destroyed, so a closed panel drops
        // out of the relations by itself.
        const auto controlled = widget()->property(kControls).value<QPointer<QWidget>>();
        if (controlled && (match & QAccessible::Controlled))
            if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(controlled))
                out.append({i, QAccessible::Controlled});
        return out;
    }
};

QAccessibleInterface *factory(const QString &, QObject *object) {
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    const QVariant role = w->property(kRole);
    if (role.isValid())
        return new RoledAccessible(w, QAccessible::Role(role.toInt()));
    // A trigger of a panel keeps its own role and adds expanded or collapsed.
    if (w->property(kExpanded).isValid())
        return new RoledAccessible(w, QAccessible::Client);
    // Null tells Qt that this factory does not serve the object, so its standard interface is
    // used.
    return nullptr;
}

void ensureFactory() {
    // The static's initializer runs once, however many setters call this.
    static bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void changed(QWidget *w, QAccessible::Event kind) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent e(w, kind);
    QAccessible::updateAccessibility(&e);
}

} // namespace

void setAccessibleRole(QWidget *w, QAccessible::Role role) {
    ensureFactory();
    w->setProperty(kRole, int(role));
}

QAccessible::Role accessibleRoleOf(const QWidget *w) {
    const QVariant v = w->property(kRole);
    // Client stands for no stored role, even on a button, where the interface itself would answer
    // Button.
    return v.isValid() ? QAccessible::Role(v.toInt()) : QAccessible::Client;
}

void setAccessibleExpanded(QWidget *w, std::optional<bool> expanded) {
    ensureFactory();
    const QVariant before = w->property(kExpanded);
    // Setting an invalid QVariant removes the dynamic property, which is how none makes the widget
    // not expandable again.
    w->setProperty(kExpanded, expanded ? QVariant(*expanded) : QVariant());
    if (before != w->property(kExpanded) && QAccessible::isActive()) {
        // In a state change event the flags name which states changed, not their new values, so
        // both are set whether the panel opened or closed; the client then reads state().
        QAccessible::State s;
        s.expanded = true;
        s.collapsed = true;
        QAccessibleStateChangeEvent e(w, s);
        QAccessible::updateAccessibility(&e);
    }
}

void setAccessibleControls(QWidget *w, QWidget *controlled) {
    w->setProperty(kControls, QVariant::fromValue(QPointer<QWidget>(controlled)));
}

void setAccessibleId(QWidget *w, const QString &id) { w->setProperty(kId, id); }

QString accessibleId(const QWidget *w) { return w->property(kId).toString(); }

void announce(QWidget *w) { changed(w, QAccessible::Alert); }

} // namespace brisomar
