// Pixel emoji and stickers; the gallery renders them to PNG files for people
// to look at (STELVANE_GALLERY_OUT).

#include "stelvane_base/testing/gallery_save.h"
#include "quorvel_screens/message_text/pixel_emoji.h"
#include "quorvel_screens/message_text/stickers.h"

#include "brisomar/src/tokens/token_sheet.h"
#include "brisomar/src/tokens/tokens.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/testing/wait.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::waitFor;

// Pixel pieces print in brackets and the others in quotes, so the cuts can be read off one string.
// Children are not printed.
std::string piecesOf(const QList<TextPiece> &pieces) {
    std::string out;
    for (const TextPiece &p : pieces)
        out += (p.pixel ? "[" + p.pixel->emoji.toStdString() + "]" : "\"" + p.text.toStdString() + "\"") + " ";
    return out;
}

TextPiece plainPiece(const QString &text) {
    TextPiece p;
    p.text = text;
    return p;
}

TEST(PixelEmoji, OnlyThePixelLookTurnsItOn) {
    // Builds a sheet with a single rule, so the switch can be tried with values that no shipped
    // theme needs to have.
    const auto tokensWith = [](const char *value) {
        return brisomar::Tokens::root(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parse(
                                          QStringLiteral(":root { --app-emoji: %1; }").arg(QLatin1String(value)))),
                                      {});
    };
    EXPECT_TRUE(pixelEmojiOn(*tokensWith("pixel")));
    // The value is compared with its case, so a capital letter turns the look off.
    EXPECT_FALSE(pixelEmojiOn(*tokensWith("Pixel")));
    EXPECT_FALSE(pixelEmojiOn(*tokensWith("native")));
    // With the shipped sheet, choosing the preset alone has to turn the look on.
    EXPECT_TRUE(pixelEmojiOn(*brisomar::Tokens::root(brisomar::shippedSheet(), {{"theme-preset", "dialup"}})));
}

TEST(PixelEmoji, EmojiAreCutOutOfText) {
    const struct {
        const char16_t *text;
        const char *pieces;
    } cases[] = {
        {u"hi \U0001F642\U0001F642 there", "\"hi \" [\U0001F642\U0001F642] \" there\" "},
        {u"1\uFE0F\u20E3 \u00A9 \u2192", "\"1\uFE0F\u20E3 \u00A9 \u2192\" "},
        {u"\U0001F1EC\U0001F1E7", "[\U0001F1EC\U0001F1E7] "},
        {u"a\U0001F468\u200D\U0001F469\u200D\U0001F467b", "\"a\" [\U0001F468\u200D\U0001F469\u200D\U0001F467] \"b\" "},
        {u"\u2615\uFE0F!", "[\u2615\uFE0F] \"!\" "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(piecesOf(pixelEmojiSpans({plainPiece(QString::fromUtf16(c.text))}, {})), c.pieces)
            << QString::fromUtf16(c.text).toStdString();

    // children are cut with the merged style; embedded pieces stay
    TextPiece outer = plainPiece(QStringLiteral("a "));
    outer.style.fontSize = 20;
    outer.children = {plainPiece(QStringLiteral("\U0001F525"))};
    TextPiece embedded;
    embedded.embedded = true;
    const QList<TextPiece> cut = pixelEmojiSpans({outer, embedded}, {});
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0].children.size(), 1);
    ASSERT_TRUE(cut[0].children[0].pixel);
    // The child set no size, so the 20 can only have come from its parent.
    EXPECT_EQ(cut[0].children[0].pixel->fontSize(), 20);
    EXPECT_TRUE(cut[1].embedded);
}

