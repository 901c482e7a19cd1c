/*
 * Exercises the console's home and the roots around it: sidebar rows, the pane beside them, the
 * change between welcome and home, and the layout direction of both apps. Most tests fill a
 * HomeWorld, hand its services to an AdminHome or AdminRoot in a ConsoleWindow, change the world,
 * and call refresh() or emit a changed signal before looking widgets up by object name. Pane
 * makers are registered outside the home object, so the tests that register their own put an empty
 * one in its place at the end. Where a result may come in a later turn of the event loop, the
 * tests pump until it shows.
 */
#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_panes.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/panes/hosting_pane.h"
#include "stelvane_admin/panes/register_panes.h"
#include "stelvane_admin/sdk_spaces.h"

#include "../common/console_fixture.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/me_store.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/settings/words.h"
#include "brisomar/src/tokens/token_assets.h"
#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/relay_host/host_pane.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::Circle;
using quorvel::VoiceChannel;
using testing::ConsoleWindow;

// The home over circles and spaces given here instead of the services.
struct HomeWorld {
    // The sources read these containers afresh at each call, so a test changes them in place and
    // calls refresh() on the home to have the change picked up.
    std::vector<Circle> circles;
    std::vector<VoiceChannel> spaces;
    // Keyed by a circle's seed. A missing key and a key holding nullopt both mean that no count is
    // known, which is not the same as a count of 0.
    std::map<QString, std::optional<int>> present;
    // The functions in here capture this, so a copied or moved HomeWorld would go on reading the
    // lists of the first one. Each test keeps its world as a local declared before the window, so
    // it is destroyed after it.
    AdminSources sources;

    // Fixed answers for the simplest world: each circle can be edited, yet each single permission
    // is refused, and nobody is listed or was seen. hostedRelay is not set here; the test about
    // hosting sets it itself.
    HomeWorld() {
        sources.circles = [this] { return circles; };
        sources.canEdit = [](const Circle &) { return true; };
        sources.can = [](const Circle &, quorvel::CirclePerm) { return false; };
        sources.seenIn = [](const Circle &) { return std::map<QString, QString>{}; };
        sources.people = [](const Circle &) { return std::vector<quorvel::CirclePerson>{}; };
        sources.me = [] { return std::optional<QString>(QString(32, 'a')); };
        sources.spaces = [this] { return spaces; };
        // Answers with the entry under the circle's seed. With present holding 1 for the seed of
        // 64 b's, that circle gets 1 and a circle of 64 a's, which has no entry, gets nullopt.
        sources.presentCount = [this](const Circle &c) {
            auto it = present.find(c.seed);
            return it == present.end() ? std::nullopt : it->second;
        };
    }
    // What a home on this world is given.
    AdminHomeServices home() const { return {sources}; }

    // The seed is the letter repeated 64 times, so a test can write the row's key by hand:
    // circle('a', ...) belongs to "admin-place-circle-" and 64 a's. The reference points into the
    // vector, and the next call may move the elements and leave it dangling.
    Circle &circle(char c, const QString &name) {
        Circle x;
        x.seed = QString(64, QLatin1Char(c));
        x.manifest.name = name;
        circles.push_back(x);
        return circles.back();
    }
    // Seeds are made as for circles, so circle() and space() with the same letter share a seed;
    // the word in the row's key is what tells their rows apart.
    void space(char c, const QString &name, quorvel::SpaceKind kind = {}) {
        VoiceChannel v;
        v.seed = QString(64, QLatin1Char(c));
        v.name = name;
        v.mine = true;
        v.kind = kind;
        spaces.push_back(v);
    }
};

// Finds a row by its object name, or null when the sidebar has none, which is how tests check that
// a row is gone. Looking it up again after a change, instead of keeping the pointer, works whether
// or not the sidebar made its rows anew.
QWidget *row(AdminHome *home, const QString &key) { return home->sidebar()->findChild<QWidget *>(key); }

