#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_screens/calls/space_call/call_video_grid.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/kit/skeleton.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"
#include "quorvel_screens/calls/call_layout.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/me/faces/ripple_avatar.h"
#include "quorvel_screens/me/faces/voice_ripples.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/roles/space_members.h"
#include "stelvane_view/navigator.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/calls/voice_session.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::space_design {
namespace {

SpacePerson personOf(const QString &id, bool video = false) {
    SpacePerson p;
    p.id = id;
    p.isMe = id == u"me";
    p.name = p.isMe ? QStringLiteral("You") : id;
    p.video = video;
    return p;
}

SpaceCall callOf(std::initializer_list<SpacePerson> people) {
    SpaceCall call;
    call.people = people;
    return call;
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The grid stands beside a 300-wide column of the card only when wide,
// capped, someone shows video and there are 760 pixels; else one list with
// the grid on top and the rest centred at the cap.
TEST(CallPeopleLayout, SideBySideFromSevenHundredSixty) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    struct Row {
        bool wide, video;
        std::optional<double> cap;
        int width;
        bool side, grid;
        int cardX; // the card's start inside the list: padding 12 and the margin m
    };
    const Row rows[] = {
        {true, true, 620, 760, true, true, -1},   {true, true, 620, 759, false, true, 12 + (759 - 620) / 2},
        {true, false, 620, 900, false, false, -1}, {false, true, std::nullopt, 900, false, true, 12},
        {true, true, std::nullopt, 900, false, true, 12},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " wide " << r.wide << " video " << r.video);
        auto *list = ui.add(new CallPeopleList(callOf({personOf("me"), personOf("p1", r.video)}), r.wide, r.cap));
        list->setFixedSize(r.width, 600);
        ui.show();
        settle();
        EXPECT_EQ(list->sideBySide(), r.side);
        EXPECT_EQ(list->grid() != nullptr, r.grid);
        auto *card = list->findChild<QWidget *>("tg-people-card");
        ASSERT_TRUE(card);
        if (r.side) {
            auto *side = list->findChild<QWidget *>("tg-people-side");
            ASSERT_TRUE(side);
            EXPECT_EQ(side->width(), 300);
            EXPECT_TRUE(side->isAncestorOf(card));
        } else if (r.cardX >= 0 && (!r.cap || (r.wide && r.video))) {
            EXPECT_EQ(card->mapTo(list, QPoint(0, 0)).x(), r.cardX);
        }
        delete list;
    }
}

// Those still being reached stand as placeholder rows as tall as real ones,
// under one label.
TEST(CallPeopleLayout, PlaceholderRowsForThoseComing) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    for (const auto &[coming, label] : {std::pair{3, "3 people in the call"}, std::pair{1, "1 person in the call"}}) {
        SpaceCall call = callOf({personOf("me"), personOf("p1")});
        call.coming = coming;
        auto *list = ui.add(new CallPeopleList(call, false));
        list->setFixedSize(420, 700);
        ui.show();
        settle();
        auto *block = list->findChild<kit::Skeleton *>("tg-coming");
        ASSERT_TRUE(block);
        EXPECT_EQ(block->accessibleName(), label);
        const int row = list->findChild<QWidget *>("tg-row-p1")->height() + 1; // with its divider
        EXPECT_NEAR(block->height(), coming * row, 2 * coming) << row;
        delete list;
    }
    auto *none = ui.add(new CallPeopleList(callOf({personOf("me")}), false));
    EXPECT_EQ(none->findChild<QWidget *>("tg-coming"), nullptr);
}

// The People page lists everyone's rows without the video grid; the list
// of the list layout shows the videos first.
TEST(CallPeopleLayout, EveryoneWithAndWithoutTheVideos) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    const SpaceCall call = callOf({personOf("me"), personOf("p1", true)});
    for (const bool videos : {true, false}) {
        auto *everyone = ui.add(new space_design::CallEveryone(call, nullptr, videos));
        everyone->setFixedSize(420, 700);
        ui.show();
        settle();
        ASSERT_TRUE(everyone->list());
        EXPECT_EQ(everyone->list()->grid() != nullptr, videos);
        EXPECT_NE(everyone->findChild<QWidget *>("tg-row-p1"), nullptr);
        delete everyone;
    }
}

// A name takes its role's colour: none for the newcomer role or without a
// roster, the owner's role for the owner.
TEST(CallPeopleRows, NamesTakeTheirRolesColour) {
    brisomar::testing::Themed ui(QStringLiteral("light"));
    QWidget *context = ui.add(new QWidget);
    const Roster roster = Roster::fresh(QString(64, 'a'), SpaceKind(SpaceKind::Voice));
    SpacePerson member = personOf("p1");
    member.role = QStringLiteral("Member");
    SpacePerson owner = personOf("p2");
    owner.owner = true;
    SpacePerson moderator = personOf("p3");
    moderator.role = QStringLiteral("Moderator");
    EXPECT_EQ(personNameInk(member, &roster, context), std::nullopt);
    EXPECT_EQ(personNameInk(owner, &roster, context), QColor("#e74c3c"));
    EXPECT_EQ(personNameInk(moderator, &roster, context), QColor("#3498db"));
    EXPECT_EQ(personNameInk(owner, nullptr, context), std::nullopt) << "no roster, no role colours";
}

