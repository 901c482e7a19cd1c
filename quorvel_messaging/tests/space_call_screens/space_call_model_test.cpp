/*
 * Checks the model behind the space call screens: its wording, who counts as talking or present,
 * role labels, the dark ground and the right to invite. Most checks call static functions or fill
 * a SpaceCall by hand, with no call running. The ground is also shown in a real widget tree,
 * because its effect on child widgets can only be read from their theme. The invite check enters a
 * real room through the relay fixture.
 */
#include "quorvel_messaging/ui/space_call/space_call.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/roster.h"
#include "stelvane_crypto/net_crypto.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

SpacePerson personOf(const QString &id, bool muted = false) {
    SpacePerson p;
    p.id = id;
    p.name = id;
    p.muted = muted;
    return p;
}

TEST(SpaceCallModel, StageWordsAndTalking) {
    EXPECT_EQ(SpaceCall::stageLine(3, 1), "Stage · 3 listening · 1 hand raised");
    EXPECT_EQ(SpaceCall::stageLine(3, 0), "Stage · 3 listening");
    EXPECT_EQ(SpaceCall::stageLine(3, 2), "Stage · 3 listening · 2 hands raised");
    EXPECT_EQ(SpaceCall::stageEntry(false, 0, 0), "Make it a stage");
    EXPECT_EQ(SpaceCall::stageEntry(true, 3, 0), "End the stage · 3 listening");
    EXPECT_EQ(SpaceCall::stageEntry(true, 3, 2), "End the stage · 3 listening · 2 ✋");

    // The threshold lies above 0.04 and no higher than 0.05, so pat and sam stand on either side
    // of it. Muting wins over the level: sam at 0.05 is silent once muted.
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
    // Of the three entries, count() leaves out the music and gives 2. others() also leaves out the
    // user, so only sam remains.
    call.people = {me, sam, music};
    EXPECT_EQ(call.count(), 2);
    ASSERT_EQ(call.others().size(), 1u);
    EXPECT_EQ(call.others().front().id, "sam");
    EXPECT_EQ(call.withVideo().size(), 1u);
    EXPECT_EQ(call.me().id, "me");
}

// A label appears only when it tells something: no role and the newcomer role both give none.
// Ownership comes before the stored role, so the last check reads "Owner" although the role is
// still "Moderator", and it needs no roster.
TEST(SpaceCallModel, RoleLabels) {
    Roster roster = Roster::fresh(QString(64, 'a'), SpaceKind(SpaceKind::Voice));
    SpacePerson p = personOf("pat");
    EXPECT_EQ(p.roleLabel(&roster), std::nullopt);
    p.role = QStringLiteral("Member");
    EXPECT_EQ(p.roleLabel(&roster), std::nullopt) << "the newcomer role goes unsaid";
    EXPECT_EQ(p.roleLabel(nullptr), std::nullopt);
    p.role = QStringLiteral("Moderator");
    EXPECT_EQ(p.roleLabel(&roster), "Moderator");
    p.owner = true;
    EXPECT_EQ(p.roleLabel(nullptr), "Owner");
}

// Attributes that are already dark pass unchanged. Otherwise the theme is forced to dark, and a
// custom preset is dropped together with its rounding, while a named preset such as mist keeps
// both. Unrelated attributes such as platform stay.
TEST(SpaceCallModel, GroundAttributes) {
    using Attrs = QMap<QString, QString>;
    const Attrs dark{{"theme", "dark"}, {"theme-preset", "custom"}, {"rounding", "sharp"}};
    EXPECT_EQ(CallGround::attrsOn(dark), dark);
    EXPECT_EQ(CallGround::attrsOn({{"theme", "light"}, {"theme-preset", "custom"}, {"rounding", "sharp"}}),
              (Attrs{{"theme", "dark"}}));
    EXPECT_EQ(CallGround::attrsOn({{"theme", "light"}, {"theme-preset", "mist"}, {"rounding", "soft"}}),
              (Attrs{{"theme", "dark"}, {"theme-preset", "mist"}, {"rounding", "soft"}}));
    EXPECT_EQ(CallGround::attrsOn({{"theme", "light"}, {"platform", "desktop"}}),
              (Attrs{{"theme", "dark"}, {"platform", "desktop"}}));

    // Under a light app the ground's subtree reads dark, with the call class.
    brisomar::testing::Themed ui(QStringLiteral("light"));
    auto *child = new QLabel(QStringLiteral("in call"));
    auto *ground = ui.add(new CallGround(child));
    ui.show();
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(child);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->attrs().value("theme"), "dark");
    // The dark theme starts below the ground: looked up from the ground itself, the theme is still
    // the app's light one.
    EXPECT_EQ(brisomar::BrisomarTheme::maybeOf(ground)->attrs().value("theme"), "light");
}

class CallModelRoom : public spaces_testing::SpaceRoomRelay {};

TEST_F(CallModelRoom, InvitesFollowTheRoomAndNeverAGroupCall) {
    spaces_testing::RoomClient owner{QStringLiteral("Olive")};
    owner.connect(url);
    auto space = VoiceChannel::make(QStringLiteral("Lounge"), SpaceKind(SpaceKind::Voice), {});
    // The space names this client's own public key as its owner before the client enters, so the
    // invite is asked for by the owner.
    space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
    owner.enter(space);
    EXPECT_TRUE(SpaceCall::mayInvite(space, owner.room.get()));
    // A space that is no group call allows invites even without a room, while the group below is
    // refused although a live room is passed.
    EXPECT_TRUE(SpaceCall::mayInvite(space, nullptr));
    const VoiceChannel group = VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Friends"));
    EXPECT_FALSE(SpaceCall::mayInvite(group, owner.room.get()));
    // Extras need a session; without one there are none.
    EXPECT_TRUE(SpaceCall::stageExtras(nullptr, owner.room.get()).empty());
}

} // namespace
} // namespace quorvel
