/*
 * Runs a wallet built from recovery words against a local chain node and checks what it quotes,
 * signs, sends and forgets. SetUp points ChainRpc's global hooks at the fixture's node and tunnel
 * before it makes the wallet, so requests travel through the relay to that node. Tests then set
 * the node's fields to script refusals, lost answers or low balances, take a quote, hand that
 * quote to send, and compare the outcome with hashes and signatures worked out from the same key.
 * A WalletError surfaces where the task is waited for.
 */
#include "loopback_chain.h"

#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/wallet/own_wallet.h"
#include "quorvel_messaging/wallet/pay_card.h"
#include "quorvel_messaging/wallet/wallet_error.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/account_crypto.h"

#include <QPointer>
#include <QFile>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::crypto::AccountCrypto;
using stelvane::testing::waitFor;

// The key, the address below and the recorded transaction in the fixture file all follow from
// these words, so they have to change together.
const QStringList kOwnWords = QStringLiteral("test test test test test test test test test test test junk").split(' ');
// Spelled in checksum case, because the tests compare it by exact string equality.
const QString kOwnAddress = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
const QString kOwnReceiver = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");

class OwnWalletTest : public ::testing::Test {
protected:
    Tunnel chainWay;
    void SetUp() override {
        ChainRpc::relayHub() = [this] { return node.hub(); };
        // This hook stays installed after the fixture is gone, as TearDown replaces the relay hook
        // alone. The QPointer then yields null instead of a dangling tunnel.
        ChainRpc::wayOut() = [held = QPointer<Tunnel>(&chainWay)]() -> Tunnel * { return held.data(); };
        auto making = OwnWallet::fromWords(kOwnWords);
        auto made = waitFor(std::move(making));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unset wallet.
        ASSERT_TRUE(made);
        wallet = *made;
    }
    void TearDown() override {
        // The hook from SetUp captured this fixture; left in place it would reach a destroyed node
        // when called later.
        ChainRpc::relayHub() = [] { return QString(); };
    }
    // Waits for a quote that is expected to fail and hands back its WalletError, so a test can
    // compare the sentence shown to the user. If the quote succeeds, the failure is recorded
    // without stopping the test, and a placeholder error is returned to let the remaining checks
    // run. Other exception types pass through.
    WalletError failureOf(QCoro::Task<OwnSendQuote> task) {
        try {
            waitFor(std::move(task));
        } catch (const WalletError &e) {
            return e;
        }
        ADD_FAILURE() << "no failure";
        return WalletError(QString());
    }

    // Members are destroyed in reverse order: the wallet and the reader go before the node, and
    // the tunnel declared at the top goes last.
    testing::LoopbackChain node;
    ChainRpc reader{WalletChain::monadTestnet()};
    std::shared_ptr<OwnWallet> wallet;
};

