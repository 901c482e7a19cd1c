/*
 * Lets this app manage relays hosted elsewhere: it pairs with one by code, then sends it signed
 * requests and checks the signed answers. RemoteRelays keeps the paired relays in the settings and
 * hands the asking to a shared HubManageLink. The link picks a carrier, either the app's current
 * one or one of its own for another address, sends the request through it and waits for the answer
 * with the matching nonce. An answer counts only after ManageAnswer::check ties it to the relay's
 * id, the nonce and a signature. Failures on the way surface as RelayManageError, which
 * RemoteRelays::pair turns into a sentence to show.
 */
#include "quorvel_messaging/relay_host/relay_manage.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/home_record.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/remote_relay.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace quorvel::relay_host {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

const QString kTopic = QStringLiteral("relay-manage");
const QString kRemote = QStringLiteral("relay_remote");

QString unreachable()
{
    return QString::fromLatin1(manage::kUnreachable);
}

// Upper-case hex is refused, so callers lower the text first, as RelayPairing::parse does.
bool isRelayId(const QString &text)
{
    return stelvane::isLowerHex(text, 32);
}

// An address that has no canonical form is compared as it was written.
QString canonicalOr(const QString &url)
{
    return home_record::canonicalHub(url).value_or(url);
}

} // namespace

// ---- signing

namespace manage {

// Signing and checking both go through here, because a signature holds just for the exact same
// bytes. Key order and spacing in the received JSON therefore do not matter.
QByteArray canonicalBytes(const Json &value)
{
    return stelvane::dumpJson(stelvane::canonicalJson(value));
}

QString nonce()
{
    // 16 random bytes, written as 32 hex digits.
    return NetCrypto::hex(NetCrypto::randomBytes(16));
}

// The code is the HMAC key and "key|nonce" the message, so someone who knows the code can
// recompute the proof while the code stays out of the message. The code is normalised first, so
// typing it with dashes or in lower case gives the same proof.
QString pairingProof(const QString &code, const QString &managerKeyHex, const QString &nonce)
{
    const QByteArray words = (managerKeyHex + u'|' + nonce).toUtf8();
    return NetCrypto::hex(NetCrypto::hmac(RelayPairing::normal(code).toUtf8(), words));
}

} // namespace manage

QCoro::Task<Json> ManageRequest::makeSigned(Sign sign, Json body, QString by, QString op, QByteArray key,
                                            QString relay, QString nonce)
{
    Json request = Json::object();
    request["t"] = "manage";
    request["v"] = 1;
    request["relay"] = stelvane::toStd(relay);
    request["op"] = stelvane::toStd(op);
    // A body that is not an object goes out as an empty object, so the receiver finds an object
    // under "body" whatever the caller passed.
    request["body"] = body.is_object() ? body : Json::object();
    request["by"] = stelvane::toStd(by);
    request["key"] = stelvane::toStd(NetCrypto::hex(key));
    request["at"] = stelvane::nowMs();
    request["n"] = stelvane::toStd(nonce);
    // The signature covers every field set above and is added last. A field added after this step
    // would not match what was signed.
    auto signing = sign(manage::canonicalBytes(request));
    const QByteArray sig = co_await std::move(signing);
    request["sig"] = sig.toBase64().toStdString();
    co_return request;
}

