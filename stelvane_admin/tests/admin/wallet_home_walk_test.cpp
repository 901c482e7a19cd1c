// The started console's wallet home follows the profile: its Quintar place
// counts what the profile holds now, the side row as the Quintar place.

#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/me/me.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "stelvane_admin/client_window.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>

namespace stelvane::admin {
namespace {

// Reads the label from the first visible home that has one; homes can exist while hidden and would
// show an old count. "(none)" differs from any count, so a wait keeps polling until the label is
// there, and a failed wait prints something readable.
QString shownQuintarCount(QWidget *client) {
    for (auto *home : client->findChildren<quorvel::wallet_screens::WalletHome *>())
        if (home->isVisible())
            if (auto *l = home->findChild<QLabel *>(QStringLiteral("wallet-home-count-quintar")))
                return l->text();
    return QStringLiteral("(none)");
}

TEST(WalletHomeWalk, TheQuintarCountFollowsTheProfile) {
    // Declared before the console starts, so the folder is removed only after the console has
    // finished with it.
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client && core.me);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        client->show();
        // Set before the home is opened, so the first wait covers the count a new home begins with
        // and the second covers a change while it is shown.
        core.me->soulsNow(7);
        core.client->shell()->go(QStringLiteral("wallet"));
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shownQuintarCount(client) == QStringLiteral("7"); }))
            << shownQuintarCount(client).toStdString();
        // The profile hears of more; nothing else changes.
        core.me->soulsNow(12345);
        // Counts in the thousands are shortened, so 12345 reads 12.3k. The wait is needed because
        // the label may follow the profile a few frames later.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return shownQuintarCount(client) == QStringLiteral("12.3k"); }))
            << shownQuintarCount(client).toStdString();
    });
}

// The frame's measures from the look: the wallet card's content stands in
// by spacing step 4; narrow, the chip bar is spacing step 10 plus step 2 high.
TEST(WalletHomeWalk, TheCardAndTheChipBarTakeTheirSpacingSteps) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        client->show();
        core.client->shell()->go(QStringLiteral("wallet"));
        quorvel::wallet_screens::WalletHome *home = nullptr;
        // Finds a visible widget in a visible home and, as a side effect, leaves that home in the
        // variable above. Each later use follows a wait that has already succeeded.
        const auto shown = [&](const QString &key) -> QWidget * {
            for (auto *h : client->findChildren<quorvel::wallet_screens::WalletHome *>())
                if (h->isVisible())
                    if (auto *w = h->findChild<QWidget *>(key); w && w->isVisible()) {
                        home = h;
                        return w;
                    }
            return nullptr;
        };
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shown(QStringLiteral("wallet-home-card")); }));
        // home is set by now, because the wait above ends only when the lambda has found the card.
        const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(home);
        ASSERT_TRUE(tk);
        const QMargins in = shown(QStringLiteral("wallet-home-card"))->layout()->contentsMargins();
        EXPECT_EQ(in, QMargins(int(tk->space(4)), int(tk->space(4)), int(tk->space(4)), int(tk->space(4))));
        // At 600 wide the home changes to its narrow form, where the chip bar appears.
        client->resize(600, 800);
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return shown(QStringLiteral("wallet-home-chips")); }));
        // The steps are added before the cut to whole pixels: 40.5 and 8.5 would give 49, where
        // cutting each first would give 48.
        EXPECT_EQ(shown(QStringLiteral("wallet-home-chips"))->height(), int(tk->space(10) + tk->space(2)));
    });
}

} // namespace
} // namespace stelvane::admin
