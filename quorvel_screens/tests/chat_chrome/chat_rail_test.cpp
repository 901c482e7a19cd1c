/*
 * Drives the chat rail and its maths through tests that need no real time or input. The maths
 * tests call the free functions in rail directly and compare numbers, while the widget tests build
 * a RailFixture, send it touch, mouse or wheel calls, and read back where the list has scrolled.
 * Animations move on through stepFrames, which advances a fake clock and pumps frames, so a test
 * can stop in the middle of a slide. Marks run from newest to oldest, and a larger scroll position
 * means older messages.
 */
#include "quorvel_screens/chat_chrome/chat_rail.h"

#include "stelvane_base/clock.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace quorvel::chat_chrome {
namespace {

using stelvane::view::ChatListOptions;
using stelvane::view::ChatListView;
using stelvane::view::Element;
using stelvane::view::Insets;

// Pumps once before any time passes, so that work queued by the last input gets a frame at the
// current time. Time then moves in whole 16 ms steps, rounded up: 250 takes 16 steps and so lasts
// 256 ms. Tests near a time limit must count with the rounded value.
void stepFrames(stelvane::FakeClock &clock, qint64 ms) {
    stelvane::view::pumpFrames();
    for (qint64 t = 0; t < ms; t += 16) {
        clock.advance(16);
        stelvane::view::pumpFrames();
    }
}

// Index 0 is the newest mark and each later one is gapMs older. The default gap of ten minutes is
// wider than the five-minute span that makes a burst.
std::vector<RailMark> marksOf(int n, qint64 gapMs = 600000) {
    std::vector<RailMark> out;
    for (int i = 0; i < n; ++i)
        out.push_back({1'700'000'000'000LL - i * gapMs, i % 3 ? "ana" : "me", i % 3 == 0, QString::number(i), false});
    return out;
}

// A chat of uniform 50-pixel rows under a rail, 400 by 600.
struct RailFixture {
    stelvane::FakeClock clock;
    std::shared_ptr<stelvane::view::RowHeightCache> cache = std::make_shared<stelvane::view::RowHeightCache>();
    int haptics = 0;
    bool reduced = false;
    ChatListView *list = new ChatListView;
    // Members are built in the order they are declared, so list, haptics and reduced must stay
    // above the rail that uses them. The callbacks hold this fixture's address and read reduced at
    // call time, which lets a test switch it halfway.
    ChatRail rail{list, ChatRailDeps{[this] { ++haptics; }, [this] { return reduced; }, {}}};
    explicit RailFixture(int count) {
        ChatListOptions o;
        o.chatKey = "friend:9";
        o.heights = cache;
        o.rowKey = [](int i) { return QVariant(i); };
        o.item = [](int i) {
            return stelvane::view::widget<QLabel>(QStringLiteral("row-%1").arg(i),
                                                  [i](QLabel &l) { l.setText(QString::number(i)); })
                .fixedHeight(50);
        };
        o.count = count;
        o.padding = Insets{0, 0, 38, 0};
        rail.resize(400, 600);
        list->setOptions(o);
        rail.setMarks(marksOf(count), 0, "friend:9");
        rail.show();
        list->relayout();
        // Measuring comes last, once the list has laid out its rows and the rail has its marks and
        // size.
        rail.measure();
    }
    double viewStart() const { return list->pixels() - list->rows().before(); }
};

TEST(RailMath, TicksScrollAndLens) {
    // A burst of nine within five minutes: full length; a lone one: none extra.
    std::vector<RailMark> marks;
    for (int i = 0; i < 9; ++i)
        marks.push_back({1'000'000'000 - i * 30'000, "ana", false, "x", false});
    marks.push_back({1'000'000'000 - 3'600'000, "ana", false, "lone", false});
    const auto ticks = rail::ticksOf(marks);
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(ticks[size_t(i)].weight, 1) << i;
    EXPECT_DOUBLE_EQ(ticks[9].weight, 0);

    EXPECT_DOUBLE_EQ(rail::railHeight(600), 540);
    EXPECT_DOUBLE_EQ(rail::railHeight(2000), 678);
    // A tick takes 6 pixels: 10 ticks fill 60 of 540, so both ends are -240 and nothing can
    // scroll. 300 ticks fill 1800, which leaves 1260 to scroll.
    EXPECT_EQ(rail::ends(10, 540), std::pair(-(540.0 - 60) / 2, -(540.0 - 60) / 2)); // few ticks: centred
    EXPECT_EQ(rail::ends(300, 540), std::pair(0.0, 1800.0 - 540));

    struct Roll {
        double y, speed;
    };
    // Speed is zero from 36 pixels inside either edge, positive at the top and negative at the
    // bottom.
    for (const Roll r : {Roll{0, 90}, Roll{36, 0}, Roll{270, 0}, Roll{504, 0}, Roll{540, -90}, Roll{-200, 240}})
        EXPECT_DOUBLE_EQ(rail::rollSpeed(r.y, 540), r.speed) << r.y;

    // The line under a point through the lens undoes the lens.
    for (double y : {100.0, 250.0, 263.0, 300.0}) {
        const double line = 30;
        const double y0 = rail::yOfLine(line, 540, 0);
        const double drawn = 260 + rail::swollen(y0 - 260, 0.8);
        EXPECT_NEAR(rail::lineAt(drawn, 540, 0, std::pair(0.8, 260.0)), line, 1e-6) << y;
    }
    EXPECT_NEAR(rail::erf(1), 0.8427, 1e-4);
    EXPECT_DOUBLE_EQ(rail::erf(-0.5), -rail::erf(0.5));
}

// Marks read in place weigh each tick from its neighbours when drawn: the
// same ticks as a list of them, in bursts, gaps and runs of equal times.
TEST(RailMath, MarksReadInPlaceTickAsTheirList) {
    class InPlace : public RailMarks {
    public:
        // Keeps a reference, so the vector must outlive this object.
        explicit InPlace(const std::vector<RailMark> &marks) : _marks(marks) {}
        int count() const override { return int(_marks.size()); }
        RailMark at(int index) const override { return _marks[size_t(index)]; }

    private:
        const std::vector<RailMark> &_marks;
    };
    // The values around 300'000 test both sides of the five-minute limit, and 0 gives equal times.
    // The factor below stretches the gaps by 1, 2 and 3 over successive blocks of 20 marks.
    const qint64 gaps[] = {30'000, 0, 299'999, 300'000, 300'001, 10'000, 3'600'000, 45'000, 45'000, 1};
    std::vector<RailMark> marks;
    qint64 t = 2'000'000'000;
    for (int i = 0; i < 60; ++i) {
        marks.push_back({t, i % 4 ? QStringLiteral("ana") : QStringLiteral("me"), i % 4 == 0, "x", i % 11 == 0});
        t -= gaps[i % 10] * (i / 20 + 1);
    }
    const InPlace read(marks);
    const std::vector<RailTick> listed = rail::ticksOf(marks);
    ASSERT_EQ(read.count(), int(listed.size()));
    for (int i = 0; i < read.count(); ++i) {
        const RailTick tick = read.tick(i);
        EXPECT_DOUBLE_EQ(tick.weight, listed[size_t(i)].weight) << i;
        EXPECT_EQ(tick.who, listed[size_t(i)].who) << i;
        EXPECT_EQ(tick.mine, listed[size_t(i)].mine) << i;
        EXPECT_EQ(tick.notice, listed[size_t(i)].notice) << i;
    }
}

TEST(ChatRail, ShownFromTwelveMessagesThatScroll) {
    {
        RailFixture f(11);
        EXPECT_FALSE(f.rail.railShown()); // 11 messages
    }
    {
        RailFixture f(12); // 600 of rows in a 600 view: scrolls by nothing
        EXPECT_FALSE(f.rail.railShown());
    }
    {
        RailFixture f(13); // 650: scrolls by 50
        EXPECT_TRUE(f.rail.railShown());
        EXPECT_EQ(f.rail.findChild<QWidget *>("chat-rail")->accessibleName(), "Map of this chat");
    }
}

TEST(ChatRail, ATapFarAwayJumpsTo360PixelsFromItThenSlides) {
    RailFixture f(300);
    ASSERT_TRUE(f.rail.railShown());
    ASSERT_EQ(f.viewStart(), 0);
    const int mark = 46;
    // The scroll position that centres the row: 46 * 50 + 25 is its middle, less half of the 600
    // view, gives 2025. The tap should therefore land at 1665 first.
    const double goal = f.list->rows().placeOf(mark, 0.5);
    ASSERT_NEAR(goal, 2025, 1e-6); // 2000 and more away
    const double y = f.rail.yOfMark(mark);
    f.rail.touchDown(1, y);
    f.rail.touchUp(1, y);
    EXPECT_NEAR(f.viewStart(), goal - 360, 0.5);
    stepFrames(f.clock, 120);
    EXPECT_GT(f.viewStart(), goal - 360 + 1);
    EXPECT_LT(f.viewStart(), goal - 1);
    stepFrames(f.clock, 160);
    EXPECT_NEAR(f.viewStart(), goal, 0.5);
    EXPECT_EQ(f.haptics, 0);

    // With reduced motion the list jumps at once.
    f.reduced = true;
    const int older = 120;
    const double far = f.list->rows().placeOf(older, 0.5);
    const double y2 = f.rail.yOfMark(older);
    f.rail.touchDown(2, y2);
    f.rail.touchUp(2, y2);
    // No frame is pumped after the release, so a slide would still be short of its goal here.
    EXPECT_NEAR(f.viewStart(), far, 0.5);
}

TEST(ChatRail, MouseScrubRollsOnlyAfter300msAndWheelWaitsForTheRelease) {
    RailFixture f(300);
    f.rail.mouseDown(10); // near the top edge
    ASSERT_TRUE(f.rail.pressing());
    stepFrames(f.clock, 250); // the slide to the pressed message is over
    const double pressed = f.viewStart();
    // 256 + 32 makes 288 ms since the press, just under the limit. The next step brings it to 592.
    stepFrames(f.clock, 32);
    EXPECT_NEAR(f.viewStart(), pressed, 0.5); // not armed before 300 ms
    stepFrames(f.clock, 300);
    EXPECT_GT(f.viewStart(), pressed + 50); // rolling towards older
    const double rolled = f.viewStart();
    f.rail.wheel(120);
    EXPECT_EQ(f.viewStart(), rolled); // ignored during a press
    f.rail.mouseUp(QPointF(200, 10)); // outside the column: the lens fades
    stepFrames(f.clock, 600);
    EXPECT_FALSE(f.rail.lens());
    EXPECT_EQ(f.haptics, 0);
    const double at = f.viewStart();
    f.rail.wheel(120);
    EXPECT_NEAR(f.viewStart(), at + 120, 0.5);
}

TEST(ChatRail, FingerScrubTicksAtMostEvery40ms) {
    RailFixture f(300);
    const double y = f.rail.yOfMark(5);
    f.rail.touchDown(1, y);
    stepFrames(f.clock, 320); // a long press takes hold
    ASSERT_TRUE(f.rail.pressing());
    const int afterTake = f.haptics;
    EXPECT_EQ(afterTake, 1);
    // Each move of 6 pixels crosses one mark, and no frames are pumped, so these haptics come from
    // touchMove itself. Ticks at 10, 50 and 90 ms would make three, ticks at 40 and 80 two, hence
    // the range.
    for (int k = 1; k <= 10; ++k) { // ten marks in 100 ms
        f.clock.advance(10);
        f.rail.touchMove(1, y - 6 * k);
    }
    EXPECT_GE(f.haptics - afterTake, 2);
    EXPECT_LE(f.haptics - afterTake, 3); // 100 ms / 40 ms
    f.rail.touchUp(1, y - 60);
    EXPECT_FALSE(f.rail.pressing());
}

TEST(ChatRail, ArrivalsShiftTheWindowWithTheMarks) {
    RailFixture f(300);
    // Moves away from the newest end first, then lets the rail settle, so the offset read below is
    // a steady one.
    f.list->jumpTo(5000);
    f.rail.measure();
    stepFrames(f.clock, 400);
    const double offset = f.rail.windowOffset();
    auto marks = marksOf(301);
    marks.erase(marks.begin() + 1, marks.begin() + 1); // same history
    std::vector<RailMark> grown = marksOf(300);
    grown.insert(grown.begin(), RailMark{1'700'000'600'000LL, "ana", false, "new", false});
    f.rail.setMarks(grown, 0, "friend:9");
    // The new mark at index 0 pushes every older one down a line of 6 pixels. Moving the window by
    // the same 6 keeps the marks in view where they were.
    EXPECT_DOUBLE_EQ(f.rail.windowOffset(), offset + 6);
    // Another chat starts at the newest end.
    f.rail.setMarks(marksOf(40), 0, "friend:10");
    EXPECT_EQ(f.rail.windowOffset(), 0);
}

} // namespace
} // namespace quorvel::chat_chrome
