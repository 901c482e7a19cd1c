/*
 * Drives a ChatListView through options, jumps and wheel events and checks where its message
 * widgets end up. ChatFixture owns the ids and the height cache; a test edits the ids, then calls
 * apply() to hand them to the list. Row 0 is the newest message and the position counts from the
 * newest end, so 0 is the bottom of the chat. The last test uses rows that count how often they
 * are asked to prepare.
 */
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/ready_ahead.h"

#include <QApplication>
#include <QLabel>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace stelvane::view {
namespace {

// A chat of messages with ids, newest first; every fourth is a tall one.
struct ChatFixture {
    std::shared_ptr<RowHeightCache> cache = std::make_shared<RowHeightCache>();
    std::vector<int> ids;
    ChatListView list;
    explicit ChatFixture(int count) {
        for (int i = 0; i < count; ++i)
            ids.push_back(count - i);
        list.resize(400, 600);
        apply();
        list.show();
        list.relayout();
    }
    static int heightOf(int id) { return id % 4 == 0 ? 150 : 50; }
    ChatListOptions options() {
        ChatListOptions o;
        o.chatKey = "friend:1";
        o.heights = cache;
        // The callbacks keep their own copy of the ids, so an edit to the fixture's ids reaches
        // the list at the next apply() and not halfway through a layout.
        auto shown = ids;
        o.rowKey = [shown](int i) { return QVariant(shown[size_t(i)]); };
        o.item = [shown](int i) {
            const int id = shown[size_t(i)];
            return widget<QLabel>(QStringLiteral("m-%1").arg(id), [id](QLabel &l) { l.setText(QString::number(id)); })
                .fixedHeight(heightOf(id));
        };
        o.count = int(shown.size());
        o.padding = Insets{12, 8, 38, 8};
        return o;
    }
    void apply() { list.setOptions(options()); }
    // Screen tops of the built message widgets, by id.
    std::map<int, int> tops() const {
        std::map<int, int> out;
        for (int i = 0; i < int(ids.size()); ++i)
            if (QWidget *w = list.rowWidget(i); w && w->isVisible() && w->geometry().intersects(list.viewport()->rect()))
                out[ids[size_t(i)]] = w->y();
        return out;
    }
};

TEST(ChatListView, NewestAtTheBottomWithTheRailPadding) {
    ChatFixture f(100);
    EXPECT_DOUBLE_EQ(ChatListView::afterOf(Insets{12, 8, 38, 8}), 8);
    EXPECT_DOUBLE_EQ(f.list.rows().after(), 8);
    QWidget *newest = f.list.rowWidget(0);
    ASSERT_TRUE(newest);
    // QRect::bottom() is the last pixel inside, hence the + 1. Message 100 is 150 tall, so it
    // spans 442 to 592, and message 99 ends at 442.
    EXPECT_EQ(newest->geometry().bottom() + 1, 600 - 8);
    EXPECT_EQ(newest->x(), 12);
    EXPECT_EQ(newest->width(), 400 - 12 - 38);
    QWidget *second = f.list.rowWidget(1);
    EXPECT_EQ(second->geometry().bottom() + 1, newest->y());
    f.list.setLayoutDirection(Qt::RightToLeft);
    // Right to left swaps the side paddings: the row now starts after the 38.
    EXPECT_EQ(f.list.rowWidget(0)->x(), 38);
}

TEST(ChatListView, ThreeArrivalsWhileScrolledBackLeaveTheRowsInPlace) {
    ChatFixture f(300);
    for (double at = 0; at <= 4000; at += 200) // every row below the view measured
        f.list.jumpTo(at);
    const auto before = f.tops();
    // Guards the comparison below, which two empty maps would pass.
    ASSERT_GE(before.size(), 5u);
    const double px = f.list.pixels();
    for (int n = 0; n < 3; ++n)
        f.ids.insert(f.ids.begin(), 1000 + n);
    f.apply();
    // Keyed by id, so this holds only if the same messages stay at the same height on screen
    // although each row index has moved by three.
    EXPECT_EQ(f.tops(), before);
    const auto &table = *f.cache->named("friend:1");
    // The shift is compared with what the table holds for the three rows, not with their real
    // heights, which would be 150 + 50 + 50.
    EXPECT_NEAR(f.list.pixels() - px, table.topOf(3), 1e-6);
    EXPECT_GT(f.list.pixels() - px, 0);

    // At the newest end they show, the newest at the bottom.
    f.list.jumpTo(0);
    for (int n = 0; n < 3; ++n)
        f.ids.insert(f.ids.begin(), 2000 + n);
    f.apply();
    EXPECT_EQ(f.list.pixels(), 0);
    ASSERT_TRUE(f.list.rowWidget(0));
    EXPECT_EQ(f.tops().count(2002), 1u);
    // Message 2002 came in last and is therefore row 0; it ends at 592, above the padding of 8.
    EXPECT_EQ(f.list.rowWidget(0)->geometry().bottom() + 1, 600 - 8);
}

TEST(ChatListView, WheelScrollsTowardsOlderAndTwoListsShareTheTable) {
    ChatFixture f(100);
    // An angle delta of 120 is one notch of an ordinary wheel, turned away from the user.
    QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.list.viewport(), &up);
    EXPECT_GT(f.list.pixels(), 0);
    ChatListView other;
    other.resize(400, 600);
    other.setOptions(f.options());
    // Both lists use the same cache and chat key, so they lay out on one table, which counts each
    // as a user.
    EXPECT_EQ(f.cache->named("friend:1")->users(), 2);
    EXPECT_EQ(ChatListView::selectionColour({}), QColor::fromRgb(0x4F, 0x5B, 0xD5, 0x66));
}

} // namespace
} // namespace stelvane::view

