/*
 * Computes SHA-1 in one pass over a padded copy of the message, so memory use grows with its
 * length. Each 64-byte block is widened to 80 words and mixed into the five-word state, which is
 * then written out as 20 bytes.
 */
#include "quorvel_relay/sha1.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace quorvel::relay::sha1 {

namespace {
// n must be 1 to 31, as a shift by 32 is undefined; the calls here use 1, 5 and 30.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
} // namespace

QByteArray sha1(const QByteArray &message)
{
    const uint64_t n = uint64_t(message.size());
    // Leaves room for the 0x80 byte and the 8-byte length: 55 bytes fit in one block of 64, 56
    // need 128.
    std::vector<uint8_t> buf(((n + 72) / 64) * 64, 0);
    if (n)
        std::memcpy(buf.data(), message.constData(), n);
    buf[n] = 0x80;
    const uint64_t bits = n * 8;
    // Fills from the last byte backwards, so the bit count ends up big-endian.
    for (int i = 0; i < 8; ++i)
        buf[buf.size() - 1 - i] = uint8_t(bits >> (8 * i));

    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint32_t w[80];
    for (size_t block = 0; block < buf.size(); block += 64) {
        const uint8_t *p = buf.data() + block;
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16
                 | uint32_t(p[4 * i + 2]) << 8 | uint32_t(p[4 * i + 3]);
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
            else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
            else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
            else { f = b ^ c ^ d; k = 0xCA62C1D6; }
            const uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d; d = c; c = rotl(b, 30); b = a; a = t;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
    }
    QByteArray out(20, Qt::Uninitialized);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = char(h[i] >> (24 - 8 * j));
    return out;
}

} // namespace quorvel::relay::sha1
