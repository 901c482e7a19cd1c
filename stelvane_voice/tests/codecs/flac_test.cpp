/*
 * Checks a FLAC frame decoder with frames built bit by bit and with frames encoded by the flac
 * command-line tool. FlacBitWriter packs the fields, and flacTestFrame puts a header before the
 * subframes a test writes and seals both with fresh CRCs, so a malformed frame still has matching
 * sums unless the test breaks them. Flac::read takes the bytes and the expected block size and
 * gives interleaved 16-bit samples, or nothing. The last test goes from samples to WAV, to the
 * tool, to single frames with rewritten headers, and back to the same samples.
 */
#include "stelvane_voice/flac.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using stelvane::voice::Flac;

namespace {

// Bitwise CRCs, independent of the decoder's tables.
uint8_t flacTestCrc8(const QByteArray &b)
{
    // The register starts at zero and nothing is inverted at the end, so empty input gives 0. Each
    // byte enters at the top and leaves highest bit first.
    unsigned c = 0;
    for (char ch : b) {
        c ^= uint8_t(ch);
        for (int i = 0; i < 8; ++i)
            c = (c & 0x80) ? ((c << 1) ^ 0x07) & 0xFF : (c << 1) & 0xFF;
    }
    return uint8_t(c);
}

uint16_t flacTestCrc16(const QByteArray &b)
{
    unsigned c = 0;
    for (char ch : b) {
        // The cast to uint8_t comes first because char may be signed: a byte such as 0xF8 would
        // otherwise spread ones over the upper bits of the register.
        c ^= unsigned(uint8_t(ch)) << 8;
        for (int i = 0; i < 8; ++i)
            c = (c & 0x8000) ? ((c << 1) ^ 0x8005) & 0xFFFF : (c << 1) & 0xFFFF;
    }
    return uint16_t(c);
}

// Collects bits, highest first, into bytes. Fields need not start on a byte boundary, as FLAC
// subframes follow each other without padding.
class FlacBitWriter {
public:
    void put(uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    // Two's complement cut to n bits: -2 in 16 bits becomes 0xFFFE. The mask is built by a shift,
    // so n must stay below 64.
    void putSigned(int64_t value, int n) { put(uint64_t(value) & ((uint64_t(1) << n) - 1), n); }
    void unary(uint32_t zeros)
    {
        for (uint32_t i = 0; i < zeros; ++i)
            bit(0);
        bit(1);
    }
    // Folds the sign into the lowest bit (0, -1, 1, -2 become 0, 1, 2, 3), then writes the
    // quotient by 2^k in unary and the remainder in k bits. Residual 14 with k = 5 gives u = 28:
    // quotient 0, then 11100. With k = 0 the same residual takes 28 zeros and a one.
    void rice(int32_t residual, int k)
    {
        // Adding 1 before the negation keeps the most negative int32_t from overflowing.
        const uint32_t u = residual >= 0 ? uint32_t(residual) << 1 : (uint32_t(-(residual + 1)) << 1) | 1;
        unary(u >> k);
        put(u & ((1u << k) - 1), k);
    }
    // Fills up the byte that was begun; on a byte boundary it writes nothing. Ones serve to make
    // padding that a decoder must refuse.
    void align(bool ones = false)
    {
        while (_fill)
            bit(ones);
    }
    // Holds whole bytes only. Up to seven bits may still wait in _cur, so call align() first when
    // the fields don't end on a byte boundary.
    QByteArray bytes() const { return _out; }

private:
    void bit(bool b)
    {
        _cur = uint8_t((_cur << 1) | (b ? 1 : 0));
        if (++_fill == 8) {
            _out.append(char(_cur));
            _cur = 0;
            _fill = 0;
        }
    }
    QByteArray _out;
    uint8_t _cur = 0;
    int _fill = 0;
};

using FlacSubframes = std::function<void(FlacBitWriter &)>;

// What a test may vary in the header. The number is given as raw bytes so that malformed codings
// can be written too, and headerBlockSize is just what the header claims: it does not have to fit
// the subframes or the size passed to the decoder.
struct FlacFrameForm {
    int assignment = 1;
    QByteArray number = QByteArray(1, '\0');
    int headerBlockSize = 16;
};

// A frame with valid CRCs: header, the subframes the caller writes, padding.
QByteArray flacTestFrame(const FlacFrameForm &form, const FlacSubframes &subframes, bool paddingOnes = false)
{
    FlacBitWriter w;
    // The sync code with the fixed block size flag. The next byte holds size code 7, which puts
    // the size in 16 bits after the frame number, and the code for 48 kHz.
    w.put(0xFFF8, 16);
    w.put(0x7A, 8);
    // The channel assignment in the upper four bits, the code for 16-bit samples below it.
    w.put(uint32_t(form.assignment) << 4 | 8, 8);
    QByteArray head = w.bytes() + form.number;
    FlacBitWriter bs;
    // The header stores the size less one: 16 is written as 00 0F.
    bs.put(uint32_t(form.headerBlockSize - 1), 16);
    head += bs.bytes();
    // The CRC-8 covers the header before it, including the number and the size. The CRC-16 further
    // down covers the whole frame so far, this byte and the padding included, so it has to be
    // computed last.
    head.append(char(flacTestCrc8(head)));
    FlacBitWriter body;
    subframes(body);
    body.align(paddingOnes);
    QByteArray frame = head + body.bytes();
    const uint16_t crc = flacTestCrc16(frame);
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    return frame;
}

// One value stands for the whole block, so the same subframe fits any block size. The zero byte is
// the constant type without wasted bits.
void flacConstant(FlacBitWriter &w, int64_t value, int depth)
{
    w.put(0, 8);
    w.putSigned(value, depth);
}

void flacVerbatim(FlacBitWriter &w, const std::vector<int64_t> &values, int depth)
{
    // Type 1 sits above the wasted-bits flag, the lowest bit of the byte, hence 2.
    w.put(2, 8);
    for (int64_t v : values)
        w.putSigned(v, depth);
}

// The decoder's output order for n frames: left and right in turn, 2 * n values.
std::vector<int16_t> flacPairs(int n, int16_t left, int16_t right)
{
    std::vector<int16_t> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(left);
        out.push_back(right);
    }
    return out;
}

} // namespace

