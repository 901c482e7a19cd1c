/*
 * Checks what a call screen shows and allows: its texts, controls, sizes and locks, most of it
 * worked out from a SpaceCall filled in by hand. The checks at the top and in the control tables
 * call functions on plain values and compare results at both sides of a limit. Others build
 * widgets under a themed window or drive a split through its drag calls and pointer events. The
 * stage and invite checks need a client that has entered a room on the relay, because those
 * answers combine the room's state with the session's members. Music is the exception: it is fed
 * as a parsed message and read back as a person of the call.
 */
#include "quorvel_screens/calls/space_call/space_call.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/roster.h"
#include "stelvane_crypto/net_crypto.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The id doubles as the name, and levels are looked up by that id, so a person made here talks or
// stays silent according to the entry of the same name in the level map.
SpacePerson personOf(const QString &id, bool muted = false) {
    SpacePerson p;
    p.id = id;
    p.name = id;
    p.muted = muted;
    return p;
}

TEST(SpaceCallModel, StageWordsAndTalking) {
    // The hands part is left out at 0 and changes its noun between 1 and 2. The number of
    // listeners stands in the line in each case.
    EXPECT_EQ(SpaceCall::stageLine(3, 1), "Stage · 3 listening · 1 hand raised");
    EXPECT_EQ(SpaceCall::stageLine(3, 0), "Stage · 3 listening");
    EXPECT_EQ(SpaceCall::stageLine(3, 2), "Stage · 3 listening · 2 hands raised");
    // Off a stage the entry offers to start one, without counts. On a stage it offers the end and
    // uses the short hand sign in place of the words that stageLine has.
    EXPECT_EQ(SpaceCall::stageEntry(false, 0, 0), "Make it a stage");
    EXPECT_EQ(SpaceCall::stageEntry(true, 3, 0), "End the stage · 3 listening");
    EXPECT_EQ(SpaceCall::stageEntry(true, 3, 2), "End the stage · 3 listening · 2 ✋");

    // The two values sit close around the limit: 0.04 is silence and 0.05 is already talking, so
    // the limit lies above the first and no higher than the second.
    const CallLevelMap levels{{"pat", 0.04}, {"sam", 0.05}, {"music", 0.5}};
    EXPECT_FALSE(SpaceCall::isTalking(personOf("pat"), levels)) << "0.04 is not talking";
    EXPECT_TRUE(SpaceCall::isTalking(personOf("sam"), levels));
    EXPECT_FALSE(SpaceCall::isTalking(personOf("sam", true), levels)) << "a muted person never talks";
    EXPECT_FALSE(SpaceCall::isTalking(personOf("kim"), levels)) << "a missing level reads as 0";
    SpacePerson music = personOf("music");
    music.playing = QStringLiteral("playing Song");
    EXPECT_TRUE(SpaceCall::isTalking(music, levels));

    // The music entry is last and left out of the counts.
    SpaceCall call;
    SpacePerson me = personOf("me");
    me.isMe = true;
    SpacePerson sam = personOf("sam");
    sam.video = true;
    // Three entries, three different answers: count leaves out the music but keeps the user,
    // giving 2, while others leaves out the user as well and returns sam alone.
    call.people = {me, sam, music};
    EXPECT_EQ(call.count(), 2);
    ASSERT_EQ(call.others().size(), 1u);
    EXPECT_EQ(call.others().front().id, "sam");
    EXPECT_EQ(call.withVideo().size(), 1u);
    EXPECT_EQ(call.me().id, "me");
}

TEST(SpaceCallModel, RoleLabels) {
    Roster roster = Roster::fresh(QString(64, 'a'), SpaceKind(SpaceKind::Voice));
    SpacePerson p = personOf("pat");
    EXPECT_EQ(p.roleLabel(&roster), std::nullopt);
    p.role = QStringLiteral("Member");
    EXPECT_EQ(p.roleLabel(&roster), std::nullopt) << "the newcomer role goes unsaid";
    EXPECT_EQ(p.roleLabel(nullptr), std::nullopt);
    p.role = QStringLiteral("Moderator");
    EXPECT_EQ(p.roleLabel(&roster), "Moderator");
    // The role is still "Moderator" here, so being the owner wins over the role text, and it needs
    // no roster to be known.
    p.owner = true;
    EXPECT_EQ(p.roleLabel(nullptr), "Owner");
}

