/*
 * Carries the app's requests to the Marketplace over HTTP. A request method checks the ids it puts
 * into the path and hands a MarketAsk to ask, directly or through askJson or askBytes. ask builds
 * the URL, signs when the options carry who, and runs one exchange on a connection of its own;
 * decode then returns the JSON or throws the server's refusal as a MarketError. The time of the
 * last signature is shared state that keeps the times of signed requests rising.
 */
#include "quorvel_messaging/market/market_api.h"

#include "quorvel_messaging/market/market_entry.h"

#include "quorvel_messaging/net/app_http.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/worker.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_plugin_kit/kit_ids.h"

#include <QElapsedTimer>
#include <QPointer>

using stelvane::Json;

namespace quorvel::market {

namespace {

// Limits the dial alone. exchangeOnce takes the smaller of this and the caller's answerMs, so a
// short allowance is not stretched by connecting.
constexpr qint64 kConnectMs = 15000;
constexpr const char *kPlace = "computer";

const QString &unreachableWords()
{
    static const QString words = QStringLiteral("Couldn't reach the Marketplace. Try again in a moment.");
    return words;
}

MarketError tooLarge() { return MarketError(QStringLiteral("too_large"), QStringLiteral("The Marketplace sent more than the app reads.")); }

MarketError badName(const QString &sentence) { return MarketError(QStringLiteral("bad_request"), sentence); }

// Run before a URL is built from the name. A name that fails throws here, and no request is sent.
void needSha(const QString &sha256)
{
    if (!MarketIds::isSha256(sha256))
        throw badName(QStringLiteral("That isn't a package's or a picture's name."));
}

void needSid(const QString &sid)
{
    if (!MarketIds::isSid(sid))
        throw badName(QStringLiteral("That isn't a submission's name."));
}

bool isLoopbackHost(const QString &host)
{
    // Compared exactly, so callers lower-case the host first. Other addresses of the 127 range
    // don't count, and the IPv6 loopback is listed both with and without brackets.
    return host == u"127.0.0.1" || host == u"localhost" || host == u"::1" || host == u"[::1]";
}

// One exchange on a connection of its own, closed whatever happens. The
// answer is read against the cap as it arrives; nothing is followed.
QCoro::Task<MarketAnswer> exchangeOnce(QByteArray method, QUrl url, QMap<QString, QString> headers, QByteArray body,
                                       qint64 cap, qint64 answerMs)
{
    using namespace stelvane::web;
    // Started before the dial, so that connecting uses up part of the answer's allowance: of 60000
    // ms with 4000 spent dialling, the reader is given 56000.
    QElapsedTimer spent;
    spent.start();
    auto dialling = dialStream(url, std::min(kConnectMs, answerMs), appTls());
    std::unique_ptr<WireStream> stream(co_await std::move(dialling));
    HttpRequest request;
    request.method = method;
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    request.target = target;
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 host needs its brackets here, or its colons would read as the start of a port.
    if (host.contains(':'))
        host = '[' + host + ']';
    // The port is written only when it differs from the scheme's default: https on 8443 adds
    // ":8443", https on 443 adds nothing.
    if (portOf(url) != (isSecureScheme(url) ? 443 : 80))
        host += ':' + QByteArray::number(portOf(url));
    request.headers.set("Host", host);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.set(it.key().toUtf8(), it.value().toUtf8());
    request.headers.set("Connection", "close");
    request.keepAlive = false;
    if (!body.isEmpty())
        request.headers.set("Content-Length", QByteArray::number(body.size()));
    request.body = body;

    // Turns null if the stream object is destroyed during a wait; it is tested before the stream
    // is touched again.
    QPointer<WireStream> guard(stream.get());
    // Kept at 1 or more, because a dial that used the whole allowance would leave zero or a
    // negative time.
    StreamReader reader(stream.get(), std::max<qint64>(1, answerMs - spent.elapsed()));
    const HttpLimits limits{.headerBytes = 65536, .bodyBytes = cap};
    // The parser has to know about HEAD: such an answer may announce a body length, yet no body
    // follows.
    auto parse = std::make_unique<HttpResponseReader>(limits, method == "HEAD");
    stream->write(request.serialize());
    std::optional<HttpResponse> done;
    for (;;) {
        if (parse->status() == HttpResponseReader::Status::NeedMore) {
            auto reading = reader.next();
            std::optional<QByteArray> chunk = co_await std::move(reading);
            if (!guard)
                throw MarketError::unreachable();
            // Three ways on: bytes are fed to the parser, a timeout leaves the loop with done
            // still empty and so ends as unreachable, and an ended stream is reported through
            // finish(). The last matters for a body whose end is marked only by the closing
            // connection.
            if (chunk)
                parse->feed(*chunk);
            else if (reader.timedOut())
                break;
            else
                parse->finish();
            continue;
        }
        if (parse->status() == HttpResponseReader::Status::Failed) {
            // An answer over the cap and broken HTTP both arrive as Failed. Only the parser's
            // wording tells them apart, so this test depends on "body limit" staying in that
            // message.
            const bool large = parse->failure().contains(QStringLiteral("body limit"));
            stream->abort();
            if (large)
                throw tooLarge();
            throw MarketError::unreachable();
        }
        HttpResponse response = parse->take();
        if (response.status >= 100 && response.status < 200) {
            // An interim answer; the real one follows.
            const QByteArray rest = parse->leftover();
            // The bytes read beyond the interim answer go to the new parser; without that the
            // start of the real answer would be lost.
            parse = std::make_unique<HttpResponseReader>(limits, method == "HEAD");
            parse->feed(rest);
            continue;
        }
        done = std::move(response);
        break;
    }
    if (guard)
        stream->abort();
    if (!done)
        throw MarketError::unreachable();
    MarketAnswer answer;
    answer.status = done->status;
    answer.body = std::move(done->body);
    for (const auto &[name, value] : done->headers.entries()) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromUtf8(value);
        // Names are lower-cased, so callers look up "etag" however the server spelled it. A
        // repeated header is joined with a comma: values a and b become "a,b".
        auto it = answer.headers.find(key);
        if (it == answer.headers.end())
            answer.headers.insert(key, text);
        else
            *it += u',' + text;
    }
    co_return answer;
}

} // namespace

