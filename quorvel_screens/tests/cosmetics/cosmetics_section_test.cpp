/*
 * Drives the screens where cosmetics are chosen: the section's rows, the picker, the aside and the
 * level panel. DressingMe backs them with an in-memory store, a Me on top and ports pointing at
 * that Me. State goes in by wear(), setters or keys written to the store, and a widget that
 * already stands hears of a store key when the test emits changed(). After a press or a change the
 * event loop must run before labels, rows and Me are read again. Some tests add a toast host, an
 * app shell or a shop above the same parts.
 */
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/me/cosmetics.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_screens/me/faces/cosmetics_section.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/look_aside.h"
#include "quorvel_screens/shell/keys.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/wallet/shop_page.h"
#include "stelvane_view/navigator.h"
#include <QApplication>
#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/text_scale.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::faces {
namespace {

// store is declared before me, so it is built first and outlives the Me that was started with its
// address. The ports carry a pointer to me, so the fixture must stay alive as long as widgets that
// use them.
struct DressingMe {
    MemoryMeStore store;
    Me me;
    DressingMe() { me.start(&store, nullptr, [] { return nullptr; }, [](bool) {}); }
    WearPorts ports() {
        WearPorts p;
        p.me = &me;
        return p;
    }
    // Runs the event loop for 5 ms, which lets queued rebuilds happen before the next check.
    void settle() { QTest::qWait(5); }
};

// The marker text keeps a tile that is not listed apart from one with an empty label. key is the
// object name without its -press ending.
QString tileSpoken(QWidget *page, const QString &key) {
    auto *press = page->findChild<brisomar::BrisomarPressable *>(key + "-press");
    return press ? press->semanticLabel() : QStringLiteral("(no tile)");
}

TEST(LookSection, RowsReadWhatIsWornAndTakeEverythingOffComesWithIt) {
    DressingMe d;
    CosmeticsSection section(d.ports());
    EXPECT_FALSE(section.findChild<QWidget *>("look-take-off"));
    auto *row = section.findChild<kit::SettingRow *>("look-d");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->row().value, "None");
    wear(d.ports(), Cosmetics{}.withKind(CosmeticKind::decoration, "saturn"));
    d.me.setBanner(QStringLiteral("iVBORw0KGgo="));
    d.settle();
    // The row is looked up again instead of through the pointer from above, which a rebuild may
    // have made stale.
    EXPECT_EQ(section.findChild<kit::SettingRow *>("look-d")->row().value, "Saturn");
    EXPECT_EQ(section.findChild<kit::SettingRow *>("look-bn")->row().value, "Your picture");
    auto *off = section.findChild<kit::SettingRow *>("look-take-off");
    ASSERT_TRUE(off);
    off->row().onPress();
    d.settle();
    EXPECT_TRUE(d.me.cosmetics().isEmpty());
    EXPECT_TRUE(d.me.banner().isEmpty());
    EXPECT_FALSE(section.findChild<QWidget *>("look-take-off"));
}

// A tile's label carries its state after the name: worn, or why it cannot be worn yet. A piece
// that is held but not worn has the bare name, so one string shows the whole state.
TEST(LookPicker, TilesOfAKindWithTheirNotesAndWhatIsWorn) {
    DressingMe d;
    CosmeticPickerScreen page(CosmeticKind::decoration, d.ports());
    page.resize(420, 900);
    EXPECT_EQ(tileSpoken(&page, "piece-none"), "None, worn");
    EXPECT_EQ(tileSpoken(&page, "piece-saturn"), "Saturn, In the shop"); // priced, no pack
    EXPECT_EQ(tileSpoken(&page, "piece-space-station"), "Space Station, Alpha pack");
    // Holding the pack opens it; wearing it marks it.
    d.store.set(QStringLiteral("me_special"), QStringLiteral("alpha"));
    // The store was written directly, not through Me, so the signal is sent by hand to make the
    // page read it again.
    Q_EMIT d.me.changed();
    d.settle();
    EXPECT_EQ(tileSpoken(&page, "piece-space-station"), "Space Station");
    page.findChild<brisomar::BrisomarPressable *>("piece-space-station-press")->activate();
    d.settle();
    EXPECT_EQ(d.me.cosmetics().of(CosmeticKind::decoration), "space-station");
    EXPECT_EQ(tileSpoken(&page, "piece-space-station"), "Space Station, worn");
    EXPECT_EQ(tileSpoken(&page, "piece-none"), "None");
    // A locked tile wears nothing.
    page.findChild<brisomar::BrisomarPressable *>("piece-saturn-press")->activate();
    d.settle();
    EXPECT_EQ(d.me.cosmetics().of(CosmeticKind::decoration), "space-station");
}

