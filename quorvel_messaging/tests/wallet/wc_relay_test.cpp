/*
 * Runs the relay client against a fake relay on loopback and checks what it sends, delivers and
 * reports. The fake records each frame it gets and replies through a replaceable function, so a
 * test can script results, errors or silence. Requests are either awaited directly or set aside in
 * a shared record while the test moves a clock or closes the socket. Failures are compared as
 * "code: sentence" text. Waiting goes through pumpUntil or waitFor, because both ends live in the
 * same process and need the event loop to run.
 */
#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/tests/relay_choice/relay_fakes.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/wallet/wc/wc_relay.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::Json;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

// The id is 32 lower-case hex digits; the last test shows that its upper-case form does not count
// as ready.
const QString kWcProject = QStringLiteral("0123456789abcdef0123456789abcdef");

// A WalletConnect relay on loopback: answers each request as `answer` says
// (none: stays silent) and can call the client itself.
class WcFakeRelay {
public:
    using Answer = std::function<std::optional<Json>(const QString &method, const Json &params)>;

    WcFakeRelay()
        : door([this](stelvane::web::WebSocket *ws) {
              // The socket is also the context object, so the handler goes away with it and the
              // captured pointer is not used after that.
              QObject::connect(ws, &stelvane::web::WebSocket::textReceived, ws, [this, ws](const QString &text) {
                  const Json m = Json::parse(text.toStdString());
                  // Recorded before replying, so a request left unanswered is still counted, and
                  // so are the client's answers to calls made by the relay.
                  frames.push_back(m);
                  // A frame without a method is the client's answer to a call; replying to it
                  // would be wrong in JSON-RPC.
                  if (!m.contains("method"))
                      return;
                  const QString method = QString::fromStdString(m["method"].get<std::string>());
                  if (const auto result = answer(method, m["params"])) {
                      Json reply{{"id", m["id"]}, {"jsonrpc", "2.0"}};
                      // A scripted object with an "error" member is sent as a JSON-RPC error
                      // instead of a result.
                      if (result->is_object() && result->contains("error"))
                          reply["error"] = (*result)["error"];
                      else
                          reply["result"] = *result;
                      ws->sendText(QString::fromStdString(reply.dump()));
                  }
              });
          }) {
        // The default replies put "sub-" or "batch-" before the topic, so a subscription id shows
        // which request produced it.
        answer = [](const QString &method, const Json &params) -> std::optional<Json> {
            if (method == "irn_subscribe")
                return Json("sub-" + params["topic"].get<std::string>());
            if (method == "irn_batchSubscribe") {
                Json ids = Json::array();
                for (const auto &t : params["topics"])
                    ids.push_back("batch-" + t.get<std::string>());
                return ids;
            }
            if (method == "irn_batchFetchMessages")
                return Json{{"messages", Json::array()}, {"hasMore", false}};
            return Json(true);
        };
    }

    WcRelayConfig config() const {
        return {kWcProject, QStringLiteral("ws://127.0.0.1:%1/").arg(door.port()), QStringLiteral("wc-2/test"), {}};
    }
    // The newest socket, which after a reconnect is the live one; null before the first
    // connection.
    stelvane::web::WebSocket *socket() const { return door.sockets.empty() ? nullptr : door.sockets.back().data(); }
    std::vector<QString> methods() const {
        std::vector<QString> out;
        for (const auto &f : frames)
            if (f.contains("method"))
                out.push_back(QString::fromStdString(f["method"].get<std::string>()));
        return out;
    }
    void call(const QString &raw) { socket()->sendText(raw); }
    // The id is pasted in as raw text, so a test can send a number too long for 64 bits, or a
    // quoted string, that a Json integer could not carry.
    static QString subscription(const QString &topic, const QString &message, const QString &id = "1700000000000000") {
        Json data{{"topic", topic.toStdString()}, {"message", message.toStdString()}, {"tag", 1100}};
        return QStringLiteral("{\"id\":%1,\"jsonrpc\":\"2.0\",\"method\":\"irn_subscription\",\"params\":{\"id\":\"s\","
                              "\"data\":%2}}")
            .arg(id, QString::fromStdString(data.dump()));
    }

