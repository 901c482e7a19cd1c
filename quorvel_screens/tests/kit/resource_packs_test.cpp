#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/resource_packs.h"
#include "stelvane_view/scope.h"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

brisomar::TokensPtr packTokens(const QString &sprites, const QString &platform = QStringLiteral("mobile")) {
    const QString css = QStringLiteral(":root { --app-chrome-sprites: %1; --app-ink: #000000; }").arg(sprites);
    return brisomar::Tokens::root(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parse(css)),
                                  {{"platform", platform}});
}

// A w × h sprite of one colour, with its corner pixels in another.
QImage packSprite(int w, int h, QColor fill, QColor corner) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    for (const QPoint at : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        img.setPixelColor(at, corner);
    return img;
}

QImage packCanvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    return img;
}

TEST(PackPaint, WholeSpritesGrowByWholeMultiplesAndShrinkExactly) {
    struct Case {
        QSizeF image, rect;
        double scale;
        QPointF offset;
    };
    const Case cases[] = {
        {{10, 10}, {35, 50}, 3, {3, 10}},   // 3.5 rounds down; round(2.5) is 3
        {{40, 20}, {30, 30}, 0.75, {0, 8}}, // below 1 the fraction stays; round(7.5) is 8
        {{8, 8}, {8, 8}, 1, {0, 0}},
    };
    for (const Case &c : cases) {
        const WholePlace place = wholePlace(c.image, c.rect);
        EXPECT_DOUBLE_EQ(place.scale, c.scale) << c.image.width() << " in " << c.rect.width();
        EXPECT_EQ(place.offset, c.offset) << c.image.width() << " in " << c.rect.width();
    }
    // Painted: a 2 × 2 sprite in 7 × 7 lands at 3× with an offset of 1,
    // unfiltered.
    QImage sprite(2, 2, QImage::Format_ARGB32);
    sprite.fill(Qt::red);
    sprite.setPixelColor(1, 1, Qt::blue);
    QImage out = packCanvas(7, 7);
    {
        QPainter p(&out);
        paintWhole(p, sprite, QRectF(0, 0, 7, 7));
    }
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(out.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(6, 6), QColor(Qt::blue));
}

TEST(PackPaint, NineSliceScaleLimitsAndCornersThatKeepTheirPixels) {
    EXPECT_DOUBLE_EQ(nineScale({20, 100}, 6, 2), 20.0 / 13);
    EXPECT_DOUBLE_EQ(nineScale({5, 5}, 6, 2), 0.5); // the lower limit wins
    EXPECT_DOUBLE_EQ(nineScale({200, 200}, 6, 2), 2);
    // A 5 × 5 frame with inset 2 at scale 2 over 40 × 24: each one-pixel
    // corner is a 2 × 2 block, and the centre stretches.
    const QImage frame = packSprite(5, 5, Qt::green, Qt::red);
    QImage out = packCanvas(40, 24);
    {
        QPainter p(&out);
        paintNine(p, frame, QRectF(0, 0, 40, 24), 2, 2);
    }
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 1), QPoint(38, 0), QPoint(39, 1), QPoint(0, 22), QPoint(39, 23)})
        EXPECT_EQ(out.pixelColor(at), QColor(Qt::red)) << at.x() << "," << at.y();
    for (const QPoint at : {QPoint(2, 0), QPoint(0, 2), QPoint(20, 12), QPoint(37, 23)})
        EXPECT_EQ(out.pixelColor(at), QColor(Qt::green)) << at.x() << "," << at.y();
}

TEST(PackPaint, TilesRepeatUnfilteredFromTheRectsCorner) {
    QImage sprite(2, 1, QImage::Format_ARGB32);
    sprite.setPixelColor(0, 0, Qt::black);
    sprite.setPixelColor(1, 0, Qt::yellow);
    QImage out = packCanvas(20, 4);
    {
        QPainter p(&out);
        paintTiled(p, sprite, QRectF(2, 0, 18, 4), 3);
    }
    const QColor expected[] = {Qt::white, Qt::white, Qt::black, Qt::black, Qt::black,
                               Qt::yellow, Qt::yellow, Qt::yellow, Qt::black};
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(out.pixelColor(x, 3), expected[x]) << x;
}

