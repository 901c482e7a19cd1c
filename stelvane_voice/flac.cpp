/*
 * Decodes a single FLAC frame into interleaved 16-bit samples. A bit reader goes through it front
 * to back: header fields, the header's CRC-8, then two subframes, with the CRC-16 of the whole
 * frame checked before the subframes are decoded. The two channels are then combined into left and
 * right. Whatever is not accepted throws Broken, which read turns into an empty result.
 */
#include "stelvane_voice/flac.h"

#include <array>
#include <cstring>

namespace stelvane::voice {

namespace {

// Raised anywhere a frame turns out broken; never leaves Flac::read.
struct Broken {};

// Entry i is the CRC of the single byte i, so crc8 needs one lookup per byte instead of eight
// shifts. For i = 1 seven shifts give 0x80 and the eighth leaves 0x07.
const std::array<uint8_t, 256> &table8()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            unsigned c = unsigned(i);
            for (int b = 0; b < 8; ++b)
                c = (c & 0x80) ? ((c << 1) ^ 0x07) & 0xFF : (c << 1) & 0xFF;
            t[size_t(i)] = uint8_t(c);
        }
        return t;
    }();
    return table;
}

// Here the byte starts in the upper half of the 16 bits: 1 becomes 0x0100, reaches 0x8000 after
// seven shifts and ends as 0x8005.
const std::array<uint16_t, 256> &table16()
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            unsigned c = unsigned(i) << 8;
            for (int b = 0; b < 8; ++b)
                c = (c & 0x8000) ? ((c << 1) ^ 0x8005) & 0xFFFF : (c << 1) & 0xFFFF;
            t[size_t(i)] = uint16_t(c);
        }
        return t;
    }();
    return table;
}

// Reads bits most significant first.
class Bits {
public:
    Bits(const uint8_t *data, int bytes) : _data(data), _bits(int64_t(bytes) * 8) {}

    int64_t position() const { return _pos; }

    uint32_t take(int n)
    {
        // Rice parameter 0 and an already aligned toByte ask for no bits; the shift below would
        // then be by 64, which is undefined.
        if (n == 0)
            return 0;
        if (_pos + n > _bits)
            throw Broken{};
        const uint32_t value = uint32_t(window() >> (64 - n));
        _pos += n;
        return value;
    }

    // Two's complement of n bits: with n = 4, raw 14 has its top bit set and gives 14 - 16 = -2.
    int32_t takeSigned(int n)
    {
        const uint32_t raw = take(n);
        if (n > 0 && (raw >> (n - 1)) & 1)
            return int32_t(int64_t(raw) - (int64_t(1) << n));
        return int32_t(raw);
    }

    // Zero bits before the next 1 (consumed too).
    uint32_t zeros(uint32_t maximum)
    {
        uint32_t count = 0;
        for (;;) {
            if (_pos >= _bits)
                throw Broken{};
            // At least 57 bits of the window are the frame's (or zeros past its end).
            const uint64_t w = window();
            // The builtin is undefined for 0. A longer run is counted in rounds of 57: 60 zeros
            // and a 1 give 57, then 3, and move the position by 61.
            const int lead = w ? __builtin_clzll(w) : 64;
            if (lead < 57) {
                count += uint32_t(lead);
                _pos += lead + 1;
                if (_pos > _bits || count > maximum)
                    throw Broken{};
                return count;
            }
            count += 57;
            _pos += 57;
            if (count > maximum)
                throw Broken{};
        }
    }

    void toByte()
    {
        // The outer mask turns 8 into 0 on a byte boundary; at bit 13 the rest is 3.
        const int rest = int((8 - (_pos & 7)) & 7);
        if (take(rest) != 0)
            throw Broken{};
    }

private:
    // The next 64 bits from the position, most significant first; bytes past
    // the end read as zeros.
    uint64_t window() const
    {
        const int64_t byte = _pos >> 3, bytes = _bits >> 3;
        uint64_t w = 0;
        // The quick load needs eight bytes inside the frame; the swap puts the first byte on top
        // on a little-endian machine.
        if (byte + 8 <= bytes) {
            std::memcpy(&w, _data + byte, 8);
            w = __builtin_bswap64(w);
        } else {
            for (int i = 0; i < 8; ++i)
                w = (w << 8) | (byte + i < bytes ? _data[byte + i] : 0u);
        }
        return w << (_pos & 7);
    }