    quorvel::testing::FakeDoor door;
    Answer answer;
    std::vector<Json> frames;
};

struct WcRelayRun {
    bool done = false;
    std::exception_ptr error;
};

// Starts a task without waiting for it and returns a record of how it ended. The inner lambda
// captures nothing and takes the record and the task as parameters, so they live in the
// coroutine's own frame after this function returns.
std::shared_ptr<WcRelayRun> wcRelayAside(QCoro::Task<void> task) {
    auto run = std::make_shared<WcRelayRun>();
    auto body = [](std::shared_ptr<WcRelayRun> r, QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            r->error = std::current_exception();
        }
        // Set last, so once done is true the error is final.
        r->done = true;
    };
    auto running = body(run, std::move(task));
    Q_UNUSED(running);
    return run;
}

// Reads the outcome of a run set aside. A run still in progress also reads "no error", so wait for
// done first.
QString wcRelaySentence(const std::shared_ptr<WcRelayRun> &run) {
    try {
        if (run->error)
            std::rethrow_exception(run->error);
    } catch (const WcRelayError &e) {
        return e.code() + QStringLiteral(": ") + e.sentence();
    }
    return QStringLiteral("no error");
}

// Waits for the task and gives its failure in the same form. An exception other than WcRelayError
// escapes and fails the test.
QString wcRelayFailure(QCoro::Task<void> task) {
    try {
        waitFor(std::move(task));
    } catch (const WcRelayError &e) {
        return e.code() + QStringLiteral(": ") + e.sentence();
    }
    return QStringLiteral("no error");
}

