/*
 * Drives the per-connection byte accounting with a fake clock, so that stall limits of many
 * seconds are tested without waiting. Each test opens holds on one budget, reports bytes queued,
 * sent or incoming, and then checks which holds the budget ended and what its total came to. The
 * budget ends a hold through the callback given at opening, which records the hold's index.
 */
#include "quorvel_relay/wire_budget.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace quorvel::relay {
namespace {

struct Holds {
    std::vector<std::unique_ptr<WireHold>> holds;
    std::vector<int> dropped;
    WireHold *open(WireBudget &b, const QString &place = {})
    {
        // Taken before the push, so the number is this hold's index: the first opened is 0.
        const int n = int(holds.size());
        holds.push_back(b.open([this, n] { dropped.push_back(n); }, place));
        return holds.back().get();
    }
};

TEST(WireBudget, ClientThatStopsReadingIsEndedAfterTenSeconds)
{
    stelvane::FakeClock clock;
    WireBudget budget(nullptr, 16777216, 4194304);
    Holds h;
    WireHold *slow = h.open(budget);
    // One byte over the place cap of 4194304, yet accepted, as this hold names no place.
    EXPECT_TRUE(slow->queued(4194305));
    clock.advance(9000);
    EXPECT_TRUE(h.dropped.empty());
    clock.advance(2000);
    EXPECT_EQ(h.dropped, std::vector<int>{0});
    EXPECT_TRUE(slow->closed);
    EXPECT_EQ(budget.total(), 0);
    EXPECT_FALSE(slow->queued(1));
    EXPECT_FALSE(slow->incoming(1));
}

TEST(WireBudget, TrickledMessageEndedTwentySecondsAfterItsLastStep)
{
    stelvane::FakeClock clock;
    WireBudget budget;
    Holds h;
    WireHold *t = h.open(budget);
    qint64 n = 0;
    for (int s = 0; s < 19; ++s) {
        // The argument is the message's size so far, 1 to 19 bytes, so no call completes a 16 KiB
        // step.
        EXPECT_TRUE(t->incoming(++n));
        clock.advance(1000);
    }
    // 16 KiB steps restart the clock; single bytes do not.
    EXPECT_TRUE(h.dropped.empty());
    clock.advance(2000);
    EXPECT_EQ(h.dropped.size(), 1u);
}

TEST(WireBudget, FullBudgetEndsLongestStalledThenLargest)
{
    stelvane::FakeClock clock;
    WireBudget budget(nullptr, 1000000, 8388608);
    Holds h;
    WireHold *a = h.open(budget); // stalls 3 s
    a->queued(300000);
    clock.advance(500);
    WireHold *b = h.open(budget); // stalls 2.5 s
    b->queued(300000);
    WireHold *c = h.open(budget); // keeps moving
    c->queued(300000);
    clock.advance(2500);
    // Sending and queueing the same amount leaves c at 300000 but counts as progress.
    c->sent(100000);
    c->queued(100000);
    WireHold *d = h.open(budget);
    EXPECT_FALSE(d->closed);
    // 900000 + 200000 passes 1000000; ending a brings it to 800000.
    EXPECT_TRUE(d->queued(200000)); // over the budget: a goes, then the total fits
    EXPECT_EQ(h.dropped, std::vector<int>{0});
    EXPECT_FALSE(b->closed);
    EXPECT_FALSE(c->closed);
}

TEST(WireBudget, PlaceCapEndsTheHoldThatPassesIt)
{
    stelvane::FakeClock clock;
    WireBudget budget(nullptr, 16777216, 4194304);
    Holds h;
    WireHold *a = h.open(budget, "198.51.100.1");
    WireHold *b = h.open(budget, "198.51.100.1");
    WireHold *free = h.open(budget, "");
    EXPECT_TRUE(a->incoming(3000000));
    // 3000000 + 1500000 passes 4194304, and the hold that asked goes, though a is larger.
    EXPECT_FALSE(b->incoming(1500000));
    EXPECT_EQ(h.dropped, std::vector<int>{1});
    EXPECT_EQ(budget.placeBytes("198.51.100.1"), 3000000);
    EXPECT_TRUE(free->incoming(8000000));
}

TEST(WireBudget, WhenRoomWaitsForTheQueueToFall)
{
    stelvane::FakeClock clock;
    WireBudget budget;
    Holds h;
    WireHold *w = h.open(budget);
    w->queued(300000);
    int calls = 0;
    w->whenRoom([&] { ++calls; });
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return calls > 0; }));
    EXPECT_EQ(calls, 0);
    // Leaves 270000, still too much; the next 20000 leaves 250000, which is low enough.
    w->sent(30000);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return calls > 0; }));
    EXPECT_EQ(calls, 0);
    w->sent(20000);
    stelvane::testing::pumpUntil([&] { return calls > 0; });
    EXPECT_EQ(calls, 1);
    w->close();
    EXPECT_EQ(budget.total(), 0);
    // A late report after closing must not take the total below zero.
    w->sent(5);
    EXPECT_EQ(budget.total(), 0);
}

} // namespace
} // namespace quorvel::relay
