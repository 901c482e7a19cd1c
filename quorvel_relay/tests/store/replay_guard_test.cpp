/*
 * Checks the limits of Replays, which remembers ids by the place they came from, and of
 * BadSignatures, which counts failures by place and minute. Times are passed in as arguments, so
 * no clock is needed and window edges can be hit exactly. The Replays tests fill it to its share
 * per place or its total and then look at which id was given up.
 */
#include "quorvel_relay/store/replay_guard.h"

#include <gtest/gtest.h>

using namespace quorvel::relay;

namespace {

constexpr qint64 T = 1'700'000'000'000LL;

TEST(Replays, KeepsAnIdForTheWholeWindow) {
    Replays r(1'200'000);
    r.add(QStringLiteral("a"), QStringLiteral("1.2.3.4"), T);
    // At exactly T + 1200000 the id is still held; one millisecond later it goes. Had the second
    // add() renewed its time, it would have lasted until T + 2200000 and the last prune would have
    // kept it.
    r.prune(T + 1'200'000);
    EXPECT_TRUE(r.has(QStringLiteral("a")));
    r.add(QStringLiteral("a"), QStringLiteral("1.2.3.4"), T + 1'000'000); // no new time
    r.prune(T + 1'200'001);
    EXPECT_FALSE(r.has(QStringLiteral("a")));
    EXPECT_EQ(r.heldBy(QStringLiteral("1.2.3.4")), 0u);
}

TEST(Replays, APlaceBeyondItsShareLosesItsOwnOldest) {
    Replays r(1'200'000);
    r.add(QStringLiteral("other"), QStringLiteral("9.9.9.9"), T);
    // The loop includes kPerPlace itself, so it adds one id more than the share. All carry the
    // same time, so the oldest is decided by the order of adding: p0 goes and p1 stays.
    for (std::size_t i = 0; i <= Replays::kPerPlace; ++i)
        r.add(QStringLiteral("p%1").arg(i), QStringLiteral("1.1.1.1"), T);
    EXPECT_FALSE(r.has(QStringLiteral("p0")));
    EXPECT_TRUE(r.has(QStringLiteral("p1")));
    EXPECT_TRUE(r.has(QStringLiteral("other")));
    EXPECT_EQ(r.heldBy(QStringLiteral("1.1.1.1")), Replays::kPerPlace);
}

TEST(Replays, WhenFullTheFirstLongestQueueGivesUpItsOldest) {
    Replays r(1'200'000);
    // Five places of 20000 each: all are longest; the first in order loses.
    for (int p = 0; p < 5; ++p)
        for (std::size_t i = 0; i < Replays::kPerPlace; ++i)
            r.add(QStringLiteral("%1-%2").arg(p).arg(i), QStringLiteral("place%1").arg(p), T);
    ASSERT_EQ(r.size(), Replays::kMost);
    r.add(QStringLiteral("fresh"), QStringLiteral("newcomer"), T);
    EXPECT_FALSE(r.has(QStringLiteral("0-0")));
    EXPECT_TRUE(r.has(QStringLiteral("1-0")));
    EXPECT_EQ(r.size(), Replays::kMost);

    // A place at its share loses its own oldest.
    r.add(QStringLiteral("more"), QStringLiteral("place3"), T);
    // Other places are as long as place3 here, yet the loss falls on the place that is adding.
    EXPECT_FALSE(r.has(QStringLiteral("3-0")));
    EXPECT_TRUE(r.has(QStringLiteral("1-0")));
}

TEST(Replays, WhenFullAnAddingPlaceTiedForLongestLosesItsOwn) {
    Replays r(1'200'000);
    // Ten places of 10000 reach the total while each is below its own share, so only the total
    // forces a loss. place7 pays for its own id, although place0 is as long and comes first.
    for (int p = 0; p < 10; ++p)
        for (int i = 0; i < 10000; ++i)
            r.add(QStringLiteral("%1-%2").arg(p).arg(i), QStringLiteral("place%1").arg(p), T);
    ASSERT_EQ(r.size(), Replays::kMost);
    r.add(QStringLiteral("x"), QStringLiteral("place7"), T);
    EXPECT_FALSE(r.has(QStringLiteral("7-0")));
    EXPECT_TRUE(r.has(QStringLiteral("0-0")));
}

TEST(BadSignatures, CountsPerPlaceInWholeMinutes) {
    BadSignatures b;
    // Rounds down to the start of the minute. T itself lies 20 seconds into one, so T + 59999
    // would already fall in the next minute and miss the count.
    const qint64 minute = (T / 60000) * 60000;
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(b.mayCheck(QStringLiteral("1.2.3.4"), minute + i));
        b.failed(QStringLiteral("1.2.3.4"), minute + i);
    }
    EXPECT_FALSE(b.mayCheck(QStringLiteral("1.2.3.4"), minute + 59'999));
    EXPECT_TRUE(b.mayCheck(QStringLiteral("5.6.7.8"), minute + 59'999));
    EXPECT_TRUE(b.mayCheck(QStringLiteral("1.2.3.4"), minute + 60'000));
}

TEST(BadSignatures, UnknownPlacesShareOneLargerCount) {
    BadSignatures b;
    const qint64 minute = (T / 60000) * 60000;
    // Two failures a round make 300 in all. The place "x|" has none of its own and is still
    // refused, so it shares the count with the empty place and "relay|"; a plain address is not
    // touched by it.
    for (int i = 0; i < 150; ++i) {
        b.failed(QString(), minute);
        b.failed(QStringLiteral("relay|"), minute);
    }
    EXPECT_FALSE(b.mayCheck(QStringLiteral("x|"), minute));
    EXPECT_FALSE(b.mayCheck(QString(), minute));
    EXPECT_TRUE(b.mayCheck(QStringLiteral("1.2.3.4"), minute));
    // Asking counts nothing.
    BadSignatures c;
    // A hundred questions are well past the 30 failures that close a place.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(c.mayCheck(QStringLiteral("1.2.3.4"), minute));
}

} // namespace
