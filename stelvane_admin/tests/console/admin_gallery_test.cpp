// Renders the console's kit, frame and home from fixtures through the
// console's real root and look, in every gallery look (light and dark, 1x
// and 2x, 150 % text, right to left), to PNG files for people to look at.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_frame.h"
#include "stelvane_admin/handover_pages.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/sdk_spaces.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_panes.h"
#include "stelvane_admin/panes/hosting_pane.h"
#include "stelvane_admin/panes/pane_parts.h"

#include "../common/app_gallery.h"
#include "../common/signed_in_profile.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_screens/account/sign_in_screen.h"
#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/circles/settings/circle_settings_sidebar.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/tests/relay_host/host_screens_fixture.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLineEdit>
#include <QDateTime>
#include <QTemporaryDir>

#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::AppShot;
using testing::galleryLooks;
using testing::ShotLook;
namespace lucide = stelvane::icons::lucide;

const QColor kGalleryBlue("#8FC1E3");
const QColor kGalleryGold("#F2C14E");
const QColor kGalleryRed("#F2766B");

// Puts the items side by side in the order given. The row becomes their parent as they are added,
// so a caller only has to hand the row itself to a layout for the whole group to be owned and
// deleted with it.
QWidget *galleryRowOf(std::vector<QWidget *> items) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    for (QWidget *i : items)
        h->addWidget(i);
    // The stretch takes the spare width, so the items keep their own widths at the start edge
    // instead of spreading over the row.
    h->addStretch();
    return w;
}

// Adds samples of the kit's pieces to the column, top to bottom. Buttons that should look usable
// get an action that does nothing; "Not in this build" gets no action at all, so the picture shows
// both cases. The column must already be laid on a widget, which then owns the pieces.
void fillKit(QVBoxLayout *column) {
    auto add = [column](QWidget *x) { column->addWidget(x); };
    add(new AdminPlaceHead({.icon = lucide::users, .color = kGalleryBlue, .title = "Night Owls",
                              .subtitle = "4 spaces · 128 people. The circle's own settings open beside it, with its "
                                          "roles, bans and invites.",
                              .button = new AdminButton({.label = "Settings", .icon = lucide::settings, .action = [] {}})}));
    add(galleryRowOf({new AdminChip("sdk", kGalleryGold), new AdminChip("owner", kGalleryBlue),
                        new AdminChip("banned", kGalleryRed), new AdminDisc(lucide::layoutGrid, kGalleryBlue, 22, 13),
                        new AdminDisc(lucide::code, kGalleryGold, 30), new AdminDisc(lucide::shieldCheck, kGalleryBlue, 30)}));
    // Buttons side by side stand as the panes put them: in lines that wrap
    // where the text is too large for one.
    add(new WrapRow({new AdminButton({.label = "Add", .icon = lucide::plus, .filled = true, .action = [] {}}),
                     new AdminButton({.label = "Copy HTML", .icon = lucide::code, .color = kGalleryGold,
                                      .action = [] {}}),
                     new AdminButton({.label = "Ban", .color = kGalleryRed, .action = [] {}}),
                     new AdminButton({.label = "Not in this build"})},
                    10));
    auto *stats = galleryRowOf({new AdminStat(lucide::users, kGalleryBlue, "1,204", "Members", "12 here now"),
                                new AdminStat(lucide::messageSquare, kGalleryGold, "38", "Spaces")});
    add(new AdminPanel("Circles", stats, [](const brisomar::Tokens &) { return Insets{}; },
                         AdminPanel::trailingText("2")));
    auto *rows = new QWidget;
    auto *v = new QVBoxLayout(rows);
    v->setContentsMargins(0, 0, 0, 0);
    // No spacing and no margins, so the two rows meet edge to edge inside the card and a gap in
    // the picture can only come from the rows themselves.
    v->setSpacing(0);
    v->addWidget(new AdminRow(new AdminCardHead(lucide::users, kGalleryBlue, "Ann Lee", "Member of 2 circles"), [] {},
                              "Ann Lee"));
    v->addWidget(new AdminRow(new AdminCardHead(lucide::users, kGalleryBlue, "bob", "Banned from Night Owls"), [] {},
                              "bob", true));
    add(new AdminCard(rows, [](const brisomar::Tokens &) { return Insets{}; }));
    add(new AdminNote("Bans take effect at once and the circle's key is renewed, so a banned person can't read "
                        "what comes after.", lucide::info));
    add(new BlueprintDashed(new AdminNote("A dashed box")));
}

