// The thread's timeline in bubbles: ten screens up, the arrow goes one
// screen from the end at once, then slides to the newest over 260 ms.

#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "quorvel_screens/tests/conversation/thread_fixture.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/chat_list_view.h"
#include "stelvane_view/frame_scheduler.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace quorvel::conversation::bubbles {
namespace {

TEST(BubbleTimelineJump, TenScreensUpTheArrowGoesOneScreenFromTheEndThenToTheNewest) {
    convtest::ThreadPhone p;
    // 200 lines four minutes apart, all on one day (yesterday from 05:00), so
    // the talk holds the same day headings whatever the hour of the run.
    const qint64 start = QDateTime(QDate::currentDate().addDays(-1), QTime(5, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < 200; ++i)
        p.in(QStringLiteral("@cy"), QStringLiteral("Line %1 of a long talk about the ferry").arg(i), start + i * 240'000);
    const qint64 thread = p.thread(QStringLiteral("@cy"));
    brisomar::testing::Themed ui;
    ThreadState state(ThreadInputs{thread, {convtest::person(QStringLiteral("@cy"), QStringLiteral("Cy"))}, QString(), false, {}},
                      p.services());
    state.start();
    ASSERT_TRUE(convtest::until([&] { return !state.loading(); }));
    auto *timeline = ui.add(new ThreadTimeline(state, &p.memory, threadPainter(state)));
    ui.window.resize(480, 360);
    ui.show();
    stelvane::view::ChatListView *list = timeline->list();
    ASSERT_TRUE(convtest::until([&] {
        stelvane::view::pumpFrames();
        return list->range() && list->viewport()->height() > 0;
    }));
    EXPECT_TRUE(qobject_cast<BubbleRow *>(list->rowWidget(0))) << "rows are bubbles";
    const double screen = list->viewport()->height();
    list->scrollBy(10 * screen);
    stelvane::view::pumpFrames();
    ASSERT_DOUBLE_EQ(list->pixels(), 10 * screen);
    ASSERT_TRUE(convtest::until([&] {
        stelvane::view::pumpFrames();
        return timeline->arrow()->isVisible() && timeline->arrow()->opacity() == 1.0;
    })) << "ten screens up the arrow is there";
    timeline->arrow()->click();
    EXPECT_NEAR(list->pixels(), screen, 1) << "one screen from the end at once";
    const auto slides = timeline->findChildren<QVariantAnimation *>();
    ASSERT_EQ(slides.size(), 1);
    EXPECT_EQ(slides.front()->duration(), 260);
    ASSERT_TRUE(convtest::until([&] { return list->pixels() == 0; }));
    ASSERT_TRUE(convtest::until([&] {
        stelvane::view::pumpFrames();
        return !timeline->arrow()->isVisible();
    })) << "at the newest end the arrow goes";
    state.leave();
}

// The CSS ease-out curve solved for x by bisection: the y it reaches.
double easeOutAt(double x) {
    auto bez = [](double t, double p1, double p2) { return 3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t; };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (bez(mid, 0, 0.58) < x ? lo : hi) = mid;
    }
    return bez((lo + hi) / 2, 0, 1);
}

// The arrow grows in from 0.8 past its size and fades in; going, it takes
// no pointer and hides once faded.
TEST(BubbleTimelineJump, TheArrowGrowsAndFadesInAndOut) {
    brisomar::testing::Themed ui;
    stelvane::FakeClock clock;
    auto *arrow = ui.add(new JumpArrow);
    arrow->hide();
    ui.show();
    auto frames = [&clock](int ms) {
        for (int t = 0; t < ms; t += 10) {
            clock.advance(10);
            stelvane::view::pumpFrames();
        }
    };
    arrow->setShown(true);
    EXPECT_TRUE(arrow->isVisible());
    EXPECT_DOUBLE_EQ(arrow->grown(), 0.8);
    EXPECT_DOUBLE_EQ(arrow->opacity(), 0.0);
    frames(80);
    // Half of the 160 ms fade: the ease-out curve, cubic-bezier(0, 0, 0.58, 1), at x = 0.5.
    EXPECT_NEAR(arrow->opacity(), easeOutAt(0.5), 0.01);
    frames(20);
    EXPECT_GT(arrow->grown(), 1.0) << "a little past its size on the way";
    frames(100);
    EXPECT_DOUBLE_EQ(arrow->grown(), 1.0);
    EXPECT_DOUBLE_EQ(arrow->opacity(), 1.0);
    EXPECT_FALSE(arrow->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Pressed, the 44 box shrinks to 0.92 over 120 ms.
    EXPECT_EQ(arrow->box().size(), QSize(44, 44));
    arrow->setDown(true);
    Q_EMIT arrow->pressed();
    frames(120);
    EXPECT_DOUBLE_EQ(arrow->pressScale(), 0.92);
    arrow->setDown(false);
    Q_EMIT arrow->released();
    frames(120);
    EXPECT_DOUBLE_EQ(arrow->pressScale(), 1.0);

    arrow->setShown(false);
    EXPECT_TRUE(arrow->isVisible());
    EXPECT_TRUE(arrow->testAttribute(Qt::WA_TransparentForMouseEvents));
    frames(150);
    EXPECT_TRUE(arrow->isVisible());
    frames(20);
    EXPECT_FALSE(arrow->isVisible());
}

// The badge's words read on its danger colour: white on a dark red, the
// paper of the dark theme or the ink of the light one on a light red.
TEST(BubbleTimelineJump, TheBadgeInkFollowsTheDangerColour) {
    const QColor paper(0x10, 0x10, 0x10), ink(0x20, 0x20, 0x20);
    struct Case {
        QColor danger;
        bool dark;
        QColor want;
    };
    const Case cases[] = {
        {QColor(0xDD, 0x3A, 0x30), false, QColor(Qt::white)}, // luminance about 0.2
        {QColor(0xFF, 0x8A, 0x80), true, paper},               // about 0.4
        {QColor(0xFF, 0x8A, 0x80), false, ink},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JumpArrow::badgeInk(c.danger, c.dark, paper, ink), c.want) << c.danger.name().toStdString();
    EXPECT_EQ(JumpArrow::badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(JumpArrow::badgeText(100), QStringLiteral("99+"));
}

} // namespace
} // namespace quorvel::conversation::bubbles
