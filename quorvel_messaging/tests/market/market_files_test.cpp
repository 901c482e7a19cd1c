// Screenshots and icons made from any picture: the sizes tried, the square
// an icon is cut from, and real pictures made by ImageMagick.
#include "quorvel_messaging/market/market_files.h"

#include "stelvane_plugin_kit/png_rules.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace quorvel::market {
namespace {

// Runs ImageMagick's convert and returns the PNG it wrote. The temporary folder disappears on
// return, so the bytes are read before that. A missing program, a run over 60 seconds, a failed
// exit or an unreadable file gives no bytes, which callers that need a picture assert against.
QByteArray magick(const QStringList &args)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("picture.png"));
    QProcess p;
    p.start(QStringLiteral("convert"), QStringList(args) << out);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MarketFiles, AScreenshotIsTriedLargestFirstNeverGrownAndNeverBelow64)
{
    struct Case {
        QSize picture;
        QList<QSize> tried;
    };
    // The widths go down 2400, 1800, 1400, 1080, 800 and the height follows: 3000 × 2000 at 1400
    // gives 933. A 600 × 600 picture is tried once, at its own size. 5000 × 100 gets no size, as
    // 2400 wide would leave it 48 high, and 1000 × 50 is too low from the start.
    const Case cases[] = {
        // 1201 × 0.5 is 600.5: halves go away from zero.
        {{4800, 1201}, {{2400, 601}, {1800, 450}, {1400, 350}, {1080, 270}, {800, 200}}},
        {{3000, 2000}, {{2400, 1600}, {1800, 1200}, {1400, 933}, {1080, 720}, {800, 533}}},
        {{600, 600}, {{600, 600}}},
        {{1000, 50}, {}},
        {{5000, 100}, {}},
        {{0, 10}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarketFiles::shotLadder(c.picture.width(), c.picture.height()), c.tried)
            << c.picture.width() << "x" << c.picture.height();
}

TEST(MarketFiles, ARealPictureIsDecodedAtItsTargetAndComesOutClean)
{
    const QByteArray wide = magick({"-size", "4800x1201", "gradient:navy-orange", "-set", "comment", "a note"});
    ASSERT_FALSE(wide.isEmpty());
    QList<QSize> decoded;
    // The second argument collects the sizes decoded. Its first entry is already the target, so
    // the picture wasn't first decoded at its full 4800 × 1201.
    const auto shot = MarketFiles::shrinkScreenshot(wide, &decoded);
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(decoded.front(), QSize(2400, 601));
    const auto info = stelvane::plugin_kit::Png::info(*shot);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 2400u);
    EXPECT_EQ(info->height, 601u);
    // The note set above is the kind of text a PNG keeps in such a chunk, and it must not travel
    // with the screenshot.
    EXPECT_FALSE(info->types.contains("tEXt"));
    EXPECT_LE(shot->size(), 1048576);

    // Only 50 high, so there is no size to try, and the result is nothing rather than an error.
    EXPECT_FALSE(MarketFiles::shrinkScreenshot(magick({"-size", "1000x50", "xc:teal"})).has_value());
    EXPECT_FALSE(MarketFiles::shrinkScreenshot("not a picture").has_value());
    // Noise that can't fit in 1 MiB at any size gives none.
    EXPECT_FALSE(MarketFiles::shrinkScreenshot(magick({"-size", "800x800", "xc:", "+noise", "Random"})).has_value());
}

