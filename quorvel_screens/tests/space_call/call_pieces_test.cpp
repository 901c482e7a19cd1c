// The retro people list and its painters, the videos grid's choices, and the
// compact call design's rules and compositions.
#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/space_call/call_controls.h"
#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_screens/calls/space_call/call_videos.h"
#include "quorvel_screens/calls/space_call/space_call_face.h"
#include "quorvel_screens/calls/space_call/dialup_people.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"

#include "brisomar/src/components/call_menu.h"
#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/split_handle.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

using space_design::DialupFoot;
using space_design::DialupPeople;
using space_design::HerePerson;
using space_design::TelegramCall;

// Runs five rounds because handling one round's events can post more, such as a layout request
// after a rebuild. Outside a running event loop processEvents leaves objects passed to deleteLater
// alive, so their deletion is forced here. Without that, findChild could still return a widget
// that a rebuild has already replaced.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(RetroPeople, SpeakerAndTrianglePainters) {
    const QSizeF box(16, 14);
    const auto rest = space_design::speakerShape(box, false);
    EXPECT_TRUE(rest.waves.empty()) << "at rest only the outline";
    // The expected corners are fractions of the 16 by 14 box: 3.52 is 0.22 of the width, and 4.9
    // is 0.35 of the height. Each is looked for among all the polygon's points, so the outline may
    // start at any corner and run either way round.
    const QPolygonF body = rest.body.toFillPolygon();
    for (const QPointF want : {QPointF(0, 4.9), QPointF(3.52, 4.9), QPointF(8, 1.12), QPointF(8, 12.88), QPointF(3.52, 9.1),
                               QPointF(0, 9.1)})
        EXPECT_TRUE(std::any_of(body.begin(), body.end(), [&](QPointF p) { return QLineF(p, want).length() < 0.01; }))
            << want.x() << "," << want.y();
    const auto talking = space_design::speakerShape(box, true);
    ASSERT_EQ(talking.waves.size(), 2u);
    // Both waves open to the right of the centre, from above it to below it.
    for (size_t i = 0; i < 2; ++i) {
        // k is the wave's radius as a share of half the box, drawn around the centre (8, 7) from
        // -0.9 to 0.9 radians. As y grows downwards, the negative angle is the upper end: the
        // first wave runs from about (10.49, 4.26) to (10.49, 9.74).
        const double k = i == 0 ? 0.5 : 0.95;
        const QPainterPath &wave = talking.waves[i];
        const QPointF start = wave.pointAtPercent(0), end = wave.pointAtPercent(1);
        EXPECT_NEAR(start.x(), 8 + k * 8 * std::cos(-0.9), 0.05);
        EXPECT_NEAR(start.y(), 7 + k * 7 * std::sin(-0.9), 0.05);
        EXPECT_NEAR(end.x(), 8 + k * 8 * std::cos(0.9), 0.05);
        EXPECT_NEAR(end.y(), 7 + k * 7 * std::sin(0.9), 0.05);
        // Halfway along, the angle is 0, so x is the centre plus the whole radius: 12 for the
        // inner wave and 15.6 for the outer.
        EXPECT_NEAR(wave.pointAtPercent(0.5).x(), 8 + k * 8, 0.05) << "the middle reaches out to the right";
    }
    // With true the triangle points down, with false to the right.
    EXPECT_EQ(space_design::triangleShape({10, 10}, true), QPolygonF({{0, 2}, {10, 2}, {5, 8.5}}));
    EXPECT_EQ(space_design::triangleShape({10, 10}, false), QPolygonF({{2, 0}, {8.5, 5}, {2, 10}}));
}