    const uint8_t *_data;
    int64_t _bits;
    int64_t _pos = 0;
};

// Turns residuals after the first order samples into samples, by the fixed
// predictor of that order.
template <int Order>
void predictBy(std::vector<int32_t> &out)
{
    int32_t *x = out.data();
    const size_t n = out.size();
    // Works in place and must run forwards: the values behind i are already samples while x[i] is
    // still a residual. With order 2, samples 10 and 12 and residual 1 give 24 - 10 + 1 = 15.
    for (size_t i = Order; i < n; ++i) {
        int64_t p = 0;
        if constexpr (Order == 1)
            p = x[i - 1];
        else if constexpr (Order == 2)
            p = 2 * int64_t(x[i - 1]) - x[i - 2];
        else if constexpr (Order == 3)
            p = 3 * int64_t(x[i - 1]) - 3 * int64_t(x[i - 2]) + x[i - 3];
        else if constexpr (Order == 4)
            p = 4 * int64_t(x[i - 1]) - 6 * int64_t(x[i - 2]) + 4 * int64_t(x[i - 3]) - x[i - 4];
        const int64_t sample = p + x[i];
        // The range of 17 signed bits, the widest depth a channel is read with; it also makes the
        // narrowing below lossless.
        if (sample < -65536 || sample > 65535)
            throw Broken{};
        x[i] = int32_t(sample);
    }
}

void predict(std::vector<int32_t> &out, int order)
{
    switch (order) {
    case 0: predictBy<0>(out); break;
    case 1: predictBy<1>(out); break;
    case 2: predictBy<2>(out); break;
    case 3: predictBy<3>(out); break;
    case 4: predictBy<4>(out); break;
    default: throw Broken{};
    }
}

void channel(Bits &bits, std::vector<int32_t> &out, int depth)
{
    const int blockSize = int(out.size());
    const uint32_t header = bits.take(8);
    if (header == 0) {
        const int32_t v = bits.takeSigned(depth);
        std::fill(out.begin(), out.end(), v);
        return;
    }
    if (header == 2) {
        for (auto &v : out)
            v = bits.takeSigned(depth);
        return;
    }
    if ((header & 1) || header < 16 || header > 25)
        throw Broken{};
    // Even headers 16 to 24 stand for orders 0 to 4; 20 gives 10 - 8 = 2.
    const int order = int(header / 2) - 8;
    for (int i = 0; i < order; ++i)
        out[size_t(i)] = bits.takeSigned(depth);
    if (bits.take(2) != 0)
        throw Broken{};
    const int p = int(bits.take(4));
    const int perPartition = blockSize >> p;
    // The first partition is shorter by the order samples already read, so it must be longer than
    // order. The block must also divide evenly: 100 samples with p = 3 give 12 each, only 96 in
    // all, and are refused.
    if (perPartition <= order || (perPartition << p) != blockSize)
        throw Broken{};
    int at = order;
    for (int part = 0; part < (1 << p); ++part) {
        const int k = int(bits.take(4));
        if (k == 15)
            throw Broken{};
        const int count = part == 0 ? perPartition - order : perPartition;
        // Keeps u below 2^23 whatever the low bits are; for k = 4 the quotient may reach 524287.
        const uint32_t maxQ = ((1u << 23) - 1) >> k;
        for (int i = 0; i < count; ++i, ++at) {
            const uint32_t q = bits.zeros(maxQ);
            const uint32_t u = (q << k) | bits.take(k);
            // The sign sits in the lowest bit: u = 0, 1, 2, 3 become 0, -1, 1, -2.
            out[size_t(at)] = (u & 1) ? -int32_t(u >> 1) - 1 : int32_t(u >> 1);
        }
    }
    predict(out, order);
}