TEST(LookPicker, WithABannerPictureNoBannerCosmeticIsWornAndAnyTileClearsIt) {
    DressingMe d;
    // With both set, the cosmetic stays recorded while the picture covers it, and the worn mark
    // follows the picture.
    wear(d.ports(), Cosmetics{}.withKind(CosmeticKind::banner, "midnight-fog"));
    d.me.setBanner(QStringLiteral("iVBORw0KGgo="));
    CosmeticPickerScreen page(CosmeticKind::banner, d.ports());
    page.resize(420, 900);
    EXPECT_EQ(tileSpoken(&page, "piece-own"), "Change your picture, worn");
    EXPECT_EQ(tileSpoken(&page, "piece-none"), "None");
    EXPECT_EQ(tileSpoken(&page, "piece-midnight-fog"), "Midnight fog");
    // None clears the picture and the cosmetic under it together, after which the own-picture tile
    // goes from "Change your picture, worn" to "Your picture".
    page.findChild<brisomar::BrisomarPressable *>("piece-none-press")->activate();
    d.settle();
    EXPECT_TRUE(d.me.banner().isEmpty());
    EXPECT_TRUE(d.me.cosmetics().of(CosmeticKind::banner).isEmpty());
    EXPECT_EQ(tileSpoken(&page, "piece-own"), "Your picture");
}

// The own-picture tile picks a banner picture (the picker and the aside
// alike), keeps it and says so; a pick given up changes nothing.
TEST(LookPicker, TheOwnPictureTilePicksABannerPictureAndKeepsTheWornBanner) {
    DressingMe d;
    wear(d.ports(), Cosmetics{}.withKind(CosmeticKind::banner, "midnight-fog"));
    // What the next pick answers; std::nullopt is a pick given up. The port reads it by reference
    // on each call, so one port serves all three presses.
    std::optional<QString> next;
    int asked = 0;
    WearPorts ports = d.ports();
    ports.pickBanner = [&](QWidget *) -> QCoro::Task<std::optional<QString>> {
        ++asked;
        co_return next;
    };
    // Declared after d, next and ports and therefore destroyed before them, while the things its
    // pages refer to still exist.
    brisomar::testing::Themed ui;
    auto *first = new QWidget;
    auto *nav = new stelvane::view::Navigator(first);
    // The provider wraps the navigator, so the picker and the aside, both under first, find it
    // above them when they have something to say.
    auto *toasts = ui.add(new brisomar::BrisomarToastProvider(nav));
    auto *page = new CosmeticPickerScreen(CosmeticKind::banner, ports, first);
    page->resize(420, 900);
    auto *aside = new LookAside(ports, {}, CosmeticKind::banner, 0, first);
    ui.show();
    const auto said = [&] { return toasts->current() ? toasts->current()->message : QString(); };
    page->findChild<brisomar::BrisomarPressable *>("piece-own-press")->activate();
    d.settle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(d.me.banner().isEmpty());
    EXPECT_EQ(said(), QString());
    next = QStringLiteral("iVBORw0KGgo=");
    page->findChild<brisomar::BrisomarPressable *>("piece-own-press")->activate();
    d.settle();
    EXPECT_EQ(d.me.banner(), "iVBORw0KGgo=");
    EXPECT_EQ(d.me.cosmetics().of(CosmeticKind::banner), "midnight-fog");
    EXPECT_EQ(said(), "Your banner is set. Your friends will see it.");
    EXPECT_EQ(tileSpoken(page, "piece-own"), "Change your picture, worn");
    // The next message has the same words. Without this the old toast would satisfy the last check
    // even if the aside said nothing.
    toasts->dismiss();
    next = QStringLiteral("R0lGODlh");
    aside->findChild<brisomar::BrisomarPressable *>("look-banner-own-press")->activate();
    d.settle();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(d.me.banner(), "R0lGODlh");
    EXPECT_EQ(said(), "Your banner is set. Your friends will see it.");
}

