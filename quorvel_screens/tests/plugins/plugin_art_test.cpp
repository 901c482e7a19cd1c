/*
 * Checks how plug-ins are found by id and how they are drawn: the hues and corners taken from a
 * theme's tokens, then the tile, the glass chip and the band. ArtPlugin and artListing supply
 * plug-ins with little more than an id, while artMixed and artNear work out and compare colours.
 * The drawing tests follow one path: a Themed desk holds the widget and gives the theme, show lays
 * it out, and render into a transparent image lets single pixels be read. The band's tests count
 * and measure its tiles instead.
 */
#include "brisomar/tests/controls/controls_fixture.h"

#include "brisomar/src/components/retro_palette.h"
#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/plugins/plugin_hues.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_screens/plugins/plugins_page.h"

#include <QBuffer>
#include <QPainter>

namespace quorvel::plugins_screens {
namespace {

// A plug-in whose id, hue and picture the test chooses; its name is its id. png starts out empty,
// which means no picture, and is set before a widget is made from the plug-in.
class ArtPlugin : public QuorvelPlugin {
public:
    ArtPlugin(QString id, QString hue) : _id(std::move(id)), _hue(std::move(hue)) {}
    QString id() const override { return _id; }
    QString name() const override { return _id; }
    QString hue() const override { return _hue; }

    std::optional<QByteArray> iconPng() const override { return png; }
    std::optional<QByteArray> png;

private:
    QString _id, _hue;
};

// Makes a listing with nothing but an id, set on both the pack and the catalogue entry. Tests read
// the resulting id back from the listing instead of assuming it is the one passed in.
std::shared_ptr<QuorvelPlugin> artListing(const QString &id)
{
    auto pack = std::make_shared<PluginPack>();
    pack->id = id;
    market::CatalogEntry entry;
    entry.id = id;
    return std::make_shared<market::ListingPlugin>(entry, pack, false);
}

// share is the part taken from a, and the rest comes from b: at 0.76, a channel of 1 in a and 0 in
// b gives 0.76. Alpha is not mixed; the result is opaque.
QColor artMixed(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() * share + b.redF() * (1 - share)), float(a.greenF() * share + b.greenF() * (1 - share)),
                            float(a.blueF() * share + b.blueF() * (1 - share)));
}

// Allows 2 steps out of 255 in each channel, alpha included, because colours mixed in floats and
// in whole steps may round differently.
bool artNear(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2 &&
           std::abs(a.alpha() - b.alpha()) <= 2;
}

