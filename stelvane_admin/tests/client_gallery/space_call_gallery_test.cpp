// The open floor and the compact call page's microphone states, on the call
// ground (dark under any app theme), through the client's real root.
// Pictures (STELVANE_GALLERY_OUT) in light and dark at 2x,
// at 150 % text and right to left, with long and empty content.
#include "stelvane_base/testing/gallery_save.h"
#include "stelvane_admin/client_root.h"
#include "stelvane_admin/tests/common/client_shot.h"
#include "stelvane_admin/tests/common/kept_attrs.h"
#include "stelvane_admin/tests/common/window_services.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/tests/calls/floor_fixture.h"
#include "quorvel_screens/tests/space_call/live_call_fixture.h"
#include "quorvel_screens/spaces/hangout_screen.h"
#include "quorvel_screens/spaces/hangout_stage.h"
#include "quorvel_screens/spaces/space_chat.h"
#include "quorvel_screens/calls/space_call/call_videos.h"
#include "quorvel_screens/circles/members_drawer.h"
#include "quorvel_screens/spaces/roles/space_members.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/me/verified_numbers.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_screens/me/faces/special_badges.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_crypto/net_crypto.h"
#include "quorvel_messaging/spaces/open_space.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "quorvel_screens/calls/space_call/call_controls.h"
#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_screens/calls/space_call/open_floor.h"
#include "quorvel_screens/calls/space_call/space_call.h"
#include "quorvel_screens/calls/space_call/dialup_people.h"
#include "quorvel_screens/calls/space_call/floor_group_name.h"
#include "quorvel_screens/calls/call_face.h"
#include "quorvel_screens/calls/connecting_banner.h"
#include "quorvel_screens/calls/device_pill.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_screens/calls/space_call/space_call_page.h"
#include "quorvel_messaging/app_state.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_icons/src/icon_data.h"

#include <QLabel>
#include <QPainter>
#include <QTest>
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/layout.h"

#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using quorvel::floor_testing::FloorSide;
using quorvel::floor_testing::groupAt;
using quorvel::floor_testing::placeMessage;
using stelvane::testing::waitFor;

// One way to show a page. shootCall hands theme and textPercent to the shot, sets rtl on the root
// widget and ends the picture's file name with name. The "2x" in the names is plain text: the
// scale is a fixed 2 in shootCall, so changing one means changing the other.
struct CallLook {
    const char *name;
    const char *theme;
    int textPercent;
    bool rtl;
};

// The order counts: CallPageWithVideosAndPlugins picks entries 0 and 3 by index for its camera
// choice, to get one light picture and one right to left. Add new looks at the end, or change
// those indexes too.
const CallLook kCallLooks[] = {
    {"light-2x", "light", 100, false},
    {"dark-2x", "dark", 100, false},
    {"light-150-2x", "light", 150, false},
    {"dark-rtl-2x", "dark", 100, true},
};

