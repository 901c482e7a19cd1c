/*
 * Checks which node ChainRpc asks next, which sentence a failed call ends in, and what its readers
 * keep of raw chain JSON. Most transport tests swap the network for a post function keyed by host,
 * so the order of tries can be compared exactly. One test goes through a loopback bridge instead,
 * by way of the relayHub() and wayOut() hooks, which belong to the class and outlast a single
 * ChainRpc. The reader tests need no node, as they pass hand-built JSON straight to static
 * functions.
 */
#include "loopback_chain.h"

#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/testing/wait.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;
using stelvane::testing::waitFor;

// The order matters to the callers: index 0 is a.test, 1 is b.test and 2 is c.test, which is what
// lastGood() and the lists of tries are compared with.
WalletChain threeNodes() {
    WalletChain c = WalletChain::monadTestnet();
    c.rpcs = {QStringLiteral("https://a.test/"), QStringLiteral("https://b.test/"), QStringLiteral("https://c.test/")};
    return c;
}

// Answers per node host; records the order of the tries.
struct ScriptedNodes {
    // Keyed by bare host, without scheme or path. A host with no entry here acts as a node that
    // timed out.
    std::map<QString, ChainAnswer> answers;
    QStringList tried;
    ChainRpc::Post post() {
        // Captures this, not a copy, so a test can change answers between two calls of the same
        // ChainRpc. The ScriptedNodes must therefore outlive the ChainRpc that holds the function.
        return [this](QUrl node, QString) -> QCoro::Task<ChainAnswer> {
            tried << node.host();
            const auto it = answers.find(node.host());
            if (it == answers.end())
                throw RpcError(QStringLiteral("timed out"));
            co_return it->second;
        };
    }
};

// Turns the outcome of a call into a string that a test can compare in one line. An RpcError gives
// its message; other exceptions pass through and fail the test.
QString rpcFailure(ChainRpc &rpc) {
    try {
        auto calling = rpc.call(QStringLiteral("eth_blockNumber"), Json::array());
        waitFor(std::move(calling));
    } catch (const RpcError &e) {
        return e.message();
    }
    // Equals none of the expected sentences, so a call that succeeds by surprise shows up as a
    // readable mismatch.
    return QStringLiteral("(answered)");
}

TEST(ChainRpc, StartsWithTheNodeThatAnsweredLast) {
    ScriptedNodes nodes;
    nodes.answers[QStringLiteral("b.test")] = {QStringLiteral(R"({"jsonrpc":"2.0","id":1,"result":null})"), 200};
    ChainRpc rpc(threeNodes(), nodes.post());
    auto first = rpc.call(QStringLiteral("eth_blockNumber"), Json::array());
    EXPECT_TRUE(waitFor(std::move(first)).is_null()); // null is a result
    // a.test has no entry and times out, then b.test answers, so index 1 is remembered although
    // the result was null.
    EXPECT_EQ(rpc.lastGood(), 1);
    // Forgets the tries of the first call, so the list below holds the second call alone.
    nodes.tried.clear();
    nodes.answers.clear();
    EXPECT_EQ(rpcFailure(rpc), QStringLiteral("Couldn't reach Monad testnet (timed out)."));
    // The round starts at index 1 and wraps: 1, 2, 0. A node that failed earlier is still asked,
    // last.
    EXPECT_EQ(nodes.tried, (QStringList{"b.test", "c.test", "a.test"}));
}

