#pragma once

#include <QAccessible>
#include <QString>

#include <optional>

class QWidget;

namespace brisomar {

// Accessibility of drawn components: a role, a name, states and relations
// kept on the widget and served by an interface factory installed on first use.
void setAccessibleRole(QWidget *w, QAccessible::Role role);
// Expanded or collapsed (a trigger of a panel); none: not expandable.
void setAccessibleExpanded(QWidget *w, std::optional<bool> expanded);
// The node this one controls while it is set (a trigger's open panel).
void setAccessibleControls(QWidget *w, QWidget *controlled);
// The identifier that names the node ("brisomar-menu-…").
void setAccessibleId(QWidget *w, const QString &id);
QString accessibleId(const QWidget *w);
// Announces a live region's content (an alert, as Qt 6.4 offers no live regions).
void announce(QWidget *w);

// What the factory serves (tests read it without an assistive client).
QAccessible::Role accessibleRoleOf(const QWidget *w);

} // namespace brisomar
