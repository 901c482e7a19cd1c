// The friends' port names this device as the account does, so that the
// user's other devices and the account's device list agree on it.

#include "account_fixture.h"

#include "quorvel_messaging/friends/friends_port.h"

namespace quorvel::testing {
namespace {

TEST_F(DirectoryRelay, TheFriendsPortKnowsThisDeviceByTheAccountsIdForIt) {
    Device &a = device(QStringLiteral("a"));
    bootUp(a);
    ASSERT_FALSE(a.net->deviceId().isEmpty());

    std::unique_ptr<Friends> withAccount = appFriends();
    attachFriends(*withAccount, a.state.get(), a.net.get(), a.account.get());
    const QString accountDevice = a.account->device();
    ASSERT_EQ(accountDevice.size(), 32);
    ASSERT_NE(accountDevice, a.net->deviceId());
    EXPECT_EQ(withAccount->thisDevice(), accountDevice);
    const auto here = withAccount->own().here();
    ASSERT_TRUE(here);
    EXPECT_EQ(here->shownName, AppAccountProfiles::deviceName());
    EXPECT_EQ(withAccount->own().account(), a.account->address());

    // Without an account the network's identity stands in.
    std::unique_ptr<Friends> netOnly = appFriends();
    attachFriends(*netOnly, a.state.get(), a.net.get());
    EXPECT_EQ(netOnly->thisDevice(), a.net->deviceId());
}

} // namespace
} // namespace quorvel::testing
