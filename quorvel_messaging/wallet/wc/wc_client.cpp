/*
 * Connects the app to a wallet over a relay and keeps the session going: connect() publishes a
 * sealed proposal on a pairing topic, the wallet's answer yields the session key, and its
 * settlement on the session topic becomes _session. Incoming messages enter through _deliver,
 * which routes them by topic to the pairing, settling or session handler. request() parks an
 * answer in _waiting under its id and _heardSession completes it, while ids in _extensions mark
 * the client's own extension requests. A session must exist, by pairing or restore(), before
 * request() can send. Coroutines hold a QPointer to the client and check it after suspending,
 * because the client may be destroyed meanwhile.
 */
#include "quorvel_messaging/wallet/wc/wc_client.h"

#include "quorvel_messaging/wallet/wc/curve25519.h"
#include "quorvel_messaging/wallet/wc/wc_crypto.h"
#include "quorvel_messaging/wallet/wc/wc_pairing.h"
#include "quorvel_messaging/wallet/wc/wc_relay.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

const QString kTopic = QStringLiteral("wallet");

constexpr qint64 kPairingMs = 300000;
// 330 s, thirty more than the 300 s lifetime request() writes into a request, so an answer sent at
// the last moment can still arrive before the local wait gives up.
constexpr qint64 kAnswerMs = 330000;
constexpr qint64 kFetchAfterMs = 3000;
constexpr int64_t kWeek = 604800;
// 400 days in seconds; a settlement asking for this much or more gets kWeek instead.
constexpr int64_t kMostExpiry = 34560000;
// Half of kWeek: with an expiry a week away, attend() starts asking for more once under 3.5 days
// remain.
constexpr int64_t kExtendBelow = 302400;
constexpr int64_t kExtendEvery = 3600;

const QString kRefused = QStringLiteral("The wallet refused.");

// Builds the JSON-RPC 2.0 envelope; the id is what _heardSession or _heardPairing later matches
// the answer by.
Json requestBody(qint64 id, const char *method, Json params) {
    Json out = Json::object();
    out["id"] = id;
    out["jsonrpc"] = "2.0";
    out["method"] = method;
    out["params"] = std::move(params);
    return out;
}

Json deleteParams() { return Json{{"code", 6000}, {"message", "User disconnected."}}; }

// The opened message when it is a JSON object; anything else is dropped.
std::optional<Json> opened(const QString &message, const QByteArray &key,
                           const std::optional<QByteArray> &privateKey = std::nullopt) {
    QString text;
    try {
        // The private key is passed for pairing answers alone; session messages open with the
        // symmetric key. A CryptoError ends here, so a message that can't be opened doesn't
        // disturb the relay's delivery signal.
        text = WcCrypto::open(message, privateKey, key);
    } catch (const stelvane::crypto::CryptoError &e) {
        stelvane::devLog(kTopic, QStringLiteral("a message that did not open: ") + e.sentence());
        return std::nullopt;
    }
    auto parsed = stelvane::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

// Gives null for a missing key and for a non-object, so lookups can be nested: with no "event" in
// params, the "data" lookup on it is simply null too. An absent key and an explicit null look the
// same to callers.
Json field(const Json &object, const char *key) {
    if (!object.is_object())
        return Json();
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

// An explicit "error": null counts as no error. An error that isn't an object still counts, as
// code 0 with the kRefused words.
std::optional<WcError> errorIn(const Json &message) {
    const Json error = field(message, "error");
    if (error.is_null())
        return std::nullopt;
    return WcError::of(error);
}

// Cuts at the last colon: "eip155:1:0xabc" gives "eip155:1". Without a colon the index is -1 and
// left() returns the whole string.
QString chainOfAccount(const QString &account) { return account.left(account.lastIndexOf(QLatin1Char(':'))); }

// Arguments are taken by value because callers may discard the task, and the coroutine frame must
// then own them. A relay failure is logged and goes no further, so callers can't learn from it
// whether the message went out.
QCoro::Task<void> publishQuietly(QPointer<WcRelay> relay, QString topic, QString sealed, qint64 tag, qint64 ttl,
                                 QString what) {
    if (!relay)
        co_return;
    try {
        auto publishing = relay->publish(topic, sealed, tag, ttl);
        co_await std::move(publishing);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, what + QStringLiteral(": ") + stelvane::errorText(e));
    }
}

QCoro::Task<void> unsubscribeQuietly(QPointer<WcRelay> relay, QString topic) {
    if (!relay)
        co_return;
    try {
        auto leaving = relay->unsubscribe(topic);
        co_await std::move(leaving);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("leaving a topic: ") + stelvane::errorText(e));
    }
}

} // namespace

