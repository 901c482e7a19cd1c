/*
 * Keeps one WebSocket link to the relay and runs JSON-RPC calls, subscriptions and messages over
 * it. publish, subscribe and fetch first await connect, which shares one dial among its callers,
 * then send through _ask, which leaves a waiter under the call's id for _hear to settle. Pushed
 * and fetched messages both pass through _deliver, which drops repeats. _dropped is where a lost
 * link is cleaned up: it fails the waiters but keeps the topics, so that the next _dial subscribes
 * to them again. After a wait, code that goes on to touch the relay's state checks a QPointer, as
 * the relay may be gone.
 */
#include "quorvel_messaging/wallet/wc/wc_relay.h"

#include "quorvel_messaging/net/hub_link.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/wallet/wc/wc_crypto.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace quorvel::wallet {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

constexpr qint64 kAnswerWithinMs = 15000;
constexpr int kSeenKept = 400;
constexpr int kFetchBatches = 8;

const QString kTopic = QStringLiteral("wallet");

// A literal plus is already %2B when spaces become plus signs, so the two stay distinct: "a b+c"
// gives "a+b%2Bc".
QString queryValue(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

// What a dial failure means: the relay answered without switching to a
// WebSocket (it turned the project id away), or it could not be reached.
WcRelayError dialFailure(std::exception_ptr error) {
    const QString problem = hub_link::dialProblem(std::move(error));
    if (problem.contains(u"not upgraded") || problem.contains(u"not 101") ||
        problem.contains(u"did not switch to a WebSocket"))
        return WcRelayError::dialRefused();
    return WcRelayError::offline();
}

// Integer codes become digit text, which fetch relies on to tell the relay's own errors from local
// ones such as "offline".
QString codeText(const Json &code) {
    if (code.is_string())
        return toQString(code.get<std::string>());
    if (code.is_number_integer())
        return toQString(code.dump());
    return QStringLiteral("error");
}

// An id that comes back as the string "17" matches the call numbered 17.
std::optional<qint64> idOf(const Json &id) {
    if (const auto n = stelvane::jsonInteger(id))
        return n;
    if (id.is_string()) {
        bool ok = false;
        const qint64 n = toQString(id.get<std::string>()).toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool fitsInt64(const Json &id) {
    if (id.is_number_unsigned())
        return id.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return id.is_number_integer();
}

// A call's id as it came, also one too long for a 64-bit integer.
QString echoedId(const Json &id, const QString &raw) {
    // Dumping a string keeps its quotes and escapes, so it can go straight into the reply's JSON.
    if (id.is_string())
        return toQString(Json(id).dump());
    if (fitsInt64(id))
        return toQString(id.dump());
    // The digits are taken from the raw text, because a number beyond 64 bits is parsed as
    // floating point and loses its last ones.
    static const QRegularExpression longId(QStringLiteral("\"id\"\\s*:\\s*(\\d{16,})"));
    const auto m = longId.match(raw);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("null");
}

// Started and left to run by its callers, so it reports to nobody: a failure is only logged. It
// takes a QPointer by value because the link may be deleted during the wait, and otherwise
// schedules the deletion itself.
QCoro::Task<void> closeQuietly(QPointer<HubLink> link) {
    if (!link)
        co_return;
    try {
        auto closing = link->close();
        co_await std::move(closing);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("closing the WalletConnect link: ") + stelvane::errorText(e));
    }
    if (link)
        link->deleteLater();
}

} // namespace

bool WcRelayConfig::ready() const {
    // \z rather than $, since $ would also match before a trailing newline.
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{32}\\z"));
    return id.match(projectId).hasMatch();
}

QString WcRelayConfig::address(const QString &token) const {
    QString base = relayUrl;
    // The slash is put back with the question mark below, so a base with or without one gives the
    // same address.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QStringList pairs{QStringLiteral("auth=") + queryValue(token), QStringLiteral("projectId=") + queryValue(projectId),
                      QStringLiteral("ua=") + queryValue(userAgent)};
    for (auto it = query.cbegin(); it != query.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + queryValue(it.value());
    return base + QStringLiteral("/?") + pairs.join(QLatin1Char('&'));
}

WcRelayError WcRelayError::notSetUp() {
    return {QStringLiteral("not_set_up"), QStringLiteral("Wallet connections aren't set up in this build of Stelvane.")};
}
WcRelayError WcRelayError::dialRefused() {
    return {QStringLiteral("refused"), QStringLiteral("WalletConnect's relay turned this build of Stelvane away. Its "
                                                      "project id may be wrong, or not allowed for this app.")};
}
WcRelayError WcRelayError::closedWith(int code) {
    return {QStringLiteral("refused"),
            QStringLiteral("WalletConnect's relay refused this build of Stelvane (code %1).").arg(code)};
}
WcRelayError WcRelayError::notTaken() {
    return {QStringLiteral("refused"), QStringLiteral("WalletConnect's relay didn't take the message.")};
}
WcRelayError WcRelayError::offline() {
    return {QStringLiteral("offline"),
            QStringLiteral("Couldn't reach WalletConnect's relay. Check your connection and try again.")};
}
WcRelayError WcRelayError::timeout() {
    return {QStringLiteral("timeout"), QStringLiteral("WalletConnect's relay didn't answer. Try again.")};
}

struct WcRelay::Attempt : stelvane::Pending<bool> {};
struct WcRelay::Waiter : stelvane::Pending<Json> {};

WcRelay::WcRelay(WcRelayConfig config, QByteArray seed, Dial dial, QObject *parent)
    : QObject(parent), _config(std::move(config)), _seed(std::move(seed)), _dialler(std::move(dial)) {
    if (!_dialler)
        _dialler = [](QString) -> QCoro::Task<HubLink *> {
            // Thrown inside a coroutine, which the co_return below makes of this lambda, so the
            // error arrives when the task is awaited, as with a real dial.
            throw WcRelayError::offline();
            co_return nullptr;
        };
}

WcRelay::~WcRelay() {
    QPointer<HubLink> link = _link;
    _link = nullptr;
    if (link) {
        // Disconnected before closing, so that no signal from the link reaches a relay being
        // destroyed.
        QObject::disconnect(link, nullptr, this, nullptr);
        auto closing = closeQuietly(link);
        Q_UNUSED(closing);
    }
    auto waiting = std::move(_waiting);
    _waiting.clear();
    // Calls still waiting must be settled, or their coroutines would never resume.
    for (auto &[id, waiter] : waiting)
        waiter->fail(std::make_exception_ptr(WcRelayError::offline()));
}

bool WcRelay::linked() const { return !_link.isNull(); }

// None means the topic isn't followed; an empty string means it is, but the relay has given no id
// for it on this link.
std::optional<QString> WcRelay::subscriptionOf(const QString &topic) const {
    if (!_has(topic))
        return std::nullopt;
    return _ids.value(topic);
}

QCoro::Task<void> WcRelay::connect() {
    // _link is set before the topics are subscribed again, so a caller arriving in between returns
    // without waiting for that.
    if (_link)
        co_return;
    // (held here: an attempt that fails at once is already forgotten)
    std::shared_ptr<Attempt> joined = _attempt;
    if (!joined) {
        joined = std::make_shared<Attempt>();
        // Stored before _connect starts, because that may finish at once and clear it; stored
        // afterwards, a finished attempt would stay and be joined by later callers.
        _attempt = joined;
        auto running = _connect(joined);
        Q_UNUSED(running);
    }
    std::shared_ptr<stelvane::Pending<bool>> attempt = joined;
    auto waiting = stelvane::outcome<bool>(std::move(attempt));
    co_await std::move(waiting);
}

// Its own task is awaited by nobody, so the result goes to attempt, even when the relay was
// destroyed during the dial.
QCoro::Task<void> WcRelay::_connect(std::shared_ptr<Attempt> attempt) {
    QPointer<WcRelay> self(this);
    std::exception_ptr failure;
    try {
        auto dialling = _dial();
        co_await std::move(dialling);
    } catch (...) {
        failure = std::current_exception();
    }
    // The attempt is forgotten before its waiters resume, so that one who
    // asks again starts a new one.
    if (self && _attempt == attempt)
        _attempt.reset();
    if (failure)
        attempt->fail(failure);
    else
        attempt->complete(true);
}

QCoro::Task<void> WcRelay::_dial() {
    if (!_config.ready())
        throw WcRelayError::notSetUp();
    QPointer<WcRelay> self(this);
    HubLink *made = nullptr;
    try {
        const QString token = WcCrypto::relayToken(stelvane::Clock::instance().now(), _seed);
        auto dialling = _dialler(_config.address(token));
        made = co_await std::move(dialling);
    } catch (...) {
        throw dialFailure(std::current_exception());
    }
    if (!made)
        throw WcRelayError::offline();
    QPointer<HubLink> link(made);
    // The relay went away while dialling, so nobody else would close the new link.
    if (!self) {
        auto closing = closeQuietly(link);
        Q_UNUSED(closing);
        throw WcRelayError::offline();
    }
    // Set before the signals are connected and begin is called: _hear and _dropped ignore a link
    // that isn't the current one.
    _link = link;
    QObject::connect(made, &HubLink::saidText, this, [this, made](const QString &text) { _hear(made, text); });
    QObject::connect(made, &HubLink::gone, this, [this, made] { _dropped(made); });
    made->begin();
    // begin may already have reported the link gone, and onLine below may hang up or destroy the
    // relay, hence the same check after each.
    if (!self || _link != link)
        throw WcRelayError::offline();
    if (onLine)
        onLine(true);
    if (!self || _link != link || _order.isEmpty())
        co_return;
    Json topics = Json::array();
    for (const QString &t : _order)
        topics.push_back(toStd(t));
    // The relay answers by position, and _order may change during the wait, so the ids are matched
    // against this copy.
    const QStringList asked = _order;
    Json result;
    try {
        auto asking = _ask(QStringLiteral("irn_batchSubscribe"), Json{{"topics", topics}});
        result = co_await std::move(asking);
    } catch (const WcRelayError &) {
        // A link whose topics could not be subscribed is given up, and the error fails the whole
        // attempt.
        if (self)
            _dropped(link.data());
        throw;
    }
    if (!self || !result.is_array())
        co_return;
    // For topics a, b and the answer ["s1", "s2"], b gets "s2" even if a was unsubscribed
    // meanwhile. A topic left without an id is asked for again by subscribe.
    for (int i = 0; i < asked.size() && i < int(result.size()); ++i)
        if (_has(asked[i]) && result[i].is_string())
            _ids[asked[i]] = toQString(result[i].get<std::string>());
}

qint64 WcRelay::_nextId() {
    // Leaves room for 1000 ids per millisecond. At 1700000000000 ms the first is 1700000000000000
    // and the next in that millisecond ends in 1; a clock set back also just counts on from the
    // last id.
    qint64 id = stelvane::Clock::instance().nowMs() * 1000;
    if (id <= _lastId)
        id = _lastId + 1;
    _lastId = id;
    return id;
}

QCoro::Task<Json> WcRelay::_ask(QString method, Json params) {
    if (!_link)
        throw WcRelayError::offline();
    QPointer<HubLink> link = _link;
    const qint64 id = _nextId();
    auto waiter = std::make_shared<Waiter>();
    // Registered before the frame is sent, so that even an immediate answer finds its waiter.
    _waiting[id] = waiter;
    Json frame = Json::object();
    frame["id"] = id;
    frame["jsonrpc"] = "2.0";
    frame["method"] = toStd(method);
    frame["params"] = std::move(params);
    link->say(toQString(frame.dump()));

    QPointer<stelvane::Timer> timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    // The weak pointer keeps the timer from holding the waiter alive; one already settled is left
    // alone.
    QObject::connect(timer, &stelvane::Timer::timeout, this, [this, id, link, w = std::weak_ptr<Waiter>(waiter)] {
        const auto held = w.lock();
        if (!held || held->done)
            return;
        // One unanswered request ends the whole connection.
        _waiting.erase(id);
        // This waiter has left the map, so _dropped fails the others as offline while this one
        // gets the timeout below.
        _dropped(link.data());
        held->fail(std::make_exception_ptr(WcRelayError::timeout()));
    });
    timer->start(kAnswerWithinMs);
    std::shared_ptr<stelvane::Pending<Json>> pending = waiter;
    auto waiting = stelvane::outcomeThenDrop<Json>(std::move(pending), timer);
    Json result = co_await std::move(waiting);
    co_return result;
}

void WcRelay::_hear(HubLink *from, const QString &text) {
    // Late text from a link already replaced is ignored.
    if (!from || from != _link)
        return;
    const std::optional<Json> parsed = stelvane::parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    const Json &m = *parsed;
    const auto method = m.find("method");
    const Json id = m.contains("id") ? m["id"] : Json();
    // A frame without a method name is an answer to one of our calls; with one, it is a call from
    // the relay.
    if (method == m.end() || !method->is_string()) {
        const auto n = idOf(id);
        if (!n)
            return;
        const auto it = _waiting.find(*n);
        if (it == _waiting.end())
            return;
        const auto waiter = it->second;
        // Removed before it is settled, since settling may resume code that makes new calls and
        // changes the map.
        _waiting.erase(it);
        const auto error = m.find("error");
        if (error != m.end() && error->is_object()) {
            const QString code = error->contains("code") ? codeText((*error)["code"]) : QStringLiteral("error");
            QString words = stelvane::jsonText(*error, "message").value_or(QString());
            if (words.isEmpty())
                words = QStringLiteral("WalletConnect's relay refused that.");
            waiter->fail(std::make_exception_ptr(WcRelayError(code, words)));
        } else {
            waiter->complete(m.contains("result") ? m["result"] : Json());
        }
        return;
    }
    // Every call is acknowledged, whatever its method, and before delivery, because a receiver of
    // the message may close this link.
    from->say(QStringLiteral("{\"id\":") + echoedId(id, text) + QStringLiteral(",\"jsonrpc\":\"2.0\",\"result\":true}"));
    if (method->get<std::string>() != "irn_subscription")
        return;
    const auto params = m.find("params");
    if (params != m.end() && params->is_object() && params->contains("data") && (*params)["data"].is_object())
        _deliver((*params)["data"]);
}

void WcRelay::_deliver(const Json &data) {
    const auto topic = stelvane::jsonText(data, "topic");
    const auto message = stelvane::jsonText(data, "message");
    if (!topic || !message || !_has(*topic))
        return;
    // Twelve bytes of the hash stand for the message, so the memory of what was seen stays small
    // however long the messages are.
    const QByteArray digest = stelvane::crypto::NetCrypto::sha256(message->toUtf8()).left(12);
    const QString key = *topic + QLatin1Char(':') + QString::fromLatin1(digest.toHex());
    if (_seen.contains(key))
        return;
    // Noted before the signal, so that a receiver that fetches at once doesn't get the same
    // message again.
    _seen.insert(key);
    _seenOrder.push_back(key);
    // The 401st entry pushes out the oldest; a message forgotten this way would be delivered again
    // if it came back.
    while (int(_seenOrder.size()) > kSeenKept) {
        _seen.remove(_seenOrder.front());
        _seenOrder.pop_front();
    }
    Q_EMIT delivered(WcDelivery{*topic, *message});
}

void WcRelay::_dropped(HubLink *link) {
    if (!link || link != _link)
        return;
    QPointer<HubLink> gone = _link;
    // Cleared first, so that a second call for the same link, from its gone signal or a timer,
    // does nothing.
    _link = nullptr;
    QObject::disconnect(link, nullptr, this, nullptr);
    const std::optional<int> code = link->closeCode();
    auto closing = closeQuietly(gone);
    Q_UNUSED(closing);
    // These four close codes are shown as the relay's refusal with their number; any other, or
    // none, counts as being offline.
    const bool refusal = code && (*code == 3000 || *code == 4001 || *code == 4003 || *code == 4010);
    const WcRelayError error = refusal ? WcRelayError::closedWith(*code) : WcRelayError::offline();
    // Taken out of the member first, as a failed waiter may resume code that adds new ones.
    auto waiting = std::move(_waiting);
    _waiting.clear();
    for (auto &[id, waiter] : waiting)
        waiter->fail(std::make_exception_ptr(error));
    // Subscription ids end with the link. The topics stay, with an empty id, for the next _dial.
    for (auto it = _ids.begin(); it != _ids.end(); ++it)
        it.value().clear();
    if (onLine)
        onLine(false);
}

// Does nothing without a link. Topics are kept, so a later publish, subscribe or fetch dials
// again.
void WcRelay::hangUp() { _dropped(_link.data()); }

QCoro::Task<void> WcRelay::publish(QString topic, QString message, qint64 tag, qint64 ttl, bool prompt) {
    auto connecting = connect();
    co_await std::move(connecting);
    Json params = Json::object();
    params["topic"] = toStd(topic);
    params["message"] = toStd(message);
    params["ttl"] = ttl;
    params["prompt"] = prompt;
    params["tag"] = tag;
    auto asking = _ask(QStringLiteral("irn_publish"), std::move(params));
    const Json result = co_await std::move(asking);
    // Only a plain true counts as taken; null or any other value is an error.
    if (!(result.is_boolean() && result.get<bool>()))
        throw WcRelayError::notTaken();
}

QCoro::Task<void> WcRelay::subscribe(QString topic) {
    QPointer<WcRelay> self(this);
    // Noted before connecting, so a dial started here already includes the topic in its batch, and
    // the check below then skips the single request. If connecting fails the topic remains for the
    // next attempt.
    if (!_has(topic)) {
        _order << topic;
        _ids.insert(topic, QString());
    }
    auto connecting = connect();
    co_await std::move(connecting);
    if (!self || !_has(topic) || !_ids.value(topic).isEmpty())
        co_return;
    auto asking = _ask(QStringLiteral("irn_subscribe"), Json{{"topic", toStd(topic)}});
    const Json result = co_await std::move(asking);
    if (self && _has(topic) && result.is_string())
        _ids[topic] = toQString(result.get<std::string>());
}

QCoro::Task<void> WcRelay::unsubscribe(QString topic) {
    if (!_has(topic))
        co_return;
    // Forgotten before the relay is asked, so _deliver drops its messages from now on, even if the
    // request fails.
    const QString id = _ids.take(topic);
    _order.removeAll(topic);
    if (id.isEmpty() || !_link)
        co_return;
    try {
        auto asking = _ask(QStringLiteral("irn_unsubscribe"), Json{{"topic", toStd(topic)}, {"id", toStd(id)}});
        co_await std::move(asking);
    } catch (const WcRelayError &e) {
        stelvane::devLog(kTopic, QStringLiteral("unsubscribing: ") + e.sentence());
    }
}

QCoro::Task<void> WcRelay::fetch() {
    if (_order.isEmpty())
        co_return;
    QPointer<WcRelay> self(this);
    auto connecting = connect();
    co_await std::move(connecting);
    // Stops after eight rounds even if the relay keeps reporting more.
    for (int batch = 0; batch < kFetchBatches && self; ++batch) {
        Json topics = Json::array();
        // Built anew each round, because topics may come and go during the wait.
        for (const QString &t : _order)
            topics.push_back(toStd(t));
        Json result;
        try {
            auto asking = _ask(QStringLiteral("irn_batchFetchMessages"), Json{{"topics", topics}});
            result = co_await std::move(asking);
        } catch (const WcRelayError &e) {
            bool relaySaid = false;
            // A code that reads as a number came from the relay: it refused the fetch, and the
            // link still works, so this ends quietly. "offline" and "timeout" go on to the caller.
            e.code().toLongLong(&relaySaid);
            if (relaySaid)
                co_return;
            throw;
        }
        if (!self || !result.is_object())
            co_return;
        // self is tested for each message, since a receiver may destroy the relay midway.
        if (result.contains("messages") && result["messages"].is_array())
            for (const Json &m : result["messages"])
                if (m.is_object() && self)
                    _deliver(m);
        if (!self || !result.contains("hasMore") || !result["hasMore"].is_boolean() || !result["hasMore"].get<bool>())
            co_return;
    }
}

} // namespace quorvel::wallet
