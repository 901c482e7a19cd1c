/*
 * Posts signed JSON requests to the relay's souls service, checks what comes back, and converts
 * gifts to chat text and back. A gift starts in sendSoulsCard, which calls SoulsApi::send; that
 * goes through _ask and compares the returned receipt with the request before the receipt is kept
 * and the card written. Failures travel as SoulsSendError, and its code "unreachable" is the one
 * that makes sendSoulsCard ask again. Each SoulsApi remembers the last time it signed, so it must
 * stay alive while an ask is running.
 */
#include "quorvel_messaging/souls/souls.h"

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/souls/souls_receipts.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_crypto/net_signer.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

constexpr qint64 kMostAnswerBytes = 16384;
constexpr int kMostNote = 80;

const QString kTopic = QStringLiteral("souls");

std::optional<Json> strictJson(const QByteArray &body) {
    // Stateless makes an incomplete sequence at the end an error too. Invalid UTF-8 is thereby
    // refused instead of being parsed with replacement characters in it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        return std::nullopt;
    return stelvane::parseJson(text.toUtf8());
}

} // namespace

SoulsSendError SoulsSendError::unreachable() {
    return {QStringLiteral("unreachable"), QStringLiteral("Couldn't reach the relay. Check your connection and try again.")};
}

std::optional<SoulsReceipt> SoulsReceipt::of(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto id = stelvane::jsonText(value, "id");
    const auto from = stelvane::jsonText(value, "from");
    const auto to = stelvane::jsonText(value, "to");
    // "at" must be present as an integer for the receipt to count, though its value is not kept.
    const auto at = value.contains("at") ? stelvane::jsonInteger(value["at"]) : std::nullopt;
    const auto souls = value.contains("souls") ? stelvane::jsonInteger(value["souls"]) : std::nullopt;
    if (!id || !from || !to || !at || !souls)
        return std::nullopt;
    return SoulsReceipt{*id, *from, *to, *souls};
}

// A missing http is replaced by one with no tunnel, so _http can be called without a check.
SoulsApi::SoulsApi(QString relayAddress, std::shared_ptr<stelvane::crypto::NetSigner> signer, Http http)
    : _relay(std::move(relayAddress)), _signer(std::move(signer)), _http(http ? std::move(http) : SoulsApi::http(nullptr)) {}

// Without a HubCarrier the address comes from the network's own setting and there is no signer, so
// each ask ends in "no_identity".
SoulsApi SoulsApi::live(const Net &net) {
    auto *hub = qobject_cast<HubCarrier *>(net.hub());
    const QString address = hub && !hub->url().isEmpty() ? hub->url() : net.hubUrl();
    return SoulsApi(official_relays::sharedHubFor(address), hub ? hub->signer() : nullptr, http(net.wayOut()));
}

SoulsApi::Http SoulsApi::http(Tunnel *way) {
    // The tunnel may be gone by the time an ask is made, long after this function was built, so it
    // is held weakly and tested per ask.
    return [held = QPointer<Tunnel>(way)](AppHttpAsk ask) -> QCoro::Task<AppHttpAnswer> {
        if (!held)
            throw stelvane::web::WebError(QStringLiteral("no way out"));
        ask.connectMs = 15000;
        ask.allMs = 20000;
        auto asking = appHttp(*held, std::move(ask));
        co_return co_await std::move(asking);
    };
}

