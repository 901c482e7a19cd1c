#include "brisomar/tests/controls/controls_fixture.h"

#include "quorvel_screens/plugins/market_look.h"
#include "quorvel_screens/plugins/plugin_detail.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/findable.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_screens/plugins/plugins_page.h"
#include "quorvel_messaging/market/listing_plugin.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/effects.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QAbstractButton>
#include <QTest>

#include <QImage>
#include <QLabel>
#include <QPainter>

namespace quorvel::plugins_screens {
namespace {

// A plug-in with a fixed name, shelf and labels, whose id, developer and source the test chooses.
// Given an id alone it is a built-in with no developer, which is the case where cards and details
// leave out the source line and the label chips.
class LookPlugin : public QuorvelPlugin {
public:
    explicit LookPlugin(QString id, std::optional<QString> developer = std::nullopt,
                        PluginSource source = PluginSource::builtIn)
        : _id(std::move(id)), _developer(std::move(developer)), _source(source) {}
    QString id() const override { return _id; }
    QString name() const override { return QStringLiteral("Bills"); }
    PluginShelf shelf() const override { return PluginShelf::organise; }
    std::optional<QString> developer() const override { return _developer; }
    PluginSource source() const override { return _source; }
    // One label of each kind: "bills" has a display name of its own, "Bills", while "receipts" is
    // shown as it is written. The labelName checks further down rest on this pair.
    QStringList labels() const override { return {QStringLiteral("bills"), QStringLiteral("receipts")}; }

private:
    QString _id;
    std::optional<QString> _developer;
    PluginSource _source;
};

// Gathers the text of every QLabel below the widget, hidden ones included. Words a widget paints
// by itself are not found this way. Since contains() on the list compares whole entries, a check
// must give a label's full text, not a part of it.
QStringList textsIn(QWidget *w)
{
    QStringList out;
    for (auto *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

TEST(MarketLook, ColumnsAndChipWords)
{
    // Tile 224, gap 12, at most 4.
    const struct {
        // n columns need n × 224 + (n − 1) × 12. Two need 460, so 460 fits exactly and 500 still
        // holds two, as three need 696. Four need 932, so 1000 holds four. At 5000 the cap of four
        // decides, and at 200 or 0, where not even one tile fits, the answer is still one, so a
        // grid never ends up with no columns.
        double width;
        int columns;
    } grids[] = {{500, 2}, {1000, 4}, {200, 1}, {0, 1}, {5000, 4}, {460, 2}};
    for (const auto &g : grids)
        EXPECT_EQ(MarketLook::across(4, g.width, 224, 12), g.columns) << g.width;

    // The last flag picks the form of the count: two spaces before the number, or the number in
    // brackets. With no count the flag changes nothing and the bare word comes back, without empty
    // brackets or trailing spaces.
    EXPECT_EQ(MarketLook::chipText(QStringLiteral("Added"), 3, false), u"Added  3");
    EXPECT_EQ(MarketLook::chipText(QStringLiteral("Added"), 3, true), u"Added (3)");
    EXPECT_EQ(MarketLook::chipText(QStringLiteral("All"), std::nullopt, false), u"All");
    EXPECT_EQ(MarketLook::chipText(QStringLiteral("All"), std::nullopt, true), u"All");
    // The first flag outranks the second: while it is false the answer is 0.45 even with the
    // second set. Once it is true, the second decides between 0.8 and 1.
    EXPECT_DOUBLE_EQ(MarketLook::buttonOpacity(false, true), 0.45);
    EXPECT_DOUBLE_EQ(MarketLook::buttonOpacity(true, true), 0.8);
    EXPECT_DOUBLE_EQ(MarketLook::buttonOpacity(true, false), 1);
}

// Five tiles in four columns leave one tile alone on the second row. It has to keep its column's
// place and width instead of stretching over the empty space, and its row takes its height from
// that tile alone.
TEST(MarketLook, AShortLastRowKeepsTheWidthOfTheRowsAbove)
{
    brisomar::testing::Themed desk;
    QList<QWidget *> tiles;
    for (int i = 0; i < 5; ++i) {
        auto *tile = new QWidget;
        // Just the second tile is tall. Tiles 0 and 3 ask for 40, so finding them at 90 shows that
        // they were stretched to their row, and the fifth staying at 40 shows that the height does
        // not carry over to the next row.
        tile->setMinimumHeight(i == 1 ? 90 : 40);
        tiles << tile;
    }
    QWidget *grid = marketGrid(desk.content, tiles, 100, 4);
    desk.add(grid);
    // Four columns need 4 × 100 + 3 × 12 = 436, and a fifth would need 548, so 448 leaves no doubt
    // about the count.
    grid->setFixedWidth(448); // four of 100 with gaps of 12 fit
    desk.show();
    // Qt lays out lazily, when a layout request is delivered. Activating the layout here makes the
    // tiles' geometry current before it is read below.
    grid->layout()->activate();
    // The checks after this assume that the fifth tile is alone on row two, so a different column
    // count ends the test here instead of giving misleading geometry failures.
    ASSERT_EQ(static_cast<MarketGridLayout *>(grid->layout())->columnsFor(448), 4);
    EXPECT_EQ(tiles[4]->width(), tiles[0]->width());
    EXPECT_EQ(tiles[4]->x(), tiles[0]->x());
    EXPECT_GT(tiles[4]->y(), tiles[0]->y());
    // A row is as tall as its tallest tile.
    EXPECT_EQ(tiles[0]->height(), 90);
    EXPECT_EQ(tiles[3]->height(), 90);
    EXPECT_EQ(tiles[4]->height(), 40);
}

TEST(MarketLook, AButtonWithoutAnActionIsFaintAndDeafInBothChromes)
{
    // An empty preset is the plain chrome, "dialup" the bevelled one. The button is a different
    // widget class in each, so opacity and deafness have to hold for both.
    for (const QString &preset : {QString(), QStringLiteral("dialup")}) {
        brisomar::testing::Themed desk(QStringLiteral("light"), 1, false, preset);
        int pressed = 0;
        MarketButtonFields live;
        live.label = QStringLiteral("Add");
        live.action = [&] { ++pressed; };
        live.key = QStringLiteral("live");
        // Copied from the live one so that the missing action and the key are the two differences.
        // Whatever tells the two buttons apart on screen then comes from the action.
        MarketButtonFields dead = live;
        dead.action = {};
        dead.key = QStringLiteral("dead");
        auto *on = desk.add(marketButton(desk.content, live));
        auto *off = desk.add(marketButton(desk.content, dead));
        desk.show();
        EXPECT_EQ(MarketLook::bevel(desk.content), !preset.isEmpty());
        // Both sides are booleans: a plain preset must not give a RetroButton, and a named one
        // must. The preset is printed on failure because the loop runs the same line twice.
        EXPECT_EQ(preset.isEmpty(), !qobject_cast<brisomar::RetroButton *>(off)) << preset.toStdString();
        EXPECT_DOUBLE_EQ(off->property("marketOpacity").toDouble(), 0.45);
        // The dead button is clicked first, while the count is still 0. The click on the live one
        // then brings it to 1, which shows that a simulated click does reach a button, so the 0
        // before it means something.
        QTest::mouseClick(off, Qt::LeftButton, {}, off->rect().center());
        EXPECT_EQ(pressed, 0) << preset.toStdString();
        QTest::mouseClick(on, Qt::LeftButton, {}, on->rect().center());
        EXPECT_EQ(pressed, 1) << preset.toStdString();
        if (!preset.isEmpty()) {
            EXPECT_TRUE(static_cast<brisomar::RetroButton *>(off)->engraved());
        }
    }
}

// Under the bevelled chrome a large filled button is drawn as the panel's
// default button; a small one or another look is not.
TEST(MarketLook, ALargeFilledButtonIsTheDefaultButtonUnderTheBevel)
{
    brisomar::testing::Themed desk(QStringLiteral("light"), 1, false, QStringLiteral("dialup"));
    // Makes one button under the bevel. The cast gives null if the factory returned any other
    // class, and the ASSERT below catches that before a pointer is used. The empty-bodied action
    // still counts as an action, so none of the three is drawn faint.
    const auto made = [&](MarketButtonLook look, bool large) {
        MarketButtonFields f;
        f.label = QStringLiteral("Add to Stelvane");
        f.look = look;
        f.large = large;
        f.action = [] {};
        return qobject_cast<brisomar::RetroButton *>(desk.add(marketButton(desk.content, f)));
    };
    auto *main = made(MarketButtonLook::filled, true);
    auto *small = made(MarketButtonLook::filled, false);
    auto *ring = made(MarketButtonLook::ring, true);
    ASSERT_TRUE(main && small && ring);
    desk.show();
    // Paints the widget onto a transparent image without the window background behind it, so two
    // shots differ only where the button's own drawing differs.
    const auto shot = [](QWidget *w) {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Each drawn as it was made, then without the default button's frame.
    for (auto *b : {main, small, ring}) {
        const QImage made = shot(b);
        // Taking the frame away must change the picture of a button that had one and leave the
        // others pixel for pixel the same. The comparison below is therefore expected to be true
        // for the large filled button and false for the small one and the ring.
        b->setFramed(false);
        b->update();
        EXPECT_EQ(made != shot(b), b == main);
    }
}

// Runs the press animation on a fake clock, once with motion and once reduced. The scale goes from
// 1 to 0.98 within 150 ms of the press and is back at 1 within 150 ms of the release; with reduced
// motion it reads 1 at both ends.
TEST(MarketLook, AFeaturedCardShrinksWhilePressedUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        // Time stands still unless the test advances it, so the scale at a given moment does not
        // depend on how fast the machine runs. It is declared before the desk and is therefore
        // destroyed after it.
        stelvane::FakeClock clock;
        brisomar::testing::Themed desk(QStringLiteral("light"), 1, reduced);
        FeaturedCardInputs in;
        in.plugin = std::make_shared<LookPlugin>(QStringLiteral("bills"));
        in.tap = [] {};
        QWidget *card = desk.add(featuredPluginCard(desk.content, in));
        card->setFixedSize(300, 220);
        desk.show();
        auto *pose = card->findChild<stelvane::view::PoseEffect *>(QStringLiteral("plugins-featured-pose"));
        ASSERT_TRUE(pose);
        // Moves the clock on and then pumps frames, in that order: the pose is updated by a frame,
        // and a frame pumped first would still see the old time. The steps add up, so 70 followed
        // by 80 reads the scale at 150 ms.
        const auto scaleAfter = [&](qint64 ms) {
            clock.advance(ms);
            stelvane::view::pumpFrames();
            return pose->pose().scale;
        };
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(150, 40));
        // Taken before the end value because the clock cannot go back. It is compared further
        // down, and just for the moving case, where it must lie strictly between 0.98 and 1 to
        // show a glide and not a jump.
        const double midway = scaleAfter(70);
        EXPECT_DOUBLE_EQ(scaleAfter(80), reduced ? 1.0 : 0.98) << reduced;
        if (!reduced) {
            EXPECT_LT(midway, 1.0);
            EXPECT_GT(midway, 0.98);
        }
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(150, 40));
        EXPECT_DOUBLE_EQ(scaleAfter(150), 1.0);
    }
}

TEST(PluginDetail, SourceLinesProblemsHintsAndFooters)
{
    // Both plug-ins call themselves reviewed and differ in having a developer. The source text
    // follows the kind of the pack page, so the same plug-in gives several answers below.
    LookPlugin dev(QStringLiteral("bills"), QStringLiteral("billsmith"), PluginSource::reviewed);
    LookPlugin nobody(QStringLiteral("bills"), std::nullopt, PluginSource::reviewed);
    // Wraps a bare kind in a page whose other fields keep their defaults, so nothing but the kind
    // can account for the words that come back.
    const auto kind = [](PackKind k) {
        PackPage page;
        page.kind = k;
        return std::optional<PackPage>(page);
    };
    // With no pack page the answer is "Built in", although this plug-in names a developer and a
    // reviewed source. With a page, the developer's part is dropped when there is none, along with
    // the line break or the dot that would have joined it.
    EXPECT_EQ(PluginDetailWords::source(dev, std::nullopt), u"Built in");
    EXPECT_EQ(PluginDetailWords::source(dev, kind(PackKind::listing)), u"By @billsmith\nReviewed by Stelvane");
    EXPECT_EQ(PluginDetailWords::source(nobody, kind(PackKind::store)), u"Reviewed by Stelvane");
    EXPECT_EQ(PluginDetailWords::source(dev, kind(PackKind::dev)), u"By @billsmith · In development · not reviewed");
    EXPECT_EQ(PluginDetailWords::source(nobody, kind(PackKind::dev)), u"In development · not reviewed");
    EXPECT_EQ(PluginDetailWords::source(nobody, kind(PackKind::stuck)), u"From the Marketplace");

    // A count of zero drops its part and the comma with it, one takes the singular, and two zeros
    // give an empty text. So 1 and 2 read "1 problem, 2 warnings", while 0 and 1 read just "1
    // warning".
    EXPECT_EQ(PluginDetailWords::problems(1, 2), u"1 problem, 2 warnings");
    EXPECT_EQ(PluginDetailWords::problems(0, 1), u"1 warning");
    EXPECT_EQ(PluginDetailWords::problems(3, 0), u"3 problems");
    EXPECT_EQ(PluginDetailWords::problems(0, 0), u"");

    EXPECT_EQ(PluginDetailWords::labelName(QStringLiteral("bills")), u"Bills");
    EXPECT_EQ(PluginDetailWords::labelName(QStringLiteral("receipts")), u"receipts");

    // These inputs have no pack, so footer, hint and status all speak of a built-in that is
    // switched off. Further down the same struct gets a new plug-in and a stuck pack, which turns
    // the status from "Not added" to "Not working" and the footer's middle part into the
    // developer.
    PluginDetailInputs in;
    in.plugin = std::make_shared<LookPlugin>(QStringLiteral("bills"));
    EXPECT_EQ(PluginDetailWords::footer(in), u"Organise · built in · on this computer alone");
    EXPECT_EQ(PluginDetailWords::hint(in),
              u"Built in: adding it is a switch, and removing it keeps your choices for it.");
    EXPECT_EQ(PluginDetailWords::status(in), u"Not added");
    in.plugin = std::make_shared<LookPlugin>(QStringLiteral("bills"), QStringLiteral("billsmith"), PluginSource::reviewed);
    in.pack = kind(PackKind::stuck);
    EXPECT_EQ(PluginDetailWords::status(in), u"Not working");
    EXPECT_EQ(PluginDetailWords::footer(in), u"Organise · by @billsmith · on this computer alone");
}

TEST(PluginDetail, ABuiltInOffOffersAddAndSaysWhereItsSettingsGo)
{
    brisomar::testing::Themed desk;
    // Holds the value passed to the switch callback, not merely that it ran. It starts false, so
    // true at the end means the button asked for on.
    bool asked = false;
    PluginDetailInputs in;
    in.plugin = std::make_shared<LookPlugin>(QStringLiteral("bills"));
    in.onSwitch = [&](bool on) { asked = on; };
    // A setting is declared and a finder given, yet the plug-in is off, so the detail must show
    // the sentence saying where the settings will be.
    in.declared = {QStringLiteral("Read when copied")};
    in.finder = std::make_shared<kit::SettingsFinder>();
    QWidget *detail = desk.add(pluginDetail(desk.content, in));
    desk.show();
    const QStringList words = textsIn(detail);
    EXPECT_TRUE(words.contains(u"Not added"));
    EXPECT_TRUE(words.contains(u"Built in"));
    EXPECT_TRUE(words.contains(u"Once it is added, its settings are here."));
    EXPECT_TRUE(words.contains(u"Runs on this computer"));
    // Neither a report nor a close callback was given, and neither control may appear. The listing
    // test below gives both and expects to find them.
    EXPECT_FALSE(detail->findChild<QWidget *>(QStringLiteral("plugins-report-bills")));
    EXPECT_FALSE(detail->findChild<QWidget *>(QStringLiteral("plugins-detail-close")));
    // A built-in shows no label chips.
    EXPECT_FALSE(detail->findChild<QWidget *>(QStringLiteral("plugins-detail-label-bills")));
    // Object names end in the plug-in's id, here "bills". A change to that naming breaks these
    // lookups without any visible change on screen.
    auto *add = detail->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-add-bills"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    EXPECT_TRUE(asked);
}

TEST(PluginDetail, OnlyTheTranslatePluginShowsHowItLooksAndNotAsAListing)
{
    brisomar::testing::Themed desk;
    // The preview needs the id "translate" and a page that is not a listing. An empty kind stands
    // for no pack page at all, which is the built-in case. The last row changes the id alone, to
    // show that being built in is not enough.
    const struct {
        const char *id;
        std::optional<PackKind> kind;
        bool preview;
    } cases[] = {{"translate", std::nullopt, true},
                 {"translate", PackKind::dev, true},
                 {"translate", PackKind::listing, false},
                 {"bills", std::nullopt, false}};
    for (const auto &c : cases) {
        PluginDetailInputs in;
        in.plugin = std::make_shared<LookPlugin>(QString::fromLatin1(c.id));
        if (c.kind) {
            PackPage page;
            page.kind = *c.kind;
            in.pack = page;
        }
        QWidget *detail = desk.add(pluginDetail(desk.content, in));
        QWidget *card = detail->findChild<QWidget *>(QStringLiteral("plugins-detail-preview"));
        EXPECT_EQ(bool(card), c.preview) << c.id;
        // The heading and the card must come and go together, so a heading left standing over
        // nothing fails here even when the card is rightly missing.
        EXPECT_EQ(textsIn(detail).contains(u"How it looks"), c.preview) << c.id;
        if (card) {
            EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("translate-preview")));
            // Heights are settled once the window is shown and laid out, so showing comes before
            // the comparison below.
            desk.show();
            // The card grows with the sample's wrapped words.
            EXPECT_GE(card->height(), card->findChild<QWidget *>(QStringLiteral("translate-preview"))->height());
        }
        // Deleting the detail also takes it out of its parent, so the next case starts on an empty
        // desk.
        delete detail;
    }
}