TEST(WcRelay, SubscribingDialsOnceAndTheTopicRidesInTheBatch) {
    WcFakeRelay fake;
    Tunnel way;
    WcRelay relay(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    std::vector<bool> lines;
    relay.onLine = [&](bool up) { lines.push_back(up); };
    // Both calls start before either is awaited, so they overlap while there is no link yet. They
    // must share one dial, and t1 goes out in the batch sent on connecting, without an
    // irn_subscribe of its own.
    auto first = relay.subscribe(QStringLiteral("t1"));
    auto second = relay.connect();
    waitFor(std::move(first));
    waitFor(std::move(second));
    ASSERT_EQ(fake.door.paths.size(), 1u);
    EXPECT_EQ(fake.methods(), std::vector<QString>{"irn_batchSubscribe"});
    EXPECT_EQ(relay.subscriptionOf("t1"), QStringLiteral("batch-t1"));
    EXPECT_EQ(lines, std::vector<bool>{true});

    // The address carries the token, the project and the agent.
    const QUrlQuery query(QUrl(fake.door.paths[0]).query());
    EXPECT_TRUE(fake.door.paths[0].startsWith("/?auth="));
    EXPECT_EQ(query.queryItemValue("projectId", QUrl::FullyDecoded), kWcProject);
    EXPECT_EQ(query.queryItemValue("ua", QUrl::FullyDecoded), "wc-2/test");
    EXPECT_EQ(query.queryItemValue("auth", QUrl::FullyDecoded).count('.'), 2);

    // Ids are 16 digits or more and rise.
    ASSERT_EQ(fake.frames.size(), 1u);
    EXPECT_GE(QString::number(fake.frames[0]["id"].get<qint64>()).size(), 16);
    // With the link already up, a new topic is subscribed by its own request, hence the "sub-" id
    // below.
    waitFor(relay.subscribe(QStringLiteral("t2")));
    EXPECT_EQ(fake.methods().back(), "irn_subscribe");
    EXPECT_GT(fake.frames.back()["id"].get<qint64>(), fake.frames[0]["id"].get<qint64>());
    EXPECT_EQ(relay.subscriptionOf("t2"), QStringLiteral("sub-t2"));
}

TEST(WcRelay, ADroppedLinkSubscribesEveryTopicAgainInOrder) {
    WcFakeRelay fake;
    Tunnel way;
    WcRelay relay(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    std::vector<bool> lines;
    relay.onLine = [&](bool up) { lines.push_back(up); };
    // The topics are added out of alphabetical order, so the check below tells insertion order
    // from sorted order.
    waitFor(relay.subscribe(QStringLiteral("b")));
    waitFor(relay.subscribe(QStringLiteral("a")));
    waitFor(relay.subscribe(QStringLiteral("c")));
    fake.socket()->close();
    ASSERT_TRUE(pumpUntil([&] { return !relay.linked(); }));
    // The subscription ids belong to the lost link and are forgotten, while the list of topics
    // stays for the next one.
    EXPECT_EQ(relay.subscriptionOf("a"), QString());
    EXPECT_EQ(relay.topics(), (QStringList{"b", "a", "c"}));
    fake.frames.clear();
    waitFor(relay.connect());
    ASSERT_EQ(fake.methods(), std::vector<QString>{"irn_batchSubscribe"});
    EXPECT_EQ(fake.frames[0]["params"]["topics"], (Json{"b", "a", "c"}));
    EXPECT_EQ(relay.subscriptionOf("c"), QStringLiteral("batch-c"));
    EXPECT_EQ(lines, (std::vector<bool>{true, false, true}));

    // An unsubscribed topic is not subscribed again.
    waitFor(relay.unsubscribe(QStringLiteral("a")));
    // The id sent is the one from the new link, "batch-a", not the "sub-a" of the dropped one.
    EXPECT_EQ(fake.frames.back()["params"], (Json{{"topic", "a"}, {"id", "batch-a"}}));
    relay.hangUp();
    fake.frames.clear();
    waitFor(relay.connect());
    EXPECT_EQ(fake.frames[0]["params"]["topics"], (Json{"b", "c"}));
}

TEST(WcRelay, RelayCallsAreAnsweredAndEachMessageDeliveredOnce) {
    WcFakeRelay fake;
    Tunnel way;
    WcRelay relay(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    std::vector<WcDelivery> got;
    QObject::connect(&relay, &WcRelay::delivered, [&](const WcDelivery &d) { got.push_back(d); });
    waitFor(relay.subscribe(QStringLiteral("t1")));

    // A 20-digit id is written back as it came; a text id as a text.
    fake.call(WcFakeRelay::subscription("t1", "m1", "12345678901234567890123"));
    fake.call(WcFakeRelay::subscription("t1", "m1", "\"abc\""));
    fake.call(WcFakeRelay::subscription("other", "m9"));
    fake.call(QStringLiteral("not json"));
    // Four frames: the batch subscription, then an answer to each of the three calls. Index 2 is
    // therefore the answer to "abc".
    ASSERT_TRUE(pumpUntil([&] { return fake.frames.size() >= 4; }));
    const auto answered = [&](int i) { return fake.frames[size_t(i)].dump(); };
    EXPECT_EQ(answered(2), R"({"id":"abc","jsonrpc":"2.0","result":true})");
    // Three calls, one delivery: the second repeats m1 on the same topic, and "other" is not
    // subscribed, though both are answered.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].topic, "t1");
    EXPECT_EQ(got[0].message, "m1");

    // The same text through a fetch is not handed on again; the 401st
    // distinct message pushes the oldest key out.
    fake.answer = [&](const QString &method, const Json &) -> std::optional<Json> {
        if (method != "irn_batchFetchMessages")
            return Json(true);
        Json messages = Json::array();
        for (int i = 1; i <= 401; ++i)
            messages.push_back({{"topic", "t1"}, {"message", "m" + std::to_string(i)}, {"tag", 1}});
        return Json{{"messages", messages}, {"hasMore", false}};
    };
    waitFor(relay.fetch());
    // m1 was already delivered, so the fetch adds m2 to m401: 1 + 400 = 401.
    EXPECT_EQ(got.size(), 401u);
    EXPECT_EQ(got.back().message, "m401");
    // With 400 keys remembered, m401 has displaced m1. So m1 counts as new and becomes delivery
    // 402, while m401 is still known and must stay silent.
    fake.call(WcFakeRelay::subscription("t1", "m1"));
    fake.call(WcFakeRelay::subscription("t1", "m401"));
    ASSERT_TRUE(pumpUntil([&] { return got.size() >= 402; }));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return got.size() > 402; }));
    EXPECT_EQ(got.back().message, "m1");
}