// Starts with one space and no circle, then adds two circles to the same home, so both the note
// for an empty list and its going away are seen in one sidebar.
TEST(AdminHomeSidebar, NoCirclesNoteKeysAndCounts) {
    HomeWorld world;
    world.space('5', "walks", quorvel::SpaceKind(quorvel::SpaceKind::Text));
    ConsoleWindow w("dark", 1, {900, 600});
    auto *home = w.add(new AdminHome(world.home()));
    w.show();
    EXPECT_NE(home->sidebar()->findChild<QWidget *>("admin-side-no-circles"), nullptr);
    for (const char *key : {"admin-place-overview", "admin-place-people", "admin-place-addSdk"})
        EXPECT_NE(row(home, key), nullptr) << key;
    EXPECT_NE(row(home, "admin-place-space-" + QString(64, '5')), nullptr);
    // A row is as high as its content: the disc and the insets, no more.
    EXPECT_EQ(row(home, "admin-place-overview")->height(), 22 + 2 * (qRound(w.tokens()->space(1)) + 1) + 1);

    // Filling the world tells the home nothing; the new rows are expected after refresh(), and
    // settle() gives the window its turn before they are looked up.
    world.circle('a', "Quiet");
    world.circle('b', "Busy");
    world.present[QString(64, 'b')] = 1; // the room is open and nobody else is there
    home->refresh();
    w.settle();
    EXPECT_EQ(home->sidebar()->findChild<QWidget *>("admin-side-no-circles"), nullptr);
    QWidget *quiet = row(home, "admin-place-circle-" + QString(64, 'a'));
    QWidget *busy = row(home, "admin-place-circle-" + QString(64, 'b'));
    ASSERT_NE(quiet, nullptr);
    ASSERT_NE(busy, nullptr);
    // Quiet has no entry in present, so its count is nullopt and the row carries no count piece at
    // all, rather than one that says 0.
    EXPECT_EQ(quiet->findChild<QWidget *>("admin-place-count"), nullptr);
    ASSERT_NE(busy->findChild<QWidget *>("admin-place-count"), nullptr);
    // The named piece is the holder of the count; the figure itself is a text inside it, hence the
    // second lookup.
    auto *n = busy->findChild<QWidget *>("admin-place-count")->findChild<AdminText *>();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->text(), "1");
    // With no relay carrier the card says so.
    auto *state = home->sidebar()->findChild<Tooltipish *>("admin-relay-state");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->label(), "Not connected");
}

// The sidebar's own texts are said in the interface's language and follow a
// change of it; names stay as they are.
TEST(AdminHomeSidebar, FixedTextsFollowTheInterfacesLanguage) {
    // Stands in for the asset files. The path is taken by value because a coroutine may run on
    // after the caller's string is gone; its frame then holds a copy. The lambda captures nothing,
    // so the coroutine does not depend on the lambda object either.
    const quorvel::settings_screens::Words::AssetReader tables = [](QString path) -> QCoro::Task<QByteArray> {
        if (path.endsWith(QStringLiteral("app_de.arb")))
            co_return QByteArray(R"({"overview": "\u00dcbersicht", "circles": "Kreise", "quiet": "Still"})");
        co_return QByteArray(R"({"overview": "Overview", "circles": "Circles", "quiet": "Quiet"})");
    };
    quorvel::settings_screens::Words words(tables, QStringLiteral("en"));
    words.install();
    HomeWorld world;
    world.circle('a', "Quiet");
    AdminHomeServices services = world.home();
    services.words = &words;
    ConsoleWindow w("dark", 1, {900, 600});
    auto *home = w.add(new AdminHome(services));
    w.show();
    // Gives an empty string when the row or its label is missing, so it can be polled while the
    // sidebar changes without following a null pointer.
    auto labelOf = [&](const QString &key) {
        QWidget *r = row(home, key);
        auto *label = r ? r->findChild<AdminText *>(QStringLiteral("admin-place-label")) : nullptr;
        return label ? label->text() : QString();
    };
    // Compares the whole text with its case. The tables hold "Kreise" and "Circles", and the
    // sidebar shows them in capitals, so the capitals are what is looked for.
    auto headingShown = [&](const QString &text) {
        for (AdminText *t : home->sidebar()->findChildren<AdminText *>())
            if (t->text() == text)
                return true;
        return false;
    };
    EXPECT_EQ(labelOf("admin-place-overview"), "Overview");
    // waitFor() sees the change of language through, but the sidebar may follow in a later turn of
    // the event loop, so the first label is polled. Once it has changed, the heading is checked
    // without more waiting.
    stelvane::testing::waitFor(words.use(QStringLiteral("de")));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return labelOf("admin-place-overview") == QString::fromUtf8("\u00dcbersicht"); }));
    EXPECT_TRUE(headingShown("KREISE"));
    // The table has a word for "quiet", in German "Still". A name looked up in it by mistake would
    // therefore come out as "Still" here, which a name without an entry could not show.
    EXPECT_EQ(labelOf("admin-place-circle-" + QString(64, 'a')), "Quiet") << "a circle's name is not a word of the table";
    stelvane::testing::waitFor(words.use(QStringLiteral("en")));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return labelOf("admin-place-overview") == "Overview"; }));
    EXPECT_TRUE(headingShown("CIRCLES"));
}