TEST(LookPicker, ALevelledCosmeticShowsItsPanelAndPiecesFromTheirFirstLevel) {
    DressingMe d;
    // Keys written before the page is built need no signal. Here levels 1 and 2 are owned.
    d.store.set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2"));
    const Cosmetic lotus = *CosmeticCatalog::find(CosmeticKind::decoration, "lotus");
    // The id to wear comes from wornIdOf because it depends on the pieces chosen as well as on the
    // cosmetic; the ending checked at the end of the test shows the chosen piece in it.
    wear(d.ports(), Cosmetics{}.withKind(CosmeticKind::decoration, d.me.wornIdOf(lotus)));
    CosmeticPickerScreen page(CosmeticKind::decoration, d.ports());
    ASSERT_TRUE(page.findChild<QWidget *>("level-panel-lotus"));
    EXPECT_FALSE(page.findChild<QWidget *>("choice-lotus-wings-moonfae")); // wings come at level 3
    d.store.set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2,d:lotus-3"));
    Q_EMIT d.me.changed();
    d.settle();
    auto *moonfae = page.findChild<brisomar::BrisomarPressable *>("choice-lotus-wings-moonfae");
    ASSERT_TRUE(moonfae);
    moonfae->activate();
    d.settle();
    EXPECT_EQ(d.me.choicesFor(lotus), QStringList{"moonfae"});
    // The choice changes the id that wornIdOf gives. If the piece were not worn again, Me would
    // still hold the id without moonfae.
    EXPECT_EQ(d.me.cosmetics().of(CosmeticKind::decoration), d.me.wornIdOf(lotus)); // worn again with it
    EXPECT_TRUE(d.me.cosmetics().of(CosmeticKind::decoration).endsWith("moonfae"));
}

} // namespace
} // namespace quorvel::faces