std::vector<int16_t> decode(const QByteArray &frame, int blockSize)
{
    const int size = int(frame.size());
    if (size < 12 || blockSize < 16 || blockSize > 4096)
        throw Broken{};
    const auto *data = reinterpret_cast<const uint8_t *>(frame.constData());
    Bits bits(data, size);
    if (bits.take(16) != 0xFFF8 || bits.take(8) != 0x7A)
        throw Broken{};
    const uint32_t format = bits.take(8);
    const uint32_t assignment = format >> 4;
    if ((format & 0xF) != 8 || (assignment != 1 && assignment != 8 && assignment != 9 && assignment != 10))
        throw Broken{};
    const uint32_t first = bits.take(8);
    if (first >= 0x80) {
        if (first < 0xC0)
            throw Broken{};
        int ones = 0;
        while (ones < 8 && (first & (0x80u >> ones)))
            ++ones;
        // The leading ones give the length of the frame number in bytes, as in UTF-8: 0xC5 has
        // two, so one more byte follows. The number itself is not used.
        const int more = ones - 1;
        if (more > 5)
            throw Broken{};
        for (int i = 0; i < more; ++i)
            if ((bits.take(8) & 0xC0) != 0x80)
                throw Broken{};
    }
    if (int(bits.take(16)) + 1 != blockSize)
        throw Broken{};
    // Taken before the CRC byte is read, since the CRC does not cover itself. The fields so far
    // fill whole bytes, so the division is exact.
    const int headerBytes = int(bits.position() / 8);
    if (bits.take(8) != Flac::crc8(data, headerBytes))
        throw Broken{};
    const uint16_t footer = uint16_t((data[size - 2] << 8) | data[size - 1]);
    if (Flac::crc16(data, size - 2) != footer)
        throw Broken{};

    std::vector<int32_t> a(static_cast<size_t>(blockSize)), b(static_cast<size_t>(blockSize));
    // The side channel is a difference of two 16-bit values, as far as 32767 - (-32768) = 65535,
    // and needs a 17th bit. It comes first in side/right and second in the other two.
    channel(bits, a, assignment == 9 ? 17 : 16);
    channel(bits, b, assignment == 8 || assignment == 10 ? 17 : 16);
    bits.toByte();
    // The reader's range includes the footer, so this also catches subframes that ran into it.
    if (bits.position() != int64_t(size - 2) * 8)
        throw Broken{};

    std::vector<int16_t> result(static_cast<size_t>(blockSize) * 2);
    for (size_t i = 0; i < size_t(blockSize); ++i) {
        int32_t left = a[i], right = b[i];
        switch (assignment) {
        case 8: right = a[i] - b[i]; break;
        case 9: left = a[i] + b[i]; break;
        case 10: {
            // Halving the sum lost its lowest bit, but sum and difference have the same parity, so
            // the side gives it back. Left 5 and right 2 are stored as mid 3 and side 3: m = 7,
            // then 10 / 2 = 5 and 4 / 2 = 2.
            const int32_t m = 2 * a[i] + (b[i] & 1);
            left = (m + b[i]) / 2;
            right = (m - b[i]) / 2;
            break;
        }
        default: break;
        }
        if (left < -32768 || left > 32767 || right < -32768 || right > 32767)
            throw Broken{};
        result[2 * i] = int16_t(left);
        result[2 * i + 1] = int16_t(right);
    }
    return result;
}

} // namespace

uint8_t Flac::crc8(const uint8_t *bytes, int count)
{
    const auto &t = table8();
    uint8_t crc = 0;
    for (int i = 0; i < count; ++i)
        crc = t[crc ^ bytes[i]];
    return crc;
}

uint16_t Flac::crc16(const uint8_t *bytes, int count)
{
    const auto &t = table16();
    uint16_t crc = 0;
    for (int i = 0; i < count; ++i)
        crc = uint16_t(((crc << 8) & 0xFFFF) ^ t[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}

std::optional<std::vector<int16_t>> Flac::read(const QByteArray &frame, int blockSize)
{
    try {
        return decode(frame, blockSize);
    } catch (const Broken &) {
        return std::nullopt; // a broken frame is an ordinary answer
    }
}

} // namespace stelvane::voice