TEST(PluginsPage, FindingByIdTakesTheListingOnlyWhenAskedAndFallsBackToTheOther)
{
    // A listing goes by its pack's registry id; the installed plug-in shares it.
    const auto listing = artListing(QStringLiteral("bills"));
    const auto alone = artListing(QStringLiteral("notes"));
    // Takes its id from the listing, so the two clash whatever id a listing makes of its pack's.
    const auto built = std::make_shared<ArtPlugin>(listing->id(), QStringLiteral("blue"));
    const QList<std::shared_ptr<QuorvelPlugin>> both{listing, built, alone};
    const struct {
        std::optional<QString> id;
        bool listing;
        std::shared_ptr<QuorvelPlugin> found;
    } cases[] = {
        {listing->id(), false, built},   // the one that is no listing, though the listing comes first
        {listing->id(), true, listing},  // the listing, when asked
        {alone->id(), false, alone},   // only a listing of that id: the first of the id
        {alone->id(), true, alone},
        {QStringLiteral("other"), false, nullptr},
        {std::nullopt, true, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PluginsPage::findAmong(both, c.id, c.listing), c.found) << c.id.value_or("none").toStdString() << c.listing;
    EXPECT_EQ(PluginsPage::findAmong({listing}, listing->id(), false), listing);
}

TEST(PluginHues, LightAndDarkShadesFollowTheirMixesAndAnUnknownHueIsInk)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        brisomar::testing::Themed desk(theme);
        const auto t = desk.tokens();
        const bool dark = theme == u"dark";
        const PluginHues blue = PluginHues::of(*t, QStringLiteral("blue"));
        const QColor paper = t->color(QStringLiteral("app-paper"));
        const QColor light(0x0A6FE0), deep(0x4EA1FF);
        if (dark) {
            EXPECT_TRUE(artNear(blue.hue, deep)) << blue.hue.name().toStdString();
            EXPECT_TRUE(artNear(blue.end, deep));
            // In the dark the hue itself stands at the gradient's end and the start lets in 0.24
            // of the paper; in the light the hue stands at the start.
            EXPECT_TRUE(artNear(blue.start, artMixed(deep, paper, 0.76))) << blue.start.name().toStdString();
        } else {
            EXPECT_TRUE(artNear(blue.hue, light)) << blue.hue.name().toStdString();
            EXPECT_TRUE(artNear(blue.start, light));
            // The end is 0.70 of the dark theme's blue and 0.30 of the light one's. For red that
            // is 78 * 0.70 + 10 * 0.30 = 57.6, so about 58.
            EXPECT_TRUE(artNear(blue.end, artMixed(deep, light, 0.70))) << blue.end.name().toStdString();
        }
        EXPECT_NEAR(blue.soft.alphaF(), 0.14, 0.01);
        // The middle leans towards the end: 0.55 of it and 0.45 of the start.
        EXPECT_TRUE(artNear(blue.middle(), artMixed(blue.end, blue.start, 0.55)));
        const QColor ink = t->color(QStringLiteral("app-ink"));
        // These two go by brightness, not by role, so ink and paper change places between the
        // themes.
        EXPECT_EQ(blue.light, dark ? ink : paper);
        EXPECT_EQ(blue.dark, dark ? paper : ink);
        EXPECT_NEAR(blue.tag().alphaF(), 0.34, 0.01);

        // A hue that is not known takes the ink, and the ink stands where a known hue would: at
        // the end in the dark, at the start in the light.
        const PluginHues none = PluginHues::of(*t, QStringLiteral("teal"));
        EXPECT_TRUE(artNear(none.hue, ink)) << theme.toStdString();
        EXPECT_TRUE(artNear(dark ? none.end : none.start, ink));
    }
}

TEST(PluginHues, ASetIsMadeOncePerTokenSetAndGoesWithIt)
{
    // The count is shared by the whole process, so the test measures from its present value and
    // not from 0.
    const int before = PluginHues::keptSets();
    {
        // All that refers to the tokens stays inside this block. At its end the desks go, and the
        // count has to fall back to where it began.
        brisomar::testing::Themed desk;
        const auto t = desk.tokens();
        const PluginHues a = PluginHues::of(*t, QStringLiteral("rose"));
        const PluginHues b = PluginHues::of(*t, QStringLiteral("rose"));
        EXPECT_EQ(a.start, b.start);
        PluginHues::of(*t, QStringLiteral("mint"));
        // A second hue from the same tokens joins the set already kept, so rose and mint together
        // add one.
        EXPECT_EQ(PluginHues::keptSets(), before + 1);
        // Another token set (another theme) keeps a map of its own.
        brisomar::testing::Themed other(QStringLiteral("dark"));
        PluginHues::of(*other.tokens(), QStringLiteral("rose"));
        EXPECT_EQ(PluginHues::keptSets(), before + 2);
    }
    EXPECT_EQ(PluginHues::keptSets(), before);
}

TEST(PluginHues, CornersFollowTheRadiusScaleClampedToOne)
{
    // The corner is the length times the scale, with the scale held between 0 and 1: for a length
    // of 10, 0.5 gives 5, 2.5 counts as 1 and gives 10, and -1 gives 0. A scale that is no number
    // counts as 1.
    const struct {
        const char *scale;
        double corner;
    } cases[] = {{"0", 0}, {"0.5", 5}, {"1", 10}, {"2.5", 10}, {"-1", 0}, {"soft", 10}};
    for (const auto &c : cases) {
        const auto sheet = std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parse(
            QStringLiteral(":root { --brisomar-radius-scale: %1; }").arg(QLatin1String(c.scale))));
        const auto scaled = brisomar::Tokens::root(sheet, {});
        EXPECT_DOUBLE_EQ(pluginCorner(*scaled, 10), c.corner) << c.scale;
    }
}

