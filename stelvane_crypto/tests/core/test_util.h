#pragma once

#include <QByteArray>
#include <QString>

namespace stelvane::crypto::testing {

inline QByteArray hexBytes(const char *text) { return QByteArray::fromHex(QByteArray(text)); }
inline QString hexOf(const QByteArray &b) { return QString::fromLatin1(b.toHex()); }

// Bytes 0, 1, 2, ... (mod 256), for inputs of a given length.
inline QByteArray counting(int length, int start = 0) {
    QByteArray out(length, '\0');
    for (int i = 0; i < length; ++i)
        out[i] = char((start + i) & 0xFF);
    return out;
}

} // namespace stelvane::crypto::testing
