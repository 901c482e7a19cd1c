/*
 * Checks a PNG decoder in two ways: against Qt's own reader on the same bytes, and against tiny
 * files whose contents are known byte by byte. Ordinary pictures come from ImageMagick's convert,
 * which has to be installed for those tests. The others are assembled by hand with correct lengths
 * and checksums, so that a refusal has to come from the one detail under test. Decoded images are
 * compared as RGBA, and the asynchronous decode has to agree with the direct one.
 */
#include "quorvel_messaging/market/market_png.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <zlib.h>

namespace quorvel::market {
namespace {

// A PNG made by ImageMagick from the arguments, or empty.
QByteArray magickPng(const QTemporaryDir &dir, const QStringList &args, const QString &format = {})
{
    // The calls of one test share this path. Removing the old file keeps a run that wrote nothing
    // there from returning the previous picture.
    const QString out = dir.filePath(QStringLiteral("made.png"));
    QFile::remove(out);
    QProcess p;
    // The format prefix is joined to the path as one argument, such as PNG8: followed by the file
    // name, which is how convert takes an output format.
    p.start(QStringLiteral("convert"), args + QStringList{format + out});
    // A convert that couldn't be started also ends here, because waiting on it returns false.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The conversion to RGBA matters for the comparisons: equal colours in another pixel format, such
// as an indexed palette image, wouldn't compare equal.
QImage platformRead(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    return reader.read().convertToFormat(QImage::Format_RGBA8888);
}

// The length field counts the data alone, while the checksum covers type and data. A tRNS chunk
// with 2 bytes of data is therefore 4 + 4 + 2 + 4 = 14 bytes long.
QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += type + data;
    const QByteArray both = type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef *>(both.constData()), uInt(both.size()))),
                          crc.data());
    return out + crc;
}