// No name tag on the floor covers anyone else's face, and each stays under
// its own; the long name is cut to the room left beside the faces, "…" last.
void tagsClearOfFaces(quorvel::open_floor::OpenSpaceView *view, const char *look, const QString &longId,
                      const QString &longName) {
    // QWidget::repaint() paints at once, so the rectangles read next belong to the present layout
    // and not to an earlier frame. It does nothing on a hidden widget, so call this helper once
    // the page is on screen.
    view->repaint();
    const auto &painted = view->painted();
    // A fatal failure returns from this helper alone. The caller goes on, and its picture is still
    // saved.
    ASSERT_FALSE(painted.empty()) << look;
    // Makes a rectangle readable in a failure message: x 10, y 20, width 30 and height 40 come out
    // as "(10, 20) 30×40".
    const auto text = [](QRectF r) {
        return QStringLiteral("(%1, %2) %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    // Without this flag the cut-name check would pass in silence if the person with the long name
    // were not painted at all.
    bool seenLong = false;
    for (const auto &f : painted) {
        for (const auto &other : painted)
            if (other.id != f.id) {
                // The two loops take both orders of a pair, so A's tag is held against B's face
                // and B's tag against A's. Rectangles that merely share an edge do not intersect
                // for QRectF, so a tag may touch a face. Tags over other tags are not looked at
                // here.
                EXPECT_FALSE(f.tag.intersects(other.face)) << f.id.toStdString() << "'s tag " << text(f.tag) << " covers "
                                                           << other.id.toStdString() << "'s face " << text(other.face)
                                                           << " in " << look;
            }
        // Looks at the horizontal place alone: the middle of the face must lie strictly between
        // the tag's left and right edges. With a face centred at 200, a tag from 150 to 260
        // passes, while one that starts at 200 fails. A tag above the face would pass this line.
        EXPECT_TRUE(f.tag.left() < f.face.center().x() && f.face.center().x() < f.tag.right())
            << f.id.toStdString() << "'s tag " << text(f.tag) << " beside its face " << text(f.face) << " in " << look;
        if (f.id == longId) {
            seenLong = true;
            // chopped(1) takes off the "…", and what is left must be the start of the full name:
            // "Bartholomew F…" leaves "Bartholomew F" and passes. The size check asks for at least
            // one letter before the dots. A name shown whole fails, as it has no "…" at its end.
            EXPECT_TRUE(f.words.size() >= 2 && f.words.endsWith(QStringLiteral("…")) &&
                        longName.startsWith(f.words.chopped(1)))
                << f.words.toStdString() << " in " << look;
        }
    }
    EXPECT_TRUE(seenLong) << look;
}

// Runs 20 frames of 16 ms, so 320 ms pass on the fake clock and hardly any real time. The clock
// moves first, so that the frame pumped after it sees the new time. Deferred deletions are sent by
// hand because processEvents() leaves deleteLater() objects waiting when no event loop is running,
// and old widgets would stay in the picture.
void settleCall(stelvane::FakeClock &clock) {
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// passMs: the clock passes that much more before the picture, in frames.
void shootCall(const CallLook &look, const QString &name, QWidget *page, QSize size, bool dialup = false,
               const std::function<void()> &then = {}, qint64 passMs = 0, int realMsOnTurns = 0) {
    // The shot is declared before the hosted window, which holds a pointer to its state; locals go
    // in reverse order, so the window is gone before the state is.
    client_gallery::ClientShot shot({look.theme, 2, look.textPercent, size});
    // Talking faces ripple and loading rows sweep on the clock.
    shot.holdClockForTurns();
    // This wait is in real time, unlike passMs, which moves the fake clock. The tests with a live
    // camera pass 700, the same as the real wait in their own step, since camera pictures do not
    // come by the fake clock.
    shot.waitForRealPicturesOnTurns(realMsOnTurns);
    client_gallery::HostedWindow hosted(&shot.state);
    auto *root = hosted.put(page);
    // The preset is put on the root's theme before the first layout, so the page is not first laid
    // out in another look.
    if (dialup)
        client_gallery::keepRootAttrs(root->theme(), shot.state, {{QStringLiteral("theme-preset"), QStringLiteral("dialup")}});
    // Children take the layout direction from their parent unless they set their own, so setting
    // it on the root turns the whole page. Direction and size both come before the page is shown,
    // so the first layout has them.
    root->setLayoutDirection(look.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    root->resize(size);
    stelvane::view::showLaidOut(root);
    settleCall(shot.clock);
    // The extra step runs on a page that is shown and settled, so it can open menus, read painted
    // rectangles and find children. The second settling lets whatever it opened or changed reach
    // the picture. An ASSERT inside the step ends the step alone, and the picture is still taken.
    if (then) {
        then();
        settleCall(shot.clock);
    }
    // Whole frames are passed, so the time is rounded up: 100 ms gives 7 frames, or 112 ms. With
    // the default 0 the loop does not run. Deferred deletions are not sent here, unlike in
    // settleCall.
    for (qint64 passed = 0; passed < passMs; passed += 16) {
        shot.clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::processEvents();
    }
    // The name and the look make the file name: "floor" in the last look gives
    // "space-call-floor-dark-rtl-2x". Two pictures with the same name and look would share one
    // file, so give every new page or form its own name.
    const QString file = QStringLiteral("space-call-%1-%2").arg(name, QString::fromUtf8(look.name));
    shot.saveAndClose(root, file.toUtf8().constData());
}

TEST(SpaceCallGallery, OpenFloor) {
    // The exception has a name so that it lives until the test body ends. An unnamed temporary
    // would be gone at the semicolon, before the first picture.
    const stelvane::testing::ShotException darkGround(stelvane::testing::ShotRule::turnIgnored,
        "by design: the call ground is dark under every look, so turning the app dark and back leaves it as it was", 2);
    const auto yard = quorvel::VoiceChannel::make(QStringLiteral("Yard"), quorvel::SpaceKind(quorvel::SpaceKind::Open), {});
    for (const CallLook &look : kCallLooks) {
        for (const bool empty : {false, true}) {
            // A fresh side for each picture keeps people, places and groups of one picture out of
            // the next. The view gets plain pointers into it, so the picture has to be taken
            // inside this same pass of the loop.
            FloorSide me(yard, "aaaa");
            quorvel::OpenSpace &floor = me.open();
            if (!empty) {
                const char *ids[] = {"bbbb", "cccc", "dddd"};
                // Places on the floor, all at height 760, with the user put at 1200, 800 below.
                // The first two people stand to the left and right of the user, and the third is
                // 500 further right, which brings them to the view's edge.
                const double xs[] = {1150, 1300, 1700};
                for (int i = 0; i < 3; ++i)
                    me.session.addMember(ids[i]);
                // Names go by index, so this counts on members keeping the order in which they
                // were added: entry 0 is "bbbb", the id that tagsClearOfFaces is later told to
                // expect the long name on.
                me.session.members[0].second.name = QStringLiteral("Bartholomew Featherstonehaugh-Wainwright");
                me.session.members[1].second.name = QStringLiteral("نور");
                me.session.members[1].second.muted = true;
                // The name looks like markup on purpose. It has to show letter for letter; a label
                // that read it as rich text would show a bold "Kim" instead.
                me.session.members[2].second.name = QStringLiteral("<b>Kim</b>");
                for (int i = 0; i < 3; ++i)
                    me.hear(ids[i], placeMessage(xs[i], 760));
                // The group sits between the first two people: 100 from "bbbb" at 1150, 50 from
                // "cccc" at 1300, and about 64 from the user at 1200, 800. Its long name tries the
                // room given to a group's title.
                floor._take(groupAt("g1", 1250, 760, 1, QStringLiteral("Game night for the whole street")));
                floor._me.at = {1200, 800};
                // Called last, once the people, the group and the user's own place are all in, so
                // that the floor settles on the full set and not on a half-filled one.
                floor._settle();
            }
            auto *view = new quorvel::open_floor::OpenSpaceView(nullptr, &me.session, &floor, 0);
            // Every name tag stands whole in the view, clear of every face:
            // a press on it finds its own person. The far one, half over the
            // view's edge, is drawn just inside it.
            const auto tagsWhole = [&] {
                // With nobody else on the floor there are no other tags to look for, and
                // tagsClearOfFaces would fail because it insists on seeing the long name.
                if (empty)
                    return;
                view->repaint();
                for (const char *id : {"bbbb", "cccc", "dddd"}) {
                    const auto tag = view->tagOf(QString::fromLatin1(id));
                    // The tag is an optional that is dereferenced just below, so a missing one has
                    // to end the step here.
                    ASSERT_TRUE(tag) << id << " " << look.name;
                    EXPECT_TRUE(QRectF(view->rect()).contains(*tag)) << id << " " << look.name;
                    // A press that finds nobody gives an empty id, which differs from the expected
                    // one and fails with a readable message, where reading an empty optional would
                    // be undefined.
                    EXPECT_EQ(view->personAt(tag->center()).value_or(QString()), QString::fromLatin1(id)) << look.name;
                }
                tagsClearOfFaces(view, look.name, QStringLiteral("bbbb"),
                                 QStringLiteral("Bartholomew Featherstonehaugh-Wainwright"));
            };
            // The checks run as the step of shootCall, because the view has no painted tags until
            // it has been shown. The lambda holds the loop's locals by reference, which is fine as
            // shootCall calls it before it returns.
            shootCall(look, empty ? "floor-empty" : "floor", new quorvel::CallGround(view), QSize(720, 520), false,
                      tagsWhole);
        }
    }
}

TEST(SpaceCallGallery, MicrophoneStates) {
    const stelvane::testing::ShotException darkGround(stelvane::testing::ShotRule::turnIgnored,
        "by design: the call ground is dark under every look, so turning the app dark and back leaves it as it was", 2);
    for (const CallLook &look : kCallLooks) {
        auto *row = new QWidget;
        auto *lay = new QHBoxLayout(row);
        struct State {
            // Four flags allow sixteen mixes; the list below takes five: open, muted, muted and
            // deafened, locked by role, and locked without the role flag. Deafened comes together
            // with muted, and roleLocked together with locked.
            bool muted, deafened, locked, roleLocked;
        };
        for (const State s : {State{false, false, false, false}, State{true, false, false, false},
                              State{true, true, false, false}, State{false, false, true, true},
                              State{false, false, true, false}}) {
            quorvel::SpaceCall call;
            call.muted = s.muted;
            call.deafened = s.deafened;
            call.micLocked = s.locked;
            call.roleLocked = s.roleLocked;
            // All five buttons get the same level, so any difference between them in the picture
            // comes from the flags. It also shows what a muted or locked microphone does with a
            // level that is not zero.
            call.levels.insert(QStringLiteral("me"), 0.6);
            lay->addWidget(new quorvel::space_design::MicButton(call));
        }
        // A call shows one of these; the five side by side need more room at large text.
        shootCall(look, "microphone", new quorvel::CallGround(row), QSize(look.textPercent > 100 ? 900 : 620, 200));
    }
}

TEST(SpaceCallGallery, PeopleList) {
    const stelvane::testing::ShotException darkGround(stelvane::testing::ShotRule::turnIgnored,
        "by design: the call ground is dark under every look, so turning the app dark and back leaves it as it was", 2);
    for (const CallLook &look : kCallLooks) {
        // Empty here means the user alone: the list still has one person, but no levels, no
        // covers, no invite action and nobody else.
        for (const bool empty : {false, true}) {
            quorvel::SpaceCall call;
            quorvel::SpacePerson me;
            me.id = QStringLiteral("me");
            me.isMe = true;
            me.name = QStringLiteral("You");
            call.people.push_back(me);
            if (!empty) {
                const char *names[] = {"Bartholomew Featherstonehaugh-Wainwright the Younger", "نور الهدى", "<b>Kim</b>"};
                for (int i = 0; i < 3; ++i) {
                    quorvel::SpacePerson p;
                    p.id = QStringLiteral("p%1").arg(i);
                    p.name = QString::fromUtf8(names[i]);
                    // The three people differ on purpose: p0 is plain and has a level, p1 is muted
                    // by themselves and for all, and p2 is a guest whose name looks like markup.
                    p.muted = i == 1;
                    p.mutedForAll = i == 1;
                    p.guest = i == 2;
                    call.people.push_back(p);
                }
                // Music is an entry in the same people list, set apart by its tag, its playing
                // line and its cover. The title is long enough to need cutting in a page 480 wide.
                quorvel::SpacePerson music;
                music.id = QStringLiteral("music");
                music.name = QStringLiteral("Spotify");
                music.tag = QStringLiteral("Music");
                music.playing = QStringLiteral("playing A very long song title from the seventies");
                // Just a key: the covers function below does not look at its argument and gives
                // the same picture for any key.
                music.cover = QStringLiteral("cover://seventies");
                call.people.push_back(music);
                call.levels.insert(QStringLiteral("p0"), 0.5);
                // A muted person's level shows no ripples; the song's does.
                call.levels.insert(QStringLiteral("p1"), 0.8);
                call.levels.insert(QStringLiteral("music"), 0.5);
                // The lambda captures nothing, so the coroutine does not depend on the lambda
                // object staying alive. Were it to capture something, the captured values would
                // live in that object and not in the coroutine's own frame.
                call.looks.covers = [](QString) -> QCoro::Task<std::optional<QImage>> {
                    // A new QImage of this size holds undefined pixels; the gradient covers the
                    // whole rectangle, so none of them reach the picture.
                    QImage cover(64, 64, QImage::Format_RGB32);
                    QPainter p(&cover);
                    QLinearGradient fill(0, 0, 64, 64);
                    fill.setColorAt(0, QColor(0xf5, 0x9e, 0x0b));
                    fill.setColorAt(1, QColor(0xdb, 0x27, 0x77));
                    p.fillRect(cover.rect(), fill);
                    // The painter has to let go of the image before co_return. Its destructor runs
                    // after the return value has been made, so without this line the image would
                    // be handed over while still being painted on.
                    p.end();
                    co_return cover;
                };
                call.invite = [](QWidget *) {};
                call.coming = 2;
            }
            shootCall(look, empty ? "people-empty" : "people",
                      new quorvel::CallGround(new quorvel::space_design::CallPeopleList(call, false)), QSize(480, 620));
        }
    }
}


// People on video: the grid beside the card's column on a wide page, and
// two columns of tiles above the card on a narrow one.
TEST(SpaceCallGallery, PeopleWithVideo) {
    const stelvane::testing::ShotException darkGround(stelvane::testing::ShotRule::turnIgnored,
        "by design: the call ground is dark under every look, so turning the app dark and back leaves it as it was", 2);
    for (const CallLook &look : kCallLooks) {
        for (const bool wide : {true, false}) {
            quorvel::SpaceCall call;
            const char *names[] = {"You", "Bartholomew Featherstonehaugh-Wainwright the Younger", "نور الهدى", "<b>Kim</b>"};
            // The first entry is the user with the id "me"; the others become p1 to p3. Keep the
            // ids in step with the level below, which is found by "p1".
            for (int i = 0; i < 4; ++i) {
                quorvel::SpacePerson p;
                p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
                p.isMe = i == 0;
                p.name = QString::fromUtf8(names[i]);
                // Three of the four have video and the last does not, so one picture holds both
                // kinds. The muted person, p2, is among those with video, which shows the muted
                // mark on a tile.
                p.video = i != 3;
                p.muted = i == 2;
                p.owner = i == 1;
                call.people.push_back(p);
            }
            call.levels.insert(QStringLiteral("p1"), 0.6);
            call.invite = [](QWidget *) {};
            call.chooseCamera = [](QWidget *) {};
            // The wide flag and the 620 go together: the narrow form passes false and no value.
            // Both arms of the choice need the optional type, since a bare number and nullopt have
            // no common type.
            auto *list = new quorvel::space_design::CallPeopleList(call, wide, wide ? std::optional<double>(620) : std::nullopt);
            shootCall(look, wide ? "people-videos-wide" : "people-videos-narrow", new quorvel::CallGround(list),
                      wide ? QSize(1000, 560) : QSize(480, 760));
        }
    }
}

// Builds the call shown by CompactPage and LinesOverTheCall. The count includes the user, who is
// entry 0, so 1 means alone and 0 would leave out even the user. The actions are empty functions:
// they are set, but do nothing when pressed.
quorvel::SpaceCall compactCall(int people, bool longNames, bool chatBelow) {
    quorvel::SpaceCall call;
    call.channel = quorvel::VoiceChannel::make(longNames ? QStringLiteral("The long evening lounge of the neighbourhood choir")
                                                         : QStringLiteral("Lounge"),
                                               quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    const QStringList names{QStringLiteral("Bartholomew Featherstonehaugh-Wainwright"), QStringLiteral("نور"),
                            QStringLiteral("<b>Kim</b>"), QStringLiteral("Sam"), QStringLiteral("Ada"),
                            QStringLiteral("Li"), QStringLiteral("Olu")};
    for (int i = 0; i < people; ++i) {
        quorvel::SpacePerson p;
        p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
        p.isMe = i == 0;
        // Long names are taken in turn, starting with the first other person: person 1 gets index
        // 0 and person 7 gets index 6. A call of 8 thus uses all seven names once, and a ninth
        // person would begin the list again.
        p.name = i == 0 ? QStringLiteral("You") : (longNames ? names.at((i - 1) % names.size()) : QStringLiteral("Person %1").arg(i));
        // The muted person is the third entry, so calls of one or two people show nobody muted.
        p.muted = i == 2;
        call.people.push_back(p);
    }
    // Set whatever the count is. In a call of one there is no "p1", and the level then belongs to
    // nobody in the list.
    call.levels.insert(QStringLiteral("p1"), 0.5);
    call.chatBelow = chatBelow;
    call.leave = [] {};
    call.toggleMute = [] {};
    call.toggleDeafen = [] {};
    call.toggleVideo = [] {};
    call.invite = [](QWidget *) {};
    call.devices = [](QWidget *) {};
    // A call with the chat below it gets no minimize action; the phone and computer forms, which
    // pass false, do get one.
    if (!chatBelow)
        call.minimize = [] {};
    call.extras.push_back({QStringLiteral("Share screen"), std::nullopt, stelvane::icons::lucide::screenShare, [](QWidget *) {}});
    call.extras.push_back({QStringLiteral("Make it a stage"), std::nullopt, stelvane::icons::lucide::megaphone, [](QWidget *) {}});
    return call;
}

TEST(SpaceCallGallery, CompactPage) {
    const stelvane::testing::ShotException darkGround(stelvane::testing::ShotRule::turnIgnored,
        "by design: the call ground is dark under every look, so turning the app dark and back leaves it as it was", 2);
    struct Form {
        const char *name;
        QSize size;
        int people;
        bool longNames, chatBelow, chat, menu;
        // Comes last and has a default, so the rows that do not open this menu can leave it out.
        bool layoutMenu = false;
    };
    // The sizes go with the flags: 420 wide for a phone, 1100 for a computer, and 760 for the
    // forms with the chat below the call. The forms of one person show the page with nobody else
    // in it, and the one 300 high shows the same in little height.
    const Form forms[] = {
        {"compact-phone", {420, 760}, 4, true, false, false, false},
        {"compact-phone-menu", {420, 760}, 8, true, false, false, true},
        {"compact-phone-layout-menu", {420, 760}, 4, true, false, false, false, true},
        {"compact-computer", {1100, 680}, 8, true, false, false, false},
        {"compact-computer-layout-menu", {1100, 680}, 8, true, false, false, false, true},
        {"compact-computer-alone", {1100, 680}, 1, false, false, false, false},
        {"compact-beside-chat", {760, 520}, 3, false, true, false, false},
        {"compact-beside-chat-alone", {760, 520}, 1, false, true, false, false},
        {"compact-beside-chat-alone-low", {760, 300}, 1, false, true, false, false},
    };
    for (const CallLook &look : kCallLooks)
        for (const Form &f : forms) {
            // A new store for every picture, so that a layout chosen in one page cannot carry over
            // to the next. The layout is written before the page is built with the store.
            auto *store = new quorvel::AppState;
            store->set(QStringLiteral("call_layout"), QStringLiteral("list"));
            auto *page = new quorvel::space_design::TelegramCall(compactCall(f.people, f.longNames, f.chatBelow), nullptr,
                                                                  nullptr, store);
            // The page needs the store in its constructor, so the store can become its child only
            // afterwards. From here the page owns it, and as a child it is deleted after the
            // page's own destructor body has run.
            store->setParent(page);
            shootCall(look, QString::fromLatin1(f.name), page, f.size, false, [&] {
                if (f.chat)
                    page->toggleChat();
                // Menus are opened through the page itself and not by a press, once the page is
                // laid out. The settling that follows in shootCall gives them time to appear.
                if (f.menu)
                    page->showMenu(quorvel::space_design::TelegramCall::Menu::more);
                if (f.layoutMenu)
                    page->showMenu(quorvel::space_design::TelegramCall::Menu::view);
            });
        }
}

TEST(SpaceCallGallery, LinesOverTheCall) {
    const stelvane::testing::ShotException darkGround(stelvane::testing::ShotRule::turnIgnored,
        "by design: the call ground is dark under every look, so turning the app dark and back leaves it as it was", 2);
    for (const CallLook &look : kCallLooks)
        for (const bool folded : {false, true}) {
            auto *place = new quorvel::CallBannerPlace;
            // Set before the strip is built with this place, so the strip starts out folded or
            // open and the picture does not catch it between the two.
            place->folded = folded;
            // The strip lies over the design as the call page lays them.
            auto *page = new QWidget;
            auto *call = new quorvel::space_design::TelegramCall(compactCall(3, false, true), nullptr, nullptr, nullptr, page);
            auto *line = new QLabel(QStringLiteral("● Recording · Ann is recording this call"));
            line->setMargin(12);
            line->setStyleSheet(QStringLiteral("background:#3a1f1d;color:white"));
            auto *strip = new quorvel::CallBanners(62, {line}, place, page);
            place->setParent(strip);
            // The page has no layout, because the call and the strip must cover the same area and
            // a box layout would put them side by side. This filter gives both the page's full
            // rectangle instead. It has no signals or slots, so it needs no Q_OBJECT, which a
            // local class could not have.
            struct Fit : QObject {
                QWidget *call, *strip;
                bool eventFilter(QObject *o, QEvent *e) override {
                    if (e->type() == QEvent::Resize) {
                        // Qt sends the resize event after the widget has its new size, so rect()
                        // is already the new one here.
                        call->setGeometry(static_cast<QWidget *>(o)->rect());
                        strip->setGeometry(static_cast<QWidget *>(o)->rect());
                        // Keeps the strip above the call. Without it the order would rest on which
                        // of the two was made last.
                        strip->raise();
                    }
                    // The event goes on to the page, which still handles its own resize.
                    return false;
                }
            };
            auto *fit = new Fit;
            fit->call = call;
            fit->strip = strip;
            fit->setParent(page);
            // Installed once both pointers are set, since they have no initial value. It must also
            // be in place before shootCall gives the page its size, or that first resize would
            // pass and the two would keep their default geometry.
            page->installEventFilter(fit);
            shootCall(look, folded ? QStringLiteral("lines-folded") : QStringLiteral("lines"), page, QSize(760, 520));
        }
}

TEST(SpaceCallGallery, RetroPeople) {
    // Unlike the tests above, the page is not put on a CallGround and no exception is declared, so
    // a page that stays the same when the theme turns is not excused here.
    for (const CallLook &look : kCallLooks)
        for (const bool empty : {false, true}) {
            // Made without a parent because the list needs it in its constructor. It becomes the
            // list's child below, so both go together.
            auto *levels = new stelvane::voice::LevelsValue;
            std::vector<quorvel::space_design::HerePerson> people;
            if (!empty)
                people = {{"me", true, "Ann", true},
                          {"p1", false, "Bartholomew Featherstonehaugh-Wainwright", true},
                          {"p2", false, "نور", false},
                          {"p3", false, "<b>Kim</b>", true}};
            auto *page = new QWidget;
            auto *lay = new QVBoxLayout(page);
            lay->addWidget(new quorvel::space_design::DialupPeopleStrip(people, false, {}));
            lay->addWidget(new quorvel::space_design::DialupPeopleStrip(people, true, {}));
            auto *list = new quorvel::space_design::DialupPeople(people, true, {}, levels);
            levels->setParent(list);
            // The stretch of 1 gives the list all the height that is left, while the strips above
            // and the foot below keep their own. In the empty case this is the large blank middle
            // of the page.
            lay->addWidget(list, 1);
            lay->addWidget(new quorvel::space_design::DialupFoot(new QLabel(QStringLiteral("Say something…"))));
            shootCall(look, empty ? QStringLiteral("retro-empty") : QStringLiteral("retro"), page, QSize(360, 460), true, [&] {
                // The levels come after the page is shown, so the list has to follow a change and
                // cannot just read them at the start. In the empty case no person has these ids,
                // and nothing should show for them.
                levels->set(stelvane::voice::LevelMap{{"p1", 0.5}, {"me", 0.2}});
            });
        }
}


// A real call on the test devices with the user's camera on and a plug-in
// that adds a menu entry and a line over the call: the call page as a
// computer and as a phone, its More menu, and an open floor's videos.
class SpaceCallLiveGallery : public quorvel::space_call_testing::LiveCall {};

// The microphone counts as heard at once, and each picture waits past the
// banner's "Connected" moment: the first window, opened just after the
// join, then shows the page as the later ones do.
struct ConnectedAtOnce {
    // The hook is static and shared by every call in the process, so it stays changed until this
    // object goes. Hold the object as a named local before joining, and for as long as pages are
    // being pictured.
    ConnectedAtOnce() { quorvel::CallWaitBuilder::micReady = [](const stelvane::voice::RtcMedia *) { return true; }; }
    ~ConnectedAtOnce() { quorvel::CallWaitBuilder::micReady = before; }
    // No copies: a copy's destructor would put the old hook back while the first object still
    // counts on the new one.
    ConnectedAtOnce(const ConnectedAtOnce &) = delete;
    ConnectedAtOnce &operator=(const ConnectedAtOnce &) = delete;
    static constexpr qint64 passMs = quorvel::CallWaitBuilder::justConnectedMs + 100;
    // Although written last, this is filled before the constructor body runs, so it holds the hook
    // as it was and not the replacement.
    std::function<bool(const stelvane::voice::RtcMedia *)> before = quorvel::CallWaitBuilder::micReady;
};

TEST_F(SpaceCallLiveGallery, CallPageWithVideosAndPlugins) {
    using stelvane::testing::pumpUntil;
    const ConnectedAtOnce connected;
    QPointer<QWidget> ranAt;
    quorvel::PluginRegistry registry({quorvel::space_call_testing::bellPlugin(&ranAt)});
    quorvel::MemoryStore store;
    quorvel::CallPluginsDeps deps;
    // The plugins object is given the addresses of the registry and the store. Both are declared
    // before it, so they are destroyed after it; keep that order.
    deps.registry = &registry;
    deps.store = &store;
    deps.voice = voice.get();
    quorvel::CallPlugins plugins(deps);
    const auto lounge = quorvel::VoiceChannel::make(QStringLiteral("Lounge"), quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    quorvel::HangoutRoom *room = voice->hangoutFor(lounge);
    ASSERT_NE(room, nullptr);
    // Sent before joining, so that the call's room already has a message when the pages open.
    ASSERT_TRUE(room->send(QStringLiteral("Camera on, can you see the bars?")));
    // Each turned picture is set beside a fresh window's, taken later.
    tones.devices->stillCamera = true;
    waitFor(voice->join(lounge), 30000);
    quorvel::VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    waitFor(live->setVideo(true), 20000);
    // The end of setVideo does not yet mean a video can be shown, so the test also waits until
    // CallVideos finds one. Pictures taken before that could lack the tiles.
    ASSERT_TRUE(pumpUntil([&] { return quorvel::CallVideos::any(*live); }, 10000));
    settings.set(QStringLiteral("call_layout"), QStringLiteral("grid"));
    struct Form {
        const char *name;
        QSize size;
        bool menu;
    };
    const Form forms[] = {{"page-videos-computer", {1100, 680}, false},
                          {"page-videos-computer-menu", {1100, 680}, true},
                          {"page-videos-phone", {420, 760}, false}};
    for (const CallLook &look : kCallLooks)
        for (const Form &f : forms) {
            // A new set of services for every page, because the page takes it by move. The plugins
            // are shared by pointer and outlive all the pages.
            quorvel::SpaceCallServices s = services();
            s.plugins = &plugins;
            auto *page = new quorvel::SpaceCallPage(std::move(s), false, true);
            shootCall(look, QString::fromLatin1(f.name), page, f.size, false, [&] {
                // The camera's pictures reach the new tile.
                pumpUntil([] { return false; }, 700);
                // Shows that the plug-in's line reached the banners, and so guards the pictures
                // against a plug-in that was silently left out.
                EXPECT_NE(page->banners()->findChild<QLabel *>("bell-line"), nullptr);
                if (f.menu)
                    page->design()->showMenu(quorvel::space_design::TelegramCall::Menu::more);
            }, ConnectedAtOnce::passMs, 700);
        }
    // The first call is left before the next join, so liveCall() further down gives the floor's
    // session and not this one.
    waitFor(voice->leave(), 10000);

    const auto yard = quorvel::VoiceChannel::make(QStringLiteral("Yard"), quorvel::SpaceKind(quorvel::SpaceKind::Open), {});
    // Two cameras: the own tile offers a change of camera.
    tones.devices->cameras = {{QStringLiteral("cam-front"), QStringLiteral("videoinput"), QStringLiteral("Front camera")},
                              {QStringLiteral("cam-usb"), QStringLiteral("videoinput"), QStringLiteral("USB camera")}};
    // Set before the join, so the floor can follow the session once the call starts. The voice
    // object keeps this function, perhaps longer than the open spaces live, so it holds a
    // QPointer, which turns null when they are deleted, and then does nothing.
    voice->setOpenFloor([floors = QPointer<quorvel::OpenSpaces>(voice->openSpaces())](quorvel::VoiceSession *call) {
        if (floors)
            floors->followSession(call);
    });
    waitFor(voice->join(yard), 30000);
    // Read again, because the earlier pointer belonged to the call that was left. The camera has
    // to be turned on anew for the same reason.
    live = voice->liveCall();
    ASSERT_TRUE(live);
    waitFor(live->setVideo(true), 20000);
    ASSERT_TRUE(pumpUntil([&] { return quorvel::CallVideos::any(*live); }, 10000));
    for (const CallLook &look : kCallLooks) {
        quorvel::hangout_screen::SpaceServices s;
        s.voice = voice.get();
        auto *page = new quorvel::hangout_screen::HangoutStage(s, yard);
        shootCall(look, QStringLiteral("floor-videos"), page, QSize(720, 860), false, [&] {
            // The condition is never true, so this is a plain wait: events are handled for 700 ms
            // and the result is not used. It gives the camera's pictures time to reach the new
            // page.
            pumpUntil([] { return false; }, 700);
            EXPECT_NE(page->findChild<quorvel::CallVideos *>(), nullptr);
            EXPECT_NE(page->findChild<quorvel::TileTools *>("call-videos-own-tools"), nullptr);
        });
    }
    // The camera choice the own tile's tool opens.
    for (const CallLook &look : {kCallLooks[0], kCallLooks[3]}) {
        quorvel::hangout_screen::SpaceServices s;
        s.voice = voice.get();
        auto *page = new quorvel::hangout_screen::HangoutStage(s, yard);
        shootCall(look, QStringLiteral("floor-videos-cameras"), page, QSize(720, 860), false, [&] {
            pumpUntil([] { return false; }, 700);
            auto *tools = page->findChild<quorvel::TileTools *>("call-videos-own-tools");
            // Both checks have to be fatal: the next call uses the tools, and without a button the
            // user would have no way to open the choice that the picture shows.
            ASSERT_NE(tools, nullptr);
            ASSERT_FALSE(tools->buttons().isEmpty());
            quorvel::showCameraChoices(tools, voice.get());
            pumpUntil([] { return false; }, 300);
        });
    }
    waitFor(voice->leave(), 10000);
}

// The call's own page on a phone with its chat open: the space's chat over
// the call's room, with a message in it, for a short and a long name.
TEST_F(SpaceCallLiveGallery, CompactPageChatOverItsRoom) {
    using stelvane::testing::pumpUntil;
    settings.set(QStringLiteral("call_layout"), QStringLiteral("list"));
    for (const bool longName : {false, true}) {
        const auto space = quorvel::VoiceChannel::make(
            longName ? QStringLiteral("The long evening lounge of the neighbourhood choir") : QStringLiteral("Lounge"),
            quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
        // The room is fetched by space before the join, so each pass writes its message into the
        // room of the call it is about to enter.
        quorvel::HangoutRoom *room = voice->hangoutFor(space);
        ASSERT_NE(room, nullptr);
        ASSERT_TRUE(room->send(longName ? QStringLiteral("Warm-up at seven, then the long piece from the top, all verses")
                                        : QStringLiteral("Mic check")));
        waitFor(voice->join(space), 30000);
        ASSERT_TRUE(voice->liveCall());
        for (const CallLook &look : kCallLooks) {
            quorvel::SpaceCallServices s = services();
            quorvel::hangout_screen::SpaceServices spaces;
            spaces.voice = voice.get();
            // Gives the page its chat. The page comes from the call and the chat from the space's
            // services, and this is the one place where they meet.
            s.chat = quorvel::hangout_screen::callChatOf(spaces);
            auto *page = new quorvel::SpaceCallPage(std::move(s), false, true);
            shootCall(look, longName ? "compact-phone-chat-long" : "compact-phone-chat", page, {420, 760}, false, [&] {
                page->design()->toggleChat();
                pumpUntil([] { return false; }, 300);
                QWidget *panel = page->findChild<QWidget *>(QStringLiteral("tg-chat-panel"));
                ASSERT_NE(panel, nullptr);
                // The two checks belong together: the label for a missing chat must be absent and
                // a real chat present. The first alone would also pass with an empty panel.
                EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("call-no-chat")), nullptr);
                EXPECT_NE(panel->findChild<quorvel::hangout_screen::HangoutChat *>(), nullptr);
            });
        }
        // Left at the end of each pass, so the space with the other name is joined with no call
        // running.
        waitFor(voice->leave(), 10000);
    }
}

// The open floor with faces from pictures (the user's own, a peer's, and
// initials for the rest), the person sheet a figure opens, and the page
// that names a group.
TEST_F(SpaceCallLiveGallery, FloorFacesSheetsAndNames) {
    const stelvane::testing::ShotException darkGround(stelvane::testing::ShotRule::turnIgnored,
        "by design: the call ground is dark under every look, so turning the app dark and back leaves it as it was", 2);
    using stelvane::testing::pumpUntil;
    const auto yard = quorvel::VoiceChannel::make(QStringLiteral("Yard"), quorvel::SpaceKind(quorvel::SpaceKind::Open), {});
    quorvel::HangoutRoom *room = voice->hangoutFor(yard);
    ASSERT_NE(room, nullptr);
    quorvel::space_call_testing::FaceSources faces;
    // Pictures are given for the user and for "bbbb"; the other three have none and fall back to
    // initials. The sources are made once and serve every form.
    faces.mine(quorvel::space_call_testing::twoTonePicture(QColor(0xf2, 0xb8, 0x4b), QColor(0x3b, 0x7d, 0x5a)));
    faces.pictures.keep(QStringLiteral("bbbb"),
                        quorvel::space_call_testing::twoTonePicture(QColor(0xe0, 0x30, 0x30), QColor(0x30, 0x40, 0xe0)));
    enum class Then { nothing, sheet, name, rename };
    struct Form {
        const char *name;
        Then then;
        bool people;
    };
    const Form forms[] = {{"floor-faces", Then::nothing, true},
                          {"floor-faces-alone", Then::nothing, false},
                          {"floor-person-sheet", Then::sheet, true},
                          {"floor-name-group", Then::name, true},
                          {"floor-rename-group", Then::rename, true}};
    for (const CallLook &look : kCallLooks)
        for (const Form &f : forms) {
            // The side takes the room's own id for the user, so the floor and the voice object
            // that the view is given agree on who "me" is.
            FloorSide me(yard, room->me());
            quorvel::OpenSpace &floor = me.open();
            if (f.people) {
                const char *ids[] = {"bbbb", "cccc", "dddd", "eeee"};
                // With the heights below, three people stand around the group at 1200, 760: one
                // 110 to the left, one 110 to the right and one 120 above, with the user 40 below
                // it. The fourth is 400 to the right and 140 lower, well apart from them.
                const double xs[] = {1090, 1310, 1600, 1200};
                const double ys[] = {760, 760, 900, 640};
                for (int i = 0; i < 4; ++i)
                    me.session.addMember(ids[i]);
                me.session.members[0].second.name = QStringLiteral("Bartholomew Featherstonehaugh-Wainwright");
                me.session.members[1].second.name = QStringLiteral("نور");
                me.session.members[1].second.muted = true;
                me.session.members[2].second.name = QStringLiteral("<b>Kim</b>");
                for (int i = 0; i < 4; ++i)
                    me.hear(ids[i], placeMessage(xs[i], ys[i]));
                floor._take(groupAt("g1", 1200, 760, 1, QStringLiteral("Game night for the whole street")));
                floor._me.at = {1200, 800};
                floor._settle();
            }
            // Within this block the name hides the fixture's services(), so that function cannot
            // be called by its plain name here.
            quorvel::open_floor::FloorServices services{faces.sources(), {}};
            auto *view = new quorvel::open_floor::OpenSpaceView(voice.get(), &me.session, &floor, 0, std::nullopt, services);
            shootCall(look, QString::fromLatin1(f.name), new quorvel::CallGround(view), QSize(720, 560), false, [&] {
                // Faces decode on a worker, then paint.
                const int side = int(std::ceil(std::clamp(56 * view->scale(), 40.0, 60.0) * view->devicePixelRatioF()));
                // The side is the face's size in device pixels: 56 times the view's scale, held
                // between 40 and 60, times the pixel ratio and rounded up. At a ratio of 2, scale
                // 1 gives 112, scale 0.5 gives 28, raised to 40, so 80, and scale 1.2 gives 67.2,
                // cut to 60, so 120.
                EXPECT_TRUE(pumpUntil([&] {
                    // Painted again on every try, so a face that has finished decoding is taken
                    // up. With people on the floor both pictures must be there, since the two may
                    // be ready at different times.
                    view->repaint();
                    return !view->faceOf(QStringLiteral("me"), side).isNull() &&
                           (!f.people || !view->faceOf(QStringLiteral("bbbb"), side).isNull());
                }, 5000));
                // Checked before a sheet or a name page opens, while the floor is the only thing
                // shown.
                if (f.people)
                    tagsClearOfFaces(view, look.name, QStringLiteral("bbbb"),
                                     QStringLiteral("Bartholomew Featherstonehaugh-Wainwright"));
                // Opens the sheet for "bbbb", the person with both a picture and a name too long
                // for its tag.
                if (f.then == Then::sheet)
                    view->openPerson(QStringLiteral("bbbb"));
                if (f.then == Then::name)
                    quorvel::open_floor::askGroupName(view, QStringLiteral("New group"), QString(), [](QString) {});
                // The same page as for a new group, but it starts with the group's present name
                // where the other starts empty. The answer goes to an empty function, so the floor
                // does not change.
                if (f.then == Then::rename)
                    quorvel::open_floor::askGroupName(view, QStringLiteral("Rename group"),
                                                      QStringLiteral("Game night for the whole street"), [](QString) {});
            });
        }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A space's members in their drawer: the owner, a moderator with a long
// name, members here and away; and a space of one.
class SpaceMembersGallery : public quorvel::spaces_testing::SpaceRoomRelay {};

TEST_F(SpaceMembersGallery, MembersDrawer) {
    using quorvel::spaces_testing::RoomClient;
    RoomClient owner{QStringLiteral("Olive")};
    owner.connect(url);
    quorvel::VoiceChannel lounge = quorvel::VoiceChannel::make(QStringLiteral("Lounge"), quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    // The owner's key is the public key of this client's signer, in hex. It has to be in the
    // channel before enter() is given it, or the room would not know this client as the owner.
    lounge.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
    owner.enter(lounge);
    quorvel::HangoutRoom &room = *owner.room;
    const QString pat(32, QLatin1Char('e')), kim(32, QLatin1Char('a')), zed(32, QLatin1Char('c'));
    // These members have no client of their own: their greeting is handed to the owner's room as
    // if it came from that id. The wait matters because the roles and the pictures below need the
    // person to be known. A failure here returns from the lambda alone.
    const auto hi = [&](const QString &from, const QString &name) {
        owner.hear(from, stelvane::Json{{"t", "hi"}, {"n", stelvane::toStd(name)}});
        ASSERT_TRUE(quorvel::spaces_testing::roomUntil([&] { return room.person(from) != nullptr; }));
    };
    hi(pat, QStringLiteral("Bartholomew Featherstonehaugh-Wainwright the Younger"));
    hi(kim, QStringLiteral("<b>Kim</b>"));
    // Waits for the role to be set before going on, so the drawer does not open with the moderator
    // still shown as a plain member.
    ASSERT_TRUE(stelvane::testing::waitFor(room.moderation().setRole(pat, QStringLiteral("moderator"))));
    ASSERT_TRUE(stelvane::testing::waitFor(room.moderation().setRole(zed, QStringLiteral("moderator")))); // assigned, away
    // The second space has just this one client and no owner key, and supplies the pictures called
    // empty.
    RoomClient solo{QStringLiteral("Sol")};
    solo.connect(url);
    solo.enter(quorvel::VoiceChannel::make(QStringLiteral("Den"), quorvel::SpaceKind(quorvel::SpaceKind::Voice), {}));
    // The long-named moderator has a verified number; Kim shows a special badge.
    quorvel::VerifiedNumbers numbers([pat](QStringList, QStringList) -> QCoro::Task<std::pair<QSet<QString>, QSet<QString>>> {
        // Gives the same answer whoever is asked about: the long-named moderator in the first set
        // and nobody in the second.
        co_return std::pair<QSet<QString>, QSet<QString>>{{pat}, {}};
    });
    QStringList loopback; // the official relays, on loopback while the badges are told
    for (int i = 0; i < 20; ++i)
        loopback << QStringLiteral("127.0.0.1:%1").arg(4700 + i);
    // The host list is shared by the whole process. It has to name the host the badges use, here
    // its first entry, at the moment the badge is told, and it is cleared right after so that
    // later tests do not find it.
    quorvel::official_relays::setHosts(loopback);
    quorvel::Me me;
    quorvel::faces::SpecialBadges badges(&me, [] { return QStringLiteral("wss://127.0.0.1:4700/hub"); });
    badges.heard({{kim, {QStringLiteral("founder")}}}, {}, {kim}, {}, {}, {});
    quorvel::official_relays::setHosts({});
    quorvel::hangout_screen::SpaceServices marked;
    // Plain pointers to locals of this test; both live until the loop below has taken its last
    // picture.
    marked.verified = &numbers;
    marked.badges = &badges;
    for (const CallLook &look : kCallLooks)
        for (const bool empty : {false, true}) {
            quorvel::MembersDrawerOptions o;
            o.title = QStringLiteral("Members");
            o.subtitle = empty ? QStringLiteral("Den") : QStringLiteral("Lounge");
            quorvel::HangoutRoom *held = empty ? solo.room.get() : &room;
            // The drawer calls this to build its content, so the pointer and the services are
            // captured by value. The pointer is a local of the loop, and a reference to it would
            // be bound to a single pass.
            o.body = [held, marked](QWidget *) -> QWidget * { return new quorvel::hangout_screen::SpaceMembers(marked, held); };
            o.onAddPeople = [] {};
            shootCall(look, empty ? QStringLiteral("members-empty") : QStringLiteral("members"),
                      new quorvel::MembersDrawer(std::move(o)), QSize(480, 720));
        }
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// A space's members while its call runs here: the user's face is the call's
// live face, rippling as they talk; a member present but not in the call
// keeps the space's face.
class SpaceMembersCallGallery : public quorvel::space_call_testing::LiveCall {};

TEST_F(SpaceMembersCallGallery, MembersInTheCall) {
    voice->setCircled({hall}); // listed: the relay tells who is in its call
    waitFor(voice->join(hall), 30000);
    // The picture step sets levels on this session's media, so both must exist before the loop
    // begins.
    quorvel::VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live && live->media);
    quorvel::HangoutRoom *room = voice->heldHangout(hall);
    ASSERT_TRUE(room);
    // Bo is in the space's room, not in its call.
    quorvel::spaces_testing::RoomClient bo{QStringLiteral("Bo")};
    // Bo is a second client on the same relay. He enters the room without joining the call, which
    // gives the list a member whose face does not come from the call.
    bo.connect(url);
    bo.enter(hall);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return room->person(bo.id()) != nullptr; }, 10000));
    quorvel::hangout_screen::SpaceServices s;
    s.voice = voice.get();
    // Who is in the call is told by the relay and comes some time after the join. Without this
    // wait the first picture could show the user as outside the call.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return !voice->inChannel(hall).isEmpty(); }, 10000));
    for (const CallLook &look : kCallLooks) {
        quorvel::MembersDrawerOptions o;
        o.title = QStringLiteral("Members");
        o.subtitle = hall.name;
        // A QPointer, because the voice object owns the room and may drop it. The list is then
        // built with null and not with a dangling pointer.
        QPointer<quorvel::HangoutRoom> held(room);
        o.body = [held, s](QWidget *) -> QWidget * { return new quorvel::hangout_screen::SpaceMembers(s, held); };
        // The user's level is set after the page has settled, and the second settling moves the
        // clock on so that the ripples are seen. Setting it for every look means no picture
        // depends on a level left by the one before.
        shootCall(look, QStringLiteral("members-in-call"), new quorvel::MembersDrawer(std::move(o)), QSize(480, 520),
                  false, [&] { live->media->levels().set({{"me", 0.6}}); });
    }
    waitFor(voice->leave(), 10000);
}

} // namespace
} // namespace stelvane::admin

namespace stelvane::admin {
namespace {

// The list layout over a real call with the camera on: the join banner and
// the camera's tile above the card, on a computer and on a phone.
class SpaceCallListGallery : public quorvel::space_call_testing::LiveCall {};

TEST_F(SpaceCallListGallery, ListLayoutWithTheCamera) {
    using stelvane::testing::pumpUntil;
    // Declared before the join, so the microphone counts as ready from the start of the call, and
    // kept until the user has left.
    const ConnectedAtOnce connected;
    const auto lounge = quorvel::VoiceChannel::make(QStringLiteral("Lounge"), quorvel::SpaceKind(quorvel::SpaceKind::Voice), {});
    quorvel::HangoutRoom *room = voice->hangoutFor(lounge);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(room->send(QStringLiteral("Camera on, can you see the bars?")));
    // Each turned picture is set beside a fresh window's, taken later.
    tones.devices->stillCamera = true;
    // Set before the join, as the still camera is, so the call does not start with the devices in
    // another state.
    tones.devices->quietMic = true;
    waitFor(voice->join(lounge), 30000);
    quorvel::VoiceSession *live = voice->liveCall();
    ASSERT_TRUE(live);
    waitFor(live->setVideo(true), 20000);
    ASSERT_TRUE(pumpUntil([&] { return quorvel::CallVideos::any(*live); }, 10000));
    // The layout is stored before any page is built, and one call serves all the pictures: pages
    // come and go while the session and its camera stay.
    settings.set(QStringLiteral("call_layout"), QStringLiteral("list"));
    for (const CallLook &look : kCallLooks)
        for (const auto &[name, size] : {std::pair{"list-camera-computer", QSize(1100, 680)}, std::pair{"list-camera-phone", QSize(420, 760)}}) {
            // The space's own chat beside the call, as start-up gives it.
            quorvel::SpaceCallServices s = services();
            // Made anew in each pass, since the page takes its services by move.
            quorvel::hangout_screen::SpaceServices spaces;
            spaces.voice = voice.get();
            s.chat = quorvel::hangout_screen::callChatOf(spaces);
            auto *page = new quorvel::SpaceCallPage(std::move(s), false, true);
            shootCall(look, QString::fromLatin1(name), page, size, false, [&] {
                pumpUntil([] { return false; }, 700);
                // The label for a missing chat may be nowhere in the page, which shows that the
                // chat given through the services was taken up in the list layout too.
                EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("call-no-chat")), nullptr);
            }, ConnectedAtOnce::passMs, 700);
        }
    // Left here and not in the loop, as the pages share the one call. The fixture's voice object
    // then ends with no call running.
    waitFor(voice->leave(), 10000);
}

} // namespace
} // namespace stelvane::admin
