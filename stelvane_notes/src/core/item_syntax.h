#pragma once

#include <QString>

namespace stelvane::notes::item_syntax {

// Trims white space and line terminators at both ends, as script trim does.
QString jsTrim(const QString &text);

} // namespace stelvane::notes::item_syntax
