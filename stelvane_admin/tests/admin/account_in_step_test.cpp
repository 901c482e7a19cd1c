// The signed-in console's start-up account check, when the relay link comes
// later than the check waits for it: once the link is up, the check runs and
// keeps the account in step.

#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/tests/common/loopback_relay.h"

#include "stelvane_base/testing/file_tools.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace stelvane::admin {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;

TEST(AccountInStepStart, ACheckThatFoundNoLinkRunsOnceTheLinkIsUp) {
    QTemporaryDir dir;
    quorvel::relay_testing::LoopbackRelay relay;
    std::atomic<int> hellos{0};
    relay.directory = [&hellos](const QString &, const stelvane::Json &m) -> std::optional<stelvane::Json> {
        if (m.value("dir", "") != "acct-hello")
            return std::nullopt;
        ++hellos;
        return stelvane::Json{{"dir", "acct-hello"}, {"known", true}, {"hm", true}};
    };
    ASSERT_TRUE(relay.start());
    relay.stop(); // its port is where the relay comes up later

    nlohmann::ordered_json state;
    state["prefs"]["acct_address"] = "0x52908400098527886E0F7030069857D2E4169EE7";
    state["prefs"]["me_username"] = "hiker";
    ASSERT_TRUE(QDir().mkpath(dir.filePath("admin/account")));
    ASSERT_TRUE(stelvane::testing::writeFile(dir.filePath("admin/account/standalone.json"),
                                             QByteArray::fromStdString(state.dump())));
    aConsoleOn(
        dir.filePath("admin"),
        [&](ClientCore &core) {
            ASSERT_TRUE(pumpUntil([&] { return core.account && core.account->started(); }));
            ASSERT_TRUE(core.account->signedIn());
            // The start's check waits 10 s for a link and finds none.
            EXPECT_TRUE(staysFalse([&] { return core.account->keepsInStep() || hellos > 0; }, 12000));
            ASSERT_TRUE(relay.restart());
            EXPECT_TRUE(pumpUntil([&] { return core.account->keepsInStep(); }, 60000));
            EXPECT_GE(hellos.load(), 1);
            EXPECT_FALSE(core.account->notOnRelay());
            relay.stop();
        },
        {}, relay.url);
}

} // namespace
} // namespace stelvane::admin
