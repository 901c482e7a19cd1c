/*
 * Checks that waitFor hands back a task's value or exception, and that a wait past its deadline
 * both throws and records a test failure at the caller's line. No fake clock is set up here, so
 * the sleeps are short.
 */
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>

namespace stelvane {
namespace {

using testing::WaitTimedOut;
using testing::waitFor;

// The flag is shared because the task can outlive the wait that gave up on it.
QCoro::Task<int> answerAfter(qint64 ms, std::shared_ptr<bool> ended) {
    co_await sleepFor(ms);
    *ended = true;
    co_return 42;
}

TEST(WaitFor, ReturnsOrRethrowsWithinItsDeadline) {
    auto ended = std::make_shared<bool>(false);
    EXPECT_EQ(waitFor(answerAfter(1, ended)), 42);
    EXPECT_EQ(waitFor(answerAfter(1, ended), 5000), 42);
    auto failing = []() -> QCoro::Task<void> {
        co_await sleepFor(1);
        throw std::runtime_error("no");
    };
    EXPECT_THROW(waitFor(failing()), std::runtime_error);
}

TEST(WaitFor, AWaitThatRunsOutFailsAtTheLineThatWaited) {
    auto ended = std::make_shared<bool>(false);
    ::testing::TestPartResultArray failures;
    int line = 0;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Must stay directly above the waiting statement, since the expected line number is
        // counted from here.
        line = __LINE__ + 1;
        // The task sleeps 300 ms against a deadline of 20 ms, so the wait ends first and the flag
        // is still false just afterwards.
        EXPECT_THROW(waitFor(answerAfter(300, ended), 20), WaitTimedOut);
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.GetTestPartResult(0).line_number(), line);
    EXPECT_STREQ(failures.GetTestPartResult(0).file_name(), __FILE__);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("ran out after 20 ms"), std::string::npos);
    // The task that was given up on may still end, harmlessly.
    EXPECT_FALSE(*ended);
    EXPECT_TRUE(testing::pumpUntil([&] { return *ended; }, 5000));
}

} // namespace
} // namespace stelvane