MarketError::MarketError(QString code, QString message, int status, QList<PackIssue> issues)
    : stelvane::UserError(std::move(message)), _code(std::move(code)), _status(status), _issues(std::move(issues))
{
}

MarketError MarketError::unreachable(int status) { return MarketError(QStringLiteral("unreachable"), unreachableWords(), status); }

QUrl marketUrlFor(const QString &address, const QStringList &segments)
{
    QUrl url(address.trimmed());
    QString scheme = url.scheme().toLower();
    // Hub addresses may be web-socket ones, while the Marketplace is asked over HTTP, so the
    // scheme is mapped. Other schemes pass through unchanged and are refused below.
    if (scheme == u"wss")
        scheme = QStringLiteral("https");
    else if (scheme == u"ws")
        scheme = QStringLiteral("http");
    // Tested on the mapped scheme, so ws is held to the same rule as http: it passes for a
    // loopback host and for no other.
    const bool ok = url.isValid() && !url.host().isEmpty() &&
                    (scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host().toLower())));
    if (!ok)
        throw MarketError(QStringLiteral("not_https"), QStringLiteral("The Marketplace is reached over https only."));
    // A last segment "hub" gives way to "market". With the segment "catalog", the path /a/hub
    // becomes /a/market/catalog, and so does plain /a.
    QStringList path = url.path().split(u'/', Qt::SkipEmptyParts);
    if (!path.isEmpty() && path.last() == u"hub")
        path.removeLast();
    path << QStringLiteral("market");
    path += segments;
    url.setScheme(scheme);
    url.setPath(u'/' + path.join(u'/'));
    return url;
}

std::optional<QUrl> packLinkFor(const QString &address)
{
    // Strict parsing refuses a malformed link that the tolerant parse in marketUrlFor might
    // repair. Web-socket schemes aren't mapped here, and a refusal is none instead of an
    // exception.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        !(scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host().toLower()))))
        return std::nullopt;
    return url;
}

