/*
 * Checks how a space's signed pin and description are made, passed on, ranked and read. One test
 * sets them through the owner's room and watches them reach other clients over the relay. The next
 * signs pins and rosters by hand and feeds them in with hear, which gives it control over
 * versions, signers and order of arrival. The last needs no room and checks the limits of the JSON
 * readers and the exact text that is signed.
 */
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/space_documents.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::testing::waitFor;

// The callback holds its own shared_ptr, so the signer lives at least as long as the callback
// does.
std::function<QCoro::Task<QByteArray>(QByteArray)> signingWith(std::shared_ptr<KeysSigner> s) {
    return [s](QByteArray b) { return s->sign(std::move(b)); };
}

// The version is the caller's choice, which lets a test make two rival pins with the same number.
SpacePin pinBy(std::shared_ptr<KeysSigner> s, const QString &room, const QString &message, qint64 version) {
    return waitFor(SpacePin::sign(room, message, version, s->id(), s->publicKey(), signingWith(s)));
}

class SpacePinRoom : public spaces_testing::SpaceRoomRelay {
protected:
    // Both clients are connected but enter no room here, so each test decides who is present and
    // when.
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        space = VoiceChannel::make(QStringLiteral("Pins"), SpaceKind(SpaceKind::Text), {});
        space.ownerKey = NetCrypto::hex(owner.signer->publicKey());
        owner.connect(url);
        member.connect(url);
    }
    // Returns a signed copy; a roster built with next has to pass through here before it is fed to
    // a room.
    Roster signedByOwner(const Roster &r) {
        auto s = owner.signer;
        return waitFor(r.signedBy(s->id(), s->publicKey(), signingWith(s)));
    }
    RoomClient owner{QStringLiteral("Olive")};
    RoomClient member{QStringLiteral("Mo")};
    VoiceChannel space;
};

TEST_F(SpacePinRoom, APinAndADescriptionReachMembersAndLateJoiners) {
    owner.enter(space);
    member.enter(space);
    EXPECT_FALSE(waitFor(member.room->setPin(QStringLiteral("m1")))); // not a manager
    // 64 characters is the longest message id a pin takes; 65 is refused, not cut.
    EXPECT_FALSE(waitFor(owner.room->setPin(QString(65, 'x'))));
    ASSERT_TRUE(waitFor(owner.room->setPin(QString(64, 'x'))));
    ASSERT_TRUE(waitFor(owner.room->setAbout(QString(350, 'd'))));
    // A description that is too long is cut, unlike the pin: 350 characters become 300.
    EXPECT_EQ(owner.room->about()->size(), 300);
    ASSERT_TRUE(roomUntil([&] { return member.room->pin() && member.room->about(); }));
    EXPECT_EQ(member.room->pin()->text, QString(64, 'x'));

    ASSERT_TRUE(waitFor(owner.room->setPin(QString()))); // unpinned: a newer version with no message
    // The refused 65-character pin used up no version: the first accepted pin was 1, so unpinning
    // makes 2.
    ASSERT_TRUE(roomUntil([&] { return member.room->pin()->version == 2; }));
    EXPECT_TRUE(member.room->pin()->text.isEmpty());
    ASSERT_TRUE(waitFor(owner.room->setAbout(QStringLiteral("  "))));
    // A blank description reads as none at all, while an unpinned pin stays readable as a version
    // with empty text.
    EXPECT_FALSE(owner.room->about());

    RoomClient late(QStringLiteral("Lee"));
    late.connect(url);
    late.enter(space);
    ASSERT_TRUE(roomUntil([&] { return late.room->pin() && late.room->pin()->version == 2; }));
}

