/*
 * Turns each operation on a files room into one HTTP request, and its answer into a typed record
 * or a FilesError. Most operations go through call, which runs request and hands the answer to
 * answerJson; put and read use request directly, because they pass a ready digest, a range header
 * or a progress callback. request builds the path, signs it when asked and gives it to the
 * FilesHttp client, whose IoFilesHttp form dials a new connection for each send. Transport
 * failures and answers that can't be understood carry status 0, while a refusal by the service
 * carries its HTTP status.
 */
#include "quorvel_messaging/files/files_api.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

// A missing key or a value that is not a number gives the fallback, so optional fields never make
// an answer fail. Fractions are rounded down: 3.7 gives 3 and -0.5 gives -1.
qint64 wholeOr(const Json &map, const char *key, qint64 fallback = 0) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return fallback;
    if (it->is_number_float()) {
        const double d = it->get<double>();
        return std::isfinite(d) ? qint64(std::floor(d)) : fallback;
    }
    return stelvane::jsonInteger(*it).value_or(fallback);
}

// The signing time: the clock's, kept rising within the process so that two
// alike requests in one millisecond never carry the same signature (the
// service takes a repeated one for a replay). A clock set back by more than a
// second is followed at once.
qint64 signingTime() {
    // One value for the whole process, so that two FilesApi objects signing in the same
    // millisecond also get different times.
    static qint64 last = 0;
    const qint64 now = stelvane::nowMs();
    // With last at 5000, a clock reading of 5000 or 4000 gives 5001, while 3999 is more than a
    // second behind and is taken as it is.
    last = now > last || last - now > 1000 ? now : last + 1;
    return last;
}

// Keeps an absent number apart from a zero, which wholeOr alone can't do.
std::optional<qint64> numberAt(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return std::nullopt;
    return wholeOr(map, key);
}

// For fields the caller can't go on without: a missing one ends the operation instead of passing
// as 0.
qint64 needNumber(const Json &map, const char *key) {
    const auto n = numberAt(map, key);
    if (!n)
        throw FilesError(QStringLiteral("The files server's answer was not understood."), 0);
    return *n;
}

} // namespace

// The keys id, by and z are required, and without them there is no part; h and at fall back to 0.
std::optional<FilesPart> FilesPart::from(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto id = stelvane::jsonText(value, "id");
    const auto by = stelvane::jsonText(value, "by");
    const auto z = numberAt(value, "z");
    if (!id || !by || !z)
        return std::nullopt;
    return FilesPart{*id, *by, *z, wholeOr(value, "h"), wholeOr(value, "at")};
}

Json FilesPart::toJson() const {
    return Json{{"id", stelvane::toStd(id)}, {"by", stelvane::toStd(by)}, {"z", size}, {"h", have}, {"at", at}};
}

// Never fails: a value that is no object gives the default record, and entries of parts that can't
// be read are left out while the others stay.
FilesInfo FilesInfo::from(const Json &value) {
    FilesInfo i;
    if (!value.is_object())
        return i;
    i.seq = wholeOr(value, "seq");
    i.used = wholeOr(value, "used");
    i.quota = wholeOr(value, "quota");
    i.maxFile = wholeOr(value, "maxFile");
    i.files = wholeOr(value, "files");
    i.rv = wholeOr(value, "rv");
    i.owner = stelvane::jsonText(value, "owner").value_or(QString());
    // Only the number 1 switches this on; a JSON true is not a number and reads as false.
    i.cas = numberAt(value, "cas") == 1;
    if (const auto parts = value.find("parts"); parts != value.end() && parts->is_array())
        for (const Json &p : *parts)
            if (auto part = FilesPart::from(p))
                i.parts.push_back(std::move(*part));
    return i;
}

// The fields left out here are those still at their defaults, which from fills in again, so a
// record comes back equal after both steps.
Json FilesInfo::toJson() const {
    Json j{{"seq", seq}, {"used", used}, {"quota", quota}, {"maxFile", maxFile}, {"files", files}};
    if (!owner.isEmpty())
        j["owner"] = stelvane::toStd(owner);
    if (rv != 0)
        j["rv"] = rv;
    if (cas)
        j["cas"] = 1;
    if (!parts.empty()) {
        Json list = Json::array();
        for (const FilesPart &p : parts)
            list.push_back(p.toJson());
        j["parts"] = std::move(list);
    }
    return j;
}