TEST(ChainRpc, ARefusalWinsOverFailuresOfOtherNodes) {
    // The refusing node is once the first in the list and once the last, so the result can't
    // depend on whether the refusal or the failures come first.
    for (const char *refusing : {"a.test", "c.test"}) {
        ScriptedNodes nodes;
        // The spaces around the node's message are deliberate: the sentence expected below has
        // them trimmed.
        nodes.answers[QString::fromLatin1(refusing)] = {
            QStringLiteral(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"  nonce too low "}})"), 200};
        nodes.answers[QStringLiteral("b.test")] = {QStringLiteral("<html>bad gateway</html>"), 502};
        ChainRpc rpc(threeNodes(), nodes.post());
        EXPECT_EQ(rpcFailure(rpc), QStringLiteral("Monad testnet refused it (nonce too low)."));
    }
    ScriptedNodes html;
    WalletChain one = WalletChain::monadTestnet();
    // The key has to be the host that monadTestnet() itself lists. Under another one the try would
    // end in "timed out" and the status would never be seen.
    html.answers[QStringLiteral("testnet-rpc.monad.xyz")] = {QStringLiteral("<html></html>"), 502};
    ChainRpc rpc(one, html.post());
    EXPECT_EQ(rpcFailure(rpc), QStringLiteral("Couldn't reach Monad testnet (status 502)."));
}

// A node that never answers costs its try 10 seconds, then the next is asked.
TEST(ChainRpc, EachTryEndsAfterTenSeconds) {
    stelvane::FakeClock clock;
    // Nothing ever completes this, so a try that waits on it can end by the time limit alone. It
    // is shared because the post functions of both ChainRpc objects hold it.
    auto never = std::make_shared<stelvane::Pending<ChainAnswer>>();
    QStringList tried;
    WalletChain two = WalletChain::monadTestnet();
    two.rpcs = {QStringLiteral("https://silent.test/"), QStringLiteral("https://quick.test/")};
    ChainRpc rpc(two, [&, never](QUrl node, QString) -> QCoro::Task<ChainAnswer> {
        tried << node.host();
        if (node.host() == u"quick.test")
            co_return ChainAnswer{QStringLiteral(R"({"jsonrpc":"2.0","id":1,"result":"0x10"})"), 200};
        auto waiting = stelvane::outcome<ChainAnswer>(never);
        co_return co_await std::move(waiting);
    });
    std::optional<Json> got;
    // The references are passed as parameters, not captured: the lambda object is gone at the end
    // of this statement while the coroutine is still suspended, and captures would go with it.
    auto asking = [](ChainRpc &rpc, std::optional<Json> &got) -> QCoro::Task<void> {
        got = co_await rpc.call(QStringLiteral("eth_blockNumber"), Json::array());
    }(rpc, got);
    // One millisecond short of the limit: the second node must not have been asked yet.
    clock.advance(9999);
    EXPECT_EQ(tried, QStringList{QStringLiteral("silent.test")});
    EXPECT_FALSE(got);
    clock.advance(1);
    // The clock has reached 10,000 ms, but the coroutine may need turns of the event loop to
    // resume, so the test pumps before it looks.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return got.has_value(); }, 2000));
    EXPECT_EQ(*got, Json("0x10"));
    EXPECT_EQ(tried, (QStringList{"silent.test", "quick.test"}));
    // Alone, it is a failure of its own.
    two.rpcs = {QStringLiteral("https://silent.test/")};
    ChainRpc lone(two, [never](QUrl, QString) -> QCoro::Task<ChainAnswer> {
        auto waiting = stelvane::outcome<ChainAnswer>(never);
        co_return co_await std::move(waiting);
    });
    std::optional<QString> failed;
    auto failing = [](ChainRpc &rpc, std::optional<QString> &failed) -> QCoro::Task<void> {
        try {
            co_await rpc.call(QStringLiteral("eth_blockNumber"), Json::array());
        } catch (const RpcError &e) {
            failed = e.message();
        }
    }(lone, failed);
    clock.advance(10000);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return failed.has_value(); }, 2000));
    EXPECT_EQ(*failed, QStringLiteral("Couldn't reach Monad testnet (no answer within 10 seconds)."));
}

