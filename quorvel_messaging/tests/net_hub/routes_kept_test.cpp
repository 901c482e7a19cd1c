/*
 * Checks RoutesKept, which stores one JSON record of the routes by which each peer was last sent
 * to and heard from. Reading is tested by putting a record straight into a memory store, and it
 * drops entries that are malformed, too old or dated ahead, or the whole record if it is not this
 * account's. Writing is tested by calling changed() and moving the fake clock past the delay, or
 * by flush(). After wipe() the object ignores further changes.
 */
#include "quorvel_messaging/net/routes_kept.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

const QString kMe(32, u'e');

// Pads the number in hex to 32 digits, the length of an id: 10 gives 31 zeros and an "a".
QString peerNo(int i)
{
    return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
}

class RoutesKeptTest : public ::testing::Test {
protected:
    // Sets the stored text without going through RoutesKept, so a test can plant records that the
    // class itself would not write.
    void put(const Json &record) { store->values[QStringLiteral("used")] = QString::fromUtf8(stelvane::dumpJson(record)); }
    // Dereferences the parse result unchecked, so it may be called only once a valid record has
    // been stored.
    Json stored() const { return *stelvane::parseJson(store->values.value(QStringLiteral("used")).toUtf8()); }

    stelvane::FakeClock clock;
    std::shared_ptr<stelvane::crypto::MemoryFsStore> store = std::make_shared<stelvane::crypto::MemoryFsStore>();
    // Must stay below store: members are initialized in the order they are declared, and this one
    // takes the store pointer.
    RoutesKept kept{store, kMe};
};

// Each entry has four places: the route and time of the last send, then the route and time of the
// last arrival. The two halves are judged apart, so for peer 5 the bad "Hub" costs the send but
// not the "lora" arrival. A time two days ahead, a time of 0, a name that is no id or a list of
// two also removes an entry.
TEST_F(RoutesKeptTest, ReadingKeepsOnlyWhatCounts)
{
    const qint64 now = clock.nowMs();
    put({{"v", 1},
         {"me", stelvane::toStd(kMe)},
         {"u",
          {{stelvane::toStd(peerNo(1)), {"hub", now - 1000, "lan", now - 500}},
           {stelvane::toStd(peerNo(2)), {"Hub", now - 100, nullptr, nullptr}},     // bad route: nothing counts
           {stelvane::toStd(peerNo(3)), {nullptr, nullptr, "lan", 5}},             // older than a week
           {stelvane::toStd(peerNo(4)), {"sms", now + 2 * RoutesKept::dayMs, nullptr, nullptr}},
           {stelvane::toStd(peerNo(5)), {"Hub", now - 50, "lora", now - 2000}},    // only the arrival counts
           {stelvane::toStd(peerNo(6)), {"hub", 0, nullptr, nullptr}},
           {"NOT-A-PEER", {"hub", now, nullptr, nullptr}},
           {stelvane::toStd(peerNo(7)), {"hub", now}}}}});
    const RouteUses uses = waitFor(kept.read());
    ASSERT_EQ(uses.size(), 2u);
    // Peer 5 was last used at now - 2000 and peer 1 at now - 500, so peer 5 comes first although
    // it was put in later.
    EXPECT_EQ(uses[0].first, peerNo(5)); // oldest use first
    EXPECT_FALSE(uses[0].second.sentBy);
    EXPECT_FALSE(uses[0].second.sentAt);
    EXPECT_EQ(uses[0].second.cameBy, QStringLiteral("lora"));
    EXPECT_EQ(uses[1].first, peerNo(1));
    EXPECT_EQ(uses[1].second.sentBy, QStringLiteral("hub"));
    EXPECT_EQ(uses[1].second.cameAt, now - 500);

    // Another account's record, another version and a value that is not an object all read as
    // empty instead of failing.
    for (const Json &foreign : {Json{{"v", 1}, {"me", std::string(32, 'f')}, {"u", Json::object()}},
                                Json{{"v", 2}, {"me", stelvane::toStd(kMe)}, {"u", Json::object()}}, Json::array()}) {
        put(foreign);
        EXPECT_TRUE(waitFor(kept.read()).empty());
    }
    store->values[QStringLiteral("used")] = QStringLiteral("{broken");
    EXPECT_TRUE(waitFor(kept.read()).empty());
    // A store that cannot be read also gives an empty result, so callers need not handle an
    // exception here.
    store->failReads = true;
    EXPECT_TRUE(waitFor(kept.read()).empty());
}