// The kind of failure is told from the words of the reason, compared in lower case. A timeout is
// decided first, whatever the reason says.
FilesError files_http_io::offline(const QString &reason, bool timedOut) {
    if (timedOut)
        return FilesError(QStringLiteral("The files server didn't answer."), 0);
    const QString lower = reason.toLower();
    if (lower.contains(QLatin1String("ssl")) || lower.contains(QLatin1String("certificate")) ||
        lower.contains(QLatin1String("secure")) || lower.contains(QLatin1String("handshake")))
        return FilesError(QStringLiteral("Can't reach the files server securely."), 0);
    // The sentence below adds its own full stop, so "Connection refused." becomes "(Connection
    // refused)." without a doubled one.
    QString r = reason.trimmed();
    while (r.endsWith(QLatin1Char('.')))
        r.chop(1);
    return FilesError(QStringLiteral("Can't reach the files server (%1).").arg(r), 0);
}

std::shared_ptr<FilesHttp> files_http_io::defaultFilesHttp() { return std::make_shared<IoFilesHttp>(); }

QCoro::Task<FilesAnswer> FilesHttp::sendTold(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                            std::optional<QByteArray> body, BodyTold told) {
    auto sending = send(std::move(method), std::move(address), std::move(headers), std::move(body));
    // The whole body is already here when it is told, so the callback's answer has nothing left to
    // stop and is not used.
    FilesAnswer answer = co_await std::move(sending);
    if (told)
        told(answer.status, answer.body.size());
    co_return answer;
}

QCoro::Task<FilesAnswer> IoFilesHttp::send(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                           std::optional<QByteArray> body) {
    auto sending = sendTold(std::move(method), std::move(address), std::move(headers), std::move(body), {});
    co_return co_await std::move(sending);
}

QCoro::Task<FilesAnswer> IoFilesHttp::sendTold(QByteArray method, QUrl address, stelvane::web::HttpHeaders headers,
                                               std::optional<QByteArray> body, BodyTold told) {
    using stelvane::web::WebError;
    // Tested only at the start, which is why a request already running when close is called still
    // finishes.
    if (_closed)
        throw files_http_io::offline(QStringLiteral("the connection is closed"));
    stelvane::web::HttpRequest request;
    request.method = method;
    request.headers = headers;
    // The request line carries only path and query, still percent-encoded; an address without a
    // path asks for "/".
    QByteArray target = address.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (address.hasQuery())
        target += '?' + address.query(QUrl::FullyEncoded).toUtf8();
    request.target = target;
    QByteArray host = address.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without brackets, but the host header needs them to tell the address
    // from the port: ::1 with port 8080 becomes [::1]:8080.
    if (host.contains(':'))
        host = '[' + host + ']';
    // QUrl reports -1 when the address names no port, and the header then carries the host alone.
    if (address.port() > 0)
        host += ':' + QByteArray::number(address.port());
    request.headers.set("host", host);
    request.headers.set("connection", "close");
    if (body) {
        request.body = *body;
        request.headers.set("content-length", QByteArray::number(body->size()));
    } else if (method != "GET") {
        // A request without a body says so outright unless it is a GET, so the server need not
        // wait for one.
        request.headers.set("content-length", "0");
    }
    stelvane::web::HttpClientOptions options;
    options.timeoutMs = 60000;
    options.limits.bodyBytes = 80LL * 1024 * 1024; // 16 pieces of the largest size, sealed
    options.onBody = std::move(told);
    std::unique_ptr<stelvane::web::WireStream> stream;
    try {
        // Either way of dialling yields a bare pointer, which the unique_ptr takes over at once so
        // that every later exit frees the stream.
        if (_dial) {
            auto dialling = _dial(address);
            stream.reset(co_await std::move(dialling));
        } else {
            auto dialling = stelvane::web::dialStream(address, connectMs);
            stream.reset(co_await std::move(dialling));
        }
    } catch (const WebError &e) {
        // A timeout is recognised by the wording of the WebError sentence, so a change to that
        // text would turn "didn't answer" into the general message.
        throw files_http_io::offline(e.sentence(), e.sentence().contains(QLatin1String("took too long")));
    } catch (const stelvane::UserError &e) {
        // The way out refused or lost the connection.
        throw files_http_io::offline(e.sentence());
    }
    FilesAnswer answer;
    try {
        auto asking = stelvane::web::httpRequest(stream.get(), std::move(request), options);
        stelvane::web::HttpResponse response = co_await std::move(asking);
        answer.status = response.status;
        answer.headers = std::move(response.headers);
        answer.body = std::move(response.body);
    } catch (const WebError &e) {
        stream->abort();
        throw files_http_io::offline(e.sentence(), e.sentence().contains(QLatin1String("took too long")));
    }
    // The answer has been moved out by now and the connection is never used again, so it is
    // dropped without further exchange.
    stream->abort();
    co_return answer;
}