TEST(SpaceCallModel, GroundAttributes) {
    using Attrs = QMap<QString, QString>;
    // Attributes that are dark already come back untouched, the custom preset and the sharp
    // rounding included.
    const Attrs dark{{"theme", "dark"}, {"theme-preset", "custom"}, {"rounding", "sharp"}};
    EXPECT_EQ(CallGround::attrsOn(dark), dark);
    // From a light theme with a custom preset the theme turns dark, and both the preset and the
    // rounding are dropped.
    EXPECT_EQ(CallGround::attrsOn({{"theme", "light"}, {"theme-preset", "custom"}, {"rounding", "sharp"}}),
              (Attrs{{"theme", "dark"}}));
    // A named preset such as "mist" survives the turn to dark, and the rounding stays with it.
    EXPECT_EQ(CallGround::attrsOn({{"theme", "light"}, {"theme-preset", "mist"}, {"rounding", "soft"}}),
              (Attrs{{"theme", "dark"}, {"theme-preset", "mist"}, {"rounding", "soft"}}));
    // Without a preset the other attributes pass through, so a turn to dark must not lose the
    // platform.
    EXPECT_EQ(CallGround::attrsOn({{"theme", "light"}, {"platform", "desktop"}}),
              (Attrs{{"theme", "dark"}, {"platform", "desktop"}}));

    // Under a light app the ground's subtree reads dark, with the call class.
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto *child = new QLabel(QStringLiteral("in call"));
    auto *ground = ui.add(new CallGround(child));
    ui.show();
    // The theme is looked up from the widget that asks. The label inside the ground finds the dark
    // one, while the ground itself still finds the light one of the app around it.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(child);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->attrs().value("theme"), "dark");
    EXPECT_EQ(brisomar::BrisomarTheme::maybeOf(ground)->attrs().value("theme"), "light");
}

// Adds nothing to the relay fixture. The stage test further down uses the same class, as both
// stand in the same unnamed namespace.
class CallModelRoom : public spaces_testing::SpaceRoomRelay {};

TEST_F(CallModelRoom, InvitesFollowTheRoomAndNeverAGroupCall) {
    spaces_testing::RoomClient owner{QStringLiteral("Olive")};
    owner.connect(url);
    auto space = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    // The space names its owner by the hex of a public key. Taking it from this client's own
    // signer, before the client enters, is what makes Olive the owner in the room.
    space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
    owner.enter(space);
    EXPECT_TRUE(SpaceCall::mayInvite(space, owner.room.get()));
    // A missing room does not forbid inviting to a space. A group call is refused even when handed
    // the very room that allowed it two checks earlier, so the kind of channel decides first.
    EXPECT_TRUE(SpaceCall::mayInvite(space, nullptr));
    const VoiceChannel group = VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Friends"));
    EXPECT_FALSE(SpaceCall::mayInvite(group, owner.room.get()));
    // Extras need a session; without one there are none.
    EXPECT_TRUE(SpaceCall::stageExtras(nullptr, owner.room.get()).empty());
}

} // namespace
} // namespace quorvel

#include "quorvel_screens/calls/space_call/call_controls.h"