MarketApi::MarketApi(QString hub, std::shared_ptr<stelvane::crypto::NetSigner> signer)
    : _hub(std::move(hub)), _signer(std::move(signer)), _lastSigned(std::make_shared<qint64>(0))
{
}

MarketApi MarketApi::live(const Net &net, const QString &defaultHub)
{
    // A hub that is no HubCarrier leaves the signer null. Unsigned requests such as the catalogue
    // still work then, while a signed one fails with no_identity unless its options bring a
    // signer.
    auto *carrier = qobject_cast<HubCarrier *>(net.hub());
    const QString inUse = net.hubUrl();
    const QString hub = market_api::marketIsOwn(inUse) ? inUse : defaultHub;
    return MarketApi(hub, carrier ? carrier->signer() : nullptr);
}

// Keeps the identity and changes the address. The constructor starts a new last-signed time, so
// the result counts its request times separately from this object.
MarketApi MarketApi::at(QString hub) const { return MarketApi(std::move(hub), _signer); }

QString MarketApi::reviewing()
{
    return QStringLiteral("Reviewing needs your Stelvane identity on this ") + QLatin1String(kPlace) +
           QStringLiteral(". Become the same you as your phone in Settings › Me.");
}

QString MarketApi::submitting()
{
    return MarketEntry::whoWords(QLatin1String(kPlace));
}

QString MarketApi::reporting()
{
    return QStringLiteral("Reporting needs your Stelvane identity on this ") + QLatin1String(kPlace) +
           QStringLiteral(". Become the same you as your phone in Settings › Me.");
}

QString MarketApi::signedText(const QByteArray &method, const QByteArray &path, qint64 time, const QString &bodyDigest)
{
    // Five lines without a closing newline. A verifier has to build the same bytes, so the order
    // and the separators can't change on one side alone.
    return QStringLiteral("yxxyqpj-xowowu l2\n") + QString::fromLatin1(method) + u'\n' + QString::fromUtf8(path) +
           u'\n' + QString::number(time) + u'\n' + bodyDigest;
}

QCoro::Task<MarketAnswer> MarketApi::ask(QByteArray method, QStringList segments, qint64 cap, MarketAsk options)
{
    using stelvane::crypto::NetCrypto;
    const QUrl url = marketUrlFor(_hub, segments);
    // Dumped once, since the digest and the length header have to describe the very bytes that are
    // sent.
    const QByteArray body = options.body ? stelvane::dumpJson(*options.body) : QByteArray();
    QMap<QString, QString> headers = options.headers;
    if (options.body)
        headers.insert(QStringLiteral("content-type"), QStringLiteral("application/json; charset=utf-8"));
    // The presence of who is what asks for a signature; its text is the sentence the user gets
    // when there is no identity. A signer in the options goes before the object's own.
    if (options.who) {
        std::shared_ptr<stelvane::crypto::NetSigner> signer = options.signer ? options.signer : _signer;
        if (!signer)
            throw MarketError(QStringLiteral("no_identity"), *options.who);
        // A request without a body signs the digest of zero bytes; the two body headers are then
        // left out.
        const QString digest = NetCrypto::hex(NetCrypto::sha256(body));
        // Taken and stored before the first wait, so calls in flight at once differ.
        qint64 time = stelvane::nowMs();
        // Keeps times rising when two calls fall in one millisecond or the clock is set back: with
        // 1000 stored and 1000 read, 1001 is used.
        if (time <= *_lastSigned)
            time = *_lastSigned + 1;
        *_lastSigned = time;
        // Taken from the finished URL in its encoded form, as exchangeOnce writes it, so the
        // signed path and the requested path agree.
        const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
        auto signing = signer->sign(signedText(method, path, time, digest).toUtf8());
        const QByteArray sig = co_await std::move(signing);
        headers.insert(QStringLiteral("x-quorvel-key"), QString::fromLatin1(signer->publicKey().toBase64()));
        headers.insert(QStringLiteral("x-quorvel-time"), QString::number(time));
        headers.insert(QStringLiteral("x-quorvel-sig"), QString::fromLatin1(sig.toBase64()));
        if (options.body) {
            headers.insert(QStringLiteral("x-quorvel-body-sha256"), digest);
            headers.insert(QStringLiteral("x-quorvel-body-length"), QString::number(body.size()));
        }
    }
    MarketAnswer answer;
    try {
        auto exchanging = exchangeOnce(method, url, headers, body, cap, options.answerMs);
        answer = co_await std::move(exchanging);
    } catch (const MarketError &) {
        // A MarketError already has its code and its words, such as too_large, and passes
        // unchanged. Other exceptions from dialling or reading become the one unreachable error,
        // so callers needn't know the network's own types.
        throw;
    } catch (const std::exception &) {
        throw MarketError::unreachable();
    }
    if (answer.body.size() > cap)
        throw tooLarge();
    // Nothing is followed: a redirect would take the signed headers elsewhere.
    if (answer.status >= 300 && answer.status < 400 && answer.status != 304)
        throw MarketError::unreachable();
    // Statuses such as 404 or 500 are returned as answers too, because their body may hold the
    // server's own error, which decode reads.
    co_return answer;
}