TEST(AdminGallery, Kit) {
    for (const ShotLook &look : galleryLooks(QSize(560, 720))) {
        // A shot and its widgets are made anew for every look, so nothing from one look's theme,
        // scale or direction carries over into the next picture.
        AppShot shot(look);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(12);
        fillKit(column);
        // Spare height goes below the last piece; without the stretch the pieces would share it
        // and stand apart by a different amount in each look.
        column->addStretch();
        shot.put(content);
        shot.show();
        // Holds both ways: with a gallery folder set the picture must have been written, and with
        // none set no file may be there. A plain check that the file exists would fail on a run
        // that only checks the shots.
        EXPECT_EQ(QFileInfo::exists(shot.save(QStringLiteral("kit"))), !stelvane::testing::galleryFolder().isEmpty());
    }
}

TEST(AdminGallery, FramedPageAndEmpty) {
    for (const ShotLook &look : galleryLooks(QSize(800, 600))) {
        AppShot shot(look);
        auto *page = new QWidget;
        auto *v = new QVBoxLayout(page);
        v->addWidget(new AdminEmpty("This place isn't in this build.", lucide::info));
        shot.put(new AdminFramedPage(page), false);
        shot.show();
        shot.save(QStringLiteral("framed"));
    }
}

// Two circles, spaces of each kind and an SDK space, read by the home.
struct GalleryWorld {
    std::vector<quorvel::Circle> circles;
    std::vector<quorvel::VoiceChannel> spaces;
    // Declared before sdk, so it is destroyed after it: the folder holding the SDK list's file is
    // still there for as long as sdk lives.
    QTemporaryDir dir;
    SdkSpaces sdk;
    // The functions put in here hold this, so a world must outlive the homes made on it. It can't
    // be copied or moved either, since its profile forbids copying.
    AdminSources sources;
    GalleryWorld() {
        auto circle = [&](char c, const QString &name, const QString &hue, const QString &icon) {
            quorvel::Circle x;
            // A seed is one letter 64 times over, so a test can name a circle without looking it
            // up: QString(64, 'a') is Night Owls and 'b' is Garden Club. The spaces take the
            // digits '1' to '4', which keeps their seeds apart from the circles'.
            x.seed = QString(64, QLatin1Char(c));
            x.manifest.name = name;
            x.manifest.hue = hue;
            x.manifest.icon = icon;
            circles.push_back(x);
        };
        circle('a', "Night Owls", "indigo", "moon");
        circle('b', "Garden Club with a rather long name", "green", "leaf");
        auto space = [&](char c, const QString &name, quorvel::SpaceKind::Id kind) {
            quorvel::VoiceChannel v;
            v.seed = QString(64, QLatin1Char(c));
            v.name = name;
            v.mine = true;
            v.kind = quorvel::SpaceKind(kind);
            spaces.push_back(v);
        };
        space('1', "Evening call", quorvel::SpaceKind::Voice);
        space('2', "Notes", quorvel::SpaceKind::Text);
        space('3', "Shared files", quorvel::SpaceKind::Files);
        space('4', "Open floor", quorvel::SpaceKind::Open);
        // Answers with a copy of the list as it stands at the call, so a circle added to the world
        // later is seen the next time the home asks.
        sources.circles = [this] { return circles; };
        sources.canEdit = [](const quorvel::Circle &) { return true; };
        sources.can = [](const quorvel::Circle &, quorvel::CirclePerm) { return true; };
        sources.seenIn = [](const quorvel::Circle &) { return std::map<QString, QString>{}; };
        sources.people = [](const quorvel::Circle &) { return std::vector<quorvel::CirclePerson>{}; };
        sources.me = [] { return std::optional<QString>(QString(32, 'a')); };
        sources.spaces = [this] { return spaces; };
        sources.presentCount = [](const quorvel::Circle &c) {
            // Night Owls, whose seed starts with 'a', has three people present; Garden Club has no
            // count at all, which is not the same as zero. The 3 is wrapped in an optional because
            // a plain int and nullopt have no common type for the two branches.
            return c.seed.startsWith('a') ? std::optional<int>(3) : std::nullopt;
        };
        // The load is waited for before the add, so the new space joins a list that is already
        // read from its file.
        stelvane::testing::waitFor(sdk.load(std::make_shared<FileSdkKeep>(dir.filePath("sdk-spaces.json"))));
        auto [key, link] = makeSdkSpace("Shop chat", {});
        // Mind the order: makeSdkSpace gives the key first and the link second, while add takes
        // the link first.
        stelvane::testing::waitFor(sdk.add(link, key, "Shop desk", {}));
    }
    // The profile the home's account card names, as once signed in.
    testing::SignedInProfile profile;
    // What a home on this world is given.
    AdminHomeServices home() { return {sources, std::make_shared<const HostedScreens>(), &profile.me, {}, &sdk}; }
};