namespace quorvel::space_design {
namespace {

TEST(CompactCallPage, SizesAndTheMoreLabel) {
    // Both sides must reach their limit: one unit short in width (759) or in height (479) is
    // enough to get the small layout.
    EXPECT_FALSE(isComputer(759, 480));
    EXPECT_FALSE(isComputer(760, 479));
    EXPECT_TRUE(isComputer(760, 480));
    EXPECT_EQ(chatWidth(std::nullopt, 600), 280);   // a third is 200
    EXPECT_EQ(chatWidth(std::nullopt, 1200), 400);
    // Kept widths are held between 280 and the page less 380. Of 1200 that leaves 820, so a kept
    // 900 comes back as 820 and a kept 100 as 280.
    EXPECT_EQ(chatWidth(900, 1200), 820);            // at most page − 380
    EXPECT_EQ(chatWidth(100, 1200), 280);
    EXPECT_EQ(moreLabel(), "More: invite, devices, settings, leave");
}

TEST(CompactCallPage, MicrophoneTable) {
    struct Row {
        bool muted, deafened, locked, roleLocked;
        bool reason;
        const char *title, *hint, *icon, *semantic;
        MicState::Tap tap;
    };
    using Tap = MicState::Tap;
    // The order of the cases matters. A lock wins over deafened, as the second row shows, and a
    // role lock names the role, not a moderator. Without a lock, deafened wins over muted, and its
    // hint promises speaking only if the microphone is not muted too. The last two rows are the
    // plain on and off states.
    const Row rows[] = {
        {false, false, true, true, true, "Your role can't speak", "You can listen", "lock", "Your role can't speak", Tap::reason},
        {false, true, true, false, true, "Muted by a moderator", "You can listen", "lock", "Muted by a moderator", Tap::reason},
        {true, false, true, false, false, "Muted by a moderator", "You can listen", "lock", "Muted by a moderator", Tap::none},
        {true, true, false, false, false, "Undeafen", "Tap to listen", "headphone-off", "Undeafen", Tap::toggleDeafen},
        {false, true, false, false, false, "Undeafen", "Tap to listen and speak", "headphone-off", "Undeafen", Tap::toggleDeafen},
        {false, false, false, false, false, "Mic on", "Tap to mute", "mic", "Mute", Tap::toggleMute},
        {true, false, false, false, false, "Muted", "Tap to unmute", "mic-off", "Unmute", Tap::toggleMute},
    };
    for (const Row &r : rows) {
        SpaceCall call;
        call.muted = r.muted;
        call.deafened = r.deafened;
        call.micLocked = r.locked;
        call.roleLocked = r.roleLocked;
        // The reason's wording never reaches the title or the hint. It shows in the tap: a locked
        // microphone with a reason answers with Tap::reason, one without a reason with Tap::none.
        if (r.reason)
            call.lockReason = QStringLiteral("Listeners can't speak on a stage");
        const MicState s = micState(call);
        EXPECT_EQ(s.title, r.title) << r.title;
        EXPECT_EQ(s.hint, r.hint) << r.title;
        EXPECT_EQ(s.icon, r.icon) << r.title;
        EXPECT_EQ(s.semantic, r.semantic) << r.title;
        EXPECT_EQ(s.tap, r.tap) << r.title;
    }
    // Deafened and not locked: one tap undeafens and leaves the mute as it was.
    SpaceCall call;
    call.deafened = true;
    call.muted = true;
    int deafens = 0, mutes = 0;
    // Both callbacks are in place before the button is made from the call, and they do nothing but
    // count, so the two counters tell which of them a press ran.
    call.toggleDeafen = [&] { ++deafens; };
    call.toggleMute = [&] { ++mutes; };
    MicButton button(call);
    button.press();
    EXPECT_EQ(deafens, 1);
    EXPECT_EQ(mutes, 0);
}

TEST(CompactCallPage, ControlsFollowTheCall) {
    SpaceCall call;
    // Locked and on at once: the label follows whether the video runs, the lock takes away only
    // the use of the control. The label must therefore not be read as a sign that it can be
    // pressed.
    call.videoLocked = true;
    call.videoOn = true;
    auto controls = roundControls(call, true);
    // Stops the test here if the number is wrong, since the checks below read by position up to
    // index 3.
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[0].label, "Stop video");
    EXPECT_FALSE(controls[0].enabled) << "a locked video does nothing";
    EXPECT_EQ(controls[2].key, "chat");
    EXPECT_TRUE(controls[2].active);
    EXPECT_TRUE(controls[3].danger);
    // With the chat already below the call its control is not needed, and the screen control takes
    // the third place. Its label turns to stopping because sharing is set.
    call.chatBelow = true;
    call.sharing = true;
    controls = roundControls(call, false);
    EXPECT_EQ(controls[2].key, "screen");
    EXPECT_EQ(controls[2].label, "Stop sharing");
}

TEST(CompactCallPage, VideoGridPlacesTiles) {
    EXPECT_EQ(fillTile(1, 800, 600, 8), QSizeF(800, 600));
    // Tiles keep 4 : 3 and the arrangement with the larger tile wins. Side by side, each is (800 −
    // 8) / 2 = 396 wide and 297 high. Stacked, each would be (600 − 8) / 2 = 296 high and under
    // 395 wide, which is slightly smaller.
    EXPECT_EQ(fillTile(2, 800, 600, 8), QSizeF(396, 297));
    // A tiny height: rows stay 240 high, one column of 320 × 240 wins.
    EXPECT_EQ(fillTile(4, 400, 50, 8), QSizeF(320, 240));
    // Two columns of (400 − 8) / 2 = 196, the second starting at 196 + 8 = 204. The third tile is
    // alone in its row and takes the full 400.
    const auto cells = twoColumnCells(3, 400, 300, 8);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].width(), 196);
    EXPECT_EQ(cells[1].left(), 204);
    EXPECT_EQ(cells[2].width(), 400);
    // The smallest of 225, 200 and 146 holds. Here that is 146, the height at which two rows and
    // the gap fill 300.
    EXPECT_EQ(cells[2].height(), std::min({9 * 400 / 16.0, 200.0, (300 - 8) / 2.0}));
    // Small or negative room: the floor of 84.
    EXPECT_EQ(twoColumnCells(2, 400, -50, 8)[0].height(), std::min(0.82 * 196, 84.0));
}

} // namespace
} // namespace quorvel::space_design

