/*
 * Runs a space's automod records through rooms on a relay: the owner's rules reach a member's
 * device, someone without the right to manage cannot set them, and competing records are put in
 * order. Records come either from the room's own setAutomod or from recordBy, which signs one
 * directly so that a test can hand it to a room when it likes. A device weighs a record's signer
 * against the roster it holds, so the order in which rosters and records arrive matters.
 */
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/space_automod.h"
#include "stelvane_base/clock.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::testing::waitFor;

AutomodRules rulesHolding(const QString &word) {
    AutomodRules r;
    r.held = {word};
    return r;
}

class SpaceRulesRoom : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        // The base class goes first, because the clients connect to the relay address it sets up.
        SpaceRoomRelay::SetUp();
        for (RoomClient *c : {&owner, &admin, &member})
            c->connect(url);
        space = VoiceChannel::make(QStringLiteral("Rules"), SpaceKind(SpaceKind::Text), {});
        // The owner's key has to be in the space before anyone enters it; it is what makes Olive
        // the owner on the other devices.
        space.ownerKey = NetCrypto::hex(owner.signer->publicKey());
    }
    // With a current record and newEpoch false, the result is the next version in the same epoch.
    // With newEpoch true, the epoch is taken from the clock.
    std::optional<SpaceAutomod> recordBy(RoomClient &c, const AutomodRules &rules, std::optional<SpaceAutomod> current,
                                         bool newEpoch) {
        auto s = c.signer;
        return waitFor(SpaceAutomod::next(space.hangoutRoom(), rules, current, s->id(), stelvane::nowMs(), newEpoch,
                                          s->publicKey(), [s](QByteArray b) { return s->sign(std::move(b)); }));
    }
    RoomClient owner{QStringLiteral("Olive")}, admin{QStringLiteral("Ada")}, member{QStringLiteral("Mo")};
    VoiceChannel space;
};

TEST_F(SpaceRulesRoom, TheOwnersRulesHoldMessagesOnEveryDevice) {
    owner.enter(space);
    member.enter(space);
    const qint64 before = stelvane::nowMs();
    ASSERT_TRUE(waitFor(owner.room->setAutomod(rulesHolding(QStringLiteral("spoiler")))));
    // The epoch is a time in milliseconds, so a first record cannot lie before the moment noted
    // above.
    EXPECT_GE(owner.room->spaceRules()->epoch, before);
    EXPECT_EQ(owner.room->spaceRules()->version, 1);
    ASSERT_TRUE(roomUntil([&] { return member.room->automod().held == QStringList{"spoiler"}; }));
    EXPECT_FALSE(waitFor(member.room->setAutomod(AutomodRules{}))); // not a manager

    const QString pat = QString(32, QLatin1Char('e'));
    // The message goes straight into the member's room, so holding it is the work of the member's
    // own device, not the owner's.
    member.hear(pat, Json{{"t", "msg"}, {"id", "s1"}, {"x", "big spoiler here"}, {"at", 5}, {"n", "Pat"}});
    EXPECT_EQ(member.room->heldMessages().size(), 1u);

    // in a circle's space the circle's rules govern
    owner.room->hooks.circleAutomod = [] { return AutomodRules{}; };
    EXPECT_FALSE(waitFor(owner.room->setAutomod(rulesHolding(QStringLiteral("x")))));
}

TEST_F(SpaceRulesRoom, RecordsOrderByEpochThenVersionAndWaitForTheirSigner) {
    member.enter(space);
    const auto ownerV1 = recordBy(owner, rulesHolding("a"), std::nullopt, true);
    ASSERT_TRUE(ownerV1);
    // an admin-to-be signs version 2 of that epoch: it waits until a roster makes them admin
    const auto adminV2 = recordBy(admin, rulesHolding("b"), ownerV1, false);
    ASSERT_TRUE(adminV2 && adminV2->version == 2 && adminV2->epoch == ownerV1->epoch);
    // Both records arrive before any roster names the admin, so the owner's version 1 governs
    // although version 2 is already here.
    member.hear(owner.id(), Json{{"t", "automod"}, {"a", ownerV1->toJson()}});
    member.hear(admin.id(), Json{{"t", "automod"}, {"a", adminV2->toJson()}});
    EXPECT_EQ(member.room->automod().held, QStringList{"a"});

    Roster::Changes grant;
    grant.assigned = std::map<QString, QString>{{admin.id(), "admin"}};
    grant.adminGrants = std::map<QString, QString>{
        {admin.id(), NetCrypto::hex(NetCrypto::sign(owner.signer->keys(), Roster::grantMessage(space.ownerKey, admin.id())))}};
    auto s = owner.signer;
    const Roster v1 = waitFor(member.room->roster().next(grant).signedBy(
        s->id(), s->publicKey(), [s](QByteArray b) { return s->sign(std::move(b)); }));
    member.hear(owner.id(), Json{{"t", "roster"}, {"r", v1.toJson()}});
    // The admin's record is not sent a second time: the arrival of the roster alone brings it into
    // force.
    EXPECT_EQ(member.room->automod().held, QStringList{"b"});

    // a record of an older epoch loses, whatever its version
    SpaceAutomod old = *recordBy(owner, rulesHolding("old"), std::nullopt, false);
    EXPECT_FALSE(old.newerThan(*adminV2));
    EXPECT_TRUE(adminV2->newerThan(old));

    // The keys e and es are accepted only together: with either one removed, the record is not
    // read at all.
    Json noEs = ownerV1->toJson();
    noEs.erase("es");
    EXPECT_FALSE(SpaceAutomod::fromJson(noEs));
    Json esOnly = adminV2->toJson();
    esOnly.erase("e");
    EXPECT_FALSE(SpaceAutomod::fromJson(esOnly));
}

} // namespace
} // namespace quorvel
