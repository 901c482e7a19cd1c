// Automod holds: a message the filter objects to waits, on every other
// device, until someone who may decide lets it through.

#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/automod_approval.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::testing::waitFor;

AutomodRules holdsRules() {
    AutomodRules r;
    r.held = {QStringLiteral("dubious")};
    return r;
}

Json heldPost(const char *id, qint64 at, const char *text) {
    return Json{{"t", "msg"}, {"id", id}, {"x", text}, {"at", at}, {"n", "Pat"}};
}

class SpaceHolds : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        space = VoiceChannel::make(QStringLiteral("Holds"), SpaceKind(SpaceKind::Text), {});
        space.ownerKey = NetCrypto::hex(owner.signer->publicKey());
        for (RoomClient *c : {&owner, &member, &pat})
            c->connect(url);
    }
    HangoutRoom &enterWithRules(RoomClient &c) {
        c.make(space);
        c.room->hooks.circleAutomod = [] { return holdsRules(); };
        waitFor(c.room->open());
        return *c.room;
    }
    AutomodApproval approvalBy(RoomClient &c, const HangoutMessage &m, qint64 edited) {
        auto s = c.signer;
        return waitFor(AutomodApproval::sign(space.hangoutRoom(), m.id, edited, automodWords(automodTextOf(m)), s->id(),
                                             s->publicKey(), [s](QByteArray b) { return s->sign(std::move(b)); }));
    }
    RoomClient owner{QStringLiteral("Olive")};
    RoomClient member{QStringLiteral("Mo")};
    RoomClient pat{QStringLiteral("Pat")};
    VoiceChannel space;
};

TEST_F(SpaceHolds, AHeldMessageWaitsForTheOwnersApproval) {
    enterWithRules(owner);
    enterWithRules(member);
    enterWithRules(pat);
    HangoutRoom::Post post;
    post.text = QStringLiteral("a dubious idea");
    post.id = QStringLiteral("dub1");
    ASSERT_TRUE(pat.room->sendWith(post));
    EXPECT_TRUE(pat.message("dub1")); // the author sees it, marked as held
    EXPECT_EQ(pat.room->ownHeld().back(), "dub1");

    ASSERT_TRUE(roomUntil([&] { return member.room->heldMessages().size() == 1 && owner.room->reviewable().size() == 1; }));
    EXPECT_FALSE(member.message("dub1"));
    EXPECT_TRUE(member.room->reviewable().empty());
    EXPECT_FALSE(waitFor(member.room->approve(member.room->heldMessages()[0])));
    EXPECT_FALSE(member.room->dismiss(member.room->heldMessages()[0]));

    ASSERT_TRUE(waitFor(owner.room->approve(owner.room->reviewable()[0])));
    EXPECT_TRUE(owner.message("dub1"));
    ASSERT_TRUE(roomUntil([&] { return member.message("dub1") && pat.room->ownHeld().empty(); }));
    EXPECT_TRUE(member.room->heldMessages().empty());

    // a late joiner holds it from the kept post and lets it through by the kept approval
    RoomClient lee(QStringLiteral("Lee"));
    lee.connect(url);
    enterWithRules(lee);
    ASSERT_TRUE(roomUntil([&] { return lee.message("dub1"); }));

    // a dismissed message is gone for the others, and stays with its author
    post.id = QStringLiteral("dub2");
    ASSERT_TRUE(pat.room->sendWith(post));
    ASSERT_TRUE(roomUntil([&] { return member.room->heldMessages().size() == 1 && owner.room->reviewable().size() == 1; }));
    ASSERT_TRUE(owner.room->dismiss(owner.room->reviewable()[0]));
    ASSERT_TRUE(roomUntil([&] { return member.room->heldMessages().empty(); }));
    EXPECT_FALSE(member.message("dub2"));
}

