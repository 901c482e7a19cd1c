/*
 * Answers signed management requests for the hosted relay. said checks the envelope and the relay
 * id; _answer loads the relay's key, asks _refusal whether the request stands, has _do carry it
 * out if so, and signs the result either way. A device becomes a manager by proving that it knows
 * the code from newCode, and its key then goes into managers.json, which is read afresh whenever
 * it is needed. Between calls the desk remembers the current code and its end, the nonces already
 * heard and the last drive listing.
 */
#include "quorvel_messaging/relay_host/manage_desk.h"

#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/relay_host/relay_manage.h"
#include "quorvel_relay/federation/relay_key_file.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_base/json.h"
#include "stelvane_base/secret_bytes.h"
#include "stelvane_crypto/net_crypto.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace quorvel::relay_host {

using stelvane::Json;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

const QString kTopic = QStringLiteral("relay-manage");

// Gives nothing if the file yields no scalar or the scalar makes no key. A failed conversion is
// caught before the wipe, so the scalar is wiped then too.
std::optional<NetKeys> relayKeysIn(const QString &folder)
{
    // Read as the relay reads it: no branch on a digit, the file's text wiped.
    std::optional<QByteArray> scalar =
        relay::fed::readRelayScalar(QDir(folder).filePath(QStringLiteral("relay-key.json")));
    if (!scalar)
        return std::nullopt;
    std::optional<NetKeys> keys;
    try {
        keys = NetKeys::fromScalar(*scalar);
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("reading the relay's key"));
    }
    stelvane::wipe(scalar);
    return keys;
}

// Runs on beside the answer that started it, so the host may vanish during the wait; that is why
// it is held by QPointer and tested again afterwards. A failed listing still reaches keepDrives,
// as an empty list.
QCoro::Task<void> listDrives(QPointer<RelayHost> host)
{
    std::vector<DriveChoice> drives;
    try {
        auto listing = host->drives();
        drives = co_await std::move(listing);
    } catch (const std::exception &) {
        stelvane::logCaught(kTopic, QStringLiteral("listing the drives"));
    }
    if (host && host->manageDesk())
        host->manageDesk()->keepDrives(std::move(drives));
}

} // namespace

ManageDesk::ManageDesk(RelayHost *host, QString folder) : _host(host), _folder(std::move(folder)) {}

QString ManageDesk::_managersFile() const
{
    return QDir(_folder).filePath(QStringLiteral("managers.json"));
}

// A file that is absent, unreadable or of another shape counts as no managers, and entries without
// a text key are passed over. Keys are lowered because _refusal accepts only lowercase hex and
// compares them as text.
QStringList ManageDesk::managers() const
{
    QStringList out;
    const auto bytes = stelvane::durable::readAll(_managersFile());
    const auto parsed = bytes ? stelvane::parseJson(*bytes) : std::nullopt;
    if (!parsed || !parsed->is_object() || !parsed->contains("managers") || !(*parsed)["managers"].is_array())
        return out;
    for (const Json &e : (*parsed)["managers"]) {
        const auto key = e.is_object() ? stelvane::jsonText(e, "key") : std::nullopt;
        if (key)
            out << key->toLower();
    }
    return out;
}

void ManageDesk::_addManager(const QString &key)
{
    QStringList keys = managers();
    if (keys.contains(key))
        return;
    keys << key;
    // The file is written whole each time, the earlier keys and the new one together.
    Json list = Json::array();
    for (const QString &k : keys)
        list.push_back(Json{{"key", stelvane::toStd(k)}});
    QString error;
    stelvane::durable::ensureDir(_folder);
    if (!stelvane::durable::writeAtomic(_managersFile(), stelvane::dumpJson(Json{{"managers", list}}),
                                        stelvane::durable::Access::OwnerOnly, &error))
        stelvane::devLog(kTopic, QStringLiteral("managers not kept: ") + error);
}

// A new code replaces the one before, so only the latest can pair, and it runs out after
// kCodeLifeMs.
QString ManageDesk::newCode()
{
    _code = RelayPairing::fresh();
    _codeUntil = stelvane::nowMs() + kCodeLifeMs;
    return _code;
}

QString ManageDesk::pairingLink(const QString &code, const QString &via) const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("r"), _host->relayId().value_or(QString()));
    query.addQueryItem(QStringLiteral("c"), code);
    // Encoded before it joins the query, because QUrlQuery takes a bare & as the end of a value. A
    // via that has a query of its own stays in one piece this way.
    if (!via.isEmpty())
        query.addQueryItem(QStringLiteral("v"), QString::fromLatin1(QUrl::toPercentEncoding(via)));
    return QStringLiteral("quorvelmsg://relay-pair?") + query.toString(QUrl::FullyEncoded);
}

