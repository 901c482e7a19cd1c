// The own wallet's sends against a real local EVM node behind the relay's
// "/chain" bridge: what the node mined is the oracle.

#include "chain_node.h"

#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "quorvel_messaging/wallet/wallet_service.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

const QString kChainWords = QStringLiteral("test test test test test test test test test test test junk");
// Index 1 of those words is the own wallet; index 2 receives.
const QString kChainOwn = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
const QString kChainReceiver = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");

// A token as small as it gets, in EVM code: balanceOf(address) reads the
// storage slot named by the address; transfer(to, amount) reverts with
// Error("balance too low") when the sender's slot holds less, else moves
// the amount and answers true.
//   selector = calldata[0:4]; 0x70a08231 -> balanceOf, 0xa9059cbb -> transfer
//   transfer: if sload(caller) < amount: revert Error("balance too low")
//             sstore(caller, sload(caller) - amount); sstore(to, sload(to) + amount); return 1
const char *const kTinyToken =
    "0x60003560e01c806370a0823114610021578063a9059cbb1461002e5760006000fd5b6004355460005260206000f35b33546024358082"
    "106100555790033355602435600435540160043555600160005260206000f35b6308c379a060e01b6000526020600452600f6024527f62"
    "616c616e636520746f6f206c6f77000000000000000000000000000000000060445260646000fd";

BigInt quantity(const Json &v) { return *chains::quantityOf(QString::fromStdString(v.get<std::string>())); }

class OwnWalletOnAChain : public ::testing::Test {
protected:
    Tunnel chainWay;
    void SetUp() override {
        node = std::make_unique<chaintest::ChainNode>(nodeOptions());
        if (!node->running())
            GTEST_SKIP() << node->why().toStdString();
        bridge = std::make_unique<chaintest::ChainBridge>(node->url());
        ChainRpc::relayHub() = [this] { return bridge->hub(); };
        ChainRpc::wayOut() = [held = QPointer<Tunnel>(&chainWay)]() -> Tunnel * { return held.data(); };
        WalletVault vault{[]() -> QCoro::Task<VaultRead> { co_return VaultRead{VaultRead::Kind::empty, {}}; },
                          [](QString) -> QCoro::Task<void> { co_return; }};
        WalletAccount account{[]() -> QCoro::Task<QStringList> { co_return kChainWords.split(u' '); },
                              []() -> std::optional<QString> { return QStringLiteral("0xaccount"); }};
        wallet = std::make_unique<Wallet>(vault, account);
        auto loading = wallet->load();
        waitFor(std::move(loading));
        ASSERT_TRUE(wallet->own());
        ASSERT_EQ(wallet->own()->address(), kChainOwn);
    }
    void TearDown() override { ChainRpc::relayHub() = [] { return QString(); }; }

    QCoro::Task<QString> send(BigInt amount) {
        const auto yes = [](OwnSendQuote) -> QCoro::Task<bool> { co_return true; };
        return wallet->send(QString(), yes, WalletAsset::nativeOf(WalletChain::monadTestnet()), kChainReceiver,
                            std::move(amount));
    }
    BigInt held(const QString &address) { return quantity(node->call("eth_getBalance", Json::array({address.toStdString(), "latest"}))); }
    BigInt mined(const QString &address) {
        return quantity(node->call("eth_getTransactionCount", Json::array({address.toStdString(), "latest"})));
    }
    static bool isSend(const Json &ask) { return ask.value("method", "") == "eth_sendRawTransaction"; }
    static bool isLookUp(const Json &ask) { return ask.value("method", "") == "eth_getTransactionByHash"; }

    virtual chaintest::ChainNodeOptions nodeOptions() const { return {kChainWords}; }

    std::unique_ptr<chaintest::ChainNode> node;
    std::unique_ptr<chaintest::ChainBridge> bridge;
    std::unique_ptr<Wallet> wallet;
};

