/*
 * Moves Quintar between an account and its wallet by asking a relay over HTTP. Account requests go
 * through _ask, which stamps and signs a JSON body, posts it and turns a refusal or a failed
 * exchange into a QuintarMoveError; the relay's general info comes unsigned through _read. The
 * public methods shape the answers, dropping or refusing what doesn't parse. A withdrawal passes
 * through checked before it is returned, and a spend takes two calls, spend for the typed data and
 * sign with its signature. The bridge signer and the v2 info are remembered after their first
 * successful read.
 */
#include "quorvel_messaging/quintar/quintar_bridge.h"

#include "quorvel_messaging/net/app_http.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QDateTime>
#include <QRegularExpression>

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace quorvel {

using quintar::QuintarTyped;
using quintar::QuintarVoucher;

namespace {

constexpr qint64 kExchangeMs = 20000;
constexpr qint64 kMostAnswerBytes = 65536;
constexpr qint64 kMostInfoBytes = 16384;

// nullopt covers a missing key as well as a value jsonInteger won't take, so each caller picks its
// own default or refusal.
std::optional<qint64> integerAt(const Json &m, const char *key)
{
    const auto it = m.find(key);
    return it == m.end() ? std::nullopt : stelvane::jsonInteger(*it);
}

std::optional<QString> textAt(const Json &m, const char *key) { return stelvane::jsonText(m, key); }

// (state, tx) of a "sign" or "spent" answer.
std::pair<QString, std::optional<QString>> spendState(const Json &answer)
{
    // An answer without a state counts as "sent"; a missing tx stays empty rather than failing the
    // call.
    return {textAt(answer, "state").value_or(QStringLiteral("sent")), textAt(answer, "tx")};
}

// The way out used when the constructor gets no fetch. Arguments are taken by value so they live
// in the coroutine across the await.
QCoro::Task<stelvane::web::HttpResponse> plainFetch(QUrl url, stelvane::web::HttpRequest request,
                                                    stelvane::web::HttpClientOptions options)
{
    auto fetching = stelvane::web::httpFetch(std::move(url), std::move(request), std::move(options));
    auto response = co_await std::move(fetching);
    co_return response;
}

} // namespace

QString QuintarMoveError::wordsFor(const QString &code)
{
    static const QHash<QString, QString> words{
        {"off", "Quintar can't be moved to a wallet on this relay yet."},
        {"chain_only", "Your Quintar is in your wallet already."},
        {"amount", "Withdraw a whole number of Quintar, within the limits."},
        {"no_wallet", "Link your Stelvane wallet first."},
        {"wallet_new", "Your wallet was linked recently. Quintar can be withdrawn to it a week after it was linked."},
        {"young", "Your account is too new to withdraw Quintar yet."},
        {"no_phone", "Verify your phone number to withdraw Quintar."},
        {"phone_new", "Your phone number was verified recently. Withdrawing opens a month after."},
        {"moved", "Your account moved to new keys recently. Withdrawing opens again three days after."},
        {"blocked", "Quintar can't be sent to that wallet."},
        {"day_limit", "That's all you can withdraw today."},
        {"month_limit", "That's all you can withdraw this month."},
        {"all_today", "Withdrawals are full for today. Try again tomorrow."},
        {"not_free", "Not enough of your Quintar can be withdrawn. Gifts stay in the app, and earnings wait 30 days."},
        {"paused", "Withdrawals are paused while something is checked. Your Quintar is safe; try again later."},
        {"no_name", "Claim a username first."},
        {"too_many_codes", "You have several deposits waiting already. Try again in an hour."},
        {"bad_wallet", "Your wallet's signature didn't check out."},
        {"rate_limited", "Too many at once. Try again in a while."},
        {"bad_signature", "The app's signature didn't check out. Make sure your clock is right, then try again."},
        {"no_identity", "Sign in to move Quintar."},
        {"unreachable", "The relay can't be reached right now."},
        {"bad_voucher", "The relay's answer wasn't a voucher for your wallet. Nothing was withdrawn."},
    };
    // Codes outside the table, such as "refused" and "bad_ask" thrown below, get the general
    // sentence. words::t runs on each lookup, so the static table keeps the plain source words.
    return stelvane::words::t(words.value(code, QStringLiteral("The relay didn't do it.")));
}

QuintarMoveError QuintarMoveError::of(const QString &code) { return QuintarMoveError(code, wordsFor(code)); }

// Chain and a well-formed token address are required, and without either there is no info at all.
// A missing or malformed bridge only leaves that field empty.
std::optional<QuintarV2Info> QuintarV2Info::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto chain = integerAt(value, "chain");
    const auto token = textAt(value, "token");
    if (!chain || !token)
        return std::nullopt;
    const auto tidyToken = wallet::EthAddress::tidy(*token);
    if (!tidyToken)
        return std::nullopt;
    QuintarV2Info out{*chain, *tidyToken, std::nullopt};
    if (const auto bridge = textAt(value, "bridge"))
        out.bridge = wallet::EthAddress::tidy(*bridge);
    return out;
}

