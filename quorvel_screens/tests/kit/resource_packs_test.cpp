/*
 * Checks how a pack's sprites are placed and painted, when a look gets the active pack, and how
 * widgets swap their own drawing for the pack's. The paint tests draw tiny sprites on a white
 * image and read single pixels back. The widget tests put the pack service in a scope above the
 * theme, so that setting the active pack is enough to change what the widgets below draw. Sprites
 * are mostly flat, unlike colours, so one pixel tells which of them was painted there.
 */
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/title_bar.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/resource_packs.h"
#include "stelvane_view/scope.h"

#include <QLayout>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel {
namespace {

// Puts `sprites` into the sheet as raw text, spaces included, so a test can try odd spellings of
// the value. The platform is an attribute of the root, apart from the sheet.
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

// The ground is opaque white, so a pixel that still reads white was left unpainted or covered only
// by something transparent.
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
    // The smaller of the two side ratios sets the scale, and half of the space left over is the
    // offset before rounding. In the first case 35 / 10 and 50 / 10 lead to 3, so a 30 × 30
    // picture leaves 5 and 20, which halve to 2.5 and 10.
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
        // The painter lives in its own block so that it has ended before the pixels of `out` are
        // read.
        QPainter p(&out);
        paintWhole(p, sprite, QRectF(0, 0, 7, 7));
    }
    EXPECT_EQ(out.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(out.pixelColor(1, 1), QColor(Qt::red));
    // Pixels 1 to 3 belong to the sprite's first column and 4 to 6 to its second. 3 and 4 meet at
    // the seam, where any smoothing would mix red and blue.
    EXPECT_EQ(out.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(6, 6), QColor(Qt::blue));
}

TEST(PackPaint, NineSliceScaleLimitsAndCornersThatKeepTheirPixels) {
    // The divisor 13 is two insets of 6 and one pixel for the centre. The tighter side decides,
    // and the result stays between 0.5 and the scale asked for: 20 / 13 is about 1.54 and passes,
    // 5 / 13 is about 0.38 and rises to 0.5, 200 / 13 is about 15 and falls to 2.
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
    // The first two points and the last touch a red block from outside, so a corner stretched or
    // smoothed by even one pixel shows up here.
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
        // At scale 3 the two-pixel sprite is 6 wide. Counted from the rect's left edge at 2, black
        // covers 2 to 4, yellow 5 to 7, and the next tile starts at 8.
        paintTiled(p, sprite, QRectF(2, 0, 18, 4), 3);
    }
    const QColor expected[] = {Qt::white, Qt::white, Qt::black, Qt::black, Qt::black,
                               Qt::yellow, Qt::yellow, Qt::yellow, Qt::black};
    // One tile is 3 high and covers rows 0 to 2, so row 3 also proves the repeat downwards.
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(out.pixelColor(x, 3), expected[x]) << x;
}

TEST(PackPaint, SquircleRepaintsOnAnotherPictureOrScale) {
    const QImage a = packSprite(44, 44, Qt::green, Qt::red);
    const QImage b = packSprite(44, 44, Qt::green, Qt::red);
    const SquirclePainter first(a, 1);
    // The same picture at the same scale needs no new paint; the next two checks change one of the
    // two at a time.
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
    // The spy has to be connected before the first change. Setting the same pack again is no
    // change and sends no second signal.
    QSignalSpy changed(&packs, &ResourcePacks::changed);
    packs.setActive(pack);
    packs.setActive(pack);
    EXPECT_EQ(changed.count(), 1);
    // Spaces around the value are ignored, but the word must match whole: "packs" below gets
    // nothing.
    EXPECT_EQ(packOf(*packTokens(" pack "), &packs), pack);
    EXPECT_FALSE(packOf(*packTokens("none"), &packs));
    EXPECT_FALSE(packOf(*packTokens("packs"), &packs));
    EXPECT_FALSE(packOf(*packTokens("pack"), static_cast<const ResourcePacks *>(nullptr)));
    EXPECT_TRUE((*pack)["chatbox/button"]);
    // A name the pack does not have reads as false, so a caller can test for a sprite before using
    // it.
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
    // Declared after `packs`, the scope and its widgets are destroyed first, while the service
    // they look up still exists.
    stelvane::view::Scope<QPointer<ResourcePacks>> scope(&packs);
    auto *theme = new brisomar::BrisomarTheme(
        std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parse(":root { --app-chrome-sprites: pack; }")),
        {{"platform", "mobile"}});
    scope.setContent(theme);
    auto *face = new QWidget;
    face->setFixedSize(44, 44);
    theme->setContent(face);
    // The face itself comes back, not a wrapper; the frame is added as a child of it, found below
    // by its object name.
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
    // The sprite is see-through away from its corners, so the middle must stay as it was.
    EXPECT_EQ(shot().pixelColor(20, 20), QColor(Qt::white));
    EXPECT_EQ(frame->geometry(), face->rect());
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The bevelled chrome's parts in a look whose sprites are "pack", under the
// pack service and the sprite painter as the client root places them.
struct PackChromeBench {
    // Members are destroyed in reverse order, so `packs` has to stand before `scope`: the widget
    // tree then goes while the service is still there.
    ResourcePacks packs;
    stelvane::view::Scope<QPointer<ResourcePacks>> scope{&packs};
    // These start without a parent. The constructor hands them to `inner`, which deletes them with
    // the tree, so the bench must not.
    brisomar::RetroButton *button = new brisomar::RetroButton;
    kit::Bevel *panel = new kit::Bevel(brisomar::BevelStyle::raised, nullptr);
    kit::Bevel *well = kit::sunken(nullptr);
    brisomar::TitleBar *bar = nullptr;