// Checks the decoder's own CRC functions against the customary check string of nine digits, so a
// shared mistake in the frame builder and the decoder can't hide.
TEST(Flac, CrcsMatchTheFormatsCheckValues)
{
    const QByteArray check("123456789");
    const auto *p = reinterpret_cast<const uint8_t *>(check.constData());
    EXPECT_EQ(Flac::crc8(p, 9), 0xF4);
    EXPECT_EQ(Flac::crc16(p, 9), 0xFEE8);
    EXPECT_EQ(Flac::crc8(p, 0), 0);
}

TEST(Flac, ChannelAssignmentsRestoreLeftAndRight)
{
    struct Case {
        const char *name;
        int assignment;
        int64_t a, b;
        int16_t left, right;
    };
    // The values follow from the way each assignment is undone. Left/side: right = 100 - 30 = 70.
    // Side/right: left = 70 + (-30) = 40. Mid/side drops the lowest bit of the sum, and the parity
    // of the side brings it back: mid -5 and side -3 give the sum -9, so left = (-9 - 3) / 2 = -6
    // and right = (-9 + 3) / 2 = -3.
    const Case cases[] = {
        {"independent", 1, 1000, -2000, 1000, -2000},
        {"left/side", 8, 100, 30, 100, 70},
        {"side/right", 9, -30, 70, 40, 70},
        {"mid/side odd side", 10, 0, 1, 1, 0},
        {"mid/side negative odd side", 10, -5, -3, -6, -3},
        {"left/side with full side range", 8, 32767, 65535, 32767, -32768},
    };
    for (const Case &c : cases) {
        // The difference of two 16-bit samples needs 17 bits. The side comes first in assignment 9
        // and second in 8 and 10; the last row uses the full width, 32767 - 65535 = -32768.
        const int depthA = c.assignment == 9 ? 17 : 16;
        const int depthB = c.assignment == 8 || c.assignment == 10 ? 17 : 16;
        const QByteArray frame = flacTestFrame({c.assignment, QByteArray(1, '\0'), 16}, [&](FlacBitWriter &w) {
            flacConstant(w, c.a, depthA);
            flacConstant(w, c.b, depthB);
        });
        const auto got = Flac::read(frame, 16);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, flacPairs(16, c.left, c.right)) << c.name;
    }
}