#include "quorvel_screens/spaces/space_split.h"
#include "quorvel_screens/kit/split_handle.h"

#include <QApplication>
#include <QMouseEvent>

namespace quorvel::hangout_screen {
namespace {

TEST(SpaceSplitLine, CallHeightsAndTheKeptShare) {
    // At 1000 high the share is held between 240 and 800. At 240 high those bounds no longer fit,
    // and both 0.5 (which would be 120) and 0.01 (2.4) end at 80.
    const std::vector<std::tuple<double, double, double>> heights{
        {1000, 0.66, 660}, {1000, 0.9, 800}, {1000, 0.2, 240}, {240, 0.5, 80}, {240, 0.01, 80}};
    for (const auto &[h, f, want] : heights)
        EXPECT_DOUBLE_EQ(SpaceSplit::callHeight(h, f), want) << h << " " << f;
    const std::vector<std::pair<QString, double>> kept{
        {"0.95", 0.9}, {"", 0.66}, {"x", 0.66}, {"0.1", 0.2}, {"0.5", 0.5}, {"nan", 0.66}};
    for (const auto &[text, want] : kept)
        EXPECT_DOUBLE_EQ(SpaceSplit::keptFraction(text), want) << text.toStdString();
    EXPECT_EQ(SpaceSplit::fractionText(0.8), "0.800");

    // Dragged fully down at 1000 high: "0.800"; a double tap empties it.
    QString stored;
    // The store is a pair of functions, one to read and one to write, both holding a reference to
    // the string. The string is declared first so that it outlives the split.
    SpaceSplit split(new QWidget, new QWidget, {[&] { return stored; }, [&](const QString &t) { stored = t; }});
    split.resize(400, 1000);
    split.show();
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 660);
    // A drag is given as a distance. 5000 runs far past the limit, and what endDrag writes is the
    // share of the height reached, 800 / 1000, not of the distance asked for.
    split.drag(5000);
    split.endDrag();
    EXPECT_EQ(stored, "0.800");
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 800);
    split.reset();
    EXPECT_EQ(stored, "");
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 660);
    // No endDrag follows: the shown height already changes during the drag, while writing the
    // share is left to its end.
    split.drag(-5000);
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 240);
}

// The handle sits on the line and moves with a drag of the pointer; a
// resize keeps the held share within the limits of the new height.
TEST(SpaceSplitLine, TheHandleFollowsThePointerAndTheHeight) {
    QString stored;
    SpaceSplit split(new QWidget, new QWidget, {[&] { return stored; }, [&](const QString &t) { stored = t; }});
    split.resize(400, 1000);
    split.show();
    auto *handle = split.findChild<kit::SplitHandle *>("space-split-handle");
    ASSERT_NE(handle, nullptr);
    const double w = kit::SplitHandle::widthOf(&split);
    // The handle is centred on the line between the two parts, half its thickness above 660, and
    // spans the full width.
    EXPECT_EQ(handle->geometry().top(), qRound(660 - w / 2));
    EXPECT_EQ(handle->height(), qRound(w));
    EXPECT_EQ(handle->width(), 400);

    // Up by 100 with the pointer, then far up: the call stops at 240. The
    // handle moves under the pointer: each point is the split's.
    auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        const QPointF scene(200, y);
        // The changed button stays the left one for all three event types, while the held buttons
        // are passed in: a release carries none, as Qt reports it.
        QMouseEvent e(type, handle->mapFrom(&split, scene.toPoint()), scene, split.mapToGlobal(scene), Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &e);
    };
    // The press lands on the line at 660. Two moves of 50 bring the call to 560, which holds only
    // if the handle's own shift between them is not counted as pointer movement.
    send(QEvent::MouseButtonPress, 660, Qt::LeftButton);
    send(QEvent::MouseMove, 610, Qt::LeftButton);
    send(QEvent::MouseMove, 560, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 560);
    // This asks for a height of −240 and gets 240. The release then stores the share actually
    // held, 240 / 1000.
    send(QEvent::MouseMove, -240, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, -240, Qt::NoButton);
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 240);
    EXPECT_EQ(stored, "0.240");

    // Taller and shorter: the share held, clamped by each height's limits.
    split.resize(400, 2000);
    // The held share is 0.24. At 2000 it gives 480, at 600 it would give 144 and is raised to 240,
    // and at 240 the small-height limit makes it 80.
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 480);
    split.resize(400, 600);
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 240);
    split.resize(400, 240);
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 80);
    EXPECT_EQ(handle->geometry().top(), qRound(80 - w / 2));
}