    // Nests the scopes from the outside in: pack service, sprite painter, theme, then a region
    // only if `classes` is given, and last the plain widget that holds the parts.
    explicit PackChromeBench(const QString &classes = {}) {
        auto *sprites = new stelvane::view::Scope<brisomar::ChromeSpritePainter>(packSprites());
        scope.setContent(sprites);
        // The shipped dial-up look, its sprites set to "pack".
        const brisomar::ShippedSheets shipped = brisomar::loadShippedSheets();
        // The override comes last because in CSS the later of two equally specific rules wins. Its
        // selector matches only through the "dialup" preset passed to the theme below.
        const QString css = shipped.tokens + u'\n' + shipped.ink + u'\n' + shipped.app +
                            QStringLiteral("\n:root[data-theme-preset='dialup'] { --app-chrome-sprites: pack; }\n");
        auto *theme = new brisomar::BrisomarTheme(
            std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parse(css)),
            {{"theme", "light"}, {"theme-preset", "dialup"}, {"platform", "mobile"}});
        sprites->setContent(theme);
        QWidget *inner = new QWidget;
        if (!classes.isEmpty()) {
            auto *region = new brisomar::BrisomarScope({classes}, {});
            region->setContent(inner);
            theme->setContent(region);
        } else {
            theme->setContent(inner);
        }
        brisomar::TitleBarParts parts = brisomar::TitleBarParts::titled(QStringLiteral("Window"));
        parts.onClose = [] {};
        bar = new brisomar::TitleBar(std::move(parts), inner);
        bar->setGeometry(0, 0, 300, 44);
        button->setParent(inner);
        button->setLabel(QStringLiteral("OK"));
        button->setOnPressed([] {});
        button->setGeometry(0, 60, 120, 40);
        panel->setParent(inner);
        panel->setGeometry(0, 120, 120, 60);
        well->setParent(inner);
        well->setGeometry(140, 120, 120, 60);
        scope.resize(300, 200);
        scope.show();
        // Places the bar's children at once instead of waiting for the event loop, since the tests
        // read the close button's position straight away.
        bar->layout()->activate();
    }
    // Grabbing paints the widget on the spot, so no test has to wait for a repaint. The image is
    // in device pixels: at a ratio of 2 the point (60, 30) is read at (120, 60).
    static QColor at(QWidget *w, QPoint point) {
        QImage img = w->grab().toImage();
        return img.pixelColor(point * img.devicePixelRatio());
    }
};

// A sprite of one colour; what shows through the middle is the pack's.
QImage packChromeSprite(int side, QColor colour) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

