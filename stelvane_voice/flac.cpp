#include "stelvane_voice/flac.h"

#include <array>

namespace stelvane::voice {

namespace {

// Raised anywhere a frame turns out broken; never leaves Flac::read.
struct Broken {};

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
        if (n == 0)
            return 0;
        if (_pos + n > _bits)
            throw Broken{};
        uint32_t value = 0;
        while (n > 0) {
            const int inByte = int(_pos & 7);
            const int avail = 8 - inByte;
            const int now = n < avail ? n : avail;
            const unsigned byte = _data[_pos >> 3];
            const unsigned part = (byte >> (avail - now)) & ((1u << now) - 1);
            value = (value << now) | part;
            _pos += now;
            n -= now;
        }
        return value;
    }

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
        // Finish the current byte bit by bit, then skip whole zero bytes.
        for (;;) {
            if (_pos >= _bits)
                throw Broken{};
            if ((_pos & 7) == 0) {
                while (_pos + 8 <= _bits && _data[_pos >> 3] == 0) {
                    count += 8;
                    _pos += 8;
                    if (count > maximum)
                        throw Broken{};
                }
                if (_pos >= _bits)
                    throw Broken{};
            }
            const unsigned bit = (_data[_pos >> 3] >> (7 - (_pos & 7))) & 1;
            ++_pos;
            if (bit)
                return count;
            if (++count > maximum)
                throw Broken{};
        }
    }

    void toByte()
    {
        const int rest = int((8 - (_pos & 7)) & 7);
        if (take(rest) != 0)
            throw Broken{};
    }

private:
    const uint8_t *_data;
    int64_t _bits;
    int64_t _pos = 0;
};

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
    const int order = int(header / 2) - 8;
    for (int i = 0; i < order; ++i)
        out[size_t(i)] = bits.takeSigned(depth);
    if (bits.take(2) != 0)
        throw Broken{};
    const int p = int(bits.take(4));
    const int perPartition = blockSize >> p;
    if (perPartition <= order || (perPartition << p) != blockSize)
        throw Broken{};
    int at = order;
    for (int part = 0; part < (1 << p); ++part) {
        const int k = int(bits.take(4));
        if (k == 15)
            throw Broken{};
        const int count = part == 0 ? perPartition - order : perPartition;
        const uint32_t maxQ = ((1u << 23) - 1) >> k;
        for (int i = 0; i < count; ++i, ++at) {
            const uint32_t q = bits.zeros(maxQ);
            const uint32_t u = (q << k) | bits.take(k);
            const int32_t residual = (u & 1) ? -int32_t(u >> 1) - 1 : int32_t(u >> 1);
            const int64_t s1 = at >= 1 ? out[size_t(at - 1)] : 0;
            const int64_t s2 = at >= 2 ? out[size_t(at - 2)] : 0;
            const int64_t s3 = at >= 3 ? out[size_t(at - 3)] : 0;
            const int64_t s4 = at >= 4 ? out[size_t(at - 4)] : 0;
            int64_t prediction = 0;
            switch (order) {
            case 1: prediction = s1; break;
            case 2: prediction = 2 * s1 - s2; break;
            case 3: prediction = 3 * s1 - 3 * s2 + s3; break;
            case 4: prediction = 4 * s1 - 6 * s2 + 4 * s3 - s4; break;
            default: break;
            }
            const int64_t sample = prediction + residual;
            if (sample < -65536 || sample > 65535)
                throw Broken{};
            out[size_t(at)] = int32_t(sample);
        }
    }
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
        const int more = ones - 1;
        if (more > 5)
            throw Broken{};
        for (int i = 0; i < more; ++i)
            if ((bits.take(8) & 0xC0) != 0x80)
                throw Broken{};
    }
    if (int(bits.take(16)) + 1 != blockSize)
        throw Broken{};
    const int headerBytes = int(bits.position() / 8);
    if (bits.take(8) != Flac::crc8(data, headerBytes))
        throw Broken{};
    const uint16_t footer = uint16_t((data[size - 2] << 8) | data[size - 1]);
    if (Flac::crc16(data, size - 2) != footer)
        throw Broken{};

    std::vector<int32_t> a(static_cast<size_t>(blockSize)), b(static_cast<size_t>(blockSize));
    channel(bits, a, assignment == 9 ? 17 : 16);
    channel(bits, b, assignment == 8 || assignment == 10 ? 17 : 16);
    bits.toByte();
    if (bits.position() != int64_t(size - 2) * 8)
        throw Broken{};

    std::vector<int16_t> result(static_cast<size_t>(blockSize) * 2);
    for (size_t i = 0; i < size_t(blockSize); ++i) {
        int32_t left = a[i], right = b[i];
        switch (assignment) {
        case 8: right = a[i] - b[i]; break;
        case 9: left = a[i] + b[i]; break;
        case 10: {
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