// Without a settings store the split starts at 0.66 and stores nothing.
TEST(SpaceSplitLine, WithoutAStoreTheShareIsTheDefault) {
    SpaceSplit split(new QWidget, new QWidget);
    split.resize(400, 1000);
    split.show();
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 660);
    split.drag(100);
    // Ending the drag and resetting must both work with no functions to write through. The dragged
    // share lives in the split alone, so 660 + 100 stays shown until the reset.
    split.endDrag();
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 760);
    split.reset();
    EXPECT_DOUBLE_EQ(split.shownCallHeight(), 660);
}

} // namespace
} // namespace quorvel::hangout_screen

#include "quorvel_messaging/calls/voice_session.h"

namespace quorvel {
namespace {

TEST_F(CallModelRoom, AStageCountsListenersAndHandsForManagers) {
    spaces_testing::RoomClient owner{QStringLiteral("Olive")};
    owner.connect(url);
    auto lounge = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    lounge.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
    owner.enter(lounge);
    // This session and the owner's room are filled separately: people are added to the session by
    // id, the stage and its speakers are set in the room. The counts below come from putting the
    // two together.
    VoiceSession session(lounge, nullptr, nullptr, QStringLiteral("Olive"), 510, true, std::nullopt,
                         [](const QString &) { return false; });
    const QString pat = QString(32, QLatin1Char('e')), sam = QString(32, QLatin1Char('f')),
                  kim = QString(32, QLatin1Char('a'));
    for (const QString &id : {pat, sam, kim})
        session.addMember(id);
    // Not a stage yet: the manager may make it one.
    auto extras = SpaceCall::stageExtras(&session, owner.room.get());
    ASSERT_EQ(extras.size(), 1u);
    EXPECT_EQ(extras[0].label, "Make it a stage");
    // Each own entry carries its own line, so the call menu never calls it screen sharing.
    EXPECT_EQ(extras[0].hint.value_or(QString()), "Newcomers listen until you bring them up to speak");
    // Changing the stage is a task that has to finish first. The room's own flag is checked after
    // it, because the counts and labels that follow depend on it.
    ASSERT_TRUE(stelvane::testing::waitFor(owner.room->moderation().setStage(true)));
    ASSERT_TRUE(owner.room->stage());
    auto n = SpaceCall::stageCount(session, *owner.room);
    // Three are the added members; the owner, whose session this is, does not count as a listener.
    EXPECT_EQ(n.listening, 3);
    EXPECT_EQ(n.hands, 0);
    // Taken from the back because the stage entry stands last. An entry for the user's own hand
    // can come before it, as happens at the end of this test.
    EXPECT_EQ(SpaceCall::stageExtras(&session, owner.room.get()).back().label, "End the stage · 3 listening");
    session.members[0].second.hand = true;
    session.members[1].second.hand = true;
    EXPECT_EQ(SpaceCall::stageExtras(&session, owner.room.get()).back().label, "End the stage · 3 listening · 2 ✋");
    // A speaker brought up no longer listens.
    ASSERT_TRUE(stelvane::testing::waitFor(owner.room->moderation().setSpeaker(kim, true)));
    // Only kim left the listeners, so 3 becomes 2. The ids must match between the room and the
    // session for this to work.
    EXPECT_EQ(SpaceCall::stageCount(session, *owner.room).listening, 2);
    // The user's own hand, on a stage with the microphone locked.
    session.notHeard = true;
    session.handRaised = true;
    extras = SpaceCall::stageExtras(&session, owner.room.get());
    ASSERT_EQ(extras.size(), 2u);
    EXPECT_EQ(extras[0].label, "Lower your hand");
    EXPECT_EQ(extras[0].hint.value_or(QString()), "Take back your ask to speak");
    EXPECT_EQ(extras[1].hint.value_or(QString()), "Everyone can speak again");
    // Two hands of members and the user's own, which is kept on the session itself and not among
    // its members.
    EXPECT_EQ(SpaceCall::stageCount(session, *owner.room).hands, 3);
}

} // namespace
} // namespace quorvel