// The home keeps two places: chosen() is what was asked for, shown() is what can be displayed now.
// They part when the chosen place is missing and meet again when it returns, with no new choice in
// between.
TEST(AdminHomeSidebar, ChoosingAndFallingBack) {
    HomeWorld world;
    world.circle('a', "Quiet");
    ConsoleWindow w("dark", 1, {900, 600});
    auto *home = w.add(new AdminHome(world.home()));
    w.show();
    EXPECT_EQ(home->shown(), AdminPlace::overview());
    // A pane is named after its kind and id, joined by dashes. The overview has an empty id, so
    // its name ends in the dash.
    EXPECT_EQ(home->pane()->objectName(), "admin-overview-");
    const AdminPlace quiet{QString(64, 'a'), AdminKind::circle};
    auto *press = row(home, "admin-place-circle-" + quiet.id)->findChild<brisomar::BrisomarPressable *>();
    ASSERT_NE(press, nullptr);
    press->activate();
    w.settle();
    EXPECT_EQ(home->shown(), quiet);
    EXPECT_EQ(home->pane()->objectName(), "admin-circle-" + quiet.id);
    // The count of panes built is compared before and after the second press. Comparing pane
    // pointers could mislead, as a new widget may be given the address of a deleted one.
    const int builds = home->paneBuilds();
    // Pressing the selected row again does not make the pane again.
    row(home, "admin-place-circle-" + quiet.id)->findChild<brisomar::BrisomarPressable *>()->activate();
    w.settle();
    EXPECT_EQ(home->paneBuilds(), builds);
    // The circle goes: the overview shows, the choice stays; it comes back.
    const Circle kept = world.circles.front();
    // kept is a copy, so it outlives the clear(). It goes back with the same seed, and that seed
    // is the id by which the choice made before is found again.
    world.circles.clear();
    home->refresh();
    EXPECT_EQ(home->shown(), AdminPlace::overview());
    EXPECT_EQ(home->chosen(), quiet);
    world.circles.push_back(kept);
    home->refresh();
    EXPECT_EQ(home->shown(), quiet);
}

