// Paid posts heard in a space: a post whose receipt could not be checked yet
// (the member's account was not read) waits and is checked again; only an
// unpaid post or a failed check drops it.

#include "quorvel_messaging/circles/paid_posts.h"
#include "quorvel_messaging/tests/spaces/room_fixture.h"
#include "stelvane_base/clock.h"
#include "quorvel_messaging/spaces/hangout_moderation.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace quorvel {
namespace {

using spaces_testing::RoomClient;
using stelvane::Json;

using PaidVerdicts = std::map<QString, PaidCheck>;

// Unknown ids are unverified; "boom" fails.
QCoro::Task<PaidCheck> paidVerdictOf(const PaidVerdicts *verdicts, QString id) {
    if (id == u"boom")
        throw std::runtime_error("the check broke");
    const auto it = verdicts->find(id);
    co_return it == verdicts->end() ? PaidCheck::unverified : it->second;
}

Json paidPost(const char *id, qint64 at) {
    return Json{{"t", "msg"}, {"id", id}, {"x", id}, {"at", at}, {"n", "Pat"}};
}

class SpacePaid : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        owner.connect(url);
        space = VoiceChannel::make(QStringLiteral("Paid"), SpaceKind(SpaceKind::Text), {});
        space.ownerKey = stelvane::crypto::NetCrypto::hex(owner.signer->publicKey());
        owner.enter(space);
        owner.room->hooks.paidCheck = [v = &verdicts](HangoutMessage m) { return paidVerdictOf(v, m.id); };
    }
    QStringList shown() const {
        QStringList ids;
        for (const HangoutMessage &m : owner.room->messages())
            ids << m.id;
        return ids;
    }
    QStringList held() const {
        QStringList ids;
        for (const HangoutMessage &m : owner.room->unverified())
            ids << m.id;
        return ids;
    }
    RoomClient owner{QStringLiteral("Olive")};
    VoiceChannel space;
    PaidVerdicts verdicts;
    const QString pat = QString(32, QLatin1Char('e'));
};

TEST_F(SpacePaid, UnverifiedPostsWaitAndAreCheckedAgain) {
    stelvane::FakeClock clock;
    verdicts = {{"paid", PaidCheck::paid}, {"unpaid", PaidCheck::unpaid}, {"h2", PaidCheck::paid}};
    qint64 at = 1;
    for (const char *id : {"paid", "later", "unpaid", "boom"})
        owner.hear(pat, paidPost(id, at++));
    owner.hear(pat, Json{{"t", "hist"}, {"m", Json::array({Json{{"f", pat.toStdString()}, {"id", "h1"}, {"x", "h1"},
                                                                 {"at", 5}, {"n", "Pat"}},
                                                            Json{{"f", pat.toStdString()}, {"id", "h2"}, {"x", "h2"},
                                                                 {"at", 6}, {"n", "Pat"}}})}});
    EXPECT_EQ(shown(), (QStringList{"paid", "h2"}));
    EXPECT_EQ(held(), (QStringList{"later", "h1"}));

    owner.hear(pat, paidPost("later", 2)); // heard again: held once
    EXPECT_EQ(held(), (QStringList{"later", "h1"}));

    // The accounts were read: one paid, one not.
    verdicts["later"] = PaidCheck::paid;
    verdicts["h1"] = PaidCheck::unpaid;
    owner.room->recheckPaid();
    EXPECT_EQ(shown(), (QStringList{"paid", "later", "h2"}));
    EXPECT_TRUE(held().isEmpty());

    // Nobody tells the room: it asks again on its own after 30 s.
    owner.hear(pat, paidPost("quiet", 7));
    EXPECT_EQ(held(), (QStringList{"quiet"}));
    clock.advance(29000);
    EXPECT_EQ(held(), (QStringList{"quiet"}));
    verdicts["quiet"] = PaidCheck::paid;
    clock.advance(1000);
    EXPECT_TRUE(held().isEmpty());
    EXPECT_TRUE(shown().contains("quiet"));
}

TEST_F(SpacePaid, StillUnverifiedPostsStayHeldUntilTheirAuthorIsPutOut) {
    stelvane::FakeClock clock;
    owner.hear(pat, paidPost("a", 1));
    clock.advance(30000);
    clock.advance(30000);
    owner.room->recheckPaid();
    EXPECT_EQ(held(), (QStringList{"a"}));
    EXPECT_TRUE(shown().isEmpty());

    // Put out meanwhile: the post is let go, even once it reads as paid.
    ASSERT_TRUE(stelvane::testing::waitFor(owner.room->moderation().ban(pat)));
    verdicts["a"] = PaidCheck::paid;
    owner.room->recheckPaid();
    EXPECT_TRUE(held().isEmpty());
    EXPECT_TRUE(shown().isEmpty());
}

} // namespace
} // namespace quorvel