TEST(RetroPeople, RowsFollowTheLevelsAndSayWhoIsInVoice) {
    brisomar::testing::Themed ui;
    stelvane::voice::LevelsValue levels;
    // The values are the id, whether this is the user, the name and whether the person is in
    // voice. Kim alone is not in voice, which leaves her row without a speaker.
    const std::vector<HerePerson> people{{"me", true, "Ann", true},
                                         {"pat", false, "Patricia Wellington-Smythe", true},
                                         {"kim", false, "Kim", false}};
    std::vector<QString> tapped;
    auto *list = ui.add(new DialupPeople(people, true, [&](const HerePerson &p) { tapped.push_back(p.id); }, &levels));
    ui.show();
    EXPECT_EQ(list->rowOf("pat")->accessibleName(), "Patricia Wellington-Smythe, in voice");
    EXPECT_EQ(list->rowOf("kim")->accessibleName(), "Kim") << "not in the call: no voice words";
    EXPECT_EQ(list->speakerOf("kim"), nullptr) << "not in the call: an empty slot";
    ASSERT_TRUE(list->speakerOf("me") && list->speakerOf("pat"));
    EXPECT_FALSE(list->speakerOf("pat")->talking());
    // Exactly 0.04 rests; above it talks. The user's level is under "me".
    levels.set(stelvane::voice::LevelMap{{"pat", 0.04}, {"me", 0.3}});
    EXPECT_FALSE(list->speakerOf("pat")->talking());
    EXPECT_TRUE(list->speakerOf("me")->talking());
    // The new map replaces the old one whole. Leaving "me" out therefore takes the user from 0.3
    // back to rest, with no explicit 0 needed.
    levels.set(stelvane::voice::LevelMap{{"pat", 0.041}});
    EXPECT_TRUE(list->speakerOf("pat")->talking());
    EXPECT_FALSE(list->speakerOf("me")->talking()) << "a missing level reads as 0";
    // A person who is not in voice can still be tapped, and Return on a row does the same as a
    // click. The order of the ids in tapped shows that each action reported its own row once.
    QTest::mouseClick(list->rowOf("kim"), Qt::LeftButton);
    list->rowOf("pat")->setFocus();
    QTest::keyClick(list->rowOf("pat"), Qt::Key_Return);
    EXPECT_EQ(tapped, (std::vector<QString>{"kim", "pat"}));

    // Without a running call the list still shows, every speaker at rest.
    auto *still = ui.add(new DialupPeople(people, false, {}, nullptr));
    // A null level source is allowed and reads as silence, even for people marked as in voice.
    EXPECT_FALSE(still->speakerOf("me")->talking());
    EXPECT_EQ(still->findChild<QWidget *>("dialup-people-title"), nullptr);
}