// Follows a marketplace listing that cannot be added yet: the reason is shown, the add button
// stays but takes no taps, and labels, report and close still work or are present. A second detail
// then covers the state while adding.
TEST(PluginDetail, AListingShowsWhyNotAddingAndItsLabelsSearch)
{
    brisomar::testing::Themed desk;
    QStringList sought;
    int reported = 0;
    PluginDetailInputs in;
    in.plugin = std::make_shared<LookPlugin>(QStringLiteral("bills"), QStringLiteral("billsmith"), PluginSource::reviewed);
    PackPage page;
    page.kind = PackKind::listing;
    page.noTexts = false;
    // The reason is set together with an add action, so the check below that the button takes no
    // taps shows that the reason wins over the action.
    page.whyNot = QStringLiteral("Needs a newer Stelvane");
    page.onAdd = [] {};
    page.onLabel = [&](QString label) { sought << label; };
    page.onReport = [&] { ++reported; };
    auto pack = std::make_shared<PluginPack>();
    pack->version = QStringLiteral("1.2.0");
    // The at sign stands in the path of a web address, and the detail must still offer its support
    // row for it.
    pack->support = QStringLiteral("https://bills.example/help@desk");
    page.pack = pack;
    // The page is copied into the inputs here. Later changes have to go through in.pack, as they
    // do at the end of this test; changing page would not reach the detail.
    in.pack = page;
    in.onClose = [] {};
    QWidget *detail = desk.add(pluginDetail(desk.content, in));
    desk.show();
    const QStringList words = textsIn(detail);
    EXPECT_TRUE(words.contains(u"Needs a newer Stelvane"));
    EXPECT_FALSE(words.contains(u"Not added")); // a listing has no status tag
    EXPECT_TRUE(detail->findChild<QWidget *>(QStringLiteral("plugins-detail-reviewed")));
    EXPECT_TRUE(detail->findChild<QWidget *>(QStringLiteral("plugins-detail-close")));
    // The version takes its place right after the shelf. Without a pack, as in the footer checks
    // above, that part is absent and so is its dot.
    EXPECT_TRUE(words.contains(u"Organise · version 1.2.0 · by @billsmith · on this computer alone"));
    auto *add = detail->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-add-bills"));
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->enabledForTaps());
    auto *label = detail->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-detail-label-receipts"));
    ASSERT_TRUE(label);
    // The spoken text is a whole phrase, while the callback gets the raw label. The click below
    // must therefore record "receipts" alone, and exactly once.
    EXPECT_EQ(label->semanticLabel(), u"Find plugins for receipts");
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    EXPECT_EQ(sought, QStringList{QStringLiteral("receipts")});
    auto *report = detail->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-report-bills"));
    ASSERT_TRUE(report);
    QTest::mouseClick(report, Qt::LeftButton, {}, report->rect().center());
    EXPECT_EQ(reported, 1);
    EXPECT_TRUE(detail->findChild<QWidget *>(QStringLiteral("plugins-detail-support")));

    // While it is being added the button reads "Adding…" and does nothing.
    in.pack->adding = true;
    // The reason is cleared so that the adding state alone accounts for the button refusing taps.
    in.pack->whyNot.reset();
    // A detail does not change with its inputs here; a second one is built from them. The first is
    // still on the desk, so the lookup below starts from the new one.
    QWidget *again = desk.add(pluginDetail(desk.content, in));
    // The button's name changes from "plugins-add-" to "plugins-adding-" along with its state, so
    // finding it under this name already shows which state was drawn.
    auto *adding = again->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-adding-bills"));
    ASSERT_TRUE(adding);
    EXPECT_FALSE(adding->enabledForTaps());
}

