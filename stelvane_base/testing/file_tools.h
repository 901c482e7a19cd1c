#pragma once

#include <QByteArray>
#include <QString>

namespace stelvane::testing {

// Cuts the file to its first size bytes (a torn write).
bool cutFile(const QString &path, qint64 size);
// Flips every bit of the byte at offset.
bool flipByte(const QString &path, qint64 offset);
QByteArray readFile(const QString &path);
// A JSON object's text as the stores write it, with its check as the last
// member "ck": 16 hex digits of the SHA-256 of the text before it.
QByteArray checkedJson(const QByteArray &objectText);

// What a drive can do to a store's file.
enum class Damage {
    Truncated,   // cut at two thirds of its length
    FlippedByte, // every bit of the byte at its middle flipped
    ZeroTail,    // its last third zeros, the length kept
};
inline constexpr Damage kDamages[] = {Damage::Truncated, Damage::FlippedByte, Damage::ZeroTail};
const char *damageName(Damage damage);
bool damageFile(const QString &path, Damage damage);
bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace stelvane::testing