TEST(AdminGallery, HomeWithSidebar) {
    GalleryWorld world;
    for (const ShotLook &look : galleryLooks()) {
        AppShot shot(look);
        auto *home = shot.put(new AdminHome(world.home()));
        shot.show();
        // The seed picks Night Owls, the circle with a present count, so the picture shows a
        // circle's pane instead of the overview a new home opens on.
        home->choose({QString(64, 'a'), AdminKind::circle});
        shot.save(QStringLiteral("home"));
    }
}

// The home's overview: each count's figure stands at the start edge, under its
// caption, in either direction.
TEST(AdminGallery, HomeOverviewFiguresStandUnderTheirCaptions) {
    GalleryWorld world;
    for (const ShotLook &look : galleryLooks()) {
        AppShot shot(look);
        auto *home = shot.put(new AdminHome(world.home()));
        shot.show();
        const QList<AdminStat *> stats = home->findChildren<AdminStat *>();
        // Pins the number of counts on the overview. Adding or removing one there means changing
        // this figure; the check also keeps the loop below from passing on an empty list.
        ASSERT_EQ(stats.size(), 5) << look.name().toStdString();
        for (AdminStat *stat : stats) {
            // The caption is found by leaving out the others: the figure by its pointer, the note
            // by its object name, and then the first text that remains. For a stat reading
            // "1,204", "Members", "12 here now" that leaves "Members".
            AdminText *caption = nullptr;
            for (AdminText *t : stat->findChildren<AdminText *>())
                if (t != stat->figurePiece() && t->objectName() != u"admin-stat-note" && !caption)
                    caption = t;
            ASSERT_TRUE(caption);
            // Both rectangles are mapped to the stat's own coordinates, so their edges can be
            // compared even if the two texts sit in different parents.
            const QRect figure(stat->figurePiece()->mapTo(stat, QPoint(0, 0)), stat->figurePiece()->size());
            const QRect words(caption->mapTo(stat, QPoint(0, 0)), caption->size());
            // The start edge is the right one in a right-to-left look. With the caption's right
            // edge at 90, a figure ending at 90 or beyond passes and one ending at 80 fails; left
            // to right the same test is made on the left edges.
            if (look.rtl)
                EXPECT_GE(figure.right(), words.right()) << stat->objectName().toStdString();
            else
                EXPECT_LE(figure.left(), words.left()) << stat->objectName().toStdString();
            // Only the figure's place follows the look. Its own text direction stays left to
            // right, in right-to-left looks too.
            EXPECT_EQ(stat->figurePiece()->style().direction, Qt::LeftToRight);
        }
        shot.save(QStringLiteral("home-overview"));
    }
}

// A relay hosted here that runs, with a minute of traffic and two relays of
// other devices paired.
void galleryHostedRelay(quorvel::relay_host::testing::ScreensRelay &r) {
    namespace rh = quorvel::relay_host;
    // A 64-bit constant, because the products below don't fit in 32 bits: 500 * G is
    // 500,000,000,000.
    constexpr qint64 G = 1000000000LL;
    r.isOn = true;
    r.hostState = rh::HostState::up;
    // Counted back from now, 7,500 seconds, so the relay has been up for 2 hours and 5 minutes on
    // whatever day the pictures are drawn.
    r.since = QDateTime::currentDateTime().addSecs(-2 * 3600 - 5 * 60);
    r.via = {rh::ViaKind::stays, std::nullopt, std::nullopt};
    rh::RelayStats st;
    // Sixty samples of two waves with different periods, so the lines are easy to tell apart. The
    // first value swings between 100,000 and 500,000 and the second between 90,000 and 270,000, so
    // neither goes below zero; the first sample is 300,000 and 270,000.
    for (int i = 0; i < 60; ++i)
        st.minute.push_back({qint64(300000 + 200000 * std::sin(i / 5.0)), qint64(180000 + 90000 * std::cos(i / 7.0))});
    // The current rates are the last sample's, so the figures agree with the end of the graph.
    // This has to come after the loop, as back() needs a list that isn't empty.
    st.up = st.minute.back().first;
    st.down = st.minute.back().second;
    st.monthUp = 12 * G;
    st.monthDown = 9 * G;
    // The same 20 * G goes to screensLimits at the end; change the two together or the snapshot
    // and the stored limits disagree.
    st.given = 20 * G;
    st.historyBytes = 2 * G;
    st.filesBytes = 3 * G;
    st.driveFree = 180 * G;
    st.driveTotal = 500 * G;
    st.connections = 6;
    st.hopsNow = 1;
    st.hopsAll = 40;
    r.snapshot = st;
    r.stored = quorvel::relay_host::testing::screensLimits(20 * G);
}

