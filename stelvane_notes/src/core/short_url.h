#pragma once

#include <QString>

namespace stelvane::notes::short_url {

// The short display form of a web address: host, and a shortened path.
QString shortUrl(const QString &link);

} // namespace stelvane::notes::short_url
