/*
 * Fetches the list of rewarded relays and claims a relay for an account, over a transport handed
 * in by the owner. Both requests go through _call, which caps size and time and turns transport
 * failures and refusals into RewardsError sentences. A claim is also signed: the signature covers
 * the path, a time that always rises within one object, and a hash of the exact body sent.
 * readList fills in defaults for missing values but fails on values of the wrong type.
 */
#include "quorvel_messaging/net/relay_rewards.h"

#include "quorvel_messaging/net/bounded.h"
#include "quorvel_messaging/net/official_relays.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QStringDecoder>

#include <cmath>

namespace quorvel {

using stelvane::Json;

namespace {

const QString kUnreachable = QStringLiteral("Stelvane's relay couldn't be reached. Check your connection and try again.");

// A number as a whole number (the fraction dropped); a present value that is
// not a number fails the reading.
std::optional<qint64> wholeAt(const Json &obj, const char *key) {
    auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    // A present null counts as not a number, so it fails as well; only a missing key gives none.
    if (!it->is_number())
        throw stelvane::UserError(QStringLiteral("The rewards list has a ") + QString::fromLatin1(key) +
                                  QStringLiteral(" that isn't a number."));
    // Whole numbers are read directly, since a double loses exactness above 2^53.
    if (it->is_number_integer())
        return it->get<qint64>();
    // Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    return qint64(std::trunc(it->get<double>()));
}

} // namespace

QUrl RelayRewards::rewardsBase() {
    static const QUrl base(QStringLiteral("https://") + official_relays::defaultRelayHost() + QStringLiteral("/rewards"));
    return base;
}

RelayRewards::RelayRewards(QUrl base, Http http) : _base(std::move(base)), _http(std::move(http)) {}

// Five lines without a final newline: label, method, path, time and the body's SHA-256 in hex. The
// wording and order are part of what is signed, so changing them changes every signature. The
// arguments are filled in together, so a %2 inside the path would not be replaced.
QByteArray RelayRewards::signedText(const QString &path, qint64 time, const QByteArray &body) {
    return QStringLiteral("quorvel-files v1\nPOST\n%1\n%2\n%3")
        .arg(path, QString::number(time), stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(body)))
        .toUtf8();
}

RewardsList RelayRewards::readList(const Json &answer) {
    RewardsList out;
    if (auto rules = answer.find("rules"); rules != answer.end() && rules->is_object()) {
        RewardRules &r = out.rules;
        // A rule the answer leaves out keeps the default from RewardRules.
        r.daily = wholeAt(*rules, "daily").value_or(r.daily);
        r.perStep = wholeAt(*rules, "perStep").value_or(r.perStep);
        r.step = wholeAt(*rules, "step").value_or(r.step);
        r.most = wholeAt(*rules, "most").value_or(r.most);
        // Read as a double and not through wholeAt, which would cut a share such as 0.9 down to 0.
        if (auto up = rules->find("up"); up != rules->end()) {
            if (!up->is_number())
                throw stelvane::UserError(QStringLiteral("The rewards list has an up that isn't a number."));
            r.up = up->get<double>();
        }
        // The value is not kept; the call is there because it fails the reading when "every" is
        // not a number.
        wholeAt(*rules, "every");
    }
    auto relays = answer.find("relays");
    if (relays == answer.end())
        return out;
    if (!relays->is_array())
        throw stelvane::UserError(QStringLiteral("The rewards list has relays that aren't a list."));
    for (const Json &e : *relays) {
        // An entry without a text relay and host is skipped, whereas a wrongly typed number
        // further down fails the whole list.
        if (!e.is_object() || !stelvane::jsonText(e, "relay") || !stelvane::jsonText(e, "host"))
            continue;
        RewardedRelay r;
        r.host = *stelvane::jsonText(e, "host");
        r.linked = stelvane::jsonBool(e, "linked");
        r.probes = wholeAt(e, "probes").value_or(0);
        r.up = wholeAt(e, "up").value_or(0);
        r.bytes = wholeAt(e, "bytes").value_or(0);
        r.paid = wholeAt(e, "paid").value_or(0);
        // Checked for its type but not stored.
        if (auto last = e.find("last"); last != e.end() && !last->is_number())
            throw stelvane::UserError(QStringLiteral("The rewards list has a last that isn't a number."));
        out.relays.push_back(r);
    }
    return out;
}