// An 8-bit PNG of the given colour type over filtered rows as they stand.
QByteArray handPng(int width, int height, int colourType, const QByteArray &rows, const QByteArray &extra = {})
{
    // The last three bytes stay zero: standard compression, standard filtering and no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), ihdr.data());
    qToBigEndian<quint32>(quint32(height), ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = char(colourType);
    const QByteArray z = qCompress(rows).mid(4); // a zlib stream without Qt's length
    // The extra chunks sit between IHDR and IDAT, because PLTE and tRNS have to come before the
    // picture data.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + extra + chunk("IDAT", z) + chunk("IEND", {});
}

TEST(MarketPng, EqualsThePlatformReaderOnPlainPictures)
{
    QTemporaryDir dir;
    const struct {
        const char *what;
        QStringList args;
    } cases[] = {
        {"grey", {"-size", "33x17", "gradient:black-white", "-colorspace", "Gray", "-strip", "-define",
                  "png:color-type=0", "-define", "png:bit-depth=8"}},
        {"rgb", {"-seed", "3", "-size", "33x17", "plasma:", "-strip", "-depth", "8", "-define", "png:color-type=2"}},
        {"rgba", {"-seed", "4", "-size", "33x17", "plasma:", "(", "-size", "33x17", "gradient:white-black", ")",
                  "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-strip", "-depth", "8", "-define",
                  "png:color-type=6"}},
        {"palette+tRNS", {"-size", "20x20", "xc:none", "-fill", "red", "-draw", "circle 10,10 10,4", "-fill",
                          "#0000ff80", "-draw", "rectangle 0,0 5,5", "-strip", "PNG8:"}},
    };
    for (const auto &c : cases) {
        QStringList args = c.args;
        QString format;
        // A last argument ending in a colon, such as PNG8:, names the output format and moves to
        // the output path. The plasma: inputs aren't last, so they stay where they are.
        if (args.last().endsWith(u':')) {
            format = args.last();
            args.removeLast();
        }
        const QByteArray file = magickPng(dir, args, format);
        ASSERT_FALSE(file.isEmpty()) << c.what;
        const auto mine = MarketPng::decodeNow(file);
        ASSERT_TRUE(mine) << c.what;
        const QImage theirs = platformRead(file);
        ASSERT_EQ(mine->size(), theirs.size()) << c.what;
        EXPECT_EQ(*mine, theirs) << c.what;
    }
}

TEST(MarketPng, RefusesWhatItDoesntRead)
{
    QTemporaryDir dir;
    const QByteArray deep = magickPng(dir, {"-seed", "3", "-size", "9x9", "plasma:", "-strip", "-depth", "16",
                                            "-define", "png:bit-depth=16"});
    const QByteArray interlaced =
        magickPng(dir, {"-seed", "3", "-size", "9x9", "plasma:", "-strip", "-depth", "8", "-interlace", "PNG"});
    // Without -strip the chunks that convert adds on its own stay in the file, and that is enough
    // for a refusal.
    const QByteArray texted = magickPng(dir, {"-seed", "3", "-size", "9x9", "plasma:", "-depth", "8"});
    for (const QByteArray &b : {deep, interlaced, texted}) {
        ASSERT_FALSE(b.isEmpty());
        EXPECT_FALSE(MarketPng::pixels(b));
    }

    // PNG's row filters run from 0 to 4, so a leading 5 is invalid. The accepted row below differs
    // in that byte alone.
    const QByteArray row("\x05\x01\x02\x03", 4);
    EXPECT_FALSE(MarketPng::pixels(handPng(1, 1, 2, row)));
    EXPECT_TRUE(MarketPng::pixels(handPng(1, 1, 2, QByteArray("\x00\x01\x02\x03", 4))));
    // A palette picture needs a whole palette with every index in it.
    const QByteArray index0("\x00\x00", 2), index2("\x00\x02", 2);
    EXPECT_FALSE(MarketPng::pixels(handPng(1, 1, 3, index0)));
    // Ten bytes aren't a whole number of three-byte colours.
    EXPECT_FALSE(MarketPng::pixels(handPng(1, 1, 3, index0, chunk("PLTE", QByteArray(10, 'x')))));
    // Six bytes make two colours, so index 2 is one past the end, while index 0 in the next check
    // is accepted.
    EXPECT_FALSE(MarketPng::pixels(handPng(1, 1, 3, index2, chunk("PLTE", QByteArray(6, 'x')))));
    EXPECT_TRUE(MarketPng::pixels(handPng(1, 1, 3, index0, chunk("PLTE", QByteArray(6, 'x')))));
    // Bytes after IEND.
    EXPECT_FALSE(MarketPng::pixels(handPng(1, 1, 2, QByteArray("\x00\x01\x02\x03", 4)) + "x"));
}

TEST(MarketPng, BoundsAndTransparentGrey)
{
    // 2,401 pixels wide is over the default side.
    QByteArray wide;
    wide.append('\0');
    wide.append(QByteArray(2401, '\x07'));
    EXPECT_FALSE(MarketPng::pixels(handPng(2401, 1, 0, wide)));
    // The limit given is inclusive: a side of exactly 2,401 passes.
    EXPECT_TRUE(MarketPng::pixels(handPng(2401, 1, 0, wide), 2401));

    // A stream that inflates past height + 4 × width × height is refused.
    QByteArray rows;
    // Four rows of 1 + 4 bytes make 20, under the bound of 4 + 4 × 4 × 4 = 68. The 100,000 zeros
    // added below go far past it.
    for (int y = 0; y < 4; ++y)
        rows += QByteArray(1, '\0') + QByteArray(4, '\x07');
    EXPECT_TRUE(MarketPng::pixels(handPng(4, 4, 0, rows)));
    EXPECT_FALSE(MarketPng::pixels(handPng(4, 4, 0, rows + QByteArray(100000, '\0'))));

    // Grey with tRNS 0,7: level 7 alone turns transparent.
    QByteArray grey;
    // A filter byte of 0, then levels 7 and 8. The explicit length is needed because the literal
    // starts with a zero byte.
    grey += QByteArray("\x00\x07\x08", 3);
    const auto px = MarketPng::pixels(handPng(2, 1, 0, grey, chunk("tRNS", QByteArray("\x00\x07", 2))));
    ASSERT_TRUE(px);
    EXPECT_EQ(*px, QByteArray("\x07\x07\x07\x00\x08\x08\x08\xff", 8));
}

TEST(MarketPng, EveryFilterTypeUnfiltersAsThePlatformDoes)
{
    const int width = 13, height = 9;
    QByteArray rows;
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        // Nine rows take the filters 0 to 4 and then 0 to 3, so each type occurs. Random bytes are
        // valid filtered data, since unfiltering works modulo 256.
        rows.append(char(y % 5));
        for (int x = 0; x < width * 4; ++x)
            rows.append(char(random->bounded(256)));
    }
    const QByteArray file = handPng(width, height, 6, rows);
    const auto mine = MarketPng::decodeNow(file);
    ASSERT_TRUE(mine);
    EXPECT_EQ(*mine, platformRead(file));
    const auto later = stelvane::testing::waitFor(MarketPng::decode(file));
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, *mine);
}

} // namespace
} // namespace quorvel::market