// A failed attempt surfaces as an exception at the await; the bool carries no news. _follow relies
// on this to see why a pairing ended.
QCoro::Task<void> WcConnecting::done() const {
    auto waiting = stelvane::outcome<bool>(_done);
    co_await std::move(waiting);
}

// Keeps the wallet's own code and words where present. {"code": 5000, "message": "  "} trims to
// nothing and becomes 5000 with the kRefused sentence; a missing code becomes 0.
WcError WcError::of(const Json &error) {
    if (!error.is_object())
        return {0, kRefused};
    const auto code = stelvane::jsonInteger(field(error, "code"));
    QString words = stelvane::jsonText(error, "message").value_or(QString()).trimmed();
    if (words.isEmpty())
        words = kRefused;
    return {code ? int(*code) : 0, words};
}

// Ids strictly increase within one client, even if the clock stands still or steps back. At
// 1700000000000 ms the first id is 1700000000000000 and a second in the same millisecond ends in
// 001. Such values stay below 2^53, so peers that read JSON numbers as doubles keep them exact.
qint64 WcLinkClient::nextId() {
    qint64 id = stelvane::Clock::instance().nowMs() * 1000;
    if (id <= _lastId)
        id = _lastId + 1;
    _lastId = id;
    return id;
}

QCoro::Task<Json> WcLinkClient::request(QString chainId, qint64 id, QString method, Json params) {
    Q_UNUSED(chainId);
    Q_UNUSED(id);
    Q_UNUSED(method);
    Q_UNUSED(params);
    throw WcError::notConnected();
    // Not reached, but it makes this function a coroutine, so the throw above reaches the caller
    // at co_await and not at the call itself.
    co_return Json();
}

// One pairing attempt, shared by _pairing and the coroutines working on it, so it outlives being
// replaced or cleared in the client.
struct WcClient::Pairing {
    WcPairingOffer offer;
    // The chains asked for; a settlement must hold an account on at least one of them.
    QStringList wanted;
    QByteArray privateKey;
    qint64 proposalId = 0;
    std::shared_ptr<WcConnecting> connecting;
    QPointer<stelvane::Timer> timer;
    // Empty until a usable answer arrives. Once set, further answers on the pairing topic are
    // ignored and _deliver also listens for the settlement.
    std::optional<WcSessionKey> session;

    bool open() const { return !connecting->settled(); }
    // Settles the attempt, which wakes _follow to do the cleaning up; callers needn't stop the
    // timer or leave topics themselves.
    void fail(const WcError &error) { connecting->fail(std::make_exception_ptr(error)); }
};

WcClient::WcClient(WcRelay &relay, QObject *parent) : QObject(parent), _relay(relay) {
    QObject::connect(&_relay, &WcRelay::delivered, this, [this](const WcDelivery &d) { _deliver(d); });
}

WcClient::~WcClient() = default;

Json WcClient::metadata() {
    Json out = Json::object();
    out["name"] = "Stelvane";
    out["description"] = "Private messages and calls. Sends coins to a friend from your own wallet.";
    out["url"] = "https://stelvane.net";
    out["icons"] = Json::array({"https://stelvane.net/icon.png"});
    return out;
}

