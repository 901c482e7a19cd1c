/*
 * Checks that quietly turns a task's failure into one log line of topic, description and reason,
 * and lets no exception reach the waiting caller.
 */
#include "stelvane_base/dev_log.h"
#include "stelvane_base/quietly.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace stelvane {
namespace {

// Picks the failure by number: a UserError, a standard exception, or a thrown int that has no text
// to log; other values end normally.
QCoro::Task<void> failing(int how) {
    if (how == 0)
        throw UserError(QStringLiteral("The disk is full."));
    if (how == 1)
        throw std::runtime_error("bad bytes");
    if (how == 2)
        throw 7;
    co_return;
}

TEST(Quietly, AFailureGoesOnlyToTheLogWithItsTopic) {
    const struct {
        int how;
        const char *line;
    } cases[] = {
        {0, "net: the routes could not be saved: The disk is full."},
        {1, "net: the routes could not be saved: bad bytes"},
        {2, "net: the routes could not be saved: an unknown failure"},
    };
    for (const auto &c : cases) {
        // A new capture for each case keeps earlier lines out of the exact comparison.
        LogCapture log;
        testing::waitFor(quietly(QStringLiteral("net"), QStringLiteral("the routes could not be saved"), failing(c.how)));
        EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.line)});
    }
    LogCapture log;
    testing::waitFor(quietly(QStringLiteral("net"), QStringLiteral("nothing"), failing(3)));
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
} // namespace stelvane