// Returns nothing when the answer is good, else a short reason, which _ask writes to the developer
// log. The cheap comparisons come first and the signature last.
std::optional<QString> ManageAnswer::check(const Json &answer, const QString &nonce, const QString &relay)
{
    if (!answer.is_object() || stelvane::jsonText(answer, "t") != QStringLiteral("manage-said") ||
        stelvane::jsonInteger(answer.value("v", Json())) != 1)
        return QStringLiteral("not an answer");
    // The nonce is fresh for each request, so a correctly signed answer to an earlier one is
    // refused here.
    if (stelvane::jsonText(answer, "relay") != relay || stelvane::jsonText(answer, "n") != nonce)
        return QStringLiteral("not this answer");
    const auto keyHex = stelvane::jsonText(answer, "key");
    const QByteArray key = keyHex ? QByteArray::fromHex(keyHex->toLatin1()) : QByteArray();
    // QByteArray::fromHex skips characters that are not hex, so the key is written out again and
    // compared with the text. The relay's id is derived from its key, so an answer can bring its
    // own key: a different key gives a different id.
    if (!keyHex || key.isEmpty() || NetCrypto::hex(key) != keyHex->toLower() || NetCrypto::idOf(key) != relay)
        return QStringLiteral("not the relay's key");
    const auto sigText = stelvane::jsonText(answer, "sig");
    if (!sigText)
        return QStringLiteral("unsigned");
    const auto sig = stelvane::base64Strict(sigText->toStdString());
    // The signature was made before "sig" existed, so it is taken out again to get the signed
    // bytes.
    Json rest = answer;
    rest.erase("sig");
    if (!sig || !NetCrypto::verify(key, manage::canonicalBytes(rest), *sig))
        return QStringLiteral("bad signature");
    return std::nullopt;
}

// ---- pairing codes

QString RelayPairing::normal(const QString &code)
{
    // Upper-casing comes first so that the small letters are caught by the replacements too:
    // "abcd-oil1" becomes "ABCDOIL1" and then "ABCD0111".
    QString out = code.toUpper();
    out.remove(QRegularExpression(QStringLiteral("[\\s-]")));
    out.replace(u'O', u'0');
    out.replace(u'I', u'1');
    out.replace(u'L', u'1');
    return out;
}

std::optional<std::pair<QString, QString>> RelayPairing::parse(const QString &text)
{
    const QString t = text.trimmed();
    QString relay, code;
    const QUrl url(t, QUrl::StrictMode);
    if (url.isValid() && url.scheme().toLower() == u"quorvelmsg" && url.host().toLower() == u"relay-pair") {
        const QUrlQuery query(url);
        relay = query.queryItemValue(QStringLiteral("r"), QUrl::FullyDecoded).toLower();
        code = query.queryItemValue(QStringLiteral("c"), QUrl::FullyDecoded);
    } else {
        const QStringList words = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.size() < 2)
            return std::nullopt;
        relay = words.first().toLower();
        // A code typed in groups arrives as several words, which are joined: "ABCD EFGH 2345"
        // gives the 12 characters "ABCDEFGH2345".
        code = words.mid(1).join(QString());
    }
    code = normal(code);
    if (!isRelayId(relay) || code.size() != 12)
        return std::nullopt;
    static const QString alphabet = QString::fromLatin1(kAlphabet);
    // A character outside the alphabet is caught here, before anything is sent.
    for (const QChar c : code)
        if (!alphabet.contains(c))
            return std::nullopt;
    return std::make_pair(relay, code);
}

std::optional<QString> RelayPairing::viaOf(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"quorvelmsg" || url.host().toLower() != u"relay-pair")
        return std::nullopt;
    const QString v = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    static const QRegularExpression wsUrl(QStringLiteral("^wss?://\\S+\\z"), QRegularExpression::CaseInsensitiveOption);
    if (!wsUrl.match(v).hasMatch())
        return std::nullopt;
    return v;
}

QString RelayPairing::fresh()
{
    const QByteArray random = NetCrypto::randomBytes(12);
    QString out;
    // 256 is a multiple of 32, so each of the 32 characters is equally likely. The cast matters
    // where char is signed: byte 0xE5 is 229 and picks index 5, while as a negative number it
    // would point before the alphabet.
    for (const char b : random)
        out += QLatin1Char(kAlphabet[quint8(b) % 32]);
    return out;
}