TEST(PluginTile, UnderTheBevelledChromeItIsARaisedPanelInTheChromesColours)
{
    for (const QString &preset : {QString(), QStringLiteral("dialup")}) {
        brisomar::testing::Themed desk(QStringLiteral("light"), 1, false, preset);
        auto plugin = std::make_shared<ArtPlugin>(QStringLiteral("codes"), QStringLiteral("blue"));
        auto *tile = desk.add(new PluginTile(plugin, 40));
        desk.show();
        QImage shot(tile->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the widget's window ground out of the
        // shot; with it a rounded corner might not stay at alpha 0.
        tile->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // The panel's top-left ring, or the hue's start in the tile's rounded body.
        const int edge = (tile->width() - 40) / 2;
        // edge is the room on one side of the 40 wide body, such as 4 in a widget 48 wide; the
        // pixel positions below count from there.
        const auto t = desk.tokens();
        if (preset.isEmpty()) {
            EXPECT_EQ(shot.pixelColor(edge, edge).alpha(), 0) << "a rounded corner";
            // The hue's gradient under the glow: the same hue, lighter.
            const QColor seen = shot.pixelColor(edge + 12, edge + 3);
            // Compares the hue angle alone, within 12 of 360 degrees, because the glow changes how
            // light the colour is.
            EXPECT_NEAR(seen.hsvHue(), PluginHues::of(*t, QStringLiteral("blue")).start.hsvHue(), 12)
                << seen.name().toStdString();
            EXPECT_EQ(seen.alpha(), 255);
        } else {
            const auto dialup = brisomar::DialupColors::of(*t);
            EXPECT_EQ(shot.pixelColor(edge, edge).rgb(), dialup.bevelHi.rgb());
            // Four pixels further in, the bevel's lit ring is past and the plain chrome shows.
            EXPECT_EQ(shot.pixelColor(edge + 4, edge + 4).rgb(), dialup.chrome.rgb());
        }
    }
}


// The assistant's plug-in wears the assistant's mark, not the puzzle every
// plug-in without a symbol of its own gets.
TEST(PluginTile, TheAssistantsPluginShowsTheAssistantsMark)
{
    brisomar::testing::Themed desk(QStringLiteral("light"), 1, false);
    // Both tiles get the same hue, size and desk, so the id is what makes their pictures differ.
    const auto shotOf = [&](const QString &id) {
        auto *tile = desk.add(new PluginTile(std::make_shared<ArtPlugin>(id, QStringLiteral("rose")), 48));
        desk.show();
        QImage shot(tile->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        tile->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        return shot;
    };
    const QImage claude = shotOf(QStringLiteral("claude"));
    const QImage puzzle = shotOf(QStringLiteral("someplugin"));
    EXPECT_NE(claude, puzzle);
    // The mark fills its box in the tile's middle.
    const QPoint middle(claude.width() / 2, claude.height() / 2);
    EXPECT_EQ(claude.pixelColor(middle).rgb(), QColor(Qt::white).rgb());
}

// The glass chip: its own picture fills it to the rounded corners; bytes
// that can't be read, or none, leave the white symbol on clear glass.
TEST(GlassChip, APictureFillsItClippedToTheCornersAndUnreadableBytesShowTheSymbol)
{
    // One flat red, so the colour check holds however the 2 to 1 picture is cut or scaled to fill
    // the chip.
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(QColor(0xd0, 0x10, 0x10));
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    red.save(&out, "PNG");
    for (const std::optional<QByteArray> &bytes : {std::optional<QByteArray>(png), std::optional<QByteArray>("not a png"),
                                                    std::optional<QByteArray>()}) {
        brisomar::testing::Themed desk(QStringLiteral("light"), 2, false);
        auto plugin = std::make_shared<ArtPlugin>(QStringLiteral("codes"), QStringLiteral("blue"));
        plugin->png = bytes;
        QWidget *chip = desk.add(glassChip(desk.content, plugin, 40));
        desk.show();
        // Twice the chip's size with a ratio of 2 draws it at double density, so positions below
        // are two pixels to a unit: pixel (40, 8) is the point (20, 4). The ratio has to be set
        // before render.
        QImage shot(chip->size() * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        shot.fill(Qt::transparent);
        chip->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        // Bytes that are there but unreadable fall in the same branch as no bytes at all.
        const bool picture = bytes && *bytes == png;
        EXPECT_LT(shot.pixelColor(0, 0).alpha(), 60) << "a rounded corner";
        // Near the edge, off the symbol: the picture's red, else the glass's faint white.
        const QColor edge = shot.pixelColor(40, 8);
        if (picture) {
            EXPECT_EQ(edge.rgb(), QColor(0xd0, 0x10, 0x10).rgb()) << edge.name().toStdString();
        } else {
            EXPECT_LT(edge.alpha(), 80) << edge.name(QColor::HexArgb).toStdString();
            // Somewhere in the middle the symbol's white strokes.
            int white = 0;
            // Pixels 20 to 59 are units 10 to 29 of the chip. Each one with an alpha above 200
            // adds 1, and the bare glass was just seen to be under 80, so strokes are counted and
            // not glass.
            for (int y = 20; y < 60; ++y)
                for (int x = 20; x < 60; ++x)
                    white += shot.pixelColor(x, y).alpha() > 200;
            EXPECT_GT(white, 20);
        }
    }
}

} // namespace
} // namespace quorvel::plugins_screens

namespace quorvel::plugins_screens {
namespace {

// Looks at direct children alone, so nothing nested deeper is counted, and the cast picks the
// tiles from the other widgets. The list keeps the order of the band's children, which the
// position check below relies on when it sets tile i against size i.
QList<PluginTile *> bandTilesOf(QWidget *band)
{
    QList<PluginTile *> tiles;
    for (auto *w : band->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (auto *tile = dynamic_cast<PluginTile *>(w))
            tiles << tile;
    return tiles;
}

// The gradient band: as many tiles as its form shows, or fewer plug-ins'
// worth; a tile field narrower than the inset puts every tile the inset
// (plus the compact end room) from the end side, none past it.
TEST(PluginsBand, TilesByFormAndFewerPluginsAndAFieldNarrowerThanTheInset)
{
    // Nine is more than the forms tested show (3, 7 and 4), so the form sets the count until fewer
    // are given: 2 plug-ins make 2 tiles, and none leave a band without tiles.
    QList<std::shared_ptr<QuorvelPlugin>> nine;
    for (int i = 0; i < 9; ++i)
        nine << std::make_shared<ArtPlugin>(QStringLiteral("p%1").arg(i), QStringLiteral("indigo"));
    const struct {
        int given;
        bool wide, compact;
        int tiles;
    } cases[] = {{9, false, true, 3}, {9, true, false, 7}, {9, false, false, 4}, {2, true, false, 2}, {0, false, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << c.wide << c.compact);
        brisomar::testing::Themed desk;
        QWidget *band = desk.add(pluginsBand(desk.content, nine.mid(0, c.given), 1, c.wide, c.compact));
        desk.show();
        EXPECT_EQ(bandTilesOf(band).size(), c.tiles);
        EXPECT_EQ(band->objectName(), u"plugins-band");
    }
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        brisomar::testing::Themed desk;
        // The compact form, with three tiles. At the width of 40 set below, the tile field is 40 *
        // 0.36 = 14.4 wide.
        QWidget *band = pluginsBand(desk.content, nine, 0, false, true);
        // Narrow enough that 0.36 of it is less than the inset.
        band->setFixedWidth(40);
        desk.column->addWidget(band, 0, rtl ? Qt::AlignRight : Qt::AlignLeft);
        if (rtl)
            desk.window.setLayoutDirection(Qt::RightToLeft);
        desk.show();
        const auto t = desk.tokens();
        const double rem = t->lenOf(QStringLiteral("1rem"));
        // p is the inset and end the compact form's extra room at the end side.
        const double p = t->space(4), end = t->space(8);
        // The tiles' sizes in rem, in child order.
        const double sizes[] = {2.6, 2.2, 2.0};
        const auto tiles = bandTilesOf(band);
        ASSERT_EQ(tiles.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const double s = sizes[i] * rem;
            // Measures from the tile's centre, so equal room on both sides of its body does not
            // change the result.
            const double centre = tiles[i]->x() + tiles[i]->width() / 2.0;
            // The end side is the right edge when reading left to right, so the centre is taken
            // from the width; right to left it is the left edge, and the centre is already the
            // distance. With a rem of 16 the first tile is 41.6 wide and its centre lies end + p +
            // 20.8 from that side.
            const double fromEnd = rtl ? centre : band->width() - centre;
            EXPECT_NEAR(fromEnd, end + p + s / 2, 1.0) << i;
        }
    }
}

} // namespace
} // namespace quorvel::plugins_screens