// An empty result means that the message isn't for this desk. Otherwise there is an answer: "not
// here" for another relay or a host without an id, "unsigned" when there is no key to sign with,
// or the signed answer under "a".
std::optional<Json> ManageDesk::said(const Json &message)
{
    if (!message.is_object() || message.value("dir", Json()) != "relay-manage")
        return std::nullopt;
    const QString relay = stelvane::jsonText(message, "relay").value_or(QString());
    const auto own = _host->relayId();
    if (!own || relay != *own)
        return Json{{"dir", "relay-manage"}, {"relay", stelvane::toStd(relay)}, {"ok", false}, {"err", "not here"}};
    const Json answer = _answer(message.value("m", Json()), relay);
    if (answer.is_null())
        return Json{{"dir", "relay-manage"}, {"relay", stelvane::toStd(relay)}, {"ok", false}, {"err", "unsigned"}};
    return Json{{"dir", "relay-manage"}, {"relay", stelvane::toStd(relay)}, {"a", answer}};
}

// Returns the reason to refuse, or nothing when the request stands. The order matters: the shape
// comes first so that later steps can use every field, then relay, sender, clock and signature,
// and only then the nonce and the list of managers.
std::optional<QString> ManageDesk::_refusal(const Json &request, const QString &relay)
{
    static const QSet<QString> ops = {QStringLiteral("stats"),  QStringLiteral("get-limits"),
                                      QStringLiteral("set-limits"), QStringLiteral("pause"),
                                      QStringLiteral("resume"), QStringLiteral("set-grants"),
                                      QStringLiteral("pair")};
    const QString bad = QStringLiteral("That request can't be read.");
    if (!request.is_object() || stelvane::jsonText(request, "t") != QStringLiteral("manage") ||
        stelvane::jsonInteger(request.value("v", Json())) != 1)
        return bad;
    const auto op = stelvane::jsonText(request, "op");
    const auto key = stelvane::jsonText(request, "key");
    const auto by = stelvane::jsonText(request, "by");
    const auto n = stelvane::jsonText(request, "n");
    const auto sigText = stelvane::jsonText(request, "sig");
    const auto at = stelvane::jsonInteger(request.value("at", Json()));
    // A nonce is 32 hex digits, or 16 bytes, and a key is 66, or 33 bytes. Allowing lowercase only
    // gives each key a single spelling, which the comparison with the managers needs.
    if (!op || !ops.contains(*op) || !request.value("body", Json()).is_object() || !key || !by || !n || !sigText ||
        !at || !stelvane::isLowerHex(*n, 32) || !stelvane::isLowerHex(*key, 66))
        return bad;
    if (stelvane::jsonText(request, "relay") != relay)
        return QStringLiteral("That request is for another relay.");
    const QByteArray keyBytes = QByteArray::fromHex(key->toLatin1());
    // The sender's id has to be the one derived from the key, so the two can't name different
    // devices.
    if (NetCrypto::idOf(keyBytes) != *by)
        return bad;
    const qint64 now = stelvane::nowMs();
    // The stamp may be off by kSkewMs in either direction, with both ends included.
    if (*at > now + kSkewMs || *at < now - kSkewMs)
        return QStringLiteral("That request is too old; check this device's clock.");
    const auto sig = stelvane::base64Strict(sigText->toStdString());
    Json rest = request;
    // A signature can't cover itself, so sig is taken out of a copy and the rest is checked in
    // canonical form. The sender has to sign exactly those bytes.
    rest.erase("sig");
    if (!sig || !NetCrypto::verify(keyBytes, manage::canonicalBytes(rest), *sig))
        return bad;
    // Old nonces go before the lookup, so that they don't count towards kMostSeen. A stamp kSkewMs
    // ahead stays acceptable for twice kSkewMs, so a nonce has to be remembered at least that
    // long.
    for (auto it = _seen.begin(); it != _seen.end();)
        it = now - it.value() > kSeenMs ? _seen.erase(it) : std::next(it);
    if (_seen.contains(*n) || _seen.size() >= kMostSeen)
        return QStringLiteral("That request was already heard.");
    // Noted only once the signature has held, so a request that fails earlier uses up no nonce.
    // One refused just below, for not being a manager, does.
    _seen.insert(*n, now);
    // Pairing is let through because its sender isn't on the list yet; _do asks for the proof
    // instead.
    if (*op != u"pair" && !managers().contains(*key))
        return QStringLiteral("This device doesn't manage that relay. Pair with it first.");
    return std::nullopt;
}

// Without the relay's key nothing can be signed, so the result is null and said reports that.
// Refusals are signed like other answers.
Json ManageDesk::_answer(const Json &request, const QString &relay)
{
    const auto keys = relayKeysIn(_folder);
    if (!keys)
        return Json();
    bool ok = false;
    QString err;
    Json body = Json::object();
    if (const auto why = _refusal(request, relay)) {
        err = *why;
    } else {
        // _refusal has already found a known op, a key and an object as body, so these reads can't
        // miss.
        body = _do(stelvane::jsonString(request, "op"), request["body"], stelvane::jsonString(request, "key"), ok,
                   err);
    }
    Json answer = Json::object();
    answer["t"] = "manage-said";
    answer["v"] = 1;
    answer["relay"] = stelvane::toStd(relay);
    // The request's own nonce goes back, also with a refusal, so that the asker can match the
    // answer to its question.
    answer["n"] = request.is_object() ? request.value("n", Json("")) : Json("");
    answer["key"] = stelvane::toStd(NetCrypto::hex(keys->publicKey()));
    answer["ok"] = ok;
    answer["body"] = body;
    if (!ok)
        answer["err"] = stelvane::toStd(err);
    // Signed last, over all the fields set above. A field added after this would not be covered,
    // and the signature would no longer match.
    answer["sig"] = NetCrypto::sign(*keys, manage::canonicalBytes(answer)).toBase64().toStdString();
    return answer;
}

