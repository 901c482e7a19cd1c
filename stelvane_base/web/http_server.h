#pragma once

#include "stelvane_base/web/http_message.h"
#include "stelvane_base/web/http_parse.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QTcpServer;
class QIODevice;

namespace stelvane::web {

class WireStream;
class HttpConnection;
class SendPool;

struct HttpServerOptions {
    HttpLimits limits;
    // A connection with no request under way and nothing received for this
    // long is closed; so is one whose request stalls this long.
    qint64 idleTimeoutMs = 30000;
    // A request head must be whole this long after its first byte (the
    // first request of a connection: after the connection came), however
    // the bytes trickle in; else 408 and the connection closes.
    qint64 headTimeoutMs = 10000;
    // Connections served at once under one address key (0: no cap); more
    // are closed on arrival.
    int maxPerAddress = 8;
    // The key a connection from a peer address counts under; an empty key
    // is not counted. None: the address itself, when it is an IP address.
    std::function<QString(const QString &peerAddress)> addressKey = {};
    // Requests of one connection read ahead of their answers; reading
    // pauses beyond it.
    int maxPipelined = 16;
    // Connections served at once. When all are taken, a newcomer takes the
    // place of the connection that has waited longest for a request head
    // (from a place holding several, where there is one); it is closed on
    // arrival only when every connection is busy with a request.
    int maxConnections = 512;
    // Of those, slots only places holding no connection yet may take
    // unasked (at most half): connections from a place already served make
    // room for themselves beyond the rest, and never by closing the one
    // connection of another place. A place is the address key, or the peer
    // address where the key is empty.
    int freshPlaces = 64;
    // Beyond maxConnections, up to this many more are taken in while they
    // wait for a head, rather than closing one that waits to make room.
    // When a head comes whole while the server holds more than
    // maxConnections, the connection that has waited longest for its head
    // (from a place holding several) is closed instead: a head that comes
    // whole within its time never loses its place to ones that never do.
    int waitingBeyond = 0;
    // The connections this server accepts itself hand their bytes to the
    // system on these threads; none: on the server's thread.
    std::shared_ptr<SendPool> senders = {};
};

// One request on a connection and its answer. It belongs to its connection;
// hold it in a QPointer across awaits (it goes when the connection does or
// after its answer is sent). Deleting one unanswered drops its place in the
// answer order.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    ~HttpExchange() override;

    const HttpRequest &request() const { return _request; }
    QString peerAddress() const;
    quint16 peerPort() const;
    // The connection is still there to answer on.
    bool isConnected() const;

    // An answer was given or begun.
    bool isAnswered() const { return _answered; }
    // Answers the request (once; later calls are ignored). Answers go out in
    // the order of their requests. closeAfter ends the connection after it.
    void respond(HttpResponse response, bool closeAfter = false);

    // An answer whose body follows in pieces (a large file): the head goes
    // out as soon as the answers before it have. With a Content-Length in
    // the head the pieces are sent as they are, else in chunks (HTTP/1.1)
    // or up to the end of the connection (HTTP/1.0). Later answers wait
    // until endBody(). False when the request was already answered.
    bool beginBody(HttpResponse head, bool closeAfter = false);
    // Adds body bytes; false once the answer is over or the connection gone.
    bool writeBody(const QByteArray &bytes);
    // Adds `length` bytes of an open file from `offset` to the body; on a
    // plain TCP connection the system sends them from the file without their
    // passing through this process (WireStream::writeFile). The file is held
    // until they are out. False once the answer is over or the connection
    // gone, or when the bytes cannot be read (the answer cannot be whole
    // then: cut() it).
    bool writeBodyFile(const std::shared_ptr<QFile> &file, qint64 offset, qint64 length);
    void endBody();
    // Breaks the answer off: the connection is dropped at once, so the client
    // sees a short body rather than a whole one.
    void cut();
    // Body bytes given and not yet handed to the network (back-pressure).
    qint64 bodyBytesWaiting() const;
    // Bytes of the connection the peer's system has acknowledged so far
    // (WireStream::bytesTaken()); -1 when that cannot be told.
    qint64 bytesTaken() const;

    // The request's body as it arrives, for requests the server streams
    // (HttpServer::setBodyStreamed): they come out at their head, with an
    // empty request().body. For any other request the body is all there.
    bool isBodyStreamed() const { return _bodyStreamed; }
    // Takes up to `most` body bytes that arrived; reading the connection
    // goes on while few are waiting.
    QByteArray takeBody(qint64 most);
    // Every body byte arrived (some may not be taken yet).
    bool bodyEnded() const { return _bodyEnded; }
    // The body broke off: the status that fits (400 malformed, 413 past the
    // body limit), or 0.
    int bodyFailure() const { return _bodyFailure; }

