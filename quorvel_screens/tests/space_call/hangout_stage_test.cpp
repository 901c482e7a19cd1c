// The stage of an open space's call over a real call on a loopback relay:
// it holds the room while it lives, follows the call, its media and the
// floors, keeps its chat through the changes, places the dock at the start
// corner of the floor and the videos' strip under it; and the space page
// places an open call's floor by the window's width.
#include "quorvel_screens/spaces/hangout_stage.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"

#include "brisomar/src/components/pill.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/calls/call_dock.h"
#include "quorvel_screens/calls/call_scope.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/spaces/space_split.h"
#include "quorvel_screens/calls/space_call/call_videos.h"
#include "quorvel_screens/calls/space_call/open_floor.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/testing/wait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using hangout_screen::FloorWithDock;
using hangout_screen::HangoutStage;

class StageLive : public space_call_testing::LiveCall {
protected:
    // As the app's start-up has the floor follow the call.
    void followFloors() {
        voice->setOpenFloor([floors = QPointer<OpenSpaces>(voice->openSpaces())](VoiceSession *call) {
            if (floors)
                floors->followSession(call);
        });
    }
    hangout_screen::SpaceServices spaces() {
        hangout_screen::SpaceServices s;
        s.voice = voice.get();
        return s;
    }
    const VoiceChannel yard = VoiceChannel::make("Yard", SpaceKind(SpaceKind::Open), {});
};

TEST_F(StageLive, TheStageHoldsItsRoomFollowsTheCallAndKeepsItsChat) {
    followFloors();
    brisomar::testing::Themed ui(QStringLiteral("light"));
    const int before = voice->holdsOf(yard.seed);
    QPointer<HangoutStage> stage = ui.add(new HangoutStage(spaces(), yard));
    stage->resize(900, 1000);
    ui.show();
    EXPECT_EQ(stage->objectName(), "stage-" + yard.room());
    ASSERT_TRUE(pumpUntil([&] { return stage->room() && stage->chat(); }, 5000));
    EXPECT_EQ(voice->holdsOf(yard.seed), before + 1);
    EXPECT_EQ(stage->shape(), HangoutStage::Shape::chat) << "no call: the chat alone";
    EXPECT_EQ(stage->findChild<FloorWithDock *>(), nullptr);
    const QPointer<hangout_screen::HangoutChat> chat = stage->chat();

    // The call starts: the floor, the dock at its start corner, the chat kept.
    waitFor(voice->join(yard), 30000);
    VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    ASSERT_TRUE(pumpUntil([&] { return stage->findChild<open_floor::OpenSpaceView *>() != nullptr; }, 5000));
    EXPECT_EQ(stage->shape(), HangoutStage::Shape::floor);
    EXPECT_EQ(stage->chat(), chat.data()) << "the chat outlives the change";
    auto *floor = stage->findChild<FloorWithDock *>();
    ASSERT_NE(floor, nullptr);
    pumpUntil([] { return false; }, 100);
    // Three parts of the height for the floor, two for the chat.
    EXPECT_NEAR(double(floor->height()) / chat->height(), 3.0 / 2.0, 0.05) << floor->height() << " " << chat->height();
    const QRect dock = floor->dock()->geometry();
    EXPECT_EQ(dock.left(), 12);
    EXPECT_EQ(floor->height() - dock.bottom() - 1, 12);
    EXPECT_EQ(stage->findChild<QWidget *>("stage-videos"), nullptr) << "nobody shows video: no strip";

    // The user's camera: the strip of videos, 200 high, from the media's notice.
    waitFor(live->setVideo(true), 20000);
    QWidget *strip = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (strip = stage->findChild<QWidget *>("stage-videos")) && strip->isVisible(); }, 10000));
    EXPECT_EQ(strip->height(), 200);
    EXPECT_EQ(stage->chat(), chat.data());
    waitFor(live->setVideo(false), 20000);
    ASSERT_TRUE(pumpUntil([&] { return !stage->findChild<QWidget *>("stage-videos"); }, 10000));

    // The call ends: the chat alone again; the stage gone, its hold too.
    waitFor(voice->leave(), 10000);
    ASSERT_TRUE(pumpUntil([&] { return stage->shape() == HangoutStage::Shape::chat; }, 5000));
    EXPECT_EQ(stage->chat(), chat.data());
    delete stage.data();
    pumpUntil([] { return false; }, 50);
    EXPECT_EQ(voice->holdsOf(yard.seed), before);
}

// Right to left, the start corner is the right one.
TEST_F(StageLive, TheDockSitsAtTheStartCornerRightToLeft) {
    followFloors();
    waitFor(voice->join(yard), 30000);
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *stage = ui.add(new HangoutStage(spaces(), yard));
    stage->setLayoutDirection(Qt::RightToLeft);
    stage->resize(900, 900);
    ui.show();
    FloorWithDock *floor = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (floor = stage->findChild<FloorWithDock *>()) && floor->dock()->width() > 0; }, 5000));
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(floor->width() - floor->dock()->geometry().right() - 1, 12);
}

// Without the floors following the call the floor never comes: the stage
// says where the user is coming into.
TEST_F(StageLive, AFloorNotThereYetSaysComingInto) {
    waitFor(voice->join(yard), 30000);
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto *stage = ui.add(new HangoutStage(spaces(), yard));
    stage->resize(800, 800);
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return stage->findChild<QWidget *>("open-floor-coming") != nullptr; }, 5000));
    auto *pill = stage->findChild<brisomar::BrisomarPill *>("open-floor-coming-pill");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->label(), QStringLiteral("Coming into Yard…"));
    EXPECT_NE(stage->findChild<CallDock *>(), nullptr) << "the dock stands over the place meanwhile";
}