TEST(PackChrome, ButtonsPanelsWellsAndTheTitleBarWearThePacksArt) {
    PackChromeBench bench;
    // Inside the button's face, clear of its label.
    const QPoint face = QPointF(bench.button->bevelRect().left() + 6, bench.button->bevelRect().center().y()).toPoint();
    // No pack: the chrome's own bevel and strip.
    const QColor ownButton = PackChromeBench::at(bench.button, face);
    const QColor ownPanel = PackChromeBench::at(bench.panel, QPoint(60, 30));
    const QColor ownWell = PackChromeBench::at(bench.well, QPoint(60, 30));
    const QColor ownStrip = PackChromeBench::at(bench.bar, QPoint(150, 2));
    // If the chrome's own colours matched the art, the later checks would pass without the pack
    // being drawn.
    for (const QColor &own : {ownButton, ownPanel, ownWell, ownStrip})
        for (const QColor &art : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue), QColor(Qt::magenta)})
            ASSERT_NE(own, art);

    auto pack = std::make_shared<ResourcePack>();
    pack->sprites.insert("chatbox/button", packChromeSprite(16, Qt::red));
    pack->sprites.insert("button/frame", packChromeSprite(16, Qt::green));
    pack->sprites.insert("resizeable_mode/side_panel_background", packChromeSprite(4, Qt::blue));
    pack->sprites.insert("chatbox/buttons_background_stones", packChromeSprite(8, Qt::magenta));
    pack->sprites.insert("other/window_close_button", packChromeSprite(10, Qt::yellow));
    bench.packs.setActive(pack);
    EXPECT_EQ(PackChromeBench::at(bench.button, face), QColor(Qt::red));
    EXPECT_EQ(PackChromeBench::at(bench.panel, QPoint(60, 30)), QColor(Qt::green));
    EXPECT_EQ(PackChromeBench::at(bench.well, QPoint(60, 30)), QColor(Qt::blue));
    EXPECT_EQ(PackChromeBench::at(bench.bar, QPoint(150, 2)), QColor(Qt::magenta));
    brisomar::TitleBarButton *close = bench.bar->closeButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(PackChromeBench::at(close, close->rect().center()), QColor(Qt::yellow));
    EXPECT_EQ(PackChromeBench::at(bench.bar, close->mapTo(bench.bar, QPoint(1, 1))), QColor(Qt::magenta))
        << "10 × 10 grows by 4 to 40, centred in 44";
    // 40 in 44 leaves 2 pixels on each side, so (2, 2) is the sprite's first pixel and (1, 1)
    // above still shows the strip.
    EXPECT_EQ(PackChromeBench::at(bench.bar, close->mapTo(bench.bar, QPoint(2, 2))), QColor(Qt::yellow));
    // Saves a picture of the whole bench when the variable is set; no check depends on it.
    if (const QString out = qEnvironmentVariable("STELVANE_GALLERY_OUT"); !out.isEmpty())
        bench.scope.grab().save(out + QStringLiteral("/kit-pack-chrome.png"));

    // Held down: the selected button's picture, else the plain one.
    QTest::mousePress(bench.button, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(PackChromeBench::at(bench.button, face), QColor(Qt::red)) << "no selected picture: the plain one";
    // The active pack is changed in place, without another call to setActive, so this holds only
    // if sprites are looked up at each paint.
    pack->sprites.insert("chatbox/button_selected", packChromeSprite(16, Qt::cyan));
    EXPECT_EQ(PackChromeBench::at(bench.button, face), QColor(Qt::cyan));
    // The button must be up again before its face is compared with `ownButton`, which was read
    // unpressed.
    QTest::mouseRelease(bench.button, Qt::LeftButton, {}, QPoint(60, 20));

    // Back to none: the chrome draws itself again.
    bench.packs.setActive(nullptr);
    EXPECT_EQ(PackChromeBench::at(bench.button, face), ownButton);
    EXPECT_EQ(PackChromeBench::at(bench.panel, QPoint(60, 30)), ownPanel);
    EXPECT_EQ(PackChromeBench::at(bench.bar, QPoint(150, 2)), ownStrip);
}

// A parchment well: the chat box's frame with its ground tiled inside; a
// pack without that frame leaves the well to the chrome.
TEST(PackChrome, AParchmentWellIsTheChatBoxFrameOverItsGround) {
    PackChromeBench bench(QStringLiteral("parchment"));
    // Read before any pack is active, as the colour the well must keep while the frame is missing.
    const QColor own = PackChromeBench::at(bench.well, QPoint(60, 30));
    auto pack = std::make_shared<ResourcePack>();
    pack->edge = 1;
    pack->sprites.insert("resizeable_mode/side_panel_background", packChromeSprite(4, Qt::blue));
    bench.packs.setActive(pack);
    EXPECT_EQ(PackChromeBench::at(bench.well, QPoint(60, 30)), own) << "no chat-box frame in the pack";

    // A copy rather than a change in place: a new pointer makes setActive see a new pack, and the
    // edge and the side panel's sprite carry over.
    auto framed = std::make_shared<ResourcePack>(*pack);
    framed->sprites.insert("chatbox/background", packChromeSprite(16, Qt::darkRed));
    framed->sprites.insert("chatbox/ground", packChromeSprite(4, Qt::darkGreen));
    bench.packs.setActive(framed);
    // The frame's sprite is solid, its centre included, so it hides the ground; painted in the
    // other order, the middle would be dark green.
    EXPECT_EQ(PackChromeBench::at(bench.well, QPoint(60, 30)), QColor(Qt::darkRed)) << "the frame lies over the ground";
    // The frame's corner keeps its 4 pack pixels at scale 2: its edge is the frame's.
    EXPECT_EQ(PackChromeBench::at(bench.well, QPoint(2, 2)), QColor(Qt::darkRed));
}

} // namespace
} // namespace quorvel
