// The call page over a real call on a loopback relay: the page holds the
// space open while it lives, follows the call, puts a recording's line
// over it, and the full page closes when the call ends while an embedded
// one stays.
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/plugins/plugin_fakes.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/call_float.h"
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/call_pictures.h"
#include "quorvel_screens/calls/call_pin.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/calls/space_call/call_plugins.h"
#include "quorvel_screens/recordings/recording_banner.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/hangout_stage.h"
#include "quorvel_screens/calls/space_call/call_controls.h"
#include "quorvel_screens/calls/space_call/call_videos.h"
#include "quorvel_screens/calls/space_call/open_floor.h"
#include "quorvel_messaging/calls/call_recorder.h"
#include "quorvel_messaging/calls/call_wait.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/spaces/space_history.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_view/navigator.h"


#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QPushButton>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

using CallPageLive = space_call_testing::LiveCall;

TEST_F(CallPageLive, TheFullPageFollowsTheCallAndClosesWhenItEnds) {
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto *nav = ui.add(new stelvane::view::Navigator(new QWidget));
    nav->setMinimumSize(480, 640);
    ui.show();
    EXPECT_FALSE(space_design::openSpaceCall(nav->current()->page(), services())) << "no call yet";
    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(voice->liveCall());
    SpaceCallServices inShell = services();
    inShell.inShell = [](const QWidget *) { return true; };
    EXPECT_FALSE(space_design::openSpaceCall(nav->current()->page(), inShell));
    ASSERT_TRUE(space_design::openSpaceCall(nav->current()->page(), services()));
    QPointer<SpaceCallPage> page;
    ASSERT_TRUE(pumpUntil([&] {
        page = nav->findChild<SpaceCallPage *>();
        return page && page->design() && page->isVisible();
    }, 5000));
    const QString title = page->design()->findChild<QWidget *>("tg-title")->accessibleName();
    EXPECT_TRUE(title.startsWith("Hall, ")) << title.toStdString();

    // A recording puts its line over the call from the next frame on.
    EXPECT_FALSE(page->banners()->shown());
    voice->liveCall()->recordingId = QStringLiteral("r1");
    Q_EMIT voice->liveCall()->changed();
    ASSERT_TRUE(pumpUntil([&] { return page->banners()->shown(); }, 5000));
    EXPECT_NE(page->banners()->findChild<recordings::RecordingBanner *>(), nullptr);

    waitFor(voice->leave(), 10000);
    ASSERT_TRUE(pumpUntil([&] { return !page; }, 5000)) << "the full page pops itself and goes";
}

TEST_F(CallPageLive, AnEmbeddedPageStaysAndShowsNothingOnceTheCallEnds) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(voice->liveCall());
    const int before = voice->holdsOf(hall.seed);
    {
        // The page holds the space open while it lives.
        SpaceCallPage held(services(), false, true);
        EXPECT_EQ(voice->holdsOf(hall.seed), before + 1);
        EXPECT_TRUE(held.held().has_value());
    }
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(voice->holdsOf(hall.seed), before);
    auto *page = ui.add(new SpaceCallPage(services(), true, true));
    page->setMinimumSize(600, 400);
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return page->design() != nullptr; }, 5000));
    EXPECT_EQ(page->design()->call().me().id, "me");
    EXPECT_TRUE(page->design()->call().chatBelow);
    EXPECT_FALSE(page->design()->call().minimize) << "beside the chat there is no close";
    waitFor(voice->leave(), 10000);
    ASSERT_TRUE(pumpUntil([&] { return page->design() == nullptr; }, 5000));
    EXPECT_TRUE(page->isVisible());
}