// Puts a stored session in place without calling onSession or touching the relay. attend() and
// request() subscribe to its topic and check its expiry later.
void WcClient::restore(const WcSession &session) { _session = session; }

// Returns once the proposal is published, before the wallet has answered; the outcome arrives
// through done() on the returned object. A new call cancels the attempt in progress.
QCoro::Task<std::shared_ptr<WcConnecting>> WcClient::connect(QStringList chains) {
    if (_pairing)
        _pairing->fail(WcError::cancelled());
    auto p = std::make_shared<Pairing>();
    p->offer = WcPairingOffer::fresh(stelvane::Clock::instance().now());
    p->privateKey = WcCrypto::randomBytes(32);
    p->proposalId = nextId();
    p->wanted = chains;
    p->connecting = std::make_shared<WcConnecting>(p->offer.uri());
    _pairing = p;
    p->timer = stelvane::Clock::instance().createTimer(this);
    p->timer->setSingleShot(true);
    // The timer holds the attempt weakly, so a timeout after the attempt is gone does nothing.
    std::weak_ptr<Pairing> weak = p;
    QObject::connect(p->timer, &stelvane::Timer::timeout, this, [weak] {
        if (auto pairing = weak.lock())
            pairing->fail(WcError::timedOut());
    });
    p->timer->start(kPairingMs);
    // Started before the first relay call, so that a failed subscribe or publish below is cleaned
    // up as well.
    auto following = _follow(p);
    Q_UNUSED(following);

    try {
        auto subscribing = _relay.subscribe(p->offer.pairingTopic);
        co_await std::move(subscribing);
        // Chains outside eip155 are left out of the proposal: "eip155:1" and "solana:x" propose
        // just "eip155:1". With none left, the optional namespaces stay an empty object.
        Json eip155 = Json::array();
        for (const QString &c : chains)
            if (c.startsWith(QStringLiteral("eip155:")))
                eip155.push_back(toStd(c));
        Json optional = Json::object();
        if (!eip155.empty())
            optional["eip155"] = Json{{"chains", eip155},
                                      {"methods", Json::array({"eth_sendTransaction", "personal_sign"})},
                                      {"events", Json::array({"chainChanged", "accountsChanged"})}};
        Json params = Json::object();
        // Nothing is demanded of the wallet, so it may settle without any wanted chain;
        // _heardSettling has to check for that itself.
        params["requiredNamespaces"] = Json::object();
        params["optionalNamespaces"] = optional;
        params["relays"] = Json::array({Json{{"protocol", "irn"}}});
        params["proposer"] = Json{{"publicKey", toStd(WcCrypto::hex(X25519::publicKey(p->privateKey)))},
                                  {"metadata", metadata()}};
        params["expiryTimestamp"] = p->offer.expiryTimestamp;
        params["pairingTopic"] = toStd(p->offer.pairingTopic);
        const QString sealed =
            WcCrypto::seal(p->offer.symKey, toQString(requestBody(p->proposalId, "wc_sessionPropose", params).dump()));
        // Published after subscribing, so the client is already listening on the topic when the
        // wallet answers.
        auto publishing = _relay.publish(p->offer.pairingTopic, sealed, 1100, 300, true);
        co_await std::move(publishing);
    } catch (...) {
        // The failure goes two ways: into the shared outcome, which sets off _follow, and by
        // rethrow to the caller of connect().
        p->connecting->fail(std::current_exception());
        throw;
    }
    // (copied: g++ 12 moves out of a member named in co_return)
    std::shared_ptr<WcConnecting> made = p->connecting;
    co_return made;
}