Json MarketApi::decode(const MarketAnswer &answer)
{
    const std::optional<Json> parsed = stelvane::parseJson(answer.body);
    // A body that is no JSON object, for instance a proxy's HTML page, counts as not having
    // reached the Marketplace; the status is kept in the error.
    if (!parsed || !parsed->is_object())
        throw MarketError::unreachable(answer.status);
    const auto ok = parsed->find("ok");
    // Success is judged by the body and not by the status: ok has to be the boolean true, so 1 or
    // "true" ends as a refusal.
    if (ok != parsed->end() && ok->is_boolean() && ok->get<bool>())
        return *parsed;
    const QString error = MarketRead::text(*parsed, "error");
    const QString message = MarketRead::text(*parsed, "message");
    QList<PackIssue> issues;
    if (const auto it = parsed->find("issues"); it != parsed->end()) {
        for (const Json &item : MarketRead::maps(*it))
            issues << MarketIssue::fromJson(item);
    }
    // Both texts have a fallback, so the error has a code and a readable sentence even if the
    // server gave neither.
    throw MarketError(error.isEmpty() ? QStringLiteral("broken") : error,
                      message.isEmpty() ? QStringLiteral("The Marketplace said no.") : message, answer.status,
                      std::move(issues));
}

// who is a plain string here and not an optional, so a request made through askJson is always
// signed.
QCoro::Task<Json> MarketApi::askJson(QByteArray method, QStringList segments, QString who,
                                     std::optional<Json> body, qint64 cap)
{
    MarketAsk options;
    options.body = std::move(body);
    options.who = std::move(who);
    auto asking = ask(std::move(method), std::move(segments), cap, std::move(options));
    const MarketAnswer answer = co_await std::move(asking);
    Json result = decode(answer);
    co_return result;
}

QCoro::Task<QByteArray> MarketApi::askBytes(QStringList segments, qint64 cap, std::optional<QString> who)
{
    MarketAsk options;
    options.who = std::move(who);
    auto asking = ask("GET", std::move(segments), cap, std::move(options));
    MarketAnswer answer = co_await std::move(asking);
    if (answer.status == 200)
        co_return answer.body;
    // Called for its throw. Should the body be an ok object despite the other status, decode
    // returns and the next line still fails the call.
    decode(answer); // an error object fails with its own words
    throw MarketError::unreachable();
}