// A circle chosen in the sidebar: its pane's head and its tabs stand a space
// step 3 apart, on either side of the page.
TEST(AdminHomeSidebar, ACirclesTabsStandAStepFromItsHead) {
    // Each direction gets a world, a window and a home of its own, so nothing laid out for one
    // side carries over to the other.
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        registerConsolePanes(); // as the console's root does
        HomeWorld world;
        world.circle('a', "Quiet");
        ConsoleWindow w("dark", 1, {900, 600});
        w.window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto *home = w.add(new AdminHome(world.home()));
        w.show();
        row(home, "admin-place-circle-" + QString(64, 'a'))->findChild<brisomar::BrisomarPressable *>()->activate();
        QWidget *tabs = nullptr;
        // The tabs may appear some turns after the press, so the pane is asked for and searched
        // again each time. The loop stops as soon as they are visible and gives up after 50 turns,
        // which the assertion below then reports.
        for (int i = 0; i < 50 && !(tabs && tabs->isVisible()); ++i) {
            w.settle();
            tabs = home->pane()->findChild<QWidget *>(QStringLiteral("admin-pane-tabs"));
        }
        ASSERT_TRUE(tabs && tabs->isVisible()) << home->pane()->objectName().toStdString();
        auto *line = tabs->parentWidget();
        ASSERT_TRUE(line && line->layout() && line->layout()->count() >= 2);
        // The first item is the head in both directions, since a layout keeps its order of items
        // and mirrors only where they stand. widget() is null when an item is a spacer or another
        // layout, hence the check.
        QWidget *head = line->layout()->itemAt(0)->widget();
        ASSERT_NE(head, nullptr);
        // Measured from the nearer edges. Left to right, a head at 0 of width 100 and tabs at 112
        // give 12; right to left, tabs at 0 of width 200 and the head at 212 give 12 as well. One
        // formula for both would turn negative on one side.
        const int gap = rtl ? head->x() - (tabs->x() + tabs->width()) : tabs->x() - (head->x() + head->width());
        EXPECT_EQ(gap, qRound(w.tokens()->space(3)));
    }
}

// The spaces are kept in a file of a temporary directory. The directory is declared before sdk, so
// it is removed only after sdk is gone.
TEST(AdminHomeSidebar, SdkRowsCarryTheTag) {
    HomeWorld world;
    QTemporaryDir dir;
    SdkSpaces sdk;
    stelvane::testing::waitFor(sdk.load(std::make_shared<FileSdkKeep>(dir.filePath("sdk-spaces.json"))));
    // The key comes first in this pair while add() below takes the link first, so the two are
    // easily swapped. The id that add() gives back is the one used in the row's key and in the
    // place.
    auto [key, link] = makeSdkSpace("Shop", {});
    const QString id = stelvane::testing::waitFor(sdk.add(link, key, "Shop desk", {}));
    ConsoleWindow w("dark", 1, {900, 600});
    AdminHomeServices services = world.home();
    services.sdk = &sdk;
    auto *home = w.add(new AdminHome(services));
    w.show();
    QWidget *r = row(home, "admin-place-sdk-" + id);
    ASSERT_NE(r, nullptr);
    auto *chip = r->findChild<AdminChip *>();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->shownText(), "SDK");
    EXPECT_FALSE(r->findChild<brisomar::BrisomarPressable *>()->accessibleFacts().selected);
    home->choose({id, AdminKind::sdk});
    w.settle();
    // The row is looked up anew, as choosing may have replaced it; the pointer from before could
    // then point to a widget no longer in the sidebar.
    r = row(home, "admin-place-sdk-" + id);
    EXPECT_TRUE(r->findChild<brisomar::BrisomarPressable *>()->accessibleFacts().selected);
    stelvane::testing::waitFor(sdk.remove(id));
    home->refresh();
    EXPECT_EQ(home->shown(), AdminPlace::overview());
}

// The hosted relay's place shows while the network holds one, and opens the
// hosting page in the pane; without the relay it falls back to the overview.
// The sidebar widens with the text: at 150 % its caption and labels still fit.
TEST(AdminHomeSidebar, LargeTextFitsTheCaptionAndLabels) {
    // Runs the same sidebar at 100 and at 150 percent. The plain size is the control: a text cut
    // there would have nothing to do with scaling.
    HomeWorld world;
    world.space('5', "walks", quorvel::SpaceKind(quorvel::SpaceKind::Text));
    for (const char *percent : {"100", "150"}) {
        SCOPED_TRACE(percent);
        quorvel::AppState state;
        state.set("text_scale", percent);
        ConsoleWindow w("dark", 1, {1920, 1080});
        // The home sits in the text scale and that in the scope holding the state, which is how
        // the percent set above can reach its texts. state is declared before the window, so it is
        // still there when the scope goes.
        auto *scope = new quorvel::AppScope(&state);
        auto *scale = new quorvel::AppTextScale;
        auto *home = new AdminHome(world.home());
        w.theme_->setContent(scope);
        scope->setContent(scale);
        scale->refresh();
        scale->setContent(home);
        w.show();
        // Counts the texts found. Without it the loop would pass with nothing checked if the
        // caption or the label were worded differently or missing; a text shown twice also fails.
        int checked = 0;
        for (AdminText *t : home->sidebar()->findChildren<AdminText *>())
            if (t->text() == "STELVANE ADMIN" || t->text() == "Add a space by its link") {
                ++checked;
                EXPECT_FALSE(t->isCut()) << t->text().toStdString();
            }
        EXPECT_EQ(checked, 2);
    }
}

