/*
 * Drives the console's overview pane on a fixture world, sometimes bare in a PanesWindow and
 * sometimes inside a whole AdminHome. The language tests install a word table, build the home,
 * switch the table to German and pump until the widgets read in the new words. The other tests
 * find stats, rows and chips by object name and compare their texts, colours, widths or layout.
 * Test data goes into the world before the pane is built, as the checks read what the pane made of
 * it.
 */
#include "stelvane_admin/panes/overview_pane.h"

#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/tests/common/panes_fixture.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/panes/register_panes.h"
#include "stelvane_admin/tests/common/app_gallery.h"
#include "quorvel_screens/settings/words.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <map>

namespace stelvane::admin {
namespace {

using testing::PanesWindow;
using testing::PanesWorld;

// A stat that isn't there gives "missing", so a wrong key fails as a readable mismatch of strings
// and not as a null pointer.
QString overviewFigure(QWidget *root, const QString &key) {
    auto *stat = root->findChild<AdminStat *>(key);
    return stat ? stat->figurePiece()->text() : QString("missing");
}

// Looks through all descendants and compares the whole text, case included: "SDK" would not match
// a piece that says "2 SDK".
bool overviewSays(QWidget *root, const QString &text) {
    for (AdminText *t : root->findChildren<AdminText *>())
        if (t->text() == text)
            return true;
    return false;
}

// world is declared before ui and so is destroyed after it: the window goes while the sources and
// the SDK list handed to the pane still exist.
class OverviewPaneTest : public ::testing::Test {
protected:
    PanesWorld world;
    PanesWindow ui;
    std::vector<AdminPlace> chosen;
    // Builds the pane from the world as it stands at the call, so a test that wants other people,
    // circles or presence must change world first. Each place the pane reports is added to chosen.
    OverviewPane *open() {
        auto *pane = ui.put(new OverviewPane(
            world.circles, {world.own}, [this](const AdminPlace &p) { chosen.push_back(p); }, world.sources, &world.sdk));
        ui.show();
        return pane;
    }
};

// The overview, the home's first pane, says its own texts in the
// interface's language and is made again when that changes.
TEST(OverviewPaneWords, TheOverviewIsSaidInTheInterfacesLanguage) {
    // A path that doesn't end in app_de.arb gets the English table. The lambda is a coroutine: it
    // captures nothing and takes path by value, so nothing it uses can go away before it finishes.
    const quorvel::settings_screens::Words::AssetReader tables = [](QString path) -> QCoro::Task<QByteArray> {
        if (path.endsWith(QStringLiteral("app_de.arb")))
            co_return QByteArray(R"({"hereNow": "Jetzt da", "owner": "Besitzer"})");
        co_return QByteArray(R"({"hereNow": "Here now", "owner": "Owner"})");
    };
    quorvel::settings_screens::Words words(tables, QStringLiteral("en"));
    // The words are installed and the panes registered before the home is made, since the pane is
    // looked up right after the window is shown, with no wait between.
    words.install();
    registerConsolePanes();
    PanesWorld world;
    AdminHomeServices services = world.home();
    services.words = &words;
    testing::AppShot shot;
    auto *home = shot.put(new AdminHome(services));
    shot.show();
    auto *pane = home->findChild<OverviewPane *>();
    ASSERT_NE(pane, nullptr);
    // Finds the chips anew on each call, so no chip pointer is held across a language change that
    // replaces the pane's contents.
    auto chips = [&] {
        QStringList shown;
        for (AdminChip *c : pane->findChildren<AdminChip *>())
            shown << c->shownText();
        return shown;
    };
    // The table holds "Here now" and "Owner"; the pane shows them in capitals, so the checks look
    // for "HERE NOW" and "OWNER".
    EXPECT_TRUE(overviewSays(pane, "HERE NOW"));
    EXPECT_TRUE(chips().contains("OWNER"));
    // waitFor covers the switch of the table only. The pane may follow on a later turn of the
    // event loop, which is why its text is pumped for.
    stelvane::testing::waitFor(words.use(QStringLiteral("de")));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return overviewSays(pane, "JETZT DA"); }));
    EXPECT_TRUE(chips().contains("BESITZER"));
    // Going back to English shows that the pane follows each switch and not just the first.
    stelvane::testing::waitFor(words.use(QStringLiteral("en")));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return overviewSays(pane, "HERE NOW"); }));
}

