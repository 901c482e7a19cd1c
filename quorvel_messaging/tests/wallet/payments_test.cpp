/*
 * Checks how payment cards are verified against the chain and how confirmed payments and people's
 * addresses are kept. Payments asks the reader given by readerOf for the transaction, its receipt
 * and, where needed, a trace, then settles on a state. ScriptedChain stands in for the node and
 * answers from fields the tests change between checks, while FakeClock moves time past the spacing
 * between look-ups. Confirmations and addresses go to AppState, which a second Payments or
 * WalletBook reads when it is attached.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/payments.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

const QString kPayTo = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
// Lower case, unlike the receiver, so comparisons of addresses must ignore case.
const QString kPayFrom = QStringLiteral("0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc");

// A node whose answers the test sets per method; counts the questions.
struct ScriptedChain {
    // Null is how a node answers for a transaction or receipt it doesn't know, so an untouched
    // script means "not found".
    Json tx = nullptr;
    Json receipt = nullptr;
    // While empty, tracing is answered with the JSON-RPC error for an unknown method.
    std::optional<Json> trace;
    int64_t head = 200;
    QStringList asked;
    // The callback captures this and reads the fields when called, so changes made between checks
    // take effect. For the same reason the struct must not be copied or moved once built.
    ChainRpc rpc{WalletChain::monadTestnet(), [this](QUrl, QString body) -> QCoro::Task<ChainAnswer> {
                     const Json ask = Json::parse(body.toStdString());
                     const std::string method = ask["method"];
                     asked << QString::fromStdString(method);
                     Json reply{{"jsonrpc", "2.0"}, {"id", 1}};
                     if (method == "eth_getTransactionByHash")
                         reply["result"] = tx;
                     else if (method == "eth_getTransactionReceipt")
                         reply["result"] = receipt;
                     else if (method == "eth_blockNumber")
                         reply["result"] = chains::hexQuantity(head).toStdString();
                     else if (method == "debug_traceTransaction" && trace)
                         reply["result"] = *trace;
                     else
                         reply["error"] = Json{{"code", -32601}, {"message", "no tracing here"}};
                     co_return ChainAnswer{QString::fromStdString(reply.dump()), 200};
                 }};
};

class PaymentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One reader serves whichever chain is asked for.
        payments.readerOf = [this](const WalletChain &) -> ChainRpc & { return chain.rpc; };
        payments.attach(&store);
    }
    // The digit fills the whole hash, so another digit makes another payment with no earlier
    // look-up or state behind it.
    WalletPayment payment(const QString &hashDigit = QStringLiteral("a"), std::optional<WalletAsset> asset = {}) const {
        return {WalletChain::monadTestnet(), asset.value_or(WalletAsset::nativeOf(WalletChain::monadTestnet())),
                std::nullopt,  BigInt(1000), kPayTo, QStringLiteral("0x") + QString(64, hashDigit.at(0)), QString()};
    }
    PaymentState checked(const WalletPayment &p, std::optional<QString> payer = std::nullopt) {
        auto checking = payments.check(p, payer);
        return waitFor(std::move(checking));
    }
    void paysDirectly() {
        // 0x3e8 is 1000, the value of payment(), and 0x64 below is block 100. With the default
        // head of 200 the transfer is deep enough to confirm.
        chain.tx = Json{{"from", kPayFrom.toStdString()}, {"to", kPayTo.toLower().toStdString()}, {"value", "0x3e8"}};
        chain.receipt = Json{{"status", "0x1"}, {"blockNumber", "0x64"}, {"logs", Json::array()}};
    }

    // Declared first, so the clock exists before the other members are built and outlives them.
    stelvane::FakeClock clock;
    AppState store;
    ScriptedChain chain;
    Payments payments;
};

TEST_F(PaymentsTest, WaitsTenMinutesBeforeCallingATransferMissing) {
    const WalletPayment p = payment();
    EXPECT_EQ(checked(p), PaymentState::pending);
    // Nine minutes are still within the grace time; the next step makes it fourteen.
    clock.advance(9 * 60000);
    EXPECT_EQ(checked(p), PaymentState::pending);
    clock.advance(300000); // past ten minutes, 300 s after the last look-up
    EXPECT_EQ(checked(p), PaymentState::missing);
    paysDirectly();
    chain.head = 102; // block 100, two deep
    // Without moving the clock on, the check would repeat the last state instead of asking the
    // node again.
    clock.advance(300000);
    // Missing is not final: once the transaction turns up, the payment goes back to pending. Head
    // 102 is two blocks past block 100, and confirming takes three, hence 103.
    EXPECT_EQ(checked(p), PaymentState::pending);
    chain.head = 103;
    clock.advance(300000);
    EXPECT_EQ(checked(p), PaymentState::confirmed);
    EXPECT_TRUE(QString(store.choice(QStringLiteral("wallet_paid"), {})).contains(p.claim()));
    // Has no reader set, so its answer can come from the store alone.
    Payments later;
    later.attach(&store);
    EXPECT_EQ(later.stateOf(p), PaymentState::confirmed); // kept across runs
}

TEST_F(PaymentsTest, SpacesItsLookUps) {
    const WalletPayment p = payment();
    EXPECT_EQ(payments.againAfter(p), 0);
    auto first = payments.check(p);
    auto second = payments.check(p); // while the first runs
    waitFor(std::move(first));
    waitFor(std::move(second));
    // The second check joined the first instead of asking the node again.
    EXPECT_EQ(chain.asked.size(), 1);
    clock.advance(2000);
    EXPECT_EQ(checked(p), PaymentState::pending);
    EXPECT_EQ(chain.asked.size(), 1);
    // The spacing grows with the payment's age: 4000 ms at 2 s, 30000 ms at 62 s and 300000 ms at
    // 662 s, although no look-up took place in between.
    EXPECT_EQ(payments.againAfter(p), 4000);
    clock.advance(60000);
    EXPECT_EQ(payments.againAfter(p), 30000);
    clock.advance(600000);
    EXPECT_EQ(payments.againAfter(p), 300000);
}

TEST_F(PaymentsTest, FollowsNativeValueThroughContracts) {
    chain.tx = Json{{"from", kPayFrom.toStdString()}, {"to", "0x1111111111111111111111111111111111111111"}, {"value", "0x3e8"}};
    chain.receipt = Json{{"status", "0x1"}, {"blockNumber", "0x64"}};
    // The transaction pays a contract and not the receiver, so without a trace nothing proves that
    // the value arrived.
    EXPECT_EQ(checked(payment(QStringLiteral("b"))), PaymentState::unmatched); // no tracing
    // The outer call goes to the contract; the nested one hands the same 1000 units to the
    // receiver, so the search has to descend into calls.
    chain.trace = Json{{"type", "CALL"}, {"to", "0x1111111111111111111111111111111111111111"}, {"value", "0x3e8"},
                       {"calls", Json::array({Json{{"type", "CALL"}, {"to", kPayTo.toStdString()}, {"value", "0x3e8"}}})}};
    EXPECT_EQ(checked(payment(QStringLiteral("c"))), PaymentState::confirmed);
    // The trace still shows the transfer, but a failed receipt takes precedence, because a
    // reverted transaction moves no value.
    chain.receipt["status"] = "0x0";
    EXPECT_EQ(checked(payment(QStringLiteral("d"))), PaymentState::failed);
}

TEST_F(PaymentsTest, ReadsTokenTransferLogs) {
    const WalletAsset qntar = *WalletAsset::token(10143, quintarToken());
    // Builds a token transfer log: the event's topic, then payer and receiver, each padded to a
    // 32-byte word. The amount, 0x3e8 or 1000, is padded by the same helper.
    const auto log = [&](const QString &to) {
        return Json{{"address", quintarToken().toLower().toStdString()},
                    {"topics", Json::array({"0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef",
                                            chains::addressWord(kPayFrom).toStdString(),
                                            chains::addressWord(to).toStdString()})},
                    {"data", chains::addressWord(QStringLiteral("0x00000000000000000000000000000000000003e8")).toStdString()}};
    };
    // The native value is zero and the target is the token's contract, so the logs alone can match
    // this payment.
    chain.tx = Json{{"from", kPayFrom.toStdString()}, {"to", quintarToken().toStdString()}, {"value", "0x0"}};
    chain.receipt = Json{{"status", "0x1"}, {"blockNumber", "0x64"}, {"logs", Json::array({log(kPayFrom)})}};
    EXPECT_EQ(checked(payment(QStringLiteral("e"), qntar)), PaymentState::unmatched);
    // The matching log comes second, so the search must go on past a transfer to somebody else.
    chain.receipt["logs"].push_back(log(kPayTo));
    EXPECT_EQ(checked(payment(QStringLiteral("f"), qntar)), PaymentState::confirmed);
}

TEST_F(PaymentsTest, RefusesAnotherPayersTransferAndAReusedHash) {
    paysDirectly();
    // The sender shared another wallet than the one the transfer came from.
    const WalletPayment p = payment();
    EXPECT_EQ(checked(p, QStringLiteral("0x1111111111111111111111111111111111111111")), PaymentState::otherPayer);
    EXPECT_EQ(EthAddress::same(*payments.paidFrom(p), kPayFrom), true);
    // A wrong payer is a final answer and needs no more look-ups.
    EXPECT_TRUE(payments.settled(p));
    // The right payer confirms; a second card citing the same hash is refused.
    Payments fresh;
    fresh.readerOf = payments.readerOf;
    fresh.attach(&store);
    // The payer is given in upper case with its 0x prefix kept, and must still match the node's
    // lower-case address.
    auto ok = fresh.check(p, kPayFrom.toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x")));
    EXPECT_EQ(waitFor(std::move(ok)), PaymentState::confirmed);
    // The note and receiver differ, but the hash is the one just confirmed, and one transaction
    // may back just one card.
    WalletPayment copy = p;
    copy.value = 1000;
    copy.note = QStringLiteral("again");
    copy.to = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    auto again = fresh.check(copy);
    EXPECT_EQ(waitFor(std::move(again)), PaymentState::reused);
}

TEST_F(PaymentsTest, KeepsTheLatestFourHundredConfirmations) {
    QStringList old;
    for (int i = 0; i < 400; ++i)
        old << QStringLiteral("10143::0x%1:0xabc:1").arg(i, 64, 10, QLatin1Char('0'));
    Json j = Json::array();
    for (const QString &c : old)
        j.push_back(c.toStdString());
    // Stored before attach, which is when the list is read.
    store.keep(QStringLiteral("wallet_paid"), QString::fromStdString(j.dump()));
    Payments full;
    full.readerOf = payments.readerOf;
    full.attach(&store);
    paysDirectly();
    auto checking = full.check(payment());
    EXPECT_EQ(waitFor(std::move(checking)), PaymentState::confirmed);
    const Json kept = Json::parse(store.choice(QStringLiteral("wallet_paid"), {}).toStdString());
    EXPECT_EQ(kept.size(), 400u);
    // The new claim makes 401, so old[0] is dropped and old[1] moves to the front: the list runs
    // from oldest to newest.
    EXPECT_EQ(kept[0].get<std::string>(), old[1].toStdString());
}

TEST(WalletBook, KeepsTheNewestAddressOfEachPerson) {
    AppState store;
    WalletBook book;
    book.attach(&store);
    const WalletAddress a = WalletAddress::on(WalletChain::monad(), kPayTo);
    book.learn(QStringLiteral("friend"), a, 2000);
    // Created after the first learn, so it counts just the two calls that must change nothing: an
    // older time, 1000 against 2000, and a missing person.
    QSignalSpy spy(&book, &WalletBook::changed);
    book.learn(QStringLiteral("friend"), WalletAddress::on(WalletChain::monadTestnet(), kPayTo), 1000);
    book.learn(QString(), a, 3000);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(book.of(QStringLiteral("friend"))->card, a);
    // With the friend this makes 501 entries. The friend's time of 2000 is the lowest, as the
    // others start at 5000.
    for (int i = 0; i < 500; ++i)
        book.learn(QStringLiteral("p%1").arg(i), a, 5000 + i);
    EXPECT_FALSE(book.of(QStringLiteral("friend"))); // the 501st pushed out the oldest
    WalletBook reread;
    reread.attach(&store);
    EXPECT_EQ(reread.of(QStringLiteral("p499"))->at, 5499);
    book.shared(kPayTo);
    // The same address in another spelling adds no entry, and the first spelling is kept.
    book.shared(kPayTo.toLower());
    EXPECT_EQ(book.mine(), QStringList{kPayTo});
}

} // namespace
} // namespace quorvel::wallet