// The page looks at the call each second for what no signal tells: a
// steady call's design stays as it was made, while a mute set without a
// word still shows at the next look.
TEST_F(CallPageLive, ASteadyCallIsNotMadeAgainEachSecondWhileAQuietChangeStillShows) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(voice->liveCall());
    auto *page = ui.add(new SpaceCallPage(services(), true, true));
    page->setMinimumSize(900, 600);
    ui.show();
    const auto micTitle = [&] {
        auto *mic = page->design() ? page->design()->findChild<space_design::MicButton *>() : nullptr;
        return mic ? mic->state().title : QString();
    };
    ASSERT_TRUE(pumpUntil([&] { return micTitle() == u"Mic on"; }, 5000)) << micTitle().toStdString();
    // Joining's own changes settle (later on a loaded machine): the call is
    // no longer connecting, and the panel stays one and the same for 1.5 s.
    ASSERT_TRUE(pumpUntil([&] { return !page->design()->call().wait; }, 10000)) << page->design()->call().wait.value_or(QString()).toStdString();
    QPointer<QWidget> panel = page->design()->voicePanel();
    QElapsedTimer steady;
    steady.start();
    pumpUntil([&] {
        if (page->design()->voicePanel() != panel) {
            panel = page->design()->voicePanel();
            steady.restart();
        }
        return steady.elapsed() >= 1500;
    }, 10000);
    pumpUntil([] { return false; }, 3500); // three looks and more
    EXPECT_TRUE(panel && page->design()->voicePanel() == panel) << "made again with nothing new to draw";

    voice->liveCall()->muted = true;
    EXPECT_TRUE(pumpUntil([&] { return micTitle() == u"Muted"; }, 5000)) << micTitle().toStdString();
}

TEST_F(CallPageLive, LivePeopleFollowTheRunningCall) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *people = ui.add(new LiveCallPeople(voice.get(), CallLayout::grid, false, {}));
    ui.show();
    EXPECT_EQ(people->people(), nullptr);
    EXPECT_EQ(people->sizeHint(), QSize(0, 0)) << "an empty box without a call";
    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(pumpUntil([&] { return people->people() != nullptr; }, 5000));
    // Alone in the call: the waiting view with the user's picture.
    ASSERT_TRUE(pumpUntil([&] { return people->people()->alone() != nullptr; }, 5000));
}

// The user's camera on the test devices makes the one tile of the grid.
TEST_F(CallPageLive, TheVideosGridShowsTheUsersCamera) {
    waitFor(voice->join(hall), 30000);
    VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    EXPECT_FALSE(CallVideos::any(*live)) << "no camera, no video";
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *videos = ui.add(new CallVideos(voice.get(), live, nullptr));
    videos->setMinimumSize(400, 300);
    ui.show();
    EXPECT_TRUE(videos->tiles().isEmpty());
    waitFor(live->setVideo(true), 20000);
    ASSERT_TRUE(pumpUntil([&] { return CallVideos::any(*live); }, 10000));
    ASSERT_TRUE(pumpUntil([&] { return videos->tiles().size() == 1; }, 5000));
    EXPECT_EQ(videos->tiles().front()->person().id, "me");
    EXPECT_EQ(videos->tiles().front()->person().name, "You");
    EXPECT_EQ(videos->featuredTile(), nullptr) << "the user's own camera is never featured";
}

// With the camera on the call has a picture: "Pop out" follows "Share
// screen" in the menu, and a change of camera is offered; a shared screen
// takes the change of camera away.
TEST_F(CallPageLive, TheCameraBringsPopOutAndAChangeOfCamera) {
    waitFor(voice->join(hall), 30000);
    VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    CallPictures pictures(voice.get());
    SpaceCallServices s = services();
    s.pictures = &pictures;
    SpaceCallPage page(s, false, true);
    auto labels = [&] {
        QStringList out;
        const std::optional<SpaceCall> now = page.snapshot(); // the range below must not outlive it
        for (const SpaceExtra &e : now->extras)
            out << e.label;
        return out;
    };
    ASSERT_TRUE(page.snapshot());
    EXPECT_FALSE(labels().contains("Pop out"));
    EXPECT_FALSE(page.snapshot()->chooseCamera);
    waitFor(live->setVideo(true), 20000);
    ASSERT_TRUE(pumpUntil([&] { return pictures.anyIn(*live); }, 10000));
    EXPECT_EQ(labels().mid(0, 2), (QStringList{"Share screen", "Pop out"}));
    EXPECT_EQ(page.snapshot()->extras.at(1).hint, "Keep the picture over the app");
    EXPECT_TRUE(page.snapshot()->chooseCamera);
    EXPECT_FALSE(page.snapshot()->flipCamera) << "never on a computer";
    live->screen = true;
    EXPECT_FALSE(page.snapshot()->chooseCamera);
    live->screen = false;
}

