/*
 * Opens links to relays and carries messages over them. The scheme of an address decides the way:
 * hosted ones go to an installed dialler, others through a Tunnel, whose stream becomes a
 * WebSocket wrapped in a WebSocketLink. The attempt and its time limit run side by side and share
 * one DialRace, where the first to end decides the result. A new link queues what arrives until
 * begin(), so its user connects the slots first and calls begin() after.
 */
#include "quorvel_messaging/net/hub_link.h"

#include "quorvel_messaging/net/tunnel.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/web_socket.h"
#include "stelvane_base/web/wire_stream.h"

#include <QUrl>

#include <memory>

namespace quorvel {

using stelvane::web::WebSocket;

WebSocketLink::WebSocketLink(WebSocket *socket, QObject *parent) : HubLink(parent), _socket(socket)
{
    socket->setParent(this);
    connect(socket, &WebSocket::textReceived, this,
            [this](const QString &text) { deliver([this, text] { Q_EMIT saidText(text); }); });
    connect(socket, &WebSocket::binaryReceived, this,
            [this](const QByteArray &bytes) { deliver([this, bytes] { Q_EMIT saidBytes(bytes); }); });
    connect(socket, &WebSocket::closed, this, [this](quint16 code, const QString &) {
        // The flag lets gone() go out once even if the socket reports closing again, and the code
        // is stored first so that a slot on gone() can read it. Before begin(), gone() is queued
        // behind the messages that came earlier.
        if (_gone)
            return;
        _gone = true;
        _closeCode = code;
        deliver([this] { Q_EMIT gone(); });
    });
}

void WebSocketLink::deliver(std::function<void()> emitIt)
{
    if (_begun)
        emitIt();
    else
        _early.push_back(std::move(emitIt));
}

void WebSocketLink::begin()
{
    if (_begun)
        return;
    _begun = true;
    // A slot run by a replayed message may delete this link. The queue is moved to a local so that
    // the loop outlives the members, and the guard is tested before each call because the stored
    // lambdas use this.
    QPointer<WebSocketLink> self(this);
    const auto early = std::move(_early);
    _early.clear();
    for (const auto &emitIt : early) {
        if (!self)
            return;
        emitIt();
    }
}

WebSocketLink::~WebSocketLink() = default;

void WebSocketLink::say(const QString &text)
{
    if (_socket)
        _socket->sendText(text);
}

void WebSocketLink::say(const QByteArray &bytes)
{
    if (_socket)
        _socket->sendBinary(bytes);
}

QCoro::Task<> WebSocketLink::close()
{
    QPointer<WebSocket> socket = _socket;
    if (!socket || socket->state() == WebSocket::State::Closed)
        co_return;
    socket->close();
    auto closed = socket->untilClosed();
    co_await std::move(closed);
}

namespace hub_link {

Dialler &hostedDialler()
{
    static Dialler dialler;
    return dialler;
}

QCoro::Task<HubLink *> dialHub(QString address, Tunnel *way)
{
    if (address.trimmed().toLower().startsWith(u"quorvel-relay://")) {
        if (!hostedDialler())
            throw HubDialRefused(QStringLiteral("A relay hosted from someone's app can't be reached from here."));
        auto dial = hostedDialler()(address);
        co_return co_await std::move(dial);
    }
    auto dial = hub_link_io::dialHub(address, way);
    co_return co_await std::move(dial);
}

Dialler dialVia(Tunnel &way)
{
    return [held = QPointer<Tunnel>(&way)](QString address) -> QCoro::Task<HubLink *> {
        // Read before the first co_await: held lives in the closure and not in the coroutine
        // frame, so it must not be touched after a suspension.
        if (!held)
            throw stelvane::web::WebError(QStringLiteral("no way out"));
        auto dialling = dialHub(std::move(address), held.data());
        co_return co_await std::move(dialling);
    };
}

QString dialProblem(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const stelvane::UserError &e) {
        return e.sentence();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return QStringLiteral("unknown error");
}

} // namespace hub_link

namespace hub_link_io {

namespace {

// The outcome of one dial, shared between the dial and its time limit.
struct DialRace {
    stelvane::web::Latch done;
    bool timedOut = false;
    bool finished = false;
    QPointer<WebSocketLink> link;
    std::exception_ptr error;
};

// Runs on after the limit has passed, when dialHub no longer takes a result. Each resumption
// therefore checks timedOut and discards the stream or socket it was given, and a late error is
// dropped.
QCoro::Task<> runDial(std::shared_ptr<DialRace> race, QUrl url, qint64 within, Tunnel *way)
{
    try {
        auto connecting = way->connect(url);
        auto *stream = co_await std::move(connecting);
        if (race->timedOut) {
            stream->abort();
            stream->deleteLater();
            co_return;
        }
        stelvane::web::WsClientOptions options;
        // Bounds the handshake alone, while the timer in dialHub spans both steps: with 10000 ms
        // and a connect that took 7000, the timer ends the dial after 3000 ms of handshake.
        options.timeoutMs = within;
        auto shaking = stelvane::web::connectWebSocket(stream, url, options);
        WebSocket *socket = co_await std::move(shaking);
        if (race->timedOut) {
            socket->abort();
            socket->deleteLater();
            co_return;
        }
        // Wrapped at once, so that no message is emitted before the link holds it.
        socket->setPingInterval(pingIntervalMs);
        race->link = new WebSocketLink(socket);
    } catch (...) {
        if (race->timedOut)
            co_return;
        race->error = std::current_exception();
    }
    race->finished = true;
    race->done.wake();
}

} // namespace

QCoro::Task<HubLink *> dialHub(QString url, Tunnel *way)
{
    const QUrl target(url.trimmed());
    const qint64 within = way->dialWithin(target.host());
    auto race = std::make_shared<DialRace>();
    auto *timer = stelvane::Clock::instance().createTimer(&race->done);
    timer->setSingleShot(true);
    QObject::connect(timer, &stelvane::Timer::timeout, &race->done, [race] {
        if (race->finished)
            return;
        race->timedOut = true;
        race->done.wake();
    });
    timer->start(within);
    auto running = runDial(race, target, within, way);
    auto waiting = race->done.wait();
    co_await std::move(waiting);
    timer->stop();
    if (race->timedOut)
        throw stelvane::web::WebError(QStringLiteral("the relay server did not answer in time"));
    if (race->error)
        std::rethrow_exception(race->error);
    // Null if the link was deleted between its creation and this resumption. A link that is
    // returned has no parent, so the caller has to take it over.
    if (!race->link)
        throw stelvane::web::WebError(QStringLiteral("the connection was lost"));
    co_return race->link.data();
}

} // namespace hub_link_io

} // namespace quorvel
