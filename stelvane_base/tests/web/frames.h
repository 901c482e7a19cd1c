/*
 * Builds single WebSocket frames from chosen header bits and takes a byte string apart into frames
 * again, so a test can write to one side of a connection and check what the other side sent. Both
 * directions use the same three length forms and the same XOR masking.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace stelvane::web::testing {

// One WebSocket frame built by hand, to feed an engine exactly what a test
// needs (fragments, bad bits, unmasked client frames).
inline QByteArray frame(int opcode, const QByteArray &payload, bool fin = true, bool masked = true,
                        int rsv = 0) {
    QByteArray out;
    // FIN sits on top, rsv goes into the three bits below it and the opcode into the low four: a
    // final frame with opcode 1 starts with 0x81, and rsv 4 adds 0x40.
    out += char((fin ? 0x80 : 0) | (rsv << 4) | (opcode & 0x0F));
    const quint64 n = quint64(payload.size());
    const char maskBit = masked ? char(0x80) : char(0);
    // The shortest length form is chosen, big-endian: 300 bytes give 126, 0x01, 0x2C after the
    // first byte.
    if (n <= 125) {
        out += char(maskBit | char(n));
    } else if (n <= 0xFFFF) {
        out += char(maskBit | 126);
        out += char(n >> 8);
        out += char(n & 0xFF);
    } else {
        out += char(maskBit | 127);
        for (int i = 7; i >= 0; --i)
            out += char((n >> (8 * i)) & 0xFF);
    }
    if (!masked)
        return out + payload;
    // A fixed key keeps the bytes the same on each run.
    const char key[4] = {0x12, 0x34, 0x56, 0x78};
    out.append(key, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        out += char(payload[i] ^ key[i % 4]);
    return out;
}

inline QByteArray closePayload(quint16 code, const QByteArray &reason = {}) {
    QByteArray p;
    p += char(code >> 8);
    p += char(code & 0xFF);
    return p + reason;
}

// Reads the frames of a byte string (unmasking them) for checks.
struct ReadFrame {
    bool fin;
    int opcode;
    bool masked;
    QByteArray payload;
};

// XOR with the key undoes the masking; unmasked payloads are kept as they come.
inline QList<ReadFrame> readFrames(const QByteArray &bytes) {
    QList<ReadFrame> out;
    qsizetype i = 0;
    while (i + 2 <= bytes.size()) {
        ReadFrame f;
        f.fin = uchar(bytes[i]) & 0x80;
        f.opcode = uchar(bytes[i]) & 0x0F;
        f.masked = uchar(bytes[i + 1]) & 0x80;
        quint64 n = uchar(bytes[i + 1]) & 0x7F;
        i += 2;
        if (n == 126) {
            n = (quint64(uchar(bytes[i])) << 8) | uchar(bytes[i + 1]);
            i += 2;
        } else if (n == 127) {
            n = 0;
            for (int k = 0; k < 8; ++k)
                n = (n << 8) | uchar(bytes[i + k]);
            i += 8;
        }
        QByteArray key;
        if (f.masked) {
            key = bytes.mid(i, 4);
            i += 4;
        }
        f.payload = bytes.mid(i, qsizetype(n));
        if (f.masked)
            for (qsizetype k = 0; k < f.payload.size(); ++k)
                f.payload[k] = char(f.payload[k] ^ key[k % 4]);
        i += qsizetype(n);
        out.append(f);
    }
    return out;
}

} // namespace stelvane::web::testing
