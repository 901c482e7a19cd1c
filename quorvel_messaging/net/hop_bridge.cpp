/*
 * Serves each local SOCKS5 connection by opening one WebSocket to the hop relay and copying bytes
 * both ways until either side ends. _took reads the request and dials, _carry moves the bytes, and
 * _end lets go of the pair; _open holds the streams being served, for the limit and for shutdown.
 * The coroutines run without anyone awaiting them, so they hold the bridge and both sockets as
 * QPointers and look at them again after a wait before using them.
 */
#include "quorvel_messaging/net/hop_bridge.h"

#include "quorvel_messaging/net/bounded.h"
#include "quorvel_messaging/net/socks5.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/web_socket.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

namespace quorvel {

using stelvane::web::WebSocket;
using stelvane::web::WireStream;

// Listening starts before the bridge is handed out, so port() is already known to the caller. If
// it fails, the exception destroys the half-made bridge with it.
std::unique_ptr<RelayHopBridge> RelayHopBridge::open(QString hop, bool plain) {
    std::unique_ptr<RelayHopBridge> bridge(new RelayHopBridge(std::move(hop), plain));
    if (!bridge->_server.listen(QHostAddress::LocalHost, 0))
        throw stelvane::UserError(QStringLiteral("The hop bridge couldn't open on this device."));
    return bridge;
}

RelayHopBridge::RelayHopBridge(QString hop, bool plain)
    : _hop(std::move(hop)), _plain(plain),
      _user(stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(12))) {
    // The default dial reads tls at each call, so trust set after open still counts for later
    // hops. Being a public member, dial can be replaced as a whole.
    dial = [this](QUrl url) -> QCoro::Task<WebSocket *> {
        stelvane::web::WsClientOptions options;
        options.timeoutMs = 15000;
        options.tls = tls;
        auto dialling = stelvane::web::dialWebSocket(url, options);
        co_return co_await std::move(dialling);
    };
    // One signal may stand for several waiting connections, so the loop takes them until none is
    // left.
    connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            // With 64 streams open, the 65th connection is cut off before any SOCKS reply.
            if (_open.size() >= mostOpen) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto *stream = new stelvane::web::DeviceStream(socket);
            _open.insert(stream);
            auto t = _took(stream);
            Q_UNUSED(t);
        }
    });
}

RelayHopBridge::~RelayHopBridge() {
    for (WireStream *s : std::as_const(_open)) {
        s->abort();
        s->deleteLater();
    }
    _open.clear();
}

quint16 RelayHopBridge::port() const { return _server.serverPort(); }

