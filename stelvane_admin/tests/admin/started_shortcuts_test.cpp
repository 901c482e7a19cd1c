// The shortcuts pane of a started console: calls run on this computer, so
// the mini call window's shortcut is listed.
#include "stelvane_admin/tests/admin/started_console.h"
#include "stelvane_admin/client_window.h"

#include "quorvel_screens/settings/shortcuts.h"
#include "quorvel_screens/shell/app_shell.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

TEST(StartedShortcuts, TheConsoleListsTheMiniWindowShortcut) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath(QStringLiteral("admin")), [](ClientCore &core) {
        ASSERT_TRUE(core.client && core.phone);
        ASSERT_FALSE(core.phone->can()); // the console's calls are its own
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1100, 720);
        client->show();
        core.client->shell()->settings(QStringLiteral("shortcuts"));
        EXPECT_TRUE(stelvane::testing::pumpUntil(
            [&] { return client->findChild<QWidget *>(QStringLiteral("shortcut-toggleMute")) != nullptr; }));
        auto *row = client->findChild<QWidget *>(QStringLiteral("shortcut-miniWindow"));
        ASSERT_NE(row, nullptr);
        auto *cap = row->findChild<quorvel::settings_screens::KeyCap *>();
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->text(), QStringLiteral("Ctrl+Shift+O"));
        client->close();
    });
}

} // namespace
} // namespace stelvane::admin