FilesApi::FilesApi(QUrl base, QString room, QString token, std::shared_ptr<NetSigner> signer,
                   std::shared_ptr<FilesHttp> client)
    : _base(std::move(base)), _room(std::move(room)), _token(std::move(token)), _signer(std::move(signer)),
      _client(std::move(client)) {}

QUrl FilesApi::baseFor(const QString &relayAddress) {
    QUrl url(relayAddress.trimmed());
    QStringList segments;
    for (const QString &s : url.path().split(QLatin1Char('/')))
        if (!s.isEmpty())
            segments << s;
    if (!segments.isEmpty() && segments.back() == QLatin1String("hub"))
        segments.removeLast();
    segments << QStringLiteral("files");
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ws"))
        url.setScheme(QStringLiteral("http"));
    else if (scheme == QLatin1String("wss"))
        url.setScheme(QStringLiteral("https"));
    return url;
}

QCoro::Task<QString> FilesApi::bodySha(QByteArray bytes) {
    if (bytes.size() < asideFrom)
        co_return NetCrypto::hex(NetCrypto::sha256(bytes));
    // The lambda holds its own QByteArray, so the bytes stay alive while the worker reads them. A
    // body of 262,143 bytes is still hashed in place.
    auto hashing = stelvane::runAside([bytes] { return NetCrypto::hex(NetCrypto::sha256(bytes)); });
    co_return co_await std::move(hashing);
}

// Slashes at the end of the base are cut so that the joins hold just one: /x/files/ with room r
// and /log?after=5 gives /x/files/r/log?after=5. An empty own names the room itself.
QByteArray FilesApi::pathOf(const QString &own) const {
    QString path = _base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return (path + QLatin1Char('/') + _room + own).toUtf8();
}

Json FilesApi::answerJson(const FilesAnswer &answer) {
    // The text is checked before the status, so a body that is not valid UTF-8 ends as "not
    // understood" with status 0 even when the service sent an error status.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(answer.body);
    if (utf8.hasError())
        throw FilesError(QStringLiteral("The files server's answer was not understood."), 0);
    // A body that is empty or no JSON object counts as an empty map. A success without content is
    // therefore fine here, and callers that need a field check for it themselves.
    Json map = Json::object();
    if (auto parsed = stelvane::parseJson(text.toUtf8()); parsed && parsed->is_object())
        map = std::move(*parsed);
    if (answer.status < 300)
        return map;
    const QString err = stelvane::jsonText(map, "err")
                            .value_or(QStringLiteral("The files server said %1.").arg(answer.status));
    // The have and seq numbers travel with the error when the service sends them, so a caller can
    // see where the upload or the log stands.
    throw FilesError(err, answer.status, numberAt(map, "have"), numberAt(map, "seq"));
}