TEST(AdminHomeSidebar, HostRelayRowWhileARelayIsHosted) {
    HomeWorld world;
    quorvel::relay_host::testing::ScreensRelay relay;
    bool hosted = true;
    // Set before world.home() builds the services. The answer follows hosted at each call, so
    // flipping that flag and refreshing the home is all it takes to have the relay vanish.
    world.sources.hostedRelay = [&]() -> quorvel::relay_host::ManagedRelay * { return hosted ? &relay : nullptr; };
    quorvel::relay_host::RemoteRelays remotes(nullptr, [](const QString &) { return QString(); },
                                              [](const QString &, const QString &) {});
    quorvel::Circles circlesHere;
    // The maker holds references to locals of this test, so it must not stay registered once the
    // test has ended; the last line of the test sees to that.
    registerAdminPane(AdminKind::hosting,
                      [&](const AdminPaneInputs &) { return makeHostingPane(&relay, &remotes, &circlesHere); });
    ConsoleWindow w("dark", 1, {1100, 700});
    auto *home = w.add(new AdminHome(world.home()));
    w.show();
    QWidget *r = row(home, "admin-place-hosting");
    ASSERT_NE(r, nullptr);
    r->findChild<brisomar::BrisomarPressable *>()->activate();
    w.settle();
    EXPECT_EQ(home->pane()->objectName(), "admin-hosting-");
    auto *pane = home->pane()->findChild<quorvel::relay_host::HostRelayPane *>();
    ASSERT_NE(pane, nullptr);
    // The pane loads on its own after it is made, and what it shows depends on that, so the checks
    // on the wizard wait for loaded().
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return pane->loaded(); }, 2000));
    // Never set up: the wizard, and the other devices' section below it.
    EXPECT_EQ(pane->shown()->objectName(), "host-wizard");
    EXPECT_NE(home->pane()->findChild<QWidget *>("host-other-devices"), nullptr);
    EXPECT_TRUE(row(home, "admin-place-hosting")->findChild<brisomar::BrisomarPressable *>()->accessibleFacts().selected);
    // The hosting place is selected at this moment, so the refresh has to do two things: drop the
    // row and move the pane to the overview.
    hosted = false;
    home->refresh();
    EXPECT_EQ(home->shown(), AdminPlace::overview());
    EXPECT_EQ(row(home, "admin-place-hosting"), nullptr);
    // An empty maker takes the place of the one above. Left registered, a later test in the same
    // process that opens the hosting place would call it with references to objects that no longer
    // exist.
    registerAdminPane(AdminKind::hosting, {});
}

TEST(AdminHomePanes, RegisteredMakerOrPlaceholder) {
    HomeWorld world;
    std::vector<AdminPlace> asked;
    // Notes the place of each call, so the size of asked tells how often the maker ran: showing
    // the home on its overview must not call it, and one choice calls it once.
    registerAdminPane(AdminKind::people, [&](const AdminPaneInputs &in) {
        asked.push_back(in.place);
        auto *w = new QWidget;
        w->setProperty("madeBy", "people");
        return w;
    });
    ConsoleWindow w("dark", 1, {900, 600});
    auto *home = w.add(new AdminHome(world.home()));
    w.show();
    EXPECT_TRUE(home->pane()->property("madeBy").isNull()); // the overview has no maker here
    home->choose({QString(), AdminKind::people});
    EXPECT_EQ(home->pane()->property("madeBy").toString(), "people");
    // The maker gave its widget no object name, so the name seen here was put on it by the home.
    EXPECT_EQ(home->pane()->objectName(), "admin-people-");
    ASSERT_EQ(asked.size(), 1u);
    registerAdminPane(AdminKind::people, {});
    // Registering an empty maker counts as having none, so this both checks that rule and removes
    // the maker that refers to the local asked.
    EXPECT_FALSE(hasAdminPane(AdminKind::people));
}

