// The relay check page, opened in the started console by the settings'
// routes: its first row tells of the usernames watched, with the at-sign.

#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

TEST(StartedReach, TheRelayCheckPageShowsTheWatchedUsernamesWithTheAtSign) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1200, 850);
        client->show();
        core.client->shell()->settings(QStringLiteral("routes-check"));
        quorvel::kit::SettingRow *watched = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            watched = client->findChild<quorvel::kit::SettingRow *>(QStringLiteral("names-watched"));
            return watched && watched->isVisible();
        }));
        ASSERT_TRUE(watched->row().icon.has_value());
        EXPECT_EQ(watched->row().icon->nameText(), QStringLiteral("at-sign"));
    });
}

} // namespace
} // namespace stelvane::admin