QCoro::Task<FilesAnswer> FilesApi::request(QByteArray method, QString own, std::optional<QByteArray> body, Signed how,
                                           stelvane::web::HttpHeaders extra, FilesHttp::BodyTold told) {
    const QByteArray path = pathOf(own);
    stelvane::web::HttpHeaders headers = extra;
    // Set after the extra headers are copied, so the room's token wins over an authorization
    // passed in by the caller.
    headers.set("authorization", "Quorvel " + _token.toUtf8());
    if (how.sign) {
        // Taken once and used both in the signed words and in the header; two readings would
        // differ and the signature would not match the time sent.
        const qint64 millis = signingTime();
        QString sha;
        if (how.bodyHash) {
            // A ready digest skips the hashing and is signed unchecked, so it must be the
            // lower-case hex that bodySha gives for this same body.
            sha = *how.bodyHash;
        } else {
            auto hashing = bodySha(body.value_or(QByteArray()));
            sha = co_await std::move(hashing);
        }
        // Five lines in a fixed order: scheme name, method, path with query, time, body digest. A
        // request without a body signs the digest of zero bytes. The receiver has to rebuild
        // exactly these bytes, so order, separators and the path's form must not change.
        const QByteArray words = "quorvel-files v1\n" + method + '\n' + path + '\n' + QByteArray::number(millis) +
                                 '\n' + sha.toUtf8();
        auto signing = _signer->sign(words);
        const QByteArray signature = co_await std::move(signing);
        headers.set("x-quorvel-key", _signer->publicKey().toBase64());
        headers.set("x-quorvel-time", QByteArray::number(millis));
        headers.set("x-quorvel-sig", signature.toBase64());
        // Only put asks for this: digest and length stand in the headers, ahead of the body they
        // describe.
        if (how.bodyTold) {
            headers.set("x-quorvel-body-sha256", sha.toUtf8());
            headers.set("x-quorvel-body-length", QByteArray::number(body.value_or(QByteArray()).size()));
        }
    }
    QUrl address = _base;
    // Path and query are set apart because setPath would take the "?" as part of the path and
    // encode it. /r/log?after=5 becomes path /r/log and query after=5.
    const qsizetype mark = path.indexOf('?');
    address.setPath(QString::fromUtf8(mark < 0 ? path : path.left(mark)));
    address.setQuery(mark < 0 ? QString() : QString::fromUtf8(path.mid(mark + 1)));
    if (mark < 0)
        address.setQuery(QString());
    if (told) {
        auto sending = _client->sendTold(method, address, headers, body, std::move(told));
        co_return co_await std::move(sending);
    }
    auto sending = _client->send(method, address, headers, body);
    co_return co_await std::move(sending);
}

// The common way for JSON answers: it awaits the answer and lets answerJson throw for a status of
// 300 or more, so callers see only successful maps.
QCoro::Task<Json> FilesApi::call(QByteArray method, QString own, std::optional<QByteArray> body, bool sign) {
    auto asking = request(method, own, body, Signed{sign, false});
    const FilesAnswer answer = co_await std::move(asking);
    co_return answerJson(answer);
}

QCoro::Task<FilesInfo> FilesApi::info() {
    auto asking = call("GET", QString(), std::nullopt, false);
    const Json j = co_await std::move(asking);
    co_return FilesInfo::from(j);
}

QCoro::Task<FilesInfo> FilesApi::ensure(std::optional<QString> circle, QString ownerKey, std::optional<Json> rv) {
    Json body{{"owner", stelvane::toStd(ownerKey)}};
    // Optional fields are left out of the body when not given, rather than sent as null.
    if (rv)
        body["rv"] = *rv;
    if (circle)
        body["circle"] = stelvane::toStd(*circle);
    auto asking = call("PUT", QString(), stelvane::dumpJson(body), true);
    const Json j = co_await std::move(asking);
    co_return FilesInfo::from(j);
}

QCoro::Task<FilesApi::LogPage> FilesApi::log(qint64 after) {
    auto asking = call("GET", QStringLiteral("/log?after=%1").arg(after), std::nullopt, false);
    const Json j = co_await std::move(asking);
    LogPage page;
    page.more = j.contains("more") && j["more"].is_boolean() && j["more"].get<bool>();
    page.seq = wholeOr(j, "seq");
    // Missing or null ops mean an empty page. Any other type, or one entry that is no object,
    // fails the whole page, so no operation is skipped unnoticed.
    if (const auto ops = j.find("ops"); ops != j.end() && !ops->is_null()) {
        if (!ops->is_array())
            throw FilesError(QStringLiteral("The files server's answer was not understood."), 0);
        for (const Json &op : *ops) {
            if (!op.is_object())
                throw FilesError(QStringLiteral("The files server's answer was not understood."), 0);
            page.ops.push_back(op);
        }
    }
    co_return page;
}

// The position after goes into the query and is thus covered by the signature along with the
// sealed bytes.
QCoro::Task<qint64> FilesApi::append(QByteArray sealedOp, qint64 after) {
    auto asking = call("POST", QStringLiteral("/log?after=%1").arg(after), sealedOp, true);
    const Json j = co_await std::move(asking);
    co_return needNumber(j, "seq");
}

