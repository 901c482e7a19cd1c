#pragma once

#include <QByteArray>

#include <optional>

namespace stelvane::crypto {

// zlib's working memory and every output buffer outgrown are wiped before
// they are freed, so no copy of the text stays behind but the result.

// gzip (RFC 1952) of bytes, deflate at the given level.
QByteArray gzipBytes(const QByteArray &data, int level = 6);
// The bytes inside one gzip member; none when the header, the stream, the
// CRC or the length is wrong, or the output would pass maxOutput.
std::optional<QByteArray> gunzipBytes(const QByteArray &data, qsizetype maxOutput = 256 * 1024 * 1024);

} // namespace stelvane::crypto