TEST_F(OwnWalletOnAChain, ATokenSendTheBalanceDoesNotCoverIsToldInTheWalletsOwnWords) {
    const QString token = quintarToken().toLower();
    const QString ownSlot = QStringLiteral("0x") + QString(24, QLatin1Char('0')) + kChainOwn.mid(2).toLower();
    ASSERT_EQ(node->call("evm_setAccountCode", Json::array({token.toStdString(), kTinyToken})), true);
    ASSERT_EQ(node->call("evm_setAccountStorageAt",
                         Json::array({token.toStdString(), ownSlot.toStdString(),
                                      chains::hexQuantity(BigInt("1000000000000000000")).toStdString()})),
              true);
    const WalletAsset qntar = *WalletAsset::token(10143, quintarToken());
    const auto yes = [](OwnSendQuote) -> QCoro::Task<bool> { co_return true; };
    // The node itself refuses to estimate a transfer of 5 with its revert.
    const QString fiveTo = chains::erc20Transfer(kChainReceiver, BigInt("5000000000000000000"));
    const stelvane::web::HttpResponse refused = [&] {
        stelvane::web::HttpRequest r;
        r.method = "POST";
        r.headers.set("content-type", "application/json");
        r.body = QByteArray::fromStdString(
            Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "eth_estimateGas"},
                 {"params", Json::array({Json{{"from", kChainOwn.toStdString()}, {"to", token.toStdString()},
                                              {"value", "0x0"}, {"data", fiveTo.toStdString()}}})}}
                .dump());
        auto asking = stelvane::web::httpFetch(node->url(), r);
        return waitFor(std::move(asking));
    }();
    EXPECT_TRUE(refused.body.contains("balance too low"));
    auto sending = wallet->send(QString(), yes, qntar, kChainReceiver, BigInt("5000000000000000000"));
    try {
        waitFor(std::move(sending));
        ADD_FAILURE() << "sent";
    } catch (const WalletError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Your Stelvane wallet doesn't hold 5 QNTAR on Monad testnet. Nothing was sent."));
    }
    EXPECT_FALSE(bridge->methods.contains(QStringLiteral("eth_sendRawTransaction")));
    // Half of it goes: the node's token moves it.
    auto half = wallet->send(QString(), yes, qntar, kChainReceiver, BigInt("500000000000000000"));
    waitFor(std::move(half));
    const Json held = node->call("eth_call", Json::array({Json{{"to", token.toStdString()},
                                                                {"data", chains::erc20BalanceOf(kChainReceiver).toStdString()}},
                                                           "latest"}));
    EXPECT_EQ(quantity(held), BigInt("500000000000000000"));
}

// A wallet holding neither the coin nor the token hears of the fee first.
TEST_F(OwnWalletOnAChain, ATokenSendFromAnEmptyWalletIsToldTheFeeFirst) {
    const QString token = quintarToken().toLower();
    ASSERT_EQ(node->call("evm_setAccountCode", Json::array({token.toStdString(), kTinyToken})), true);
    ASSERT_EQ(node->call("evm_setAccountBalance", Json::array({kChainOwn.toStdString(), "0x0"})), true);
    const WalletAsset qntar = *WalletAsset::token(10143, quintarToken());
    const auto yes = [](OwnSendQuote) -> QCoro::Task<bool> { co_return true; };
    auto sending = wallet->send(QString(), yes, qntar, kChainReceiver, BigInt("5000000000000000000"));
    try {
        waitFor(std::move(sending));
        ADD_FAILURE() << "sent";
    } catch (const WalletError &e) {
        static const QRegularExpression sentence(
            QStringLiteral("^Your Stelvane wallet needs a little MON for the network's fee \\(up to [0-9.<]+\\)\\. "
                           "Nothing was sent\\.$"));
        EXPECT_TRUE(sentence.match(e.message()).hasMatch()) << e.message().toStdString();
    }
    EXPECT_FALSE(bridge->methods.contains(QStringLiteral("eth_sendRawTransaction")));
}

TEST_F(OwnWalletOnAChain, ARetryAfterAnAnswerLostOnTheWayPaysOnce) {
    const BigInt before = held(kChainReceiver);
    const BigInt quarter("250000000000000000");
    // The node takes the first try; its answer and the look-up after it are lost.
    int lost = 0;
    bridge->answer = [&](const Json &ask, Json &) {
        if (lost < 2 && (isSend(ask) || isLookUp(ask))) {
            ++lost;
            return false;
        }
        return true;
    };
    auto first = send(quarter);
    try {
        waitFor(std::move(first));
        ADD_FAILURE() << "the first try reported sent";
    } catch (const WalletError &e) {
        EXPECT_TRUE(e.maybeSent()) << e.message().toStdString();
    }
    ASSERT_EQ(mined(kChainOwn), BigInt(1)); // it did go out
    // The retry of the same send finds it and sends nothing more.
    auto retry = send(quarter);
    const QString hash = waitFor(std::move(retry));
    EXPECT_EQ(mined(kChainOwn), BigInt(1));
    EXPECT_EQ(held(kChainReceiver), before + quarter);
    const Json tx = node->call("eth_getTransactionByHash", Json::array({hash.toStdString()}));
    ASSERT_TRUE(tx.is_object());
    EXPECT_EQ(tx["nonce"], "0x0");

    // Lost again; then another amount is sent while the first can't be
    // looked up: it takes the first try's nonce, which the node holds already,
    // so it can't go in on top of the first.
    lost = 0;
    bridge->answer = [&](const Json &ask, Json &) {
        if (lost < 3 && (isSend(ask) || isLookUp(ask))) {
            ++lost;
            return false;
        }
        return true;
    };
    auto second = send(quarter);
    EXPECT_THROW(waitFor(std::move(second)), WalletError);
    ASSERT_EQ(mined(kChainOwn), BigInt(2));
    auto other = send(BigInt("100000000000000000"));
    try {
        waitFor(std::move(other));
        ADD_FAILURE() << "a third transfer was sent";
    } catch (const WalletError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("the earlier one went out in its place")))
            << e.message().toStdString();
        EXPECT_FALSE(e.maybeSent());
    }
    EXPECT_EQ(mined(kChainOwn), BigInt(2));
    EXPECT_EQ(held(kChainReceiver), before + quarter + quarter);
}