namespace hub_manage_link {

// The address in the link wins; a valid code without one is taken to belong to the app's home
// relay. Text that is neither gives nothing.
std::optional<QString> pairingVia(const QString &text)
{
    if (auto via = RelayPairing::viaOf(text))
        return via;
    if (RelayPairing::parse(text))
        return Net::homeHub();
    return std::nullopt;
}

} // namespace hub_manage_link

// ---- the link

struct HubManageLink::Asked {
    // Read ok first: _ask fills err even for a good answer, with the unreachable sentence when the
    // answer has no text of its own.
    Json body;
    QString err;
    bool ok = false;
};

HubManageLink::HubManageLink(Current current, MakeCarrier make, QObject *parent)
    : QObject(parent), _current(std::move(current)), _make(std::move(make))
{
}

HubManageLink::~HubManageLink()
{
    for (auto &carrier : _carriers)
        if (carrier) {
            auto stopping = carrier->stop();
            Q_UNUSED(stopping);
            carrier->deleteLater();
        }
}

// Finds a signed-in way to the address. An empty address, or one that matches the current
// carrier's, uses that carrier as it stands; other addresses get a carrier of this link's own,
// kept for reuse. Null means no way was found in time.
QCoro::Task<HubCarrier *> HubManageLink::_hubFor(QString via)
{
    HubCarrier *current = _current ? _current() : nullptr;
    if (via.isEmpty())
        co_return current;
    if (current && canonicalOr(current->url()) == canonicalOr(via))
        co_return current;
    // The link's own carriers sign in with the current carrier's identity, so without a current
    // carrier none can be made.
    const auto signer = current ? current->signer() : nullptr;
    if (!signer)
        co_return nullptr;
    // Cancels the pending rest, which would otherwise stop this carrier while the new request uses
    // it.
    if (auto rest = _rests.take(via)) {
        rest->stop();
        rest->deleteLater();
    }
    QPointer<HubCarrier> carrier = _carriers.value(via);
    if (!carrier) {
        carrier = _make ? _make(signer, via) : nullptr;
        if (!carrier)
            co_return nullptr;
        carrier->setParent(this);
        // Kept before the wait below, so another request for the same address meanwhile finds this
        // carrier instead of making a second one.
        _carriers.insert(via, carrier);
    }
    if (carrier->state() == CarrierState::up)
        co_return carrier.data();
    auto starting = carrier->start();
    Q_UNUSED(starting);
    QPointer<HubManageLink> self(this);
    // Looks at the state every kUpLookMs for up to kUpWaitMs. Both the link and the carrier can be
    // deleted during a pause, so both are tested before each use.
    for (qint64 waited = 0; waited < kUpWaitMs; waited += kUpLookMs) {
        if (!self || !carrier)
            co_return nullptr;
        if (carrier->state() == CarrierState::up)
            co_return carrier.data();
        auto pause = stelvane::sleepFor(kUpLookMs);
        co_await std::move(pause);
    }
    // The loop ends after a pause, so the state is looked at once more before giving up.
    if (!self || !carrier || carrier->state() != CarrierState::up)
        co_return nullptr;
    co_return carrier.data();
}

// Starts the countdown after which an unused carrier is stopped. A newer call replaces the running
// countdown, so the time counts from the latest request.
void HubManageLink::_rest(const QString &via)
{
    if (auto old = _rests.take(via)) {
        old->stop();
        old->deleteLater();
    }
    auto *timer = stelvane::Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &stelvane::Timer::timeout, this, [this, via, timer] {
        // Removes just its own entry, never that of a timer which has taken its place.
        if (_rests.value(via) == timer)
            _rests.remove(via);
        timer->deleteLater();
        // For an address served by the current carrier there is no entry here, and so nothing is
        // stopped.
        if (auto carrier = _carriers.take(via)) {
            auto stopping = carrier->stop();
            Q_UNUSED(stopping);
            carrier->deleteLater();
        }
    });
    _rests.insert(via, timer);
    timer->start(kRestMs);
}

