/*
 * Drives a voice space's roster from its owner's client and checks what each change does to roles,
 * speaking, muting, removal and pictures. The fixture enters one client whose key is the space's
 * owner key; pat and sam are bare ids with no client behind them, so whatever they say is put in
 * with hear. Owner actions go through moderation(), are awaited with waitFor and then read back
 * from the roster or from the room's own queries. A second real client learns of a change over the
 * relay, so the tests pump until its copy has caught up before asserting on it.
 */
#include "quorvel_messaging/me/pictures.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

class SpacePeople : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        space = VoiceChannel::make(QStringLiteral("People"), SpaceKind(SpaceKind::Voice), {});
        // Set before enter, so that the client goes into the room already as its owner; the
        // moderation calls in the tests rest on that.
        space.ownerKey = NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
    }
    HangoutRoom &room() { return *owner.room; }
    RoomClient owner{QStringLiteral("Olive")};
    VoiceChannel space;
    const QString pat = QString(32, QLatin1Char('e'));
    const QString sam = QString(32, QLatin1Char('f'));
};

TEST_F(SpacePeople, RolesAreGivenSavedAndDeletedByTheRules) {
    // The owner's own role cannot be changed, not even by the owner.
    EXPECT_FALSE(waitFor(room().moderation().setRole(owner.id(), "member")));
    ASSERT_TRUE(waitFor(room().moderation().setRole(pat, "admin")));
    EXPECT_EQ(room().roster().roleOf(pat).id, "admin"); // the owner's grant is there
    EXPECT_TRUE(room().roster().adminGrants.count(pat));
    ASSERT_TRUE(waitFor(room().moderation().setRole(pat, "moderator")));
    // The grant goes with the admin role: once pat is a moderator, no owner's grant is left
    // behind.
    EXPECT_FALSE(room().roster().adminGrants.count(pat));

    // A copy: the edits below do not touch the roster until saveRole succeeds.
    Role mod = *room().roster().roleById("moderator");
    mod.rank = 45;
    mod.perms = {Perm::chat, Perm::comment, Perm::uploadFiles};
    ASSERT_TRUE(waitFor(room().moderation().saveRole(mod)));
    const Role saved = *room().roster().roleById("moderator");
    // Saving corrects a role instead of refusing it. Rank 45 comes back as 29, one below the admin
    // rank of 30, and of the three permissions asked for only chat is left.
    EXPECT_EQ(saved.rank, 29);
    EXPECT_EQ(saved.perms, (perms::Set{Perm::chat}));
    Role admin = *room().roster().roleById("admin");
    admin.rank = 3;
    admin.perms = {};
    ASSERT_TRUE(waitFor(room().moderation().saveRole(admin)));
    // For the admin role saveRole also reports success, but rank 3 and the empty permissions are
    // not taken: it still has rank 30 and the right to ban.
    EXPECT_EQ(room().roster().roleById("admin")->rank, 30);
    EXPECT_TRUE(room().roster().roleById("admin")->perms.count(Perm::ban));

    EXPECT_FALSE(waitFor(room().moderation().deleteRole("admin")));
    EXPECT_FALSE(waitFor(room().moderation().deleteRole("member"))); // the newcomer role
    ASSERT_TRUE(waitFor(room().moderation().deleteRole("moderator")));
    // pat held the deleted role and falls back to the newcomer role.
    EXPECT_EQ(room().roster().roleOf(pat).id, "member");
}

TEST_F(SpacePeople, StageModeAndMutes) {
    ASSERT_TRUE(waitFor(room().moderation().setStage(true)));
    // The stage is already on, so there is nothing to change and the call reports false.
    EXPECT_FALSE(waitFor(room().moderation().setStage(true)));
    // pat was given no role, so turning the stage on is enough to make pat a listener who is not
    // heard.
    EXPECT_TRUE(room().listens(pat));
    EXPECT_FALSE(room().heard(pat));
    ASSERT_TRUE(waitFor(room().moderation().setSpeaker(sam, true)));
    ASSERT_TRUE(waitFor(room().moderation().setSpeaker(pat, false)));
    ASSERT_TRUE(waitFor(room().moderation().setStage(false)));
    // Turning the stage off keeps the listener role itself but leaves pat with no assignment, so
    // the earlier setSpeaker(pat, false) does not keep pat silent.
    EXPECT_TRUE(room().roster().roleById("listener"));
    EXPECT_FALSE(room().roster().assigned.count(pat));
    EXPECT_TRUE(room().heard(pat));

    // a "mute" from someone without the right is ignored; a missing "on" unmutes
    owner.hear(sam, Json{{"t", "mute"}, {"who", stelvane::toStd(pat)}, {"on", true}});
    EXPECT_FALSE(room().mutedForAll(pat));
    ASSERT_TRUE(waitFor(room().moderation().muteForAll(pat, true)));
    // The owner's mute is a roster entry. With the stage off by now, it is the only thing that
    // silences pat.
    EXPECT_TRUE(room().roster().muted.count(pat));
    EXPECT_FALSE(room().heard(pat));
    ASSERT_TRUE(waitFor(room().moderation().muteForAll(pat, false)));
    EXPECT_TRUE(room().heard(pat));
}