// Carries out a request that _refusal has let pass. ok starts as true; a branch that fails sets it
// to false, fills err and returns an empty body.
Json ManageDesk::_do(const QString &op, const Json &body, const QString &key, bool &ok, QString &err)
{
    RelayHost *host = _host;
    QPointer<RelayHost> later(host);
    ok = true;
    if (op == u"pair") {
        const auto proof = stelvane::jsonText(body, "proof");
        const auto pn = stelvane::jsonText(body, "pn");
        const bool fresh = !_code.isEmpty() && stelvane::nowMs() <= _codeUntil;
        // The proof is worked out again from the current code, the sender's key and its pn, so a
        // proof made for one key doesn't fit another.
        if (!proof || !pn || !fresh || *proof != manage::pairingProof(_code, key, *pn)) {
            ok = false;
            err = QStringLiteral("That pairing code isn't this relay's, or it ran out. Show a new one there.");
            return Json::object();
        }
        // Used up by the first success, so the next device needs a new code.
        _code.clear();
        _addManager(key);
        stelvane::devLog(kTopic, QStringLiteral("a manager paired"));
        return Json::object();
    }
    if (op == u"stats") {
        Json out = Json::object();
        out["on"] = host->on();
        out["state"] = stelvane::toStd(hostStateName(host->state()));
        // A problem, a start time or drive figures that aren't known are left out, so a reader has
        // to cope with missing fields.
        if (const auto p = host->problem())
            out["problem"] = stelvane::toStd(*p);
        if (const auto since = host->runningSince())
            out["since"] = since->toMSecsSinceEpoch();
        out["via"] = stelvane::toStd(viaKindName(host->viaLink().kind));
        out["stats"] = host->stats().toJson();
        Json activity = Json::array();
        for (const RelayActivity &a : host->activity())
            activity.push_back(a.toJson());
        out["activity"] = activity;
        const RelayStats &s = host->stats();
        if (s.driveTotal && s.driveFree)
            out["drive"] = Json{{"total", *s.driveTotal}, {"free", *s.driveFree}};
        // These come from an earlier listing, because this answer doesn't wait for a new one.
        // Until a listing has been kept, the field is absent.
        if (!_drives.empty()) {
            Json drives = Json::array();
            for (const DriveChoice &d : _drives)
                drives.push_back(Json{{"mount", stelvane::toStd(d.mount)},
                                      {"path", stelvane::toStd(d.path)},
                                      {"total", d.total},
                                      {"free", d.free},
                                      {"own", d.own},
                                      {"kept", d.kept}});
            out["drives"] = drives;
        }
        // Gathers drives for later answers. _listing is set before the task starts, so more stats
        // requests don't start another while it is set. Letting go of the task doesn't stop the
        // coroutine.
        if (!_listing) {
            _listing = true;
            auto listing = listDrives(later);
            Q_UNUSED(listing);
        }
        return out;
    }
    if (op == u"get-limits") {
        const auto &limits = host->limits();
        // The value is null when no limits are set.
        return Json{{"limits", limits ? limits->toJson() : Json()}};
    }
    if (op == u"set-limits") {
        const auto limits = HostLimits::fromJson(body.value("limits", Json()));
        if (!limits) {
            ok = false;
            err = QStringLiteral("Those limits can't be used.");
            return Json::object();
        }
        // Taken after this answer: a change may restart the relay that is
        // answering.
        QTimer::singleShot(0, host, [later, limits] {
            if (later) {
                auto keeping = later->setLimits(*limits);
                Q_UNUSED(keeping);
            }
        });
        return Json::object();
    }
    if (op == u"pause" || op == u"resume") {
        const bool on = op == u"resume";
        // Put off for the same reason as new limits: a pause carried out here could stop the relay
        // before it has answered. With host as the context, the call is dropped if the host is
        // gone by then.
        QTimer::singleShot(0, host, [later, on] {
            if (later) {
                auto switching = later->setOn(on);
                Q_UNUSED(switching);
            }
        });
        return Json::object();
    }
    if (op == u"set-grants") {
        std::vector<Json> grants;
        // Entries that aren't objects are skipped, and a value that isn't a list hands over no
        // grants.
        const Json list = body.value("grants", Json());
        if (list.is_array())
            for (const Json &g : list)
                if (g.is_object())
                    grants.push_back(g);
        auto keeping = host->setGrants(std::move(grants));
        Q_UNUSED(keeping);
        return Json::object();
    }
    // Reached only by an op that _refusal lists but that has no branch here, so the two have to be
    // extended together.
    ok = false;
    err = QStringLiteral("That request can't be read.");
    return Json::object();
}

} // namespace quorvel::relay_host
