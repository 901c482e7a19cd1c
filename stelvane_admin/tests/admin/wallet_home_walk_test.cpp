// The started console's wallet home follows the profile: its Quintar place
// counts what the profile holds now, the side row as the Quintar place.

#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "stelvane_admin/client_window.h"

#include <QLabel>
#include <QTemporaryDir>

namespace stelvane::admin {
namespace {

QString shownQuintarCount(QWidget *client) {
    for (auto *home : client->findChildren<quorvel::wallet_screens::WalletHome *>())
        if (home->isVisible())
            if (auto *l = home->findChild<QLabel *>(QStringLiteral("wallet-home-count-quintar")))
                return l->text();
    return QStringLiteral("(none)");
}

TEST(WalletHomeWalk, TheQuintarCountFollowsTheProfile) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        client->show();
        core.me->soulsNow(7);
        core.client->shell()->go(QStringLiteral("wallet"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownQuintarCount(client) == QStringLiteral("7"); }))
            << shownQuintarCount(client).toStdString();
        // The profile hears of more; nothing else changes.
        core.me->soulsNow(12345);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shownQuintarCount(client) == QStringLiteral("12.3k"); }))
            << shownQuintarCount(client).toStdString();
    });
}

} // namespace
} // namespace stelvane::admin