// Levels reach the rows without a rebuild; each row repaints its own line
// and mark; a press and the secondary menu open the person.
TEST(CallPeopleRows, RowsFollowLevelsAndOpenThePerson) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    SpacePerson muted = personOf("p2");
    muted.muted = true;
    SpaceCall call = callOf({personOf("me"), personOf("p1"), muted});
    QStringList opened;
    call.openPerson = [&](QWidget *, const SpacePerson &p) { opened << p.id; };
    auto *list = ui.add(new CallPeopleList(call, false));
    list->setFixedSize(420, 600);
    ui.show();
    settle();
    auto *p1 = list->findChild<CallPersonRow *>("tg-row-p1");
    auto *p2 = list->findChild<CallPersonRow *>("tg-row-p2");
    ASSERT_TRUE(p1 && p2);
    struct Step {
        double level;
        const char *text;
        double scale;
    };
    for (const Step &s : {Step{0.04, "listening", 1.0}, Step{0.5, "talking", 1 + 0.5 * 0.35}, Step{0.9, "talking", 1.21}}) {
        SCOPED_TRACE(s.level);
        list->setLevels({{QStringLiteral("p1"), s.level}, {QStringLiteral("p2"), s.level}});
        EXPECT_EQ(list->findChild<CallPersonRow *>("tg-row-p1"), p1) << "the same row, not a rebuild";
        EXPECT_EQ(p1->status().text, s.text);
        EXPECT_DOUBLE_EQ(p1->markScale(), s.scale);
        EXPECT_EQ(p2->status().text, "muted");
        EXPECT_DOUBLE_EQ(p2->markScale(), 1.0) << "a muted person's mark stays still";
    }
    QTest::mouseClick(p1, Qt::LeftButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), p2->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(p2, &menu);
    EXPECT_EQ(opened, (QStringList{"p1", "p2"}));
    EXPECT_EQ(list->findChild<CallPersonRow *>("tg-row-me")->accessibleName(), "You");
}

// The fill grid gives every tile one 4 : 3 size; two columns give the odd
// last person the width; a whole tile only where the video has a shape
// and is not a screen.
TEST(CallVideoTiles, GridSizesAndWholeTiles) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *fill = ui.add(new CallVideoGrid({}, {personOf("a", true), personOf("b", true)}, 600, true, 600));
    fill->setFixedSize(800, fill->heightForWidth(800));
    ui.show();
    settle();
    ASSERT_EQ(fill->tiles().size(), 2);
    // Inside the 18 pixels the rings spread into on every side.
    for (CallVideoTile *t : fill->tiles())
        EXPECT_EQ(t->size(), QSize(378, 284));
    EXPECT_EQ(fill->height(), 284 + 2 * 18);
    for (QWidget *ripples : fill->findChildren<faces::VoiceRipples *>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(fill->rect().contains(ripples->geometry())) << "rings cut at the grid's edge";

    SpacePerson shaped = personOf("wide", true);
    shaped.shape = 16.0 / 9;
    SpacePerson screen = personOf("screen", true);
    screen.shape = 16.0 / 9;
    screen.screen = true;
    SpacePerson plain = personOf("plain", true);
    auto *two = ui.add(new CallVideoGrid({}, {shaped, screen, plain}, 300, false, 90));
    two->setFixedSize(400, two->heightForWidth(400));
    settle();
    const std::vector<QRectF> cells = two->cells(400);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_DOUBLE_EQ(cells[0].height(), 90) << "the whole tile keeps to its limit";
    EXPECT_DOUBLE_EQ(cells[0].width(), 160);
    EXPECT_DOUBLE_EQ(cells[1].width(), 196);
    EXPECT_DOUBLE_EQ(cells[2].width(), 400) << "the odd last person spans the width";
    EXPECT_DOUBLE_EQ(cells[2].height(), std::min({9 * 400 / 16.0, 200.0, (300 - 8) / 2.0}));
    EXPECT_TRUE(two->findChild<QWidget *>("tg-whole-wide"));
    EXPECT_FALSE(two->findChild<QWidget *>("tg-whole-screen"));
    EXPECT_FALSE(two->findChild<QWidget *>("tg-whole-plain"));
}