// An empty fetch or random is replaced here, so later code can call _fetch and _random without
// checking them.
QuintarBridgeApi::QuintarBridgeApi(QString base, std::shared_ptr<stelvane::crypto::NetSigner> signer, Fetch fetch,
                                   Random random)
    : _base(std::move(base)), _signer(std::move(signer)), _fetch(fetch ? std::move(fetch) : Fetch(plainFetch)),
      _random(random ? std::move(random) : Random(&stelvane::crypto::NetCrypto::randomBytes))
{
}

QuintarBridgeApi QuintarBridgeApi::live(const Net &net)
{
    // A hub of another carrier type casts to null: the address then comes from net.hubUrl() and
    // there is no signer, so signed requests end in "no_identity" while unsigned reads still work.
    auto *hub = qobject_cast<HubCarrier *>(net.hub());
    const QString address = hub && !hub->url().isEmpty() ? hub->url() : net.hubUrl();
    return QuintarBridgeApi(baseFor(address), hub ? hub->signer() : nullptr, via(net.wayOut()));
}

QuintarBridgeApi::Fetch QuintarBridgeApi::via(Tunnel *way)
{
    // The tunnel is held weakly, and once it is gone the call throws instead of going out some
    // other way. The capture belongs to the lambda object, not the coroutine, so held is used only
    // before the first co_await.
    return [held = QPointer<Tunnel>(way)](QUrl url, stelvane::web::HttpRequest request,
                                           stelvane::web::HttpClientOptions options) -> QCoro::Task<stelvane::web::HttpResponse> {
        if (!held)
            throw stelvane::web::WebError(QStringLiteral("no way out"));
        AppHttpAsk ask;
        ask.method = request.method;
        ask.url = std::move(url);
        for (const auto &[name, value] : request.headers.entries())
            ask.headers.append({name, value});
        ask.body = request.body;
        ask.most = options.limits.bodyBytes;
        ask.connectMs = 15000;
        ask.allMs = options.timeoutMs;
        auto asking = appHttp(*held, std::move(ask));
        const AppHttpAnswer answer = co_await std::move(asking);
        // Only status and body are passed on; a caller of this fetch sees no response headers.
        stelvane::web::HttpResponse out;
        out.status = answer.status;
        out.body = answer.body;
        co_return out;
    };
}

QString QuintarBridgeApi::baseFor(const QString &relayAddress) { return official_relays::sharedHubFor(relayAddress); }

QString QuintarBridgeApi::urlFor(const QString &relayAddress, const QString &kind)
{
    QUrl url(relayAddress.trimmed());
    QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty() && segments.last() == QLatin1String("hub"))
        segments.removeLast();
    if (url.scheme() == QLatin1String("ws"))
        url.setScheme(QStringLiteral("http"));
    else if (url.scheme() == QLatin1String("wss"))
        url.setScheme(QStringLiteral("https"));
    segments << QStringLiteral("quintar");
    if (!kind.isEmpty())
        segments << kind;
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    return url.toString(QUrl::FullyEncoded);
}

// The exact text the wallet signs. The address is lowered so its checksum casing can't change the
// words, and any edit to the wording changes what is signed.
QString QuintarBridgeApi::linkWords(const QString &address, const QString &me, qint64 at)
{
    return QStringLiteral("Stelvane Quintar: link ") + address.toLower() + QStringLiteral(" to ") + me +
           QStringLiteral(" at ") + QString::number(at);
}

QString QuintarBridgeApi::me() const { return _signer ? _signer->id() : QString(); }