// The words the overview makes from numbers and names (the SDK note, the
// "more" row, a circle space's label) come from the interface's table too.
TEST(OverviewPaneWords, WordsWithNumbersAndNamesAreSaidInTheInterfacesLanguage) {
    const quorvel::settings_screens::Words::AssetReader tables = [](QString path) -> QCoro::Task<QByteArray> {
        if (path.endsWith(QStringLiteral("app_de.arb")))
            co_return QByteArray(R"({"sdk": "{n} aus dem SDK", "more": "{n} weitere unter Personen",
                                     "spaceIn": "{space} im Kreis {circle}"})");
        co_return QByteArray(R"({"sdk": "{n} SDK", "more": "{n} more in People", "spaceIn": "{space} in {circle}"})");
    };
    quorvel::settings_screens::Words words(tables, QStringLiteral("en"));
    words.install();
    registerConsolePanes();
    PanesWorld world;
    // Gives the SDK note a number to carry: with two spaces kept, "{n} aus dem SDK" becomes "2 aus
    // dem SDK".
    world.keepSdkSpaces();
    // People are kept by circle seed. Nine in this circle are one more than the eight the overview
    // lists, so {n} in the "more" row becomes 1.
    auto &rows = world.people[world.circles[0].seed];
    for (int i = 0; i < 7; ++i) { // with Ann and Bob, nine here
        testing::PaneAccount extra;
        rows.push_back({extra.id(), QString("Guest %1").arg(i), false, false, std::nullopt, true, false});
    }
    AdminHomeServices services = world.home();
    services.words = &words;
    testing::AppShot shot;
    auto *home = shot.put(new AdminHome(services));
    shot.show();
    stelvane::testing::waitFor(words.use(QStringLiteral("de")));
    // The row's object name ends in the space's id. This is the first space of the second circle,
    // so its label fills {space} with Board and {circle} with Chess.
    const QString board = world.circles[1].manifest.ordered()[0].id;
    auto spaceLabel = [&]() -> QString {
        auto *row = home->findChild<AdminRow *>("admin-circle-space-" + board);
        return row ? row->pressable()->semanticLabel() : QString();
    };
    // The pane is looked up inside the wait and a null one counts as "not yet", so the test holds
    // even if the home swaps the pane for a new one. Both texts must be there on the same turn.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] {
        auto *pane = home->findChild<OverviewPane *>();
        return pane && overviewSays(pane, "2 aus dem SDK") && overviewSays(pane, "1 weitere unter Personen");
    }));
    EXPECT_EQ(spaceLabel(), "Board im Kreis Chess");
}

// The overview's figures are set in tabular figures: each digit takes the
// width of the widest, so columns of counts line up as they change.
TEST_F(OverviewPaneTest, FiguresAreTabular) {
    OverviewPane *pane = open();
    auto *row = pane->findChild<AdminRow *>("admin-circle-card-" + world.circles[0].seed);
    ASSERT_NE(row, nullptr);
    // Keyed by the digit, so a digit shown several times makes one entry, and begin() is the
    // smallest digit found. Its width is the measure for the others.
    std::map<QString, int> widths;
    QFont font;
    // Only texts of a single digit count; names, labels and longer numbers are passed over.
    for (AdminText *t : row->findChildren<AdminText *>())
        if (t->text().size() == 1 && t->text()[0].isDigit()) {
            widths[t->text()] = t->sizeHint().width();
            font = t->style().font;
        }
    // With one digit alone the loop below would compare a width with itself and prove nothing.
    ASSERT_GE(widths.size(), 2u); // "1" banned, "2" spaces, "3" here
    // The face's own digits differ in width, so only tabular setting evens them.
    const QFontMetricsF plain(font);
    // Stops the test on a face whose 1 and 3 are equally wide, where the widths would agree
    // whatever the setting.
    ASSERT_NE(plain.horizontalAdvance(QStringLiteral("1")), plain.horizontalAdvance(QStringLiteral("3")));
    for (const auto &[digit, width] : widths)
        EXPECT_EQ(width, widths.begin()->second) << digit.toStdString();
    // The large figure is asked for its setting directly, since a single stat has no second digit
    // to measure against.
    auto *stat = pane->findChild<AdminStat *>("admin-stat-banned");
    ASSERT_NE(stat, nullptr);
    EXPECT_TRUE(stat->figurePiece()->tabular());
}

