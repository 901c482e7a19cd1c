/*
 * Checks time-driven code without real waiting: while a FakeClock lives it takes the place of the
 * real clock, and timers, single shots and sleeping coroutines come due only when a test calls
 * advance(). The last test checks that the real clock is back once the fake one has gone.
 */
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

namespace stelvane {
namespace {

TEST(FakeClock, FiresTimersInDueOrderAndRepeats) {
    FakeClock clock(1000);
    QObject owner;
    QStringList fired;
    Timer *a = clock.createTimer(&owner);
    a->setSingleShot(true);
    QObject::connect(a, &Timer::timeout, [&] { fired << QStringLiteral("a@%1").arg(clock.monotonicMs()); });
    Timer *b = clock.createTimer(&owner);
    QObject::connect(b, &Timer::timeout, [&] { fired << QStringLiteral("b@%1").arg(clock.monotonicMs()); });
    // b falls due at 100, 200 and 300, a at 250, so one step to 320 must stop at each due time in
    // turn: inside a's handler monotonicMs() reads 250, not 320.
    a->start(250);
    b->start(100);
    clock.advance(320);
    EXPECT_EQ(fired, (QStringList{"b@100", "b@200", "a@250", "b@300"}));
    EXPECT_EQ(clock.nowMs(), 1320);
    EXPECT_FALSE(a->isActive());
    EXPECT_TRUE(b->isActive());
    b->stop();
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(FakeClock, RestartAndDestroyedTimers) {
    FakeClock clock;
    int hits = 0;
    auto *owner = new QObject;
    Timer *t = clock.createTimer(owner);
    t->setSingleShot(true);
    QObject::connect(t, &Timer::timeout, [&] { ++hits; });
    t->start(100);
    clock.advance(50);
    t->start(100); // restart pushes the due time out
    // First due at 100, then moved at 50 to 150: nothing has fired at 110, and the next 40 ms
    // reach it.
    clock.advance(60);
    EXPECT_EQ(hits, 0);
    clock.advance(40);
    EXPECT_EQ(hits, 1);
    t->start(10);
    delete owner; // a destroyed timer never fires
    clock.advance(100);
    EXPECT_EQ(hits, 1);
}

TEST(FakeClock, SingleShotAndSleep) {
    FakeClock clock;
    QObject ctx;
    bool ran = false;
    clock.singleShot(500, &ctx, [&] { ran = true; });
    bool woke = false;
    auto body = [&]() -> QCoro::Task<> {
        co_await sleepFor(1000);
        woke = true;
    };
    auto task = body(); // the closure must outlive the coroutine
    clock.advance(499);
    EXPECT_FALSE(ran);
    clock.advance(1);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(woke);
    clock.advance(500);
    EXPECT_TRUE(woke);
}

TEST(Clock, RealClockIsBackAfterFake) {
    {
        FakeClock clock(5);
        EXPECT_EQ(Clock::instance().nowMs(), 5);
    }
    EXPECT_GT(Clock::instance().nowMs(), 1'600'000'000'000LL);
}

} // namespace
} // namespace stelvane
