#pragma once

#include <QString>

namespace stelvane::notes::open_link {

// Whether a link text may be opened: web, mail, phone and map links only.
bool canOpenLink(const QString &link);

} // namespace stelvane::notes::open_link
