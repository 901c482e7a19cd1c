#pragma once

#include "stelvane_base/web/http_message.h"
#include "stelvane_base/web/ping_schedule.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_base/web/ws_engine.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QUrl>

#include <optional>

#include <QCoro/QCoroTask>

#include <memory>

namespace stelvane {
class Timer;
}

namespace stelvane::web {

class WireStream;
class HttpExchange;

struct WsOptions {
    // Largest message taken from the peer; a longer one is answered with
    // close code 1009.
    qint64 maxMessage = 16 * 1024 * 1024;
    // Protocol pings at this interval (0: none); a ping still unanswered
    // when the next is due closes the socket with 1001.
    qint64 pingIntervalMs = 0;
    // After a close frame is sent, how long to wait for the peer's.
    qint64 closeTimeoutMs = 5000;
};

// One WebSocket over a stream that is past the opening handshake, in the
// server or the client role. It takes over the stream (its child). Events
// come as signals, emitted on the event loop outside the engine, so a slot
// may send, close or deleteLater() the socket.
class WebSocket : public QObject, private WireStream::Reader, private PingSchedule::Member {
    Q_OBJECT
public:
    enum class State { Open, Closing, Closed };

    WebSocket(WireStream *stream, WsRole role, WsOptions options = {}, QObject *parent = nullptr);
    ~WebSocket() override;

    // The socket's owner, told directly of messages and of the end (before
    // the signals say it), so that it needs no signal wiring of its own.
    class Listener {
    public:
        virtual void heardText(const QString &text) = 0;
        virtual void heardBinary(const QByteArray &bytes) = 0;
        virtual void heardClosed(quint16 code, const QString &reason) = 0;

    protected:
        ~Listener() = default;
    };
    // False when another listener has the socket: use the signals then.
    bool setListener(Listener *listener);
    void dropListener(Listener *listener);

    WsRole role() const { return _engine.role(); }
    State state() const { return _state; }
    bool isOpen() const { return _state == State::Open; }
    WireStream *stream() const { return _stream; }
    const WsOptions &options() const { return _options; }

    // Each sends one message; false when the socket no longer sends.
    bool sendText(const QString &text);
    bool sendTextUtf8(const QByteArray &utf8);
    bool sendBinary(const QByteArray &bytes);
    bool ping(const QByteArray &payload = {});
    // Starts the closing handshake; the stream ends once both close frames
    // have passed, or after the close time-out.
    void close(quint16 code = ws_close::Normal, const QString &reason = {});
    // Drops the connection without a closing handshake.
    void abort();

    void setPingInterval(qint64 ms);
    // Pings at the schedule's interval, on its timer rather than one of the
    // socket's own (for a server's many sockets); the same time-out.
    void pingOn(PingSchedule &schedule);

    // Bytes waiting to go out: queued in the engine plus not yet handed to
    // the network by the stream.
    qint64 bytesBuffered() const;

    // Once closed: the peer's close code (NoStatus for a close frame without
    // one), else the code this side sent for a fault of the peer, else
    // Abnormal; and the peer's reason.
    quint16 closeCode() const { return _closeCode; }
    QString closeReason() const { return _closeReason; }

    // Completes when the socket is closed (at once when it already is).
    QCoro::Task<> untilClosed();

Q_SIGNALS:
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &bytes);
    void pinged(const QByteArray &payload);
    void ponged(const QByteArray &payload);
    // The peer sent its close frame (this side answers it by itself).
    void closing(quint16 code, const QString &reason);
    // The socket is over; emitted once.
    void closed(quint16 code, const QString &reason);
    void bytesWritten(qint64 bytes);

private:
    void onReceived(const QByteArray &bytes);
    void onEnded();
    void streamReceived(const QByteArray &bytes) override { onReceived(bytes); }
    void streamWritten(qint64 bytes) override { Q_EMIT bytesWritten(bytes); }
    void streamEnded() override { onEnded(); }

    Listener *_listener = nullptr;
    void flush();
    void flushSent();
    void afterEngine();
    void finishClosed(quint16 code, const QString &reason);
    void startCloseTimer();
    void pingTick();
    void pingDue() override { pingTick(); }
    void stopPings();

    WsEngine _engine;
    WireStream *_stream;
    WsOptions _options;
    State _state = State::Open;
    quint16 _closeCode = ws_close::Abnormal;
    QString _closeReason;
    bool _peerClosed = false;
    bool _awaitingPong = false;
    bool _finishing = false;
    Timer *_pingTimer = nullptr;
    Timer *_closeTimer = nullptr;
};

// The Sec-WebSocket-Accept value of a key (RFC 6455): base64 of the SHA-1 of
// the trimmed key followed by the protocol's GUID.
QByteArray websocketAccept(QByteArrayView key);

// The RFC 6455 opening-handshake test: GET, HTTP/1.1, "Upgrade: websocket",
// a Connection field naming Upgrade, version 13 and a key of 16 bytes in
// base64.
bool isWebSocketUpgrade(const HttpRequest &request);

// The 101 answer to a good upgrade request: Connection, Upgrade and
// Sec-WebSocket-Accept; no subprotocol and no extension.
HttpResponse websocketAnswer(const HttpRequest &request);

// Server side in one step: a good upgrade is answered 101 and the connection
// becomes a server-role WebSocket (owned by parent, or by the caller when
// none); a bad one is answered 400 and closed, and gives nullptr.
WebSocket *acceptWebSocket(HttpExchange *exchange, WsOptions options = {}, QObject *parent = nullptr);

struct WsClientOptions {
    WsOptions socket;
    // Added to the opening request (Origin, User-Agent, ...).
    HttpHeaders headers;
    // Subprotocols to offer; none by default. The answer must not name one
    // that was not offered.
    QByteArrayList protocols;
    // The whole opening handshake (and, for dialWebSocket, the connect).
    qint64 timeoutMs = 10000;
    // Largest opening answer taken.
    qint64 maxAnswerBytes = 16384;
    // TLS settings for wss (other trusted authorities, a client
    // certificate); none: the system's. The host is checked either way.
    std::optional<QSslConfiguration> tls;
    // dialWebSocket connects to this address instead of looking the host up.
    QHostAddress address;
};

// Client side: runs the opening handshake over a connected stream (taken
// over) and gives the open WebSocket, which the caller owns. Bytes the server
// sent after its answer reach the socket first. Fails with WebError; the
// stream is then aborted and deleted.
QCoro::Task<WebSocket *> connectWebSocket(WireStream *stream, QUrl url, WsClientOptions options = {});

// Dials a ws:// or wss:// address itself (TCP; for wss TLS with the host's
// certificate checked) and runs the handshake.
QCoro::Task<WebSocket *> dialWebSocket(QUrl url, WsClientOptions options = {});

} // namespace stelvane::web
