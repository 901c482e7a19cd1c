/*
 * Checks a table of row heights and the cache that hands such tables out by name. A seeded random
 * run keeps a plain vector beside the table and compares offsets after each step; the cases after
 * it pin down boundaries, when estimates move, and what shrinking, inserting and forgetting keep.
 * The cache cases depend on paired calls to taken and let, which decide whether a table may be
 * dropped.
 */
#include "stelvane_view/row_heights.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace stelvane::view {
namespace {

// The table against a plain vector of heights and its prefix sums.
void expectMatches(const RowHeights &t, const std::vector<double> &plain) {
    // Checked first, since the loops below index the table by the vector's size.
    ASSERT_EQ(t.count(), int(plain.size()));
    // One entry more than there are rows: heights 10 and 20 give 0, 10, 30, so the offset past the
    // last row is compared too.
    std::vector<double> tops(plain.size() + 1, 0.0);
    std::partial_sum(plain.begin(), plain.end(), tops.begin() + 1);
    for (size_t n = 0; n <= plain.size(); ++n)
        ASSERT_NEAR(t.topOf(int(n)), tops[n], 1e-6) << "topOf " << n;
    for (size_t r = 0; r < plain.size(); ++r) {
        // Sums of averages round differently by path: a hair past the start.
        ASSERT_EQ(t.at(tops[r] + 1e-6), int(r)) << "row start " << r;
        // Half a pixel before its end a row must still be found, as 49.5 is for a row from 30 to
        // 50; in a very thin row that point could lie before its start.
        if (plain[r] > 1) {
            ASSERT_EQ(t.at(tops[r] + plain[r] - 0.5), int(r));
        }
    }
}

TEST(RowHeights, AgreesWithPrefixSumsUnderMixedOperations) {
    // A fixed seed repeats the same operations on every run, so a failing step can be reached
    // again.
    std::mt19937 random(47);
    RowHeights t;
    std::vector<double> plain;
    std::vector<double> kept; // what rows beyond count hold, by index
    for (int step = 0; step < 400; ++step) {
        // A 0 drawn while the table is empty matches none of the first three branches and ends in
        // regive.
        const int op = int(random() % 4);
        if (op == 0 && t.count() > 0) {
            const int row = int(random() % unsigned(t.count()));
            const double h = 10 + random() % 200;
            t.set(row, h);
            plain[size_t(row)] = h;
        } else if (op == 1) {
            const int n = int(random() % 150);
            t.resize(n);
            plain.resize(size_t(n));
            // The vector takes its heights from the table here, so this step tests that offsets
            // agree with heights, not which heights were chosen.
            for (int i = 0; i < n; ++i)
                plain[size_t(i)] = t.height(i); // new rows: kept or estimated
        } else if (op == 2) {
            // The added 1 lets a row go in at the very end, and keeps the modulus from being zero
            // on an empty table.
            const int at = int(random() % unsigned(t.count() + 1));
            const int n = 1 + int(random() % 5);
            t.insert(at, n);
            // Read after the table's own insert, so this is the first new row's height; the n new
            // rows are expected to share it.
            plain.insert(plain.begin() + at, size_t(n), t.height(at));
        } else {
            t.regive();
            for (int i = 0; i < t.count(); ++i)
                plain[size_t(i)] = t.height(i);
        }
        expectMatches(t, plain);
    }
}

TEST(RowHeights, OffsetsAndRows) {
    RowHeights t;
    EXPECT_EQ(t.at(100), 0); // empty
    EXPECT_EQ(t.whole(), 0);
    t.resize(5);
    const double h[] = {10, 20, 30, 40, 50};
    for (int i = 0; i < 5; ++i)
        t.set(i, h[i]);
    EXPECT_EQ(t.at(60), 3); // 10 + 20 + 30: the boundary belongs to row 3
    EXPECT_EQ(t.at(59.9), 2);
    EXPECT_EQ(t.at(-5), 0);
    EXPECT_EQ(t.at(1000), 4);
    EXPECT_EQ(t.whole(), 150);
    EXPECT_EQ(t.topOf(2), 30);
}

TEST(RowHeights, EstimatesMoveOnlyPastATenth) {
    struct Case {
        double measured;
        bool moves;
    };
    // Unmeasured rows start at 64, so a tenth either way is 57.6 to 70.4. With one row measured
    // the average is that measurement: 40 moves the other nine and the whole becomes 400, while
    // 70.4 leaves them and gives 70.4 + 576.
    for (const Case c : {Case{70.4, false}, Case{57.6, false}, Case{64 * 1.1 + 0.01, true}, Case{40, true}}) {
        RowHeights t;
        t.resize(10);
        t.set(0, c.measured);
        EXPECT_EQ(t.regive(), c.moves) << c.measured;
        EXPECT_DOUBLE_EQ(t.height(5), c.moves ? c.measured : 64) << c.measured;
        EXPECT_DOUBLE_EQ(t.whole(), c.measured + 9 * (c.moves ? c.measured : 64));
    }
    // Exactly a tenth off leaves the estimates.
    RowHeights t;
    t.resize(2);
    t.set(0, 70.4);
    t.set(1, 70.4);
    EXPECT_FALSE(t.regive());
}

TEST(RowHeights, ShrinkKeepsWhatGrowingBackRestores) {
    RowHeights t;
    t.resize(10);
    for (int i = 0; i < 10; ++i)
        t.set(i, 100 + i);
    t.resize(4);
    // Only rows inside the count are counted as measured, though the six cut off keep their
    // heights for the growth below.
    EXPECT_EQ(t.measuredCount(), 4);
    EXPECT_DOUBLE_EQ(t.whole(), 100 + 101 + 102 + 103);
    t.resize(10);
    EXPECT_EQ(t.measuredCount(), 10);
    for (int i = 4; i < 10; ++i) {
        EXPECT_TRUE(t.isMeasured(i));
        EXPECT_DOUBLE_EQ(t.height(i), 100 + i);
    }
    EXPECT_DOUBLE_EQ(t.whole(), 10 * 100 + 45);
}

TEST(RowHeights, InsertAndForget) {
    RowHeights t;
    t.resize(3);
    t.set(0, 30);
    t.set(1, 50);
    t.insert(3, 2); // at count: appended, estimated at the measured average
    ASSERT_EQ(t.count(), 5);
    EXPECT_DOUBLE_EQ(t.height(3), 40);
    EXPECT_FALSE(t.isMeasured(4));
    t.insert(6, 2); // beyond count
    EXPECT_EQ(t.count(), 5);
    // The rows shift by one with their measured marks, giving 40, 30, 50, 40, 40, 40; the new
    // first row is an estimate.
    t.insert(0, 1);
    EXPECT_TRUE(t.isMeasured(1));
    EXPECT_DOUBLE_EQ(t.topOf(2), 40 + 30);

    t.forget();
    EXPECT_EQ(t.measuredCount(), 0);
    EXPECT_DOUBLE_EQ(t.fallback(), 40);
    EXPECT_DOUBLE_EQ(t.height(1), 30); // kept, now an estimate
    // The only measurement since forget, so the average is 200, far from 40, and regive overwrites
    // even the kept 30 and 50.
    t.set(0, 200);
    EXPECT_TRUE(t.regive());
    for (int i = 1; i < t.count(); ++i)
        EXPECT_DOUBLE_EQ(t.height(i), 200);
}

TEST(RowHeights, CacheKeepsAtMost256IdleTables) {
    RowHeightCache cache;
    auto first = cache.named("chat-0");
    first->taken();
    for (int i = 1; i < 256; ++i)
        cache.named(QStringLiteral("chat-%1").arg(i));
    EXPECT_EQ(cache.size(), 256);
    cache.named("chat-0"); // asked again: now the most recent
    // The 257th name. The table in use counts towards the 256 as well, so one idle table has to
    // go.
    cache.named("chat-256");
    EXPECT_EQ(cache.size(), 256);
    EXPECT_FALSE(cache.holds("chat-1")); // least recently asked, idle
    EXPECT_TRUE(cache.holds("chat-0"));
    EXPECT_EQ(cache.named("chat-0"), first); // the same table comes back

    RowHeightCache busy;
    std::vector<std::shared_ptr<RowHeights>> held;
    for (int i = 0; i < 257; ++i) {
        held.push_back(busy.named(QStringLiteral("b-%1").arg(i)));
        // Taken before the next name is asked for, so no earlier table is idle when the 257th
        // arrives and the cache grows past its limit.
        held.back()->taken();
    }
    EXPECT_EQ(busy.size(), 257);
}

TEST(RowHeights, ForgettingATableInUseWaitsForItsLastUser) {
    RowHeightCache cache;
    auto t = cache.named("space:1/a");
    cache.named("space:1/b");
    cache.named("friend:2");
    // Two users, so two calls to let are needed before the forgotten table goes.
    t->taken();
    t->taken();
    cache.forgetChat("space:1/a");
    EXPECT_TRUE(cache.holds("space:1/a"));
    EXPECT_TRUE(t->stale());
    t->let();
    EXPECT_TRUE(cache.holds("space:1/a"));
    // The test still holds its pointer here, yet the cache drops the table: use is counted by
    // taken and let, not by shared owners.
    t->let();
    EXPECT_FALSE(cache.holds("space:1/a"));
    // Matches by the start of the name; the table nobody has taken goes at once.
    cache.forgetAll("space:1/");
    EXPECT_FALSE(cache.holds("space:1/b"));
    EXPECT_TRUE(cache.holds("friend:2"));
    // A new table of a forgotten name starts empty.
    EXPECT_EQ(cache.named("space:1/a")->count(), 0);
}

} // namespace
} // namespace stelvane::view
