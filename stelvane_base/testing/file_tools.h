#pragma once

#include <QByteArray>
#include <QString>

namespace stelvane::testing {

// Cuts the file to its first size bytes (a torn write).
bool cutFile(const QString &path, qint64 size);
// Flips every bit of the byte at offset.
bool flipByte(const QString &path, qint64 offset);
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace stelvane::testing
