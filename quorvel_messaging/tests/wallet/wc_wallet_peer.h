/*
 * Each text from the client enters at _heard, which logs the relay call, updates the subscriptions
 * and answers it. Publishes go on to _published, which opens them with the pairing or session key
 * and passes proposals to _proposed and requests to the test's answer function. A test calls
 * scan() first to learn the pairing key; answering the proposal then derives the session key,
 * which settle(), reply() and hold() seal with. The coroutine helpers at the end let client code
 * run while the test drives the wallet.
 */
#pragma once

// A WalletConnect relay on loopback with a scripted outside wallet behind
// it: the wallet reads what the client publishes on the topics it knows,
// pairs, settles a session and answers requests as the test says.

#include "quorvel_messaging/tests/relay_choice/relay_fakes.h"
#include "quorvel_messaging/wallet/wc/curve25519.h"
#include "quorvel_messaging/wallet/wc/wc_crypto.h"
#include "quorvel_messaging/wallet/wc/wc_relay.h"
#include "stelvane_base/json.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace quorvel::wallet::wc_fakes {

// A frame published on a topic whose key is not yet known keeps a null body. The raw params are
// stored so that scan() can open it later.
struct PeerFrame {
    QString topic;
    stelvane::Json body; // opened, when the peer holds the topic's key
    qint64 tag = 0;
    qint64 ttl = 0;
    bool prompt = false;
    stelvane::Json params; // as published
};

class WcWalletPeer {
public:
    using Json = stelvane::Json;
    // An answer to a session request: {"result": …} or {"error": …}; none
    // keeps the wallet silent.
    using Answer = std::function<std::optional<Json>(const QString &method, const Json &params)>;

    // The handler keeps a pointer to this object, so the peer has to stay where it was built while
    // sockets are open.
    WcWalletPeer()
        : door([this](stelvane::web::WebSocket *ws) {
              QObject::connect(ws, &stelvane::web::WebSocket::textReceived, ws,
                               [this, ws](const QString &text) { _heard(ws, text); });
          }) {}

    WcRelayConfig config() const {
        return {QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("ws://127.0.0.1:%1/").arg(door.port()),
                QStringLiteral("wc-2/test"), {}};
    }

    // Reads the pairing key and topic from a "wc:" link, as a wallet app does.
    void scan(const QString &uri) {
        // The key travels in the link's query as hex and is turned back into bytes.
        const QUrlQuery q(QUrl(uri).query());
        pairingKey = WcCrypto::unhex(q.queryItemValue(QStringLiteral("symKey")));
        // Skips the three characters of "wc:" and takes the 64 hex digits of the topic behind
        // them.
        pairingTopic = uri.mid(3, 64);
        // The proposal went out before the link was shown: fetch it now.
        auto held = std::move(published);
        // _published appends to this same vector, so the old frames are moved out and replayed
        // from there. Looping over the member itself would invalidate the iteration.
        published.clear();
        for (const auto &f : held)
            _published(f.topic, f.params);
    }

    // The session the wallet settles once it answered the proposal.
    Json namespaces = Json{{"eip155",
                            {{"accounts", Json::array({"eip155:143:0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"})},
                             {"methods", Json::array({"eth_sendTransaction", "personal_sign"})},
                             {"events", Json::array({"accountsChanged"})}}}};
    // While unset, settle() leaves the expiry out of its params altogether.
    std::optional<qint64> expiry;
    QString name = QStringLiteral("Rabby");
    // When false, a proposal is still recorded in the published frames but gets no reply.
    bool answersProposal = true;
    // Takes precedence over responderKey: with both set, the proposal is answered with this error.
    std::optional<Json> proposalError;
    // Sent word for word in the answer. No session key is derived in that case, so settle() has no
    // new session to use.
    std::optional<QString> responderKey; // in place of the wallet's own
    // Silent by default; a test can read the request's id from requests() and call reply() later.
    Answer answer = [](const QString &, const Json &) -> std::optional<Json> { return std::nullopt; };

    // Sends a message sealed with the key on a topic, as the relay delivers it.
    void deliver(const QString &topic, const QByteArray &key, const Json &body) {
        deliverRaw(topic, WcCrypto::seal(key, QString::fromStdString(body.dump())));
    }
    // Takes the message as it stands, so a test can also deliver text that was not sealed
    // properly. Without a connection nothing is sent, though the id counter still moves on.
    void deliverRaw(const QString &topic, const QString &message) {
        Json data{{"topic", topic.toStdString()}, {"message", message.toStdString()}, {"tag", 1108}};
        Json m{{"id", ++_relayIds}, {"jsonrpc", "2.0"}, {"method", "irn_subscription"},
               {"params", {{"id", "sub"}, {"data", data}}}};
        if (auto *ws = socket())
            ws->sendText(QString::fromStdString(m.dump()));
    }
    // Answers a request of the client on the session topic.
    void reply(qint64 id, const Json &outcome) {
        // The outcome's own keys are copied beside the id, so "result" or "error" lands at the top
        // level, as JSON-RPC wants it. The proposal must have been answered before, since the
        // session key seals the reply.
        Json body{{"id", id}, {"jsonrpc", "2.0"}};
        for (auto it = outcome.begin(); it != outcome.end(); ++it)
            body[it.key()] = it.value();
        deliver(sessionTopic, sessionKey, body);
    }