TEST(Flac, VerbatimAndFixedPredictorSubframes)
{
    // Left: verbatim ramp; right: order-2 predictor over a parabola, in two
    // partitions with different Rice parameters.
    std::vector<int64_t> ramp, curve;
    for (int i = 0; i < 32; ++i) {
        ramp.push_back(i * 100 - 1600);
        // The second difference of 7 * i * i is 14 throughout, so an order-2 predictor leaves the
        // residual 14 for every sample after the first two.
        curve.push_back(i * i * 7 - 3000);
    }
    const QByteArray frame = flacTestFrame({1, QByteArray(1, '\0'), 32}, [&](FlacBitWriter &w) {
        flacVerbatim(w, ramp, 16);
        w.put(16 + 2 * 2, 8); // fixed, order 2
        // The two warm-up samples go in raw; the predictor starts from them.
        w.putSigned(curve[0], 16);
        w.putSigned(curve[1], 16);
        // Residual method 0, with Rice parameters of four bits.
        w.put(0, 2);
        w.put(1, 4); // two partitions of 16
        for (int part = 0; part < 2; ++part) {
            const int k = part == 0 ? 0 : 5;
            w.put(uint32_t(k), 4);
            // The warm-up samples count towards the first partition, so it has 14 residuals and
            // the second has 16. The prediction runs on across the boundary: sample 16 still uses
            // samples 14 and 15.
            for (int i = part == 0 ? 2 : 16; i < (part + 1) * 16; ++i)
                w.rice(int32_t(curve[size_t(i)] - (2 * curve[size_t(i - 1)] - curve[size_t(i - 2)])), k);
        }
    });
    const auto got = Flac::read(frame, 32);
    ASSERT_TRUE(got);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ((*got)[size_t(2 * i)], ramp[size_t(i)]) << i;
        EXPECT_EQ((*got)[size_t(2 * i + 1)], curve[size_t(i)]) << i;
    }

    const QByteArray silent = flacTestFrame({1, QByteArray(1, '\0'), 16}, [](FlacBitWriter &w) {
        flacVerbatim(w, std::vector<int64_t>(16, 0), 16);
        flacConstant(w, 0, 16);
    });
    EXPECT_EQ(Flac::read(silent, 16), flacPairs(16, 0, 0));
}