// A send that may have gone out did; a retry of another amount is a new
// transfer, and its approval is told of the earlier one, by its hash,
// before anything more is signed: a no sends nothing, a yes sends the
// second on top of the first.
TEST_F(OwnWalletOnAChain, AnotherAmountAfterAMaybeSentSendNamesTheEarlierTransferFirst) {
    const BigInt before = held(kChainReceiver);
    const BigInt quarter("250000000000000000");
    const BigInt tenth("100000000000000000");
    int lost = 0;
    bridge->answer = [&](const Json &ask, Json &) {
        if (lost < 2 && (isSend(ask) || isLookUp(ask))) {
            ++lost;
            return false;
        }
        return true;
    };
    auto first = send(quarter);
    try {
        waitFor(std::move(first));
        ADD_FAILURE() << "the first try reported sent";
    } catch (const WalletError &e) {
        EXPECT_TRUE(e.maybeSent()) << e.message().toStdString();
    }
    ASSERT_EQ(mined(kChainOwn), BigInt(1));
    const Json out = node->call("eth_getBlockByNumber", Json::array({"latest", false}));
    ASSERT_TRUE(out.is_object() && out["transactions"].size() == 1);
    const QString firstHash = QString::fromStdString(out["transactions"][0].get<std::string>()).toLower();

    for (const bool approve : {false, true}) {
        SCOPED_TRACE(approve);
        std::optional<OwnSendQuote> asked;
        const auto answer = [&asked, approve](OwnSendQuote quote) -> QCoro::Task<bool> {
            asked = quote;
            co_return approve;
        };
        auto other = wallet->send(QString(), answer, WalletAsset::nativeOf(WalletChain::monadTestnet()),
                                  kChainReceiver, tenth);
        if (approve)
            EXPECT_NO_THROW(waitFor(std::move(other)));
        else
            EXPECT_THROW(waitFor(std::move(other)), WalletError);
        ASSERT_TRUE(asked);
        // Told once, at the first retry: the earlier send is settled by then.
        if (!approve) {
            ASSERT_TRUE(asked->earlierOut);
            EXPECT_EQ(asked->earlierOut->toLower(), firstHash);
        } else {
            EXPECT_FALSE(asked->earlierOut);
        }
        EXPECT_FALSE(asked->alreadySent);
        EXPECT_EQ(mined(kChainOwn), BigInt(approve ? 2 : 1));
    }
    EXPECT_EQ(held(kChainReceiver), before + quarter + tenth);
}