// Sends one signed request and returns the answer object when the service says ok. The arguments
// are taken by value because the coroutine outlives the caller's expression.
QCoro::Task<Json> SoulsApi::_ask(QString name, Json body) {
    if (!_signer)
        throw SoulsSendError(QStringLiteral("no_identity"), QStringLiteral("Sign in first, then send quintar."));
    const QUrl url(souls_send::soulsUrlFor(_relay, name));
    const QByteArray bytes = stelvane::dumpJson(body);
    qint64 time = stelvane::Clock::instance().nowMs();
    // Times rise strictly within one SoulsApi, even for two asks in the same millisecond or after
    // the clock steps back: with 1000 used last and 1000 or 990 now, 1001 is signed.
    if (time <= _lastMs)
        time = _lastMs + 1;
    _lastMs = time;
    using stelvane::crypto::NetCrypto;
    // The signature covers the method, path, time and body hash, one per line. The hash is taken
    // from the same bytes that are sent below, as a second dump would have to match them exactly.
    const QByteArray canonical = "quorvel-souls v1\nPOST\n" + url.path().toUtf8() + '\n' + QByteArray::number(time) +
                                 '\n' + NetCrypto::hex(NetCrypto::sha256(bytes)).toLatin1();
    AppHttpAnswer answer;
    try {
        // This copy keeps the signer alive across the wait.
        const auto signer = _signer;
        auto signing = signer->sign(canonical);
        const QByteArray sig = co_await std::move(signing);
        AppHttpAsk ask;
        ask.method = "POST";
        ask.url = url;
        ask.headers = {{"content-type", "application/json; charset=utf-8"},
                       {"x-quorvel-key", signer->publicKey().toBase64()},
                       {"x-quorvel-time", QByteArray::number(time)},
                       {"x-quorvel-sig", sig.toBase64()}};
        ask.body = bytes;
        ask.most = kMostAnswerBytes;
        auto fetching = _http(std::move(ask));
        answer = co_await std::move(fetching);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("the souls service was not reached: ") + stelvane::errorText(e));
        throw SoulsSendError::unreachable();
    }
    const std::optional<Json> parsed = strictJson(answer.body);
    // A boolean "ok" in an object marks an answer as the service's own; anything else came from
    // something in between or from a relay without the service.
    const bool told = parsed && parsed->is_object() && parsed->contains("ok") && (*parsed)["ok"].is_boolean();
    if (!told) {
        // A 404 page, or a 200 with HTML, means the service isn't there and is not asked again by
        // sendSoulsCard. A 502 counts as unreachable and is.
        if (answer.status < 500)
            throw SoulsSendError(QStringLiteral("not_here"),
                                 QStringLiteral("Sending quintar isn't available yet. Try again later."));
        throw SoulsSendError::unreachable();
    }
    // Both signs of success are needed: "ok" true with a status other than 200 goes on to the
    // refusal below.
    if ((*parsed)["ok"].get<bool>() && answer.status == 200) {
        Json out = *parsed;
        co_return out;
    }
    QString code = stelvane::jsonText(*parsed, "error").value_or(QString());
    // An empty code or message gets a general one, so the error has a code to test and a sentence
    // to show.
    if (code.isEmpty())
        code = QStringLiteral("refused");
    QString words = stelvane::jsonText(*parsed, "message").value_or(QString()).trimmed();
    if (words.isEmpty())
        words = QStringLiteral("The relay didn't send them.");
    throw SoulsSendError(code, words);
}

QCoro::Task<SoulsSent> SoulsApi::send(QString id, qint64 souls, QString to) {
    Json body = Json::object();
    body["to"] = toStd(to);
    body["souls"] = souls;
    body["id"] = toStd(id);
    auto asking = _ask(QStringLiteral("send"), std::move(body));
    const Json answer = co_await std::move(asking);
    // A missing or malformed receipt ends as none and fails the comparison below, as does a
    // missing count.
    const auto receipt = answer.contains("receipt") ? SoulsReceipt::of(answer["receipt"]) : std::nullopt;
    const auto n = answer.contains("n") ? stelvane::jsonInteger(answer["n"]) : std::nullopt;
    const QString me = _signer ? _signer->id() : QString();
    // The receipt must be for this very gift.
    if (!receipt || !n || receipt->id != id || receipt->souls != souls || receipt->to != to || receipt->from != me)
        throw SoulsSendError::unreachable();
    co_return SoulsSent{*n, *receipt};
}

// Gives none both when the relay names no receipt and when the one it names is malformed; a failed
// ask throws instead, so callers can tell "no" from "not known".
QCoro::Task<std::optional<SoulsReceipt>> SoulsApi::receipt(QString id) {
    auto asking = _ask(QStringLiteral("receipt"), Json{{"id", toStd(id)}});
    const Json answer = co_await std::move(asking);
    if (!answer.contains("receipt"))
        co_return std::nullopt;
    co_return SoulsReceipt::of(answer["receipt"]);
}

QString SoulsCard::words() const {
    QString out = QStringLiteral("I sent you ") + souls_send::soulsWords(count) + QStringLiteral(".\n");
    const QString tidy = tidyNote(note);
    if (!tidy.isEmpty())
        out += tidy + QLatin1Char('\n');
    return out + QStringLiteral("Quintar receipt: ") + receiptId;
}