TEST(Flac, BrokenFramesGiveNothing)
{
    const auto plain = [](FlacBitWriter &w) {
        flacConstant(w, 5, 16);
        flacConstant(w, -5, 16);
    };
    // The base frame has 16 bytes: eight of header with the CRC-8 at index 7, six of body, two of
    // CRC-16. It has to decode, or the refusals below would prove nothing.
    const QByteArray good = flacTestFrame({}, plain);
    ASSERT_TRUE(Flac::read(good, 16));

    const auto flipped = [&](int at, uint8_t mask) {
        QByteArray b = good;
        b[at] = char(uint8_t(b[at]) ^ mask);
        return b;
    };
    // Puts the given subframe first and a plain constant one second. The CRCs are made afterwards
    // and match, so the decoder has to refuse the subframe itself.
    const auto subframes = [](std::function<void(FlacBitWriter &)> first) {
        return flacTestFrame({}, [first](FlacBitWriter &w) {
            first(w);
            flacConstant(w, 0, 16);
        });
    };
    struct Case {
        const char *name;
        QByteArray frame;
        int blockSize;
    };
    // Most rows change one thing. The sizes 15 and 4097 stand in the header and in the argument
    // alike, so a mere comparison of the two would let them through.
    const Case cases[] = {
        {"11 bytes", good.left(11), 16},
        {"block size 15", flacTestFrame({1, QByteArray(1, '\0'), 15}, plain), 15},
        {"block size 4097", flacTestFrame({1, QByteArray(1, '\0'), 4097}, plain), 4097},
        {"header block size one more", good, 15},
        {"header block size one less", good, 17},
        {"broken CRC-8", flipped(6, 0x01), 16},
        {"broken CRC-16", flipped(good.size() - 1, 0x80), 16},
        {"broken body bit", flipped(8, 0x10), 16},
        {"a byte after the footer", good + QByteArray(1, '\0'), 16},
        {"mono", flacTestFrame({0, QByteArray(1, '\0'), 16}, [](FlacBitWriter &w) { flacConstant(w, 1, 16); }), 16},
        {"three channels", flacTestFrame({2, QByteArray(1, '\0'), 16}, plain), 16},
        {"frame number 0xFE", flacTestFrame({1, QByteArray::fromHex("fe808080808080"), 16}, plain), 16},
        {"frame number 0x80", flacTestFrame({1, QByteArray::fromHex("80"), 16}, plain), 16},
        {"continuation without 10", flacTestFrame({1, QByteArray::fromHex("c2c0"), 16}, plain), 16},
        {"non-zero padding", flacTestFrame({1, QByteArray(1, '\0'), 16},
                                           [](FlacBitWriter &w) {
                                               // This subframe takes 24 bits and ends on a byte
                                               // boundary, so the six padding bits come from the
                                               // next one: 34 bits in five bytes.
                                               flacConstant(w, 5, 16);
                                               w.put(16, 8); // fixed, order 0: 34 bits, 6 of padding
                                               w.put(0, 2);
                                               w.put(0, 4);
                                               w.put(0, 4);
                                               for (int i = 0; i < 16; ++i) w.rice(0, 0);
                                           },
                                           true),
         16},
        {"wasted bits", subframes([](FlacBitWriter &w) { w.put(0x01, 8); w.put(1, 1); w.putSigned(1, 15); }), 16},
        {"LPC", subframes([](FlacBitWriter &w) { w.put(0x40, 8); }), 16},
        {"fixed order 5", subframes([](FlacBitWriter &w) { w.put(26, 8); }), 16},
        {"5-bit Rice method", subframes([](FlacBitWriter &w) {
             w.put(16, 8);
             // Method 1 has parameters of five bits, which is why the zero below takes five.
             w.put(1, 2);
             w.put(0, 4);
             w.put(0, 5);
             for (int i = 0; i < 16; ++i) w.rice(0, 0);
         }), 16},
        {"Rice escape", subframes([](FlacBitWriter &w) {
             w.put(16, 8);
             w.put(0, 2);
             w.put(0, 4);
             // The highest 4-bit parameter is the escape: five bits with a width follow, here 16,
             // and then the residuals unpacked.
             w.put(15, 4);
             w.put(16, 5);
             for (int i = 0; i < 16; ++i) w.putSigned(0, 16);
         }), 16},
        {"partitions not longer than the order", subframes([](FlacBitWriter &w) {
             w.put(16 + 2 * 4, 8); // order 4
             for (int i = 0; i < 4; ++i) w.putSigned(0, 16);
             w.put(0, 2);
             // Four warm-up samples use up the whole first partition of four, which leaves no
             // residual for it.
             w.put(2, 4); // four partitions of 4 samples
             for (int part = 0; part < 4; ++part) {
                 w.put(0, 4);
                 for (int i = 0; i < 4; ++i) w.rice(0, 0);
             }
         }), 16},
        {"restored right out of range", flacTestFrame({8, QByteArray(1, '\0'), 16}, [](FlacBitWriter &w) {
             // Right would be -32768 - 1 = -32769, just below the 16-bit range.
             flacConstant(w, -32768, 16);
             flacConstant(w, 1, 17);
         }), 16},
        {"prediction out of range", subframes([](FlacBitWriter &w) {
             w.put(16 + 2 * 1, 8); // order 1
             w.putSigned(32767, 16);
             w.put(0, 2);
             w.put(0, 4);
             // 14 is the highest parameter that is not the escape. The first prediction is 32767,
             // and adding 40000 gives 72767, past the 16-bit range.
             w.put(14, 4);
             for (int i = 1; i < 16; ++i) w.rice(40000, 14);
         }), 16},
        {"data ends inside a subframe", subframes([](FlacBitWriter &w) { w.put(2, 8); w.putSigned(1, 16); }), 16},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(Flac::read(c.frame, c.blockSize)) << c.name;
}

TEST(Flac, FrameNumberFormsAreRead)
{
    const auto plain = [](FlacBitWriter &w) {
        flacConstant(w, 7, 16);
        flacConstant(w, 8, 16);
    };
    // Numbers in one, two and six bytes: 127, 128 and 2^31 - 1, the largest with 31 bits. The
    // number must not affect the samples.
    const char *forms[] = {"7f", "c280", "fdbfbfbfbfbf"};
    for (const char *hex : forms) {
        const auto got = Flac::read(flacTestFrame({1, QByteArray::fromHex(hex), 16}, plain), 16);
        ASSERT_TRUE(got) << hex;
        EXPECT_EQ(*got, flacPairs(16, 7, 8)) << hex;
    }
}

namespace {

// A WAV of 48 kHz, stereo, 16 bits, in little-endian order. The RIFF size leaves out its own first
// eight bytes: 44 bytes of header less 8 make 36.
QByteArray flacTestWav(const std::vector<int16_t> &pcm)
{
    QByteArray out;
    const auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.append(char(v >> (8 * i))); };
    const auto u16 = [&](uint16_t v) { out.append(char(v)); out.append(char(v >> 8)); };
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    out += "RIFF";
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16); u16(1); u16(2); u32(48000); u32(48000 * 4); u16(4); u16(16);
    out += "data";
    u32(dataBytes);
    for (int16_t s : pcm)
        u16(uint16_t(s));
    return out;
}