TEST(MarketFiles, APictureLargerThanQtsDefaultLimitStillShrinksAndOnePastTheCapIsRefused)
{
    // 6000 x 6000 takes 144 MB decoded, past the reader's 128 MB default.
    const QByteArray big = magick({"-size", "6000x6000", "xc:teal", "-fill", "white", "-draw", "rectangle 600,600 5400,1200"});
    ASSERT_FALSE(big.isEmpty());
    const auto shot = MarketFiles::shrinkScreenshot(big);
    ASSERT_TRUE(shot.has_value());
    const auto info = stelvane::plugin_kit::Png::info(*shot);
    ASSERT_TRUE(info);
    // 6000 × 0.4 is 2400 on both sides, the largest size tried.
    EXPECT_EQ(info->width, 2400u);
    EXPECT_EQ(info->height, 2400u);
    // The icon reads the picture on its own, so it has to get past the reader's limit too.
    EXPECT_TRUE(MarketFiles::pluginIconOf(big).has_value());

    // A 16-bit picture decodes at eight bytes a pixel: 6000 x 4000 takes 183 MiB.
    const QByteArray deep = magick({"-size", "6000x4000", "gradient:steelblue-white", "-depth", "16"});
    ASSERT_FALSE(deep.isEmpty());
    const auto deepShot = MarketFiles::shrinkScreenshot(deep);
    ASSERT_TRUE(deepShot.has_value());
    const auto deepInfo = stelvane::plugin_kit::Png::info(*deepShot);
    ASSERT_TRUE(deepInfo);
    EXPECT_EQ(deepInfo->width, 2400u);
    EXPECT_EQ(deepInfo->height, 1600u);

    struct Case {
        QSize size;
        int bytes;
        int mib;
    };
    // The need is rounded up to whole MiB and gets one more: 6000 × 6000 × 4 bytes is 137.3 MiB,
    // so 139. Small pictures keep 128. Exactly 1024 MiB is still taken and gives 1025; one more
    // column gives -1, as does 12000 × 12000 at eight bytes. An empty size gives 0.
    const Case cases[] = {{{6000, 6000}, 4, 139}, {{6000, 4000}, 8, 185}, {{100, 100}, 4, 128},
                          {{16384, 16384}, 4, 1025}, {{16385, 16384}, 4, -1}, {{12000, 12000}, 8, -1}, {{}, 4, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(MarketFiles::decodeLimitMiB(c.size, c.bytes), c.mib) << c.size.width() << "x" << c.size.height();
}

TEST(MarketFiles, AnIconIsTheCentredSquareDrawnAt256)
{
    // The side is the shorter edge and the rest is split evenly: (300 − 100) / 2 is 100, and (301
    // − 100) / 2 stays 100.5 without rounding.
    EXPECT_EQ(MarketFiles::iconSquare(QSize(300, 100)), QRectF(100, 0, 100, 100));
    EXPECT_EQ(MarketFiles::iconSquare(QSize(100, 301)), QRectF(0, 100.5, 100, 100));

    // The three squares are joined side by side into 300 × 100, so the centred square is exactly
    // the green one.
    const QByteArray thirds = magick({"-size", "100x100", "xc:red", "xc:lime", "xc:blue", "+append"});
    ASSERT_FALSE(thirds.isEmpty());
    const auto icon = MarketFiles::pluginIconOf(thirds);
    ASSERT_TRUE(icon.has_value());
    const QImage drawn = QImage::fromData(QByteArray::fromBase64(icon->toLatin1()));
    ASSERT_EQ(drawn.size(), QSize(256, 256));
    // The middle third alone, edge to edge.
    for (const QPoint at : {QPoint(3, 128), QPoint(128, 128), QPoint(252, 128)}) {
        // The outer points lie close to the edges, where a square cut slightly off would let red
        // or blue in. The limits leave room for scaling.
        const QColor c = drawn.pixelColor(at);
        EXPECT_LT(c.red(), 40) << at.x();
        EXPECT_GT(c.green(), 215) << at.x();
        EXPECT_LT(c.blue(), 40) << at.x();
    }
    // 36,000 bytes become 48,000 characters in base64, four for every three.
    EXPECT_LE(icon->size(), 48000);
    // Noise too busy for 36,000 bytes at 256 is tried smaller.
    const auto busy = MarketFiles::pluginIconOf(magick({"-size", "256x256", "xc:", "+noise", "Random"}));
    ASSERT_TRUE(busy.has_value());
    EXPECT_LT(QImage::fromData(QByteArray::fromBase64(busy->toLatin1())).width(), 256);
    EXPECT_FALSE(MarketFiles::pluginIconOf("not a picture").has_value());
}

} // namespace
} // namespace quorvel::market