// Walks one root through welcome, home, welcome and home again. At each checked stage one of the
// two is there and the other accessor, where it is asked, gives null.
TEST(AdminRootWelcome, WelcomeUntilSignedIn) {
    HomeWorld world;
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    ConsoleWindow w("dark", 1, {900, 700});
    auto *root = w.add(new AdminRoot(world.home(), &me, &account));
    w.show();
    EXPECT_FALSE(root->signedIn());
    ASSERT_NE(root->welcome(), nullptr);
    EXPECT_NE(root->findChild<QWidget *>("admin-sign-in"), nullptr);
    EXPECT_NE(root->findChild<QWidget *>("admin-sign-in-phone"), nullptr);
    EXPECT_EQ(root->home(), nullptr);
    // The footnote says what the console brings: its client's chats with friends too.
    auto *footnote = root->findChild<AdminText *>("admin-welcome-footnote");
    ASSERT_NE(footnote, nullptr);
    EXPECT_FALSE(footnote->text().contains("no messages from friends"));
    EXPECT_TRUE(footnote->text().contains("Open Stelvane")) << footnote->text().toStdString();

    // Signed in once both the username and the account's address are there.
    quorvel::AppState state;
    quorvel::AppMeStore store(state);
    me.start(&store, nullptr, {}, {});
    state.set("me_username", "ann");
    // Writing to the state alone is not relied on to tell the root; the test emits the signal
    // itself, which makes the root ask again whether someone is signed in.
    Q_EMIT me.changed();
    w.settle();
    EXPECT_EQ(root->home(), nullptr) << "no address yet";
    // The address lies in the account's own store and the username in the app state, so each half
    // is written in its own place and announced by its own object.
    account.store().set("acct_address", "0x52908400098527886E0F7030069857D2E4169EE7");
    Q_EMIT account.changed();
    w.settle();
    ASSERT_NE(root->home(), nullptr);
    EXPECT_EQ(root->welcome(), nullptr);
    EXPECT_NE(root->findChild<QWidget *>("admin-account-card"), nullptr);
    EXPECT_EQ(root->findChild<AdminText *>("admin-account-name")->text(), "@ann");
    EXPECT_NE(root->findChild<QWidget *>("admin-place-overview"), nullptr);
    EXPECT_EQ(root->home()->pane()->objectName(), "admin-overview-");

    // Signing out shows the welcome; coming back starts at the overview.
    root->home()->choose({QString(), AdminKind::people});
    // An empty username is enough to count as signed out. The address stays in its store, so
    // putting the name back is all that is needed to return.
    state.set("me_username", "");
    Q_EMIT me.changed();
    w.settle();
    EXPECT_NE(root->welcome(), nullptr);
    state.set("me_username", "ann");
    Q_EMIT me.changed();
    w.settle();
    ASSERT_NE(root->home(), nullptr);
    // People was chosen before signing out. Checking chosen() and not just shown() makes sure that
    // the old choice is gone, rather than hidden behind a fallback.
    EXPECT_EQ(root->home()->chosen(), AdminPlace::overview());
}

