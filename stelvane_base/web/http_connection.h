#pragma once

// Inner part of HttpServer: one served connection. Not for direct use.

#include "stelvane_base/web/http_parse.h"
#include "stelvane_base/web/wire_stream.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace stelvane {
class Timer;
}

namespace stelvane::web {

class HttpExchange;
class HttpServer;
class WireStream;

class HttpConnection : public QObject, private WireStream::Reader {
    Q_OBJECT
public:
    // key: the address key it is counted under (empty: not counted); place:
    // where it comes from for the share of slots.
    HttpConnection(HttpServer *server, WireStream *stream, QString key, QString place);
    ~HttpConnection() override;

    WireStream *stream() const { return _stream; }
    bool isOpen() const;

    // From HttpExchange.
    void answered(HttpExchange *exchange);
    void forget(HttpExchange *exchange);
    void cut(HttpExchange *exchange);
    bool isFront(const HttpExchange *exchange) const;
    WireStream *detach(HttpExchange *exchange, const QByteArray &wire);
    void bodyTaken(HttpExchange *exchange);
    void bodyAsked(HttpExchange *exchange);
    void bodyAbandoned(HttpExchange *exchange);

    // Open with no request under way: waiting for a head (its first, or the
    // next on a kept connection) since waitTicket().
    bool waitsForHead() const;
    quint64 waitTicket() const { return _waitTicket; }
    const QString &place() const { return _place; }
    // Closed at once to make room for a newcomer.
    void evict();

    // Claim number this connection holds the stream's reading with.
    static constexpr int kPipelineClaim = 0x4854;
    static constexpr int kBodyClaim = 0x4855;
    // Streamed body bytes let wait for the application before reading stops.
    static constexpr qint64 kBodyAhead = 262144;
    // Bytes dropped after an abandoned body before the connection is cut.
    static constexpr qint64 kMostDropped = 65536;

private:
    void onReceived(const QByteArray &bytes);
    void streamReceived(const QByteArray &bytes) override { onReceived(bytes); }
    void streamWritten(qint64 bytes) override { onWritten(bytes); }
    void streamEnded() override { goAway(); }
    void process();
    bool flowBody();
    void nextRequest();
    HttpRequestReader &reader();
    void writeOut();
    void refuse(int status, bool fromHead, const QByteArray &why);
    void goAway();
    void idleTimeout();
    void headTimeout();
    void startHead();
    void headDone();
    void release();
    void touch();
    void armDeadline();
    void deadlinePassed();
    void onWritten(qint64 bytes);

    QPointer<HttpServer> _server;
    WireStream *_stream;
    std::unique_ptr<HttpRequestReader> _reader;
    QByteArray _pending;
    QList<HttpExchange *> _queue; // no memory while empty, unlike a deque
    Timer *_deadline = nullptr;
    qint64 _idleDueMs = 0; // on the monotonic clock; 0: none
    qint64 _headDueMs = 0;
    bool _hasIdle = false;
    QString _key;
    QString _place;
    QPointer<HttpExchange> _inflow; // the request whose streamed body is being read
    quint64 _waitTicket = 0;
    bool _counted = false;
    bool _discard = false; // the rest of what comes is dropped unread
    bool _unreadInput = false; // a refused request's rest may still come
    qint64 _dropped = 0;
    bool _headRunning = false; // a head is on its one deadline
    bool _headBegun = false;   // bytes of the current head have come
    bool _headDone = false;    // the current request's head is whole
    bool _stopReading = false; // no further requests on this connection
    bool _upgradeAsked = false; // an upgrade request waits for its answer
    bool _closing = false;
    bool _processing = false;
    bool _again = false;
    bool _gone = false;
};

} // namespace stelvane::web
