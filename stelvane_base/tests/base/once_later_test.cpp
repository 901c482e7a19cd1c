/*
 * Checks that OnceLater gathers repeated asks into one later run of its step, and that destroying
 * either it or its owner drops a run still pending.
 */
#include "stelvane_base/once_later.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace stelvane {
namespace {

void settle()
{
    // A run asked for inside a step may need a later pass of the event loop, so several are made.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(OnceLater, ManyAsksInOnePassRunItOnceAndAStepMayAskAgain)
{
    QObject owner;
    int runs = 0;
    std::unique_ptr<OnceLater> later;
    later = std::make_unique<OnceLater>(&owner, [&] {
        ++runs;
        if (runs == 1)
            later->ask(); // asked from inside its own step: one more pass
    });
    later->ask();
    later->ask();
    later->ask();
    EXPECT_EQ(runs, 0) << "never inside the asker's handler";
    EXPECT_TRUE(later->asked());
    settle();
    EXPECT_EQ(runs, 2) << "once for the three asks, once for the step's own";
    EXPECT_FALSE(later->asked());
}

TEST(OnceLater, NothingRunsOnceTheOwnerOrItselfIsGone)
{
    int runs = 0;
    {
        auto owner = std::make_unique<QObject>();
        OnceLater later(owner.get(), [&] { ++runs; });
        later.ask();
        // The owner goes while a run is pending; the second block destroys the OnceLater instead,
        // with its owner still alive.
        owner.reset();
        settle();
        later.ask(); // no owner: nothing is queued
        settle();
    }
    QObject owner;
    {
        OnceLater later(&owner, [&] { ++runs; });
        later.ask();
    }
    settle();
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace stelvane
