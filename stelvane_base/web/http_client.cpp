/*
 * Sends a request and reads its answer as coroutines. httpRequest works on a stream it is given:
 * chunks from a StreamReader feed an HttpResponseReader until that is done or has failed, while
 * separate timers limit the head, the body and the gaps between chunks. An interim answer makes it
 * start again with a new parser. httpFetch wraps it for a single URL: it dials, fills in the
 * target and the Host header, and aborts the stream after the answer.
 */
#include "stelvane_base/web/http_client.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include <QPointer>

#include <memory>

namespace stelvane::web {

QCoro::Task<HttpResponse> httpRequest(WireStream *stream, HttpRequest request, HttpClientOptions options) {
    QPointer<WireStream> guard(stream);
    if (!stream->isOpen())
        throw WebError(QStringLiteral("The connection is closed."));
    // An answer to HEAD ends with its head even when it announces a body length, so the parser is
    // told not to wait for one.
    const bool head = request.method == "HEAD";
    StreamReader reader(stream, options.timeoutMs);
    auto parse = std::make_unique<HttpResponseReader>(options.limits, head);
    // A wait for the head or the body that runs out ends the stream, which
    // wakes the reader (its waiter resumes through the event loop).
    bool late = false;
    const auto wait = [&reader, &late, guard](qint64 ms) -> Timer * {
        if (ms <= 0)
            return nullptr;
        Timer *t = Clock::instance().createTimer(&reader);
        t->setSingleShot(true);
        QObject::connect(t, &Timer::timeout, &reader, [&late, guard] {
            late = true;
            if (guard)
                guard->abort();
        });
        t->start(ms);
        return t;
    };
    Timer *headWait = wait(options.headTimeoutMs);
    Timer *idleWait = wait(options.idleTimeoutMs);
    bool headSeen = false;
    stream->write(request.serialize());
    for (;;) {
        if (parse->status() == HttpResponseReader::Status::NeedMore) {
            auto reading = reader.next();
            std::optional<QByteArray> chunk = co_await std::move(reading);
            if (!guard)
                throw WebError(QStringLiteral("The connection was lost."));
            // Checked before the chunk, because the timer's abort() looks like an ordinary end of
            // the stream and would otherwise reach finish().
            if (late)
                throw WebError(QStringLiteral("The server took too long to answer."));
            if (chunk) {
                if (idleWait)
                    idleWait->start(options.idleTimeoutMs);
                parse->feed(*chunk);
                // The status decides which head counts: 200 and 101 end the wait for the head and
                // start the one for the body, while 100 or 103 leave it running.
                const int status = parse->statusSoFar();
                // The final answer's head, not an interim one's.
                if (!headSeen && parse->headDone() && (status < 100 || status >= 200 || status == 101)) {
                    headSeen = true;
                    if (headWait)
                        headWait->stop();
                    wait(options.bodyTimeoutMs);
                }
                if (options.onBody && parse->status() == HttpResponseReader::Status::NeedMore && parse->headDone() &&
                    !options.onBody(parse->statusSoFar(), parse->bodyHeld())) {
                    HttpResponse part = parse->takeSoFar();
                    reader.release();
                    co_return part;
                }
            } else if (reader.timedOut()) {
                throw WebError(QStringLiteral("The server took too long to answer."));
            } else {
                // A body sent without a length ends with the stream, so the parser must be told;
                // the next turn of the loop reads its verdict.
                parse->finish();
            }
            continue;
        }
        if (parse->status() == HttpResponseReader::Status::Failed && parse->tooLong())
            throw WebTooLong(QStringLiteral("The server's answer was too long to read."));
        if (parse->status() == HttpResponseReader::Status::Failed)
            throw WebError(QStringLiteral("The server's answer was not understood."));
        HttpResponse response = parse->take();
        const QByteArray rest = parse->leftover();
        // An interim answer (100 Continue and the like) comes before the real one.
        if (response.status >= 100 && response.status < 200 && response.status != 101) {
            // Bytes behind the interim answer may already hold the whole real one. The loop looks
            // at the new parser's status before it reads, so it does not wait for more than is
            // needed.
            parse = std::make_unique<HttpResponseReader>(options.limits, head);
            parse->feed(rest);
            continue;
        }
        reader.unread(rest);
        reader.release();
        co_return response;
    }
}

QCoro::Task<HttpResponse> httpFetch(QUrl url, HttpRequest request, HttpClientOptions options) {
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        throw WebError(QStringLiteral("Only http:// and https:// addresses can be fetched."));
    auto dialling = dialStream(url, options.connectTimeoutMs > 0 ? options.connectTimeoutMs : options.timeoutMs, options.tls, options.address);
    std::unique_ptr<WireStream> stream(co_await std::move(dialling));
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    // With an empty path and the query x=1 the target is /?x=1.
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    request.target = target;
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // A colon in the host marks an IPv6 address, which needs brackets so that its own colons are
    // not confused with the one before the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    const quint16 defaultPort = isSecureScheme(url) ? 443 : 80;
    if (portOf(url) != defaultPort)
        host += ':' + QByteArray::number(portOf(url));
    request.headers.set("Host", host);
    request.headers.set("Connection", "close");
    auto asking = httpRequest(stream.get(), std::move(request), options);
    HttpResponse response = co_await std::move(asking);
    stream->abort();
    co_return response;
}

} // namespace stelvane::web
