#include "quorvel_messaging/app_seen.h"

#include "stelvane_base/testing/wait.h"

#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(AppSeen, FollowsTheApplicationState) {
    AppSeen seen;
    seen.follow();
    seen.follow(); // a second call installs nothing more
    EXPECT_TRUE(seen.following());
    QSignalSpy nowSpy(&seen, &AppSeen::nowChanged);
    seen.apply(Qt::ApplicationActive);
    nowSpy.clear();
    seen.apply(Qt::ApplicationInactive); // lost focus, still visible
    EXPECT_TRUE(seen.now());
    EXPECT_FALSE(seen.front());
    seen.apply(Qt::ApplicationHidden); // minimised
    seen.apply(Qt::ApplicationSuspended);
    EXPECT_FALSE(seen.now());
    EXPECT_FALSE(seen.front());
    seen.apply(Qt::ApplicationActive);
    EXPECT_TRUE(seen.now());
    EXPECT_TRUE(seen.front());
    EXPECT_EQ(nowSpy.count(), 2); // off once, on once
}

// A desktop reports a minimised application as inactive only: while every
// shown window is minimised the app is not seen, and back once one is not.
TEST(AppSeen, MinimisedWindowsAreNotSeen) {
    AppSeen seen;
    seen.follow();
    QWindow first, second;
    first.show();
    second.show();
    seen.apply(Qt::ApplicationInactive);
    ASSERT_TRUE(seen.now());
    first.setWindowStates(Qt::WindowMinimized);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !seen.now(); }, 100)) << "one window still shows";
    second.setWindowStates(Qt::WindowMinimized);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !seen.now() && !seen.front(); }, 2000));
    seen.apply(Qt::ApplicationActive); // still minimised, whatever the state says
    EXPECT_FALSE(seen.front());
    second.setWindowStates(Qt::WindowNoState);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return seen.now() && seen.front(); }, 2000));
    second.hide(); // the one shown window is minimised again
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !seen.now(); }, 2000));
}

} // namespace
} // namespace quorvel
