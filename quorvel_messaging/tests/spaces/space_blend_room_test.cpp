// A blended space's room on the project's relay on loopback: what it seals
// with the blend key, what it asks for when the key is missing, the circle
// tag on what the user writes, moderation across the blend, and a circle
// taken out of the blend.

#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/circles/blend_keys.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using spaces_testing::roomUntil;
using stelvane::Json;
using stelvane::testing::waitFor;

const QByteArray kBlendRoomKey(32, '\x21');

VoiceChannel blendRoomSpace() {
    VoiceChannel space = VoiceChannel::make(QStringLiteral("Shared"), SpaceKind(SpaceKind::Text), {});
    space.blended = true;
    return space;
}

// One client of the blend with a key store of its own.
struct BlendRoomClient : RoomClient {
    using RoomClient::RoomClient;
    BlendKeys keys;
    int asks = 0;
    std::vector<Json> blendTalk;

    HangoutRoom &makeBlended(const VoiceChannel &space) {
        HangoutRoom &r = make(space);
        r.useBlendKeys(&keys);
        r.hooks.askBlendKey = [this] { ++asks; };
        r.hooks.onBlend = [this](const QString &, const Json &m) { blendTalk.push_back(m); };
        return r;
    }
    HangoutRoom &enterBlended(const VoiceChannel &space) {
        makeBlended(space);
        stelvane::testing::waitFor(room->open());
        EXPECT_TRUE(room->joined());
        return *room;
    }
    // A packet from `from`, sealed with the blend key or the space key.
    void hearSealed(const QString &from, const Json &message, bool withBlendKey) {
        const QByteArray plain = stelvane::dumpJson(message);
        const QByteArray bytes = withBlendKey
                                     ? *keys.seal(room->channel().seed, room->channel().key(), QStringLiteral("space"), plain)
                                     : stelvane::crypto::NetCrypto::seal(room->channel().key(), plain);
        Q_EMIT carrier->roomPacket(RoomPacket{bytes, from, room->hubRoom()});
    }
};

class BlendRoomTest : public spaces_testing::SpaceRoomRelay {};

TEST_F(BlendRoomTest, SealsWithTheBlendKeyAndAsksForTheKeyItLacks) {
    BlendRoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = blendRoomSpace();
    ASSERT_TRUE(ann.keys.take(space.seed, 1, kBlendRoomKey, false));
    ann.enterBlended(space);
    bob.enterBlended(space);
    EXPECT_FALSE(ann.room->waitingForKey());
    EXPECT_TRUE(bob.room->waitingForKey());

    // Without the key Bob's post waits, and Ann's post waits on Bob's side.
    const size_t unsaid = bob.room->unsaidCount();
    ASSERT_TRUE(bob.room->send(QStringLiteral("from bob")));
    EXPECT_EQ(bob.room->unsaidCount(), unsaid + 1);
    EXPECT_GE(bob.asks, 1);
    const int asked = bob.asks;
    ASSERT_TRUE(ann.room->send(QStringLiteral("from ann")));
    // Ann's own earlier packets may already wait on Bob's side: her post is
    // known to have come by the ask it makes.
    EXPECT_TRUE(roomUntil([&] { return bob.asks > asked; })) << "a packet under a key not held asks for it";
    EXPECT_GE(bob.room->earlyCount(), 1u);
    EXPECT_TRUE(bob.room->messages().size() == 1u) << "only Bob's own post so far";

    // The key comes: the waiting post goes out and the held packet opens.
    ASSERT_TRUE(bob.keys.take(space.seed, 1, kBlendRoomKey, false));
    EXPECT_EQ(bob.room->unsaidCount(), 0u);
    ASSERT_TRUE(roomUntil([&] { return bob.room->messages().size() == 2u; }));
    ASSERT_TRUE(roomUntil([&] { return ann.room->messages().size() == 2u; }));
    EXPECT_FALSE(bob.room->waitingForKey());

    // The sealing rule: blend talk only under the space key, all else only
    // under the blend key.
    bob.hearSealed(ann.id(), Json{{"t", "msg"}, {"id", "aa11"}, {"x", "plain"}, {"at", 1}, {"n", "Ann"}}, false);
    bob.hearSealed(ann.id(), Json{{"t", "blend?"}}, true);
    EXPECT_FALSE(bob.message(QStringLiteral("aa11")));
    EXPECT_TRUE(bob.blendTalk.empty());
    bob.hearSealed(ann.id(), Json{{"t", "blend?"}}, false);
    bob.hearSealed(ann.id(), Json{{"t", "msg"}, {"id", "bb22"}, {"x", "sealed"}, {"at", 2}, {"n", "Ann"}}, true);
    ASSERT_EQ(bob.blendTalk.size(), 1u);
    EXPECT_EQ(bob.blendTalk[0]["t"], "blend?");
    EXPECT_TRUE(bob.message(QStringLiteral("bb22")));
    waitFor(ann.room->close());
    waitFor(bob.room->close());
}

