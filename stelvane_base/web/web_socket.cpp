/*
 * Runs a WebSocket over a wire stream and does the opening handshake for both roles. Arriving
 * bytes go through the protocol engine, which hands back events and queues frames; what it has
 * queued is then written to the stream. The state moves from Open to Closing when either side
 * starts the closing handshake, and becomes Closed only when the stream reports its end, so
 * close(), abort() and the timers merely bring that end about. The handshake functions hand a
 * stream to a socket once the upgrade has been agreed.
 */
#include "stelvane_base/web/web_socket.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/web/dial.h"
#include "stelvane_base/web/http_parse.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include "stelvane_base/signal_wait.h"

#include <QCryptographicHash>
#include <QPointer>

#include <openssl/rand.h>

namespace stelvane::web {

namespace {

// Codes that may not stand in a close frame go out as a close without one.
bool sendableCode(quint16 code) {
    if (code < 1000 || code > 4999)
        return false;
    // In range, yet reserved by RFC 6455 for reporting locally. close(1015, "x") therefore sends a
    // close frame with neither code nor reason.
    return code != ws_close::NoStatus && code != ws_close::Abnormal && code != 1015;
}

} // namespace

WebSocket::WebSocket(WireStream *stream, WsRole role, WsOptions options, QObject *parent)
    : QObject(parent), _engine(role, options.maxMessage), _stream(stream), _options(options) {
    stream->setParent(this);
    // Either the direct reader or the signals are used, not both, so no chunk is handled twice.
    if (!stream->setReader(this)) {
        connect(stream, &WireStream::received, this, &WebSocket::onReceived);
        connect(stream, &WireStream::ended, this, &WebSocket::onEnded);
        connect(stream, &WireStream::bytesWritten, this, &WebSocket::bytesWritten);
    }
    setPingInterval(options.pingIntervalMs);
    if (_engine.failed()) {
        // Queued so that whoever creates the socket can still connect to closed() before it fires.
        // The stream is not started in this case.
        QMetaObject::invokeMethod(this, [this] { abort(); }, Qt::QueuedConnection);
        return;
    }
    // Must come last: delivery begins here, and the reader or the signals have to be in place by
    // then.
    stream->start();
}

WebSocket::~WebSocket() {
    // The stream is a child, deleted by ~QObject after this class's members are gone. Unhooking it
    // first keeps it from calling into a half-destroyed socket.
    if (_stream) {
        _stream->dropReader(this);
        _stream->disconnect(this);
    }
}

// Setting the same listener again succeeds. Passing null while one is set is refused, so a
// listener leaves through dropListener().
bool WebSocket::setListener(Listener *listener) {
    if (_listener && _listener != listener)
        return false;
    _listener = listener;
    return true;
}

void WebSocket::dropListener(Listener *listener) {
    if (_listener == listener)
        _listener = nullptr;
}

bool WebSocket::sendText(const QString &text) { return sendTextUtf8(text.toUtf8()); }

// True means the message was queued and passed to the stream, not that the peer has it.
bool WebSocket::sendTextUtf8(const QByteArray &utf8) {
    if (_state != State::Open || !_engine.queueText(utf8))
        return false;
    flushSent();
    return true;
}

bool WebSocket::sendBinary(const QByteArray &bytes) {
    if (_state != State::Open || !_engine.queueBinary(bytes))
        return false;
    flushSent();
    return true;
}

bool WebSocket::ping(const QByteArray &payload) {
    if (_state != State::Open || !_engine.queuePing(payload))
        return false;
    flushSent();
    return true;
}

void WebSocket::close(quint16 code, const QString &reason) {
    if (_state == State::Closed || _engine.closeSent())
        return;
    const bool queued = sendableCode(code) ? _engine.queueClose(code, reason.toUtf8())
                                           : _engine.queueClose(0, {});
    // With no close frame queued there is no handshake to wait for, so the stream is cut at once.
    if (!queued) {
        abort();
        return;
    }
    // Set before the frame goes out, so that no message can be sent behind the close frame.
    _state = State::Closing;
    flush();
    startCloseTimer();
    afterEngine();
}

// Made when a close begins: an open socket holds no timer for it.
void WebSocket::startCloseTimer() {
    if (!_closeTimer) {
        _closeTimer = Clock::instance().createTimer(this);
        _closeTimer->setSingleShot(true);
        connect(_closeTimer, &Timer::timeout, this, [this] {
            // Only the stream is ended here; the state and the signals follow through onEnded().
            if (_state != State::Closed)
                _stream->abort();
        });
    }
    // A time-out of 0 or less becomes 1 ms, so the wait is always bounded.
    _closeTimer->start(std::max<qint64>(_options.closeTimeoutMs, 1));
}

void WebSocket::abort() {
    if (_state == State::Closed)
        return;
    // A DeviceStream reports its end from inside this call, so heardClosed() and closed() may have
    // run, and the socket may have been deleted, before abort() returns.
    _stream->abort();
}

void WebSocket::setPingInterval(qint64 ms) {
    _options.pingIntervalMs = ms;
    stopPings();
    if (ms <= 0)
        return;
    if (!_pingTimer) {
        _pingTimer = Clock::instance().createTimer(this);
        connect(_pingTimer, &Timer::timeout, this, &WebSocket::pingTick);
    }
    // A ping left unanswered under the old interval must not count against the new one, or the
    // first tick would close the socket.
    _awaitingPong = false;
    _pingTimer->start(ms);
}

// The shared schedule calls pingDue(), which runs the same pingTick() as the socket's own timer.
void WebSocket::pingOn(PingSchedule &schedule) {
    stopPings();
    if (_state != State::Open)
        return;
    _options.pingIntervalMs = schedule.intervalMs();
    _awaitingPong = false;
    schedule.join(*this);
}

// Runs before either kind of pinging is set up, so a socket is never pinged by its timer and a
// schedule together.
void WebSocket::stopPings() {
    if (_pingTimer)
        _pingTimer->stop();
    if (PingSchedule::Member::isScheduled())
        leaveSchedule();
}

// Each tick judges the ping before it. At 30000 ms, a ping sent at 30 s with no pong by 60 s
// closes the socket.
void WebSocket::pingTick() {
    if (_state != State::Open)
        return;
    if (_awaitingPong) {
        close(ws_close::GoingAway, QStringLiteral("no answer to ping"));
        // A peer that answered no ping answers no close either: the stream
        // ends once the close frame is out, not after the close wait.
        if (_state == State::Closing && !_finishing) {
            _finishing = true;
            _stream->finish();
        }
        return;
    }
    // Stays false when the ping could not be queued, so the next tick tries again instead of
    // closing.
    _awaitingPong = ping();
}

qint64 WebSocket::bytesBuffered() const { return _engine.queuedBytes() + (_stream ? _stream->bytesToWrite() : 0); }

void WebSocket::flush() {
    QByteArray out = _engine.takeOutput();
    if (!out.isEmpty())
        _stream->write(out);
}

// After a message sent on an open socket: the engine's state goes back
// between messages, as after one received.
void WebSocket::flushSent() {
    flush();
    if (_state == State::Open)
        _engine.releaseIdle();
}

void WebSocket::onReceived(const QByteArray &bytes) {
    if (_state == State::Closed)
        return;
    // The whole chunk is parsed before any handler runs, so a handler may send or close without
    // re-entering feed().
    std::vector<WsEvent> events = _engine.feed(bytes);
    // The engine's own answers leave first, ahead of anything the handlers send.
    flush();
    // The listener or a slot may delete the socket, so this is tested before members are touched
    // again. The events are local and outlive it.
    QPointer<WebSocket> alive(this);
    for (auto &ev : events) {
        switch (ev.kind) {
        case WsEvent::Kind::Text: {
            const QString text = QString::fromUtf8(ev.data);
            if (_listener)
                _listener->heardText(text);
            if (alive)
                Q_EMIT textReceived(text);
            break;
        }
        case WsEvent::Kind::Binary:
            if (_listener)
                _listener->heardBinary(ev.data);
            if (alive)
                Q_EMIT binaryReceived(ev.data);
            break;
        case WsEvent::Kind::Ping: Q_EMIT pinged(ev.data); break;
        case WsEvent::Kind::Pong:
            // Any pong counts, whatever its payload.
            _awaitingPong = false;
            Q_EMIT ponged(ev.data);
            break;
        case WsEvent::Kind::Close:
            // Keeps afterEngine() from replacing the peer's code with the one this side sent.
            _peerClosed = true;
            _closeCode = ev.code;
            _closeReason = QString::fromUtf8(ev.data);
            if (_state == State::Open)
                _state = State::Closing;
            Q_EMIT closing(_closeCode, _closeReason);
            break;
        }
        // If the first of three messages in a chunk makes its handler call abort(), the other two
        // are dropped.
        if (!alive || _state == State::Closed)
            return;
    }
    afterEngine();
}

// Ends the stream once the engine is done with the connection.
void WebSocket::afterEngine() {
    if (_state == State::Closed || _finishing)
        return;
    if (_engine.failed()) {
        _stream->abort();
        return;
    }
    // The engine has stopped reading and sent a close frame although none came from the peer.
    const bool refusedPeer = !_engine.readable() && !_engine.closeReceived() && _engine.closeSent();
    if (refusedPeer && !_peerClosed) {
        // The engine refused the peer (protocol fault, text not UTF-8, too big).
        _closeCode = _engine.sentCode();
        _closeReason.clear();
    }
    if ((_engine.closeSent() && _engine.closeReceived()) || refusedPeer) {
        _state = State::Closing;
        // Set before finish(), which may end the stream at once and must not be started a second
        // time.
        _finishing = true;
        _stream->finish();
        // When the peer closed first, close() never started the timer. One already running keeps
        // its original deadline.
        if (!_closeTimer || !_closeTimer->isActive())
            startCloseTimer();
        return;
    }
    // Between messages, an open socket holds no protocol buffers.
    if (_state == State::Open)
        _engine.releaseIdle();
}

void WebSocket::onEnded() {
    if (_state == State::Closed)
        return;
    // The code starts as Abnormal and changes only on the peer's close frame or a refusal, so a
    // connection that simply drops reports Abnormal.
    finishClosed(_closeCode, _closeReason);
}

void WebSocket::finishClosed(quint16 code, const QString &reason) {
    // Set first, so that sends from the handlers below are refused and abort() does nothing.
    _state = State::Closed;
    if (_closeTimer)
        _closeTimer->stop();
    stopPings();
    if (_listener) {
        QPointer<WebSocket> alive(this);
        _listener->heardClosed(code, reason);
        if (!alive)
            return;
    }
    Q_EMIT closed(code, reason);
}

QCoro::Task<> WebSocket::untilClosed() {
    // closed() is emitted once; waiting for it afterwards would never finish.
    if (_state == State::Closed)
        co_return;
    auto closing = untilSignal(this, &WebSocket::closed);
    co_await std::move(closing);
}

// ---- opening handshake

QByteArray websocketAccept(QByteArrayView key) {
    QByteArray text = key.toByteArray().trimmed();
    text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    // The raw digest is encoded, not its hex form: 20 bytes give 28 characters.
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toBase64();
}

bool isWebSocketUpgrade(const HttpRequest &request) {
    // Connection is searched for a token because it may list several, as in "keep-alive, Upgrade".
    return request.method == "GET" && request.version >= 11 && request.headers.hasToken("upgrade", "websocket") &&
           request.headers.hasToken("connection", "upgrade") &&
           request.headers.value("sec-websocket-version").trimmed() == "13" &&
           !request.headers.value("sec-websocket-key").trimmed().isEmpty();
}

// Expects a request that has passed isWebSocketUpgrade(); nothing is checked here.
HttpResponse websocketAnswer(const HttpRequest &request) {
    HttpResponse r;
    r.status = 101;
    r.headers.add("Connection", "Upgrade");
    r.headers.add("Upgrade", "websocket");
    r.headers.add("Sec-WebSocket-Accept", websocketAccept(request.headers.value("sec-websocket-key")));
    return r;
}

WebSocket *acceptWebSocket(HttpExchange *exchange, WsOptions options, QObject *parent) {
    if (!exchange->isWebSocketUpgrade()) {
        exchange->respond(HttpResponse::text(400, QStringLiteral("Bad Request")), true);
        return nullptr;
    }
    WireStream *stream = exchange->detach(websocketAnswer(exchange->request()));
    // Without a stream there is nothing to build on, and the caller gets nullptr just as for a
    // refused upgrade.
    if (!stream)
        return nullptr;
    return new WebSocket(stream, WsRole::Server, options, parent);
}

namespace {

QByteArray hostField(const QUrl &url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // QUrl gives an IPv6 host without brackets, so ::1 becomes [::1] and its colons cannot be
    // taken for a port.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = isSecureScheme(url) ? 443 : 80;
    // The port is named only when it differs from the scheme's own: ws on 8080 adds ":8080", wss
    // on 443 adds nothing.
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray targetOf(const QUrl &url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    return target;
}

void dropStream(WireStream *stream) {
    if (!stream)
        return;
    stream->abort();
    // Deleted later, since the stream may still be on the call stack.
    stream->deleteLater();
}

} // namespace

QCoro::Task<WebSocket *> connectWebSocket(WireStream *stream, QUrl url, WsClientOptions options) {
    // The stream can be deleted while this coroutine is suspended; the guard then reads null.
    QPointer<WireStream> guard(stream);
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        dropStream(stream);
        throw WebError(QStringLiteral("No random key could be made for the WebSocket."));
    }
    // A fresh 16-byte nonce for each attempt, 24 characters in base64.
    const QByteArray key = QByteArray(reinterpret_cast<const char *>(raw), sizeof raw).toBase64();