QCoro::Task<QString> FilesApi::newBlob(qint64 size) {
    auto asking = call("POST", QStringLiteral("/blobs"), stelvane::dumpJson(Json{{"size", size}, {"pre", true}}), true);
    const Json j = co_await std::move(asking);
    const auto id = stelvane::jsonText(j, "id");
    if (!id)
        throw FilesError(QStringLiteral("The files server's answer was not understood."), 0);
    co_return *id;
}

QCoro::Task<qint64> FilesApi::put(QString id, qint64 offset, QByteArray bytes, std::optional<QString> bodyHash) {
    auto asking = request("PUT", QStringLiteral("/blobs/%1?offset=%2").arg(id).arg(offset), bytes,
                          Signed{true, true, std::move(bodyHash)});
    const FilesAnswer answer = co_await std::move(asking);
    // answerJson throws first on a refusal, whose error may carry the service's own have;
    // otherwise the have of the answer is returned.
    co_return needNumber(answerJson(answer), "have");
}

QCoro::Task<FilesApi::BlobState> FilesApi::state(QString id) {
    auto asking = call("GET", QStringLiteral("/blobs/%1/state").arg(id), std::nullopt, false);
    const Json j = co_await std::move(asking);
    BlobState s;
    // A missing done reads as unfinished, while have and size must be present or the call fails.
    s.done = j.contains("done") && j["done"].is_boolean() && j["done"].get<bool>();
    s.have = needNumber(j, "have");
    s.size = needNumber(j, "size");
    co_return s;
}

QCoro::Task<Json> FilesApi::done(QString id) {
    auto asking = call("POST", QStringLiteral("/blobs/%1/done").arg(id), std::nullopt, true);
    co_return co_await std::move(asking);
}

QCoro::Task<QByteArray> FilesApi::read(QString id, qint64 from, qint64 to) {
    auto reading = read(std::move(id), from, to, RangeTold());
    co_return co_await std::move(reading);
}

QCoro::Task<QByteArray> FilesApi::read(QString id, qint64 from, qint64 to, RangeTold told) {
    stelvane::web::HttpHeaders range;
    // Both ends count, as in HTTP ranges: 0 to 99 asks for 100 bytes.
    range.set("range", QStringLiteral("bytes=%1-%2").arg(from).arg(to).toUtf8());
    // A whole answer (200) holds the bytes before the range too.
    FilesHttp::BodyTold bodyTold;
    // Turns bytes of the body into bytes of the range. With from at 100, a 200 answer that has
    // brought 150 bytes counts as 50, while a 206 counts in full. For other statuses it returns
    // true, so an error body is read to its end for its message.
    if (told)
        bodyTold = [told, from](int status, qint64 bytes) {
            if (status == 206)
                return told(bytes);
            if (status == 200)
                return told(std::max<qint64>(0, bytes - from));
            return true;
        };
    auto asking = request("GET", QStringLiteral("/blobs/%1").arg(id), std::nullopt, Signed{}, range, std::move(bodyTold));
    const FilesAnswer answer = co_await std::move(asking);
    if (answer.status != 200 && answer.status != 206) {
        // Throws for 300 and above; other successes, such as 204, pass through it and are refused
        // by the next line.
        answerJson(answer); // throws the service's error
        throw FilesError(QStringLiteral("The files server said %1.").arg(answer.status), answer.status);
    }
    // A server that ignores the range sends the blob from its start, so the bytes before from are
    // cut off to give both answers the same beginning.
    if (answer.status == 200 && from >= 1)
        co_return answer.body.mid(from);
    co_return answer.body;
}

QCoro::Task<Json> FilesApi::deleteBlob(QString id, std::optional<Json> roster) {
    std::optional<QByteArray> body;
    // Without a roster the request has no body at all, and the signature covers the digest of zero
    // bytes.
    if (roster)
        body = stelvane::dumpJson(Json{{"roster", *roster}});
    auto asking = call("DELETE", QStringLiteral("/blobs/%1").arg(id), body, true);
    co_return co_await std::move(asking);
}

// The client is held by shared pointer, so closing it also ends new requests for any other
// FilesApi that was given the same one.
void FilesApi::closeIdle() { _client->close(); }

} // namespace quorvel