TEST_F(SpaceHolds, ApprovalsCoverOneVersionAndComeOnlyFromTheirSigner) {
    HangoutRoom &room = enterWithRules(member);
    // exempt authors: the owner, and the user from any device
    member.hear(owner.id(), heldPost("o1", 1, "dubious but mine to say"));
    member.hear(member.id(), heldPost("me1", 2, "dubious from my phone"));
    EXPECT_TRUE(member.message("o1"));
    EXPECT_TRUE(member.message("me1"));

    member.hear(pat.id(), heldPost("p1", 3, "a dubious plan"));
    ASSERT_EQ(room.heldMessages().size(), 1u);
    const HangoutMessage held = room.heldMessages()[0].message;

    // an "amok" from someone other than its signer is ignored; the same inside "amoks" counts
    const AutomodApproval ok = approvalBy(owner, held, 0);
    member.hear(pat.id(), Json{{"t", "amok"}, {"a", ok.toJson()}});
    EXPECT_EQ(room.heldMessages().size(), 1u);
    AutomodApproval badHash = ok;
    badHash.hash = QString(64, QLatin1Char('0'));
    member.hear(owner.id(), Json{{"t", "amok"}, {"a", badHash.toJson()}});
    EXPECT_EQ(room.heldMessages().size(), 1u);
    member.hear(pat.id(), Json{{"t", "amoks"}, {"to", stelvane::toStd(member.id())}, {"a", {ok.toJson()}}});
    ASSERT_TRUE(member.message("p1"));

    // an edit after the approval is judged again and held
    member.hear(pat.id(), Json{{"t", "edit"}, {"id", "p1"}, {"x", "a more dubious plan"}, {"ed", 10}});
    EXPECT_FALSE(member.message("p1"));
    ASSERT_EQ(room.heldMessages().size(), 1u);
    EXPECT_EQ(room.heldMessages()[0].message.text, "a more dubious plan");
    member.hear(owner.id(), Json{{"t", "amok"}, {"a", approvalBy(owner, room.heldMessages()[0].message, 10).toJson()}});
    ASSERT_TRUE(member.message("p1"));
    EXPECT_EQ(member.message("p1")->text, "a more dubious plan");

    // an approval that comes before its message lets it straight through
    HangoutMessage early = *HangoutMessage::fromJson(heldPost("p2", 20, "dubious again"), pat.id());
    member.hear(owner.id(), Json{{"t", "amok"}, {"a", approvalBy(owner, early, 0).toJson()}});
    member.hear(pat.id(), heldPost("p2", 20, "dubious again"));
    EXPECT_TRUE(member.message("p2"));
}

TEST_F(SpaceHolds, HeldMessagesAreBoundedAndKept) {
    enterWithRules(member);
    for (int i = 0; i < 501; ++i)
        member.hear(pat.id(), heldPost(qPrintable(QStringLiteral("h%1").arg(i)), 1000 + i, "dubious"));
    const auto held = member.room->heldMessages();
    ASSERT_EQ(held.size(), 500u);
    EXPECT_EQ(held.front().message.id, "h1");
    // they outlive the room, and are judged by the rules in force once it opens
    member.make(space);
    EXPECT_EQ(member.room->heldMessages().size(), 500u);
    member.room->hooks.circleAutomod = [] { return holdsRules(); };
    waitFor(member.room->open());
    EXPECT_EQ(member.room->heldMessages().size(), 500u);
    EXPECT_FALSE(member.message("h1"));

    // with rules that no longer object, they come through rather than vanish
    member.make(space);
    waitFor(member.room->open());
    EXPECT_TRUE(member.room->heldMessages().empty());
    EXPECT_TRUE(member.message("h500")); // the newest 300 are kept without a history folder
}

TEST_F(SpaceHolds, HeldMessagesCountAsHadInTheSyncAsk) {
    enterWithRules(member);
    member.hear(pat.id(), heldPost("n1", 5000, "a fine plan"));
    member.hear(pat.id(), heldPost("p1", 3000, "a dubious plan"));
    ASSERT_EQ(member.room->heldMessages().size(), 1u);
    ASSERT_TRUE(member.message("n1"));

    // Pat's device, as a bare room member, hears what the member asks
    std::optional<Json> ask;
    QObject::connect(pat.carrier, &HubCarrier::roomPacket, &pat.context, [&](const RoomPacket &p) {
        if (p.room != space.hangoutRoom() || p.from != member.id())
            return;
        const auto plain = NetCrypto::open(space.key(), p.bytes);
        if (!plain)
            return;
        Json m = Json::parse(plain->toStdString(), nullptr, false);
        if (m.is_object() && m.value("t", "") == "sync?")
            ask = std::move(m);
    });
    waitFor(pat.route->join(space.hangoutRoom(), space.chatToken()));

    member.make(space);
    member.room->hooks.circleAutomod = [] { return holdsRules(); };
    waitFor(member.room->open());
    // An ask of the room as it was first entered, with nothing had yet, may
    // still reach Pat first: the new room's ask is the one since its newest.
    ASSERT_TRUE(roomUntil([&] { return ask && (*ask)["since"] == 5000; }));
    // the held message is listed as had, in time order, so nobody sends it again
    EXPECT_EQ((*ask)["have"], Json::array({"p1", "n1"}));
    EXPECT_EQ((*ask)["from"], 0);
}

} // namespace
} // namespace quorvel
