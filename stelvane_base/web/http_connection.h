#pragma once

// Inner part of HttpServer: one served connection. Not for direct use.

#include "stelvane_base/web/http_parse.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>

namespace stelvane {
class Timer;
}

namespace stelvane::web {

class HttpExchange;
class HttpServer;
class WireStream;

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // key: the address key it is counted under (empty: not counted).
    HttpConnection(HttpServer *server, WireStream *stream, QString key);
    ~HttpConnection() override;

    WireStream *stream() const { return _stream; }
    bool isOpen() const;

    // From HttpExchange.
    void answered(HttpExchange *exchange);
    void forget(HttpExchange *exchange);
    void cut(HttpExchange *exchange);
    bool isFront(const HttpExchange *exchange) const;
    WireStream *detach(HttpExchange *exchange, const QByteArray &wire);

    // Claim number this connection holds the stream's reading with.
    static constexpr int kPipelineClaim = 0x4854;

private:
    void onReceived(const QByteArray &bytes);
    void process();
    void writeOut();
    void refuse(int status, bool fromHead, const QByteArray &why);
    void goAway();
    void idleTimeout();
    void headTimeout();
    void startHead();
    void headDone();
    void release();
    void touch();
    void onWritten(qint64 bytes);

    QPointer<HttpServer> _server;
    WireStream *_stream;
    std::unique_ptr<HttpRequestReader> _reader;
    QByteArray _pending;
    std::deque<HttpExchange *> _queue;
    Timer *_idle = nullptr;
    Timer *_head = nullptr;
    QString _key;
    bool _counted = false;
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