TEST(ChainRpc, AsksThroughTheRelayBridgeOnly) {
    testing::LoopbackChain node;
    ChainRpc rpc(WalletChain::monadTestnet());
    ChainRpc::relayHub() = [&] { return node.hub(); };
    Tunnel chainWay;
    // The hook stays set after this test, while chainWay is a local. The QPointer makes the hook
    // return null from then on instead of a dangling pointer.
    ChainRpc::wayOut() = [held = QPointer<Tunnel>(&chainWay)]() -> Tunnel * { return held.data(); };
    auto asking = rpc.balance(QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
    EXPECT_EQ(waitFor(std::move(asking)), BigInt("1000000000000000000"));
    node.relayMark = false;
    EXPECT_EQ(rpcFailure(rpc), QStringLiteral("Couldn't reach Monad testnet (a relay that doesn't ask chains)."));
    node.relayMark = true;
    // Answers just past 256 KiB and of 2 MB: reading stops at the cap.
    for (const int length : {262144, 2 * 1024 * 1024}) {
        // 262,144 digits are exactly 256 KiB by themselves, so the JSON around them takes the
        // answer over the cap.
        node.balance = QString(length, QLatin1Char('1'));
        try {
            auto longAnswer = rpc.balance(QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
            waitFor(std::move(longAnswer));
            ADD_FAILURE() << length;
        } catch (const RpcError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Couldn't reach Monad testnet (an answer too long to read)."))
                << length;
        }
    }
    // 65 hex digits are one more than a 256-bit word can have. The answer is short enough to read,
    // so the complaint is about the balance and not about reaching the chain.
    node.balance = QStringLiteral("0x") + QString(65, QLatin1Char('1'));
    try {
        auto tooLong = rpc.balance(QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
        waitFor(std::move(tooLong));
        ADD_FAILURE();
    } catch (const RpcError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Monad testnet didn't say what that address holds."));
    }
    // In turn: a scheme that isn't a websocket, no host, no URL at all, and plain ws to a host
    // that isn't loopback.
    for (const QString &hub : {QStringLiteral("http://127.0.0.1/hub"), QStringLiteral("wss:///hub"),
                               QStringLiteral("not a url"), QStringLiteral("ws://relay.example/hub")}) {
        ChainRpc::relayHub() = [hub] { return hub; };
        EXPECT_EQ(rpcFailure(rpc), QStringLiteral("Couldn't reach Monad testnet (no relay to ask through)."))
            << hub.toStdString();
    }
    // The hook outlives the test, so it is left with a function that holds nothing of it.
    ChainRpc::relayHub() = [] { return QString(); };
}

TEST(RelayHttpAt, MapsTheRelayToItsHttpServices) {
    // The value has its own "?" and "=", which must come out percent-encoded or they would blend
    // into the outer query.
    const QMap<QString, QString> q{{QStringLiteral("u"), QStringLiteral("https://n.test/rpc?k=1")}};
    EXPECT_EQ(relay_web::relayHttpAt(QStringLiteral("ws://127.0.0.1:8080/hub"), QStringLiteral("/chain"), q)->toString(),
              QStringLiteral("http://127.0.0.1:8080/chain?u=https%3A%2F%2Fn.test%2Frpc%3Fk%3D1"));
    // Surrounding spaces are dropped, and the last path segment is replaced whatever it is called,
    // not just "hub".
    EXPECT_EQ(relay_web::relayHttpAt(QStringLiteral(" wss://relay.example/other "), QStringLiteral("/chain"))->toString(),
              QStringLiteral("https://relay.example/chain"));
    // User, password, query and fragment don't carry over, while the path before the last segment
    // does: /base/hub becomes /base/peek.
    EXPECT_EQ(relay_web::relayHttpAt(QStringLiteral("wss://u:p@relay.example/base/hub?x=1#f"), QStringLiteral("/peek"))
                  ->toString(),
              QStringLiteral("https://relay.example/base/peek"));
    // Plain HTTP never leaves the device.
    EXPECT_FALSE(relay_web::relayHttpAt(QStringLiteral("ws://relay.example:8080/hub"), QStringLiteral("/chain")));
}

TEST(ChainRpcReaders, ReadReceiptsTransactionsAndTraces) {
    Json logs = Json::array();
    for (int i = 0; i < 600; ++i)
        logs.push_back(Json{{"address", "0xAB"}, {"topics", Json::array({"0xDD", 5})}, {"data", "0xEE"}});
    // A number where a string belongs costs the whole log entry, so logs[0] of the result is the
    // second one given.
    logs[0]["data"] = 7;
    const auto r = ChainRpc::receiptOf(Json{{"status", "0x0"}, {"blockNumber", "0x10"}, {"logs", logs}});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->block, 16);
    EXPECT_EQ(r->logs.size(), 499u); // the first 500, one of them misshapen
    EXPECT_EQ(r->logs[0].address, QStringLiteral("0xab"));
    // A topic that isn't a string is left out by itself; its log stays. The upper-case hex comes
    // back in lower case.
    EXPECT_EQ(r->logs[0].topics, QStringList{QStringLiteral("0xdd")});
    EXPECT_FALSE(ChainRpc::receiptOf(nullptr));
    // 0x8000000000000000 is 2^63, one past the largest signed 64-bit number, and the whole receipt
    // is refused for it.
    EXPECT_FALSE(ChainRpc::receiptOf(Json{{"status", "0x1"}, {"blockNumber", "0x8000000000000000"}}));
    EXPECT_TRUE(ChainRpc::receiptOf(Json{{"status", "0x1"}, {"blockNumber", "0x1"}})->ok);

    // A null "to" is how a transaction that creates a contract looks, so it is read as absent and
    // not as an error. A missing "from", below, is one.
    const auto tx = ChainRpc::transactionOf(Json{{"from", "0x01"}, {"value", "0x5"}, {"to", nullptr}});
    ASSERT_TRUE(tx);
    EXPECT_FALSE(tx->to);
    EXPECT_EQ(tx->value, BigInt(5));
    EXPECT_FALSE(ChainRpc::transactionOf(Json{{"value", "0x5"}}));

    // Just 0xa and 0xf count as moves. 0xb failed, which undoes 0xc beneath it as well; a
    // DELEGATECALL transfers nothing itself; 0xe has no value; and 7 is no frame, yet doesn't stop
    // the walk before 0xf.
    const Json trace{{"type", "CALL"}, {"to", "0xa"}, {"value", "0x1"},
                     {"calls", Json::array({Json{{"type", "CALL"}, {"to", "0xb"}, {"value", "0x2"},
                                                 {"error", "reverted"},
                                                 {"calls", Json::array({Json{{"type", "CALL"}, {"to", "0xc"}, {"value", "0x3"}}})}},
                                            Json{{"type", "DELEGATECALL"}, {"to", "0xd"}, {"value", "0x4"}},
                                            Json{{"type", "CALL"}, {"to", "0xe"}}, 7,
                                            Json{{"type", "CALL"}, {"to", "0xf"}, {"value", "0x6"}}})}};
    const auto moves = ChainRpc::movesOf(trace);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].to, QStringLiteral("0xa"));
    EXPECT_EQ(moves[1].value, BigInt(6));
    Json failed = trace;
    failed["error"] = "out of gas";
    // An error on the outermost frame undoes the whole transaction, so even the inner calls that
    // succeeded moved nothing.
    EXPECT_TRUE(ChainRpc::movesOf(failed).empty());
    Json wide{{"type", "CALL"}, {"to", "0xa"}, {"value", "0x1"}, {"calls", Json::array()}};
    for (int i = 0; i < 6000; ++i)
        wide["calls"].push_back(Json{{"type", "CALL"}, {"to", "0xa"}, {"value", "0x1"}});
    // Each frame here moves 1, so moves and frames are equal in number: the root and 4,999 of its
    // 6,000 children.
    EXPECT_EQ(ChainRpc::movesOf(wide).size(), 5000u); // the walk stops after 5,000 frames
}

} // namespace
} // namespace quorvel::wallet