// Sends one signed request and waits for its answer. It throws when no checked answer arrives; a
// refusal by the relay itself comes back as an Asked with ok false.
QCoro::Task<HubManageLink::Asked> HubManageLink::_ask(QString relay, QString op, Json body, QString via)
{
    QPointer<HubManageLink> self(this);
    struct Rest {
        QPointer<HubManageLink> link;
        QString via;
        // Runs on each way out, the throws included, so a carrier opened for this request gets its
        // countdown. With an empty address the current carrier was used, which is not this link's
        // to stop.
        ~Rest()
        {
            if (link && !via.isEmpty())
                link->_rest(via);
        }
    } rest{self, via};

    HubCarrier *found = nullptr;
    {
        auto finding = _hubFor(via);
        found = co_await std::move(finding);
    }
    QPointer<HubCarrier> carrier(found);
    const auto signer = carrier ? carrier->signer() : nullptr;
    if (!self || !carrier || !signer) {
        stelvane::devLog(kTopic, QStringLiteral("no relay link to ask through"));
        throw RelayManageError(unreachable());
    }

    const QString n = manage::nonce();
    // Holds the signer while the signing waits, even if the carrier goes away meanwhile.
    std::shared_ptr<stelvane::crypto::NetSigner> keep = signer;
    auto sign = [keep](QByteArray bytes) -> QCoro::Task<QByteArray> {
        auto signing = keep->sign(std::move(bytes));
        co_return co_await std::move(signing);
    };
    Json request;
    {
        auto making = ManageRequest::makeSigned(sign, std::move(body), signer->id(), op, signer->publicKey(), relay, n);
        request = co_await std::move(making);
    }
    if (!self || !carrier)
        throw RelayManageError(unreachable());

    auto reply = std::make_shared<stelvane::Pending<Json>>();
    const std::string relayStd = stelvane::toStd(relay);
    const std::string nStd = stelvane::toStd(n);
    // Connected before the request is sent, so that a quick answer is not missed.
    QMetaObject::Connection heard =
        connect(carrier, &HubCarrier::handles, this, [reply, relayStd, nStd](const Json &m) {
            if (!m.is_object() || m.value("dir", Json()) != "relay-manage" || m.value("relay", Json()) != relayStd)
                return;
            auto a = m.find("a");
            // Messages with "a" carry the relay's own answer and must bear this request's nonce,
            // since several requests can wait on one carrier. A message without "a" but with ok
            // false says the request was not passed on, and ends the wait early.
            if (a != m.end()) {
                if (a->is_object() && a->value("n", Json()) == nStd)
                    reply->complete(m);
            } else if (m.value("ok", Json()) == false) {
                reply->complete(m);
            }
        });
    struct Unhear {
        QMetaObject::Connection c;
        // Disconnects however the function ends; otherwise each request would leave a listener
        // behind on a carrier that is used again.
        ~Unhear() { QObject::disconnect(c); }
    } unhear{heard};

    if (!carrier->sayHandles(Json{{"dir", "relay-manage"}, {"relay", relayStd}, {"m", request}})) {
        stelvane::devLog(kTopic, QStringLiteral("the relay link is not signed in"));
        throw RelayManageError(unreachable());
    }
    auto *timer = stelvane::Clock::instance().createTimer(nullptr);
    timer->setSingleShot(true);
    // Running out of time completes the reply with a null value, which is told apart below from a
    // refusal to pass the request on. The weak pointer keeps the timer from holding the reply
    // alive.
    QObject::connect(timer, &stelvane::Timer::timeout, timer, [weak = std::weak_ptr(reply)] {
        if (auto r = weak.lock())
            r->complete(Json());
    });
    timer->start(kAnswerWaitMs);
    Json m;
    {
        auto waiting = stelvane::outcomeThenDrop(reply, QPointer<stelvane::Timer>(timer));
        m = co_await std::move(waiting);
    }
    if (!self)
        throw RelayManageError(unreachable());
    const Json a = m.is_object() ? m.value("a", Json()) : Json();
    if (!a.is_object()) {
        if (m.is_null())
            stelvane::devLog(kTopic, QStringLiteral("no answer in time"));
        else
            stelvane::devLog(kTopic, QStringLiteral("not passed on: ") + stelvane::jsonText(m, "err").value_or(QString()));
        throw RelayManageError(unreachable());
    }
    // The listener compared just the nonce; the relay's identity and the signature are settled
    // here, before any of the body is used.
    if (const auto why = ManageAnswer::check(a, n, relay)) {
        stelvane::devLog(kTopic, QStringLiteral("answer refused: ") + *why);
        throw RelayManageError(unreachable());
    }
    Asked out;
    const Json b = a.value("body", Json());
    out.body = b.is_object() ? b : Json::object();
    // Only a literal true counts as success; a missing "ok" or one of another type is a refusal.
    out.ok = a.value("ok", Json()) == true;
    out.err = stelvane::jsonText(a, "err").value_or(unreachable());
    co_return out;
}

