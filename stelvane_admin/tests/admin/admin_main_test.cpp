#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/sdk_spaces.h"

#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/places.h"
#include "quorvel_messaging/standalone/scheduled.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/file_tools.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using testing::EnvScope;

TEST(AdminMain, StartsTheConsoleOnItsFolder) {
    QTemporaryDir dir;
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    auto previous = quorvel::Sms::calls();
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub")); // never the network's own relay
    QWidget window;
    testing::waitFor(adminMain(&window, {"--ignored", "args"}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(window.findChild<QWidget *>("admin-root"), nullptr);
    EXPECT_TRUE(quorvel::Sms::standalone());
    EXPECT_EQ(quorvel::Places::adminRoot(), dir.filePath("admin"));
    EXPECT_EQ(quorvel::Places::keptRoot(), dir.filePath("admin/kept"));
    EXPECT_TRUE(QFileInfo(dir.filePath("admin/account")).isDir());
    EXPECT_TRUE(quorvel::Scheduled::instance().linked());
    // The network starts beside the console, on the account's identity.
    auto &net = quorvel::Net::instance();
    ASSERT_TRUE(testing::pumpUntil([&] { return net.started(); }));
    EXPECT_FALSE(net.setupProblem());
    const auto identity = testing::waitFor(quorvel::Sms::instance().netIdentity());
    EXPECT_EQ(net.me(), identity.id);
    EXPECT_EQ(net.hubUrl(), QStringLiteral("ws://127.0.0.1:9/hub"));
    testing::waitFor(net.shutdown());
    quorvel::Net::setHomeHub(QString());
    quorvel::Scheduled::instance().unlink();
    quorvel::Sms::setCalls(previous);
    quorvel::Sms::setStandalone(false);
}

TEST(AdminMain, AFailedStepStopsStartUpWithASentence) {
    QTemporaryDir dir;
    testing::writeFile(dir.filePath("file"), "x");
    EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("file/admin").toUtf8());
    QWidget window;
    EXPECT_THROW(testing::waitFor(adminMain(&window, {})), UserError);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace stelvane::admin