// Every end of a pairing comes through here, failures included.
QCoro::Task<void> WcClient::_follow(std::shared_ptr<Pairing> p) {
    QPointer<WcClient> self(this);
    try {
        auto settling = p->connecting->done();
        co_await std::move(settling);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("a pairing ended: ") + stelvane::errorText(e));
    }
    if (p->timer) {
        p->timer->stop();
        p->timer->deleteLater();
    }
    if (!self)
        co_return;
    // A newer connect() may already have put its own attempt here, which must not be cleared.
    if (_pairing == p)
        _pairing.reset();
    _unsubscribeAside(p->offer.pairingTopic);
    // The session topic is left unless that session was adopted. _heardSettling stores the session
    // before succeeding, so after a success the topics match and the subscription stays.
    if (p->session && !(_session && _session->topic() == p->session->topic))
        _unsubscribeAside(p->session->topic);
}

void WcClient::_deliver(const WcDelivery &d) {
    // The local copy keeps the attempt alive while a handler resets _pairing. A settled attempt no
    // longer takes messages, even before _follow clears it, and an existing session goes on being
    // served while a new pairing is open.
    if (const auto p = _pairing; p && p->open()) {
        if (d.topic == p->offer.pairingTopic)
            return _heardPairing(p, d.message);
        if (p->session && d.topic == p->session->topic)
            return _heardSettling(p, d.message);
    }
    if (_session && d.topic == _session->topic())
        _heardSession(d.message);
}

// Takes the wallet's answer to the proposal. A message whose id is missing or isn't the proposal's
// is dropped; an error answer ends the attempt.
void WcClient::_heardPairing(const std::shared_ptr<Pairing> &p, const QString &message) {
    const auto m = opened(message, p->offer.symKey, p->privateKey);
    if (!m || p->session || stelvane::jsonInteger(field(*m, "id")) != p->proposalId)
        return;
    if (const auto error = errorIn(*m))
        return p->fail(*error);
    const auto responder = stelvane::jsonText(field(*m, "result"), "responderPublicKey");
    if (!responder)
        return;
    const auto key = wc_pairing::sessionKeyFor(p->privateKey, *responder);
    // An unusable key leaves the attempt open with no session set, so a later good answer can
    // still be taken until the timer runs out.
    if (!key) {
        stelvane::devLog(kTopic, QStringLiteral("a pairing answer with an unusable key was dropped"));
        return;
    }
    // Must be set before _listen, which subscribes to its topic, and before _deliver can route a
    // settlement.
    p->session = key;
    auto listening = _listen(p);
    Q_UNUSED(listening);
}

// Joins the session topic, then fetches once after three seconds in case the settlement was
// missed. A failed subscribe ends the attempt; a failed fetch is just logged, as the subscription
// may still bring the message.
QCoro::Task<void> WcClient::_listen(std::shared_ptr<Pairing> p) {
    QPointer<WcClient> self(this);
    try {
        auto subscribing = _relay.subscribe(p->session->topic);
        co_await std::move(subscribing);
    } catch (...) {
        p->connecting->fail(std::current_exception());
        co_return;
    }
    auto waiting = stelvane::sleepFor(kFetchAfterMs);
    co_await std::move(waiting);
    if (!self || !p->open())
        co_return;
    try {
        auto fetching = _relay.fetch();
        co_await std::move(fetching);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("fetching after a pairing answer: ") + stelvane::errorText(e));
    }
}