QCoro::Task<Json> HubManageLink::manage(QString relay, QString op, Json body, QString via)
{
    Asked asked;
    {
        auto asking = _ask(relay, op, std::move(body), via);
        asked = co_await std::move(asking);
    }
    if (asked.ok)
        co_return asked.body;
    // Refused limits are an ordinary result, returned as a "problem" for the caller to show.
    // Failing to reach the relay still throws from _ask, for this operation too.
    if (op == u"set-limits")
        co_return Json{{"problem", stelvane::toStd(asked.err)}};
    throw RelayManageError(asked.err);
}

QCoro::Task<std::pair<QString, QString>> HubManageLink::pair(QString text)
{
    const auto code = RelayPairing::parse(text);
    if (!code)
        throw RelayManageError(QString::fromLatin1(manage::kTypeTheCode));
    HubCarrier *current = _current ? _current() : nullptr;
    const auto signer = current ? current->signer() : nullptr;
    if (!signer)
        throw RelayManageError(unreachable());
    // The code itself never travels: the relay in use could pair its own key
    // with it. A proof over this manager's key and a fresh nonce goes instead.
    const QString n = manage::nonce();
    // The proof names the current signer's key. Carriers made by _hubFor use the same signer, so
    // it is also the key the request is signed with. "pn" is the proof's own nonce; _ask makes
    // another one for the request.
    const Json body{{"proof", stelvane::toStd(manage::pairingProof(code->second, NetCrypto::hex(signer->publicKey()), n))},
                    {"pn", stelvane::toStd(n)},
                    {"name", "Stelvane"}};
    const QString via = hub_manage_link::pairingVia(text).value_or(QString());
    Asked asked;
    {
        auto asking = _ask(code->first, QStringLiteral("pair"), body, via);
        asked = co_await std::move(asking);
    }
    if (!asked.ok)
        throw RelayManageError(asked.err);
    // The label comes from the first six digits of the id: one that starts with 3fa9c1 becomes
    // "Relay 3fa9c1".
    co_return std::make_pair(QStringLiteral("Relay ") + code->first.left(6), code->first);
}

// ---- paired relays

Json PairedRelay::toJson() const
{
    Json o{{"relay", stelvane::toStd(relay)}, {"label", stelvane::toStd(label)}};
    // Left out when empty; all() reads a missing "via" as empty again.
    if (!via.isEmpty())
        o["via"] = stelvane::toStd(via);
    return o;
}

RemoteRelays::RemoteRelays(std::shared_ptr<HubManageLink> link, Recall recall, Remember remember, QObject *parent)
    : QObject(parent), _link(std::move(link)), _recall(std::move(recall)), _remember(std::move(remember))
{
}