// Splits a FLAC stream into its frames: skips the metadata blocks, then ends
// each frame where the next sync starts and the CRC-16 holds.
std::vector<QByteArray> flacTestFrames(const QByteArray &stream)
{
    std::vector<QByteArray> frames;
    // Skips the four-byte stream marker. A metadata block then has one byte whose top bit marks
    // the last block, three bytes of length, highest first, and its data.
    int at = 4;
    for (bool last = false; !last && at + 4 <= stream.size();) {
        last = uint8_t(stream[at]) & 0x80;
        const int len = (uint8_t(stream[at + 1]) << 16) | (uint8_t(stream[at + 2]) << 8) | uint8_t(stream[at + 3]);
        at += 4 + len;
    }
    while (at < stream.size()) {
        // A 16-bit stereo frame with a size code has at least 14 bytes (six of header, three for
        // each constant subframe, two of CRC), so starting 12 bytes on passes over no real end.
        int end = at + 12;
        for (; end <= stream.size(); ++end) {
            // The sync bytes can also turn up inside a frame's body. Such a place is just a
            // candidate, and the CRC-16 decides.
            const bool boundary = end == stream.size()
                || (end + 1 < stream.size() && uint8_t(stream[end]) == 0xFF && uint8_t(stream[end + 1]) == 0xF8);
            if (!boundary)
                continue;
            const QByteArray f = stream.mid(at, end - at);
            const uint16_t crc = uint16_t((uint8_t(f[f.size() - 2]) << 8) | uint8_t(f[f.size() - 1]));
            if (flacTestCrc16(f.left(f.size() - 2)) == crc)
                break;
        }
        // No end was found: the rest is dropped, and the caller notices by the number of frames.
        if (end > stream.size())
            break;
        frames.push_back(stream.mid(at, end - at));
        at = end;
    }
    return frames;
}