QCoro::Task<std::optional<Catalog>> MarketApi::catalog(std::optional<QString> etag)
{
    MarketAsk options;
    if (etag)
        options.headers.insert(QStringLiteral("if-none-match"), *etag);
    auto asking = ask("GET", {QStringLiteral("catalog")}, kCatalogCap, std::move(options));
    const MarketAnswer answer = co_await std::move(asking);
    // None means unchanged, so the caller goes on with the copy its etag belongs to. This has to
    // come before decode, which would take the empty body of a 304 for an unreachable Marketplace.
    if (answer.status == 304)
        co_return std::nullopt;
    const Json json = decode(answer);
    // Counted on the raw JSON, before Catalog::fromJson works through the list. Exactly 2000
    // plug-ins still pass.
    if (const auto it = json.find("plugins"); it != json.end() && it->is_array() && it->size() > 2000)
        throw tooLarge();
    std::optional<QString> tag;
    if (answer.headers.contains(QStringLiteral("etag")))
        tag = answer.headers.value(QStringLiteral("etag"));
    co_return Catalog::fromJson(json, tag);
}

QCoro::Task<std::optional<RevokedList>> MarketApi::revoked()
{
    auto asking = ask("GET", {QStringLiteral("revoked")}, kCatalogCap, {});
    const MarketAnswer answer = co_await std::move(asking);
    if (answer.status == 304)
        co_return std::nullopt;
    RevokedList list{decode(answer)};
    // A key that is missing or holds no array isn't over the limit. Exactly 25000 revoked or 100
    // retired entries still pass.
    const auto over = [&](const char *key, size_t most) {
        const auto it = list.answer.find(key);
        return it != list.answer.end() && it->is_array() && it->size() > most;
    };
    if (over("revoked", 25000) || over("retired", 100))
        throw tooLarge();
    co_return list;
}

QCoro::Task<QByteArray> MarketApi::package(QString sha256)
{
    // Tests the form of the name. The bytes are handed back as received and aren't hashed here, so
    // a caller that relies on the digest compares it itself.
    needSha(sha256);
    auto asking = askBytes({QStringLiteral("packages"), sha256}, kPackageCap);
    QByteArray bytes = co_await std::move(asking);
    co_return bytes;
}

QCoro::Task<QByteArray> MarketApi::shot(QString sha256)
{
    needSha(sha256);
    auto asking = askBytes({QStringLiteral("shots"), sha256}, kShotCap);
    QByteArray bytes = co_await std::move(asking);
    co_return bytes;
}

QCoro::Task<void> MarketApi::check(QString package)
{
    // Goes to the same path as submit, marked by "check". Nothing of the answer is handed on:
    // returning means the server said ok, and a refusal arrives as a MarketError with its issues.
    Json body{{"package", stelvane::toStd(package)}, {"check", true}};
    auto asking = askJson("POST", {QStringLiteral("submissions")}, submitting(), std::move(body));
    co_await std::move(asking);
}

QCoro::Task<MyMarket> MarketApi::mine()
{
    auto asking = askJson("GET", {QStringLiteral("mine")}, submitting());
    const Json json = co_await std::move(asking);
    co_return MyMarket::fromJson(json);
}

QCoro::Task<Json> MarketApi::submission(QString sid)
{
    needSid(sid);
    auto asking = askJson("GET", {QStringLiteral("submissions"), sid}, submitting());
    const Json json = co_await std::move(asking);
    const auto it = json.find("submission");
    // An ok answer without a submission object gives an empty object, not an error; decide, submit
    // and withdraw do the same, so callers have to expect missing fields.
    co_return it != json.end() && it->is_object() ? *it : Json::object();
}

QCoro::Task<QByteArray> MarketApi::submissionPackage(QString sid)
{
    needSid(sid);
    auto asking = askBytes({QStringLiteral("submissions"), sid, QStringLiteral("package")}, kPackageCap, submitting());
    QByteArray bytes = co_await std::move(asking);
    co_return bytes;
}

// who is left to the caller, so that the sentence for a missing identity can suit either a
// submitter or a reviewer.
QCoro::Task<QByteArray> MarketApi::submissionShot(QString sid, int index, QString who)
{
    needSid(sid);
    auto asking = askBytes({QStringLiteral("submissions"), sid, QStringLiteral("shots"), QString::number(index)},
                           kShotCap, who);
    QByteArray bytes = co_await std::move(asking);
    co_return bytes;
}

QCoro::Task<Json> MarketApi::reviewQueue()
{
    auto asking = askJson("GET", {QStringLiteral("review")}, reviewing());
    Json json = co_await std::move(asking);
    co_return json;
}