TEST(PackPaint, SquircleRepaintsOnAnotherPictureOrScale) {
    const QImage a = packSprite(44, 44, Qt::green, Qt::red);
    const QImage b = packSprite(44, 44, Qt::green, Qt::red);
    const SquirclePainter first(a, 1);
    EXPECT_FALSE(SquirclePainter(a, 1).shouldRepaint(first));
    EXPECT_TRUE(SquirclePainter(b, 1).shouldRepaint(first)); // same pixels, another picture
    EXPECT_TRUE(SquirclePainter(a, 1.5).shouldRepaint(first));
}

TEST(ResourcePackService, ThePackOnlyWhereTheLookAsksForItAndTheScaleByPlatform) {
    ResourcePacks packs;
    EXPECT_FALSE(packs.active());
    EXPECT_FALSE(packOf(*packTokens("pack"), &packs)); // nothing is active
    auto pack = std::make_shared<ResourcePack>();
    pack->sprites.insert("chatbox/button", packSprite(9, 9, Qt::gray, Qt::black));
    QSignalSpy changed(&packs, &ResourcePacks::changed);
    packs.setActive(pack);
    packs.setActive(pack);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(packOf(*packTokens(" pack "), &packs), pack);
    EXPECT_FALSE(packOf(*packTokens("none"), &packs));
    EXPECT_FALSE(packOf(*packTokens("packs"), &packs));
    EXPECT_FALSE(packOf(*packTokens("pack"), static_cast<const ResourcePacks *>(nullptr)));
    EXPECT_TRUE((*pack)["chatbox/button"]);
    EXPECT_FALSE((*pack)["chatbox/button_selected"]);
    EXPECT_DOUBLE_EQ(packScale(*packTokens("pack", "desktop")), 1.5);
    EXPECT_DOUBLE_EQ(packScale(*packTokens("pack", "mobile")), 2);
    EXPECT_EQ(ResourcePacks::archiveOf({"v3"}).toString().right(7), "/v3.zip");
    EXPECT_EQ(packs.archiveUrl()({"v3"}), ResourcePacks::archiveOf({"v3"}));
    EXPECT_EQ(packs.manifestUrl().scheme(), "https");
    EXPECT_TRUE(packs.manifestUrl().path().endsWith("/manifest.js"));
}

TEST(ResourcePackService, AFaceWearsThePacksOrbFrameOnlyWhileAPackHasOne) {
    ResourcePacks packs;
    stelvane::view::Scope<QPointer<ResourcePacks>> scope(&packs);
    auto *theme = new brisomar::BrisomarTheme(
        std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parse(":root { --app-chrome-sprites: pack; }")),
        {{"platform", "mobile"}});
    scope.setContent(theme);
    auto *face = new QWidget;
    face->setFixedSize(44, 44);
    theme->setContent(face);
    EXPECT_EQ(kit::packOrb(44, face), face);
    auto *frame = face->findChild<QWidget *>("pack-orb");
    ASSERT_TRUE(frame);
    scope.resize(44, 44);
    scope.show();
    const auto shot = [&] {
        QImage img = packCanvas(44, 44);
        frame->render(&img, QPoint(), QRegion(), QWidget::DrawChildren); // without the window ground
        return img;
    };
    EXPECT_EQ(shot().pixelColor(0, 0), QColor(Qt::white)); // no pack: nothing laid over
    auto pack = std::make_shared<ResourcePack>();
    pack->sprites.insert("other/minimap_orb_frame_small", packSprite(44, 44, Qt::transparent, Qt::red));
    packs.setActive(pack);
    EXPECT_EQ(shot().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shot().pixelColor(20, 20), QColor(Qt::white));
    EXPECT_EQ(frame->geometry(), face->rect());
}

} // namespace
} // namespace quorvel