TEST_F(SpacePinRoom, TheNewestTrustedPinWinsAndWaitsForItsSigner) {
    owner.enter(space);
    const QString room = space.hangoutRoom();
    const SpacePin a = pinBy(owner.signer, room, "a", 1);
    const SpacePin b = pinBy(owner.signer, room, "b", 1);
    // Both pins have version 1, so the greater signature decides. The greater is heard first and
    // must survive the lesser, which shows that order of arrival does not matter. The member
    // passes both on, yet they count, because the owner signed them.
    const SpacePin &greater = a.sig > b.sig ? a : b;
    const SpacePin &lesser = a.sig > b.sig ? b : a;
    owner.hear(member.id(), Json{{"t", "pin"}, {"p", greater.toJson()}});
    owner.hear(member.id(), Json{{"t", "pin"}, {"p", lesser.toJson()}});
    EXPECT_EQ(owner.room->pin()->text, greater.text);


    // an admin's pin leaves force when the admin is demoted, and comes back
    Roster::Changes grant;
    grant.assigned = std::map<QString, QString>{{member.id(), "admin"}};
    // The admin role alone is not enough for this roster: it also carries the owner's signature
    // over the space's key and the member's id.
    grant.adminGrants = std::map<QString, QString>{
        {member.id(), NetCrypto::hex(NetCrypto::sign(owner.signer->keys(), Roster::grantMessage(space.ownerKey, member.id())))}};
    const Roster v1 = signedByOwner(owner.room->roster().next(grant));
    owner.hear(member.id(), Json{{"t", "roster"}, {"r", v1.toJson()}});
    ASSERT_EQ(owner.room->roster().version, 1);
    owner.hear(member.id(), Json{{"t", "pin"}, {"p", pinBy(member.signer, room, "by-admin", 2).toJson()}});
    EXPECT_EQ(owner.room->pin()->text, "by-admin");
    Roster::Changes demote;
    // An empty map, not an unset field: the new roster assigns a role to nobody.
    demote.assigned = std::map<QString, QString>{};
    const Roster v2 = signedByOwner(v1.next(demote));
    owner.hear(member.id(), Json{{"t", "roster"}, {"r", v2.toJson()}});
    // The admin's pin is out of force but still held. The room does not fall back to the owner's
    // version 1 pin, and v3 brings "by-admin" back without its being sent again.
    EXPECT_FALSE(owner.room->pin());
    const Roster v3 = signedByOwner(v2.next(grant));
    owner.hear(member.id(), Json{{"t", "roster"}, {"r", v3.toJson()}});
    ASSERT_TRUE(owner.room->pin());
    EXPECT_EQ(owner.room->pin()->text, "by-admin");

    // a pin for another room, or whose key is not its signer's, never counts
    owner.hear(member.id(), Json{{"t", "pin"}, {"p", pinBy(owner.signer, QString(32, 'f'), "x", 5).toJson()}});
    // Versions 5 and 6 would both beat the version 2 in force, so only the checks on room and
    // signer can turn these pins down. Here by is changed after signing and no longer fits the
    // key.
    SpacePin foreignKey = pinBy(owner.signer, room, "y", 6);
    foreignKey.by = member.id();
    owner.hear(member.id(), Json{{"t", "pin"}, {"p", foreignKey.toJson()}});
    EXPECT_EQ(owner.room->pin()->text, QStringLiteral("by-admin"));
}

TEST(SpaceDocuments, ReadStrictly) {
    EXPECT_FALSE(SpaceAbout::fromJson(Json{{"d", std::string(301, 'd')}, {"v", 1}, {"by", ""}, {"k", ""}, {"s", ""}}));
    // The empty signature passes: fromJson checks shape and limits only, not who signed.
    EXPECT_TRUE(SpaceAbout::fromJson(Json{{"d", std::string(300, 'd')}, {"v", 1}, {"by", ""}, {"k", ""}, {"s", ""}}));
    // Versions start at 1, and a missing "s" is refused although an empty one can be read.
    EXPECT_FALSE(SpacePin::fromJson(Json{{"m", "x"}, {"v", 0}, {"by", ""}, {"k", ""}, {"s", ""}}));
    EXPECT_FALSE(SpacePin::fromJson(Json{{"m", "x"}, {"v", 1}, {"by", ""}, {"k", ""}}));
    // The prefix and the order of the fields are part of what is signed; changing either would
    // make signatures already given fail.
    EXPECT_EQ(SpacePin::signedBytes("r", "m", 2, "b", "k"), "quorvel-hangout pin|{\"c\":\"r\",\"m\":\"m\",\"v\":2,\"by\":\"b\",\"k\":\"k\"}");
}

} // namespace
} // namespace quorvel