// The welcome says its texts in the interface's language, anew when it changes.
TEST(AdminRootWelcome, TheWelcomeIsSaidInTheInterfacesLanguage) {
    const quorvel::settings_screens::Words::AssetReader tables = [](QString path) -> QCoro::Task<QByteArray> {
        if (path.endsWith(QStringLiteral("app_de.arb")))
            co_return QByteArray(R"({"signIn": "Bei deinem Konto anmelden"})");
        co_return QByteArray(R"({"signIn": "Sign in to your account"})");
    };
    quorvel::settings_screens::Words words(tables, QStringLiteral("en"));
    words.install();
    HomeWorld world;
    AdminHomeServices services = world.home();
    services.words = &words;
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    ConsoleWindow w("dark", 1, {900, 700});
    auto *root = w.add(new AdminRoot(services, &me, &account));
    w.show();
    // Goes through root->welcome() at each call, so the poll follows a welcome made anew. Without
    // a welcome or a button it gives an empty string, which matches neither language.
    auto signIn = [&] {
        // The welcome shown now (one said before may wait to be deleted).
        QWidget *welcome = root->welcome();
        auto *b = welcome ? welcome->findChild<quorvel::PairButton *>("admin-sign-in") : nullptr;
        return b ? b->shownLabel() : QString();
    };
    EXPECT_EQ(signIn(), "Sign in to your account");
    stelvane::testing::waitFor(words.use(QStringLiteral("de")));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return signIn() == "Bei deinem Konto anmelden"; }));
    ASSERT_NE(root->welcome(), nullptr);
    EXPECT_TRUE(root->welcome()->isVisible());
    stelvane::testing::waitFor(words.use(QStringLiteral("en")));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return signIn() == "Sign in to your account"; }));
}

TEST(AdminRootWelcome, SignOutAsksFirstAndClosesOnAPressOutside) {
    HomeWorld world;
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    ConsoleWindow w("dark", 1, {900, 700});
    auto *home = w.add(new AdminHome(world.home(), nullptr, &me));
    w.show();
    auto *out = home->sidebar()->findChild<QAbstractButton *>("admin-sign-out");
    ASSERT_NE(out, nullptr);
    // The question is opened directly with the button as its anchor, so the test is about the
    // sheet and does not depend on how the home handles a press of that button.
    quorvel::askSignOut(out, &account);
    w.settle();
    // A QPointer turns null when its widget is deleted. The sheet goes during the wait below,
    // where a plain pointer would be left dangling.
    QPointer<QWidget> question = w.window.findChild<QWidget *>("choice-sheet");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->findChild<QLabel *>("choice-sheet-title")->text(), "Sign out of this computer?");
    EXPECT_NE(question->findChild<QWidget *>("choice-0"), nullptr);
    EXPECT_NE(question->findChild<QWidget *>("choice-1"), nullptr);
    QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(2, 2));
    // The sheet slides away, then goes.
    EXPECT_TRUE(stelvane::testing::pumpUntil(
        [&] {
            // Qt keeps a deleteLater() waiting for control to return to the loop it was posted
            // from, which pumping from inside a test may not do. The pending deletions are
            // therefore sent by hand at each turn.
            w.settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !question || !question->isVisible();
        },
        2000))
        << "a press outside closes it";
    EXPECT_FALSE(account.signedIn());
}

TEST(AdminClientRoot, TypographyIsMadeOncePerSet) {
    // Both are taken as references and their addresses compared: equal contents would also pass if
    // the set were built at each call, the same address does not.
    const auto &a = quorvelTypography("system");
    const auto &b = quorvelTypography("system");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.features, QStringList({"cv11", "ss01"}));
    EXPECT_TRUE(a.fallbacks.isEmpty());
}