RemoteRelays &RemoteRelays::on(Net &net)
{
    // One instance per Net: it is made as a child of the Net, which owns it and is where the next
    // call finds it.
    if (auto *made = net.findChild<RemoteRelays *>(QString(), Qt::FindDirectChildrenOnly))
        return *made;
    // The functions below can be called after the Net is gone, because the link is shared; each
    // tests this pointer first.
    QPointer<Net> held(&net);
    auto link = std::make_shared<HubManageLink>(
        [held]() -> HubCarrier * { return held ? qobject_cast<HubCarrier *>(held->hub()) : nullptr; },
        [held](std::shared_ptr<stelvane::crypto::NetSigner> signer, QString url) -> HubCarrier * {
            Tunnel *way = held ? held->wayOut() : nullptr;
            // Made without an owner; _hubFor gives it to the link by setting its parent.
            return way ? new HubCarrier(std::move(signer), std::move(url), *way) : nullptr;
        });
    return *new RemoteRelays(
        std::move(link),
        [held](const QString &key) {
            auto *state = held ? held->state() : nullptr;
            return state ? state->choice(key, QString()) : QString();
        },
        [held](const QString &key, const QString &value) {
            if (auto *state = held ? held->state() : nullptr)
                state->set(key, value);
        },
        &net);
}

// Reads the settings anew on each call, and text that is not a JSON array gives an empty list.
// Entries without a relay or label are skipped, so they also vanish at the next _write, which
// stores the whole list.
std::vector<PairedRelay> RemoteRelays::all() const
{
    std::vector<PairedRelay> out;
    const auto parsed = stelvane::parseJson((_recall ? _recall(kRemote) : QString()).toUtf8());
    if (!parsed || !parsed->is_array())
        return out;
    for (const Json &e : *parsed) {
        if (!e.is_object())
            continue;
        const auto relay = stelvane::jsonText(e, "relay");
        const auto label = stelvane::jsonText(e, "label");
        if (relay && label)
            out.push_back(PairedRelay{*relay, *label, stelvane::jsonText(e, "via").value_or(QString())});
    }
    return out;
}

void RemoteRelays::_write(const std::vector<PairedRelay> &list)
{
    Json out = Json::array();
    for (const PairedRelay &p : list)
        out.push_back(p.toJson());
    if (_remember)
        _remember(kRemote, QString::fromUtf8(stelvane::dumpJson(out)));
    emit changed();
}

QCoro::Task<std::optional<QString>> RemoteRelays::pair(QString text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        co_return QString::fromLatin1(manage::kTypeTheCode);
    QPointer<RemoteRelays> self(this);
    std::pair<QString, QString> paired;
    try {
        auto pairing = _link->pair(t);
        paired = co_await std::move(pairing);
    } catch (const RelayManageError &e) {
        co_return e.sentence();
    }
    if (!self)
        co_return std::nullopt;
    // Read after the wait, so that a relay added or forgotten while pairing was under way is not
    // undone.
    std::vector<PairedRelay> list = all();
    // Pairing again with a known relay replaces its entry, so each id stands in the list once,
    // with the newest address.
    std::erase_if(list, [&](const PairedRelay &p) { return p.relay == paired.second; });
    list.push_back(PairedRelay{paired.second, paired.first, hub_manage_link::pairingVia(t).value_or(QString())});
    _write(list);
    co_return std::nullopt;
}

void RemoteRelays::forget(const QString &relay)
{
    std::vector<PairedRelay> list = all();
    std::erase_if(list, [&](const PairedRelay &p) { return p.relay == relay; });
    // Clears the circles remembered for this relay before _write announces the change. Forgetting
    // happens in this app's settings alone; the relay is not told.
    if (_remember)
        _remember(QStringLiteral("relay_remote_circles_") + relay, QString());
    _write(list);
}

std::unique_ptr<RemoteRelay> RemoteRelays::open(const PairedRelay &paired)
{
    // The same link goes to each opened relay, so they can share the carriers it keeps by address.
    return std::make_unique<RemoteRelay>(paired, _link, _recall, _remember);
}

} // namespace quorvel::relay_host
