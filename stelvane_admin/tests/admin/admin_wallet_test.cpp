// The console's start-up and a sign-in from its welcome: the wallet then
// holds the account's own wallet and reads its balance from a local EVM
// node through the relay in use (its "/chain" bridge in front of the node).

#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/account/ui/sign_in_screen.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "quorvel_messaging/tests/account/account_fixture.h"
#include "quorvel_messaging/tests/account/test_words.h"
#include "quorvel_messaging/tests/wallet/chain_node.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/testing/env_scope.h"

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

using stelvane::testing::waitFor;

// The directory relay, reached through a door that also carries the
// "/chain" bridge, as the network's relay does.
class AdminWalletStart : public quorvel::testing::DirectoryRelay {
protected:
    void SetUp() override {
        DirectoryRelay::SetUp();
        node = std::make_unique<quorvel::wallet::chaintest::ChainNode>(
            quorvel::wallet::chaintest::ChainNodeOptions{quorvel::testing::kWords.join(u' ')});
        if (!node->running())
            GTEST_SKIP() << node->why().toStdString();
        bridge = std::make_unique<quorvel::wallet::chaintest::ChainBridge>(node->url());
        bridge->other = [this](web::HttpExchange *x) {
            if (!x->request().path().endsWith(QLatin1String("/hub")) || !x->isWebSocketUpgrade())
                return false;
            hub->accept(x);
            return true;
        };
        url = bridge->hub();
        quorvel::Net::setHomeHub(url);
    }

    std::unique_ptr<quorvel::wallet::chaintest::ChainNode> node;
    std::unique_ptr<quorvel::wallet::chaintest::ChainBridge> bridge;
};

TEST_F(AdminWalletStart, SignedInTheWalletShowsItsOwnAddressAndItsBalanceOnTheChain) {
    const QString password = QStringLiteral("correct horse battery");
    // The account is made elsewhere, with its username claimed.
    quorvel::testing::Device &made = device(QStringLiteral("made"));
    bootUp(made);
    ASSERT_TRUE(waitFor(made.account->create(quorvel::AccountDraft{quorvel::testing::kWords, quorvel::testing::kAddress},
                                             password)));
    made.shutdown();
    bootUp(made);
    ASSERT_TRUE(quorvel::testing::until([&] { return directory.count(QStringLiteral("acct-put")) >= 2; }));
    waitFor(made.me->claimUsername(QStringLiteral("wallet")));
    ASSERT_TRUE(waitFor(made.account->refresh(true)));
    made.shutdown();

    // This computer: the console starts on a fresh folder, signed out.
    QTemporaryDir dir;
    testing::EnvScope env("STELVANE_ADMIN_DIR", dir.filePath("admin").toUtf8());
    ClientCore core;
    QWidget window;
    window.resize(1280, 720);
    waitFor(adminMain(&window, {}, core));
    bool restarted = false;
    // Signing in restarts the app; here the process goes on.
    std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->setRestart([&]() -> QCoro::Task<bool> {
        restarted = true;
        co_return true;
    });
    auto &wallet = *core.wallet;
    ASSERT_TRUE(quorvel::testing::until([&] { return core.account && core.account->started() && wallet.loaded(); }));
    EXPECT_FALSE(wallet.own());

    // The welcome's sign-in.
    auto *signIn = window.findChild<quorvel::PairButton *>(QStringLiteral("admin-sign-in"));
    ASSERT_NE(signIn, nullptr);
    signIn->click();
    quorvel::SignInScreen *page = nullptr;
    ASSERT_TRUE(quorvel::testing::until(
        [&] { return (page = window.findChild<quorvel::SignInScreen *>(QStringLiteral("admin-sign-in-page"))); }));
    page->usernameField()->setText(QStringLiteral("wallet"));
    page->passwordField()->setText(password);
    page->submit();
    ASSERT_TRUE(quorvel::testing::until([&] { return wallet.own() != nullptr; }, 60000)) << page->problem().toStdString();
    // The restart is asked once the sign-in has settled, after the wallet.
    EXPECT_TRUE(quorvel::testing::until([&] { return restarted; }, 10000));

    // The node's own account 1 of the same words is the wallet's address.
    const stelvane::Json accounts = node->call(QStringLiteral("eth_accounts"));
    ASSERT_TRUE(accounts.is_array() && accounts.size() >= 2);
    const QString expected = QString::fromStdString(accounts[1].get<std::string>());
    const auto chain = quorvel::wallet::WalletChain::monadTestnet();
    ASSERT_TRUE(wallet.addressOn(chain));
    EXPECT_EQ(wallet.addressOn(chain)->toLower(), expected.toLower());
    EXPECT_NE(wallet.addressOn(chain)->toLower(), quorvel::testing::kAddress.toLower()); // not the account's own key

    // Its balance, asked through the relay in use.
    EXPECT_EQ(quorvel::wallet::ChainRpc::relayHub()(), core.net->hubUrl());
    auto reading = wallet.balance(chain);
    const auto balance = waitFor(std::move(reading));
    ASSERT_TRUE(balance);
    EXPECT_EQ(*balance, quorvel::wallet::BigInt("1234000000000000000000"));
    EXPECT_TRUE(bridge->methods.contains(QStringLiteral("eth_getBalance")));
    EXPECT_TRUE(bridge->nodes.contains(chain.rpcs[0]));

    // The relay in use is read again at every question: after a move, the
    // next one goes through the new relay.
    quorvel::wallet::chaintest::ChainBridge moved(node->url());
    core.net->state()->set(QStringLiteral("net_hub"), moved.hub());
    ASSERT_EQ(core.net->hubUrl(), moved.hub());
    auto again = wallet.balance(chain);
    EXPECT_EQ(waitFor(std::move(again)), quorvel::wallet::BigInt("1234000000000000000000"));
    EXPECT_TRUE(moved.methods.contains(QStringLiteral("eth_getBalance")));

    waitFor(core.net->shutdown());
    core.scheduled->unlink();
}

} // namespace
} // namespace stelvane::admin