TEST(RetroPeople, StripWordsAndAPlainFoot) {
    brisomar::testing::Themed ui;
    int toggles = 0;
    // Bo is not in voice but still counts towards the 2. The name holds markup on purpose: names()
    // must hand it back as literal characters, not as formatted text.
    auto *strip = ui.add(new space_design::DialupPeopleStrip({{"me", true, "Ann", true}, {"b", false, "<b>Bo</b>", false}},
                                                             false, [&] { ++toggles; }));
    auto *open = ui.add(new space_design::DialupPeopleStrip({}, true, {}));
    auto *child = new QLabel("composer");
    auto *foot = ui.add(new DialupFoot(child));
    ui.show();
    EXPECT_EQ(strip->accessibleName(), "People Here: 2. Show who is here");
    EXPECT_EQ(open->accessibleName(), "People Here: 0. Hide who is here");
    EXPECT_EQ(strip->names(), "Ann, <b>Bo</b>");
    QTest::mouseClick(strip, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    // Outside the retro chrome the foot adds nothing around its child.
    EXPECT_FALSE(foot->framed());
    EXPECT_EQ(child->geometry(), foot->rect());
}

TEST(CallVideos, WhoIsFeaturedAndHowTilesRead) {
    // Builds a tile description with just the fields that the choice of a featured tile depends on
    // here.
    auto tile = [](const char *id, bool me, bool screen) {
        VideoTileOf t;
        t.id = id;
        t.me = me;
        t.screen = screen;
        return t;
    };
    const std::vector<VideoTileOf> ownScreen{tile("me", true, true), tile("a", false, false)};
    EXPECT_EQ(CallVideos::featured(ownScreen, std::nullopt), std::nullopt) << "the user's own screen is never featured";
    // The result is an index into this vector, not an id: 2 is b's shared screen and 1 is a's
    // camera. A pin wins over a shared screen, but only while the pinned person has a tile.
    const std::vector<VideoTileOf> shared{tile("me", true, false), tile("a", false, false), tile("b", false, true)};
    EXPECT_EQ(CallVideos::featured(shared, std::nullopt), 2u);
    EXPECT_EQ(CallVideos::featured(shared, QString("a")), 1u) << "the pinned person first";
    EXPECT_EQ(CallVideos::featured(shared, QString("nobody")), 2u) << "a pin without video: the first foreign screen";
    // With neither a matching pin nor somebody else's screen nothing is featured, even when there
    // is just one tile.
    EXPECT_EQ(CallVideos::featured({tile("a", false, false)}, QString("zed")), std::nullopt);

    EXPECT_EQ(CallVideos::labelOf("Sam", false, false), "Sam");
    // The guest mark belongs to the name, so it comes before the possessive when the tile is a
    // screen.
    EXPECT_EQ(CallVideos::labelOf("Sam", true, false), "Sam (guest)");
    EXPECT_EQ(CallVideos::labelOf("Sam", true, true), "Sam (guest)'s screen");
    EXPECT_EQ(CallVideos::labelOf("Sam", false, true), "Sam's screen");
}

// Builds a call of the given size, the user included: callOf(8) holds "me" and p1 to p7, and the
// last of callOf(2) is p1. Leaving does nothing, and actions such as minimizing or toggling the
// video stay unset, so a test that needs one sets it itself.
SpaceCall callOf(int people, bool chatBelow = false) {
    SpaceCall call;
    call.channel = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    for (int i = 0; i < people; ++i) {
        SpacePerson p;
        p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
        p.name = i == 0 ? QStringLiteral("You") : QStringLiteral("Person %1").arg(i);
        p.isMe = i == 0;
        call.people.push_back(p);
    }
    call.chatBelow = chatBelow;
    call.leave = [] {};
    return call;
}

// The bar's round controls: each a circle over its visible label; video
// without a way (locked) dimmed and inert. Beside the space's chat they
// stand in 112-wide slots, centred, that narrow together on a narrow bar.
TEST(CompactCall, TheRoundControlsShowTheirLabelsAndStandInTheirSlots) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    AppState store;
    SpaceCall locked = callOf(2);
    int videoAsked = 0;
    // The callback is set although the video is locked. A count that stays at 0 then shows that
    // the lock stopped the press, not a missing handler.
    locked.toggleVideo = [&videoAsked] { ++videoAsked; };
    locked.videoLocked = true;
    auto *page = new TelegramCall(locked, nullptr, nullptr, &store);
    ui.add(page);
    ui.show();
    page->setFixedSize(420, 700);
    settle();
    QStringList labels;
    for (const char *key : {"video", "deafen", "chat", "leave"}) {
        auto *b = page->findChild<space_design::RoundButton *>(QStringLiteral("tg-control-") + key);
        ASSERT_NE(b, nullptr) << key;
        labels << b->label();
        // The circle starts 19 down and is 50 high. The other 16 of these 85 pixels are the least
        // that the label below it needs.
        EXPECT_GE(b->height(), 19 + 50 + 6 + 10) << key << ": no room for the label under the circle";
    }
    EXPECT_EQ(labels, QStringList({"Video", "Deafen", "Chat", "Leave"}));
    auto *video = page->findChild<space_design::RoundButton *>(QStringLiteral("tg-control-video"));
    EXPECT_FALSE(video->enabledForTaps());
    // 19 + 25 is the middle of the circle, so the press lands on the control itself and not on the
    // empty space above it.
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(video->width() / 2, 19 + 25));
    EXPECT_EQ(videoAsked, 0) << "a locked video control acted";
    // Video and deafen share the start, chat and leave the end, the
    // microphone between them.
    auto *mic = page->findChild<space_design::MicButton *>();
    ASSERT_NE(mic, nullptr);
    auto *leave = page->findChild<QWidget *>(QStringLiteral("tg-control-leave"));
    EXPECT_LT(video->geometry().center().x(), mic->geometry().left());
    EXPECT_GT(leave->geometry().center().x(), mic->geometry().right());
    // The centre is mapped into the page's coordinates because the microphone's own geometry is
    // relative to its parent. Two pixels are allowed for rounding.
    EXPECT_NEAR(mic->mapTo(page, mic->rect().center()).x(), page->width() / 2, 2) << "the microphone stands off centre";
    QTest::mouseClick(mic, Qt::LeftButton, {}, QPoint(mic->width() / 2, 44));
    EXPECT_FALSE(mic->hasFocus()) << "a click left the keys' ring on the microphone";

    struct Case {
        int width;
        bool full;
    };
    // Five slots of 112 take 560 pixels. They fit into 900, but 360 leaves at most 72 for each, so
    // there they have to shrink.
    for (const Case c : {Case{900, true}, Case{360, false}}) {
        auto *below = new TelegramCall(callOf(2, true), nullptr, nullptr, &store);
        ui.add(below);
        below->setFixedSize(c.width, 600);
        settle();
        QList<QWidget *> cells;
        for (const char *key : {"video", "deafen", "mic", "screen", "leave"}) {
            auto *slot = below->findChild<QWidget *>(QStringLiteral("tg-slot-") + key);
            ASSERT_NE(slot, nullptr) << key << " at " << c.width;
            cells << slot;
        }
        // Beside the space's chat a control that opens the chat has no use, and the screen control
        // is in the row instead.
        EXPECT_EQ(below->findChild<QWidget *>(QStringLiteral("tg-slot-chat")), nullptr);
        const int left = cells.front()->mapTo(below, QPoint(0, 0)).x();
        // The point at the slot's full width is its far edge, so this is the gap left after the
        // last slot. Equal gaps at both ends mean that the row is centred.
        const int right = below->width() - cells.back()->mapTo(below, QPoint(cells.back()->width(), 0)).x();
        EXPECT_NEAR(left, right, 2) << "the slots stand off centre at " << c.width << ": " << left << " and " << right;
        // On the narrow page each slot is compared with the first one, so they must all shrink by
        // the same amount. The exact width is left open.
        for (QWidget *slot : cells)
            EXPECT_EQ(slot->width(), c.full ? 112 : cells.front()->width())
                << slot->objectName().toStdString() << " at " << c.width;
        if (!c.full) {
            EXPECT_LT(cells.front()->width(), 112) << "the slots did not narrow";
        }
        delete below;
    }
}

