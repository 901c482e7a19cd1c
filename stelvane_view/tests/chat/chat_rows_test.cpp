#include "stelvane_view/chat_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace stelvane::view {
namespace {

// Rows with real heights the engine only learns by measuring, keyed by
// message id; row 0 is the newest.
struct EngineRows : ChatRowsChildren {
    std::vector<double> heights;
    std::vector<int> ids;
    bool countKnown = true;
    std::set<int> live;
    std::optional<int> rowCount() const override {
        return countKnown ? std::optional<int>(int(heights.size())) : std::nullopt;
    }
    bool make(int index) override {
        if (index < 0 || index >= int(heights.size()))
            return false;
        live.insert(index);
        return true;
    }
    double measure(int index, double) override { return heights[size_t(index)]; }
    void drop(int index) override { live.erase(index); }
};

// The list around the engine: applies its corrections as the kit's list
// view does and keeps the position in pixels from the newest end.
struct EngineList : ChatScrollPosition {
    EngineRows rows;
    std::shared_ptr<RowHeights> table = std::make_shared<RowHeights>("chat");
    ChatRows engine{rows, table, 0};
    double px = 0, lead = 0, viewport = 600, cross = 400, extent = 0;
    int layouts = 0;

    EngineList(int count, double height) {
        for (int i = 0; i < count; ++i) {
            rows.heights.push_back(height);
            rows.ids.push_back(1000 - i);
        }
        engine.setRowKey([this](int i) { return QVariant(rows.ids[size_t(i)]); });
        layout();
    }
    void layout() {
        for (int i = 0; i < 12; ++i) {
            ++layouts;
            const auto g = engine.layout(ChatRowsFrame::at(px, lead, viewport, cross, 250));
            if (g.correction) {
                px += *g.correction;
                continue;
            }
            extent = g.scrollExtent;
            return;
        }
        FAIL() << "no settled layout";
    }
    // New messages at the newest end; the built rows keep their places by
    // index and show the rows now there.
    void arrive(const std::vector<double> &heights) {
        const int n = int(heights.size());
        for (int i = n; i-- > 0;) {
            rows.heights.insert(rows.heights.begin(), heights[size_t(i)]);
            rows.ids.insert(rows.ids.begin(), 2000 + int(rows.ids.size()));
        }
        engine.setRows(int(rows.heights.size()));
        layout();
    }
    // Where a row's start is in the view, from the view start.
    std::optional<double> onScreen(int index) const {
        for (const auto &c : engine.children())
            if (c.index == index && c.offset)
                return *c.offset - (px - lead);
        return {};
    }
    std::map<int, double> inView() const {
        std::map<int, double> out;
        for (const auto &c : engine.children()) {
            const double at = *c.offset - (px - lead);
            if (c.extent && at + *c.extent > 0 && at < viewport)
                out[rows.ids[size_t(c.index)]] = at;
        }
        return out;
    }
    double pixels() const override { return px; }
    std::optional<std::pair<double, double>> range() const override {
        return std::pair(0.0, std::max(0.0, lead + extent + engine.after() - viewport));
    }
    void jumpTo(double p) override { px = p; }
};

// Keyed by id, the screen positions of the rows in view.
std::map<int, double> byId(const EngineList &l) { return l.inView(); }

TEST(ChatRows, ArrivalsWhileScrolledBackLeaveTheViewStill) {
    EngineList l(200, 80);
    l.px = 3000;
    l.layout();
    const auto before = byId(l);
    ASSERT_GE(before.size(), 7u);
    const double px = l.px;
    l.arrive({120, 40, 200});
    EXPECT_EQ(byId(l), before);
    // The offset grew by what the table gives the three new rows.
    EXPECT_NEAR(l.px - px, l.table->topOf(3), 1e-6);
    EXPECT_NEAR(l.px - px, 3 * 80, 1e-6); // estimated at the measured average
    EXPECT_FALSE(l.engine.held());        // the one-shot hold settled
}

TEST(ChatRows, ArrivalsAtTheNewestEndShow) {
    EngineList l(50, 80);
    ASSERT_EQ(l.engine.firstLaid(), 0);
    l.arrive({100, 100, 100});
    EXPECT_EQ(l.px, 0);
    ASSERT_TRUE(l.onScreen(0));
    EXPECT_NEAR(*l.onScreen(0), 0, 1e-6); // the newest message at the view start
    EXPECT_NEAR(*l.onScreen(3), 300, 1e-6);
}

TEST(ChatRows, MeasuringRowsOutsideTheViewMovesNothingOnScreen) {
    EngineList l(200, 80);
    l.px = 3000;
    l.layout();
    const auto before = byId(l);
    const double px = l.px;
    // A row beyond the view's far end grows: nothing moves at all.
    const int last = l.engine.lastLaid();
    l.rows.heights[size_t(last)] += 50;
    l.layout();
    EXPECT_EQ(byId(l), before);
    EXPECT_EQ(l.px, px);
}

TEST(ChatRows, RowsMeasuredOnTheWayBackMoveNothingOnScreen) {
    EngineList l(400, 100);
    for (int i = 0; i < 400; ++i)
        l.rows.heights[size_t(i)] = i % 4 ? 60 : 220; // estimates near 100
    l.px = 24000; // a far drag: only the rows there are laid out
    l.layout();
    const int unmeasured = l.engine.firstLaid() - 1;
    ASSERT_FALSE(l.table->isMeasured(unmeasured));
    auto before = byId(l);
    const double px = l.px;
    l.px -= 150; // towards the newest end, over rows not measured yet
    l.layout();
    EXPECT_TRUE(l.table->isMeasured(unmeasured));
    EXPECT_NE(l.px, px - 150); // corrected by what the estimates were off
    int kept = 0;
    for (const auto &[id, at] : byId(l)) {
        if (before.count(id)) {
            EXPECT_NEAR(at, before[id] + 150, 1e-6) << id;
            ++kept;
        }
    }
    EXPECT_GT(kept, 3);
    for (const auto &c : l.engine.children())
        EXPECT_NEAR(*c.offset, l.table->topOf(c.index), 1e-6);
}

TEST(ChatRows, EstimatesCorrectedOnAFarJumpKeepTheHeldRowInTheMiddle) {
    EngineList l(400, 50);
    for (int i = 10; i < 400; ++i)
        l.rows.heights[size_t(i)] = 150; // older rows taller than the first seen
    l.engine.hold(l, 300);
    l.layout();
    ASSERT_TRUE(l.onScreen(300));
    EXPECT_NEAR(*l.onScreen(300), 600 * 0.5, 0.02);
    ASSERT_TRUE(l.engine.held());
    EXPECT_FALSE(l.engine.strayed(l));
    // The user scrolls: the hold goes at the next layout.
    l.px += 30;
    EXPECT_TRUE(l.engine.strayed(l));
    l.layout();
    EXPECT_FALSE(l.engine.held());
}

TEST(ChatRows, AHoldClampedAtTheEndIsAnchoredWhereItSettled) {
    EngineList l(20, 50);
    EXPECT_DOUBLE_EQ(l.engine.placeOf(19, 0.5), 20 * 50 - 600);
    l.engine.hold(l, 19, 0, 0.5);
    l.layout();
    ASSERT_TRUE(l.engine.held());
    EXPECT_NEAR(l.px, 400, 1e-6);
    EXPECT_NEAR(l.engine.placeOf(*l.engine.held()), l.px - l.lead, 0.01);
    EXPECT_NEAR(l.engine.held()->align, (975.0 - 400) / 600, 1e-6);
}

TEST(ChatRows, SeenRangeAndLaidRows) {
    EngineList l(50, 100);
    ASSERT_TRUE(l.engine.seen());
    EXPECT_DOUBLE_EQ(l.engine.seen()->seenLow, 0);
    EXPECT_DOUBLE_EQ(l.engine.seen()->seenHigh, 6);
    int told = 0;
    l.engine.told().listen([&] { ++told; });
    l.px = 150;
    l.layout();
    EXPECT_EQ(told, 1);
    EXPECT_DOUBLE_EQ(l.engine.seen()->seenLow, 1.5);
    EXPECT_DOUBLE_EQ(l.engine.seen()->seenHigh, 7.5);
    EXPECT_EQ(l.engine.firstLaid(), 0);
    l.layout(); // nothing changed: nothing told
    EXPECT_EQ(told, 1);
}

TEST(ChatRows, ANewWidthMakesEveryHeightAnEstimate) {
    EngineList l(100, 60);
    l.px = 2000;
    l.layout();
    EXPECT_TRUE(l.table->isMeasured(40));
    l.px = 0;
    l.layout();
    l.cross = 300;
    l.layout();
    EXPECT_FALSE(l.table->isMeasured(40)); // measured at the old width only
    EXPECT_TRUE(l.table->isMeasured(0));   // laid out again at the new one
    EXPECT_EQ(l.table->width, 300.0);
}

TEST(ChatRows, WithoutARowCountItLaysOutLikeAPlainList) {
    EngineList l(30, 100);
    l.rows.countKnown = false;
    l.px = 0;
    l.layout();
    ASSERT_FALSE(l.engine.children().empty());
    int expect = 0;
    for (const auto &c : l.engine.children()) {
        EXPECT_EQ(c.index, expect);
        EXPECT_DOUBLE_EQ(*c.offset, expect * 100.0);
        ++expect;
    }
    EXPECT_GE(expect, 6);
}

TEST(ChatRows, TwoListsOnOneChatShareItsTable) {
    RowHeightCache cache;
    EngineRows a, b;
    ChatRows first(a, cache.named("friend:7"), 0);
    {
        ChatRows second(b, cache.named("friend:7"), 0);
        EXPECT_EQ(first.kept(), second.kept());
        EXPECT_EQ(first.kept()->users(), 2);
    }
    EXPECT_EQ(first.kept()->users(), 1);
}

} // namespace
} // namespace stelvane::view

namespace stelvane::view {
namespace {

// A list that lays out inside jumpTo, as the kit's list view does.
struct EagerList : EngineList {
    using EngineList::EngineList;
    void jumpTo(double p) override {
        px = p;
        layout();
    }
};

TEST(ChatRows, AHoldSurvivesAListThatLaysOutWithinTheJump) {
    EagerList l(300, 50);
    l.engine.hold(l, 100, -360, 0.5);
    ASSERT_TRUE(l.engine.held());
    EXPECT_NEAR(l.px - l.lead, l.engine.placeOf(100, 0.5), 1e-6 + 360);
    EXPECT_NEAR(l.px - l.lead, 100 * 50 + 25 - 300 - 360, 0.5);
}

} // namespace
} // namespace stelvane::view