// An open space's page shows its floor where a voice space shows its call.
TEST_F(CallPageLive, AnOpenSpacePageShowsTheFloor) {
    const VoiceChannel yard = VoiceChannel::make("Yard", SpaceKind(SpaceKind::Open), {});
    // As the app's start-up has the floor follow the call.
    voice->setOpenFloor([floors = QPointer<OpenSpaces>(voice->openSpaces())](VoiceSession *call) {
        if (floors)
            floors->followSession(call);
    });
    waitFor(voice->join(yard), 30000);
    ASSERT_TRUE(voice->liveCall());
    hangout_screen::SpaceServices s;
    s.voice = voice.get();
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto *page = ui.add(new hangout_screen::HangoutScreen(s, yard));
    page->setMinimumSize(600, 700);
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<open_floor::OpenSpaceView *>() != nullptr; }, 5000));
    EXPECT_EQ(page->findChild<SpaceCallPage *>(), nullptr);
}

// The call objects a client's root hands down reach the call beside the
// space's chat: its plug-in entries and lines, and the place of the lines.
TEST_F(CallPageLive, TheClientsCallObjectsReachTheCallBesideTheChat) {
    QPointer<QWidget> ranAt;
    PluginRegistry registry({space_call_testing::bellPlugin(&ranAt)});
    MemoryStore store;
    CallPluginsDeps deps;
    deps.registry = &registry;
    deps.store = &store;
    deps.voice = voice.get();
    CallPlugins plugins(deps);
    EXPECT_TRUE(plugins.extras().empty()) << "no call, no entries";
    EXPECT_FALSE(plugins.place());
    EXPECT_TRUE(plugins.header(hall).empty()) << "the header action wants the user's call in the space";

    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(voice->liveCall());
    ASSERT_EQ(plugins.header(hall).size(), 1u);
    EXPECT_EQ(plugins.header(hall).front().label, "Bell");
    EXPECT_TRUE(plugins.header(VoiceChannel::make("Elsewhere", SpaceKind(SpaceKind::Voice), {})).empty());

    CallObjects objects;
    objects.banners = &place;
    objects.plugins = &plugins;
    objects.shellWide = [](const QWidget *) { return true; };
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *scope = ui.add(new CallScope(objects));
    hangout_screen::SpaceServices s;
    s.voice = voice.get();
    std::optional<QString> invitedTo;
    s.invite = [&invitedTo](QWidget *, const VoiceChannel &space) { invitedTo = space.name; };
    auto *space = new hangout_screen::HangoutScreen(s, hall);
    scope->setContent(space);
    scope->setMinimumSize(700, 800);
    ui.show();
    QPointer<SpaceCallPage> page;
    ASSERT_TRUE(pumpUntil([&] {
        page = space->findChild<SpaceCallPage *>();
        return page && page->design() && page->banners() && page->banners()->shown();
    }, 5000));
    auto *line = page->banners()->findChild<QLabel *>("bell-line");
    ASSERT_NE(line, nullptr) << "the plug-in's line lies over the call";
    EXPECT_EQ(line->text(), "🔔 The bell rings");
    const std::vector<SpaceExtra> &extras = page->design()->call().extras;
    ASSERT_FALSE(extras.empty());
    EXPECT_EQ(extras.front().label, "Share screen") << "the call's own entries first";
    EXPECT_EQ(extras.back().label, "Ring the bell");
    EXPECT_FALSE(extras.back().builtIn);
    EXPECT_TRUE(extras.back().danger);
    extras.back().run(page);
    ASSERT_TRUE(page->design()->call().invite) << "a space's invite sheet behind the menu's Invite";
    page->design()->call().invite(page);
    EXPECT_EQ(invitedTo, "Hall");
    ASSERT_TRUE(pumpUntil([&] { return ranAt == page; }, 2000)) << "the action runs with the tap's context";

    // The lines stand where the client's place says, and fold with it.
    EXPECT_FALSE(page->banners()->folded());
    place.set(std::nullopt, true);
    EXPECT_TRUE(page->banners()->folded());
    ASSERT_TRUE(pumpUntil([&] { return page->banners()->pill()->isVisible(); }, 2000));
    place.set(std::nullopt, false);

    // A plug-in switched off leaves the call at its next build.
    registry.setOn(*registry.byId(QStringLiteral("bell")), store, false);
    Q_EMIT voice->liveCall()->changed();
    ASSERT_TRUE(pumpUntil([&] { return page->banners()->findChild<QLabel *>("bell-line") == nullptr; }, 5000));
    EXPECT_EQ(page->design()->call().extras.back().label, "Share screen");
}