TEST(CompactCall, HeaderWordsAndTitlePlace) {
    EXPECT_EQ(TelegramCall::subtitle(callOf(1)), "Just you");
    EXPECT_EQ(TelegramCall::subtitle(callOf(2)), "2 in voice");
    SpaceCall waiting = callOf(2);
    waiting.wait = QStringLiteral("Joining the call");
    // A text about waiting takes the place of the head count: the two people in this call are not
    // mentioned.
    EXPECT_EQ(TelegramCall::subtitle(waiting), "Joining the call");
    SpaceCall stage = callOf(3);
    stage.listening = 3;
    stage.hands = 1;
    EXPECT_EQ(TelegramCall::subtitle(stage), "Stage · 3 listening · 1 hand raised");
    // Centred when it fits; else clear of the buttons on either side.
    struct Row {
        // x is where the title starts, and left and right are the widths that the buttons take. A
        // title of 100 in a bar of 400 is centred at 150. One of 260 would start at 70, under the
        // 96 on the left, so it starts at 96. It then ends at 356, past the 350 where the right
        // buttons begin: the left side wins when both cannot be kept clear.
        double bar, child, left, right, x;
    };
    for (const Row r : {Row{400, 100, 50, 96, 150}, Row{400, 300, 50, 96, 50}, Row{400, 200, 50, 96, 100},
                        Row{400, 260, 96, 50, 96}, Row{100, 100, 50, 96, 50}})
        EXPECT_DOUBLE_EQ(TelegramCall::middleX(r.bar, r.child, r.left, r.right), r.x) << r.child << " " << r.left;
}

TEST(CompactCall, WhereAStagedScreenGoes) {
    struct Row {
        // In the speaker layout the people area holds the screen whatever the page's size or chat.
        // The automatic layout does so only when the page is neither computer-sized nor beside the
        // space's chat, and the other layouts listed here never do.
        CallLayout::Kind layout;
        bool chatBelow, computer, inPeople;
    };
    for (const Row r : {Row{CallLayout::speaker, false, true, true}, Row{CallLayout::speaker, true, true, true},
                        Row{CallLayout::automatic, false, false, true}, Row{CallLayout::automatic, false, true, false},
                        Row{CallLayout::automatic, true, false, false}, Row{CallLayout::grid, false, false, false},
                        Row{CallLayout::faces, false, false, false}, Row{CallLayout::list, false, false, false}})
        EXPECT_EQ(TelegramCall::stageInPeople(true, r.layout, r.chatBelow, r.computer), r.inPeople)
            << CallLayout::name(r.layout).toStdString() << " " << r.chatBelow << r.computer;
    // Without a staged screen the answer is no, even for the speaker layout.
    EXPECT_FALSE(TelegramCall::stageInPeople(false, CallLayout::speaker, false, false));
}