#include "quorvel_screens/calls/space_call/call_people_list.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel::space_design {
namespace {

TEST(CallPeopleStatus, FirstRuleWins) {
    using Ink = PersonStatus::Ink;
    struct Row {
        const char *what;
        bool me, muted, forAll, silenced, micLocked, roleLocked;
        double level;
        const char *text, *icon;
        Ink ink;
    };
    // Each row sets what a weaker rule would also match. A mute for everyone beats one for the
    // user alone, and that beats the person's own mute. A moderator's lock is named, a role's lock
    // reads as plain "muted". Last, a mute beats a level of 0.9, so sound from a muted person
    // never shows as talking.
    const Row rows[] = {
        {"talking", false, false, false, false, false, false, 0.3, "talking", "mic", Ink::green},
        {"0.04 is silent", false, false, false, false, false, false, 0.04, "listening", "mic", Ink::quiet},
        {"for everyone wins over for you", false, true, true, true, false, false, 0, "muted for everyone", "lock", Ink::red},
        {"silenced", false, true, false, true, false, false, 0, "muted for you", "volume-x", Ink::red},
        {"locked by a moderator", true, true, false, false, true, false, 0, "muted by a moderator", "mic-off", Ink::red},
        {"locked by the role", true, true, false, false, true, true, 0, "muted", "mic-off", Ink::red},
        {"self-muted", false, true, false, false, false, false, 0.9, "muted", "mic-off", Ink::red},
    };
    for (const Row &r : rows) {
        SpaceCall call;
        // The locks are fields of the call and concern the user's own microphone, so the two rows
        // that set them have the user as the person. The mutes belong to the person.
        call.micLocked = r.micLocked;
        call.roleLocked = r.roleLocked;
        SpacePerson p;
        p.id = r.me ? QStringLiteral("me") : QStringLiteral("pat");
        p.isMe = r.me;
        p.muted = r.muted;
        p.mutedForAll = r.forAll;
        p.mutedHere = r.silenced;
        // The level is filed under the person's own id, otherwise it would read as silence.
        const PersonStatus s = personStatus(call, p, {{p.id, r.level}});
        EXPECT_EQ(s.text, r.text) << r.what;
        EXPECT_EQ(s.icon, r.icon) << r.what;
        EXPECT_EQ(s.ink, r.ink) << r.what;
    }
    SpacePerson music;
    music.id = QStringLiteral("music");
    music.playing = QStringLiteral("paused");
    // Neither a level nor anything from the call is given: the playing text alone decides between
    // quiet and green.
    EXPECT_EQ(personStatus({}, music, {}).ink, Ink::quiet);
    music.playing = QStringLiteral("playing Song");
    EXPECT_EQ(personStatus({}, music, {}).ink, Ink::green);
    EXPECT_EQ(personStatus({}, music, {}).icon, "music");

    // The mark keeps its size at a level that counts as silence and has grown by 21 percent at
    // full level.
    EXPECT_DOUBLE_EQ(micMarkScale(0.04), 1);
    EXPECT_DOUBLE_EQ(micMarkScale(1), 1.21);
    EXPECT_EQ(comingLabel(1), "1 person in the call");
    EXPECT_EQ(comingLabel(3), "3 people in the call");
}

// A row's status line takes its colour: talking green, muted red, listening
// the quiet ink.
TEST(CallPeopleRows, StatusLinesTakeTheirColour) {
    brisomar::testing::Themed ui(QStringLiteral("dark"));
    SpaceCall call;
    for (const char *id : {"me", "p1", "p2"}) {
        SpacePerson p;
        p.id = QString::fromLatin1(id);
        p.isMe = p.id == u"me";
        p.name = p.id;
        p.muted = p.id == u"p2";
        call.people.push_back(p);
    }
    call.levels.insert(QStringLiteral("p1"), 0.5);
    // A high level on the muted person shows that the colour follows the mute. The user has no
    // level at all and so falls to the quiet ink.
    call.levels.insert(QStringLiteral("p2"), 0.9);
    auto *list = ui.add(new CallPeopleList(call, false));
    auto inkOf = [&](const char *id) {
        auto *row = list->findChild<CallPersonRow *>(QStringLiteral("tg-row-") + QString::fromLatin1(id));
        return statusColor(row->status(), row);
    };
    EXPECT_EQ(inkOf("p1"), QColor(0x2f, 0xb3, 0x5a));
    EXPECT_EQ(inkOf("p2"), QColor(0xdd, 0x3a, 0x30));
    // The quiet ink is read from the theme around the list, where the green and the red are
    // compared with fixed values.
    EXPECT_EQ(inkOf("me"), brisomar::BrisomarTheme::maybeOf(list)->color(QStringLiteral("app-ink-3")));
}

// Beside the chat, alone: the largest waiting block that fits the height
// left under the card (texts 4 + 1.6 × 15 + 1.6 × 13 = 48.8 high here).
TEST(CallPeopleWaiting, TheBlockFitsTheHeightLeft) {
    const auto space = [](int n) { return 4.0 * n; };
    struct Row {
        double height, face, gap;
        bool invite, waiting;
    };
    // The pairs lie 0.1 to either side of a limit. With a face, the limit is the face, twice its
    // gap and the texts: 88 + 2 × 40 + 48.8 = 216.8, then 56 + 2 × 24 + 48.8 = 152.8 and 40 + 2 ×
    // 20 + 48.8 = 128.8. Without one it is 16 + 48.8 = 64.8. The waiting line alone needs 12 + 1.6
    // × 15 = 36, and below that nothing is shown.
    const Row rows[] = {
        {400, 88, 40, true, true},  {216.9, 88, 40, true, true}, {216.7, 56, 24, true, true},
        {152.9, 56, 24, true, true}, {140, 40, 20, true, true},  {128.7, 0, 16, true, true},
        {64.9, 0, 16, true, true},   {64.7, 0, 12, false, true}, {36.1, 0, 12, false, true},
        {35.9, 0, 0, false, false},  {-50, 0, 0, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.height);
        const WaitingFit fit = fitWaiting(r.height, 15, 13, space);
        EXPECT_EQ(fit.face, r.face);
        EXPECT_EQ(fit.gap, r.gap);
        EXPECT_EQ(fit.invite, r.invite);
        EXPECT_EQ(fit.waiting, r.waiting);
    }
    // One person, no one coming, rows of 14: 600 − (48 + 67 + 4 + 24 + 2).
    EXPECT_DOUBLE_EQ(freeUnderCard(600, false, 1, 0, 14, space), 455);
    // Five rows, 2 people and 3 coming, at 71 each with the larger text, and 42 more for the flag:
    // 600 − 475 leaves 125.
    EXPECT_DOUBLE_EQ(freeUnderCard(600, true, 2, 3, 16, space), 600 - (42 + 48 + 5 * 71 + 4 + 24 + 2));

    brisomar::testing::Themed ui(QStringLiteral("dark"));
    SpaceCall alone;
    SpacePerson me;
    me.id = QStringLiteral("me");
    me.isMe = true;
    alone.people.push_back(me);
    alone.chatBelow = true;
    auto *list = ui.add(new CallPeopleList(alone, true));
    ui.show();
    list->setShownHeight(150);
    // Widgets replaced by the new height may still wait for their deferred deletion. Running it
    // now keeps findChild from finding a block that is already on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list->waitingFit().waiting);
    EXPECT_EQ(list->findChild<QWidget *>("tg-waiting"), nullptr) << "too low for even the waiting text";
    list->setShownHeight(700);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(list->findChild<QWidget *>("tg-alone-me"), nullptr);
    // Not beside the chat: the full block, hidden while the call still joins.
    alone.chatBelow = false;
    alone.wait = QStringLiteral("Reaching the relay");
    auto *full = ui.add(new CallPeopleList(alone, false));
    ASSERT_NE(full->findChild<QWidget *>("tg-alone-me"), nullptr);
    EXPECT_TRUE(full->findChild<QWidget *>("tg-waiting")->isHidden());
}

} // namespace
} // namespace quorvel::space_design

