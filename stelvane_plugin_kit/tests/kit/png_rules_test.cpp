/*
 * Builds PNG files in memory, both real ones from Qt and ones put together by hand, and checks how
 * Png lists, cleans and judges them. One test follows a picture with extra chunks through info,
 * clean and problem. The other hands in broken chunk lists and expects chunks, problem and clean
 * to refuse each of them.
 */
#include "stelvane_plugin_kit/png_rules.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <stdexcept>

using namespace stelvane::plugin_kit;

namespace {

// Lays out a PNG chunk: a four-byte big-endian length, the type, the data and four check bytes.
// The length counts the data alone, so an empty "IEND" has length 0 but takes 12 bytes.
QByteArray chunkOf(const QByteArray &type, const QByteArray &data)
{
    QByteArray out;
    const quint32 n = quint32(data.size());
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    // The size 4 is given because a QByteArray made from the literal alone would stop at its first
    // zero byte.
    out += type + data + QByteArray("\0\0\0\0", 4); // check values are not tested
    return out;
}

// 3 by 2 on purpose: unequal sides show a swapped width and height, and let the square rule fail.
QByteArray qtPng()
{
    QImage img(3, 2, QImage::Format_RGBA8888);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// A real PNG written by Qt, with a text and a colour-profile chunk put in.
QByteArray pngWithExtras()
{
    const QByteArray bytes = qtPng();
    // The signature takes 8 bytes and the IHDR chunk 25: 4 for length, 4 for type, 13 of data and
    // 4 for the check value. The extras go in at byte 33, since IHDR has to stay first.
    const qsizetype afterIhdr = 8 + 25;
    return bytes.left(afterIhdr) + chunkOf("tEXt", "Comment\0hi") + chunkOf("iCCP", "prof\0\0xx")
           + bytes.mid(afterIhdr);
}

} // namespace

TEST(PngRules, CleaningKeepsOnlyPictureChunksByteForByte) {
    const QByteArray dirty = pngWithExtras();
    const auto info = Png::info(dirty);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 3u);
    EXPECT_EQ(info->height, 2u);
    EXPECT_TRUE(info->types.contains("tEXt"));
    const QByteArray clean = Png::clean(dirty);
    const auto after = Png::info(clean);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->types.contains("tEXt"));
    EXPECT_FALSE(after->types.contains("iCCP"));
    // Each kept chunk byte for byte as it was, in its order.
    EXPECT_EQ(clean, Png::clean(qtPng()));
    const QByteArray original = qtPng();
    // The list is held here: a range over *chunks(...) would outlive its optional.
    const auto kept = Png::chunks(clean);
    ASSERT_TRUE(kept);
    // Start and end are offsets into the cleaned bytes, so each slice is cut from there and looked
    // up in Qt's own file.
    for (const PngChunk &c : *kept)
        EXPECT_TRUE(original.contains(clean.mid(c.start, c.end - c.start))) << c.type.toStdString();
    EXPECT_EQ(after->types.front(), "IHDR");
    EXPECT_EQ(after->types.back(), "IEND");
    // Qt must still be able to decode what is left, at the same size.
    QImage back;
    EXPECT_TRUE(back.loadFromData(clean, "PNG"));
    EXPECT_EQ(back.size(), QSize(3, 2));
    EXPECT_EQ(Png::problem(dirty, 512, 1, false).value_or("").toStdString(),
              "It holds more than a picture (a \"tEXt\" part): save it again as a plain PNG.");
    // The least side is 1 here, so that only the square rule can fail. The next check lifts it to
    // 64 with the square rule off.
    EXPECT_EQ(Png::problem(clean, 512, 1, true).value_or("").toStdString(), "It must be square: this one is 3 by 2.");
    EXPECT_EQ(Png::problem(clean, 512, 64, false).value_or("").toStdString(),
              "Each side must be 64 to 512 pixels: this one is 3 by 2.");
    EXPECT_FALSE(Png::problem(clean, 512, 1, false));
}

TEST(PngRules, MalformedChunkListsAreNoPng) {
    const QByteArray good = Png::clean(pngWithExtras());
    const QByteArray iend = chunkOf("IEND", {});
    // In the last row IHDR announces 13 bytes of data but only 8 follow, 4 from the cut chunk and
    // 4 of 0xff, so the chunk would run past the end.
    const QByteArray cases[] = {
        good + "x",                                // bytes after IEND
        good.left(good.size() - iend.size()),       // last chunk not IEND
        good.left(good.size() - 3),                 // IEND cut short
        QByteArray("\x89PNG\r\n\x1a\n", 8),         // no chunks
        good.mid(1),                                // no signature
        QByteArray("\x89PNG\r\n\x1a\n", 8) + chunkOf("IDAT", "x") + iend, // IHDR not first
        QByteArray("\x89PNG\r\n\x1a\n", 8) + chunkOf("IHDR", QByteArray(13, 0)).left(12) + QByteArray("\xff\xff\xff\xff", 4),
    };
    // The three entry points must agree: no list, one fixed message, and a throw rather than a
    // partly cleaned file.
    for (const QByteArray &bad : cases) {
        EXPECT_FALSE(Png::chunks(bad));
        EXPECT_EQ(Png::problem(bad, 512, 1, false).value_or("").toStdString(), "It isn't a PNG picture.");
        try {
            Png::clean(bad);
            ADD_FAILURE() << "cleaned";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "Not a PNG");
        }
    }
}
