#pragma once

// Writing MP4 boxes: big-endian numbers and sized boxes.

#include <QByteArray>
#include <QString>

namespace stelvane::voice::record::mp4 {

inline void put16(QByteArray &d, qint64 at, quint16 v)
{
    d[at] = char(v >> 8);
    d[at + 1] = char(v);
}

inline void put32(QByteArray &d, qint64 at, quint32 v)
{
    put16(d, at, quint16(v >> 16));
    put16(d, at + 2, quint16(v));
}

inline void put64(QByteArray &d, qint64 at, quint64 v)
{
    put32(d, at, quint32(v >> 32));
    put32(d, at + 4, quint32(v));
}

inline QByteArray u16(quint16 v)
{
    QByteArray d(2, '\0');
    put16(d, 0, v);
    return d;
}

inline QByteArray u32(quint32 v)
{
    QByteArray d(4, '\0');
    put32(d, 0, v);
    return d;
}

inline QByteArray u64(quint64 v)
{
    QByteArray d(8, '\0');
    put64(d, 0, v);
    return d;
}

inline QByteArray boxOf(const QByteArray &type, const QByteArray &payload)
{
    return u32(quint32(8 + payload.size())) + type + payload;
}

// A box with a version and flags ahead of its payload.
inline QByteArray fullBoxOf(const QByteArray &type, quint8 version, quint32 flags, const QByteArray &payload)
{
    return boxOf(type, u32((quint32(version) << 24) | (flags & 0xffffff)) + payload);
}

// A "udta" box naming what holds it: meta/ilst/©nam, as players read a
// file's or a track's title.
inline QByteArray titleBox(const QString &title)
{
    const QByteArray data = fullBoxOf("data", 0, 1, u32(0) + title.toUtf8());
    const QByteArray ilst = boxOf("ilst", boxOf(QByteArray("\xa9nam"), data));
    const QByteArray hdlr = fullBoxOf("hdlr", 0, 0, u32(0) + "mdir" + "appl" + QByteArray(8, '\0') + QByteArray(1, '\0'));
    return boxOf("udta", fullBoxOf("meta", 0, 0, hdlr + ilst));
}

} // namespace stelvane::voice::record::mp4