QCoro::Task<Json> QuintarBridgeApi::_ask(QString kind, Json body)
{
    // Checked before anything is sent, since _signer is used below without another check.
    if (!_signer)
        throw QuintarMoveError::of(QStringLiteral("no_identity"));
    const QUrl url(addressOf(kind));
    // Serialized once, because the hash in the signed text and the body sent must be the same
    // bytes.
    const QByteArray bytes = stelvane::dumpJson(body);
    // Stamps always rise for one client, taken before the signature is awaited.
    qint64 time = stelvane::Clock::instance().nowMs();
    // With a last stamp of 1000 and a clock reading 990 or 1000, this request gets 1001, so a
    // clock set back can't repeat or lower a stamp.
    if (time <= *_lastMs)
        time = *_lastMs + 1;
    *_lastMs = time;
    // Binds the signature to the method, path, time and body hash, one per line. The host is not
    // part of it, and the time must equal the x-quorvel-time header.
    const QByteArray canonical = "quorvel-quintar v1\nPOST\n" + url.path().toUtf8() + '\n' + QByteArray::number(time) +
                                 '\n' +
                                 stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(bytes)).toLatin1();
    stelvane::web::HttpResponse response;
    // Signing is inside the try as well, so a signer that throws is also reported as
    // "unreachable"; the log keeps the real reason.
    try {
        auto signing = _signer->sign(canonical);
        const QByteArray sig = co_await std::move(signing);
        stelvane::web::HttpRequest request;
        request.method = "POST";
        request.body = bytes;
        request.headers.set("content-type", "application/json; charset=utf-8");
        request.headers.set("x-quorvel-key", _signer->publicKey().toBase64());
        request.headers.set("x-quorvel-time", QByteArray::number(time));
        request.headers.set("x-quorvel-sig", sig.toBase64());
        stelvane::web::HttpClientOptions options;
        options.timeoutMs = kExchangeMs;
        options.limits.bodyBytes = kMostAnswerBytes;
        auto fetching = _fetch(url, request, options);
        response = co_await std::move(fetching);
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", QStringLiteral("the Quintar bridge was not reached: ") + stelvane::errorText(e));
        throw QuintarMoveError::of(QStringLiteral("unreachable"));
    }
    const auto answer = stelvane::parseJson(response.body);
    // Only a JSON object with a boolean "ok" counts as the relay speaking. Anything else is judged
    // by status: a 404 page means the feature is "off", a 502 from something in between means
    // "unreachable".
    const bool told = answer && answer->is_object() && answer->contains("ok") && (*answer)["ok"].is_boolean();
    if (!told)
        throw QuintarMoveError::of(response.status < 500 ? QStringLiteral("off") : QStringLiteral("unreachable"));
    // Both must hold. An "ok" of true with another status falls through to the error codes and, if
    // none is given, to "refused".
    if ((*answer)["ok"].get<bool>() && response.status == 200) {
        Json out = *answer;
        co_return out;
    }
    // "error" wins when both keys hold text.
    for (const char *key : {"error", "err"})
        if (const auto code = textAt(*answer, key))
            throw QuintarMoveError::of(*code);
    throw QuintarMoveError::of(QStringLiteral("refused"));
}

// Two kinds of failure stay apart: a failed exchange throws "unreachable", while an answer that
// isn't a JSON object gives nullopt, which bridgeSigner takes as off and v2 as no info. The status
// is not looked at.
QCoro::Task<std::optional<Json>> QuintarBridgeApi::_read()
{
    stelvane::web::HttpClientOptions options;
    options.timeoutMs = kExchangeMs;
    options.limits.bodyBytes = kMostInfoBytes;
    stelvane::web::HttpResponse response;
    try {
        auto fetching = _fetch(QUrl(addressOf(QString())), stelvane::web::HttpRequest{}, options);
        response = co_await std::move(fetching);
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", QStringLiteral("the Quintar bridge's info was not read: ") + stelvane::errorText(e));
        throw QuintarMoveError::of(QStringLiteral("unreachable"));
    }
    auto info = stelvane::parseJson(response.body);
    if (!info || !info->is_object())
        co_return std::nullopt;
    co_return info;
}

QCoro::Task<Json> QuintarBridgeApi::souls()
{
    auto asking = _ask(QStringLiteral("souls"), Json::object());
    Json answer = co_await std::move(asking);
    co_return answer;
}

QCoro::Task<stelvane::Json> QuintarBridgeApi::soulsAt(QString relayAddress,
                                                      std::shared_ptr<stelvane::crypto::NetSigner> signer, Fetch fetch)
{
    // The bridge is a local of this coroutine, so it stays alive until souls() has finished with
    // it.
    QuintarBridgeApi bridge(baseFor(relayAddress), std::move(signer), std::move(fetch));
    auto asking = bridge.souls();
    Json answer = co_await std::move(asking);
    co_return answer;
}

