/*
 * Runs one HTTP request over a stream dialled through a tunnel, racing it against a single time
 * limit. appHttp starts runExchange and a timer that share one HttpRace: whichever sets finished
 * first wakes the latch appHttp waits on, and appHttp then drops the stream and returns the answer
 * or rethrows the error. Shared pointers hold the race, so an exchange that lost can run on
 * without touching freed state.
 */
#include "quorvel_messaging/net/app_http.h"

#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include <QPointer>

#include <memory>

namespace quorvel {

using stelvane::web::WebError;
using stelvane::web::WireStream;

std::optional<QSslConfiguration> &appTls() {
    static std::optional<QSslConfiguration> tls;
    return tls;
}

namespace {

// Ends the stream when the last holder of the race lets go. This covers a dial that completes
// after the limit, when appHttp is already past its own cleanup.
struct StreamCloser {
    QPointer<WireStream> stream;
    ~StreamCloser() {
        if (stream) {
            stream->abort();
            stream->deleteLater();
        }
    }
};

// The race between the exchange and its overall limit.
struct HttpRace {
    stelvane::web::Latch done;
    bool finished = false;
    std::optional<AppHttpAnswer> answer;
    std::exception_ptr error;
    std::shared_ptr<StreamCloser> closer = std::make_shared<StreamCloser>();
};

QCoro::Task<void> runExchange(std::shared_ptr<HttpRace> race, QPointer<Tunnel> way, AppHttpAsk ask) {
    try {
        if (!way)
            throw WebError(QStringLiteral("no way out"));
        std::optional<QSslConfiguration> tls = ask.tls;
        if (!tls)
            tls = appTls();
        auto connecting = way->connect(ask.url, tls, ask.vpn);
        WireStream *stream = co_await std::move(connecting);
        race->closer->stream = stream;
        // The limit ran out while dialling, so nothing is sent. The stream was recorded just
        // above, which leaves it to the closer.
        if (race->finished)
            co_return;
        stelvane::web::HttpRequest request;
        request.method = ask.method;
        // An address ending in /a?b=1 gives "/a?b=1"; one with no path gives "/".
        QByteArray target = ask.url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (ask.url.hasQuery())
            target += "?" + ask.url.query(QUrl::FullyEncoded).toUtf8();
        request.target = target;
        request.headers.set("host", ask.url.authority(QUrl::FullyEncoded).toUtf8());
        for (const auto &[name, value] : ask.headers)
            request.headers.set(name, value);
        if (ask.method != "GET")
            request.body = ask.body;
        request.keepAlive = false;
        stelvane::web::HttpClientOptions options;
        options.timeoutMs = ask.allMs;
        options.limits.bodyBytes = ask.most;
        auto asking = stelvane::web::httpRequest(stream, std::move(request), options);
        stelvane::web::HttpResponse response = co_await std::move(asking);
        // A body of exactly most bytes passes; one byte more fails.
        if (response.body.size() > ask.most)
            throw WebError(QStringLiteral("too long"));
        race->answer = AppHttpAnswer{std::move(response.body), response.status};
    } catch (...) {
        race->error = std::current_exception();
    }
    // If the limit came first, it has already woken the latch.
    if (!race->finished) {
        race->finished = true;
        race->done.wake();
    }
}

} // namespace

QCoro::Task<AppHttpAnswer> appHttp(Tunnel &way, AppHttpAsk ask) {
    auto race = std::make_shared<HttpRace>();
    // Read now, because ask is moved into the exchange below.
    const qint64 within = ask.allMs;
    // Weak, so that a pending timer does not keep the race and its stream alive.
    std::weak_ptr<HttpRace> weak = race;
    stelvane::Clock::instance().singleShot(within, &race->done, [weak] {
        auto race = weak.lock();
        if (!race || race->finished)
            return;
        race->finished = true;
        race->error = std::make_exception_ptr(WebError(QStringLiteral("no answer in time")));
        race->done.wake();
    });
    auto running = runExchange(race, QPointer<Tunnel>(&way), std::move(ask));
    auto waiting = race->done.wait();
    co_await std::move(waiting);
    // The stream goes with the exchange, also when the limit ran out first.
    if (WireStream *stream = race->closer->stream.data()) {
        // Cleared first, so the closer does not abort the same stream again.
        race->closer->stream.clear();
        stream->abort();
        stream->deleteLater();
    }
    if (race->error)
        std::rethrow_exception(race->error);
    // Without an error the answer is set: the exchange ends with one or the other, and the limit
    // sets an error.
    co_return *race->answer;
}

AppHttp appHttpVia(Tunnel &way) {
    return [held = QPointer<Tunnel>(&way)](AppHttpAsk ask) -> QCoro::Task<AppHttpAnswer> {
        if (!held)
            throw WebError(QStringLiteral("no way out"));
        auto asking = appHttp(*held, std::move(ask));
        co_return co_await std::move(asking);
    };
}

} // namespace quorvel
