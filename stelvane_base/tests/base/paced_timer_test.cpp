/*
 * Drives a PacedTimer with a FakeClock and a window that the test shows or hides, and checks the
 * times of its ticks. The timer gets two functions from the switch: one reads the flag, the other
 * stores the callback that set() later calls with the new value.
 */
#include "stelvane_base/clock.h"
#include "stelvane_base/paced_timer.h"

#include <gtest/gtest.h>

namespace stelvane {
namespace {

// A window whose visibility a test sets.
struct SeenSwitch {
    bool seen = true;
    std::function<void(bool)> tell;
    Visibility visibility() {
        return Visibility{[this] { return seen; },
                          [this](std::function<void(bool)> changed) -> std::shared_ptr<void> {
                              tell = std::move(changed);
                              // A shared_ptr runs its deleter even for a null pointer, so dropping
                              // the last copy clears tell; the test reads that as the timer having
                              // stopped listening.
                              return std::shared_ptr<void>(nullptr, [this](void *) { tell = nullptr; });
                          }};
    }
    void set(bool now) {
        seen = now;
        if (tell)
            tell(now);
    }
};

TEST(PacedTimerPace, SeenUnseenAndBack) {
    FakeClock clock(0);
    SeenSwitch window;
    std::vector<qint64> ticks;
    PacedTimer timer(45000, std::nullopt, [&] { ticks.push_back(clock.monotonicMs()); }, window.visibility());
    clock.advance(90000);
    EXPECT_EQ(ticks, (std::vector<qint64>{45000, 90000}));
    window.set(false);
    clock.advance(200000);
    EXPECT_EQ(ticks.size(), 2u); // no pace while unseen
    window.set(true);
    EXPECT_EQ(ticks.back(), 290000); // at once on coming back
    clock.advance(45000);
    EXPECT_EQ(ticks.back(), 335000);
    timer.cancel();
    window.set(false);
    window.set(true);
    clock.advance(100000);
    EXPECT_EQ(ticks.size(), 4u);
    EXPECT_FALSE(window.tell);
}

TEST(PacedTimerPace, AnUnseenPaceKeepsTicking) {
    FakeClock clock(0);
    SeenSwitch window;
    window.seen = false;
    int ticks = 0;
    // Unseen from the start, the 5000 ms pace applies: 10000 ms give 2 ticks, where the seen pace
    // of 1000 ms would give 10.
    PacedTimer timer(1000, 5000, [&] { ++ticks; }, window.visibility());
    clock.advance(10000);
    EXPECT_EQ(ticks, 2);
}

} // namespace
} // namespace stelvane