TEST_F(OwnWalletTest, IsIndexOneOfTheRecoveryWords) {
    EXPECT_EQ(wallet->address(), kOwnAddress);
    EXPECT_TRUE(WalletAddress::on(WalletChain::monadTestnet(), wallet->address())
                    .words()
                    .endsWith(QStringLiteral(
                        R"(Wallet address: {"a":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8","c":[10143]})")));
    // Index 0 of the same words is another key with another address. The wallet has to stay on
    // index 1, or it would share the key of that first path.
    const QByteArray identity = AccountCrypto::derive(AccountCrypto::seedOf(kOwnWords), AccountCrypto::walletPath(0));
    EXPECT_NE(AccountCrypto::checksummed(AccountCrypto::addressOf(AccountCrypto::publicOf(identity))), kOwnAddress);
    QStringList bad = kOwnWords;
    bad.last() = QStringLiteral("test"); // checksum fails
    // Words that fail their checksum give an empty result rather than an exception.
    auto refusing = OwnWallet::fromWords(bad);
    EXPECT_FALSE(waitFor(std::move(refusing)));
}

TEST_F(OwnWalletTest, SendsHalfAMonAsATypeTwoTransaction) {
    auto quoting = wallet->quote(reader, WalletAsset::nativeOf(WalletChain::monadTestnet()), kOwnReceiver,
                                 BigInt("500000000000000000"));
    const OwnSendQuote q = waitFor(std::move(quoting));
    // A plain transfer to an account without code costs exactly 21000 gas.
    EXPECT_EQ(q.tx.gas(), BigInt(21000));
    EXPECT_EQ(q.tx.chainId(), 10143);
    EXPECT_EQ(q.tx.maxFee(), BigInt("102000000000")); // 2 x 50 gwei + 2 gwei
    // The fee shown is the expected one, not the ceiling: 21000 gas at 50 + 2 = 52 gwei is
    // 0.001092 MON, while maxFee would allow 21000 at 102 gwei, or 0.002142 MON.
    EXPECT_EQ(q.fee, BigInt(21000) * BigInt("52000000000"));
    EXPECT_EQ(q.tx.nonce(), BigInt(3));
    auto sending = wallet->send(reader, q);
    const QString hash = waitFor(std::move(sending));
    // Fatal, because the lines below index the first raw transaction.
    ASSERT_EQ(node.raws.size(), 1);
    const QByteArray raw = eth_tx::hexBytes(node.raws[0]);
    // Typed transactions start with their type byte, and the hash below covers that byte too.
    EXPECT_EQ(uint8_t(raw[0]), 0x02);
    EXPECT_EQ(hash, eth_tx::hexOf(AccountCrypto::keccak(raw)));
    // Signs the quote's digest again with the index 1 key and recovers the public key from r, s
    // and the recovery id. Getting the wallet's address back shows that the derivation path and
    // the recovery id belong together.
    const EcdsaSignature sig = eth_tx::signDigest(
        AccountCrypto::derive(AccountCrypto::seedOf(kOwnWords), AccountCrypto::walletPath(1)), q.tx.signingHash());
    const auto pub = AccountCrypto::recover(q.tx.signingHash(), eth_tx::bigBytes(sig.r), eth_tx::bigBytes(sig.s),
                                            sig.recoveryId);
    EXPECT_EQ(AccountCrypto::checksummed(AccountCrypto::addressOf(*pub)), kOwnAddress);
    // Every request went through the relay bridge to the chain's node.
    EXPECT_TRUE(node.nodes.contains(WalletChain::monadTestnet().rpcs[0]));
    // The same bytes as a second, independent encoder made them.
    QFile fixture(QStringLiteral(QUORVEL_WALLET_FIXTURES "/own_send_fixture.json"));
    // Byte equality with a recording holds only because signing is deterministic: the same key and
    // digest must give the same signature each time. A fixture that can't be opened fails the test
    // instead of skipping the comparison.
    if (fixture.open(QIODevice::ReadOnly)) {
        const auto f = stelvane::Json::parse(fixture.readAll().toStdString());
        EXPECT_EQ(node.raws[0].toStdString(), f["raw"].get<std::string>());
        EXPECT_EQ(hash.toStdString(), f["hash"].get<std::string>());
        EXPECT_EQ(f["from"].get<std::string>(), kOwnAddress.toStdString());
    } else {
        ADD_FAILURE() << "fixture missing";
    }
}

TEST_F(OwnWalletTest, EstimatesGasForContractsWithATenthMore) {
    // The node's set of contracts is filled with lower-case addresses, so the checksum spelling is
    // lowered first.
    node.contracts.insert(kOwnReceiver.toLower());
    auto quoting = wallet->quote(reader, WalletAsset::nativeOf(WalletChain::monadTestnet()), kOwnReceiver, 1);
    // The limit already includes the extra tenth. It also explains the fee sentence of the token
    // test below: 72090 gas at 102 gwei is 0.00735318 MON, shown as 0.007353.
    EXPECT_EQ(waitFor(std::move(quoting)).tx.gas(), BigInt(72090));
}

TEST_F(OwnWalletTest, RefusesSendsTheBalancesDoNotCover) {
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    // The amount alone would fit, since the wallet holds exactly 1 MON; it is the fee on top that
    // makes it fail.
    EXPECT_EQ(failureOf(wallet->quote(reader, mon, kOwnReceiver, BigInt("1000000000000000000"))).message(),
              QStringLiteral("Your Stelvane wallet holds 1 MON: not enough for 1 MON and the network's fee. Nothing "
                             "was sent."));
    const WalletAsset qntar = *WalletAsset::token(10143, quintarToken());
    // One smallest unit of the token, against the 5 x 10^18 units asked for below.
    node.tokenHeld = QStringLiteral("0x1");
    EXPECT_EQ(failureOf(wallet->quote(reader, qntar, kOwnReceiver, BigInt("5000000000000000000"))).message(),
              QStringLiteral("Your Stelvane wallet doesn't hold 5 QNTAR on Monad testnet. Nothing was sent."));
    node.balance = QStringLiteral("0x0");
    // The amount 1 equals the token balance set above, so the token check passes and the missing
    // MON is what refuses the send.
    EXPECT_EQ(failureOf(wallet->quote(reader, qntar, kOwnReceiver, 1)).message(),
              QStringLiteral("Your Stelvane wallet needs a little MON for the network's fee (up to 0.007353). Nothing "
                             "was sent."));
}

TEST_F(OwnWalletTest, ReadsTheBalancesBeforeTheNodeEstimatesASendTheyDoNotCover) {
    // A node estimating a transfer the balance doesn't cover refuses with its
    // revert; the user is told what the wallet holds instead.
    node.refuseEstimate = QStringLiteral("execution reverted: balance too low");
    const WalletAsset qntar = *WalletAsset::token(10143, quintarToken());
    node.tokenHeld = QStringLiteral("0x1");
    EXPECT_EQ(failureOf(wallet->quote(reader, qntar, kOwnReceiver, BigInt("5000000000000000000"))).message(),
              QStringLiteral("Your Stelvane wallet doesn't hold 5 QNTAR on Monad testnet. Nothing was sent."));
    // The fee is priced on what the wallet holds, never on the transfer asked for.
    EXPECT_FALSE(node.estimated.contains(chains::erc20Transfer(kOwnReceiver, BigInt("5000000000000000000"))));
    // Clears the token quote's requests, so the last check sees those of the native quote alone.
    node.methods.clear();
    // A contract as receiver is the case that calls for an estimate, which gives its absence at
    // the end a meaning.
    node.contracts.insert(kOwnReceiver.toLower());
    EXPECT_EQ(failureOf(wallet->quote(reader, WalletAsset::nativeOf(WalletChain::monadTestnet()), kOwnReceiver,
                                      BigInt("2000000000000000000")))
                  .message(),
              QStringLiteral("Your Stelvane wallet holds 1 MON: not enough for 2 MON and the network's fee. Nothing "
                             "was sent."));
    EXPECT_FALSE(node.methods.contains(QStringLiteral("eth_estimateGas")));
}

// Sends one quote five times while the node's replies change. After a refusal the wallet looks its
// own hash up: found means sent, not found means nothing went out, and a failed look-up leaves it
// open, which maybeSent tells the caller.
TEST_F(OwnWalletTest, TellsWhetherARefusedSendWentOut) {
    auto quoting = wallet->quote(reader, WalletAsset::nativeOf(WalletChain::monadTestnet()), kOwnReceiver, 1);
    const OwnSendQuote q = waitFor(std::move(quoting));
    // Worked out from the signed bytes without the node, so it is known before any answer arrives.
    const QString local = eth_tx::txHashOf(q.tx.signedWith(
        AccountCrypto::derive(AccountCrypto::seedOf(kOwnWords), AccountCrypto::walletPath(1))));
    node.refuseSend = QStringLiteral("already known");
    node.knownTx.insert(local);
    auto known = wallet->send(reader, q);
    EXPECT_EQ(waitFor(std::move(known)), local);
    node.knownTx.clear();
    try {
        auto refused = wallet->send(reader, q);
        waitFor(std::move(refused));
        ADD_FAILURE();
    } catch (const WalletError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Monad testnet didn't take the transfer (Monad testnet refused it "
                                              "(already known).). Nothing was sent."));
        EXPECT_FALSE(e.maybeSent());
    }
    node.txLookupFails = true;
    try {
        auto unknown = wallet->send(reader, q);
        waitFor(std::move(unknown));
        ADD_FAILURE();
    } catch (const WalletError &e) {
        EXPECT_TRUE(e.maybeSent());
        // With the outcome unknown, the message has to carry the hash, so the user can look before
        // paying twice.
        EXPECT_TRUE(e.message().contains(local + QStringLiteral(" on Monadscan before sending again.")));
    }
    node.refuseSend.reset();
    node.txLookupFails = false;
    const QString other = QStringLiteral("0x") + QString(64, QLatin1Char('b'));
    // Upper-case digits with the 0x prefix put back. The expected otherAnswer is lower case, so
    // the wallet must bring the hash to one spelling before keeping it.
    node.sendAnswer = other.toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x")).toStdString();
    // A node answering another hash: the transfer's own hash is the result,
    // and the other answer is kept to warn with.
    auto answered = wallet->send(reader, q);
    EXPECT_EQ(waitFor(std::move(answered)), local);
    EXPECT_EQ(wallet->otherAnswer(), other);
    auto again = wallet->send(reader, q);
    node.sendAnswer.reset();
    // No result is compared here; the send just has to finish without throwing.
    waitFor(std::move(again));
}