// The space page of an open call: wide, the floor fills the body with the
// dock at its start corner; narrow, the People/Chat switch chooses between
// the floor, its dock centred, and the chat.
TEST_F(StageLive, TheSpacePagePlacesAnOpenCallByTheWidth) {
    followFloors();
    waitFor(voice->join(yard), 30000);
    for (const bool wide : {true, false}) {
        CallObjects objects;
        objects.shellWide = [wide](const QWidget *) { return wide; };
        brisomar::testing::Themed ui(QStringLiteral("light"));
        auto *scope = new CallScope(objects);
        auto *page = new hangout_screen::HangoutScreen(spaces(), yard);
        scope->setContent(page);
        ui.add(scope);
        scope->resize(wide ? 1000 : 420, 800);
        ui.show();
        FloorWithDock *floor = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (floor = page->findChild<FloorWithDock *>()) && floor->isVisible(); }, 5000))
            << wide;
        pumpUntil([] { return false; }, 100);
        EXPECT_EQ(page->findChild<hangout_screen::SpaceSplit *>(), nullptr) << "an open call is never split";
        const QRect dock = floor->dock()->geometry();
        EXPECT_EQ(floor->height() - dock.bottom() - 1, 16) << "lifted by the pill's inset";
        auto *choice = page->findChild<brisomar::BrisomarSegmentedControl *>("space-people-or-chat");
        if (wide) {
            EXPECT_EQ(dock.left(), 12);
            EXPECT_EQ(choice, nullptr);
            EXPECT_FALSE(page->chat()->isVisible()) << "the floor fills the body";
        } else {
            EXPECT_NEAR(dock.center().x(), floor->width() / 2, 1);
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(choice->value(), "people");
            EXPECT_FALSE(page->chat()->isVisible());
            // The chat instead: no floor and no dock.
            QTest::mouseClick(choice->segment(1), Qt::LeftButton);
            ASSERT_TRUE(pumpUntil([&] { return page->chat()->isVisible(); }, 5000));
            EXPECT_EQ(page->findChild<FloorWithDock *>(), nullptr);
        }
    }
}


// A voice call in a wide window: the split takes the page's place, its bar
// too, with the same chat below the call; after the call the page is back.
TEST_F(StageLive, AVoiceCallBesideTheChatTakesThePagesPlace) {
    CallObjects objects;
    objects.shellWide = [](const QWidget *) { return true; };
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto *scope = ui.add(new CallScope(objects));
    auto *page = new hangout_screen::HangoutScreen(spaces(), hall);
    scope->setContent(page);
    scope->setMinimumSize(1000, 900);
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return page->chat() && page->chat()->isVisible(); }, 5000));
    const QPointer<hangout_screen::HangoutChat> chat = page->chat();
    // The frame makes its bar anew on a change of look: found each time.
    auto barShown = [&] {
        auto *bar = page->findChild<QWidget *>("page-bar");
        return bar && bar->isVisible();
    };
    EXPECT_TRUE(barShown());

    waitFor(voice->join(hall), 30000);
    QPointer<hangout_screen::SpaceSplit> split;
    ASSERT_TRUE(pumpUntil([&] { return (split = page->findChild<hangout_screen::SpaceSplit *>()) && split->isVisible(); }, 5000));
    EXPECT_FALSE(barShown()) << "no bar over the split";
    EXPECT_EQ(page->chat(), chat.data());
    EXPECT_TRUE(split->isAncestorOf(chat));
    EXPECT_TRUE(chat->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return split->height() == page->height(); }, 2000)) << "the split fills the page";

    waitFor(voice->leave(), 10000);
    ASSERT_TRUE(pumpUntil([&] { return barShown() && (!split || split->isHidden()); }, 5000));
    EXPECT_EQ(page->chat(), chat.data());
    EXPECT_TRUE(chat->isVisible());
}


// Crossing the wide threshold moves the page between its cases without a
// notice of the spaces service: a resize is enough.
TEST_F(StageLive, ThePageFollowsTheWindowAcrossTheThreshold) {
    followFloors();
    waitFor(voice->join(yard), 30000);
    bool wide = true;
    CallObjects objects;
    objects.shellWide = [&wide](const QWidget *) { return wide; };
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto *scope = ui.add(new CallScope(objects));
    auto *page = new hangout_screen::HangoutScreen(spaces(), yard);
    scope->setContent(page);
    scope->resize(1000, 800);
    ui.show();
    auto switchShown = [&] {
        auto *choice = page->findChild<brisomar::BrisomarSegmentedControl *>("space-people-or-chat");
        return choice && choice->isVisible();
    };
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<FloorWithDock *>() != nullptr; }, 5000));
    EXPECT_FALSE(switchShown());
    wide = false;
    scope->resize(500, 800);
    ASSERT_TRUE(pumpUntil(switchShown, 5000)) << "narrow: the switch over the floor";
    wide = true;
    scope->resize(1000, 800);
    ASSERT_TRUE(pumpUntil([&] { return !switchShown(); }, 5000));
}

} // namespace
} // namespace quorvel
