#include "quorvel_messaging/app_seen.h"

#include <QSignalSpy>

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

} // namespace
} // namespace quorvel
