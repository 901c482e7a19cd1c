#pragma once

#include "stelvane_base/web/http_message.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace stelvane::web {

struct HttpLimits {
    // Request or status line and header fields together.
    qint64 headerBytes = 16384;
    // Body after transfer decoding; a head check may raise it per request.
    qint64 bodyBytes = 1048576;
};

// Reads HTTP/1.1 requests from bytes as they arrive (chunked bodies, partial
// and pipelined requests). One reader reads one request; the bytes after it
// are given back by leftover() for the next reader.
class HttpRequestReader {
public:
    enum class Status {
        NeedMore, // give more bytes
        Head,     // the head is complete (once); head() is readable, the body is not read yet
        Done,     // take() gives the request
        Failed    // failureStatus() tells the answer (400, 413, 431, 501, 505)
    };

    explicit HttpRequestReader(HttpLimits limits = {});
    ~HttpRequestReader();
    HttpRequestReader(const HttpRequestReader &) = delete;
    HttpRequestReader &operator=(const HttpRequestReader &) = delete;

    // Takes bytes (possibly none, to go on after Head) and reads what it can.
    Status feed(const QByteArray &bytes);
    Status status() const { return _status; }

    // Valid from Head on: method, target, version, headers and keepAlive.
    const HttpRequest &head() const { return _request; }
    // Whether the head was read whole (a later failure is the body's).
    bool headSeen() const { return _headSeen; }
    // Changes the body limit; only before the body is read (at Head).
    void setBodyLimit(qint64 bytes);
    // Whether the head asked "Expect: 100-continue".
    bool expectsContinue() const;
    // At Head: the body is handed out as it is read (takeBody) instead of
    // gathered into the request; Done then means its end.
    void streamBody();
    bool streamsBody() const;
    // The body bytes read since the last call (streamed bodies only).
    QByteArray takeBody();

    HttpRequest take();
    // Bytes given after the end of the request.
    QByteArray leftover() const { return _buffer; }
    // The status code to answer a failed request with, and why it failed.
    int failureStatus() const { return _failureStatus; }
    QString failure() const { return _failure; }

private:
    struct Parser;
    Status run();

    std::unique_ptr<Parser> _p;
    HttpRequest _request;
    QByteArray _buffer;
    Status _status = Status::NeedMore;
    int _failureStatus = 0;
    QString _failure;
    bool _headSeen = false;
};

// Reads one HTTP/1.1 response (a client's). A body without a length runs to
// the end of the connection: call finish() when the stream ends.
class HttpResponseReader {
public:
    enum class Status { NeedMore, Done, Failed };

    // headRequest: the answer to HEAD has no body whatever its length says.
    explicit HttpResponseReader(HttpLimits limits = {.headerBytes = 65536, .bodyBytes = 8388608},
                                bool headRequest = false);
    ~HttpResponseReader();
    HttpResponseReader(const HttpResponseReader &) = delete;
    HttpResponseReader &operator=(const HttpResponseReader &) = delete;

    Status feed(const QByteArray &bytes);
    // The connection ended; a body running to the end is then complete.
    Status finish();
    Status status() const { return _status; }

    HttpResponse take();
    // While the body is still coming: whether the head is in, and the body
    // bytes held so far.
    bool headDone() const;
    int statusSoFar() const;
    qint64 bodyHeld() const;
    // The answer as it stands: its head and the body so far.
    HttpResponse takeSoFar();
    // Whether the connection may carry another request.
    bool keepAlive() const { return _keepAlive; }
    QByteArray leftover() const { return _buffer; }
    QString failure() const { return _failure; }
    // Failed because the head or the body passed its limit.
    bool tooLong() const { return _tooLong; }

private:
    struct Parser;
    Status run();

    std::unique_ptr<Parser> _p;
    HttpResponse _response;
    QByteArray _buffer;
    Status _status = Status::NeedMore;
    QString _failure;
    bool _keepAlive = false;
    bool _tooLong = false;
};

} // namespace stelvane::web