namespace stelvane::view {
namespace {

// A message row with one step of work to do ahead, noting who asked.
class AheadMessage : public QLabel, public ReadyAhead {
public:
    // Both fields are filled by the element's setup callback; readyAhead needs the map to be set
    // by then.
    int index = -1;
    std::map<int, int> *asked = nullptr;
    // The first call finds 0, reports a step done and leaves 1; the second reports nothing left
    // and leaves 2.
    bool readyAhead(double) override { return (*asked)[index]++ == 0; }
};

// The older rows built above the view get ready after the frames; rows in
// sight are never asked.
TEST(ChatListViewReadyAhead, OlderRowsBuiltAboveTheViewGetReady) {
    // Declared before the list, so the map outlives the rows that point to it.
    std::map<int, int> asked;
    ChatListView list;
    list.resize(400, 600);
    ChatListOptions o;
    o.chatKey = "friend:2";
    o.count = 100;
    o.rowKey = [](int i) { return QVariant(i); };
    o.item = [&asked](int i) {
        return widget<AheadMessage>(QStringLiteral("m-%1").arg(i), [&asked, i](AheadMessage &m) {
                   m.index = i;
                   m.asked = &asked;
               })
            .fixedHeight(50);
    };
    list.setOptions(o);
    list.show();
    list.relayout();
    pumpFrames();
    std::vector<int> outOfSight;
    for (int i = 0; i < 100; ++i)
        if (const auto r = list.rowRect(i); r && !r->intersects(QRectF(list.viewport()->rect())))
            outOfSight.push_back(i);
    ASSERT_FALSE(outOfSight.empty());
    // One step per row counts as work done; the second call that found nothing left is not
    // counted, though it shows in the 2 below.
    EXPECT_EQ(list.readyAheadSteps(), int(outOfSight.size()));
    for (const int i : outOfSight)
        EXPECT_EQ(asked[i], 2) << i;
    // The reverse check: a row that was asked must be among those out of sight.
    for (const auto &[i, n] : asked)
        EXPECT_NE(std::find(outOfSight.begin(), outOfSight.end(), i), outOfSight.end()) << i << " asked in sight";
}

} // namespace
} // namespace stelvane::view