// Joining from a space page outside the shell opens the call's full page;
// inside the shell the space page keeps the call beside its chat.
TEST_F(CallPageLive, JoiningFromTheSpacePageOpensTheFullCallOutsideTheShell) {
    for (const bool shell : {true, false}) {
        SCOPED_TRACE(shell ? "in the shell" : "outside the shell");
        CallObjects objects;
        objects.banners = &place;
        objects.inShell = [shell](const QWidget *) { return shell; };
        objects.shellWide = [](const QWidget *) { return true; };
        brisomar::testing::Themed ui(QStringLiteral("light"));
        auto *scope = ui.add(new CallScope(objects));
        hangout_screen::SpaceServices s;
        s.voice = voice.get();
        auto *nav = new stelvane::view::Navigator(new hangout_screen::HangoutScreen(s, hall));
        scope->setContent(nav);
        scope->setMinimumSize(480, 700);
        ui.show();
        QWidget *join = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (join = nav->findChild<QWidget *>("join-voice")) && join->isVisible(); }, 10000));
        QTest::mouseClick(join, Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return voice->liveCall() && nav->findChild<QWidget *>("space-split-call"); }, 30000));
        pumpUntil([] { return false; }, 200);
        const bool pushed = nav->current() && nav->current()->page() && nav->current()->page()->objectName() == u"space-call";
        EXPECT_EQ(pushed, !shell);
        if (pushed) {
            // It rises in from 4 % of its height below over 280 ms, and goes in 220.
            const stelvane::view::Transition &t = nav->current()->transition();
            EXPECT_EQ(t.inMs, 280);
            EXPECT_EQ(t.outMs, 220);
            EXPECT_DOUBLE_EQ(t.rise, 0.04);
        }
        waitFor(voice->leave(), 10000);
        ASSERT_TRUE(pumpUntil([&] { return nav->current() && !nav->current()->page()->inherits("quorvel::SpaceCallPage"); }, 5000));
    }
}