TEST_F(SpacePeople, KicksAndBansNeedTheRight) {
    RoomClient mo(QStringLiteral("Mo"));
    mo.connect(url);
    mo.enter(space);
    ASSERT_TRUE(waitFor(room().moderation().setRole(pat, "moderator")));
    // Mo's room judges a kick by its own roster. Without this wait it might not know yet that pat
    // is a moderator and would ignore pat's kick too.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return mo.room->roster().version == room().roster().version; }));
    // from someone of equal rank: ignored
    mo.hear(sam, Json{{"t", "kick"}, {"to", stelvane::toStd(mo.id())}});
    EXPECT_FALSE(mo.room->removedNote());
    // from a moderator who outranks the member
    mo.hear(pat, Json{{"t", "kick"}, {"to", stelvane::toStd(mo.id())}});
    EXPECT_EQ(mo.room->removedNote(), QStringLiteral("You were removed from this space."));
    // A kick does more than leave a note: in Mo's own room writing, commenting and sending are all
    // refused from here on.
    EXPECT_FALSE(mo.room->mayWrite());
    EXPECT_FALSE(mo.room->mayComment());
    EXPECT_FALSE(mo.room->send(QStringLiteral("still here?")));

    // Mo is a plain member, so the ban is refused in Mo's own room; the owner's ban of Mo goes
    // through although Mo was already kicked.
    EXPECT_FALSE(waitFor(mo.room->moderation().ban(pat)));
    ASSERT_TRUE(waitFor(room().moderation().ban(mo.id())));
    EXPECT_TRUE(room().roster().banned.count(mo.id()));

    auto other = std::make_shared<KeysSigner>(NetKeys::generate());
    EXPECT_TRUE(waitFor(room().moderation().grantAdminAs(other, pat))); // not the owner's key: nothing to do
    const qint64 v = room().roster().version;
    ASSERT_TRUE(waitFor(room().moderation().grantAdminAs(owner.signer, sam)));
    EXPECT_EQ(room().roster().roleOf(sam).id, "admin");
    EXPECT_TRUE(waitFor(room().moderation().grantAdminAs(owner.signer, sam))); // already a manager
    // Both calls for sam returned true, but only the first wrote a new roster version. True
    // therefore means that sam is a manager, not that something changed.
    EXPECT_EQ(room().roster().version, v + 1);
}

TEST_F(SpacePeople, MicLockSentences) {
    EXPECT_FALSE(room().micLockedWhy()); // the owner is heard
    RoomClient mo(QStringLiteral("Mo"));
    mo.connect(url);
    mo.enter(space);
    ASSERT_TRUE(waitFor(room().moderation().setStage(true)));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return mo.room->stage(); }));
    EXPECT_EQ(mo.room->micLockedWhy(), QStringLiteral("You're listening. Raise your hand to ask to speak."));
    ASSERT_TRUE(waitFor(room().moderation().muteForAll(mo.id(), true)));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return mo.room->mutedForAll(mo.id()); }));
    // The stage is still on, so both reasons hold at once; the mute is the one told, since raising
    // a hand would not lift it.
    EXPECT_EQ(mo.room->micLockedWhy(),
              QStringLiteral("A moderator muted you for everyone. Only a moderator can unmute you."));
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

TEST_F(SpacePeople, PicturesComeWithTheirMark) {
    const QString pic = QStringLiteral("aGVsbG8=");
    owner.hear(pat, stelvane::Json{{"t", "pic"}, {"to", stelvane::toStd(owner.id())}, {"p", stelvane::toStd(pic)}});
    // The picture is kept under its sender's id and is found by the hash of its text. Below, a "p"
    // that is a number and not a string leaves nothing kept for sam.
    EXPECT_EQ(owner.pictures.of(pat, ProfilePictures::hashOf(pic)), pic);
    owner.hear(sam, stelvane::Json{{"t", "pic"}, {"to", stelvane::toStd(owner.id())}, {"p", 3}});
    EXPECT_FALSE(owner.pictures.of(sam));
}

} // namespace
} // namespace quorvel
