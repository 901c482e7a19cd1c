#pragma once

class QObject;
class QAccessibleInterface;
class QString;

namespace stelvane::notes::view {

// The accessibility factory of the editor host: the host is a text frame
// whose children are its laid-out lines, one node per line.
QAccessibleInterface *editorAccessibleFactory(const QString &className, QObject *object);
void installEditorAccessibility();

} // namespace stelvane::notes::view