TEST(AdminGallery, HostRelayPlace) {
    GalleryWorld world;
    quorvel::relay_host::testing::ScreensRelay relay;
    quorvel::Circles circlesHere;
    galleryHostedRelay(relay);
    // Set before the loop because home() hands out a copy of sources: a home made earlier wouldn't
    // have it. The return type is written out to turn the fixture's pointer into one to
    // ManagedRelay.
    world.sources.hostedRelay = [&]() -> quorvel::relay_host::ManagedRelay * { return &relay; };
    const QString paired = QStringLiteral(R"([{"relay":"0123456789abcdef0123456789abcdef","label":"Home server"},)"
                                          R"({"relay":"fedcba9876543210fedcba9876543210","label":"Office mini PC"}])");
    // Nothing is kept between runs: the first function answers with the same two paired relays
    // whatever it is asked for, and the second drops what it is given.
    quorvel::relay_host::RemoteRelays remotes(nullptr, [paired](const QString &) { return paired; },
                                              [](const QString &, const QString &) {});
    // The function refers to this test's own relay, remotes and circles, so it may only stay
    // registered while they live; the last line of the test takes it back.
    registerAdminPane(AdminKind::hosting, [&](const AdminPaneInputs &) { return makeHostingPane(&relay, &remotes, &circlesHere); });
    for (const ShotLook &look : galleryLooks(QSize(1280, 820))) {
        AppShot shot(look);
        auto *home = shot.put(new AdminHome(world.home()));
        shot.show();
        home->choose({QString(), AdminKind::hosting});
        // The condition is never true, so this is a wait of the full 150 with events handled
        // meanwhile, not a wait for something in particular.
        stelvane::testing::pumpUntil([] { return false; }, 150); // limits, drives and rebuilds land
        shot.save(QStringLiteral("hosting"));
        // Scrolled down to the relay app and the other devices.
        if (auto *scroll = home->pane()->findChild<QScrollArea *>("host-page-scroll")) {
            // Done after the first picture, when the page has been laid out and the bar's maximum
            // is known. If no scroll area has that name, this second picture is left out and the
            // test goes on.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            shot.save(QStringLiteral("hosting-end"));
        }
    }
    // Puts an empty function in place of the one that refers to the locals above. An ASSERT added
    // to the loop would return before this line and leave it registered for later tests.
    registerAdminPane(AdminKind::hosting, {});
}

TEST(AdminGallery, SignInPage) {
    // me and account stand outside the loop and before the shots, so they outlive the pages that
    // are given a pointer to the account.
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    for (const ShotLook &look : galleryLooks()) {
        AppShot shot(look);
        auto *page = new quorvel::SignInScreen(quorvel::SignInWay::account, &account);
        shot.put(new AdminFramedPage(page), false);
        shot.show();
        shot.save(QStringLiteral("sign-in"));
        // A submit with the password left empty says so under the fields.
        page->usernameField()->setText(QStringLiteral("alice"));
        page->submit();
        shot.save(QStringLiteral("sign-in-empty-password"));
    }
}

// The phone way: as it opens, and asked to text a code with no number typed.
TEST(AdminGallery, SignInByPhonePage) {
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    for (const ShotLook &look : galleryLooks()) {
        AppShot shot(look);
        auto *page = new quorvel::SignInScreen(quorvel::SignInWay::phone, &account);
        shot.put(new AdminFramedPage(page), false);
        shot.show();
        shot.save(QStringLiteral("sign-in-phone"));
        // The name is filled in so that the number is the thing left missing when the page is
        // submitted.
        page->usernameField()->setText(QStringLiteral("alice"));
        page->submit();
        shot.settle();
        // Checks that the page says something, not its exact words, so the text can be reworded
        // without touching this test.
        EXPECT_FALSE(page->problem().isEmpty());
        shot.save(QStringLiteral("sign-in-phone-no-number"));
    }
}