TEST(WcRelay, ALongIdIsEchoedDigitForDigit) {
    WcFakeRelay fake;
    Tunnel way;
    WcRelay relay(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    waitFor(relay.connect());
    std::vector<QString> raw;
    // Listens to the raw text because the fake parses its frames: this id is above the 64-bit
    // range and would lose digits as a floating-point number. It also shows that a call for an
    // unsubscribed topic is answered.
    QObject::connect(fake.socket(), &stelvane::web::WebSocket::textReceived,
                     [&](const QString &text) { raw.push_back(text); });
    fake.call(WcFakeRelay::subscription("t1", "m1", "98765432109876543210"));
    ASSERT_TRUE(pumpUntil([&] { return !raw.empty(); }));
    EXPECT_EQ(raw[0], R"({"id":98765432109876543210,"jsonrpc":"2.0","result":true})");
}

TEST(WcRelay, AnUnansweredRequestEndsTheLinkForEveryWaiter) {
    stelvane::FakeClock clock;
    WcFakeRelay fake;
    Tunnel way;
    WcRelay relay(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    waitFor(relay.connect());
    fake.answer = [](const QString &, const Json &) -> std::optional<Json> { return std::nullopt; };
    auto first = wcRelayAside(relay.publish("t", "m", 1100, 300));
    // connect() without topics sends no request, so the publish is the first frame.
    ASSERT_TRUE(pumpUntil([&] { return fake.frames.size() == 1; }));
    // The limit is 15 seconds per request. The first is sent at 0 and the second at 10000 ms; at
    // 14999 the first still waits, and at 15000 it times out.
    clock.advance(10000);
    auto second = wcRelayAside(relay.publish("t", "m2", 1100, 300));
    ASSERT_TRUE(pumpUntil([&] { return fake.frames.size() == 2; }));
    clock.advance(4999);
    EXPECT_FALSE(first->done);
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(wcRelaySentence(first), "timeout: WalletConnect's relay didn't answer. Try again.");
    // The second has waited just 5 seconds. It fails because the timeout takes the link down, so
    // it reports "offline" and not "timeout".
    EXPECT_EQ(wcRelaySentence(second),
              "offline: Couldn't reach WalletConnect's relay. Check your connection and try again.");
    EXPECT_FALSE(relay.linked());
}

TEST(WcRelay, ARefusingCloseNamesItsCode) {
    WcFakeRelay fake;
    Tunnel way;
    WcRelay relay(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    waitFor(relay.connect());
    fake.answer = [](const QString &, const Json &) -> std::optional<Json> { return std::nullopt; };
    auto waiting = wcRelayAside(relay.publish("t", "m", 1100, 300));
    ASSERT_TRUE(pumpUntil([&] { return fake.frames.size() == 1; }));
    // The close code must reach the publish still waiting, as a refusal that names it.
    fake.socket()->close(4010);
    ASSERT_TRUE(pumpUntil([&] { return waiting->done; }));
    EXPECT_EQ(wcRelaySentence(waiting), "refused: WalletConnect's relay refused this build of Stelvane (code 4010).");
}

TEST(WcRelay, AnswersOtherThanTrueOrAnErrorFailThePublish) {
    WcFakeRelay fake;
    Tunnel way;
    WcRelay relay(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    // Success is the JSON value true and nothing looser: false, null and the string "true" fail.
    // An error's numeric code becomes the text code, and an empty error object falls back to
    // "error" with a general sentence.
    const std::vector<std::pair<Json, QString>> cases{
        {Json(false), "refused: WalletConnect's relay didn't take the message."},
        {Json(nullptr), "refused: WalletConnect's relay didn't take the message."},
        {Json("true"), "refused: WalletConnect's relay didn't take the message."},
        {Json{{"error", {{"code", -32000}, {"message", "Too many."}}}}, "-32000: Too many."},
        {Json{{"error", Json::object()}}, "error: WalletConnect's relay refused that."},
        {Json(true), "no error"},
    };
    for (const auto &[result, expected] : cases) {
        // The reply is copied into the function, which stays installed in the fake after this loop
        // step ends.
        fake.answer = [r = result](const QString &, const Json &) -> std::optional<Json> { return r; };
        EXPECT_EQ(wcRelayFailure(relay.publish("t", "m", 1100, 300)), expected) << result.dump();
    }
    const Json params = fake.frames.back()["params"];
    // Compared as text, so the order of the members counts too. Note that publish() takes the tag
    // before the lifetime.
    EXPECT_EQ(params.dump(), R"({"topic":"t","message":"m","ttl":300,"prompt":false,"tag":1100})");
}

TEST(WcRelay, FetchingStopsAfterEightBatchesOrARelayError) {
    WcFakeRelay fake;
    Tunnel way;
    WcRelay relay(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    waitFor(relay.fetch()); // no topics: nothing is dialled
    EXPECT_TRUE(fake.door.paths.empty());
    waitFor(relay.subscribe(QStringLiteral("t1")));
    int batches = 0;
    fake.answer = [&](const QString &method, const Json &) -> std::optional<Json> {
        if (method != "irn_batchFetchMessages")
            return Json(true);
        ++batches;
        // This relay claims there is more each time, so the limit of eight batches is what ends
        // the fetch.
        return Json{{"messages", Json::array()}, {"hasMore", true}};
    };
    waitFor(relay.fetch());
    EXPECT_EQ(batches, 8);
    fake.answer = [](const QString &, const Json &) -> std::optional<Json> {
        return Json{{"error", {{"code", 5000}, {"message", "no"}}}};
    };
    // An error from the relay ends the fetch quietly; the caller sees no failure.
    EXPECT_EQ(wcRelayFailure(relay.fetch()), "no error");
}

TEST(WcRelay, DialFailuresSayWhy) {
    // Not set up: nothing is dialled.
    int dials = 0;
    WcRelay idle({QString(), "ws://127.0.0.1:1", "wc-2/test", {}}, QByteArray(32, '\x07'),
                 [&](QString) -> QCoro::Task<HubLink *> {
                     // Counts dials, to prove that an empty project id is refused before the
                     // network is touched, for connect() and publish() alike.
                     ++dials;
                     co_return nullptr;
                 });
    EXPECT_EQ(wcRelayFailure(idle.connect()), "not_set_up: Wallet connections aren't set up in this build of Stelvane.");
    EXPECT_EQ(wcRelayFailure(idle.publish("t", "m", 1, 1)),
              "not_set_up: Wallet connections aren't set up in this build of Stelvane.");
    EXPECT_EQ(dials, 0);

    WcFakeRelay fake;
    // The fake turns the connection away with status 401, which must read as a refusal and not as
    // being offline.
    fake.door.refuseWith = 401;
    Tunnel way;
    WcRelay turned(fake.config(), QByteArray(32, '\x07'), hub_link::dialVia(way));
    EXPECT_EQ(wcRelayFailure(turned.connect()),
              "refused: WalletConnect's relay turned this build of Stelvane away. Its project id may be wrong, or not "
              "allowed for this app.");

    WcRelayConfig gone = fake.config();
    // Nothing is expected to listen on this port, so the connection itself fails and the sentence
    // speaks of the network.
    gone.relayUrl = "ws://127.0.0.1:1";
    WcRelay away(gone, QByteArray(32, '\x07'), hub_link::dialVia(way));
    EXPECT_EQ(wcRelayFailure(away.connect()),
              "offline: Couldn't reach WalletConnect's relay. Check your connection and try again.");
}

TEST(WcRelayConfig, AddressEncodesEachPair) {
    WcRelayConfig c{kWcProject, "wss://relay.example/", "wc-2/stelvane-cpp-1.0.0/windows/windows",
                    {{"origin", "a b&c"}}};
    // Values are form-encoded: "/" becomes %2F, a space becomes "+" and "&" becomes %26, so "a
    // b&c" cannot split into two pairs. Extra pairs follow the fixed three.
    EXPECT_EQ(c.address("t.o.k"), "wss://relay.example/?auth=t.o.k&projectId=" + kWcProject +
                                      "&ua=wc-2%2Fstelvane-cpp-1.0.0%2Fwindows%2Fwindows&origin=a+b%26c");
    EXPECT_TRUE(c.ready());
    c.projectId = kWcProject.toUpper();
    EXPECT_FALSE(c.ready());
}

} // namespace
} // namespace quorvel::wallet