TEST(CompactCall, ComputerChatWidthDragsWithinItsBoundsAndResets) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    AppState store;
    auto *page = new TelegramCall(callOf(2), nullptr, nullptr, &store);
    ui.add(page);
    ui.show();
    page->setFixedSize(760, 480);
    settle();
    // 760 by 480 is the smallest page that counts as a computer's, so the bounds below are those
    // of the narrowest page with a chat at its side.
    ASSERT_TRUE(page->computer());
    EXPECT_TRUE(page->chatOpen()) << "open by default on a computer-sized page";
    EXPECT_DOUBLE_EQ(page->shownChatWidth(), 280) << "a third, 253.3, raised to 280";
    ASSERT_TRUE(page->chatPanel() && page->handle());
    EXPECT_EQ(page->chatPanel()->width(), 280);
    // The call's ground takes what the chat leaves: 760 - 280 = 480.
    EXPECT_EQ(page->findChild<QWidget *>("tg-ground")->width(), 480);
    // The drag asks for 280 + 500 = 780 and is held at 380, which is half of this page. The store
    // is checked after onEnd, once the drag is over.
    page->handle()->onDrag(-500); // towards the start edge widens the chat
    EXPECT_DOUBLE_EQ(page->shownChatWidth(), 380);
    page->handle()->onEnd();
    EXPECT_EQ(store.choice("pane_width_call_chat", {}), "380");
    // Dragging the other way stops at 280, the same floor that raised the default width.
    page->handle()->onDrag(900);
    EXPECT_DOUBLE_EQ(page->shownChatWidth(), 280);
    page->handle()->onReset();
    EXPECT_EQ(store.choice("pane_width_call_chat", "x"), "");
    EXPECT_DOUBLE_EQ(page->shownChatWidth(), 280);
    // A stored width that is no number, or no finite one, counts as none.
    for (const char *kept : {"wide", "nan", "inf", "-inf"}) {
        store.set("pane_width_call_chat", kept);
        EXPECT_DOUBLE_EQ(page->shownChatWidth(), 280) << kept;
    }

    // Beside the space's chat: no chat panel, handle or Chat control at any size.
    auto *below = new TelegramCall(callOf(2, true), nullptr, nullptr, &store);
    ui.add(below);
    below->setFixedSize(900, 600);
    settle();
    // At 900 by 600 the page is large enough to open its own chat by default, so it is chatBelow
    // that keeps the chat away here.
    EXPECT_FALSE(below->chatOpen());
    EXPECT_EQ(below->chatPanel(), nullptr);
    EXPECT_EQ(below->handle(), nullptr);
    EXPECT_EQ(below->findChild<QWidget *>("tg-control-chat"), nullptr);
    EXPECT_NE(below->findChild<QWidget *>("tg-control-screen"), nullptr);
    EXPECT_EQ(below->findChild<QWidget *>("tg-back"), nullptr) << "no minimize beside the chat: no Back";
}

// Counts paints that reach anything but a person's tile and what it holds.
struct PaintsAround : QObject {
    int around = 0, tiles = 0;
    // Climbs from the painted object through its parents until it meets a PersonTile, so a face or
    // ring inside a tile counts as that tile. Returning false lets the paint go on; returning true
    // would swallow it and leave the widget undrawn.
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            bool tile = false;
            for (QObject *at = o; at && !tile; at = at->parent())
                tile = qobject_cast<PersonTile *>(at) != nullptr;
            ++(tile ? tiles : around);
        }
        return false;
    }
};

TEST(CompactCall, LevelsRepaintTheTilesAloneAndTheRingFollowsTalking) {
    brisomar::testing::Themed ui(QStringLiteral("light"));
    AppState store;
    // The layout is stored before the page is made, so the page has its round tiles from the start
    // and the lookup of "p1#round" can find one.
    store.set(QStringLiteral("call_layout"), QStringLiteral("faces"));
    auto *page = new TelegramCall(callOf(8), nullptr, nullptr, &store);
    ui.add(page);
    ui.show();
    page->setFixedSize(1000, 700);
    settle();
    auto *people = page->findChild<CallPeople *>();
    ASSERT_NE(people, nullptr);
    PersonTile *tile = people->tileOf(QStringLiteral("p1#round"));
    ASSERT_NE(tile, nullptr);
    // The ring's colour on the face's edge, on the start side.
    const auto ringAt = [&] {
        // Grabbing makes the tile paint. For this reason ringAt runs before the filter is
        // installed and again only after the counts have been checked; a call in between would add
        // to the tiles counted. Widget coordinates are used as image pixels, which holds at a
        // device pixel ratio of 1.
        const QImage shot = tile->grab().toImage();
        // The face's side is the smaller of the width less 20 and the height less 27. A tile of
        // 120 by 127 has a face of 100, its middle at y = 53 and its left edge at x0 = 10.
        const int y = 3 + (std::min(tile->width() - 20, tile->height() - 27)) / 2;
        const int x0 = (tile->width() - std::min(tile->width() - 20, tile->height() - 27)) / 2;
        QColor best;
        // Scans five pixels across the edge and keeps the greenest, so rounding or a softened edge
        // by a pixel or two does not miss the ring. An unset QColor has green 0, so the first
        // pixel with some green replaces it.
        for (int x = x0 - 2; x <= x0 + 2; ++x)
            if (QColor c = shot.pixelColor(x, y); c.green() > best.green())
                best = c;
        return best;
    };
    const QColor quiet = ringAt();
    PaintsAround count;
    // The filter goes in after settle, so the page's first paints are not counted. Only widgets
    // that exist at this point are watched, together with the window itself.
    for (QWidget *w : ui.window.findChildren<QWidget *>())
        w->installEventFilter(&count);
    ui.window.installEventFilter(&count);
    CallLevelMap levels;
    for (int step = 0; step < 10; ++step) {
        // Levels swap between 0.2 and 0.25, so every person's level changes at each step while all
        // of them stay above the 0.04 where talking starts. Settling inside the loop delivers each
        // step's paints before the next one.
        for (int i = 0; i < 8; ++i)
            levels.insert(i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i), 0.2 + 0.05 * ((step + i) % 2));
        people->setLevels(levels);
        settle();
    }
    // This must hold for the next check to mean something: if nothing painted at all, the count
    // around the tiles would be 0 as well.
    EXPECT_GT(count.tiles, 0) << "the level followers repaint";
    EXPECT_EQ(count.around, 0) << "nothing under or around the tiles repaints";
    const QColor talking = ringAt();
    // Pale pixels of the light theme are high in green too. The lead over red in the next check is
    // what tells the ring from them.
    EXPECT_GT(talking.green(), 150) << "the talking ring shows";
    EXPECT_GT(talking.green() - talking.red(), 60);
    levels.insert(QStringLiteral("p1"), 0.04);
    people->setLevels(levels);
    // The face's ring eases out with its ripples.
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return ringAt() == quiet; }, 3000)) << "at 0.04 the ring goes back to quiet";
}