// Signing up with Discord: as it opens, with no browser to open, and with no
// relay to ask.
TEST(AdminGallery, SignUpWithDiscordPage) {
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    for (const ShotLook &look : galleryLooks()) {
        AppShot shot(look);
        // The empty last argument means no function to open a browser with, which is what leads to
        // the message checked below.
        auto *page = new DiscordSignUpPage(&account, &me, {});
        shot.put(new AdminFramedPage(page), false);
        shot.show();
        shot.save(QStringLiteral("sign-up-discord"));
        page->goButton()->click();
        shot.settle();
        ASSERT_EQ(page->problem(), QStringLiteral("No browser could be opened."));
        shot.save(QStringLiteral("sign-up-discord-no-browser"));
        // This opener answers that it succeeded without opening anything, so the page gets past
        // the browser step and on to the relay, where it fails in the other way to be pictured.
        auto *asking = new DiscordSignUpPage(&account, &me, [](QString) -> QCoro::Task<bool> { co_return true; });
        shot.put(new AdminFramedPage(asking), false);
        shot.show();
        asking->goButton()->click();
        // The answer comes through coroutines, so one settle may not be enough: frames and events
        // are run again and again until the page has a problem to show.
        stelvane::testing::pumpUntil([&] {
            shot.settle();
            return !asking->problem().isEmpty();
        });
        shot.save(QStringLiteral("sign-up-discord-no-relay"));
    }
}

TEST(AdminGallery, SignOutQuestion) {
    quorvel::Me me;
    quorvel::Account account(me, nullptr);
    for (const ShotLook &look : galleryLooks(QSize(900, 600))) {
        AppShot shot(look);
        // An empty widget, there only to give the question something in the window to be asked
        // from.
        auto *from = shot.put(new QWidget);
        shot.show();
        quorvel::askSignOut(from, &account);
        // The sheet slides in, then stands.
        QWidget *sheet = nullptr;
        // The sheet is looked up afresh on each pass, from the window and not from the asking
        // widget, and counts only once it is visible.
        stelvane::testing::pumpUntil(
            [&] {
                shot.settle();
                sheet = shot.window.findChild<QWidget *>("choice-sheet");
                return sheet && sheet->isVisible();
            },
            2000);
        ASSERT_NE(sheet, nullptr);
        // The condition is always false, so this runs frames for the full 400 and lets the slide
        // end; a picture taken as soon as the sheet is visible could catch it halfway.
        stelvane::testing::staysFalse([&] { shot.settle(); return false; }, 400);
        shot.save(QStringLiteral("sign-out"));
    }
}

// The welcome as the console starts: the root page itself.
TEST(AdminGallery, Welcome) {
    for (const ShotLook &look : galleryLooks()) {
        AppShot shot(look);
        shot.show();
        shot.save(QStringLiteral("welcome"));
    }
}

// The welcome after another device removed this one: it says why.
TEST(AdminGallery, WelcomeAfterARemoval) {
    for (const ShotLook &look : galleryLooks()) {
        // Made anew for each look, unlike in the sign-in tests, so every console starts with an
        // account that holds just the removal note.
        quorvel::Me me;
        quorvel::Account account(me, nullptr);
        // Set before the shot is made, so the note is already there however early the root page
        // reads it.
        account.store().set(QStringLiteral("acct_note"), QStringLiteral("removed"));
        AppShot shot(look, [&](AdminHomeServices &home) {
            home.me = &me;
            home.account = &account;
        });
        shot.show();
        // Checked before saving, so an ordinary welcome can't be saved under the name of this one.
        ASSERT_NE(shot.window.findChild<QWidget *>(QStringLiteral("admin-signed-out-why")), nullptr);
        shot.save(QStringLiteral("welcome-removed"));
    }
}

TEST(AdminGallery, CircleSettingsSidebar) {
    quorvel::Circle circle;
    circle.seed = QString(64, 'c');
    circle.manifest.name = "Night Owls";
    circle.manifest.hue = "indigo";
    circle.manifest.icon = "moon";
    circle.manifest.spaces = {quorvel::CircleSpace::make("Lounge", 0), quorvel::CircleSpace::make("Stage", 1)};
    namespace cs = quorvel::circle_settings;
    quorvel::CircleSettingsSidebarInputs in;
    in.circle = circle;
    // Has to be one of the sections in shown below, or the picture would have no selected row.
    in.selected = cs::Section::roles;
    // Only a number: the sidebar is given no list of people to count.
    in.people = 12;
    in.shown = {cs::infoOf(cs::Section::overview), cs::infoOf(cs::Section::roles), cs::infoOf(cs::Section::plugins),
                cs::infoOf(cs::Section::members), cs::infoOf(cs::Section::invite)};
    in.pick = [](cs::Section) {};
    in.leave = [] {};
    for (const ShotLook &look : galleryLooks(QSize(280, 560))) {
        AppShot shot(look);
        // The inputs are built once and reused; only the sidebar is new for each look.
        shot.put(new quorvel::CircleSettingsSidebar(in));
        shot.show();
        shot.save(QStringLiteral("circle-settings-sidebar"));
    }
}

} // namespace
} // namespace stelvane::admin