    stelvane::web::WebSocket *socket() const { return door.sockets.empty() ? nullptr : door.sockets.back().data(); }
    std::vector<PeerFrame> on(const QString &topic) const {
        std::vector<PeerFrame> out;
        for (const auto &f : published)
            if (f.topic == topic)
                out.push_back(f);
        return out;
    }
    // Finds only requests the wallet could open. The object check comes first because value()
    // throws on a JSON value that is not an object.
    std::vector<Json> requests(const QString &method) const {
        std::vector<Json> out;
        for (const auto &f : published)
            if (f.body.is_object() && f.body.value("method", "") == "wc_sessionRequest" &&
                f.body["params"]["request"].value("method", "") == method.toStdString())
                out.push_back(f.body);
        return out;
    }
    // Counts calls as they were asked, so a publish the relay refused is included.
    int count(const QString &relayMethod, const QString &topic) const {
        int n = 0;
        for (const auto &[m, t] : asked)
            n += m == relayMethod && t == topic;
        return n;
    }
    bool subscribed(const QString &topic) const { return subscriptions.contains(topic); }

    quorvel::testing::FakeDoor door;
    QByteArray pairingKey;
    QString pairingTopic;
    QByteArray sessionKey;
    QString sessionTopic;
    // Fixed, so the wallet has the same public key in each run.
    QByteArray privateKey = QByteArray(32, '\x5a');
    std::vector<PeerFrame> published;
    std::vector<std::pair<QString, QString>> asked; // relay method, topic
    QSet<QString> subscriptions;
    // The client gets an error for each publish, and the wallet behind the relay never sees the
    // message.
    bool refusePublish = false;
    Json held = Json::array(); // what the relay kept while the client was away

    // An answer the wallet gave while the client was away.
    void hold(qint64 id, const Json &outcome) {
        // Sealed at once with the current session key, then kept until the client's next batch
        // fetch collects it.
        Json body{{"id", id}, {"jsonrpc", "2.0"}};
        for (auto it = outcome.begin(); it != outcome.end(); ++it)
            body[it.key()] = it.value();
        held.push_back(Json{{"topic", sessionTopic.toStdString()},
                            {"message", WcCrypto::seal(sessionKey, QString::fromStdString(body.dump())).toStdString()}});
    }

private:
    void _heard(stelvane::web::WebSocket *ws, const QString &text) {
        const Json m = Json::parse(text.toStdString(), nullptr, false);
        // Text that is not JSON parses to a discarded value, which is no object. The client's
        // acknowledgements of deliveries carry no method and stop here too.
        if (!m.is_object() || !m.contains("method"))
            return;
        const std::string method = m["method"].get<std::string>();
        const Json &params = m["params"];
        const QString topic = QString::fromStdString(params.value("topic", ""));
        // Logged before the call is handled, so refused and unknown calls are counted as well.
        asked.emplace_back(QString::fromStdString(method), topic);
        Json result = true;
        if (method == "irn_subscribe") {
            subscriptions.insert(topic);
            result = "sub-" + topic.toStdString();
        } else if (method == "irn_batchSubscribe") {
            // One subscription id for each topic, in the order the client listed them.
            result = Json::array();
            for (const auto &t : params["topics"]) {
                subscriptions.insert(QString::fromStdString(t.get<std::string>()));
                result.push_back("batch-" + t.get<std::string>());
            }
        } else if (method == "irn_unsubscribe") {
            subscriptions.remove(topic);
        } else if (method == "irn_batchFetchMessages") {
            // Everything goes out as a single page and the store is emptied, so a second fetch
            // returns nothing.
            result = Json{{"messages", held}, {"hasMore", false}};
            held = Json::array();
        } else if (method == "irn_publish" && refusePublish) {
            // Echoes the request's id so the client can match the error, and returns before the
            // message reaches _published.
            Json reply{{"id", m["id"]}, {"jsonrpc", "2.0"}, {"error", {{"code", -32000}, {"message", "No."}}}};
            ws->sendText(QString::fromStdString(reply.dump()));
            return;
        }
        // The relay's acknowledgement goes out before the wallet acts, so the client sees its
        // publish accepted ahead of any answer to it.
        ws->sendText(QString::fromStdString(Json{{"id", m["id"]}, {"jsonrpc", "2.0"}, {"result", result}}.dump()));
        if (method == "irn_publish")
            _published(topic, params);
    }