namespace quorvel::faces {
namespace {

// The aside differs from the picker: a locked piece has no tile here, where the picker shows one
// with a note.
TEST(LookAsidePanel, ListsWhatIsHadOfEachKindAndWearsItWithOnePress) {
    DressingMe d;
    bool closed = false;
    LookAside aside(d.ports(), [&] { closed = true; });
    aside.resize(360, 900);
    EXPECT_EQ(aside.accessibleName(), "Your look");
    // The kinds in the panel's order, the border left out.
    QStringList order;
    for (CosmeticKind kind : LookAside::kinds())
        order << kindKey(kind);
    EXPECT_EQ(order, (QStringList{"np", "d", "ne", "bn", "pe", "fr"}));
    EXPECT_TRUE(aside.findChild<QWidget *>("look-aside-decoration"));
    EXPECT_FALSE(aside.findChild<QWidget *>("look-aside-border"));
    // Nothing locked is listed: a priced decoration and a pack's wait in the shop.
    EXPECT_EQ(tileSpoken(&aside, "look-decoration-none"), "None, worn");
    EXPECT_EQ(tileSpoken(&aside, "look-decoration-saturn"), "(no tile)");
    EXPECT_EQ(tileSpoken(&aside, "look-decoration-space-station"), "(no tile)");
    // Holding the pack lists its decorations; one press wears one.
    d.store.set(QStringLiteral("me_special"), QStringLiteral("alpha"));
    Q_EMIT d.me.changed();
    d.settle();
    // Deletes widgets still waiting after deleteLater, so that findChild cannot return a tile from
    // before the change with its old label.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tileSpoken(&aside, "look-decoration-space-station"), "Space Station");
    aside.findChild<brisomar::BrisomarPressable *>("look-decoration-space-station-press")->activate();
    d.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(d.me.cosmetics().of(CosmeticKind::decoration), "space-station");
    EXPECT_EQ(tileSpoken(&aside, "look-decoration-space-station"), "Space Station, worn");
    // "None" takes it off again; the close button closes.
    aside.findChild<brisomar::BrisomarPressable *>("look-decoration-none-press")->activate();
    d.settle();
    EXPECT_TRUE(d.me.cosmetics().of(CosmeticKind::decoration).isEmpty());
    aside.findChild<brisomar::BrisomarPressable *>("look-aside-close")->activate();
    EXPECT_TRUE(closed);
    LookAside bare(d.ports());
    EXPECT_FALSE(bare.findChild<QWidget *>("look-aside-close"));
}

// The host passes asks to the aside through a shared ValueNotifier: openLookAside finds the host
// above the widget it is given and sets the kind there, and the aside scrolls to it.
TEST(LookAsidePanel, AProfileWindowsHostSteersItsAsideAndAKindScrollsIntoView) {
    DressingMe d;
    d.store.set(QStringLiteral("me_special"), QStringLiteral("alpha"));
    Q_EMIT d.me.changed();
    stelvane::view::ValueNotifier<LookAsk> asked;
    auto *host = new LookHost(QPointer<stelvane::view::ValueNotifier<LookAsk>>(&asked));
    auto *aside = new LookAside(d.ports());
    host->setContent(aside);
    host->resize(360, 480);
    host->show();
    d.settle();
    // Asking through the host: true, and the counter goes up each time.
    EXPECT_TRUE(shell::openLookAside(aside, d.ports(), CosmeticKind::frame));
    EXPECT_EQ(asked.value().kind, CosmeticKind::frame);
    EXPECT_EQ(asked.value().counter, 1);
    EXPECT_TRUE(shell::openLookAside(aside, d.ports(), CosmeticKind::frame));
    // The kind is the same as before, so the counter is what tells a second ask from the first.
    EXPECT_EQ(asked.value().counter, 2);
    // The frames lie far down the panel: the aside glides to them.
    QScrollBar *bar = aside->scroller()->verticalScrollBar();
    // The panel must be taller than its 480 pixel host, or there would be nothing to scroll and
    // the wait below would pass at once with value and maximum both 0.
    ASSERT_GT(bar->maximum(), 0);
    // The glide takes time, so this polls for up to 2000 ms and accepts either the end of the bar
    // or a value past 200.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum() || bar->value() > 200; }, 2000));
    // Without a host or a shell, nothing opens (the full page does instead).
    QWidget alone;
    EXPECT_FALSE(shell::openLookAside(&alone, d.ports(), CosmeticKind::frame));
    delete host;
}

TEST(LookAsidePanel, AWideShellOpensItAsItsSidePaneAndANarrowOneDoesNot) {
    DressingMe d;
    // Each width gets its own shell and state, so the wide run leaves nothing open for the narrow
    // one.
    for (const int width : {1200, 480}) {
        SCOPED_TRACE(width);
        stelvane::FakeClock clock;
        brisomar::testing::Themed themed("light");
        shell::Keys keys;
        shell::AppShellState state(&keys, {});
        auto *appShell = new shell::AppShell(&state);
        themed.add(appShell);
        themed.window.resize(width, 700);
        themed.show();
        // 40 steps of 16 ms make 640 ms on the fake clock, with frames pumped at each step, so
        // nothing waits for real time.
        for (int i = 0; i < 40; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
        // The ask starts from the rail if the shell has one, otherwise from the shell itself, as
        // rail() may be null.
        const bool opened = shell::openLookAside(appShell->rail() ? appShell->rail() : appShell, d.ports(), CosmeticKind::name);
        for (int i = 0; i < 40; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
        EXPECT_EQ(opened, width == 1200);
        EXPECT_EQ(shell::AppShell::asideOf(appShell).value_or(QString()), width == 1200 ? "look" : "");
        if (width == 1200) {
            auto *aside = appShell->findChild<LookAside *>(QStringLiteral("look-aside"));
            ASSERT_TRUE(aside);
            aside->findChild<brisomar::BrisomarPressable *>("look-aside-close")->activate();
            EXPECT_FALSE(state.asideOpen());
        }
    }
}

// The shop behind the cosmetics screens: the aside's last row and the level
// panel's button reach the shop the client root gives.
struct ShopBehindLook {
    // Nests scope, navigator and first page, so a page pushed later still finds the shop services
    // above it. d comes before themed, so it outlives the widgets that point into it.
    DressingMe d;
    brisomar::testing::Themed themed{"light"};
    stelvane::view::Navigator *nav = nullptr;
    explicit ShopBehindLook(QWidget *first) {
        auto *scope = new shop_page::ShopScope(shop_page::ShopServices::of(&d.me));
        nav = new stelvane::view::Navigator(first);
        scope->setContent(nav);
        themed.add(scope);
        themed.window.resize(420, 800);
        themed.show();
    }
    // Alternates frames and Qt events for 20 rounds, since a frame can post events and an event
    // can ask for another frame.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            stelvane::view::pumpFrames();
            QApplication::processEvents();
        }
    }
};

TEST(LookAsideShop, TheLastRowOpensTheShopWhileSomethingIsNotHeld) {
    ShopBehindLook w(new QWidget);
    auto *panel = new LookAside(w.d.ports());
    // Pushing from the current page puts the panel under the shop scope, which is where the
    // services for the shop come from.
    kit::common::push(w.nav->current()->page(), panel);
    w.settle();
    auto *row = panel->findChild<kit::SettingRow *>(QStringLiteral("look-aside-shop"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->row().title, QStringLiteral("More in the shop"));
    row->row().onPress();
    w.settle();
    EXPECT_TRUE(w.nav->current()->page()->findChild<shop_page::ShopPage *>());
}

TEST(LookLevelPanel, TheLevelUpButtonNamesTheNextLevelAndAsksThroughTheShop) {
    ShopBehindLook w(new QWidget);
    Cosmetic galaxy;
    for (const Cosmetic &c : CosmeticCatalog::all())
        if (c.kind == CosmeticKind::nameplate && c.id == u"galaxy")
            galaxy = c;
    // The first level is owned through shopId() and the second through levelItem(2), so the next
    // step is 3. The balance of 9,000 below covers the 2,000 asked for it.
    w.d.store.set(QStringLiteral("me_owned"), QStringList{galaxy.shopId(), galaxy.levelItem(2)}.join(u','));
    w.d.store.set(QStringLiteral("me_souls"), QStringLiteral("9000"));
    auto *panel = new LevelPanel(galaxy, w.d.ports());
    kit::common::push(w.nav->current()->page(), panel);
    w.settle();
    ASSERT_TRUE(panel->levelUpButton());
    EXPECT_EQ(panel->levelUpButton()->objectName(), QStringLiteral("level-up-galaxy"));
    EXPECT_EQ(panel->levelUpButton()->semanticLabel(), QStringLiteral("Level up to 3 for 2,000 Quintar"));
    panel->levelUpButton()->activate();
    w.settle();
    auto *sheet = qobject_cast<kit::ChoiceSheet *>(w.nav->current()->page());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows().first()->semanticLabel(), QStringLiteral("Level up"));
    // At the top level: no button.
    QStringList all{galaxy.shopId()};
    // Together with shopId() for level 1 this owns five items, levels 1 to 5.
    for (int k = 2; k <= 5; ++k)
        all << galaxy.levelItem(k);
    w.d.store.set(QStringLiteral("me_owned"), all.join(u','));
    LevelPanel top(galaxy, w.d.ports());
    EXPECT_FALSE(top.levelUpButton());
}

} // namespace
} // namespace quorvel::faces