QCoro::Task<Json> RelayRewards::_call(AppHttpAsk ask) {
    // Set here for both requests, overriding whatever the caller put in the ask.
    ask.most = mostAnswerBytes;
    ask.connectMs = 15000;
    ask.allMs = 20000;
    AppHttpAnswer answer;
    try {
        auto asking = _http(std::move(ask));
        // A second limit around the whole request, so the wait ends even if the transport does not
        // keep to allMs.
        auto limited = bounded::within<AppHttpAnswer>(std::move(asking), 20000);
        answer = co_await std::move(limited);
    } catch (...) {
        throw RewardsError(kUnreachable);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(answer.body);
    std::optional<Json> json;
    // A body that is not valid UTF-8 is treated like one that is not JSON.
    if (!utf8.hasError())
        json = stelvane::parseJson(text.toUtf8());
    const QString said = QStringLiteral("Stelvane's relay said %1.").arg(answer.status);
    if (json && json->is_object()) {
        // An object with a status below 300 is the answer; with a higher status its "err" text
        // becomes the error, or the status sentence if it has none.
        if (answer.status < 300)
            co_return *json;
        throw RewardsError(stelvane::jsonText(*json, "err").value_or(said));
    }
    // Without a JSON object, a 404 or a success status is taken to mean the service is absent. A
    // 200 with an HTML page ends here, while a 502 with one gives "said 502".
    if (answer.status == 404 || answer.status < 300)
        throw RewardsError(QStringLiteral("Stelvane's relay doesn't pay for relays yet."));
    throw RewardsError(said);
}

QCoro::Task<RewardsList> RelayRewards::list() {
    AppHttpAsk ask;
    ask.method = "GET";
    ask.url = _base;
    auto calling = _call(std::move(ask));
    const Json answer = co_await std::move(calling);
    co_return readList(answer);
}

QCoro::Task<RewardsClaim> RelayRewards::claim(QString address, std::shared_ptr<stelvane::crypto::NetSigner> signer) {
    QUrl url = _base;
    url.setPath(_base.path() + QStringLiteral("/claim"));
    Json body = Json::object();
    body["hub"] = stelvane::toStd(address.trimmed());
    // Serialised once, so that the bytes hashed for the signature are the bytes sent.
    const QByteArray bytes = stelvane::dumpJson(body);
    qint64 time = stelvane::Clock::instance().nowMs();
    // Keeps times strictly rising even if the clock stands still or goes back: with _lastTime 5000
    // and a clock of 4990, the claim uses 5001.
    if (time <= _lastTime)
        time = _lastTime + 1;
    // Stored before the signing is awaited, so an overlapping claim already gets a later time.
    _lastTime = time;
    auto signing = signer->sign(signedText(url.path(), time, bytes));
    const QByteArray sig = co_await std::move(signing);
    AppHttpAsk ask;
    ask.method = "POST";
    ask.url = url;
    ask.headers = {{"content-type", "application/json"},
                   {"x-quorvel-key", signer->publicKey().toBase64()},
                   {"x-quorvel-time", QByteArray::number(time)},
                   {"x-quorvel-sig", sig.toBase64()}};
    ask.body = bytes;
    auto calling = _call(std::move(ask));
    const Json answer = co_await std::move(calling);
    co_return RewardsClaim{stelvane::jsonText(answer, "host").value_or(QString()),
                           stelvane::jsonText(answer, "relay").value_or(QString())};
}

} // namespace quorvel