TEST(PixelEmoji, SmallImagesAreCachedAndBounded) {
    PixelEmojiCache cache;
    const PixelEmoji unsized{QStringLiteral("\U0001F642"), {}};
    EXPECT_EQ(unsized.fontSize(), 16);
    const QImage a = unsized.image(cache, 1);
    brisomar::TextStyle sixteen;
    sixteen.fontSize = 16;
    const PixelEmoji sixteenOne{QStringLiteral("\U0001F642"), sixteen};
    const QImage b = sixteenOne.image(cache, 1);
    // The cache goes by the size in effect: a style without a size counts as 16, so both emoji
    // share one entry.
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(a.size(), b.size());
    // rendered as if at 16 px whatever the size
    brisomar::TextStyle big;
    big.fontSize = 64;
    const PixelEmoji bigOne{QStringLiteral("\U0001F642"), big};
    EXPECT_EQ(bigOne.image(cache, 1).width(), a.width());
    brisomar::TextStyle huge;
    huge.fontSize = 20;
    huge.height = 400; // a line 8,000 px tall
    // Sixty cups make the line wide as well as tall, so both sides are held against the limit of
    // 512.
    const PixelEmoji tallOne{QString(60, QChar(0x2615)), huge};
    const QImage tall = tallOne.image(cache, 1);
    EXPECT_LE(tall.width(), 512);
    EXPECT_LE(tall.height(), 512);
    // These 450 different keys come on top of the entries made above, so the cache has to drop
    // some to stay at 400.
    for (int i = 0; i < 450; ++i)
        cache.get(QString::number(i), [] { return QImage(1, 1, QImage::Format_ARGB32); });
    EXPECT_EQ(cache.size(), 400);
}

QCoro::Task<QStringList> fakeAssets() {
    // Two images belong to a pack, listed with kiss before heart so that sorting shows. The others
    // must be dropped: a text file in the pack's folder, a folder that makes no pack, and a file
    // outside the stickers.
    co_return QStringList{QStringLiteral("assets/stickers/love/kiss.png"), QStringLiteral("assets/stickers/love/heart.webp"),
                          QStringLiteral("assets/stickers/love/notes.txt"), QStringLiteral("assets/stickers/other/x.png"),
                          QStringLiteral("assets/emoji/emoji.tsv")};
}

TEST(Stickers, PacksNamesAndAssets) {
    // The name is the folder and the file name joined by a dash, without the extension; asset()
    // goes the other way.
    EXPECT_EQ(stickerName(QStringLiteral("assets/stickers/love/heart.webp")), QStringLiteral("love-heart"));
    int lists = 0;
    // The coroutine reaches the counter through its closure and by reference, so both have to live
    // until it has finished. The counter is declared before the shelf and so outlives it.
    StickerShelf shelf([&lists]() -> QCoro::Task<QStringList> {
        ++lists;
        auto t = fakeAssets();
        QStringList out = co_await std::move(t);
        co_return out;
    });
    const QList<StickerPack> packs = waitFor(shelf.packs());
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].id, QStringLiteral("love"));
    EXPECT_EQ(packs[0].title, QStringLiteral("Love"));
    EXPECT_EQ(packs[0].assets, (QStringList{"assets/stickers/love/heart.webp", "assets/stickers/love/kiss.png"}));
    EXPECT_EQ(waitFor(shelf.asset(QStringLiteral("love-heart"))), QStringLiteral("assets/stickers/love/heart.webp"));
    EXPECT_FALSE(waitFor(shelf.asset(QStringLiteral("love-hug"))));
    // One listing served packs() and both asset() calls, including the one that found nothing.
    EXPECT_EQ(lists, 1);

    StickerShelf broken([]() -> QCoro::Task<QStringList> {
        throw std::runtime_error("no list");
        // Never reached, but it makes the lambda a coroutine: the exception is kept in the task
        // and comes out where the task is awaited, not from the call itself.
        co_return QStringList();
    });
    // A listing that fails reaches the caller as no packs and no asset, not as an exception.
    EXPECT_TRUE(waitFor(broken.packs()).isEmpty());
    EXPECT_FALSE(waitFor(broken.asset(QStringLiteral("love-heart"))));
}

TEST(Stickers, ShippedPacksResolve) {
    StickerShelf shelf;
    const QList<StickerPack> packs = waitFor(shelf.packs());
    QStringList ids;
    for (const StickerPack &p : packs)
        ids << p.id;
    // The packs come in a fixed order, which is not alphabetical.
    EXPECT_EQ(ids, (QStringList{"quorvel", "love", "party", "sweet", "mischief"}));
    EXPECT_EQ(waitFor(shelf.asset(QStringLiteral("love-heart"))), QStringLiteral("assets/stickers/love/heart.webp"));
}

QString textGalleryDir() {
    const QString dir = qEnvironmentVariable("STELVANE_GALLERY_OUT", QStringLiteral("/tmp/message-text-gallery"));
    QDir().mkpath(dir);
    return dir;
}