std::vector<QuintarStanding::Entry> QuintarStanding::open(const QDateTime &now) const
{
    std::vector<Entry> out;
    // Both tests are needed, as an entry can still be marked "open" after its voucher has run out
    // by the caller's clock.
    for (const Entry &e : vouchers)
        if (e.state == QLatin1String("open") && !e.voucher.expiredAt(now))
            out.push_back(e);
    return out;
}

// Tolerant of gaps: a missing free amount reads as 0, a missing list as no vouchers, and a missing
// state as "open". An entry without a number or a signed voucher is skipped, so one bad entry
// doesn't lose the rest.
QCoro::Task<QuintarStanding> QuintarBridgeApi::standing()
{
    auto asking = _ask(QStringLiteral("list"), Json::object());
    const Json answer = co_await std::move(asking);
    QuintarStanding out;
    if (const auto w = textAt(answer, "wallet"))
        out.wallet = w->toLower();
    out.free = integerAt(answer, "free").value_or(0);
    const auto list = answer.find("vouchers");
    if (list != answer.end() && list->is_array()) {
        for (const Json &e : *list) {
            if (!e.is_object())
                continue;
            const auto n = integerAt(e, "n");
            auto voucher = QuintarVoucher::fromJson(e);
            if (!n || !voucher || !voucher->isSigned())
                continue;
            out.vouchers.push_back({*n, textAt(e, "state").value_or(QStringLiteral("open")), *voucher});
        }
    }
    co_return out;
}

QCoro::Task<std::pair<qint64, qint64>> QuintarBridgeApi::linkWith(QString address, WalletSign signWith)
{
    // Read once and used both in the signed words and in the request, because two readings could
    // differ and the signature would then not match the "at" sent.
    const qint64 at = stelvane::Clock::instance().nowMs();
    auto signing = signWith(linkWords(address, me(), at));
    const QString sig = co_await std::move(signing);
    auto asking = _ask(QStringLiteral("wallet"), Json{{"address", toStd(address)}, {"at", at}, {"sig", toStd(sig)}});
    const Json answer = co_await std::move(asking);
    // Without a "ready" the wallet counts as ready from the moment of linking. A missing or
    // negative "moved" becomes 0. The pair returned is moved first, then ready.
    const qint64 ready = integerAt(answer, "ready").value_or(at);
    const qint64 moved = std::max<qint64>(0, integerAt(answer, "moved").value_or(0));
    auto out = std::make_pair(moved, ready);
    co_return out;
}

QCoro::Task<qint64> QuintarBridgeApi::link(QString address, WalletSign signWith)
{
    auto linking = linkWith(std::move(address), std::move(signWith));
    const auto [moved, ready] = co_await std::move(linking);
    Q_UNUSED(moved);
    co_return ready;
}

QCoro::Task<QuintarVoucher> QuintarBridgeApi::withdraw(qint64 n, QString walletAddress)
{
    // Sixteen random bytes as 32 hex digits, new on each call, so calling withdraw again makes a
    // new ask rather than repeating the last.
    const QString ask = stelvane::crypto::NetCrypto::hex(_random(16));
    auto asking = _ask(QStringLiteral("withdraw"), Json{{"n", n}, {"ask", toStd(ask)}});
    const Json answer = co_await std::move(asking);
    const auto it = answer.find("voucher");
    const auto voucher = it == answer.end() ? std::nullopt : QuintarVoucher::fromJson(*it);
    // The voucher must be for exactly the count asked: a request for 5 answered with 4 is refused,
    // and so is an amount with no whole count, whose empty optional never equals n.
    if (!voucher || voucher->whole() != std::optional<wallet::BigInt>(wallet::BigInt(n)))
        throw QuintarMoveError::of(QStringLiteral("bad_voucher"));
    auto checking = checked(*voucher, walletAddress);
    QuintarVoucher out = co_await std::move(checking);
    co_return out;
}

// A voucher is returned only if problemFor finds nothing against the bridge signer, the wallet and
// the time. The clock is read after the await, so a slow info request can't let a voucher that
// expired meanwhile pass.
QCoro::Task<QuintarVoucher> QuintarBridgeApi::checked(QuintarVoucher voucher, QString walletAddress)
{
    auto reading = bridgeSigner();
    const QString bridge = co_await std::move(reading);
    if (voucher.problemFor(stelvane::Clock::instance().now(), bridge, walletAddress))
        throw QuintarMoveError::of(QStringLiteral("bad_voucher"));
    co_return voucher;
}

