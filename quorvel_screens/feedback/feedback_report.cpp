/*
 * Turns a feedback report into JSON, signs it and posts it to a relay, giving back the id the
 * server answers with. The live entry point wraps one send in a function of the address and passes
 * it to the fallback step, which may call it a second time with the default relay. Each send
 * checks the report, signs the path, time and body, and then reads the answer. The bytes that are
 * checked, hashed and posted must be the same ones. Failures that carry words for the form travel
 * as FeedbackError, with status 0 when no server answer lies behind them.
 */
#include "quorvel_screens/feedback/feedback_report.h"

#include "quorvel_messaging/analytics/analytics.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QDateTime>

namespace quorvel::feedback {

using stelvane::Json;
using stelvane::toStd;

const QList<FeedbackTypeInfo> &feedbackTypes() {
    // Built once and kept for the whole run, so the returned reference stays valid. This table
    // feeds both wireWord() and label(); a type left out of it falls back to "other" in each.
    static const QList<FeedbackTypeInfo> types = {
        {FeedbackType::bug, "bug", "Bug"},
        {FeedbackType::feature, "feature", "Feature idea"},
        {FeedbackType::confusing, "confusing", "Something confusing"},
        {FeedbackType::praise, "praise", "Praise"},
        {FeedbackType::other, "other", "Other"},
    };
    return types;
}

QString wireWord(FeedbackType type) {
    for (const FeedbackTypeInfo &t : feedbackTypes())
        if (t.type == type)
            return QString::fromLatin1(t.wire);
    return QStringLiteral("other");
}

QString label(FeedbackType type) {
    for (const FeedbackTypeInfo &t : feedbackTypes())
        if (t.type == type)
            return QString::fromLatin1(t.label);
    return QStringLiteral("Other");
}

Json FeedbackReport::toJson() const {
    Json out = Json::object();
    out["type"] = toStd(wireWord(type));
    out["title"] = toStd(title.trimmed());
    out["text"] = toStd(text.trimmed());
    if (username) {
        // One leading @ is dropped, so " @sam " is sent as "sam". The emptiness check comes after
        // that, so a lone "@" leaves the field out altogether.
        QString name = username->trimmed();
        if (name.startsWith(u'@'))
            name.remove(0, 1);
        if (!name.isEmpty())
            out["username"] = toStd(name);
    }
    out["platform"] = toStd(platform);
    out["version"] = toStd(version);
    Json list = Json::array();
    // Base64 makes four characters of every three bytes, so a shot takes about a third more room
    // in the body than on disk.
    for (const FeedbackShot &s : shots)
        list.push_back(Json{{"name", toStd(s.name)},
                            {"mime", toStd(s.mime)},
                            {"data", s.data.toBase64().toStdString()}});
    out["shots"] = std::move(list);
    return out;
}

// Empty path parts are dropped, then a final "hub" gives way to "feedback": "/a/hub/" becomes
// "/a/feedback", an empty path "/feedback", and "/hub/a" becomes "/hub/a/feedback". Web socket
// schemes turn into their HTTP partners, with ws staying plain and wss staying encrypted; other
// schemes are kept.
QUrl feedbackUrlFor(const QString &relayAddress) {
    QUrl url(relayAddress.trimmed());
    QStringList segments;
    for (const QString &s : url.path().split(u'/'))
        if (!s.isEmpty())
            segments << s;
    if (!segments.isEmpty() && segments.last() == u"hub")
        segments.removeLast();
    segments << QStringLiteral("feedback");
    url.setPath(u'/' + segments.join(u'/'));
    if (url.scheme() == u"ws")
        url.setScheme(QStringLiteral("http"));
    else if (url.scheme() == u"wss")
        url.setScheme(QStringLiteral("https"));
    return url;
}

// Gives the first problem found, or none when the report may go. Sizes equal to a limit pass.
std::optional<QString> feedbackProblem(const FeedbackReport &report, const QByteArray &body) {
    if (report.shots.size() > kMostShots)
        return QStringLiteral("Up to 3 screenshots go with feedback.");
    for (const FeedbackShot &s : report.shots)
        if (s.data.size() > kMostShotBytes)
            return QStringLiteral("A screenshot is larger than 3 MB.");
    const QString text = report.text.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Say what happened first.");
    // Counts UTF-16 units after trimming, so most emoji count as two or more.
    if (text.size() > kMostTextUnits)
        return QStringLiteral("That's more than 5000 characters.");
    // Measured on the finished JSON, since shots that each fit can still be too much together once
    // encoded.
    if (body.size() > kMostBodyBytes)
        return QStringLiteral("The screenshots are too large together.");
    return std::nullopt;
}

// Five lines joined by newlines with none at the end. The body enters as the hex of its SHA-256,
// so changing a single byte of it, or the path or time, calls for a new signature.
QByteArray feedbackCanonical(const QString &path, qint64 timeMs, const QByteArray &body) {
    const QStringList lines = {QStringLiteral("quorvel-feedback v1"), QStringLiteral("POST"), path,
                               QString::number(timeMs), stelvane::crypto::NetCrypto::hex(
                                                            stelvane::crypto::NetCrypto::sha256(body))};
    return lines.join(u'\n').toUtf8();
}

namespace {

// The web layer's sentence, turned into the form's.
QString reachWords(const QString &sentence) {
    // The answer's wait ran out; a dial that took too long is a network failure.
    if (sentence.contains(u"server took too long"))
        return QStringLiteral("The server didn't answer. Try again in a moment.");
    // These tests look for pieces of the web layer's wording, and the first match wins. If that
    // wording changes, the sentence falls through to the general one at the end.
    if (sentence.contains(u"not understood") || sentence.contains(u"Only http"))
        return QStringLiteral("Couldn't reach the server. Try again in a moment.");
    if (sentence.contains(u"TLS", Qt::CaseInsensitive) || sentence.contains(u"SSL", Qt::CaseInsensitive) ||
        sentence.contains(u"certificate", Qt::CaseInsensitive))
        return QStringLiteral("Couldn't reach the server securely.");
    return QStringLiteral("Couldn't reach the server. Check your connection and try again.");
}

} // namespace

QCoro::Task<QString> sendFeedback(FeedbackReport report, QString relayAddress, stelvane::crypto::NetSigner *signer) {
    // Dumped once and reused for the check, the signature and the request; a second dump would
    // have to match byte for byte.
    const QByteArray body = stelvane::dumpJson(report.toJson());
    if (const auto problem = feedbackProblem(report, body))
        throw FeedbackError(*problem, 0);
    if (!signer)
        throw FeedbackError(QStringLiteral("Couldn't reach the server. Try again in a moment."), 0);
    const QUrl url = feedbackUrlFor(relayAddress);
    // Taken once, because the time in the signed text and the one in the header must be equal.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray signature = co_await signer->sign(feedbackCanonical(url.path(), now, body));

    stelvane::web::HttpRequest request;
    request.method = "POST";
    request.headers.set("content-type", "application/json; charset=utf-8");
    request.headers.set("x-quorvel-key", signer->publicKey().toBase64());
    request.headers.set("x-quorvel-time", QByteArray::number(now));
    request.headers.set("x-quorvel-sig", signature.toBase64());
    request.body = body;
    stelvane::web::HttpClientOptions options;
    options.headTimeoutMs = kHeadMs;
    options.bodyTimeoutMs = kBodyMs;
    // The overall limit is the sum of the two waits, so it does not cut off an answer that keeps
    // within both.
    options.timeoutMs = kHeadMs + kBodyMs;
    // A server that never answers the dial is given up on sooner.
    options.connectTimeoutMs = 15000;
    stelvane::web::HttpResponse answer;
    try {
        answer = co_await stelvane::web::httpFetch(url, request, options);
    } catch (const stelvane::web::WebError &e) {
        throw FeedbackError(reachWords(e.sentence()), 0);
    }
    // Decoding replaces invalid UTF-8 with a substitute character, so bytes that do not survive
    // the round trip were not proper text.
    const QString decoded = QString::fromUtf8(answer.body);
    if (decoded.toUtf8() != answer.body)
        throw stelvane::UserError(QStringLiteral("The server's answer was not readable text."));
    // An answer that is not a JSON object, such as a proxy's HTML page, becomes an empty object.
    // The lookups below then find nothing, and the status is reported instead.
    const std::optional<Json> parsed = stelvane::parseJson(answer.body);
    const Json object = parsed && parsed->is_object() ? *parsed : Json::object();
    const auto ok = object.find("ok");
    // Success needs both a status below 300 and a true boolean: "ok": 1 or a 200 without "ok" is a
    // failure.
    if (answer.status < 300 && ok != object.end() && ok->is_boolean() && ok->get<bool>()) {
        const auto id = object.find("id");
        // The report did arrive, so a missing id gives an empty string and no error.
        if (id == object.end() || id->is_null())
            co_return QString();
        // An id that is not a string is given as its JSON text, so the number 42 comes back as
        // "42".
        co_return id->is_string() ? stelvane::toQString(id->get<std::string>()) : stelvane::toQString(id->dump());
    }
    const auto error = object.find("error");
    if (error != object.end() && error->is_string()) {
        const QString said = stelvane::toQString(error->get<std::string>());
        // The server's own words are preferred, unless they are blank.
        if (!said.trimmed().isEmpty())
            throw FeedbackError(said, answer.status);
    }
    throw FeedbackError(QStringLiteral("The server said %1.").arg(answer.status), answer.status);
}

QCoro::Task<QString> sendFeedbackOrOurs(QString relayAddress, QString defaultRelay,
                                        std::function<QCoro::Task<QString>(QString)> send) {
    // Carries the second address out of the handler, as C++ does not allow co_await inside a catch
    // block.
    std::optional<QString> again;
    try {
        co_return co_await send(relayAddress);
    } catch (const FeedbackError &e) {
        // Only a 503 or 404 leads to another try, and only if the default relay is a different
        // address. A network failure has status 0 and is passed on as it is.
        if ((e.status() != 503 && e.status() != 404) || relayAddress.trimmed() == defaultRelay.trimmed())
            throw;
        again = defaultRelay;
    }
    // The last try: whatever it throws goes to the caller.
    co_return co_await send(*again);
}

QCoro::Task<QString> sendFeedbackLive(FeedbackReport report, FeedbackRoute route, Analytics *analytics) {
    // Only the type's word is captured, none of what the user wrote.
    if (analytics)
        analytics->capture(QStringLiteral("feedback_sent"), Json{{"type", toStd(wireWord(report.type))}});
    if (!route.signer)
        throw FeedbackError(QStringLiteral("Couldn't reach the server. Try again in a moment."), 0);
    stelvane::crypto::NetSigner *signer = route.signer;
    // Made in a statement of its own: a lambda made inside the co_await
    // would be destroyed twice.
    std::function<QCoro::Task<QString>(QString)> once = [report, signer](QString address) {
        // The report is copied into each send, so a second try has it whole and signs it anew for
        // its own path and time. The signer is a bare pointer and must live until the sending
        // ends.
        return sendFeedback(report, std::move(address), signer);
    };
    auto sending = sendFeedbackOrOurs(route.relayAddress, route.defaultRelay, std::move(once));
    co_return co_await std::move(sending);
}

} // namespace quorvel::feedback