QCoro::Task<Json> MarketApi::reviewItem(QString sid)
{
    needSid(sid);
    // Uses ask and not askJson, because askJson would decode the answer right here instead of in
    // the job below.
    MarketAsk options;
    options.who = reviewing();
    auto asking = ask("GET", {QStringLiteral("review"), sid}, kJsonCap, std::move(options));
    const MarketAnswer answer = co_await std::move(asking);
    // An item carries up to three packs: it is read off the UI thread.
    auto job = [answer]() -> std::pair<std::optional<Json>, std::optional<MarketError>> {
        // The error travels back as a value and is thrown again after the wait, in the coroutine
        // that asked. One half of the pair is set, so the first may be dereferenced once the
        // second is known to be empty.
        try {
            return {decode(answer), std::nullopt};
        } catch (const MarketError &e) {
            return {std::nullopt, e};
        }
    };
    auto reading = stelvane::runAside(std::move(job));
    auto read = co_await std::move(reading);
    if (read.second)
        throw *read.second;
    co_return std::move(*read.first);
}

QCoro::Task<void> MarketApi::resolveReport(QString rid)
{
    if (!MarketIds::isRid(rid))
        throw badName(QStringLiteral("That isn't a report's name."));
    auto asking = askJson("POST", {QStringLiteral("reports"), rid}, reviewing(), Json{{"done", true}});
    co_await std::move(asking);
}

QCoro::Task<QString> MarketApi::reportPerson(QString sealed, std::shared_ptr<stelvane::crypto::NetSigner> signer)
{
    MarketAsk options;
    options.who = reporting();
    // A null signer falls back to the object's own inside ask, so callers pass one only to report
    // under another identity.
    options.signer = std::move(signer);
    options.body = Json{{"sealed", stelvane::toStd(sealed)}};
    auto asking = ask("POST", {QStringLiteral("abuse")}, kJsonCap, std::move(options));
    const MarketAnswer answer = co_await std::move(asking);
    const Json j = decode(answer);
    co_return MarketRead::text(j, "id");
}

QCoro::Task<void> MarketApi::resolveSealedReport(QString rid)
{
    if (!MarketIds::isRid(rid))
        throw badName(QStringLiteral("That isn't a report's name."));
    auto asking = askJson("POST", {QStringLiteral("abuse"), rid}, reviewing(), Json{{"done", true}});
    co_await std::move(asking);
}

QCoro::Task<Json> MarketApi::decide(QString sid, Json decision)
{
    needSid(sid);
    auto asking = askJson("POST", {QStringLiteral("review"), sid}, reviewing(), std::move(decision));
    const Json json = co_await std::move(asking);
    const auto it = json.find("submission");
    co_return it != json.end() && it->is_object() ? *it : Json::object();
}

QCoro::Task<QList<ReportView>> MarketApi::reports()
{
    auto asking = askJson("GET", {QStringLiteral("reports")}, reviewing());
    const Json json = co_await std::move(asking);
    QList<ReportView> out;
    // An answer without "reports" gives an empty list, not an error.
    if (const auto it = json.find("reports"); it != json.end()) {
        for (const Json &item : MarketRead::maps(*it))
            out << ReportView::fromJson(item);
    }
    co_return out;
}

QCoro::Task<QList<SealedReportRow>> MarketApi::sealedReports()
{
    auto asking = askJson("GET", {QStringLiteral("abuse")}, reviewing(), std::nullopt, kSealedCap);
    const Json json = co_await std::move(asking);
    QList<SealedReportRow> out;
    if (const auto it = json.find("reports"); it != json.end()) {
        for (const Json &item : MarketRead::maps(*it)) {
            // A row that doesn't read is left out, so one damaged report doesn't hide the others.
            if (auto row = SealedReportRow::fromJson(item))
                out << *row;
        }
    }
    co_return out;
}

// --- the developer's requests ---

