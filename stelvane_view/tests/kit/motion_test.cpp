#include "stelvane_base/clock.h"
#include "stelvane_view/tests/common/frames.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/effects.h"
#include "stelvane_view/frame_scheduler.h"

#include <QPainter>

#include <optional>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

TEST(Motion, ControllerRunsOnTheFrameClock) {
    FakeClock clock;
    AnimationController c(200);
    int finished = 0;
    QObject::connect(&c, &AnimationController::finished, [&] { ++finished; });
    c.forward();
    runFrames(clock, 96);
    EXPECT_NEAR(c.value(), 0.48, 1e-9);
    EXPECT_TRUE(c.isAnimating());
    runFrames(clock, 112);
    EXPECT_EQ(c.value(), 1.0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(c.isAnimating());

    // A reversal from half way takes half the time.
    c.jumpTo(0.5);
    c.reverse();
    runFrames(clock, 96);
    EXPECT_GT(c.value(), 0);
    runFrames(clock, 16);
    EXPECT_EQ(c.value(), 0);
    EXPECT_EQ(finished, 2);
    runFrames(clock, 64);
    EXPECT_EQ(FrameScheduler::instance().postedFrame(), false); // idle: no frames asked for
}

// A fake clock that goes mid-animation (its timers never fire) must not
// stall frames for the clock that follows, even at the same address.
TEST(Motion, FramesFollowAReplacedClock) {
    std::optional<FakeClock> clock;
    clock.emplace();
    AnimationController c(200);
    c.forward();
    runFrames(*clock, 32);
    clock.reset();
    clock.emplace();
    runFrames(*clock, 400);
    EXPECT_EQ(c.value(), 1.0);
}

TEST(Motion, ZeroDurationJumpsAndStillFinishes) {
    AnimationController c(0);
    int finished = 0;
    QObject::connect(&c, &AnimationController::finished, [&] { ++finished; });
    c.forward();
    EXPECT_EQ(c.value(), 1.0);
    EXPECT_EQ(finished, 1);
}

TEST(Motion, KitSpringSettlesWithASlightOvershoot) {
    const SpringSimulation s(kKitSpring, 0, 1, 0);
    EXPECT_NEAR(s.x(0), 0, 1e-12);
    EXPECT_NEAR(s.dx(0), 0, 1e-9);
    EXPECT_NEAR(s.x(0.1), 0.7475, 1e-3);
    EXPECT_NEAR(s.x(0.3), 1.0027, 1e-3);
    EXPECT_FALSE(s.isDone(0.1));
    EXPECT_TRUE(s.isDone(0.45));
    // The derivative agrees with the position.
    for (double t : {0.02, 0.1, 0.25})
        EXPECT_NEAR(s.dx(t), (s.x(t + 1e-6) - s.x(t - 1e-6)) / 2e-6, 1e-3);
    // Over- and critically damped springs move monotonically to the end.
    for (double damping : {2 * std::sqrt(0.9 * 520), 80.0}) {
        const SpringSimulation slow({0.9, 520, damping}, 0, 1, 0);
        double last = 0;
        for (double t = 0.01; t < 1; t += 0.01) {
            EXPECT_GE(slow.x(t), last - 1e-12);
            EXPECT_LE(slow.x(t), 1 + 1e-12);
            last = slow.x(t);
        }
    }
}

TEST(Motion, SpringAnimationKeepsVelocityWhenRetargeted) {
    FakeClock clock;
    SpringAnimation spring(0);
    int settled = 0;
    QObject::connect(&spring, &SpringAnimation::settled, [&] { ++settled; });
    spring.animateTo(1);
    runFrames(clock, 48);
    const double at = spring.value(), v = spring.velocity();
    EXPECT_GT(v, 1);
    spring.animateTo(0);
    runFrames(clock, 0);
    EXPECT_NEAR(spring.value(), at, 1e-9); // no jump at the turn
    runFrames(clock, 16);
    EXPECT_GT(spring.value(), at); // still moving up for a moment
    runFrames(clock, 800);
    EXPECT_EQ(spring.value(), 0);
    EXPECT_EQ(settled, 1);
    EXPECT_FALSE(spring.isAnimating());
}

QImage grabbed(QWidget &w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(Motion, PoseBoxDrawsItsSubtreeUnderThePose) {
    struct Red : QWidget {
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
    };
    PoseBox box;
    std::vector<Element> kids{widget<Red>("red")};
    reconcile(box, kids);
    box.resize(100, 100);

    box.setPose({0.5, 1, {}});
    QImage half = grabbed(box);
    EXPECT_NEAR(qAlpha(half.pixel(50, 50)), 128, 3);
    box.setPose({1, 0.5, {}});
    QImage small = grabbed(box);
    EXPECT_EQ(qRed(small.pixel(50, 50)), 255);
    EXPECT_NE(small.pixel(5, 5), small.pixel(50, 50)); // corner left empty
    box.setPose({1, 1, {0, 30}});
    QImage moved = grabbed(box);
    EXPECT_NE(moved.pixel(50, 10), moved.pixel(50, 50));
    EXPECT_EQ(qRed(moved.pixel(50, 50)), 255);
    box.setPose({});
    EXPECT_FALSE(box.graphicsEffect()->isEnabled());
    EXPECT_EQ(lerp(Pose{0, 0.96, {0, -4}}, Pose{}, 0.5), (Pose{0.5, 0.98, {0, -2}}));
}

} // namespace
} // namespace stelvane::view

namespace stelvane::view {
namespace {

// A pose about the left edge grows to the right; in right-to-left the
// origin mirrors and it grows to the left.
TEST(Motion, PoseOriginsMirrorInRightToLeft) {
    for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        PoseBox box;
        box.setLayoutDirection(dir);
        box.setOrigin(Qt::AlignLeft | Qt::AlignVCenter);
        box.setPose(Pose{1, 2, {}});
        auto *effect = static_cast<PoseEffect *>(box.graphicsEffect());
        const QRectF grown = effect->boundingRectFor(QRectF(0, 0, 100, 50));
        if (dir == Qt::LeftToRight)
            EXPECT_EQ(grown, QRectF(0, -25, 200, 100));
        else
            EXPECT_EQ(grown, QRectF(-100, -25, 200, 100));
    }
}

} // namespace
} // namespace stelvane::view
