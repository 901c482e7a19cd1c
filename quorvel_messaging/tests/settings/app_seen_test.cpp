#include "quorvel_messaging/app_seen.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(AppSeen, FollowsTheApplicationState) {
    AppSeen::follow();
    AppSeen::follow(); // a second call installs nothing more
    EXPECT_TRUE(AppSeen::instance().following());
    AppSeen &seen = AppSeen::instance();
    QSignalSpy nowSpy(&seen, &AppSeen::nowChanged);
    seen.apply(Qt::ApplicationActive);
    nowSpy.clear();
    seen.apply(Qt::ApplicationInactive); // lost focus, still visible
    EXPECT_TRUE(AppSeen::now());
    EXPECT_FALSE(AppSeen::front());
    seen.apply(Qt::ApplicationHidden); // minimised
    seen.apply(Qt::ApplicationSuspended);
    EXPECT_FALSE(AppSeen::now());
    EXPECT_FALSE(AppSeen::front());
    seen.apply(Qt::ApplicationActive);
    EXPECT_TRUE(AppSeen::now());
    EXPECT_TRUE(AppSeen::front());
    EXPECT_EQ(nowSpy.count(), 2); // off once, on once
}

} // namespace
} // namespace quorvel