// The relay host travels as a query item, so it is encoded as one. For host "a.b" with two hops
// the query is to=a.b&hops=2.
QUrl RelayHopBridge::hopFor(const QString &host) const {
    QUrl url((_plain ? QStringLiteral("ws://") : QStringLiteral("wss://")) + _hop + QStringLiteral("/hop"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("to"), host);
    if (_twoHops)
        query.addQueryItem(QStringLiteral("hops"), QStringLiteral("2"));
    url.setQuery(query);
    return url;
}

// The new value is stored before onChange runs, so a listener that asks problem() reads it.
// Setting the same problem again stays silent.
void RelayHopBridge::_setProblem(std::optional<QString> problem) {
    if (problem == _problem)
        return;
    _problem = std::move(problem);
    if (onChange)
        onChange();
}

QCoro::Task<void> RelayHopBridge::_took(QPointer<WireStream> stream) {
    QPointer<RelayHopBridge> self(this);
    SocksAsk ask;
    // The reader works on the raw stream pointer, so each path drops it before _end or _carry
    // takes the stream over.
    auto reader = std::make_unique<SocketBytes>(stream.data(), 10000);
    try {
        auto reading = readSocksAsk(stream.data(), reader.get(), _user);
        ask = co_await std::move(reading);
    } catch (...) {
        stelvane::logCaught(u"hop", QStringLiteral("a local client was not served"));
        reader.reset();
        if (self && stream)
            _end(stream, nullptr);
        co_return;
    }
    if (!self || !stream)
        co_return;
    // hopFor carries a host but no port, so a request for another port can't be expressed. It gets
    // SOCKS reply 2, not allowed.
    if (ask.port != 443) {
        socksAnswer(stream, 2);
        reader.reset();
        _end(stream, nullptr);
        co_return;
    }
    QPointer<WebSocket> ws;
    std::optional<QString> failure;
    // SOCKS reply 4, host unreachable, stands unless the relay answers 403, which turns it into 2.
    int code = 4;
    try {
        auto dialling = dial(hopFor(ask.host));
        auto limited = bounded::within<WebSocket *>(std::move(dialling), 15000);
        ws = co_await std::move(limited);
    } catch (const bounded::TimedOut &) {
        failure = QStringLiteral("That relay didn't answer in time.");
    } catch (const stelvane::web::WebError &e) {
        // The HTTP status is read out of the error's wording, so this pattern must follow that
        // sentence. "answered 502, not 101" keeps code 4 and says the hop wasn't taken.
        static const QRegularExpression refused(QStringLiteral("answered (\\d+), not 101"));
        const auto m = refused.match(e.sentence());
        if (m.hasMatch() && m.captured(1) == u"403") {
            failure = QStringLiteral("That relay doesn't carry hops to yours.");
            code = 2;
        } else if (m.hasMatch()) {
            failure = QStringLiteral("That relay didn't take the hop.");
        } else {
            failure = QStringLiteral("That relay couldn't be reached.");
        }
    } catch (...) {
        failure = QStringLiteral("That relay couldn't be reached.");
    }
    if (!self) {
        if (ws)
            ws->deleteLater();
        co_return;
    }
    // A client that left during the dial brings no failure text, so the problem shown stays as it
    // was.
    if (failure || !ws || !stream) {
        if (failure)
            _setProblem(failure);
        if (stream)
            socksAnswer(stream, code);
        reader.reset();
        if (stream)
            _end(stream, ws);
        else if (ws)
            ws->deleteLater();
        co_return;
    }
    _setProblem(std::nullopt);
    socksAnswer(stream, 0);
    // Bytes that came right behind the request go first.
    reader->release();
    reader.reset();
    auto carrying = _carry(stream, ws);
    co_await std::move(carrying);
}

QCoro::Task<void> RelayHopBridge::_carry(QPointer<WireStream> stream, QPointer<WebSocket> ws) {
    QPointer<RelayHopBridge> self(this);
    auto done = std::make_shared<stelvane::web::Latch>();
    QObject context;
    connect(stream.data(), &WireStream::received, &context, [ws](const QByteArray &bytes) {
        if (ws && ws->isOpen())
            ws->sendBinary(bytes);
    });
    connect(stream.data(), &WireStream::ended, &context, [done] { done->wake(); });
    connect(ws.data(), &WebSocket::binaryReceived, &context, [stream](const QByteArray &bytes) {
        if (stream)
            stream->write(bytes);
    });
    connect(ws.data(), &WebSocket::closed, &context, [done](quint16, const QString &) { done->wake(); });
    // Destruction wakes the wait too, because the destructor and close() delete streams while this
    // coroutine may still be suspended.
    connect(stream.data(), &QObject::destroyed, &context, [done] { done->wake(); });
    connect(ws.data(), &QObject::destroyed, &context, [done] { done->wake(); });
    // Started after the handlers are connected, so bytes it lets through find a listener.
    stream->start();
    co_await done->wait();
    QObject::disconnect(&context, nullptr, nullptr, nullptr);
    if (!self) {
        if (ws)
            ws->deleteLater();
        co_return;
    }
    if (stream)
        _end(stream, ws);
    else if (ws) {
        ws->close();
        ws->deleteLater();
    }
}

// The stream must not be null, ws may be. Leaving _open at once frees the slot under the limit
// while the last bytes still drain.
void RelayHopBridge::_end(WireStream *stream, WebSocket *ws) {
    _open.remove(stream);
    // finish, not abort: a SOCKS answer just written still goes out.
    stream->finish();
    QObject::connect(stream, &WireStream::ended, stream, &QObject::deleteLater);
    // A stream whose end is not heard is deleted after five seconds.
    stelvane::Clock::instance().singleShot(5000, stream, [stream] { stream->deleteLater(); });
    if (ws) {
        ws->close();
        ws->deleteLater();
    }
}

// The server stops first, so no new stream joins while the set is emptied. The WebSockets are not
// in _open; each is closed by its own _carry.
QCoro::Task<void> RelayHopBridge::close() {
    _server.close();
    for (WireStream *s : std::as_const(_open)) {
        s->abort();
        s->deleteLater();
    }
    _open.clear();
    co_return;
}

} // namespace quorvel