TEST(CompactCall, PhoneChatOverTheCallAndTheMoreMenu) {
    brisomar::testing::Themed ui(QStringLiteral("light"));
    struct Size {
        int w, h;
        bool computer;
    };
    // Both limits are inclusive and both are needed: one pixel less in either direction makes it a
    // phone page. The page is neither shown nor settled here, so computer() has to answer from the
    // size alone.
    for (const Size s : {Size{759, 480, false}, Size{760, 479, false}, Size{760, 480, true}}) {
        TelegramCall sized(callOf(1), nullptr, nullptr, nullptr);
        sized.resize(s.w, s.h);
        EXPECT_EQ(sized.computer(), s.computer) << s.w << "x" << s.h;
    }
    auto *page = new TelegramCall(callOf(1), nullptr, nullptr, nullptr);
    ui.add(page);
    ui.show();
    page->setFixedSize(400, 700);
    settle();
    EXPECT_FALSE(page->chatOpen()) << "closed by default on a phone";
    EXPECT_FALSE(page->findChild<QWidget *>("tg-back")->isEnabled()) << "no minimize: Back shows, disabled";
    QTest::mouseClick(page->findChild<QWidget *>("tg-control-chat"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(page->chatOpen());
    ASSERT_TRUE(page->chatPanel());
    // 70 is the header's 58 and 12 more, so the open chat leaves the header visible above it.
    EXPECT_EQ(page->chatPanel()->geometry().top(), 8 + 58 + 4);
    EXPECT_EQ(page->chatPanel()->findChild<QLabel *>("call-no-chat")->text(), "A group's chat is its conversation");
    auto *scrim = page->findChild<QWidget *>("tg-scrim");
    ASSERT_TRUE(scrim);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_FALSE(page->chatOpen());

    // More opens its card; More again, or Escape, closes it.
    QTest::mouseClick(page->findChild<QWidget *>("tg-more"), Qt::LeftButton);
    settle();
    ASSERT_EQ(page->openMenu(), TelegramCall::Menu::more);
    ASSERT_TRUE(page->moreCard());
    QStringList titles;
    for (auto *row : page->moreCard()->rows())
        titles << row->title();
    // Comparing the joined titles checks the order as well as the entries, so an extra row fails
    // too.
    EXPECT_EQ(titles.join(","), "Invite,Devices,Settings,Leave");
    QTest::mouseClick(page->findChild<QWidget *>("tg-more"), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->openMenu(), std::nullopt);
    // The menu is opened directly and Escape is sent to the page, so closing it this way does not
    // depend on which control has the focus.
    page->showMenu(TelegramCall::Menu::more);
    QTest::keyClick(page, Qt::Key_Escape);
    settle();
    EXPECT_EQ(page->openMenu(), std::nullopt);
    EXPECT_EQ(page->moreCard(), nullptr);
}

// The layout menu hangs under the header at the end edge: the offered
// layouts, the current one checked; a choice is kept and closes it, its
// button again closes it, and More switches to the other menu. Without a
// store a choice only closes it.
TEST(CompactCall, TheLayoutMenuKeepsTheChoiceAndSwitchesWithMore) {
    for (CallLayout::Kind k : CallLayout::offered)
        EXPECT_TRUE(stelvane::icons::iconNamed(CallLayout::icon(k))) << CallLayout::icon(k).toStdString() << " is drawn";
    brisomar::testing::Themed ui(QStringLiteral("light"));
    // Four runs: both directions, each with and without a store.
    for (const bool rtl : {false, true})
        for (const bool stored : {true, false}) {
            SCOPED_TRACE(std::string(rtl ? "rtl" : "ltr") + (stored ? " stored" : " no store"));
            AppState store;
            // The store holds "speaker" in every run, but the page is given it only when stored is
            // true. A run without it must check the automatic layout in the menu and leave
            // "speaker" untouched at the end.
            store.set(QStringLiteral("call_layout"), QStringLiteral("speaker"));
            auto *page = new TelegramCall(callOf(2), nullptr, nullptr, stored ? &store : nullptr);
            page->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            ui.add(page);
            ui.show();
            page->setFixedSize(1000, 700);
            settle();
            QTest::mouseClick(page->findChild<QWidget *>("call-view"), Qt::LeftButton);
            settle();
            ASSERT_EQ(page->openMenu(), TelegramCall::Menu::view);
            auto *card = page->findChild<brisomar::CallMenuCard *>("call-view-menu");
            ASSERT_TRUE(card);
            EXPECT_EQ(page->moreCard(), nullptr);
            QStringList rows, chosen;
            for (auto *row : card->rows()) {
                rows << row->objectName();
                if (row->chosen())
                    chosen << row->objectName();
            }
            // These are the offered layouts in menu order; the list layout exists but is not among
            // them.
            EXPECT_EQ(rows.join(","), "call-view-auto,call-view-grid,call-view-speaker,call-view-faces");
            EXPECT_EQ(chosen, QStringList{stored ? "call-view-speaker" : "call-view-auto"});
            // Under the 58-high header, spacing step 3 in from the end edge.
            const QRect box = card->geometry().adjusted(card->shadowMargin(), card->shadowMargin(), -card->shadowMargin(),
                                                        -card->shadowMargin());
            const QRect panel = page->findChild<QWidget *>("tg-ground")->geometry();
            EXPECT_EQ(box.top(), panel.top() + 58);
            // The end edge is the left one in a right-to-left layout. QRect's right() is the last
            // pixel inside the rectangle for both boxes, so their difference needs no correction.
            EXPECT_EQ(rtl ? box.left() - panel.left() : panel.right() - box.right(), 12);
            // More switches menus; the layout button again closes.
            QTest::mouseClick(page->findChild<QWidget *>("tg-more"), Qt::LeftButton);
            settle();
            EXPECT_EQ(page->openMenu(), TelegramCall::Menu::more);
            EXPECT_EQ(page->findChild<brisomar::CallMenuCard *>("call-view-menu"), nullptr);
            // One menu is open at a time, so the first press only switches back from More to the
            // layouts. It takes the second press to close the menu.
            QTest::mouseClick(page->findChild<QWidget *>("call-view"), Qt::LeftButton);
            settle();
            QTest::mouseClick(page->findChild<QWidget *>("call-view"), Qt::LeftButton);
            settle();
            EXPECT_EQ(page->openMenu(), std::nullopt);
            page->showMenu(TelegramCall::Menu::view);
            settle();
            QTest::mouseClick(page->findChild<QWidget *>("call-view-grid"), Qt::LeftButton);
            settle();
            EXPECT_EQ(page->openMenu(), std::nullopt);
            EXPECT_EQ(store.choice(QStringLiteral("call_layout"), QString()), stored ? "grid" : "speaker");
            // The store lives for one pass of the loop while the window outlives it. The page must
            // go first, or it would keep a pointer to a store that no longer exists.
            delete page;
        }
}

TEST(CallBannersStrip, EdgesFoldAndMeasuredHeight) {
    // Below the allowed edge it stops 72 above the bottom inset; never above the top inset.
    EXPECT_DOUBLE_EQ(CallBanners::topEdge(std::nullopt, 62, 700, 0, 0), 62);
    // The lowest edge is the height less 72 and the bottom inset: 700 - 72 = 628, and 594 with an
    // inset of 34. In a box of 50 that limit is -22, above the top inset of 20, and the top inset
    // wins.
    EXPECT_DOUBLE_EQ(CallBanners::topEdge(900.0, 62, 700, 0, 0), 628);
    EXPECT_DOUBLE_EQ(CallBanners::topEdge(900.0, 62, 700, 20, 34), 594);
    EXPECT_DOUBLE_EQ(CallBanners::topEdge(-50.0, 62, 700, 20, 0), 20);
    EXPECT_DOUBLE_EQ(CallBanners::topEdge(300.0, 62, 50, 20, 0), 20) << "a box too low keeps the top inset";

    brisomar::testing::Themed ui;
    // The strips share this place: it carries the dragged edge and the folded state from one
    // page's strip to the next, so it has to outlive them.
    CallBannerPlace place;
    auto *empty = new QWidget;
    empty->setFixedHeight(0);
    auto *strip = ui.add(new CallBanners(62, {empty}, &place));
    strip->setFixedSize(400, 600);
    ui.show();
    settle();
    EXPECT_FALSE(strip->shown()) << "lines measuring 0.5 or less are not shown";
    auto *line = new QLabel("Recording");
    line->setFixedHeight(40);
    strip->setBanners({line});
    EXPECT_FALSE(strip->shown()) << "the height reaches the strip after the frame";
    settle();
    EXPECT_TRUE(strip->shown());
    EXPECT_TRUE(strip->grip()->isVisible());
    EXPECT_FALSE(strip->pill()->isVisible());
    // From 62 the drag would lead to 2062. It is held at 528, and the held value is what the place
    // remembers.
    strip->dragBy(2000);
    EXPECT_DOUBLE_EQ(*place.top, 600 - 72);
    QTest::mouseClick(strip->grip(), Qt::LeftButton);
    EXPECT_TRUE(place.folded);
    EXPECT_TRUE(strip->pill()->isVisible());
    // The next page's strip starts where the user left it.
    auto *next = ui.add(new CallBanners(62, {new QLabel("again")}, &place));
    next->setFixedSize(400, 600);
    settle();
    // The new strip is given the default edge of 62 again, but what the place remembers comes
    // first, for the fold as well as the edge.
    EXPECT_TRUE(next->folded());
    EXPECT_DOUBLE_EQ(next->edge(), 528);
    QTest::mouseClick(next->pill(), Qt::LeftButton);
    EXPECT_FALSE(place.folded);
}

TEST(SpaceCallOpening, NoPageWithoutASpaceCall) {
    brisomar::testing::Themed ui;
    SpaceCallServices none;
    EXPECT_FALSE(space_design::openSpaceCall(ui.content, none)) << "no call";
    // Makes a session for the given channel with all else fixed, so the rows below differ only in
    // the channel and the width of the shell.
    auto sessionOf = [](const VoiceChannel &c) {
        return std::make_unique<VoiceSession>(c, nullptr, nullptr, QStringLiteral("Ann"), 510, true, std::nullopt,
                                              [](const QString &) { return false; });
    };
    const auto lounge = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    const auto yard = VoiceChannel::make(QStringLiteral("Yard"), SpaceKind(SpaceKind::Open), {});
    const auto group = VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Friends"));
    struct Row {
        VoiceChannel channel;
        bool wide;
        bool made;
    };
    // An inline page needs a voice space in a shell that is not wide. The wide shell, the open
    // space and the group call each break one of these conditions and get no page.
    for (const Row &r : {Row{lounge, false, true}, Row{lounge, true, false}, Row{yard, false, false}, Row{group, false, false}}) {
        auto session = sessionOf(r.channel);
        SpaceCallServices s;
        s.shellWide = [wide = r.wide](const QWidget *) { return wide; };
        // The page is declared after its session and so is destroyed before it at the end of each
        // pass. Owning it here also takes it out of the parent it was given, so no page is left
        // over for the next row.
        std::unique_ptr<SpaceCallPage> page(space_design::inlineSpaceCall(ui.content, s, session.get()));
        EXPECT_EQ(page != nullptr, r.made) << r.channel.name.toStdString() << " wide " << r.wide;
        if (page) {
            EXPECT_EQ(page->objectName(), "inline-call-" + lounge.room());
            EXPECT_TRUE(page->embedded());
            EXPECT_FALSE(page->chatBelow());
        }
    }
    // Without a session the result is null, so a caller has to check it before using the page.
    EXPECT_EQ(space_design::inlineSpaceCall(ui.content, none, nullptr), nullptr);
}

// A row's face stands at the start edge, and moves there when the direction
// changes after the row was laid out.
TEST(CompactCall, ARowsFaceFollowsTheDirection) {
    brisomar::testing::Themed ui(QStringLiteral("light"));
    const SpaceCall call = callOf(2);
    auto *row = new space_design::CallPersonRow(call, call.people.back(), 12, false);
    ui.add(row);
    ui.show();
    row->setFixedSize(400, 64);
    settle();
    auto *face = row->findChild<space_design::SpaceFace *>();
    ASSERT_TRUE(face);
    // The row is 400 wide, so 200 is its middle, and the face's centre shows which half it stands
    // in.
    EXPECT_LT(face->geometry().center().x(), 200);
    row->setLayoutDirection(Qt::RightToLeft);
    // Nothing is settled after the change and the row keeps its size, so no resize will place the
    // face again. The row has to move it while it handles the change of direction.
    EXPECT_GT(face->geometry().center().x(), 200);
}

} // namespace
} // namespace quorvel
