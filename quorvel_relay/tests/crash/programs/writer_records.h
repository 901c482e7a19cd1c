#pragma once

#include <QByteArray>
#include <QString>

// What the store writer writes, so the test can tell a whole record from a
// damaged one.
namespace quorvel::relay::crash {

inline const QString kTo = QStringLiteral("00112233445566778899aabbccddeeff");

// A frame of id: its size and bytes follow from the id alone.
inline QByteArray frameOf(qint64 id) {
    const int size = 100 + int((id * 7919) % 20000);
    QByteArray f(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        f[i] = char((id * 31 + i * 17) & 0xFF);
    f[0] = 0x11;
    return f;
}

inline QString keptFile(const QString &folder) { return folder + QStringLiteral("/kept.log"); }
inline QString wholeFile(const QString &folder) { return folder + QStringLiteral("/state.json"); }

} // namespace quorvel::relay::crash