// A circle's pane, opened from the sidebar, says its tabs in the
// interface's language; the chosen tab and the tabs' notes stay.
TEST(OverviewPaneWords, APanesTabsAreSaidInTheInterfacesLanguage) {
    const quorvel::settings_screens::Words::AssetReader tables = [](QString path) -> QCoro::Task<QByteArray> {
        if (path.endsWith(QStringLiteral("app_de.arb")))
            co_return QByteArray(R"({"settings": "Einstellungen", "chats": "Unterhaltungen"})");
        co_return QByteArray(R"({"settings": "Settings", "chats": "Chats"})");
    };
    quorvel::settings_screens::Words words(tables, QStringLiteral("en"));
    words.install();
    registerConsolePanes();
    PanesWorld world;
    AdminHomeServices services = world.home();
    services.words = &words;
    testing::AppShot shot;
    auto *home = shot.put(new AdminHome(services));
    shot.show();
    const QString seed = world.circles[0].seed;
    auto *row = home->findChild<brisomar::BrisomarPressable *>("admin-place-circle-" + seed + "-press");
    ASSERT_NE(row, nullptr);
    row->activate();
    // Filled by the wait below and then kept across the language change, so the test also relies
    // on the control being relabelled in place.
    brisomar::BrisomarSegmentedControl *tabs = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        QWidget *pane = home->pane();
        tabs = pane ? pane->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs") : nullptr;
        return tabs != nullptr;
    }));
    auto labels = [&] {
        QStringList out;
        for (const auto &o : tabs->options())
            out << o.text;
        return out;
    };
    EXPECT_EQ(labels(), QStringList({"Settings", "Chats"}));
    // Leaves the first tab before the switch, so a control that fell back to its default would
    // show. The last check compares the key "chats", which stays the same in both languages.
    tabs->segment(1)->activate();
    stelvane::testing::waitFor(words.use(QStringLiteral("de")));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return labels() == QStringList({"Einstellungen", "Unterhaltungen"}); }));
    EXPECT_EQ(tabs->value(), "chats");
}

// A circle without spaces says so in its chats tab, in the interface's
// language.
TEST(OverviewPaneWords, ACircleWithoutSpacesSaysSoInTheInterfacesLanguage) {
    const quorvel::settings_screens::Words::AssetReader tables = [](QString path) -> QCoro::Task<QByteArray> {
        if (path.endsWith(QStringLiteral("app_de.arb")))
            co_return QByteArray(R"({"none": "Dieser Kreis hat noch keinen Raum mit Unterhaltung."})");
        co_return QByteArray(R"({"none": "This circle has no spaces with a chat yet."})");
    };
    quorvel::settings_screens::Words words(tables, QStringLiteral("en"));
    words.install();
    registerConsolePanes();
    PanesWorld world;
    // Emptied before the home is built, so the circle's pane finds no space to list.
    world.circles[0].manifest.spaces.clear();
    AdminHomeServices services = world.home();
    services.words = &words;
    testing::AppShot shot;
    auto *home = shot.put(new AdminHome(services));
    shot.show();
    auto *row = home->findChild<brisomar::BrisomarPressable *>("admin-place-circle-" + world.circles[0].seed + "-press");
    ASSERT_NE(row, nullptr);
    row->activate();
    brisomar::BrisomarSegmentedControl *tabs = nullptr;
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        QWidget *pane = home->pane();
        tabs = pane ? pane->findChild<brisomar::BrisomarSegmentedControl *>("admin-pane-tabs") : nullptr;
        return tabs != nullptr;
    }));
    tabs->segment(1)->activate(); // "Chats"
    // Lets the chats tab come up, because the first check of the note reads it once and doesn't
    // pump.
    shot.settle();
    // Goes from the pane to the chats body named after the seed and on to its empty note. A
    // missing step gives an empty string, which the wait below takes as "not yet".
    auto note = [&] {
        QWidget *chats = home->pane()->findChild<QWidget *>("admin-circle-chats-" + world.circles[0].seed);
        auto *empty = chats ? chats->findChild<AdminEmpty *>() : nullptr;
        return empty ? empty->note()->textPiece()->text() : QString();
    };
    EXPECT_EQ(note(), "This circle has no spaces with a chat yet.");
    stelvane::testing::waitFor(words.use(QStringLiteral("de")));
    EXPECT_TRUE(stelvane::testing::pumpUntil(
        [&] { return note() == QString::fromUtf8("Dieser Kreis hat noch keinen Raum mit Unterhaltung."); }));
}

