#pragma once

#include <QStringList>

namespace stelvane::notes::front_matter {

// Lines of the leading property block with both fences, or 0 without one.
int frontMatterEnd(const QStringList &lines);
bool blankIn(const QString &line, int length);
bool isLibraryProperty(const QString &key, const QString &value);
bool isTicketKey(const QString &text);

} // namespace stelvane::notes::front_matter