namespace quorvel {
namespace {

// The shared music is an entry of the call only while a song is current in
// that very call: playing with its name ("Song" without one), or paused.
TEST(SpaceCallModel, TheMusicEntryFollowsTheCurrentSong) {
    const VoiceChannel space = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    stelvane::voice::RtcMedia media{stelvane::voice::VoiceSettings{}};
    VoiceSession call{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt, [](const QString &) { return false; }};
    call.me = [] { return QStringLiteral("mmmm"); };
    call.sendPort = [](const QString &, const QByteArray &) {};
    call.markJoined();
    call.addMember("aaaa");
    MusicParts parts;
    parts.pluginOn = [](VoiceSession *) { return true; };
    parts.setting = [](const QString &, const QString &fallback) { return fallback; };
    parts.keep = [](const QString &, const QString &) {};
    // The track is taken by value so that the coroutine holds its own copy, which stays valid
    // however long the task lives.
    parts.lookup = [](QString track) -> QCoro::Task<Song> { co_return Song{track, {}, {}, {}, MusicMs(0)}; };
    SpotifyMusic music(std::move(parts));
    // The music must follow the call before any state is heard, since an entry is given only for
    // the followed call.
    music.followSession(&call);
    EXPECT_FALSE(SpaceCall::musicPerson(&music, &call)) << "no song, no entry";
    auto hear = [&](const QString &name, bool playing) {
        MusicState s;
        s.now = QueuedSong{1, Song{QStringLiteral("4uLU6hMCjMI75M1A2tKUQC"), name, {}, {}, MusicMs(200000)}, QStringLiteral("aaaa")};
        s.playing = playing;
        // The state goes through its wire form and back through Qt's JSON, then gets the key that
        // marks its kind, so _heard receives it in the shape of a message from aaaa.
        QVariantMap m = QJsonDocument::fromJson(stelvane::dumpJson(s.toWire())).object().toVariantMap();
        m.insert("k", "state");
        music._heard(QStringLiteral("aaaa"), m);
    };
    struct Row {
        const char *name;
        bool playing;
        const char *line;
    };
    // The three states reach the same music object in turn, so each must replace the one before.
    // Paused drops the song's name from the line although the song is still current.
    for (const Row r : {Row{"Now", true, "playing Now"}, Row{"", true, "playing Song"}, Row{"Now", false, "paused"}}) {
        SCOPED_TRACE(r.line);
        hear(QString::fromUtf8(r.name), r.playing);
        const std::optional<SpacePerson> entry = SpaceCall::musicPerson(&music, &call);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->id, "music");
        EXPECT_EQ(entry->name, "Spotify");
        EXPECT_EQ(entry->tag, "Music");
        EXPECT_EQ(entry->playing, r.line);
        EXPECT_TRUE(entry->isMusic());
    }
    // Same space and same media, but a different session object: sharing the channel is not enough
    // to get the entry.
    VoiceSession other{space, nullptr, &media, QStringLiteral("ME"), 510, true, std::nullopt, [](const QString &) { return false; }};
    EXPECT_FALSE(SpaceCall::musicPerson(&music, &other)) << "another call's music";
    EXPECT_FALSE(SpaceCall::musicPerson(nullptr, &call));
    music.followSession(nullptr);
}

TEST(SpaceCallModel, ChatAndWaitingTexts) {
    SpaceCall call;
    // The widget is handed over without a parent, so the test takes ownership. With no builder
    // set, a label with a note stands in for the chat.
    std::unique_ptr<QWidget> none(call.chat(0));
    auto *note = qobject_cast<QLabel *>(none.get());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "A group's chat is its conversation");
    int asked = -1;
    call.chatBuilder = [&](int bottom) -> QWidget * {
        asked = bottom;
        return new QWidget;
    };
    // With a builder, its widget is returned in place of the note, and the bottom value is passed
    // on unchanged.
    std::unique_ptr<QWidget> built(call.chat(24));
    EXPECT_EQ(asked, 24);
    EXPECT_EQ(qobject_cast<QLabel *>(built.get()), nullptr);

    // The host is never shown, so isVisible would be false in both cases. isHidden reads the
    // label's own state, which follows whether the call still has a waiting text.
    QWidget host;
    auto *text = new QLabel(QStringLiteral("Waiting for others to join"), &host);
    call.wait = QStringLiteral("Reaching the relay");
    EXPECT_TRUE(space_design::onceThrough(call, text)->isHidden());
    call.wait.reset();
    EXPECT_FALSE(space_design::onceThrough(call, text)->isHidden());
}

} // namespace
} // namespace quorvel