void WcClient::_heardSettling(const std::shared_ptr<Pairing> &p, const QString &message) {
    const auto m = opened(message, p->session->key);
    if (!m || stelvane::jsonText(*m, "method") != QStringLiteral("wc_sessionSettle"))
        return;
    const Json params = field(*m, "params");
    if (!params.is_object())
        return;
    const int64_t now = stelvane::Clock::instance().now().toSecsSinceEpoch();
    const QStringList accounts = WcSession::accountsOf(field(params, "namespaces"));
    // The wallet's expiry is an absolute time in seconds, taken only if it lies strictly between
    // now and now + kMostExpiry. With now at 1700000000, an expiry of 604800 lies in the past, so
    // 1700604800 is used.
    int64_t expiry = now + kWeek;
    if (const auto asked = stelvane::jsonInteger(field(params, "expiry")); asked && *asked > now &&
                                                                            *asked < now + kMostExpiry)
        expiry = *asked;
    // Acknowledged before the accounts are checked, so a refused settlement gets this answer and
    // then a delete request.
    _reply(p->session->topic, p->session->key, field(*m, "id"), 1103, 300);

    bool wanted = false;
    // One account on a wanted chain is enough; an empty account list is refused.
    for (const QString &a : accounts)
        wanted = wanted || p->wanted.contains(chainOfAccount(a));
    if (!wanted) {
        _publishAside(p->session->topic, p->session->key, requestBody(nextId(), "wc_sessionDelete", deleteParams()),
                      1112, 86400, QStringLiteral("refusing a settlement"));
        return p->fail(WcError::noAccount());
    }
    const Json controller = field(params, "controller");
    const WcPeer peer = controller.is_object() ? WcPeer::ofMetadata(field(controller, "metadata")) : WcPeer{};
    const QStringList methods = WcSession::methodsOf(field(params, "namespaces"));
    // Stored before succeed(), so whoever awaits done() finds the session in place and _follow
    // keeps its topic.
    _setSession(WcSession(accounts, expiry, methods, peer, p->session->key, p->session->topic));
    if (_pairing == p)
        _pairing.reset();
    p->connecting->succeed();
}

void WcClient::_heardSession(const QString &message) {
    // A copy, because the branches below replace or clear _session while still needing its topic
    // and key.
    const WcSession s = *_session;
    const auto m = opened(message, s.symKey());
    if (!m)
        return;
    const int64_t now = stelvane::Clock::instance().now().toSecsSinceEpoch();
    // A message with a method is a request from the wallet; one without is treated as an answer to
    // something this client sent.
    if (const auto method = stelvane::jsonText(*m, "method")) {
        const Json params = field(*m, "params");
        const Json id = field(*m, "id");
        if (*method == QStringLiteral("wc_sessionDelete")) {
            // Answered first, since _end() drops the session and leaves the topic.
            _reply(s.topic(), s.symKey(), id, 1113, 86400);
            _end();
        } else if (*method == QStringLiteral("wc_sessionUpdate")) {
            _reply(s.topic(), s.symKey(), id, 1105, 86400);
            const QStringList accounts = WcSession::accountsOf(field(params, "namespaces"));
            const QStringList methods = WcSession::methodsOf(field(params, "namespaces"));
            // An update without accounts changes nothing, and one without methods keeps the
            // methods already held.
            if (!accounts.isEmpty())
                _setSession(s.copyWith(accounts, std::nullopt, std::nullopt,
                                       methods.isEmpty() ? std::nullopt : std::optional<QStringList>(methods)));
        } else if (*method == QStringLiteral("wc_sessionExtend")) {
            _reply(s.topic(), s.symKey(), id, 1107, 86400);
            // The new expiry is a week from now, whatever the wallet's params say.
            _setSession(s.copyWith(std::nullopt, std::nullopt, now + kWeek));
        } else if (*method == QStringLiteral("wc_sessionPing")) {
            _reply(s.topic(), s.symKey(), id, 1115, 30);
        } else if (*method == QStringLiteral("wc_sessionEvent")) {
            _reply(s.topic(), s.symKey(), id, 1111, 300);
            const Json event = field(params, "event");
            const Json data = field(event, "data");
            if (stelvane::jsonText(event, "name") != QStringLiteral("accountsChanged") || !data.is_array() ||
                data.empty() || !data[0].is_string())
                return;
            const QString named = toQString(data[0].get<std::string>());
            // Accepts both forms: "eip155:1:0xabc" gives "0xabc", and a bare "0xabc" stays whole
            // because -1 + 1 starts at 0.
            const QString address = named.mid(named.lastIndexOf(QLatin1Char(':')) + 1);
            bool held = false;
            // The address must belong to an account of the session, so an event can't bring in a
            // new one. Case is ignored because hex addresses may be written with mixed-case
            // checksums.
            for (const QString &a : s.accounts())
                held = held || a.endsWith(QLatin1Char(':') + address, Qt::CaseInsensitive);
            if (held && address.compare(s.active(), Qt::CaseInsensitive) != 0)
                _setSession(s.copyWith(std::nullopt, address));
        }
        return;
    }
    const auto id = stelvane::jsonInteger(field(*m, "id"));
    if (!id)
        return;
    const auto error = errorIn(*m);
    const Json result = field(*m, "result");
    // Answers to attend()'s extension requests are consumed here and never reach onLate. An error
    // leaves the expiry as it was.
    if (_extensions.remove(*id)) {
        if (!error && _session)
            _setSession(_session->copyWith(std::nullopt, std::nullopt, now + kWeek));
        return;
    }
    const auto it = _waiting.find(*id);
    // Nobody waits for this id, for instance after a timeout or stopWaiting(); onLate gets the
    // answer if it is set.
    if (it == _waiting.end()) {
        if (onLate)
            onLate(*id, result, error);
        return;
    }
    const auto answer = it->second;
    // Removed before it is settled, so code resumed by the answer finds no stale entry.
    _waiting.erase(it);
    if (error)
        answer->fail(std::make_exception_ptr(*error));
    else
        answer->complete(result);
}