namespace quorvel::faces {
namespace {

// An option chip not chosen lies on paper inside the rule; under the pointer
// or a press its ground turns to the third paper and its edge stays the rule.
TEST(LookLevelPanel, AnUnchosenChipTakesTheThirdPaperWhenHoveredOrPressed) {
    DressingMe d;
    d.store.set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2,d:lotus-3"));
    const Cosmetic lotus = *CosmeticCatalog::find(CosmeticKind::decoration, "lotus");
    brisomar::testing::Themed ui;
    auto *panel = ui.add(new LevelPanel(lotus, d.ports()));
    ui.show();
    d.settle();
    auto *chip = panel->findChild<brisomar::BrisomarPressable *>("choice-lotus-wings-moonfae");
    ASSERT_TRUE(chip);
    ASSERT_FALSE(chip->semanticLabel().endsWith(QStringLiteral("chosen")));
    const QColor paper = ui.tokens()->color("app-paper"), paper3 = ui.tokens()->color("app-paper-3"),
                 rule = ui.tokens()->color("app-rule");
    // If both papers had one colour, the hover check would pass without any change on screen.
    ASSERT_NE(paper.rgb(), paper3.rgb());
    // The rule is see-through: its edge is the rule over what lies under it.
    const auto over = [](const QColor &top, const QColor &ground) {
        // Source-over blending: with alpha 0.2, black on a ground of 200 gives 200 * 0.8 = 160.
        const double a = top.alphaF();
        return QColor::fromRgbF(top.redF() * a + ground.redF() * (1 - a), top.greenF() * a + ground.greenF() * (1 - a),
                                top.blueF() * a + ground.blueF() * (1 - a));
    };
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    const auto looksOn = [&](const QColor &ground, const char *when) {
        const QImage shot = chip->grab().toImage();
        // The ground is read near the left edge at half height, clear of the border; the rule is
        // read in the middle of the top row, away from the rounded corners.
        const QColor inside = shot.pixelColor(5, shot.height() / 2), edge = shot.pixelColor(shot.width() / 2, 0);
        // The top row of pixels is half the chip's ground, half what lies behind
        // the chip (seen at its rounded-off corner).
        const QColor behind = shot.pixelColor(0, 0);
        // The average models that half coverage: a ground of 250 with 240 behind gives 245, and
        // the rule is then laid over it.
        const QColor under = QColor::fromRgbF((ground.redF() + behind.redF()) / 2, (ground.greenF() + behind.greenF()) / 2,
                                              (ground.blueF() + behind.blueF()) / 2);
        EXPECT_TRUE(near(inside, ground)) << when << ": ground " << inside.name().toStdString();
        EXPECT_TRUE(near(edge, over(rule, under))) << when << ": edge " << edge.name().toStdString() << " not "
                                                   << over(rule, under).name().toStdString();
    };
    looksOn(paper, "at rest");
    // The enter event is sent by hand, so the check does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), chip->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(chip, &enter);
    looksOn(paper3, "hovered");
    QTest::mousePress(chip, Qt::LeftButton, {}, QPoint(5, chip->height() / 2));
    looksOn(paper3, "pressed");
    QTest::mouseRelease(chip, Qt::LeftButton, {}, QPoint(-50, -50));
}

// A piece's label is 4 rem wide, so it grows with the text size: 96 pixels
// at 150 % text.
TEST(LookLevelPanel, APiecesLabelGrowsWithTheTextSize) {
    DressingMe d;
    d.store.set(QStringLiteral("me_owned"), QStringLiteral("d:lotus,d:lotus-2,d:lotus-3"));
    const Cosmetic lotus = *CosmeticCatalog::find(CosmeticKind::decoration, "lotus");
    brisomar::testing::Themed ui;
    // Set on the window before the panel goes in, so the panel meets the larger size from the
    // start.
    stelvane::view::setTextScale(&ui.window, 1.5);
    auto *panel = ui.add(new LevelPanel(lotus, d.ports()));
    ui.show();
    d.settle();
    auto *chip = panel->findChild<QWidget *>("choice-lotus-wings-moonfae");
    // The row is two parents above the chip, and the label is its first item. These checks keep a
    // changed nesting from turning into a null access.
    ASSERT_TRUE(chip && chip->parentWidget() && chip->parentWidget()->parentWidget());
    QLayout *row = chip->parentWidget()->parentWidget()->layout();
    ASSERT_TRUE(row && row->itemAt(0) && row->itemAt(0)->widget());
    // 4 rem at 16 pixels is 64, and 64 * 1.5 = 96.
    EXPECT_EQ(row->itemAt(0)->widget()->width(), 96);
}

} // namespace
} // namespace quorvel::faces
