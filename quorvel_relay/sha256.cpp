#include "quorvel_relay/sha256.h"

#include <algorithm>
#include <cstring>

namespace quorvel::relay::sha256 {

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

} // namespace

Sha256::Sha256()
    : _h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void Sha256::add(const char *bytes, std::size_t n)
{
    if (_closed)
        throw StateError();
    _length += n;
    while (n) {
        const std::size_t take = std::min(n, sizeof(_block) - _buffered);
        std::memcpy(_block + _buffered, bytes, take);
        _buffered += take;
        bytes += take;
        n -= take;
        if (_buffered == sizeof(_block)) {
            _compress();
            _buffered = 0;
        }
    }
}

QByteArray Sha256::close()
{
    if (_closed)
        throw StateError();
    const std::uint64_t length = _length;
    const std::uint64_t bits = length * 8;
    // 0x80, zeros, then the bit length: ends on a block boundary.
    const std::size_t closing = 72 - ((_buffered + 72) % 64);
    char tail[72] = {};
    tail[0] = char(0x80);
    for (int i = 0; i < 8; ++i)
        tail[closing - 1 - std::size_t(i)] = char(bits >> (8 * i));
    add(tail, closing);
    _length = length;
    _closed = true;
    QByteArray out(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = char(_h[i] >> (24 - 8 * j));
    return out;
}

void Sha256::_compress()
{
    uint32_t *w = _w;
    const uint8_t *p = _block;
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8
             | uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = _h[0], b = _h[1], c = _h[2], d = _h[3], e = _h[4], f = _h[5], g = _h[6], k = _h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    _h[0] += a; _h[1] += b; _h[2] += c; _h[3] += d; _h[4] += e; _h[5] += f; _h[6] += g; _h[7] += k;
}

QByteArray sha256(const QByteArray &message)
{
    Sha256 hasher;
    hasher.add(message);
    return hasher.close();
}

QByteArray sha256(const std::vector<int> &values)
{
    QByteArray bytes(qsizetype(values.size()), Qt::Uninitialized);
    for (size_t i = 0; i < values.size(); ++i)
        bytes[qsizetype(i)] = char(values[i] & 0xff);
    return sha256(bytes);
}

QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace quorvel::relay::sha256