void WcClient::_setSession(WcSession session) {
    _session = session;
    if (onSession)
        onSession(std::move(session));
}

// Clears all session state before failing the waiting requests, and walks a moved-out map, so
// resumed code sees no session and can't disturb the loop. Listeners hear of the end last; a
// second call does nothing.
void WcClient::_end() {
    if (!_session)
        return;
    const QString topic = _session->topic();
    _session.reset();
    auto waiting = std::move(_waiting);
    _waiting.clear();
    _extensions.clear();
    for (auto &[id, answer] : waiting)
        answer->fail(std::make_exception_ptr(WcError::ended()));
    _unsubscribeAside(topic);
    if (onSession)
        onSession(std::nullopt);
}

void WcClient::_reply(QString topic, QByteArray key, Json id, qint64 tag, qint64 ttl) {
    // A message without a usable id can't be answered, so none is sent.
    if (!id.is_number_integer() && !id.is_string())
        return;
    Json body = Json::object();
    body["id"] = id;
    body["jsonrpc"] = "2.0";
    body["result"] = true;
    _publishAside(std::move(topic), std::move(key), std::move(body), tag, ttl, QStringLiteral("answering the wallet"));
}

// Seals at once, then publishes without waiting; relay failures end up in the log under the given
// words.
void WcClient::_publishAside(QString topic, QByteArray key, Json body, qint64 tag, qint64 ttl, QString what) {
    const QString sealed = WcCrypto::seal(key, toQString(body.dump()));
    auto publishing = publishQuietly(QPointer<WcRelay>(&_relay), std::move(topic), sealed, tag, ttl, std::move(what));
    Q_UNUSED(publishing);
}

void WcClient::_unsubscribeAside(QString topic) {
    auto leaving = unsubscribeQuietly(QPointer<WcRelay>(&_relay), std::move(topic));
    Q_UNUSED(leaving);
}