    HttpRequest request;
    request.method = "GET";
    request.target = targetOf(url);
    request.headers.add("Host", hostField(url));
    request.headers.add("Upgrade", "websocket");
    request.headers.add("Connection", "Upgrade");
    request.headers.add("Sec-WebSocket-Key", key);
    request.headers.add("Sec-WebSocket-Version", "13");
    if (!options.protocols.isEmpty())
        request.headers.add("Sec-WebSocket-Protocol", options.protocols.join(", "));
    for (const auto &[name, value] : options.headers.entries())
        request.headers.add(name, value);

    QString problem;
    HttpResponse answer;
    {
        StreamReader reader(stream, options.timeoutMs);
        stream->write(request.serialize());
        // A refusal may carry a short body; its status is what counts.
        HttpResponseReader parse({.headerBytes = options.maxAnswerBytes, .bodyBytes = options.maxAnswerBytes});
        while (parse.status() == HttpResponseReader::Status::NeedMore) {
            auto reading = reader.next();
            std::optional<QByteArray> chunk = co_await std::move(reading);
            // Tested before the reader is used again. No dropStream() is needed, as the stream is
            // already gone.
            if (!guard) {
                throw WebError(QStringLiteral("The connection was lost."));
            }
            if (!chunk) {
                problem = reader.timedOut() ? QStringLiteral("The server took too long to answer.")
                                            : QStringLiteral("The connection closed before the server answered.");
                break;
            }
            parse.feed(*chunk);
        }
        if (problem.isEmpty() && parse.status() == HttpResponseReader::Status::Failed)
            problem = QStringLiteral("The server's answer was not understood.");
        if (problem.isEmpty()) {
            // The first frames may arrive in the same chunk as the 101. They go back to the
            // stream, which delivers them once the WebSocket starts it.
            reader.unread(parse.leftover());
            answer = parse.take();
        }
        reader.release();
    }
    if (problem.isEmpty()) {
        const HttpHeaders &h = answer.headers;
        // An answer naming no protocol is accepted even if some were offered; a named one must
        // match an offer exactly, case included.
        const QByteArray protocol = h.joined("sec-websocket-protocol").trimmed();
        if (answer.status != 101)
            problem = QStringLiteral("The server answered %1, not 101.").arg(answer.status);
        else if (h.joined("upgrade").trimmed().toLower() != "websocket" || !h.hasToken("connection", "upgrade"))
            problem = QStringLiteral("The server did not switch to a WebSocket.");
        else if (h.joined("sec-websocket-accept").trimmed() != websocketAccept(key))
            problem = QStringLiteral("The server's accept value does not match the key.");
        else if (!h.joined("sec-websocket-extensions").trimmed().isEmpty())
            problem = QStringLiteral("The server named an extension nobody asked for.");
        else if (!protocol.isEmpty() && !options.protocols.contains(protocol))
            problem = QStringLiteral("The server named a protocol nobody asked for.");
    }
    if (!problem.isEmpty()) {
        // The guard is passed rather than the raw pointer, as dropStream() accepts null.
        dropStream(guard);
        throw WebError(problem);
    }
    co_return new WebSocket(stream, WsRole::Client, options.socket);
}

QCoro::Task<WebSocket *> dialWebSocket(QUrl url, WsClientOptions options) {
    const QString scheme = url.scheme().toLower();
    if (scheme != u"ws" && scheme != u"wss")
        throw WebError(QStringLiteral("Only ws:// and wss:// addresses can be dialled."));
    const qint64 started = Clock::instance().monotonicMs();
    auto dialling = dialStream(url, options.timeoutMs, options.tls, options.address);
    WireStream *stream = co_await std::move(dialling);
    // Connecting and handshake share one limit: of 10000 ms, 3500 spent connecting leave 6500. A
    // spent limit becomes 1, because 0 or less skips this step and would not mean "time is up".
    if (options.timeoutMs > 0)
        options.timeoutMs = std::max<qint64>(1, options.timeoutMs - (Clock::instance().monotonicMs() - started));
    auto opening = connectWebSocket(stream, url, options);
    co_return co_await std::move(opening);
}

} // namespace stelvane::web
