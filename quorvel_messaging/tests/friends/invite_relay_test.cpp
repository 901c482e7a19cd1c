/*
 * Plays the relay over a Qt signal to check how askOn() matches answers to requests. A request
 * goes out through say() and lands in said; the test then emits heard() to answer it and waits for
 * the task. Answers are emitted before the wait, so askOn() must already be listening when it
 * returns.
 */
#include "quorvel_messaging/invites/invite_relay.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QObject>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// A relay link on which the test plays the relay.
class RelayStage : public QObject {
    Q_OBJECT
public:
    std::vector<Json> said;
    bool up = true;
    invite_relay::RelayAsk ask() {
        invite_relay::RelayAsk a;
        // The returned connection lets the asker stop listening. Both functions hold a pointer to
        // this stage, so it must outlive the requests made on it.
        a.listen = [this](std::function<void(const Json &)> fn) {
            return QObject::connect(this, &RelayStage::heard, this, [fn](const Json &m) { fn(m); });
        };
        a.say = [this](const Json &m) {
            // False tells the asker that nothing went out; the message is then not recorded
            // either.
            if (up)
                said.push_back(m);
            return up;
        };
        return a;
    }
Q_SIGNALS:
    // The signal needs moc, hence the include at the end of the file.
    void heard(const stelvane::Json &m);
};

std::string failureOf(QCoro::Task<Json> t) {
    try {
        waitFor(std::move(t));
    } catch (const InviteRelayError &e) {
        return e.sentence().toStdString();
    }
    return "no failure";
}

TEST(InviteRelayAsk, TakesTheAnswerOfItsKindAndErrorsAboutIt) {
    stelvane::FakeClock clock;
    RelayStage relay;
    auto asking = invite_relay::askOn(relay.ask(), Json{{"dir", "claim"}, {"w", "x"}});
    ASSERT_EQ(relay.said.size(), 1u);
    Q_EMIT relay.heard(Json{{"dir", "other"}});
    Q_EMIT relay.heard(Json{{"dir", "claim"}, {"ok", true}});
    EXPECT_EQ(waitFor(std::move(asking))["ok"], true);

    // A refusal names the kind of request under "about". Its own sentence is passed on; without
    // one a general sentence is used.
    auto refused = invite_relay::askOn(relay.ask(), Json{{"dir", "claim"}});
    Q_EMIT relay.heard(Json{{"dir", "err"}, {"about", "claim"}, {"err", "That word is taken."}});
    EXPECT_EQ(failureOf(std::move(refused)), "That word is taken.");
    auto bare = invite_relay::askOn(relay.ask(), Json{{"dir", "claim"}});
    Q_EMIT relay.heard(Json{{"dir", "err"}, {"about", "claim"}});
    EXPECT_EQ(failureOf(std::move(bare)), "The relay server said no.");
    relay.up = false;
    EXPECT_EQ(failureOf(invite_relay::askOn(relay.ask(), Json{{"dir", "claim"}})),
              "The relay server can't be reached right now.");
}

TEST(InviteRelayAsk, AnErrorAboutAnotherKindIsIgnoredUntilTheFifteenSecondsRunOut) {
    stelvane::FakeClock clock;
    RelayStage relay;
    auto asking = invite_relay::askOn(relay.ask(), Json{{"dir", "resolve"}});
    Q_EMIT relay.heard(Json{{"dir", "err"}, {"about", "claim"}, {"err", "no"}});
    clock.advance(14'999);
    // The two steps add up to 15'000 ms. The time has to run out before the wait, since the fake
    // clock moves only when told to.
    clock.advance(1);
    EXPECT_EQ(failureOf(std::move(asking)), "The relay server did not answer.");
    // A late answer is ignored.
    Q_EMIT relay.heard(Json{{"dir", "resolve"}});
}

TEST(InviteRelayAsk, TwoRequestsOfOneKindEachGetTheirOwnAnswer) {
    stelvane::FakeClock clock;
    RelayStage relay;
    auto first = invite_relay::askOn(relay.ask(), Json{{"dir", "resolve"}, {"w", "one"}});
    auto second = invite_relay::askOn(relay.ask(), Json{{"dir", "resolve"}, {"w", "two"}});
    // Answers carry just the kind, so with both requests out, the answer "1" would fit either.
    // Each has its own RelayAsk, so the waiting is not tied to one of those.
    ASSERT_EQ(relay.said.size(), 1u); // the second waits for the first
    Q_EMIT relay.heard(Json{{"dir", "resolve"}, {"seed", "1"}});
    EXPECT_EQ(waitFor(std::move(first))["seed"], "1");
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return relay.said.size() == 2; }, 5000));
    Q_EMIT relay.heard(Json{{"dir", "resolve"}, {"seed", "2"}});
    EXPECT_EQ(waitFor(std::move(second))["seed"], "2");
}

} // namespace
} // namespace quorvel

#include "invite_relay_test.moc"