// Covers the danger of paying twice after a lost answer. Two transactions of one account with the
// same nonce can't both enter the chain, so reusing nonce 3 lets at most one of them through.
TEST_F(OwnWalletTest, ARetryAfterALostAnswerTakesTheFirstTrysNonce) {
    const WalletAsset mon = WalletAsset::nativeOf(WalletChain::monadTestnet());
    auto quoting = wallet->quote(reader, mon, kOwnReceiver, 7);
    const OwnSendQuote first = waitFor(std::move(quoting));
    node.loseSendAnswer = true;
    node.txLookupFails = true;
    try {
        auto sending = wallet->send(reader, first);
        waitFor(std::move(sending));
        ADD_FAILURE();
    } catch (const WalletError &e) {
        EXPECT_TRUE(e.maybeSent());
    }
    // The wallet itself remembers the open send; the quotes below take nothing from the caller
    // about it.
    EXPECT_TRUE(wallet->unsettled());
    // The node now counts the first try among the pending ones; the retry
    // still takes its nonce while the first can't be looked up.
    node.nonce = QStringLiteral("0x4");
    node.loseSendAnswer = false;
    // The amount is 9 instead of 7, so this is a different transfer competing for the same nonce.
    // It is quoted but not sent.
    auto retrying = wallet->quote(reader, WalletAsset::nativeOf(WalletChain::monadTestnet()), kOwnReceiver, 9);
    EXPECT_EQ(waitFor(std::move(retrying)).tx.nonce(), BigInt(3));
    // Once the first is found, the same send is the first one: nothing new is signed.
    node.txLookupFails = false;
    const QString firstHash = eth_tx::txHashOf(eth_tx::hexBytes(node.raws[0]));
    auto same = wallet->quote(reader, mon, kOwnReceiver, 7);
    const OwnSendQuote repeat = waitFor(std::move(same));
    // The quote carries the found hash, and send returns that hash without another raw transaction
    // reaching the node.
    EXPECT_EQ(repeat.alreadySent, firstHash);
    auto resending = wallet->send(reader, repeat);
    EXPECT_EQ(waitFor(std::move(resending)), firstHash);
    EXPECT_EQ(node.raws.size(), 1);
    EXPECT_FALSE(wallet->unsettled());
    auto next = wallet->quote(reader, mon, kOwnReceiver, 7);
    EXPECT_EQ(waitFor(std::move(next)).tx.nonce(), BigInt(4)); // a new transfer from then on
}