QCoro::Task<Json> WcClient::request(QString chainId, qint64 id, QString method, Json params) {
    QPointer<WcClient> self(this);
    if (!_session)
        throw WcError::notConnected();
    if (_session->expiredAt(stelvane::Clock::instance().now())) {
        // An expired session is ended here, which also tells onSession, before the caller gets its
        // error.
        _end();
        throw WcError::notConnected();
    }
    const WcSession s = *_session;
    auto subscribing = _relay.subscribe(s.topic());
    co_await std::move(subscribing);
    // While subscribing, the client may have gone or the session ended or been replaced; sending
    // then would use an outdated topic and key.
    if (!self || !_session || _session->topic() != s.topic())
        throw WcError::ended();
    Json asked = Json::object();
    asked["method"] = toStd(method);
    asked["params"] = std::move(params);
    asked["expiryTimestamp"] = stelvane::Clock::instance().now().toSecsSinceEpoch() + 300;
    Json body = requestBody(id, "wc_sessionRequest", Json{{"request", asked}, {"chainId", toStd(chainId)}});
    auto answer = std::make_shared<Answer>();
    // Registered before publishing, because the wallet's answer can arrive before the publish call
    // returns.
    _waiting[id] = answer;
    try {
        auto publishing = _relay.publish(s.topic(), WcCrypto::seal(s.symKey(), toQString(body.dump())), 1108, 300, true);
        co_await std::move(publishing);
    } catch (...) {
        if (self)
            if (const auto it = _waiting.find(id); it != _waiting.end() && it->second == answer)
                _waiting.erase(it);
        throw;
    }
    if (!self)
        throw WcError::ended();
    QPointer<stelvane::Timer> timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    // The weak pointer keeps the timer from holding the answer, and the comparison protects a
    // newer entry under the same id.
    QObject::connect(timer, &stelvane::Timer::timeout, this, [this, id, weak = std::weak_ptr<Answer>(answer)] {
        const auto a = weak.lock();
        if (!a)
            return;
        if (const auto it = _waiting.find(id); it != _waiting.end() && it->second == a)
            _waiting.erase(it);
        a->fail(std::make_exception_ptr(WcError::timedOut()));
    });
    timer->start(kAnswerMs);
    auto waiting = stelvane::outcomeThenDrop<Json>(answer, timer);
    Json result = co_await std::move(waiting);
    co_return result;
}

// Ends the local wait and sends the wallet nothing; should it still answer, that goes to onLate.
// An unknown id is ignored.
void WcClient::stopWaiting(qint64 id) {
    const auto it = _waiting.find(id);
    if (it == _waiting.end())
        return;
    const auto answer = it->second;
    _waiting.erase(it);
    answer->fail(std::make_exception_ptr(WcError::cancelled()));
}

// Rejoins the session topic, fetches messages and asks for an extension when due. A subscribe or
// fetch failure reaches the caller and skips the extension.
QCoro::Task<void> WcClient::attend() {
    QPointer<WcClient> self(this);
    if (!_session)
        co_return;
    if (_session->expiredAt(stelvane::Clock::instance().now())) {
        _end();
        co_return;
    }
    const QString topic = _session->topic();
    auto subscribing = _relay.subscribe(topic);
    co_await std::move(subscribing);
    if (!self)
        co_return;
    auto fetching = _relay.fetch();
    co_await std::move(fetching);
    if (!self || !_session || _session->topic() != topic)
        co_return;
    const int64_t now = stelvane::Clock::instance().now().toSecsSinceEpoch();
    // With three days left (259200 s) an extension is asked for, unless one was within the last
    // hour; with five days left (432000 s) it isn't.
    if (_session->expiry() - now >= kExtendBelow || now - _lastExtend < kExtendEvery)
        co_return;
    // Noted before sending, so a failed attempt also waits an hour. The expiry itself moves when
    // the wallet's answer reaches _heardSession.
    _lastExtend = now;
    const qint64 id = nextId();
    _extensions.insert(id);
    _publishAside(topic, _session->symKey(), requestBody(id, "wc_sessionExtend", Json::object()), 1106, 86400,
                  QStringLiteral("extending the session"));
}

QCoro::Task<void> WcClient::disconnect() {
    if (!_session)
        co_return;
    const WcSession s = *_session;
    // Ends locally first, so the session is gone even if the relay can't be reached; the goodbye
    // below uses the copy's topic and key.
    _end();
    const QString sealed =
        WcCrypto::seal(s.symKey(), toQString(requestBody(nextId(), "wc_sessionDelete", deleteParams()).dump()));
    auto publishing = publishQuietly(QPointer<WcRelay>(&_relay), s.topic(), sealed, 1112, 86400,
                                     QStringLiteral("ending the session"));
    co_await std::move(publishing);
}

} // namespace quorvel::wallet
