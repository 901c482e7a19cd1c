// The wallet home and a chat's wallet panel hold the wallet themselves; like
// every screen that shows it, each wakes its relay link when the app comes
// back.

#include "quorvel_screens/wallet/wallet_home.h"
#include "quorvel_screens/wallet/wallet_panel.h"

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "quorvel_messaging/wallet/wc/wc_client.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace quorvel::wallet_screens {
namespace {

// A connected wallet's client that counts how often the link is attended.
struct ResumeClient : wallet::WcLinkClient {
    // The count lives in the test, not in the client: the factory gives the client away to the
    // wallet, so the test keeps the number and lends out its address, which has to stay valid as
    // long as the client does.
    int *attends;
    explicit ResumeClient(int *counter) : attends(counter) {}
    bool hasSession() const override { return true; }
    QCoro::Task<void> attend() override {
        // Nothing suspends here, so the count is already up when the call returns, and a waiting
        // test sees it on its next look.
        ++*attends;
        co_return;
    }
    QCoro::Task<std::shared_ptr<wallet::WcConnecting>> connect(QStringList) override {
        co_return std::make_shared<wallet::WcConnecting>(QStringLiteral("wc:offer"));
    }
    QCoro::Task<void> disconnect() override { co_return; }
};

// Builds a wallet with nothing stored, no words and no account, whose link client is a
// ResumeClient on the given counter. It comes back already loaded, so a screen built on it need
// not wait for the vault.
std::unique_ptr<wallet::Wallet> resumeWallet(int *attends) {
    wallet::WcRelayConfig config = wallet::Wallet::defaultConfig();
    config.projectId = QStringLiteral("0123456789abcdef0123456789abcdef");
    config.relayUrl = QStringLiteral("wss://127.0.0.1:1");
    auto w = std::make_unique<wallet::Wallet>(
        wallet::WalletVault{[]() -> QCoro::Task<wallet::VaultRead> { co_return wallet::VaultRead{}; },
                            [](QString) -> QCoro::Task<void> { co_return; }},
        wallet::WalletAccount{[]() -> QCoro::Task<QStringList> { co_return QStringList(); },
                              []() -> std::optional<QString> { return std::nullopt; }},
        config,
        [](QString) -> QCoro::Task<HubLink *> {
            // The co_return after the throw is never reached but makes the lambda a coroutine: the
            // error then travels in the task to whoever awaits it, instead of leaving the call
            // itself.
            throw stelvane::UserError(QStringLiteral("no relay here"));
            co_return nullptr;
        },
        [attends](wallet::WcRelay &) { return std::make_unique<ResumeClient>(attends); });
    stelvane::testing::waitFor(w->load());
    return w;
}

} // namespace

// For each screen the count goes 1 (the screen is up), 2 (the app came back), and stays 2 once the
// screen is deleted. The application's state signal is emitted by hand, so no real window has to
// lose or gain focus.
TEST(WalletResume, TheHomeAndTheChatPanelWakeTheLinkWhenTheAppComesBack) {
    brisomar::testing::Themed ui;
    struct Case {
        const char *name;
        std::function<QWidget *(wallet::Wallet *)> make;
    };
    const Case cases[] = {
        {"wallet home",
         [](wallet::Wallet *w) -> QWidget * {
             WalletHomeServices s;
             s.wallet = w;
             return new WalletHome(s);
         }},
        {"chat panel",
         [](wallet::Wallet *w) -> QWidget * {
             wallet_panel::PanelServices s;
             s.wallet = w;
             return new wallet_panel::WalletPanel(s, wallet_cards::WalletFriend{QStringLiteral("@ann"), QStringLiteral("ann"), QStringLiteral("Ann"), {}},
                                    {}, {});
         }},
    };
    for (const Case &c : cases) {
        // Declared before the wallet and so destroyed after it, as the wallet's client writes
        // through this address. Each case starts again from zero.
        int attends = 0;
        auto wallet = resumeWallet(&attends);
        QWidget *screen = ui.add(c.make(wallet.get()));
        // Waiting for the first wake gives the later steps a firm base; without it, a late first
        // wake could be taken for the one that the return of the app causes.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return attends == 1; })) << c.name;
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return attends == 2; })) << c.name;
        // The screen goes first while the wallet lives on, so a connection left behind by the
        // screen would still find a client to wake and show up as a count of 3.
        delete screen;
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        // The count is already 2 here, so waiting for 2 would pass at once. Watching for a while
        // that it does not change is what catches a late wake.
        EXPECT_TRUE(stelvane::testing::staysFalse([&] { return attends != 2; }, 50)) << c.name << ": gone, it wakes nothing";
    }
}

} // namespace quorvel::wallet_screens