TEST_F(BlendRoomTest, TagsModerationAcrossTheBlendAndACircleTakenOut) {
    BlendRoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = blendRoomSpace();
    ASSERT_TRUE(ann.keys.take(space.seed, 1, kBlendRoomKey, false));
    ASSERT_TRUE(bob.keys.take(space.seed, 1, kBlendRoomKey, false));
    const BlendTag host{QStringLiteral("h"), QStringLiteral("Tea club"), QStringLiteral("green")};
    const BlendTag guest{QStringLiteral("0a1b2c3d4e5f"), QStringLiteral("Book club"), QStringLiteral("blue")};
    // Bob moderates what is written from the host circle; nobody else may.
    struct Asked {
        QString actor, target;
        std::optional<BlendTag> tag;
    };
    std::vector<Asked> asked;
    auto moderates = [&](const QString &actor, const QString &target, const std::optional<BlendTag> &tag) {
        asked.push_back({actor, target, tag});
        return actor == bob.id() && tag && tag->id == u"h";
    };
    bool bobOut = false;
    ann.makeBlended(space);
    ann.room->hooks.blendTag = [&] { return host; };
    ann.room->hooks.blendModerates = moderates;
    bob.makeBlended(space);
    bob.room->hooks.blendTag = [&] { return guest; };
    bob.room->hooks.blendModerates = moderates;
    bob.room->hooks.outOfBlendNow = [&] { return bobOut; };
    waitFor(ann.room->open());
    waitFor(bob.room->open());

    // The tag rides on posts and greetings.
    ASSERT_TRUE(ann.room->send(QStringLiteral("tagged")));
    const QString id = ann.room->messages()[0].id;
    ASSERT_TRUE(roomUntil([&] { return bob.message(id); }));
    EXPECT_EQ(bob.message(id)->blend, host);
    ASSERT_TRUE(roomUntil([&] { return ann.room->person(bob.id()) && ann.room->person(bob.id())->blend; }));
    EXPECT_EQ(*ann.room->person(bob.id())->blend, guest);

    // Bob holds no right in the space's roster, yet the blend lets him
    // take Ann's post down; Ann's room asks with the post's own tag.
    ASSERT_TRUE(bob.room->canDelete(*bob.message(id)));
    bob.room->deleteMessage(*bob.message(id));
    ASSERT_TRUE(roomUntil([&] { return !ann.message(id); }));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().actor, bob.id());
    EXPECT_EQ(asked.back().target, ann.id());
    EXPECT_EQ(asked.back().tag, host);

    // Bob puts Ann out; her room weighs the kick against her own tag. Ann
    // may not put Bob out, nor may a kick from her reach him.
    ASSERT_TRUE(bob.room->moderation().remove(ann.id()));
    ASSERT_TRUE(roomUntil([&] { return ann.room->removedNote().has_value(); }));
    EXPECT_EQ(*ann.room->removedNote(), QStringLiteral("You were removed from this space."));
    EXPECT_EQ(asked.back().actor, bob.id());
    EXPECT_EQ(asked.back().tag, host);
    EXPECT_FALSE(ann.room->moderation().remove(bob.id()));
    bob.hearSealed(ann.id(), Json{{"t", "kick"}}, true);
    EXPECT_EQ(asked.back().tag, guest) << "weighed against Bob's own tag";
    EXPECT_FALSE(bob.room->removedNote());

    // Bob's circle is taken out of the blend: he may not write and waits
    // for no key.
    ASSERT_TRUE(bob.room->mayWrite());
    bobOut = true;
    EXPECT_TRUE(bob.room->outOfBlend());
    EXPECT_FALSE(bob.room->mayWrite());
    EXPECT_FALSE(bob.room->send(QStringLiteral("still here?")));
    EXPECT_FALSE(bob.room->waitingForKey());
    waitFor(ann.room->close());
    waitFor(bob.room->close());
}