// The times rise by one millisecond per peer, so of 300 entries the latest 200 are numbers 100 to
// 299, returned oldest first.
TEST_F(RoutesKeptTest, ReadingKeepsTheLatestTwoHundred)
{
    Json u = Json::object();
    for (int i = 0; i < 300; ++i)
        u[stelvane::toStd(peerNo(i))] = {"hub", clock.nowMs() - 300 + i, nullptr, nullptr};
    put({{"v", 1}, {"me", stelvane::toStd(kMe)}, {"u", u}});
    const RouteUses uses = waitFor(kept.read());
    ASSERT_EQ(uses.size(), 200u);
    EXPECT_EQ(uses.front().first, peerNo(100));
    EXPECT_EQ(uses.back().first, peerNo(299));
}

// Two changes within the delay lead to one write and one call for the record, not one for each
// change.
TEST_F(RoutesKeptTest, WritesAfterTheDelayWithTheLatestRecord)
{
    const qint64 now = clock.nowMs();
    int asked = 0;
    // Peer 2 is exactly a week old now, but the write comes delayMs later. By then its age is
    // weekMs + delayMs, which is over the limit.
    RouteUses record = {{peerNo(1), RouteUse{QStringLiteral("hub"), now, std::nullopt, std::nullopt}},
                        {peerNo(2), RouteUse{QStringLiteral("lan"), now - RoutesKept::weekMs, std::nullopt, std::nullopt}}};
    kept.changed([&] {
        ++asked;
        return record;
    });
    record.push_back({peerNo(3), RouteUse{std::nullopt, std::nullopt, QStringLiteral("sms"), now}});
    kept.changed([&] {
        ++asked;
        return record;
    });
    clock.advance(RoutesKept::delayMs - 1);
    EXPECT_TRUE(store->writes.isEmpty());
    clock.advance(1);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(store->writes.size(), 1);
    const Json u = stored()["u"];
    EXPECT_EQ(u.size(), 2u); // the week-old one is not written
    EXPECT_EQ(u[stelvane::toStd(peerNo(1))], (Json{"hub", now, nullptr, nullptr}));
    EXPECT_EQ(u[stelvane::toStd(peerNo(3))], (Json{nullptr, nullptr, "sms", now}));
    EXPECT_EQ(waitFor(kept.read()).size(), 2u);

    // A failed write is dropped; the next change writes again.
    store->failWritesOf = QStringLiteral("used");
    kept.changed([&] { return record; });
    // waitFor would pass on an exception, so this also shows that flush() ends normally when the
    // store refuses the write.
    waitFor(kept.flush());
    store->failWritesOf.clear();
    kept.changed([&] { return record; });
    waitFor(kept.flush());
    // One write came from the delay and one from the last flush; the refused one is not counted.
    EXPECT_EQ(store->writes.size(), 2);
}

// Wiping while a change is still waiting must drop that change too, or the old record would come
// back after the delay.
TEST_F(RoutesKeptTest, WipedKeepsNothing)
{
    kept.changed([&] { return RouteUses{{peerNo(1), RouteUse{QStringLiteral("hub"), clock.nowMs(), {}, {}}}}; });
    waitFor(kept.wipe());
    EXPECT_EQ(store->values.value(QStringLiteral("used")), QString());
    // Counted after the wipe, so that whatever the wipe itself wrote does not disturb the
    // comparison.
    const int writes = int(store->writes.size());
    kept.changed([&] { return RouteUses{{peerNo(1), RouteUse{QStringLiteral("hub"), clock.nowMs(), {}, {}}}}; });
    EXPECT_FALSE(kept.waiting());
    waitFor(kept.flush());
    clock.advance(RoutesKept::delayMs);
    EXPECT_EQ(store->writes.size(), writes);
}

} // namespace
} // namespace quorvel::testing
