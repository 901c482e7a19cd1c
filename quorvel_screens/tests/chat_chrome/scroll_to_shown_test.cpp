/*
 * Drives scrollToShown over a real 300-row chat list under a fake clock, so seeking, centring and
 * giving up take no wall time. SeekList builds and lays out the list, run() moves the clock and
 * pumps frames together, and centreOf() reads back where a row landed. One list serves three cases
 * in turn: a row already on screen, a far row, and a key that no row has.
 */
#include "quorvel_screens/chat_chrome/scroll_to_shown.h"

#include "stelvane_base/clock.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

struct SeekList {
    stelvane::FakeClock clock;
    stelvane::view::ChatListView list;
    explicit SeekList(int count) {
        stelvane::view::ChatListOptions o;
        o.chatKey = "seek";
        o.heights = std::make_shared<stelvane::view::RowHeightCache>();
        o.rowKey = [](int i) { return QVariant(QStringLiteral("m%1").arg(i)); };
        o.item = [](int i) {
            return stelvane::view::widget<QLabel>(QStringLiteral("r%1").arg(i),
                                                  [i](QLabel &l) { l.setText(QString::number(i)); })
                .fixedHeight(40);
        };
        o.count = count;
        list.resize(300, 400);
        list.setOptions(o);
        list.show();
        list.relayout();
    }
    void run(qint64 ms) {
        // Whole steps of 16 ms, so the time is rounded up: run(300) makes 19 steps and moves the
        // clock by 304 ms.
        for (qint64 t = 0; t < ms; t += 16) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
    }
    double centreOf(int index) const {
        // A row without a rect gives -1, which the tolerance of 1 around 200 cannot accept.
        const auto r = list.rowRect(index);
        return r ? r->center().y() : -1;
    }
};

TEST(ScrollToShown, FindsFarRowsCentresShownOnesAndGivesUpOnMissingOnes) {
    SeekList s(300);
    std::optional<bool> found;
    scrollToShown(s.list, QStringLiteral("m3"), [&](bool ok) { found = ok; });
    EXPECT_EQ(found, std::optional(true)); // on screen: no jump
    EXPECT_EQ(s.list.pixels(), 0);          // row 3 cannot be centred past the newest end
    s.run(300);

    found.reset();
    scrollToShown(s.list, QStringLiteral("m200"), [&](bool ok) { found = ok; });
    s.run(3000);
    ASSERT_EQ(found, std::optional(true));
    EXPECT_NEAR(s.centreOf(200), 200, 1); // the middle of the 400-high view

    found.reset();
    scrollToShown(s.list, QStringLiteral("absent"), [&](bool ok) { found = ok; });
    s.run(1000);
    EXPECT_FALSE(found); // still waiting at the oldest end
    s.run(3000);
    EXPECT_EQ(found, std::optional(false));
    EXPECT_EQ(s.list.pixels(), s.list.maxPixels());
}

} // namespace
} // namespace quorvel::chat_chrome