// The encoder writes a 4096-sample block with the short size code 12; the
// music stream's frames carry it as code 7 with the size after the number.
QByteArray flacTestWithSizeCode7(const QByteArray &frame, int blockSize)
{
    // The leading ones of the first number byte tell its length: 0xC2 has two, so two bytes; a
    // value below 0xC0 here means one.
    const int first = uint8_t(frame[4]);
    int numberBytes = 1;
    if (first >= 0xC0) {
        int ones = 0;
        while (first & (0x80 >> ones))
            ++ones;
        numberBytes = ones;
    }
    QByteArray head = frame.left(4 + numberBytes);
    // Changes the upper four bits, the size code, and keeps the sample rate code below. 4096 is
    // then stored as 4095, 0F FF.
    head[2] = char(0x70 | (uint8_t(head[2]) & 0x0F));
    head.append(char((blockSize - 1) >> 8));
    head.append(char((blockSize - 1) & 0xFF));
    head.append(char(flacTestCrc8(head)));
    // Leaves out the old CRC-8 and the old CRC-16; both sums changed with the header. The body is
    // copied untouched, and the frame grows by two bytes.
    QByteArray out = head + frame.mid(4 + numberBytes + 1, frame.size() - (4 + numberBytes + 1) - 2);
    const uint16_t crc = flacTestCrc16(out);
    out.append(char(crc >> 8));
    out.append(char(crc & 0xFF));
    return out;
}

} // namespace

TEST(Flac, FramesOfTheFlacToolDecodeToTheSourcePcm)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("flac"));
    ASSERT_FALSE(tool.isEmpty()) << "the flac command-line tool is not installed (Debian package flac, "
                                    "listed in scripts/setup.sh): the decoder is not checked against it";
    // Ten blocks: tones, a silent stretch (constant subframes), a correlated
    // pair (stereo decorrelation) and a quiet noise floor against wasted bits.
    const int blocks = 10, n = blocks * 4096;
    std::vector<int16_t> pcm(size_t(n) * 2);
    uint32_t seed = 12345;
    for (int i = 0; i < n; ++i) {
        // A generator with a fixed seed, so each run encodes the same samples. The top three bits
        // give 0 to 7, shifted to -3 to 4.
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 29) - 4 + 1; // -3..4
        const double t = i / 48000.0;
        int l = int(9000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 3100 * t)) + noise;
        int r = int(8000 * std::sin(2 * M_PI * 440 * t + 0.3)) - noise;
        if (i / 4096 == 3)
            l = r = 0;
        if (i / 4096 == 6)
            r = l / 2 + 7;
        if (i / 4096 == 8) { // loud, near full scale
            l = int(32000 * std::sin(2 * M_PI * 55 * t)) + noise;
            r = -l / 3;
        }
        pcm[size_t(2 * i)] = int16_t(l);
        pcm[size_t(2 * i + 1)] = int16_t(r);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile wav(dir.filePath(QStringLiteral("in.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(flacTestWav(pcm));
    wav.close();
    QProcess flac;
    // -l 0 turns linear prediction off, since the decoder refuses LPC subframes, and -b 4096 makes
    // the blocks match the ones shaped above.
    flac.start(tool, {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-l"), QStringLiteral("0"),
                      QStringLiteral("-b"), QStringLiteral("4096"), QStringLiteral("--no-padding"),
                      QStringLiteral("--no-seektable"), QStringLiteral("-o"), dir.filePath(QStringLiteral("out.flac")),
                      wav.fileName()});
    ASSERT_TRUE(flac.waitForFinished(60000));
    ASSERT_EQ(flac.exitCode(), 0) << flac.readAllStandardError().toStdString();
    QFile out(dir.filePath(QStringLiteral("out.flac")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const std::vector<QByteArray> frames = flacTestFrames(out.readAll());
    ASSERT_EQ(int(frames.size()), blocks);

    std::vector<int16_t> decoded;
    for (size_t i = 0; i < frames.size(); ++i) {
        // As the tool wrote it (size code 12) the frame is of another kind.
        EXPECT_FALSE(Flac::read(frames[i], 4096)) << "frame " << i;
        const QByteArray frame = flacTestWithSizeCode7(frames[i], 4096);
        const auto got = Flac::read(frame, 4096);
        ASSERT_TRUE(got) << "frame " << i;
        decoded.insert(decoded.end(), got->begin(), got->end());
        // The CRCs are left as they were, so a single changed bit in the middle has to be noticed.
        QByteArray broken = frame;
        broken[broken.size() / 2] = char(uint8_t(broken[broken.size() / 2]) ^ 0x04);
        EXPECT_FALSE(Flac::read(broken, 4096)) << "frame " << i << " with a flipped bit";
    }
    EXPECT_EQ(decoded, pcm);
}