// The own tile offers a flip where the camera flips, else a change; a
// muted person never shows as talking, whatever the level.
TEST(CallVideoTiles, OwnToolsAndAMutedTile) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto toolOf = [&](bool flip, bool choose) -> QString {
        SpaceCall call;
        if (flip)
            call.flipCamera = [] {};
        if (choose)
            call.chooseCamera = [](QWidget *) {};
        auto *tile = ui.add(new CallVideoTile(call, personOf("me", true), false, QSizeF(320, 240)));
        const QWidget *b = tile->findChild<QWidget *>("tile-tool");
        return b ? b->accessibleName() : QString();
    };
    EXPECT_EQ(toolOf(true, true), "Flip camera");
    EXPECT_EQ(toolOf(false, true), "Change camera");
    EXPECT_EQ(toolOf(false, false), "");

    SpacePerson muted = personOf("p1", true);
    muted.muted = true;
    SpaceCall call;
    call.levels.insert(QStringLiteral("p1"), 0.9);
    call.levels.insert(QStringLiteral("p2"), 0.9);
    auto *quiet = ui.add(new CallVideoTile(call, muted, false, QSizeF(320, 240)));
    auto *loud = ui.add(new CallVideoTile(call, personOf("p2", true), false, QSizeF(320, 240)));
    EXPECT_FALSE(quiet->talking());
    EXPECT_TRUE(loud->talking());
    EXPECT_EQ(loud->accessibleName(), "p2, video");
    EXPECT_DOUBLE_EQ(loud->rippleLevel(), 0) << "no stream yet: no ripples";
}

} // namespace
} // namespace quorvel::space_design

namespace quorvel::space_call_testing {
namespace {

using stelvane::testing::pumpUntil;

class CallListLive : public LiveCall {};

// The running call in the list layout: the join banner and the headset
// note head the list and live across snapshots; the user's camera is a
// tile of the list's grid with its change of camera.
TEST_F(CallListLive, TheListShowsTheBannerAndTheCamerasTile) {
    settings.set(QString::fromLatin1(CallLayout::settingKey), QStringLiteral("list"));
    waitFor(voice->join(hall), 30000);
    VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *page = ui.add(new SpaceCallPage(services(), false, true));
    page->resize(1000, 700);
    ui.show();
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<space_design::CallPeopleList *>() != nullptr; }, 5000));
    QPointer<QWidget> banner = page->findChild<CallWaitBuilder *>("tg-join-banner");
    ASSERT_TRUE(banner);
    page->rebuild();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->findChild<CallWaitBuilder *>("tg-join-banner"), banner.data()) << "kept across snapshots";
    auto *list = page->findChild<space_design::CallPeopleList *>();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isAncestorOf(banner));
    EXPECT_TRUE(list->findChild<QWidget *>("tg-row-me"));
    waitFor(live->setVideo(true), 20000);
    ASSERT_TRUE(pumpUntil([&] {
        auto *l = page->findChild<space_design::CallPeopleList *>();
        return l && l->grid() && !l->grid()->tiles().isEmpty() && l->grid()->tiles().front()->person().stream;
    }, 10000));
    auto *tile = page->findChild<space_design::CallPeopleList *>()->grid()->tiles().front();
    EXPECT_EQ(tile->person().id, "me");
    ASSERT_TRUE(tile->tools());
    EXPECT_EQ(tile->findChild<QWidget *>("tile-tool")->accessibleName(), "Change camera");
}

// The People page follows the running call; once the call has ended it
// shows the call it was given.
TEST_F(CallListLive, ThePeoplePageFollowsTheCall) {
    waitFor(voice->join(hall), 30000);
    VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    SpaceCall given = SpaceCall::live(*voice, *live);
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    auto *everyone = ui.add(new space_design::CallEveryone(given, live));
    everyone->setFixedSize(420, 600);
    ui.show();
    auto meSays = [&] {
        auto *row = everyone->list()->findChild<space_design::CallPersonRow *>("tg-row-me");
        return row ? row->status().text : QString();
    };
    const QString before = meSays();
    live->setMuted(!live->muted);
    ASSERT_TRUE(pumpUntil([&] { return meSays() != before; }, 5000));
    waitFor(voice->leave(), 10000);
    ASSERT_TRUE(pumpUntil([&] { return meSays() == before; }, 5000)) << "the given call once it has ended";
}

// The space page's members button opens the members drawer over it.
TEST_F(CallListLive, TheSpacePagesMembersButtonOpensTheDrawer) {
    hangout_screen::SpaceServices s;
    s.voice = voice.get();
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto *nav = ui.add(new stelvane::view::Navigator(new hangout_screen::HangoutScreen(s, hall)));
    nav->setMinimumSize(600, 700);
    ui.show();
    QAbstractButton *members = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (members = nav->findChild<QAbstractButton *>("space-members")) != nullptr; }, 5000));
    EXPECT_EQ(members->accessibleName(), "Members");
    members->click();
    ASSERT_TRUE(pumpUntil([&] { return nav->current() && qobject_cast<MembersDrawer *>(nav->current()->page()); }, 5000));
    auto *list = nav->current()->page()->findChild<hangout_screen::SpaceMembers *>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->findChild<QWidget *>("member-live-face"), nullptr) << "not in the call: the space's face";
    // In the space's call (listed, so the relay tells who is in it) the
    // user's row shows the call's live face, following it, and "In voice".
    voice->setCircled({hall});
    waitFor(voice->join(hall), 30000);
    space_design::LiveFace *face = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (face = list->findChild<space_design::LiveFace *>("member-live-face")); }, 10000));
    EXPECT_TRUE(face->following());
    EXPECT_EQ(face->avatar()->faceSize(), 34);
    auto *row = list->findChild<kit::SettingRow *>();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->row().subtitle, "In voice");
}

} // namespace
} // namespace quorvel::space_call_testing
