// The started console's wallet settings pages, opened from the wallet
// plug-in's row and from the Quintar guide: like the wallet home's Settings
// place, they open links, move Quintar and show what is put aside for posts.

#include "stelvane_admin/tests/admin/started_console.h"

#include "brisomar/src/components/pressable.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/wallet/quintar_guide.h"
#include "quorvel_screens/wallet/wallet_home.h"
#include "quorvel_screens/wallet/wallet_screen.h"
#include "stelvane_admin/client_window.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace stelvane::admin {
namespace {

// Waits for a visible wallet page that stands by itself. Embedded ones are passed over, since the
// wallet home's Settings place uses the same class and would otherwise be taken for the page under
// test. On a timeout the result is null, which expectActs() reports with the route that led there.
quorvel::wallet_screens::WalletScreen *shownWalletPage(QWidget *client) {
    quorvel::wallet_screens::WalletScreen *found = nullptr;
    stelvane::testing::pumpUntil([&] {
        // Cleared on each pass, so a page seen earlier but hidden or deleted since is not
        // returned.
        found = nullptr;
        for (auto *s : client->findChildren<quorvel::wallet_screens::WalletScreen *>())
            if (s->isVisible() && !s->embedded())
                found = s;
        return found != nullptr;
    });
    return found;
}

// Opens a section from the shown settings list by its row, as a press does.
bool walletPagesOpenSection(ClientCore &core, QWidget *client, const QString &section) {
    // No section is named, so the shell shows the list itself and the section has to be reached
    // through its row.
    core.client->shell()->settings(std::nullopt);
    QWidget *press = nullptr;
    if (!stelvane::testing::pumpUntil([&] {
            // Starts afresh on each pass, because the list may be rebuilt between polls and leave
            // an old pointer behind.
            press = nullptr;
            for (auto *row : client->findChildren<QWidget *>(QStringLiteral("settings-row-") + section))
                if (auto *p = row->findChild<QWidget *>(QStringLiteral("settings-row-press")); p && p->isVisible())
                    press = p;
            return press != nullptr;
        }))
        return false;
    // Returns once the press is sent, without waiting for the section to appear; the caller waits
    // for what it needs there.
    QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
    return true;
}

// Presses the plug-in's "Add to Stelvane" on its shown page.
void walletPagesAddPlugin(QWidget *client, const QString &id) {
    // Needs no clearing between passes, as the wait ends on the first pass that sets it.
    QWidget *add = nullptr;
    // A failure here leaves only this helper. The test goes on and then stops at its own wait for
    // the wallet row.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (auto *w : client->findChildren<QWidget *>(QStringLiteral("plugins-add-") + id))
            if (w->isVisible())
                add = w;
        return add != nullptr;
    }));
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
}

// A missing page ends the check at once, since the lines below read from it. The services are
// expected rather than asserted, so one run names every one that is missing. They are tested for
// being set, not called.
void expectActs(const quorvel::wallet_screens::WalletScreen *page, const char *from) {
    ASSERT_NE(page, nullptr) << from;
    EXPECT_TRUE(page->services().openLink) << from << ": the holdings link would open nothing";
    EXPECT_TRUE(page->services().moveQuintar) << from << ": the Quintar move rows would do nothing";
    EXPECT_TRUE(page->services().postBalances) << from << ": no paid-posts section";
}

TEST(WalletSettingsPages, TheRowAndTheGuideOpenPagesThatAct) {
    QTemporaryDir dir;
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.client);
        QWidget *client = core.client->open();
        ASSERT_TRUE(client);
        client->resize(1300, 800);
        client->show();
        quorvel::shell::AppShellState *shell = core.client->shell();
        ASSERT_NE(shell, nullptr);

        // The wallet plug-in's page: its row "Your wallet" pushes the page.
        ASSERT_TRUE(walletPagesOpenSection(core, client, QStringLiteral("plugin-wallet")));
        // The wallet's row is looked for only after the plug-in has been added from its page.
        walletPagesAddPlugin(client, QStringLiteral("wallet"));
        quorvel::kit::SettingRow *row = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // The row counts only once it is visible and has its inner pressable, because the
            // press below goes to that and not to the row.
            row = nullptr;
            for (auto *holder : client->findChildren<QWidget *>(QStringLiteral("wallet-settings-row")))
                if (auto *r = holder->findChild<quorvel::kit::SettingRow *>(QStringLiteral("wallet-row"));
                    r && r->isVisible() && r->pressable())
                    row = r;
            return row != nullptr;
        }));
        QTest::mouseClick(row->pressable(), Qt::LeftButton, {}, row->pressable()->rect().center());
        expectActs(shownWalletPage(client), "the plug-in's row");

        // The Quintar guide, from the wallet home.
        shell->go(QStringLiteral("wallet"));
        quorvel::wallet_screens::WalletHome *home = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Several homes may exist at once; the visible one is taken, since its services open
            // the guide.
            home = nullptr;
            for (auto *h : client->findChildren<quorvel::wallet_screens::WalletHome *>())
                if (h->isVisible())
                    home = h;
            return home != nullptr;
        }));
        ASSERT_TRUE(home->services().guide);
        // The guide is opened through the home's own service, with the home as its starting
        // widget, so the test uses the callback the console supplied.
        home->services().guide(home);
        // Its "Your wallet" tab, then "Open my wallet".
        quorvel::quintar_guide::QuintarGuide *guide = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            // Every top-level window is searched, so the guide is found whether it opens inside
            // the client or in a window of its own.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *g = top->findChild<quorvel::quintar_guide::QuintarGuide *>(); g && g->isVisible())
                    guide = g;
            return guide != nullptr;
        }));
        // Switches to the wallet tab directly; the button is then waited for, as it must be
        // visible before it is used.
        guide->showWallet(true);
        brisomar::BrisomarPressable *open = nullptr;
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
            open = guide->findChild<brisomar::BrisomarPressable *>(QStringLiteral("guide-open-wallet"));
            return open != nullptr && open->isVisible();
        }));
        // Activated without a mouse event, so the button's position in the guide does not matter.
        open->activate();
        // The same three services are expected here as from the row, so both routes must lead to a
        // page that is equally able to act.
        expectActs(shownWalletPage(client), "the guide");
    });
}

} // namespace
} // namespace stelvane::admin