// Both roots lay out in the words' direction, the pages deep inside them
// too, and follow a change of language; each carries its colour.
TEST(AdminClientRoot, RootsFollowTheWordsDirection) {
    // The table is empty for each language, so the direction can come only from the language
    // chosen, not from a word in the table.
    const quorvel::settings_screens::Words::AssetReader tables = [](QString) -> QCoro::Task<QByteArray> {
        co_return QByteArray("{}");
    };
    quorvel::Sms phone;
    quorvel::AppState state(phone);
    for (const bool console : {true, false}) {
        SCOPED_TRACE(console ? "console" : "client");
        quorvel::settings_screens::Words words(tables, QStringLiteral("en"));
        auto *home = new QWidget;
        auto *page = new QWidget(home);
        QWidget *root = nullptr;
        if (console) {
            AdminHomeServices services;
            services.words = &words;
            root = new AdminApp(&state, brisomar::shippedSheet(), services);
            // AdminApp makes its own pages, so the spare home goes here and takes its child page
            // with it. page points to a deleted widget until the next line sets it to the
            // console's AdminRoot.
            delete home;
            page = root->findChild<AdminRoot *>();
            EXPECT_EQ(root->property("applicationColour").value<QColor>(), QColor(0x8F, 0xC1, 0xE3));
        } else {
            ClientServices services;
            services.words = &words;
            root = new RovorirAdezizariApp(&state, brisomar::shippedSheet(), home, nullptr, services);
            EXPECT_EQ(root->property("applicationColour").value<QColor>(), QColor(0x4F, 0x5B, 0xD5));
            EXPECT_EQ(root->windowTitle(), "Stelvane");
        }
        ASSERT_NE(page, nullptr);
        // The root has no parent and needs an owner. Being declared after words, it is destroyed
        // first, while the words it refers to still exist.
        std::unique_ptr<QWidget> owned(root);
        EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight);
        // The start is English, so the directions run left, right, left, right: each step is a
        // real change, and the German one shows that the way back works too.
        for (const auto &[language, direction] :
             {std::pair{"fa", Qt::RightToLeft}, std::pair{"de", Qt::LeftToRight}, std::pair{"ur", Qt::RightToLeft}}) {
            stelvane::testing::waitFor(words.use(QString::fromLatin1(language)));
            EXPECT_EQ(root->layoutDirection(), direction) << language;
            EXPECT_EQ(page->layoutDirection(), direction) << language;
        }
    }
}

TEST(AdminClientRoot, RetroSegmentDownAndInk) {
    ConsoleWindow w;
    brisomar::SegmentLook look;
    look.text = "Day";
    look.selected = true;
    look.disabled = true;
    auto *selectedOff = w.add(new RetroSegment(look));
    // look is used again for the second segment, so the test counts on the first one having kept
    // its own copy. Together they show that a disabled segment stays down when selected but does
    // not go down when pressed.
    look.selected = false;
    look.pressed = true;
    auto *pressedOff = w.add(new RetroSegment(look));
    w.show();
    const auto palette = brisomar::DialupColors::of(*w.tokens());
    EXPECT_TRUE(selectedOff->down());
    EXPECT_EQ(selectedOff->ink(), palette.ink4);
    EXPECT_FALSE(pressedOff->down());
}

// A focused segment's ring stands whole inside it: its top and bottom rows
// show as well as its sides.
TEST(AdminClientRoot, RetroSegmentRingStandsWhole) {
    ConsoleWindow w;
    brisomar::SegmentLook look;
    look.text = "Day";
    auto *plain = w.add(new RetroSegment(look));
    look.focused = true;
    auto *focused = w.add(new RetroSegment(look));
    w.show();
    // Two segments that differ only in focus are compared, so whatever differs between the
    // pictures belongs to the focus.
    const QImage before = plain->grab().toImage(), after = focused->grab().toImage();
    ASSERT_EQ(before.size(), after.size());
    const QRgb ink = brisomar::DialupColors::of(*w.tokens()).onChrome.rgb();
    const int mid = after.width() / 2;
    int top = -1, bottom = -1;
    // Walks down the middle column. A pixel counts if it has the ring's ink and differs from the
    // unfocused picture, which leaves out words drawn in that same ink. In a picture 32 high with
    // hits in rows 3 and 28, top is 3 and bottom 28; with the upper row alone both would be 3 and
    // the last check would fail.
    for (int y = 0; y < after.height(); ++y)
        if (QColor(after.pixel(mid, y)).rgb() == ink && after.pixel(mid, y) != before.pixel(mid, y)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    ASSERT_GE(top, 0) << "no ring over the segment's words";
    EXPECT_LT(top, after.height() / 2);
    EXPECT_GT(bottom, after.height() / 2) << "the ring's bottom is cut off";
}

} // namespace
} // namespace stelvane::admin