TEST_F(OwnWalletTest, HoldsItsKeyAloneAndForgetZeroesThatBuffer) {
    // The wallet made from the words holds a buffer nothing else shares.
    const QByteArray &made = wallet->keyBuffer();
    EXPECT_TRUE(made.isDetached());
    const char *madeAt = made.constData();
    wallet->forget();
    // The pointer taken before forget is read after it, which is valid only while the wallet keeps
    // the same allocation.
    EXPECT_EQ(wallet->keyBuffer().constData(), madeAt);
    EXPECT_EQ(QByteArray(madeAt, 32), QByteArray(32, '\0'));

    // A key handed in by its maker: the wallet's copy is its own, and
    // forgetting zeroes that copy where it lies.
    const QByteArray key = AccountCrypto::derive(AccountCrypto::seedOf(kOwnWords), AccountCrypto::walletPath(1));
    OwnWallet held(key, kOwnAddress);
    EXPECT_TRUE(held.keyBuffer().isDetached());
    EXPECT_NE(held.keyBuffer().constData(), key.constData());
    const char *heldAt = held.keyBuffer().constData();
    held.forget();
    EXPECT_EQ(held.keyBuffer().constData(), heldAt);
    EXPECT_EQ(QByteArray(heldAt, 32), QByteArray(32, '\0'));
    EXPECT_NE(key, QByteArray(32, '\0')); // the maker's copy is the maker's to wipe
}

TEST_F(OwnWalletTest, RefusesToSignOnceForgotten) {
    const QByteArray digest(32, '\1');
    // The signature is 65 bytes: 32 for r, 32 for s and one for recovery. As text that makes 0x
    // plus 130 hex digits, or 132 characters.
    EXPECT_EQ(wallet->signDigest(digest).size(), 65);
    EXPECT_EQ(wallet->signText(QStringLiteral("link me")).size(), 132);
    // Quoted before forgetting, so the send below fails at signing and not for want of a quote.
    auto quoting = wallet->quote(reader, WalletAsset::nativeOf(WalletChain::monadTestnet()), kOwnReceiver, 1);
    const OwnSendQuote q = waitFor(std::move(quoting));
    wallet->forget();
    // The address survives; it is the key that is gone.
    EXPECT_EQ(wallet->address(), kOwnAddress);
    const QString sentence = QStringLiteral("Your Stelvane wallet was signed out of. Nothing was signed.");
    for (const auto &attempt : std::vector<std::function<void()>>{
             [&] { wallet->signDigest(digest); }, [&] { wallet->signText(QStringLiteral("x")); },
             [&] {
                 auto s = wallet->send(reader, q);
                 // Waiting is part of the attempt, since the task delivers its exception there.
                 waitFor(std::move(s));
             }}) {
        try {
            attempt();
            ADD_FAILURE();
        } catch (const WalletError &e) {
            EXPECT_EQ(e.message(), sentence);
        }
    }
}

} // namespace
} // namespace quorvel::wallet