// The same, with the app closed and started again between the tries: the
// first try was kept, with its nonce and hash, before it went out.
TEST_F(OwnWalletOnAChain, ARetryAfterARestartPaysOnce) {
    auto kept = std::make_shared<QString>();
    const auto vaultOf = [kept] {
        return WalletVault{[kept]() -> QCoro::Task<VaultRead> {
                               if (kept->isEmpty())
                                   co_return VaultRead{VaultRead::Kind::empty, {}};
                               co_return VaultRead{VaultRead::Kind::found, *kept};
                           },
                           [kept](QString text) -> QCoro::Task<void> {
                               *kept = text;
                               co_return;
                           }};
    };
    const WalletAccount account{[]() -> QCoro::Task<QStringList> { co_return kChainWords.split(u' '); },
                                []() -> std::optional<QString> { return QStringLiteral("0xaccount"); }};
    const auto started = [&] {
        auto w = std::make_unique<Wallet>(vaultOf(), account);
        auto loading = w->load();
        waitFor(std::move(loading));
        return w;
    };
    const auto sendFrom = [](Wallet &w, BigInt amount) {
        const auto yes = [](OwnSendQuote) -> QCoro::Task<bool> { co_return true; };
        return w.send(QString(), yes, WalletAsset::nativeOf(WalletChain::monadTestnet()), kChainReceiver,
                      std::move(amount));
    };
    const BigInt before = held(kChainReceiver);
    const BigInt quarter("250000000000000000");
    int lost = 0;
    bool keptBeforeSent = false;
    bridge->answer = [&](const Json &ask, Json &) {
        if (isSend(ask))
            keptBeforeSent = kept->contains(QStringLiteral("\"sending\""));
        if (lost < 2 && (isSend(ask) || isLookUp(ask))) {
            ++lost;
            return false;
        }
        return true;
    };
    {
        auto first = started();
        auto sending = sendFrom(*first, quarter);
        try {
            waitFor(std::move(sending));
            ADD_FAILURE() << "the first try reported sent";
        } catch (const WalletError &e) {
            EXPECT_TRUE(e.maybeSent()) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(keptBeforeSent);
    ASSERT_EQ(mined(kChainOwn), BigInt(1));
    auto again = started();
    auto retry = sendFrom(*again, quarter);
    waitFor(std::move(retry));
    EXPECT_EQ(mined(kChainOwn), BigInt(1));
    EXPECT_EQ(held(kChainReceiver), before + quarter);
    EXPECT_FALSE(kept->contains(QStringLiteral("\"sending\""))); // known now: no longer kept
    // A new transfer from then on, after another restart too.
    auto later = started();
    auto next = sendFrom(*later, quarter);
    waitFor(std::move(next));
    EXPECT_EQ(mined(kChainOwn), BigInt(2));
    EXPECT_EQ(held(kChainReceiver), before + quarter + quarter);
}

// A node that answers a send before it is in a block, as public nodes do.
class OwnWalletOnAStrictChain : public OwnWalletOnAChain {
protected:
    chaintest::ChainNodeOptions nodeOptions() const override {
        chaintest::ChainNodeOptions o{kChainWords};
        o.instamine = QStringLiteral("strict");
        return o;
    }
};

TEST_F(OwnWalletOnAStrictChain, TheHashIsTheTransfersOwnAndAnUnminedSendIsFollowedUp) {
    stelvane::FakeClock clock;
    const QString other = QStringLiteral("0x") + QString(64, QLatin1Char('e'));
    bridge->answer = [&](const Json &ask, Json &answer) {
        if (isSend(ask) && answer.contains("result"))
            answer["result"] = other.toStdString();
        return true;
    };
    auto sending = send(1000);
    const QString hash = waitFor(std::move(sending));
    EXPECT_NE(hash, other);
    const Json tx = node->call("eth_getTransactionByHash", Json::array({hash.toStdString()}));
    ASSERT_TRUE(tx.is_object()); // mined under the hash the wallet reported
    ASSERT_TRUE(wallet->sendNote());
    EXPECT_TRUE(wallet->sendNote()->contains(other));
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return mined(kChainOwn) == BigInt(1); }));

    // The node counts one transfer too many as pending: the send takes a
    // nonce above the chain's and waits for ever.
    bridge->answer = [&](const Json &ask, Json &answer) {
        if (ask.value("method", "") == "eth_getTransactionCount" && ask["params"][1] == "pending")
            answer["result"] = chains::hexQuantity(quantity(answer["result"]) + 1).toStdString();
        return true;
    };
    auto stuck = send(1000);
    const QString stuckHash = waitFor(std::move(stuck));
    EXPECT_FALSE(wallet->sendNote()) << wallet->sendNote()->toStdString();
    // Time moves on only while the follow-up sleeps between its looks.
    const auto followed = [&](qint64 ms) {
        for (qint64 t = 0; t < ms; t += 5000) {
            const int asked = int(bridge->methods.size());
            clock.advance(5000);
            stelvane::testing::pumpUntil([&] { return int(bridge->methods.size()) >= asked + 2; }, 5000);
            stelvane::testing::pumpUntil([&] { return clock.activeTimers() > 0; }, 5000);
        }
    };
    followed(25000);
    EXPECT_FALSE(wallet->sendNote()); // half a minute before telling
    followed(10000);
    ASSERT_TRUE(wallet->sendNote());
    EXPECT_TRUE(wallet->sendNote()->contains(stuckHash));
    EXPECT_TRUE(wallet->sendNote()->contains(QStringLiteral("may never go through")));
    EXPECT_EQ(mined(kChainOwn), BigInt(1));
    EXPECT_TRUE(node->call("eth_getTransactionReceipt", Json::array({stuckHash.toStdString()})).is_null());
}

} // namespace
} // namespace quorvel::wallet