    bool isWebSocketUpgrade() const;
    // Sends the answer (normally 101) and takes the connection away from the
    // server: the result is the raw stream, owned by the caller, with the
    // bytes after this request put back. nullptr when the connection is gone
    // or answers to earlier requests are still pending.
    WireStream *detach(const HttpResponse &answer);

Q_SIGNALS:
    // The connection went before the answer was out.
    void connectionLost();
    // Bytes of this answer went to the network; more body may follow.
    void bodyWritten(qint64 bytes);
    // Streamed body: bytes came, or its end, or it broke off.
    void bodyArrived();

private:
    friend class HttpConnection;
    friend QCoro::Task<std::optional<QByteArray>> readBody(QPointer<HttpExchange>, qint64, qint64);
    HttpExchange(HttpConnection *connection, HttpRequest request);

    QPointer<HttpConnection> _connection;
    HttpRequest _request;
    QByteArray _wire;
    bool _answered = false;
    bool _closeAfter = false;
    bool _streaming = false; // body in pieces, not ended yet
    bool _chunked = false;
    bool _headRequest = false;
    bool _bodyStreamed = false;
    bool _bodyEnded = true;
    bool _bodyAsked = false; // the body was asked for (100 Continue sent if wanted)
    int _bodyFailure = 0;
    QByteArray _bodyIn;    // streamed: arrived, not taken
    qsizetype _bodyAt = 0; // whole: taken so far
};

// The next piece of a request's body, at most `most` bytes: empty once the
// body is over; none when it broke off (bodyFailure()), the connection went,
// or nothing came for idleMs on the process clock.
QCoro::Task<std::optional<QByteArray>> readBody(QPointer<HttpExchange> exchange, qint64 most, qint64 idleMs);

// A small HTTP/1.1 server: keep-alive, pipelining, chunked request bodies,
// size limits. Routing is the caller's: every complete request comes out as
// request(). Bad requests are answered 400 (413, 431, 505 where they fit) and
// the connection closed.
class HttpServer : public QObject {
    Q_OBJECT
public:
    // Called with the head of a request before its body is read: give an
    // answer to refuse it at once (the connection then closes), or change
    // bodyLimit to take a larger or smaller body.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest &head, qint64 &bodyLimit)>;

    explicit HttpServer(HttpServerOptions options = {}, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QString errorText() const;
    // Stops taking new connections; open ones go on.
    void stopListening();
    // Closes every open connection at once.
    void closeAll();

    // Serves a connection made elsewhere (taken over).
    void adopt(WireStream *stream);
    void adopt(QIODevice *device);

    void setHeadCheck(HeadCheck check) { _headCheck = std::move(check); }
    // Requests that come out at their head and take their body as it
    // arrives (HttpExchange::takeBody), held to a few blocks in memory.
    using BodyStreamed = std::function<bool(const HttpRequest &head)>;
    void setBodyStreamed(BodyStreamed pick) { _bodyStreamed = std::move(pick); }
    // Called when a body runs past its limit after its head was taken (one
    // sent in chunks, without a length): the answer to give instead of the
    // plain refusal, or none for that. The connection closes after it.
    using BodyRefusal = std::function<std::optional<HttpResponse>(const HttpRequest &head)>;
    void setBodyRefusal(BodyRefusal refusal) { _bodyRefusal = std::move(refusal); }
    const HttpServerOptions &options() const { return _options; }
    int connectionCount() const;
    // Connections counted under an address key.
    int connectionsUnder(const QString &key) const { return _perKey.value(key, 0); }

Q_SIGNALS:
    void request(stelvane::web::HttpExchange *exchange);

private:
    friend class HttpConnection;
    QString keyOf(const QString &peerAddress) const;
    void released(const QString &key, const QString &place);
    bool makeRoom(bool fresh);
    void headCame(HttpConnection *connection);

    HttpServerOptions _options;
    HeadCheck _headCheck;
    BodyStreamed _bodyStreamed;
    BodyRefusal _bodyRefusal;
    QTcpServer *_tcp = nullptr;
    QHash<QString, int> _perKey;
    QHash<QString, int> _perPlace;
    quint64 _waitTicket = 0;
};

} // namespace stelvane::web