QCoro::Task<QString> QuintarBridgeApi::bridgeSigner()
{
    // Filled only after a full success below, so "off" and "paused" are asked again next time,
    // while a found signer is kept for later calls.
    if (*_signerCache) {
        QString known = **_signerCache;
        co_return known;
    }
    auto reading = _read();
    const std::optional<Json> info = co_await std::move(reading);
    if (!info)
        throw QuintarMoveError::of(QStringLiteral("off"));
    // Tested before the signer is read, so a relay that is switched off is refused even if it
    // still names one.
    if (!stelvane::jsonBool(*info, "on"))
        throw QuintarMoveError::of(stelvane::jsonBool(*info, "paused") ? QStringLiteral("paused") : QStringLiteral("off"));
    // \z matches only at the very end, where $ would also accept a trailing newline.
    static const QRegularExpression address(QStringLiteral("^0x[0-9a-fA-F]{40}\\z"));
    const auto signer = textAt(*info, "signer");
    if (!signer || !address.match(*signer).hasMatch())
        throw QuintarMoveError::of(QStringLiteral("off"));
    const QString found = *signer;
    *_signerCache = found;
    co_return found;
}

QCoro::Task<std::pair<QByteArray, qint64>> QuintarBridgeApi::code()
{
    auto asking = _ask(QStringLiteral("code"), Json::object());
    const Json answer = co_await std::move(asking);
    static const QRegularExpression shape(QStringLiteral("^0x[0-9a-fA-F]{64}\\z"));
    const auto text = textAt(answer, "code");
    // Exactly 64 hex digits after 0x, so the decoded code is 32 bytes, the length Eip712::bytes32
    // requires. A missing "until" is returned as 0.
    if (!text || !shape.match(*text).hasMatch())
        throw QuintarMoveError::of(QStringLiteral("unreachable"));
    auto out = std::make_pair(QByteArray::fromHex(text->mid(2).toLatin1()), integerAt(answer, "until").value_or(0));
    co_return out;
}

QCoro::Task<std::optional<QuintarV2Info>> QuintarBridgeApi::v2()
{
    // The outer optional tells whether the relay has been asked, the inner one whether it had v2
    // info. An answer without it is remembered too and not asked for again; only a read that
    // throws leaves this unset.
    if (*_v2) {
        std::optional<QuintarV2Info> known = **_v2;
        co_return known;
    }
    auto reading = _read();
    const std::optional<Json> info = co_await std::move(reading);
    std::optional<QuintarV2Info> out;
    if (info) {
        const auto it = info->find("v2");
        if (it != info->end())
            out = QuintarV2Info::fromJson(*it);
    }
    *_v2 = out;
    co_return out;
}

QCoro::Task<QuintarAsk> QuintarBridgeApi::spend(Json request)
{
    auto asking = _ask(QStringLiteral("spend"), std::move(request));
    const Json answer = co_await std::move(asking);
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}\\z"));
    const auto ask = textAt(answer, "ask");
    const auto n = integerAt(answer, "n");
    const auto typedAt = answer.find("typed");
    const auto typed = typedAt == answer.end() ? std::nullopt : QuintarTyped::fromJson(*typedAt);
    // The ask id, the count and the typed data must all be there, since sign needs the id and the
    // wallet needs the data. The id is 32 lowercase hex digits; capitals are refused.
    if (!ask || !shape.match(*ask).hasMatch() || !n || !typed)
        throw QuintarMoveError::of(QStringLiteral("bad_ask"));
    QuintarAsk out{*ask, *n, *typed};
    co_return out;
}

// Completes a spend: ask is the id spend returned, and sig the signature over its typed data.
QCoro::Task<std::pair<QString, std::optional<QString>>> QuintarBridgeApi::sign(QString ask, QString sig)
{
    auto asking = _ask(QStringLiteral("sign"), Json{{"ask", toStd(ask)}, {"sig", toStd(sig)}});
    const Json answer = co_await std::move(asking);
    auto state = spendState(answer);
    co_return state;
}

// Reads how an earlier ask stands from its id alone, with the same defaults as sign, so both
// results can be handled alike.
QCoro::Task<std::pair<QString, std::optional<QString>>> QuintarBridgeApi::spent(QString ask)
{
    auto asking = _ask(QStringLiteral("spent"), Json{{"ask", toStd(ask)}});
    const Json answer = co_await std::move(asking);
    auto state = spendState(answer);
    co_return state;
}

} // namespace quorvel