QCoro::Task<Json> MarketApi::submit(Json request)
{
    MarketAsk options;
    options.body = std::move(request);
    options.who = submitting();
    // Covers the whole exchange, dial included, though the dial itself still stops at 15000.
    // askJson has no parameter for this, hence the direct call to ask.
    options.answerMs = 60000;
    auto asking = ask("POST", {QStringLiteral("submissions")}, kJsonCap, std::move(options));
    const MarketAnswer answer = co_await std::move(asking);
    const Json json = decode(answer);
    const auto it = json.find("submission");
    co_return it != json.end() && it->is_object() ? *it : Json::object();
}

QCoro::Task<Json> MarketApi::withdraw(QString sid)
{
    needSid(sid);
    auto asking = askJson("DELETE", {QStringLiteral("submissions"), sid}, submitting());
    const Json json = co_await std::move(asking);
    const auto it = json.find("submission");
    co_return it != json.end() && it->is_object() ? *it : Json::object();
}

} // namespace quorvel::market

// --- the reviewer's listing, withdrawal and block, and plug-in reports ---

namespace quorvel::market {

QCoro::Task<PluginState> MarketApi::setListed(QString id, bool listed, std::optional<QString> note)
{
    if (!stelvane::plugin_kit::KitIds::isPackId(id))
        throw badName(QStringLiteral("That isn't a plugin's id."));
    Json body{{"listed", listed}};
    // Sent whenever a note was given, even an empty one; without a note the key is left out.
    if (note)
        body["note"] = stelvane::toStd(*note);
    auto asking = askJson("POST", {QStringLiteral("plugins"), id, QStringLiteral("listing")}, reviewing(), body);
    const Json json = co_await std::move(asking);
    const auto it = json.find("plugin");
    // An ok answer without a plugin object is read as an empty one, so the state then holds what
    // PluginState::fromJson makes of no fields; revoke and block treat their answers likewise.
    co_return PluginState::fromJson(it != json.end() && it->is_object() ? *it : Json::object());
}

QCoro::Task<PluginState> MarketApi::revoke(QString id, stelvane::plugin_kit::PackRevocation revocation)
{
    if (!stelvane::plugin_kit::KitIds::isPackId(id))
        throw badName(QStringLiteral("That isn't a plugin's id."));
    auto asking = askJson("POST", {QStringLiteral("plugins"), id, QStringLiteral("revoke")}, reviewing(),
                          MarketRevocation::toJson(revocation));
    const Json json = co_await std::move(asking);
    const auto it = json.find("plugin");
    co_return PluginState::fromJson(it != json.end() && it->is_object() ? *it : Json::object());
}

QCoro::Task<DeveloperView> MarketApi::block(QString dev, bool blocked, std::optional<QString> note, bool unlist)
{
    if (!MarketIds::isDeveloperId(dev))
        throw badName(QStringLiteral("That isn't a developer's name."));
    Json body{{"blocked", blocked}};
    if (note)
        body["note"] = stelvane::toStd(*note);
    // Written only when true; a request that doesn't ask for unlisting leaves the key out and
    // never sends false.
    if (unlist)
        body["unlist"] = true;
    auto asking = askJson("POST", {QStringLiteral("developers"), dev, QStringLiteral("block")}, reviewing(), body);
    const Json json = co_await std::move(asking);
    const auto it = json.find("developer");
    co_return DeveloperView::fromJson(it != json.end() && it->is_object() ? *it : Json::object());
}

QCoro::Task<QString> MarketApi::report(PluginReport report, std::shared_ptr<stelvane::crypto::NetSigner> signer)
{
    MarketAsk options;
    options.body = report.toJson();
    options.who = reporting();
    options.signer = std::move(signer);
    auto asking = ask("POST", {QStringLiteral("report")}, kJsonCap, std::move(options));
    const MarketAnswer answer = co_await std::move(asking);
    const Json json = decode(answer);
    const auto it = json.find("id");
    // An empty string means that the server took the report but named no id for it; a refusal has
    // already thrown in decode.
    co_return it != json.end() && it->is_string() ? stelvane::toQString(it->get<std::string>()) : QString();
}

} // namespace quorvel::market