    void _published(const QString &topic, const Json &params) {
        PeerFrame f{topic, Json(), params.value("tag", qint64(0)), params.value("ttl", qint64(0)),
                    params.value("prompt", false), params};
        const QString message = QString::fromStdString(params.value("message", ""));
        std::optional<QByteArray> key;
        // The emptiness checks keep a topic that is not set yet from matching a publish without a
        // topic.
        if (!pairingTopic.isEmpty() && topic == pairingTopic)
            key = pairingKey;
        else if (!sessionTopic.isEmpty() && topic == sessionTopic)
            key = sessionKey;
        // Without a key the body stays null, but the frame is recorded all the same.
        if (key) {
            try {
                f.body = Json::parse(WcCrypto::open(message, std::nullopt, *key).toStdString(), nullptr, false);
            } catch (const stelvane::crypto::CryptoError &e) {
                ADD_FAILURE() << "the client sealed a message the wallet cannot open: " << e.sentence().toStdString();
            }
        }
        // Recorded before the wallet reacts, so a frame is already listed when its answer goes
        // out.
        published.push_back(f);
        if (!f.body.is_object() || !f.body.contains("method"))
            return;
        const std::string method = f.body["method"].get<std::string>();
        if (method == "wc_sessionPropose")
            _proposed(f.body);
        else if (method == "wc_sessionRequest")
            if (const auto outcome = answer(QString::fromStdString(f.body["params"]["request"]["method"]),
                                            f.body["params"]["request"]["params"]))
                reply(f.body["id"].get<qint64>(), *outcome);
    }

    // Three outcomes in order: an error, a foreign responder key, or a real key agreement that
    // opens the session.
    void _proposed(const Json &propose) {
        if (!answersProposal)
            return;
        Json answer{{"id", propose["id"]}, {"jsonrpc", "2.0"}};
        if (proposalError) {
            answer["error"] = *proposalError;
            deliver(pairingTopic, pairingKey, answer);
            return;
        }
        const QByteArray proposer =
            WcCrypto::unhex(QString::fromStdString(propose["params"]["proposer"]["publicKey"].get<std::string>()));
        answer["result"] =
            Json{{"relay", {{"protocol", "irn"}}},
                 {"responderPublicKey", responderKey.value_or(WcCrypto::hex(X25519::publicKey(privateKey))).toStdString()}};
        if (responderKey) {
            deliver(pairingTopic, pairingKey, answer);
            return;
        }
        // Both sides reach the same key from their own private key and the other's public key, and
        // the topic follows from it. They are set before the answer leaves, so the first message
        // on the session topic can be opened.
        sessionKey = WcCrypto::deriveSymKey(privateKey, proposer);
        sessionTopic = WcCrypto::topicOf(sessionKey);
        deliver(pairingTopic, pairingKey, answer);
    }

public:
    // The wallet settles once the client listens on the session topic.
    void settle() {
        // Needs the session key that _proposed derived. The controller's key is a filler of 64
        // letters, not the wallet's public key.
        Json params{{"relay", {{"protocol", "irn"}}},
                    {"namespaces", namespaces},
                    {"controller", {{"publicKey", std::string(64, 'b')},
                                    {"metadata", {{"name", name.toStdString()}, {"url", "https://rabby.io"}}}}}};
        if (expiry)
            params["expiry"] = *expiry;
        deliver(sessionTopic, sessionKey,
                Json{{"id", 1700000000000001}, {"jsonrpc", "2.0"}, {"method", "wc_sessionSettle"}, {"params", params}});
    }

private:
    // Raised before use, so the first delivery carries 1700000000000001. The settle request has
    // the same number inside its sealed body, which does not clash because the relay's envelope
    // and the session count separately.
    qint64 _relayIds = 1700000000000000;
};

// A task run to its end beside the test, its outcome kept.
template <typename T>
struct Run {
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
    // The failure's type and sentence, "" while none.
    template <typename E>
    std::optional<E> failure() const {
        // Rethrows the kept exception to test its type. An empty result means either no failure or
        // one of another type, so it does not prove success.
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
        return std::nullopt;
    }
};

// Run keeps its value in an optional, which cannot hold void, so a task without a result is made
// to yield true. Exceptions pass through unchanged.
inline QCoro::Task<bool> finished(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}

template <typename T>
std::shared_ptr<Run<T>> aside(QCoro::Task<T> task) {
    auto run = std::make_shared<Run<T>>();
    // The run and the task are parameters, not captures: parameters are kept in the coroutine's
    // frame, while captures would go with the lambda when aside() returns.
    auto body = [](std::shared_ptr<Run<T>> r, QCoro::Task<T> t) -> QCoro::Task<void> {
        try {
            r->value.emplace(co_await std::move(t));
        } catch (...) {
            r->error = std::current_exception();
        }
        // Set last on both paths, so whoever sees it finds the value or the error already in
        // place.
        r->done = true;
    };
    auto running = body(run, std::move(task));
    // Dropping the handle does not stop the coroutine: QCoro lets it run on, and the shared Run
    // holds its outcome.
    Q_UNUSED(running);
    return run;
}

} // namespace quorvel::wallet::wc_fakes