std::optional<SoulsCard> SoulsCard::of(const QString &text) {
    // Both the "souls" and the "quintar" wording are read, though words() writes the latter. The
    // note's limit of 80 matches kMostNote.
    static const QRegularExpression card(QStringLiteral("^I sent you (\\d{1,3}) (?:souls?|quintar)\\.\\n(?:([^\\n]{1,80})"
                                                        "\\n)?(?:Souls|Quintar) receipt: ([0-9a-f]{32})\\z"));
    const auto m = card.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int count = m.captured(1).toInt();
    // Three digits let 0 to 999 through the pattern; a card stands for 1 to 100.
    if (count < 1 || count > 100)
        return std::nullopt;
    return SoulsCard{count, m.captured(2), m.captured(3)};
}

QString SoulsCard::newId() { return QString::fromLatin1(stelvane::crypto::NetCrypto::randomBytes(16).toHex()); }

QString SoulsCard::preview(const QString &text) {
    if (!text.startsWith(QStringLiteral("I sent you ")))
        return text;
    // The id may have 0 to 32 digits here, so the line also goes when the preview was cut inside
    // it: one ending in "Quintar receipt: 0a1b" keeps just the text before. The leading spaces in
    // the pattern take the line break with them.
    static const QRegularExpression receiptLine(QStringLiteral("\\s*(?:Souls|Quintar) receipt: [0-9a-f]{0,32}\\s*$"));
    QString out = text;
    const auto m = receiptLine.match(out);
    if (m.hasMatch())
        out.remove(m.capturedStart(), m.capturedLength());
    return out;
}

QString SoulsCard::tidyNote(const QString &text) {
    // Line breaks become single spaces, which keeps the note on the one line that SoulsCard::of
    // expects.
    QString out = text.simplified();
    if (out.size() > kMostNote)
        out = out.left(kMostNote).trimmed();
    return out;
}

namespace souls_send {

QString soulsUrlFor(const QString &relayAddress, const QString &name) {
    QUrl url(relayAddress.trimmed());
    // A final "hub" segment gives way to the service's path: "/a/hub" with the name "send" becomes
    // "/a/souls/send". The socket schemes become their HTTP counterparts, and other schemes stay
    // as they are.
    QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty() && segments.last() == QLatin1String("hub"))
        segments.removeLast();
    if (url.scheme() == QLatin1String("ws"))
        url.setScheme(QStringLiteral("http"));
    else if (url.scheme() == QLatin1String("wss"))
        url.setScheme(QStringLiteral("https"));
    segments << QStringLiteral("souls") << name;
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    return url.toString(QUrl::FullyEncoded);
}

QString soulsWords(qint64 count) { return QString::number(count) + QStringLiteral(" quintar"); }

// api is a reference and is used again after a wait, so the caller must keep it alive until the
// task ends.
QCoro::Task<Sent> sendSoulsCard(SoulsApi &api, QPointer<SoulsReceipts> receipts, QString id, QString note, int count,
                                QString to, Write write) {
    std::optional<SoulsSent> sent;
    try {
        auto sending = api.send(id, count, to);
        sent.emplace(co_await std::move(sending));
    } catch (const SoulsSendError &e) {
        // Any other code is a definite answer and goes to the caller.
        if (e.code() != QLatin1String("unreachable"))
            throw;
    }
    // The second try stands outside the handler because co_await is not allowed inside a catch
    // block. Its own failure is not caught.
    if (!sent) {
        // The same id again: the relay moves souls once per gift.
        auto again = api.send(id, count, to);
        sent.emplace(co_await std::move(again));
    }
    // Keeping the receipt before the card is written means the giver's card is found confirmed
    // without a look-up. The list may have been destroyed during the wait.
    if (receipts)
        receipts->keep(sent->receipt);
    const SoulsCard card{count, SoulsCard::tidyNote(note), id};
    bool written = false;
    // The souls have moved by now, so a failed write is reported through written rather than
    // thrown; an error here would look like a gift that was not made.
    try {
        auto writing = write(card.words());
        written = co_await std::move(writing);
    } catch (const std::exception &e) {
        stelvane::devLog(kTopic, QStringLiteral("the souls card was not written: ") + stelvane::errorText(e));
        written = false;
    }
    co_return Sent{card, sent->n, sent->receipt, written};
}

} // namespace souls_send

} // namespace quorvel