// Fills a themed window with text lines at three sizes and a row of stickers, waits for the
// stickers, draws the window into an image and returns the name of the file. The name holds all
// four parameters, so sheets with different settings do not overwrite each other.
QString pixelSheet(const QString &theme, double ratio, double textScale, Qt::LayoutDirection direction) {
    brisomar::testing::Themed ui(theme, ratio, false, QStringLiteral("dialup"));
    ui.window.setLayoutDirection(direction);
    PixelEmojiCache cache;
    StickerShelf shelf;
    const brisomar::TokensPtr tokens = ui.tokens();
    EXPECT_TRUE(pixelEmojiOn(*tokens));
    brisomar::TextStyle base;
    base.color = tokens->color(QStringLiteral("brisomar-text"));
    const QString lines[] = {
        QStringLiteral("hi \U0001F642\U0001F642 there"),
        QStringLiteral("\U0001F525\U0001F389\U0001F44D\U0001F3FD \u2764\uFE0F \U0001F1EC\U0001F1E7 \U0001F468\u200D\U0001F469\u200D\U0001F467"),
        QStringLiteral("1\uFE0F\u20E3 \u00A9 \u2192 stay text"),
        QStringLiteral("A long line of words with \U0001F60E in the middle and \U0001F680 near its end, longer than the card"),
        QString(),
    };
    for (const double size : {14.0, 20.0, 32.0}) {
        base.fontSize = size;
        for (const QString &line : lines) {
            // The long line is shown at 14 only, which makes 5 + 4 + 4 = 13 text lines.
            if (size != 14.0 && line.size() > 60)
                continue;
            ui.add(new PixelTextLine(pixelEmojiSpans({plainPiece(line)}, base), base, cache, textScale));
        }
    }
    auto *row = new QWidget;
    auto *stickers = new QHBoxLayout(row);
    stickers->setContentsMargins(0, 0, 0, 0);
    for (const char *name : {"quorvel-hello", "love-heart", "party-confetti", "sweet-cupcake", "mischief-ghost", "love-nothing"})
        stickers->addWidget(new SpaceSticker(shelf, QLatin1String(name), 64));
    stickers->addStretch(1);
    ui.add(row);
    ui.column->addStretch(1);
    // The size hint is read after everything has been added, so the window grows to fit its
    // content and is at least 520 high.
    ui.window.resize(560, std::max(520, ui.window.sizeHint().height()));
    ui.show();
    const QList<SpaceSticker *> shown = row->findChildren<SpaceSticker *>();
    // The stickers are looked up while the event loop runs, which qWait lets it do. The wait ends
    // when none is looking any more, or after 200 rounds of 10 ms; the picture is then taken as
    // things stand.
    for (int i = 0; i < 200 && std::any_of(shown.begin(), shown.end(), [](SpaceSticker *s) { return s->looking(); }); ++i)
        QTest::qWait(10);
    // The image is sized in device pixels, so a window 560 wide takes 1120 at ratio 2. Setting the
    // ratio lets the painting go on in the window's own units.
    QImage img(ui.window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it is filled before anything is drawn.
    img.fill(tokens->color(QStringLiteral("brisomar-bg")));
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&img);
        ui.window.render(&p);
    }
    // A light sheet at ratio 1 with text scaled by 1.5 is named
    // pixel-emoji-light-1x-text150-ltr.png.
    const QString file = QStringLiteral("%1/pixel-emoji-%2-%3x-text%4-%5.png")
                             .arg(textGalleryDir(), theme)
                             .arg(ratio)
                             .arg(qRound(textScale * 100))
                             .arg(direction == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr"));
    stelvane::testing::saveShot(img, file, &ui.window);
    return file;
}

TEST(MessageTextGallery, PixelEmojiAndStickers) {
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
        for (const double ratio : {1.0, 2.0})
            EXPECT_FALSE(pixelSheet(theme, ratio, 1, Qt::LeftToRight).isEmpty());
    EXPECT_FALSE(pixelSheet(QStringLiteral("light"), 1, 1.5, Qt::LeftToRight).isEmpty());
    EXPECT_FALSE(pixelSheet(QStringLiteral("dark"), 1, 1, Qt::RightToLeft).isEmpty());
}

} // namespace
} // namespace quorvel