// On a narrow window the space's running call is the whole space page,
// keyed by its room; a wide one puts it beside the chat; an open floor is
// never inline.
TEST_F(CallPageLive, ANarrowSpacePageIsItsInlineCall) {
    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(voice->liveCall());
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        CallObjects objects;
        objects.banners = &place;
        objects.shellWide = [&wide](const QWidget *) { return wide; };
        brisomar::testing::Themed ui(QStringLiteral("dark"));
        auto *scope = ui.add(new CallScope(objects));
        hangout_screen::SpaceServices s;
        s.voice = voice.get();
        auto *space = new hangout_screen::HangoutScreen(s, hall);
        scope->setContent(space);
        scope->setMinimumSize(480, 700);
        ui.show();
        const QString inlineKey = QStringLiteral("inline-call-") + hall.room();
        ASSERT_TRUE(pumpUntil([&] {
            return space->findChild<QWidget *>(wide ? QStringLiteral("space-split-call") : inlineKey) != nullptr;
        }, 10000));
        auto *inlined = space->findChild<SpaceCallPage *>(inlineKey);
        EXPECT_EQ(inlined != nullptr, !wide);
        if (inlined) {
            EXPECT_TRUE(inlined->embedded());
            EXPECT_FALSE(inlined->chatBelow());
            EXPECT_EQ(space->findChild<QWidget *>("space-split-call"), nullptr);
        }
    }
    SpaceCallServices none;
    none.voice = voice.get();
    EXPECT_EQ(space_design::inlineSpaceCall(nullptr, none, nullptr), nullptr) << "no session";
}

// An open space's stage shows a strip of videos under the floor while the
// call has video, and none without.
TEST_F(CallPageLive, AnOpenFloorShowsItsVideosUnderIt) {
    const VoiceChannel yard = VoiceChannel::make("Yard", SpaceKind(SpaceKind::Open), {});
    voice->setOpenFloor([floors = QPointer<OpenSpaces>(voice->openSpaces())](VoiceSession *call) {
        if (floors)
            floors->followSession(call);
    });
    waitFor(voice->join(yard), 30000);
    VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    hangout_screen::SpaceServices s;
    s.voice = voice.get();
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *stage = ui.add(new hangout_screen::HangoutStage(s, yard));
    stage->setMinimumSize(600, 800);
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return stage->findChild<open_floor::OpenSpaceView *>() != nullptr; }, 5000));
    EXPECT_EQ(stage->findChild<CallVideos *>(), nullptr) << "no video, no strip";
    waitFor(live->setVideo(true), 20000);
    CallVideos *videos = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (videos = stage->findChild<CallVideos *>()) && videos->tiles().size() == 1; }, 10000));
    EXPECT_EQ(videos->tiles().front()->person().id, "me");
    EXPECT_EQ(stage->findChild<QWidget *>("stage-videos")->height(), 200);
    // The own camera's tile offers a change of camera only among several.
    auto listing = stelvane::voice::RtcMedia::devices(voice->devices(), QStringLiteral("videoinput"));
    const auto cameras = waitFor(std::move(listing));
    pumpUntil([&] { return stage->findChild<TileTools *>() != nullptr; }, 1000);
    auto *tools = stage->findChild<TileTools *>("call-videos-own-tools");
    EXPECT_EQ(tools != nullptr, cameras.size() > 1) << cameras.size() << " cameras";
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// The page tells the floating call window it is on screen while shown, and
// names itself "call" for usage.
TEST_F(CallPageLive, ThePageMarksItselfOnScreenWhileShown) {
    brisomar::testing::Themed ui(QStringLiteral("light"));
    waitFor(voice->join(hall), 30000);
    ASSERT_TRUE(voice->liveCall());
    CallFloat floating(voice.get(), nullptr, nullptr, nullptr);
    SpaceCallServices s = services();
    s.floating = &floating;
    auto *page = ui.add(new SpaceCallPage(s, true, true));
    page->setMinimumSize(600, 400);
    EXPECT_EQ(page->usagePage(), QStringLiteral("call"));
    EXPECT_EQ(floating.pages(), 0);
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return floating.pages() == 1; }, 5000));
    page->hide();
    EXPECT_EQ(floating.pages(), 0);
    page->show();
    EXPECT_EQ(floating.pages(), 1);
    delete page;
    EXPECT_EQ(floating.pages(), 0);
    waitFor(voice->leave(), 10000);
}

} // namespace
} // namespace quorvel