// A blend's moderator who holds no right in the space's roster still gets
// the review list of what the filter held from the blend's people.
TEST_F(BlendRoomTest, ABlendsModeratorReviewsTheHeldMessagesOfTheBlend) {
    BlendRoomClient ann(QStringLiteral("Ann")), bob(QStringLiteral("Bob"));
    ann.connect(url);
    bob.connect(url);
    const VoiceChannel space = blendRoomSpace();
    ASSERT_TRUE(ann.keys.take(space.seed, 1, kBlendRoomKey, false));
    ASSERT_TRUE(bob.keys.take(space.seed, 1, kBlendRoomKey, false));
    const BlendTag host{QStringLiteral("h"), QStringLiteral("Tea club"), QStringLiteral("green")};
    const BlendTag guest{QStringLiteral("0a1b2c3d4e5f"), QStringLiteral("Book club"), QStringLiteral("blue")};
    // Bob moderates what is written from the host circle.
    auto moderates = [&](const QString &actor, const QString &, const std::optional<BlendTag> &tag) {
        return actor == bob.id() && tag && tag->id == u"h";
    };
    auto rules = [] {
        AutomodRules r;
        r.held = {QStringLiteral("dubious")};
        return r;
    };
    for (BlendRoomClient *c : {&ann, &bob}) {
        c->makeBlended(space);
        c->room->hooks.blendModerates = moderates;
        c->room->hooks.circleAutomod = rules;
    }
    ann.room->hooks.blendTag = [&] { return host; };
    bob.room->hooks.blendTag = [&] { return guest; };
    waitFor(ann.room->open());
    waitFor(bob.room->open());
    EXPECT_FALSE(bob.room->mayReview()) << "nothing held yet";
    HangoutRoom::Post post;
    post.text = QStringLiteral("a dubious idea");
    post.id = QStringLiteral("blendheld1");
    ASSERT_TRUE(ann.room->sendWith(post));
    ASSERT_TRUE(roomUntil([&] { return bob.room->heldMessages().size() == 1; }));
    EXPECT_TRUE(bob.room->mayReview());
    ASSERT_EQ(bob.room->reviewable().size(), 1u);
    // Ann may decide on nothing of the blend's.
    EXPECT_FALSE(ann.room->mayReview());
    ASSERT_TRUE(waitFor(bob.room->approve(bob.room->reviewable()[0])));
    EXPECT_TRUE(bob.message("blendheld1"));
    EXPECT_FALSE(bob.room->mayReview());
    waitFor(ann.room->close());
    waitFor(bob.room->close());
}

// A blend key replaced within its epoch: once settled, the user's own posts
// go out again under it, so a newcomer holding only that key reads them.
TEST_F(BlendRoomTest, OwnPostsGoOutAgainWhenTheKeyIsReplaced) {
    BlendRoomClient ann(QStringLiteral("Ann")), cy(QStringLiteral("Cy"));
    ann.connect(url);
    cy.connect(url);
    const VoiceChannel space = blendRoomSpace();
    const QByteArray replaced(32, '\x42');
    ASSERT_TRUE(ann.keys.take(space.seed, 1, kBlendRoomKey, false));
    ann.enterBlended(space);
    ASSERT_TRUE(ann.room->send(QStringLiteral("before the change")));
    const QString id = ann.room->messages()[0].id;
    ASSERT_TRUE(ann.keys.take(space.seed, 1, replaced, true));
    EXPECT_FALSE(ann.keys.settled(space.seed)) << "the room settled the change";
    waitFor(ann.room->close());

    ASSERT_TRUE(cy.keys.take(space.seed, 1, replaced, false));
    cy.enterBlended(space);
    ASSERT_TRUE(roomUntil([&] { return cy.message(id); }));
    EXPECT_EQ(cy.message(id)->text, QStringLiteral("before the change"));
    waitFor(cy.room->close());
}

} // namespace
} // namespace quorvel
