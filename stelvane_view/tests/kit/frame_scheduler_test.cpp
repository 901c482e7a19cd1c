/*
 * Pins down what the frame scheduler promises about order and lifetime: which kind of call runs
 * when, what a dead context or a cancel does, and how often and in which order marked views build.
 * Views and callbacks write to a shared log or counter that is compared after frames have run. The
 * views are never shown, since building depends on frames alone.
 */
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/view.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

// Records the order of a frame's steps.
struct Log {
    QStringList lines;
};

// Borrows the log, which therefore has to be declared before the view.
struct Logged : View {
    Log *log;
    explicit Logged(Log *l) : log(l) {}
    Element build() override {
        log->lines << "build";
        return widget<QLabel>();
    }
};

TEST(FrameScheduler, FrameRunsCallbacksThenBuildsThenAfterFrameCalls) {
    auto &frames = FrameScheduler::instance();
    Log log;
    QObject context;
    Logged view(&log);
    frames.afterFrame(&context, [&] {
        log.lines << "after";
        EXPECT_TRUE(frames.inFrame());
        // Asked for during the frame: goes to the next one.
        frames.afterFrame(&context, [&] { log.lines << "next"; });
    });
    frames.addFrameCallback(&context, [&](qint64) { log.lines << "tick"; });
    frames.defer(&context, [&] {
        log.lines << "deferred";
        EXPECT_FALSE(frames.inFrame());
    });
    EXPECT_TRUE(log.lines.isEmpty()); // nothing runs synchronously
    pumpFrames();
    // The calls were registered as after, tick, deferred, so the order comes from the kind of
    // call. Nothing marks the view here; being constructed is enough to get it built.
    EXPECT_EQ(log.lines, QStringList({"tick", "build", "after", "deferred", "next"}));
}

TEST(FrameScheduler, CallsOfADeadContextAreDroppedAndCancelledCallbacksDoNotRun) {
    auto &frames = FrameScheduler::instance();
    int runs = 0;
    auto *gone = new QObject;
    frames.afterFrame(gone, [&] { ++runs; });
    frames.defer(gone, [&] { ++runs; });
    QObject alive;
    const int id = frames.addFrameCallback(&alive, [&](qint64) { ++runs; });
    frames.cancelFrameCallback(id);
    // Deleted before any frame has run, so both calls are still waiting at this point.
    delete gone;
    pumpFrames();
    EXPECT_EQ(runs, 0);
}

TEST(FrameScheduler, OuterViewsBuildBeforeInnerOnesInOneFrame) {
    Log log;
    struct Inner : View {
        Log *log;
        explicit Inner(Log *l) : log(l) {}
        Element build() override {
            log->lines << "inner";
            return widget<QLabel>();
        }
    };
    struct Outer : View {
        Log *log;
        explicit Outer(Log *l) : log(l) {}
        Element build() override {
            log->lines << "outer";
            Log *l = log;
            return widgetFrom<Inner>("inner", [l] { return new Inner(l); });
        }
    };
    Outer outer(&log);
    pumpFrames();
    ASSERT_EQ(log.lines, QStringList({"outer", "inner"}));
    auto *inner = outer.findChild<Inner *>("inner");
    ASSERT_TRUE(inner);
    log.lines.clear();
    // The inner view is marked first on purpose: the order has to follow the nesting, not the
    // order of the requests.
    inner->markNeedsBuild();
    outer.markNeedsBuild();
    pumpFrames();
    EXPECT_EQ(log.lines, QStringList({"outer", "inner"})); // each once, outer first
}

// A child whose build marks its parent: the parent builds again on the next
// frame, never twice in one.
TEST(FrameScheduler, AViewBuildsAtMostOncePerFrame) {
    struct Child : View {
        View *parentView;
        explicit Child(View *p) : parentView(p) {}
        Element build() override {
            // Marks the parent while the frame that built it is still running.
            parentView->markNeedsBuild();
            return widget<QLabel>();
        }
    };
    struct Parent : View {
        int builds = 0;
        Element build() override {
            ++builds;
            View *self = this;
            return widgetFrom<Child>("child", [self] { return new Child(self); });
        }
    };
    Parent parent;
    // Runs exactly one frame, so the build count can be checked frame by frame.
    FrameScheduler::instance().runFrame();
    EXPECT_EQ(parent.buildCount(), 1);
    // The mark made by the child is kept for the next frame instead of being served or lost in
    // this one.
    EXPECT_TRUE(parent.needsBuild());
    FrameScheduler::instance().runFrame();
    EXPECT_EQ(parent.buildCount(), 2);
    pumpFrames(3); // and so on, a frame at a time: no endless loop in one frame
}

} // namespace
} // namespace stelvane::view