// Has four labels where a card shows two, so the tests can see both which labels are kept and
// which are left out.
class LabelledPlugin : public LookPlugin {
public:
    using LookPlugin::LookPlugin;
    QStringList labels() const override
    {
        return {QStringLiteral("bills"), QStringLiteral("money"), QStringLiteral("work"), QStringLiteral("travel")};
    }
};

// A tile card's banner shows the plug-in's own picture where it has one,
// in place of its symbol.
class PicturedPlugin : public LookPlugin {
public:
    using LookPlugin::LookPlugin;
    // Stays empty until the test sets png on the object after building it, because the inherited
    // constructors take no picture.
    std::optional<QByteArray> iconPng() const override { return png; }
    std::optional<QByteArray> png;
};

TEST(PluginCard, ATileBannerShowsThePluginsOwnPicture)
{
    brisomar::testing::Themed desk;
    QImage green(64, 64, QImage::Format_ARGB32);
    // One flat colour makes any pixel of the picture a fair sample, and PNG keeps it exactly, so
    // the check at the end can ask for equality and not for a near match.
    green.fill(QColor(0, 200, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into the byte array it was given and has to be open for writing first. The
    // bytes are complete once save() returns.
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
    auto pictured = std::make_shared<PicturedPlugin>(QStringLiteral("greenery"));
    pictured->png = bytes;
    PluginCardInputs in;
    in.plugin = pictured;
    in.open = [] {};
    in.tile = true;
    QWidget *card = desk.add(pluginCard(desk.content, in));
    card->resize(260, 260);
    desk.show();
    auto *symbol = card->findChild<QWidget *>(QStringLiteral("plugins-card-symbol"));
    ASSERT_TRUE(symbol);
    QImage shot(symbol->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    symbol->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // Samples the middle of the symbol, away from whatever the edges do. rgb() leaves out the
    // alpha, so the colours alone are compared.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2).rgb(), QColor(0, 200, 0).rgb());
}

// A card's rim is the look's own rim colour, a hairline wide: three pixels
// of it at the card's edge when the look's hairline is three, the card's
// paper just inside.
TEST(PluginCard, TheRimIsTheLooksOwnAHairlineWide)
{
    brisomar::testing::Themed desk;
    const brisomar::ShippedSheets shipped = brisomar::loadShippedSheets();
    // The extra sheet comes last so that its two values override the shipped ones. A pure red rim
    // is easy to tell from paper, and three pixels are wide enough to count.
    desk.theme_->setSheet(std::make_shared<const brisomar::TokenSheet>(brisomar::TokenSheet::parseAll(
        {shipped.tokens, shipped.ink, shipped.app,
         QStringLiteral(":root { --brisomar-border: #ff0000; --brisomar-hairline: 3px; }")})));
    // The columns scanned below assume a width of 3. If the override had not taken, the test would
    // stop here and not blame the card.
    ASSERT_EQ(desk.tokens()->len(QStringLiteral("brisomar-hairline")), 3);
    PluginCardInputs in;
    in.plugin = std::make_shared<LookPlugin>(QStringLiteral("rimmed"));
    in.open = [] {};
    QWidget *card = desk.add(pluginCard(desk.content, in));
    card->resize(260, 200);
    desk.show();
    // Grabs from the window and not from the card, so the picture has what really lies behind the
    // card. Columns in the shot match the card's own coordinates as long as the device pixel ratio
    // is 1.
    const QImage shot = desk.window.grab(QRect(card->mapTo(&desk.window, QPoint()), card->size()))
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    // Half way down, the left edge is straight and clear of the corners. From a face starting at
    // 4, the rim covers columns 4, 5 and 6, and column 8 must already be something else.
    const int y = shot.height() / 2;
    // The face stands 4 in from the card's box for the focus ring.
    for (int x = 4; x < 7; ++x)
        EXPECT_EQ(shot.pixelColor(x, y).name().toStdString(), "#ff0000") << x;
    EXPECT_NE(shot.pixelColor(8, y).name().toStdString(), "#ff0000");
}

TEST(PluginCard, WhereItComesFromAndTwoOfItsLabelsInBothLayouts)
{
    brisomar::testing::Themed desk;
    const auto built = std::make_shared<LookPlugin>(QStringLiteral("codes"));
    const auto listed =
        std::make_shared<LabelledPlugin>(QStringLiteral("bills"), QStringLiteral("billsmith"), PluginSource::reviewed);
    PluginCardInputs in;
    in.plugin = built;
    in.open = [] {};
    QWidget *plain = desk.add(pluginCard(desk.content, in));
    // The built-in does have labels, "bills" and "receipts", yet both helpers return null for it.
    // A caller must be ready for null and leave the row out.
    EXPECT_FALSE(pluginSourceLine(desk.content, built, true));
    EXPECT_FALSE(pluginLabelTags(desk.content, built));
    EXPECT_TRUE(plain->findChild<QWidget *>(QStringLiteral("plugins-add-codes")));

    // The inputs are reused with a different plug-in and layout, so the same expectations run
    // against the row and the tile form.
    for (const bool tile : {false, true}) {
        in.plugin = listed;
        in.tile = tile;
        QWidget *card = desk.add(pluginCard(desk.content, in));
        const QStringList words = textsIn(card);
        EXPECT_TRUE(words.contains(u"By @billsmith")) << tile;
        EXPECT_TRUE(card->findChild<QWidget *>(QStringLiteral("plugins-reviewed-bills"))) << tile;
        EXPECT_TRUE(words.contains(u"Bills")) << tile;
        EXPECT_TRUE(words.contains(u"Money")) << tile;
        // The labels are taken in the order the plug-in gives them: the first two, "bills" and
        // "money", are shown with their display names, and the third and fourth are dropped.
        EXPECT_FALSE(words.contains(u"Work")) << tile;
        EXPECT_FALSE(words.contains(u"Travel")) << tile;
    }
    // While it is being added the card reads "Adding…" and does nothing.
    in.adding = true;
    // The inputs still hold the listed plug-in and the tile layout from the last turn of the loop,
    // so this is a tile card with adding set.
    QWidget *adding = desk.add(pluginCard(desk.content, in));
    auto *button = adding->findChild<brisomar::BrisomarPressable *>(QStringLiteral("plugins-adding-bills"));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->enabledForTaps());
    // Adding is cleared before added is set, so the card is built in one state at a time.
    in.adding = false;
    in.added = true;
    EXPECT_TRUE(desk.add(pluginCard(desk.content, in))->findChild<QWidget *>(QStringLiteral("plugins-added-bills")));
}

// The source line's pieces stand centred on one line across: the developer's
// name beside the taller "In development" tag, its middle on the tag's.
TEST(PluginCard, TheSourceLinesPiecesAreCentredAcross)
{
    brisomar::testing::Themed desk;
    const auto dev = std::make_shared<LookPlugin>(QStringLiteral("bills"), QStringLiteral("billsmith"), PluginSource::dev);
    QWidget *line = desk.add(pluginSourceLine(desk.content, dev, false));
    // The height is asked for at the width the line gets, since pieces that wrap would make it
    // depend on that width.
    line->resize(400, line->heightForWidth(400));
    desk.show();
    QWidget *tag = line->findChild<QWidget *>(QStringLiteral("plugins-dev-bills"));
    QLabel *by = nullptr;
    for (auto *l : line->findChildren<QLabel *>())
        if (l->accessibleName() == u"By @billsmith")
            by = l;
    ASSERT_TRUE(tag && by);
    // With pieces of equal height, aligning them at the top would pass as well. The difference in
    // height is what makes the check below prove centring.
    ASSERT_GT(tag->height(), by->height()) << "the tag is the taller piece";
    // A tolerance of 1 is needed because QRect's centre is a whole number. A 20 high tag at 0 has
    // its centre at 9, and a 15 high label centred beside it starts at 2 or 3, giving 9 or 10.
    EXPECT_NEAR(by->geometry().center().y(), tag->geometry().center().y(), 1);
}

// A plug-in that declares settings, for the seek.
class SettingsPlugin : public QuorvelPlugin {
public:
    SettingsPlugin(QString id, QString name, QStringList labels) : _id(id), _name(name), _labels(labels) {}
    QString id() const override { return _id; }
    QString name() const override { return _name; }
    PluginShelf shelf() const override { return PluginShelf::tools; }
    // Makes one setting for each label, in the order given. The key is the label in lower case
    // with underscores, so "Read when copied" becomes "read_when_copied", while the label keeps
    // its own spelling, and that is what the seek is given.
    QList<PluginSetting> settings() const override
    {
        QList<PluginSetting> out;
        for (const QString &l : _labels) {
            PluginSetting s;
            s.key = l.toLower().replace(u' ', u'_');
            s.label = l;
            out << s;
        }
        return out;
    }

private:
    QString _id, _name;
    QStringList _labels;
};

TEST(PluginsPage, TheSeekChoosesByNameThenByADeclaredSetting)
{
    // Both plug-ins declare "Read when copied", which makes the order of the list and the plug-in
    // already open matter when that setting is sought.
    auto quiet = std::make_shared<SettingsPlugin>(QStringLiteral("quiet"), QStringLiteral("Quiet hours"),
                                                  QStringList{QStringLiteral("Start at"), QStringLiteral("Read when copied")});
    auto codes = std::make_shared<SettingsPlugin>(QStringLiteral("codes"), QStringLiteral("Codes"),
                                                  QStringList{QStringLiteral("Read when copied")});
    PluginRegistry registry({quiet, codes});
    const QList<std::shared_ptr<QuorvelPlugin>> all{quiet, codes};
    // Each row gives the words, the plug-in open at the time and the one to choose. A name match
    // counts even when another plug-in is open. For a shared setting the open plug-in is
    // preferred, and with none open the first in the list is taken. Words that match nothing give
    // null.
    const struct {
        const char *words;
        std::shared_ptr<QuorvelPlugin> open;
        std::shared_ptr<QuorvelPlugin> chosen;
    } cases[] = {
        {"codes", nullptr, codes},                  // by name, any case
        {"QUIET HOURS", codes, quiet},               // the open one answers to neither
        {"read when copied", nullptr, quiet},        // the first that declared it
        {"Read when copied", codes, codes},          // the open one declared it too
        {"nothing like this", nullptr, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PluginsPage::seekCandidate(all, registry, c.open, QString::fromLatin1(c.words)), c.chosen) << c.words;
}

// The side pane stands on the paper with the rule at its start, or on the
// dial-up palette's paper and dark line under the bevelled chrome.
TEST(PluginsPage, ThePanesGroundFollowsTheChrome)
{
    for (const QString &preset : {QString(), QStringLiteral("dialup")}) {
        brisomar::testing::Themed desk(QStringLiteral("dark"), 1, false, preset);
        QTemporaryDir dir;
        AppState state;
        AppStore store(&state);
        auto quiet = std::make_shared<SettingsPlugin>(QStringLiteral("quiet"), QStringLiteral("Quiet hours"), QStringList{});
        PluginRegistry registry({quiet});
        // The plug-ins folder lies in a temporary directory that is removed with the test, so
        // nothing installed on the machine can show up on the page.
        InstalledPlugins installed(dir.filePath(QStringLiteral("plugins")), InstalledFlags{false, false});
        PluginsPageInputs in;
        in.registry = &registry;
        in.store = &store;
        in.installed = &installed;
        in.state = &state;
        in.open = QStringLiteral("quiet");
        auto *page = desk.add(new PluginsPage(in));
        desk.window.resize(1200, 700);
        desk.show();
        // The pane has no width until the page has been laid out, so the test waits for one before
        // it looks for the pane and measures beside it.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return page->shownPaneWidth().has_value(); }));
        auto *pane = page->findChild<QWidget *>(QStringLiteral("plugins-pane"));
        ASSERT_TRUE(pane);
        const auto t = desk.tokens();
        const brisomar::DialupColors dialup = brisomar::DialupColors::of(*t);
        const QColor ground = preset.isEmpty() ? t->color(QStringLiteral("app-paper")) : dialup.paper;
        const QColor line = preset.isEmpty() ? t->color(QStringLiteral("app-rule")) : dialup.bevelDark;
        EXPECT_EQ(pane->palette().color(QPalette::Window).rgb(), ground.rgb()) << preset.toStdString();
        // The line on the pane's start side, between the list and the pane.
        QImage shot(page->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::transparent);
        // Paints without DrawChildren, so the shot holds what the page itself draws. A line found
        // in it belongs to the page and not to the pane or the list.
        page->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The column just left of the pane. The one before it, seam − 1, is bare ground and serves
        // as the backdrop for the expected colour.
        const int seam = pane->x() - 1;
        // The line over the page's ground beside it, as a translucent rule is drawn.
        QImage over(1, 1, QImage::Format_ARGB32_Premultiplied);
        over.fill(shot.pixelColor(seam - 1, page->height() / 2));
        // The rule's colour may be translucent, so the raw token need not equal the pixel on
        // screen. Painting it over the sampled ground gives the blended colour to compare with.
        // The temporary painter ends with the statement, before the pixel is read.
        QPainter(&over).fillRect(0, 0, 1, 1, line);
        EXPECT_EQ(shot.pixelColor(seam, page->height() / 2).rgb(), over.pixelColor(0, 0).rgb()) << preset.toStdString();
    }
}

TEST(PluginsPage, ASoughtSettingOpensItsPluginAndIsLitThreeFramesOn)
{
    brisomar::testing::Themed desk;
    QTemporaryDir dir;
    AppState state;
    AppStore store(&state);
    auto quiet = std::make_shared<SettingsPlugin>(QStringLiteral("quiet"), QStringLiteral("Quiet hours"),
                                                  QStringList{QStringLiteral("Start at"), QStringLiteral("Read when copied")});
    PluginRegistry registry({quiet});
    // Switched on first because a plug-in that is off shows a sentence in place of its settings,
    // and there would be no setting to light.
    registry.setOn(*quiet, store, true);
    InstalledPlugins installed(dir.filePath(QStringLiteral("plugins")), InstalledFlags{false, false});
    PluginsPageInputs in;
    in.registry = &registry;
    in.store = &store;
    in.installed = &installed;
    in.state = &state;
    in.seek = QStringLiteral("Read When Copied");
    auto *page = desk.add(new PluginsPage(in));
    desk.window.resize(1200, 700);
    desk.show();
    // The mark is lit some frames after the page opens, so six rounds leave room to spare. Events
    // are processed between frames so that posted layout and update work is done before the next
    // one.
    for (int i = 0; i < 6; ++i) {
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
    ASSERT_TRUE(page->wide());
    EXPECT_EQ(page->openId(), u"quiet");
    // The page keeps the words as they were given, capitals included, while the finder below is
    // asked in lower case and must still find the setting.
    EXPECT_EQ(page->seeking(), u"Read When Copied");
    const kit::FoundSetting *found = page->finder()->find(QStringLiteral("read when copied"));
    ASSERT_TRUE(found);
    // The finder holds a reference to the widget, which may be gone or of another class. The cast
    // gives null in both cases, and the ASSERT stops before it is used.
    auto *mark = qobject_cast<kit::SettingsFindableMark *>(found->element.data());
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_TRUE(mark->lit());

    // Words naming the plug-in itself open it and seek nothing.
    in.seek = QStringLiteral("quiet hours");
    auto *byName = desk.add(new PluginsPage(in));
    for (int i = 0; i < 6; ++i) {
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
    EXPECT_EQ(byName->openId(), u"quiet");
    // The name is tried before the declared settings, so words that match a plug-in's name are
    // used up by opening it and leave nothing to light.
    EXPECT_FALSE(byName->seeking());
}

// The phone link that answers every call and keeps the links it was asked to open.
class OpenedLinks : public SmsCalls {
public:
    QStringList opened;
    // Each method gets the answer true, so a caller never waits on a missing reply, but openLink
    // alone is recorded. A call without a "url" would add an empty string, which the final
    // comparison would catch.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override
    {
        if (method == QLatin1String("openLink"))
            opened << arguments.toMap().value(QStringLiteral("url")).toString();
        co_return QVariant(true);
    }
};

TEST(PluginsPage, APacksWebSupportAddressOpensThroughThePhoneLink)
{
    brisomar::testing::Themed desk;
    QTemporaryDir dir;
    AppState state;
    AppStore store(&state);
    InstalledPlugins installed(dir.filePath(QStringLiteral("plugins")), InstalledFlags{false, false});
    market::MarketState market(installed, market::MarketSetup{});
    auto pack = std::make_shared<PluginPack>();
    pack->id = QStringLiteral("bills");
    pack->name = QStringLiteral("Bills");
    pack->support = QStringLiteral("https://bills.example/help");
    market::CatalogEntry entry;
    entry.id = QStringLiteral("bills");
    auto listing = std::make_shared<market::ListingPlugin>(entry, pack, false);
    PluginRegistry registry({listing});
    // Shared with the phone object so that the test can still read the recorded links after
    // handing it over.
    auto calls = std::make_shared<OpenedLinks>();
    Sms phone(calls);
    PluginsPageInputs in;
    in.registry = &registry;
    in.store = &store;
    in.installed = &installed;
    in.market = &market;
    in.state = &state;
    in.phone = &phone;
    // Taken from the listing and not spelled out, so the page is asked for exactly the id that the
    // registry holds.
    in.open = listing->id();
    in.openListing = true;
    desk.add(new PluginsPage(in));
    desk.window.resize(1200, 700);
    desk.show();
    QWidget *help = nullptr;
    // The button is looked up anew on each turn, because it appears after the page has opened the
    // listing. Being found is not enough: it must be visible before it can be clicked.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        stelvane::view::pumpFrames();
        help = desk.window.findChild<QWidget *>(QStringLiteral("plugins-detail-support-button"));
        return help && help->isVisible();
    }));
    QTest::mouseClick(help, Qt::LeftButton, {}, help->rect().center());
    // The link goes out through a coroutine, so it need not have arrived when the click returns.
    // The wait covers that gap, and the comparison after it also fails if the link was opened
    // twice.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !calls->opened.isEmpty(); }));
    EXPECT_EQ(calls->opened, QStringList{QStringLiteral("https://bills.example/help")});
}

TEST(PluginsPage, TheAddedFormShowsItsShelvesAloneAndNoWayToEveryPlugin)
{
    brisomar::testing::Themed desk;
    QTemporaryDir dir;
    AppState state;
    AppStore store(&state);
    auto quiet = std::make_shared<SettingsPlugin>(QStringLiteral("quiet"), QStringLiteral("Quiet hours"), QStringList{});
    PluginRegistry registry({quiet});
    // Switched off outright, so that the added shelf is sure to be empty when the page first
    // opens.
    registry.setOn(*quiet, store, false);
    InstalledPlugins installed(dir.filePath(QStringLiteral("plugins")), InstalledFlags{false, false});
    PluginsPageInputs in;
    in.registry = &registry;
    in.store = &store;
    in.installed = &installed;
    in.state = &state;
    in.shelf = QStringLiteral("added");
    in.head = false;
    auto *page = desk.add(new PluginsPage(in));
    desk.show();
    // Lets the page catch up after it is shown and again after the registry changes: frames first,
    // then the events they posted, four times over.
    const auto settle = [] {
        for (int i = 0; i < 4; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    };
    settle();
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("plugins-search")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("plugins-chips")));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("plugins-show-every")));
    QWidget *nothing = page->findChild<QWidget *>(QStringLiteral("plugins-nothing"));
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(textsIn(nothing).contains(u"Nothing added yet."));

    // The registry is changed under a living page, and the test builds no new one. The shelf and
    // the card must appear because the page follows the registry by itself.
    registry.setOn(*quiet, store, true);
    settle();
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("plugins-shelf-added")));
    EXPECT_TRUE(page->findChild<QWidget *>(QStringLiteral("plugins-card-quiet")));
    // Pushed on its own, the page is counted by its own name.
    EXPECT_EQ(usage::screenOfPage(page).toStdString(), "marketplace/search");
}

} // namespace
} // namespace quorvel::plugins_screens