TEST_F(OverviewPaneTest, CountsAndRows) {
    // Must come before open(): the two SDK spaces are part of the total of six and give the "2
    // SDK" note its number.
    world.keepSdkSpaces();
    OverviewPane *pane = open();
    EXPECT_EQ(overviewFigure(pane, "admin-stat-circles"), "2");
    EXPECT_EQ(overviewFigure(pane, "admin-stat-spaces"), "6"); // 3 in circles, 1 own, 2 SDK
    EXPECT_TRUE(overviewSays(pane, "2 SDK"));
    EXPECT_EQ(overviewFigure(pane, "admin-stat-people"), "4");
    EXPECT_EQ(overviewFigure(pane, "admin-stat-here"), "2");   // Ann and Bob
    EXPECT_EQ(overviewFigure(pane, "admin-stat-banned"), "3"); // Dee twice, Bob once
    EXPECT_NE(pane->findChild<AdminRow *>("admin-circle-card-" + world.circles[0].seed), nullptr);
    EXPECT_NE(pane->findChild<AdminRow *>("admin-space-card-" + world.own.seed), nullptr);
    EXPECT_NE(pane->findChild<AdminRow *>("admin-add-sdk-card"), nullptr);

    // Pressing a space inside a circle chooses the circle: the reported place carries the circle's
    // seed and kind, not the space's id.
    auto *space = pane->findChild<AdminRow *>("admin-circle-space-" + world.circles[1].manifest.ordered()[0].id);
    ASSERT_NE(space, nullptr);
    space->pressable()->activate();
    // One press must report exactly one place; the assert also guards the index on the next line.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], (AdminPlace{world.circles[1].seed, AdminKind::circle}));

    // Roles as the signed-in user holds them: owner of one, admin of the other.
    QStringList chips;
    for (AdminChip *c : pane->findChildren<AdminChip *>())
        chips << c->shownText();
    EXPECT_TRUE(chips.contains("OWNER"));
    EXPECT_TRUE(chips.contains("ADMIN"));
}

TEST_F(OverviewPaneTest, ZeroIsDimEvenWhereAFigureIsLit) {
    world.present.clear(); // no control room open: 0 here in every circle
    OverviewPane *pane = open();
    auto *row = pane->findChild<AdminRow *>("admin-circle-card-" + world.circles[0].seed);
    ASSERT_NE(row, nullptr);
    // Taken from the theme in use, so the check follows the theme's own dim colour.
    const QColor dim = ui.theme->tokens()->color("app-ink-3");
    int zeros = 0, lit = 0;
    for (AdminText *t : row->findChildren<AdminText *>()) {
        if (t->text() == "0") {
            ++zeros;
            EXPECT_EQ(t->style().color, dim);
        }
        // A "1" in another colour adds nothing, so lit counts the red ones alone and the row may
        // show other ones.
        if (t->text() == "1") // the ban, lit red
            lit += t->style().color == QColor(0xF2766B) ? 1 : 0;
    }
    EXPECT_GE(zeros, 2); // here and roles
    EXPECT_EQ(lit, 1);
}

TEST_F(OverviewPaneTest, SingularLabelsAndAnEmptySpacesTable) {
    // One circle with one voice space and no space of the user's own, so both totals are 1 and
    // take the singular label. With no SDK spaces the note is left out and doesn't read "0 SDK".
    world.circles = {testing::CircleMaker{"Solo", &world.me, {{"Only", quorvel::SpaceKind::Voice}}, {}, {}}.make()};
    auto *pane = ui.put(new OverviewPane(world.circles, {}, [](const AdminPlace &) {}, world.sources, &world.sdk));
    ui.show();
    EXPECT_TRUE(overviewSays(pane, "CIRCLE"));
    EXPECT_TRUE(overviewSays(pane, "SPACE"));
    EXPECT_FALSE(overviewSays(pane, "0 SDK"));
}

TEST_F(OverviewPaneTest, NinePeopleHereShowEightAndOneMore) {
    auto &rows = world.people[world.circles[0].seed];
    // Ann and Bob are here already: seven more make nine.
    for (int i = 0; i < 7; ++i) {
        testing::PaneAccount extra;
        rows.push_back({extra.id(), QString("Guest %1").arg(i), false, false, std::nullopt, true, false});
    }
    OverviewPane *pane = open();
    EXPECT_TRUE(overviewSays(pane, "1 more in People"));
    // Counting inside this panel keeps the circle and space rows elsewhere in the pane out of the
    // total: eight people and the "more" row make nine.
    auto *list = pane->findChild<AdminPanel *>("admin-here-now");
    ASSERT_NE(list, nullptr);
    const auto rowsShown = list->findChildren<AdminRow *>();
    ASSERT_EQ(rowsShown.size(), 9);
    int last = 0;
    for (AdminRow *r : rowsShown)
        last += r->last() ? 1 : 0;
    EXPECT_EQ(last, 1); // only the "more" row goes without a rule
}

TEST_F(OverviewPaneTest, ColumnsStandSideBySideAbove960) {
    OverviewPane *pane = open();
    auto *cols = pane->findChild<WidthColumns *>();
    ASSERT_NE(cols, nullptr);
    // The pane's width decides, padding and all.
    pane->resize(960, 600);
    EXPECT_FALSE(cols->sideBySide());
    pane->resize(961, 600);
    EXPECT_TRUE(cols->sideBySide());
}

} // namespace
} // namespace stelvane::admin
