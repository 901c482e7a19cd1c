/*
 * Accepts connections, reads requests from them and sends the answers in the order of the
 * requests. adopt() admits a stream and counts it; its HttpConnection feeds a request reader,
 * queues an HttpExchange for a request and announces it through the server's request signal. An
 * answer collects in the exchange's _wire until writeOut() finds that exchange at the front of the
 * queue. Slots may answer at once or destroy the connection, so process() guards against being
 * entered twice and checks that it is still alive after announcing a request. The server's
 * counters per key and place are given back once, through release().
 */
#include "stelvane_base/web/http_server.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/http_connection.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/tcp_link.h"
#include "stelvane_base/web/web_socket.h"
#include "stelvane_base/web/wire_stream.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

#ifdef Q_OS_UNIX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace stelvane::web {

// ---- HttpExchange

HttpExchange::HttpExchange(HttpConnection *connection, HttpRequest request)
    : QObject(connection), _connection(connection), _request(std::move(request)) {}

// Takes itself out of the queue, which holds plain pointers. Where the connection lets go of an
// exchange first, it clears _connection, and nothing is called back.
HttpExchange::~HttpExchange() {
    if (_connection)
        _connection->forget(this);
}

QString HttpExchange::peerAddress() const { return _connection ? _connection->stream()->peerAddress() : QString(); }
quint16 HttpExchange::peerPort() const { return _connection ? _connection->stream()->peerPort() : 0; }
bool HttpExchange::isConnected() const { return _connection && _connection->isOpen(); }

void HttpExchange::respond(HttpResponse response, bool closeAfter) {
    // The first answer wins; a later one is dropped without a word.
    if (_answered)
        return;
    _answered = true;
    // A body not read to its end cannot be stepped over: the connection ends.
    const bool bodyLeft = _bodyStreamed && !_bodyEnded;
    _closeAfter = closeAfter || bodyLeft || !_request.keepAlive;
    // Has to come before answered(): it sets _discard, by which writeOut() chooses how to finish
    // the stream.
    if (bodyLeft && _connection)
        _connection->bodyAbandoned(this);
    // A 1.0 client keeps the connection only when told so.
    if (!_closeAfter && _request.version == 10 && !response.headers.has("connection"))
        response.headers.add("Connection", "keep-alive");
    _wire = response.serialize(_closeAfter, _request.method == "HEAD");
    if (_connection)
        _connection->answered(this);
}

// Sends the head and leaves the exchange streaming: writeBody() or writeBodyFile() follow, then
// endBody(). False means that an answer was already given.
bool HttpExchange::beginBody(HttpResponse head, bool closeAfter) {
    if (_answered)
        return false;
    _answered = true;
    _streaming = true;
    _headRequest = _request.method == "HEAD";
    const bool bodyLeft = _bodyStreamed && !_bodyEnded;
    _closeAfter = closeAfter || bodyLeft || !_request.keepAlive;
    if (bodyLeft && _connection)
        _connection->bodyAbandoned(this);
    head.body.clear();
    // A length set by the caller is kept, and the body then goes out without chunk framing.
    if (head.mayHaveBody() && !head.headers.has("content-length")) {
        if (_request.version >= 11) {
            head.headers.set("Transfer-Encoding", "chunked");
            // A HEAD answer names the coding but carries no chunks, not even the closing one.
            _chunked = !_headRequest;
        } else {
            _closeAfter = true; // the end of the connection ends the body
        }
    }
    if (!_closeAfter && _request.version == 10 && !head.headers.has("connection"))
        head.headers.add("Connection", "keep-alive");
    // An answer such as 204 is over with its head. Clearing the flag lets writeOut() take it off
    // the queue and makes writeBody() return false.
    if (!head.mayHaveBody())
        _streaming = false;
    _wire = head.serializeHead(_closeAfter);
    if (_connection)
        _connection->answered(this);
    return true;
}

bool HttpExchange::writeBody(const QByteArray &bytes) {
    if (!_streaming || !_connection || !_connection->isOpen())
        return false;
    // An empty chunk would be read as the end of the body. For HEAD the bytes are dropped but
    // reported as taken, so the caller needs no special case.
    if (bytes.isEmpty() || _headRequest)
        return true;
    // The size is in hex: 26 bytes go out as "1a", a line break, the bytes and another line break.
    if (_chunked)
        _wire += QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
    else
        _wire += bytes;
    _connection->answered(this);
    return true;
}

bool HttpExchange::writeBodyFile(const std::shared_ptr<QFile> &file, qint64 offset, qint64 length) {
    if (!_streaming || !_connection || !_connection->isOpen())
        return false;
    if (!file || offset < 0 || length < 0 || offset + length > file->size())
        return false;
    if (length == 0 || _headRequest)
        return true;
    // In front with the head out: the span goes to the stream in its place.
    // Behind other answers it waits as bytes, like writeBody().
    if (_wire.isEmpty() && _connection->isFront(this)) {
        WireStream *stream = _connection->stream();
        // This size covers the whole span, so exactly the file's bytes and then the closing line
        // break have to follow it.
        if (_chunked)
            stream->write(QByteArray::number(length, 16) + "\r\n");
        if (!stream->writeFile(file, offset, length))
            return false;
        if (_chunked)
            stream->write("\r\n");
        return true;
    }
    // Not at the front, or with bytes still in _wire: the span is read into memory, so a long one
    // costs its full size until it can go out.
    std::optional<QByteArray> bytes = readFileSpan(*file, offset, length);
    return bytes && writeBody(*bytes);
}

void HttpExchange::endBody() {
    if (!_streaming)
        return;
    // Cleared before answered(), since writeOut() keeps a streaming exchange at the front and
    // would hold back the answers behind it.
    _streaming = false;
    if (_chunked)
        _wire += "0\r\n\r\n";
    if (_connection)
        _connection->answered(this);
}

// Ends the whole connection, along with answers still queued on it. Marked as answered, so a later
// respond() does nothing.
void HttpExchange::cut() {
    _streaming = false;
    _answered = true;
    if (_connection)
        _connection->cut(this);
}

qint64 HttpExchange::bodyBytesWaiting() const {
    // The stream's own backlog counts only at the front; further back it belongs to other answers.
    qint64 n = _wire.size();
    if (_connection && _connection->isFront(this))
        n += _connection->stream()->bytesToWrite();
    return n;
}

qint64 HttpExchange::bytesTaken() const {
    return _connection && _connection->stream() ? _connection->stream()->bytesTaken() : -1;
}

// A body read whole is walked with _bodyAt and stays intact in the request: 10 bytes taken 4 at a
// time give 4, 4, 2, then nothing. A streamed body is removed as it is taken.
QByteArray HttpExchange::takeBody(qint64 most) {
    most = std::max<qint64>(most, 0);
    if (!_bodyStreamed) {
        const QByteArray out = _request.body.mid(_bodyAt, most);
        _bodyAt += out.size();
        return out;
    }
    QByteArray out;
    if (_bodyIn.size() <= most) {
        out = std::move(_bodyIn);
        _bodyIn = QByteArray();
    } else {
        out = _bodyIn.left(most);
        _bodyIn.remove(0, most);
    }
    // There may be room again, so the connection can go on reading.
    if (!out.isEmpty() && _connection)
        _connection->bodyTaken(this);
    return out;
}

bool HttpExchange::isWebSocketUpgrade() const { return web::isWebSocketUpgrade(_request); }

// Gives the next bytes, an empty array at the end of the body, or nothing when the body failed,
// the connection was lost or no bytes came for idleMs. It needs most above zero, since an empty
// take is read as "nothing there yet".
QCoro::Task<std::optional<QByteArray>> readBody(QPointer<HttpExchange> exchange, qint64 most, qint64 idleMs) {
    // Deleted later: the awaiting frame may end inside the latch's own signal.
    std::shared_ptr<Latch> latch(new Latch, [](Latch *l) { l->deleteLater(); });
    while (exchange) {
        if (exchange->bodyFailure())
            co_return std::nullopt;
        // Taken before the end and the connection are looked at, so bytes that came earlier are
        // still handed out after either.
        QByteArray bytes = exchange->takeBody(most);
        if (!bytes.isEmpty())
            co_return bytes;
        if (exchange->bodyEnded())
            co_return QByteArray();
        if (!exchange->isConnected())
            co_return std::nullopt;
        // May send the "100 Continue" that the client is holding its body back for.
        if (exchange->_connection)
            exchange->_connection->bodyAsked(exchange);
        latch->reset();
        // Queued, so that the coroutine goes on from the event loop and not in the middle of
        // flowBody() or goAway(), which emit these signals.
        QMetaObject::Connection arrived =
            QObject::connect(exchange, &HttpExchange::bodyArrived, latch.get(), &Latch::wake, Qt::QueuedConnection);
        QMetaObject::Connection lost =
            QObject::connect(exchange, &HttpExchange::connectionLost, latch.get(), &Latch::wake, Qt::QueuedConnection);
        QMetaObject::Connection gone =
            QObject::connect(exchange, &QObject::destroyed, latch.get(), &Latch::wake, Qt::QueuedConnection);
        // Shared with the timer's slot, which may outlive this frame, as the latch is deleted
        // later.
        auto timedOut = std::make_shared<bool>(false);
        QPointer<Timer> timer = Clock::instance().createTimer(latch.get());
        timer->setSingleShot(true);
        QObject::connect(timer, &Timer::timeout, latch.get(), [timedOut, l = latch.get()] {
            *timedOut = true;
            l->wake();
        });
        // An idleMs of 0 waits 1 ms; it does not mean waiting without end.
        timer->start(std::max<qint64>(idleMs, 1));
        auto waiting = latch->wait();
        co_await std::move(waiting);
        // The next round connects again; left in place, the connections would pile up on the one
        // latch.
        QObject::disconnect(arrived);
        QObject::disconnect(lost);
        QObject::disconnect(gone);
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
        // When the end or a failure arrived along with the time-out, the next round reports that
        // instead.
        if (*timedOut && !(exchange && (exchange->bodyEnded() || exchange->bodyFailure())))
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

WireStream *HttpExchange::detach(const HttpResponse &answer) {
    if (_answered || !_connection)
        return nullptr;
    // A null result leaves the exchange unanswered, so respond() still works after a failed
    // hand-over.
    WireStream *stream = _connection->detach(this, answer.serialize(false, false));
    if (stream)
        _answered = true;
    return stream;
}

// ---- HttpConnection

HttpConnection::HttpConnection(HttpServer *server, WireStream *stream, QString key, QString place)
    : QObject(server), _server(server), _stream(stream),
      _key(std::move(key)),
      _place(std::move(place)), _waitTicket(++server->_waitTicket), _counted(true) {
    stream->setParent(this);
    // Read directly: the stream keeps no signal wiring from its HTTP days.
    if (!stream->setReader(this)) {
        // A stream that takes no direct reader is followed by signals leading to the same three
        // methods.
        connect(stream, &WireStream::received, this, &HttpConnection::onReceived);
        connect(stream, &WireStream::ended, this, &HttpConnection::goAway);
        connect(stream, &WireStream::bytesWritten, this, &HttpConnection::onWritten);
    }
    _hasIdle = server->options().idleTimeoutMs > 0;
    if (_hasIdle || server->options().headTimeoutMs > 0) {
        _deadline = Clock::instance().createTimer(this);
        _deadline->setSingleShot(true);
        connect(_deadline, &Timer::timeout, this, &HttpConnection::deadlinePassed);
    }
    if (_hasIdle)
        _idleDueMs = Clock::instance().monotonicMs() + server->options().idleTimeoutMs;
    startHead(); // the first request's head is due from the connection on
    // Last, so that reader, parent and deadlines are in place for whatever the stream reports.
    stream->start();
}

HttpConnection::~HttpConnection() {
    if (_stream)
        _stream->dropReader(this);
    release();
    // The exchanges are child objects, destroyed by QObject after this class's members are gone.
    // Without this their destructors would call forget() on a queue that no longer exists.
    for (HttpExchange *ex : findChildren<HttpExchange *>(Qt::FindDirectChildrenOnly))
        ex->_connection = nullptr;
}

// Reached from goAway(), detach() and the destructor. _counted makes the first call the one that
// matters; a second decrement would let in more connections than the limits allow.
void HttpConnection::release() {
    if (!_counted)
        return;
    _counted = false;
    if (_server)
        _server->released(_key, _place);
}

// A request whose body is still being gathered is not in the queue yet; _headDone keeps such a
// connection from passing for an idle one.
bool HttpConnection::waitsForHead() const { return isOpen() && _queue.empty() && !_headDone && !_inflow; }

void HttpConnection::evict() {
    if (_gone || _closing)
        return;
    devLog(u"web", QStringLiteral("made room: closed a connection from %1 waiting for its request").arg(_place));
    // Makes isOpen() false at once, so connectionCount() leaves this connection out before it is
    // destroyed.
    _closing = true;
    _stream->abort();
}

void HttpConnection::startHead() {
    _headRunning = true;
    // Set once per head. With a head time-out of 0 it stays 0 and armDeadline() passes over it.
    if (_deadline && _server && _server->options().headTimeoutMs > 0)
        _headDueMs = Clock::instance().monotonicMs() + _server->options().headTimeoutMs;
    armDeadline();
}

void HttpConnection::headDone() {
    _headRunning = false;
    // Set before headCame() is called, whose makeRoom() looks for connections still waiting for a
    // head and must not pick this one.
    _headDone = true;
    _headDueMs = 0;
    armDeadline();
    if (_server)
        _server->headCame(this);
}

// Bytes do not put this off: a head sent a byte at a time still has to be
// whole in time, so a trickle cannot hold a connection for long.
void HttpConnection::headTimeout() {
    if (_gone || _closing || !_headRunning)
        return;
    _headRunning = false;
    if (!_headBegun) {
        // Nothing of a request came: close without an answer.
        _closing = true;
        _stream->finish();
        return;
    }
    // Part of a head came, so the client is told; the refusal also ends the connection.
    refuse(408, false, "the request head did not come in time");
}

bool HttpConnection::isOpen() const { return !_gone && !_closing && _stream && _stream->isOpen(); }

void HttpConnection::touch() {
    if (!_hasIdle)
        return;
    _idleDueMs = Clock::instance().monotonicMs() + (_server ? _server->options().idleTimeoutMs : 30000);
    armDeadline();
}

// One timer for both deadlines (the head's, and the idle one that traffic
// puts off), set for the nearer.
void HttpConnection::armDeadline() {
    if (!_deadline)
        return;
    // 0 stands for "none": with head 3000 and idle 5000 the nearer, 3000, is taken; with head 0
    // and idle 5000 the larger is the one that is set; with both 0 the timer stops.
    const qint64 due = _headDueMs && _idleDueMs ? std::min(_headDueMs, _idleDueMs) : std::max(_headDueMs, _idleDueMs);
    if (!due) {
        _deadline->stop();
        return;
    }
    _deadline->start(std::max<qint64>(due - Clock::instance().monotonicMs(), 0));
}

// Either deadline is cleared before its handler runs, so that a handler can set a new one, as
// idleTimeout() does through touch(). A handler may end the connection, hence the checks in
// between.
void HttpConnection::deadlinePassed() {
    const qint64 now = Clock::instance().monotonicMs();
    QPointer<HttpConnection> alive(this);
    if (_headDueMs && now >= _headDueMs) {
        _headDueMs = 0;
        headTimeout();
        if (!alive)
            return;
    }
    if (_idleDueMs && now >= _idleDueMs) {
        _idleDueMs = 0;
        idleTimeout();
        if (!alive)
            return;
    }
    armDeadline();
}

void HttpConnection::idleTimeout() {
    if (_gone)
        return;
    // Silence on the wire is expected while an answer is being worked out, so the idle time starts
    // anew.
    for (HttpExchange *ex : _queue) {
        if (!ex->isAnswered() || ex->_streaming) {
            touch(); // the application is still working on an answer
            return;
        }
    }
    _closing = true;
    _stream->finish();
}

void HttpConnection::onReceived(const QByteArray &bytes) {
    if (_gone)
        return;
    // While closing, bytes are just ignored; the count below runs for an abandoned body.
    if (_closing || _discard) {
        // After a body left unread the rest is dropped; a peer that goes on
        // sending it long after the answer is cut off.
        if (_discard && (_dropped += bytes.size()) > kMostDropped) {
            _closing = true;
            _stream->abort();
        }
        return;
    }
    touch();
    _pending += bytes;
    process();
}

// Reads requests from _pending until bytes, queue places or permission to read run out. A slot
// that answers at once leads through writeOut() back here; that inner call only sets _again, and
// the outer loop goes round once more instead of using the reader in mid-step.
void HttpConnection::process() {
    if (_processing) {
        _again = true;
        return;
    }
    _processing = true;
    QPointer<HttpConnection> alive(this);
    do {
        _again = false;
        while (!_gone && !_closing && !_stopReading && !_upgradeAsked && _server) {
            if (reader().streamsBody()) {
                const bool next = flowBody();
                if (!alive)
                    return;
                if (next)
                    continue;
                break;
            }
            const int most = std::max(1, _server->options().maxPipelined);
            // With maxPipelined at 1 the next request waits until the current one is answered. Its
            // bytes stay in _pending and the stream is held, until writeOut() lifts the claim and
            // calls process().
            if (int(_queue.size()) >= most) {
                _stream->holdReading(kPipelineClaim, true);
                break;
            }
            if (!_pending.isEmpty() && !_headDone) {
                // On a kept connection the head's deadline runs from its first bytes, not through
                // the pause before them.
                if (!_headRunning)
                    startHead();
                _headBegun = true;
            }
            // The reader gets all pending bytes; what lies past its request comes back in
            // nextRequest().
            auto status = reader().feed(std::exchange(_pending, QByteArray()));
            // A request without a body goes straight to Done and a bad head to Failed; both end
            // the wait for the head just as Head does.
            if (status != HttpRequestReader::Status::NeedMore && !_headDone)
                headDone();
            if (status == HttpRequestReader::Status::Head) {
                qint64 limit = _server->options().limits.bodyBytes;
                if (_server->_headCheck) {
                    if (auto refusal = _server->_headCheck(reader().head(), limit)) {
                        auto *ex = new HttpExchange(this, reader().head());
                        _queue.push_back(ex);
                        // The unread body could not be told from a next request, so nothing more
                        // is parsed.
                        _stopReading = true;
                        _unreadInput = true; // its body may be on its way
                        ex->respond(std::move(*refusal), true);
                        break;
                    }
                }
                reader().setBodyLimit(limit);
                if (_server->_bodyStreamed && _server->_bodyStreamed(reader().head())) {
                    // Out at its head; the body follows as it comes.
                    reader().streamBody();
                    auto *ex = new HttpExchange(this, reader().head());
                    ex->_bodyStreamed = true;
                    // Set before the signal, so that a slot calling readBody() does not take the
                    // empty buffer for the end.
                    ex->_bodyEnded = false;
                    _inflow = ex;
                    _queue.push_back(ex);
                    Q_EMIT _server->request(ex);
                    if (!alive)
                        return;
                    // The reader may already hold body bytes that came with the head; the next
                    // round passes them on through flowBody().
                    continue;
                }
                // With earlier answers still owed, this interim line would reach the client ahead
                // of them.
                if (reader().expectsContinue() && _queue.empty())
                    _stream->write("HTTP/1.1 100 Continue\r\n\r\n");
                // No new bytes: goes on with the part of the body already in the reader.
                status = reader().feed({});
            }
            if (status == HttpRequestReader::Status::NeedMore || status == HttpRequestReader::Status::Head)
                break;
            if (status == HttpRequestReader::Status::Failed) {
                std::optional<HttpResponse> own;
                // Too long a body, with the head known: the server's own answer is used where it
                // gives one, else the plain refusal below.
                if (reader().failureStatus() == 413 && reader().headSeen() && _server->_bodyRefusal)
                    own = _server->_bodyRefusal(reader().head());
                if (own) {
                    auto *ex = new HttpExchange(this, reader().head());
                    _queue.push_back(ex);
                    _stopReading = true;
                    _unreadInput = true;
                    ex->respond(std::move(*own), true);
                    break;
                }
                refuse(reader().failureStatus(), false, reader().failure().toUtf8());
                break;
            }
            HttpRequest request = reader().take();
            // After take(), because it throws the reader away.
            nextRequest();
            // After a last request nothing more is read; after an upgrade
            // request the bytes that follow may be another protocol's, so
            // reading waits for its answer.
            if (!request.keepAlive)
                _stopReading = true;
            else if (request.headers.has("upgrade"))
                _upgradeAsked = true;
            auto *ex = new HttpExchange(this, std::move(request));
            _queue.push_back(ex);
            Q_EMIT _server->request(ex);
            if (!alive)
                return;
        }
    } while (_again && alive);
    if (alive)
        _processing = false;
}

// The next request's reader is made when its bytes are read: a connection
// that turns into another protocol never makes one.
HttpRequestReader &HttpConnection::reader() {
    if (!_reader)
        _reader = std::make_unique<HttpRequestReader>(_server ? _server->options().limits : HttpLimits{});
    return *_reader;
}

void HttpConnection::nextRequest() {
    // The reader's leftover came earlier on the wire than what is pending, so it goes in front. It
    // has to be fetched before the reset.
    _pending = reader().leftover() + _pending;
    _reader.reset();
    _headDone = false;
    _headBegun = false;
}

// Moves a streamed body on to its exchange; true when it ended and the next
// request may be read.
bool HttpConnection::flowBody() {
    HttpExchange *ex = _inflow;
    // The application is behind: the bytes stay in _pending and reading stops until bodyTaken()
    // finds the buffer below kBodyAhead.
    if (ex && ex->_bodyIn.size() >= kBodyAhead) {
        _stream->holdReading(kBodyClaim, true);
        return false;
    }
    const auto status = reader().feed(std::exchange(_pending, QByteArray()));
    const QByteArray bytes = reader().takeBody();
    if (ex)
        ex->_bodyIn += bytes;
    if (status == HttpRequestReader::Status::Failed) {
        devLog(u"web", QStringLiteral("a request body from %1 broke off: %2").arg(_stream->peerAddress(), reader().failure()));
        _inflow = nullptr;
        _stopReading = true;
        // Nobody can say where the next request would begin after a broken body, so the rest is
        // dropped.
        _discard = true;
        _stream->holdReading(kBodyClaim, false);
        if (ex) {
            ex->_bodyFailure = reader().failureStatus() ? reader().failureStatus() : 400;
            Q_EMIT ex->bodyArrived();
        }
        return false;
    }
    if (status == HttpRequestReader::Status::Done) {
        // Read before nextRequest(), which destroys the reader holding the head.
        const bool keep = reader().head().keepAlive;
        nextRequest();
        _inflow = nullptr;
        _stream->holdReading(kBodyClaim, false);
        if (!keep)
            _stopReading = true;
        if (ex) {
            // Set before the signal, since a slot looks at bodyEnded() to tell the last bytes from
            // a pause.
            ex->_bodyEnded = true;
            Q_EMIT ex->bodyArrived();
        }
        return true;
    }
    if (ex && !bytes.isEmpty())
        Q_EMIT ex->bodyArrived();
    // Holds the stream as soon as the buffer is full, without waiting for another call.
    if (ex && ex->_bodyIn.size() >= kBodyAhead)
        _stream->holdReading(kBodyClaim, true);
    return false;
}

void HttpConnection::bodyTaken(HttpExchange *exchange) {
    if (exchange != _inflow || exchange->_bodyIn.size() >= kBodyAhead)
        return;
    _stream->holdReading(kBodyClaim, false);
    // Bytes left here by a full buffer would otherwise lie until the peer sends more. They are
    // processed from the event loop, not inside the application's takeBody().
    if (_pending.isEmpty())
        return;
    QPointer<HttpConnection> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->process();
    }, Qt::QueuedConnection);
}

// Asks the client for its body at the application's first wait for it, so a request refused by its
// head alone need not be sent in full. The line is written only at the front, where it cannot mix
// with another answer.
void HttpConnection::bodyAsked(HttpExchange *exchange) {
    if (exchange != _inflow || exchange->_bodyAsked)
        return;
    exchange->_bodyAsked = true;
    if (reader().expectsContinue() && isFront(exchange) && !exchange->isAnswered() && isOpen())
        _stream->write("HTTP/1.1 100 Continue\r\n\r\n");
}

// Answered before its body ended: nothing more of this connection is read.
void HttpConnection::bodyAbandoned(HttpExchange *exchange) {
    // The body was already read to its end, or belongs to a request no longer streaming: the
    // connection can go on.
    if (exchange != _inflow)
        return;
    _inflow = nullptr;
    _stopReading = true;
    _discard = true;
    _pending.clear();
    // Reading goes on so that the rest can be dropped and counted in onReceived().
    _stream->holdReading(kBodyClaim, false);
}

// The refusal takes its place in the queue like any other answer, so those for earlier requests go
// out first. A status of 0 becomes 400.
void HttpConnection::refuse(int status, bool, const QByteArray &why) {
    HttpRequest none;
    auto *ex = new HttpExchange(this, none);
    _queue.push_back(ex);
    _stopReading = true;
    _unreadInput = true;
    devLog(u"web", QStringLiteral("refused a request from %1: %2").arg(_stream->peerAddress(), QString::fromUtf8(why)));
    ex->respond(HttpResponse::text(status ? status : 400, QString::fromLatin1(reasonPhrase(status ? status : 400))), true);
}

void HttpConnection::answered(HttpExchange *) { writeOut(); }

void HttpConnection::forget(HttpExchange *exchange) {
    if (exchange == _inflow)
        bodyAbandoned(exchange);
    auto it = std::find(_queue.begin(), _queue.end(), exchange);
    if (it == _queue.end())
        return;
    _queue.erase(it);
    // Answers behind it may go now.
    QPointer<HttpConnection> self(this);
    // Queued because this runs inside the exchange's destructor, and writeOut() can lead on to new
    // requests and their slots.
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->writeOut();
    }, Qt::QueuedConnection);
}

bool HttpConnection::isFront(const HttpExchange *exchange) const {
    return !_queue.empty() && _queue.front() == exchange;
}

void HttpConnection::cut(HttpExchange *) {
    if (_gone)
        return;
    _closing = true;
    _stream->abort();
}

void HttpConnection::onWritten(qint64 bytes) {
    touch();
    if (!_queue.empty() && _queue.front()->_streaming)
        Q_EMIT _queue.front()->bodyWritten(bytes);
}

// Sends from the front for as long as answers are ready; an unanswered or still streaming exchange
// holds back those behind it. Then it lets process() read on, if a place in the queue came free.
void HttpConnection::writeOut() {
    if (_gone)
        return;
    bool freed = false;
    while (!_queue.empty() && _queue.front()->isAnswered()) {
        HttpExchange *ex = _queue.front();
        if (ex->_streaming) {
            // The head and the body so far go out; the answer stays in front.
            if (!_closing && !ex->_wire.isEmpty())
                _stream->write(ex->_wire);
            ex->_wire.clear();
            break;
        }
        _queue.removeFirst();
        freed = true;
        if (!_closing)
            _stream->write(ex->_wire);
        const bool last = ex->_closeAfter;
        // The exchange is deleted later; without this its destructor would call forget() on a
        // connection that may be gone by then.
        ex->_connection = nullptr;
        ex->deleteLater();
        // The loop goes on after the last answer, but _closing now keeps further ones off the
        // wire: they are just removed.
        if (last && !_closing) {
            _closing = true;
            // A peer still sending a body that was not read would meet a
            // reset, and could lose the answer with it.
            if (_discard || _unreadInput)
                _stream->finishDraining();
            else
                _stream->finish();
        }
    }
    if (freed && !_closing) {
        // An upgrade request answered the ordinary way: go on reading requests.
        if (_queue.empty()) {
            // process() stops at an upgrade request, so that one is the last in the queue; an
            // empty queue means it was answered.
            _upgradeAsked = false;
            // Waiting starts now: a new ticket puts the connection behind those that have waited
            // longer when makeRoom() chooses.
            if (!_headDone && _server)
                _waitTicket = ++_server->_waitTicket;
        }
        touch();
        _stream->holdReading(kPipelineClaim, false);
        process();
    }
}

// Hands the stream to the caller, who owns it from then on. Only the front exchange may do so, as
// earlier answers would otherwise be lost.
WireStream *HttpConnection::detach(HttpExchange *exchange, const QByteArray &wire) {
    if (_gone || _closing || _queue.empty() || _queue.front() != exchange || !_stream->isOpen())
        return nullptr;
    _queue.removeFirst();
    WireStream *stream = _stream;
    stream->write(wire);
    stream->dropReader(this);
    stream->disconnect(this);
    stream->suspend();
    stream->holdReading(kPipelineClaim, false);
    // Bytes that came after the request belong to the next protocol, so they are given back for
    // the new owner to read.
    stream->unread(_pending);
    _pending.clear();
    // Without a parent the stream survives this connection, which is deleted below.
    stream->setParent(nullptr);
    _stream = nullptr;
    _gone = true;
    release();
    exchange->_connection = nullptr;
    exchange->deleteLater();
    for (HttpExchange *ex : _queue) {
        // Requests behind the handed-over one can no longer be answered; their exchanges are told
        // so.
        ex->_connection = nullptr;
        Q_EMIT ex->connectionLost();
        ex->deleteLater();
    }
    _queue.clear();
    deleteLater();
    return stream;
}

void HttpConnection::goAway() {
    if (_gone)
        return;
    // Set first, so that calls coming back from the slots below find the connection over.
    _gone = true;
    _idleDueMs = _headDueMs = 0;
    if (_deadline)
        _deadline->stop();
    release();
    // Moved out, because a slot of connectionLost may delete its exchange or call back while the
    // loop runs.
    auto queue = std::move(_queue);
    _queue.clear();
    for (HttpExchange *ex : queue) {
        ex->_connection = nullptr;
        // An exchange whose answer was complete is not told; it had nothing left to do.
        if (!ex->isAnswered() || ex->_streaming)
            Q_EMIT ex->connectionLost();
        ex->_streaming = false;
        ex->deleteLater();
    }
    deleteLater();
}

// ---- HttpServer

namespace {
constexpr int kBurstBacklog = 4096;
} // namespace

#ifdef Q_OS_UNIX
namespace {

// Takes what it accepts as lean sockets rather than Qt's: an idle
// connection then holds no read block, notifiers or signal wiring of a
// QTcpSocket. Answers go out as soon as they are written (no Nagle wait).
class LeanTcpServer : public QTcpServer {
public:
    LeanTcpServer(std::function<void(TcpLink *)> take, QObject *parent)
        : QTcpServer(parent), _take(std::move(take)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        const int on = 1;
        ::setsockopt(int(descriptor), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        _take(new TcpLink(int(descriptor)));
    }

private:
    std::function<void(TcpLink *)> _take;
};

} // namespace
#endif

HttpServer::HttpServer(HttpServerOptions options, QObject *parent) : QObject(parent), _options(std::move(options)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port) {
    // Made on the first call and kept, so listening can start again after stopListening().
    if (!_tcp) {
#ifdef Q_OS_UNIX
        _tcp = new LeanTcpServer([this](TcpLink *link) {
            link->sendThrough(_options.senders);
            adopt(link);
        }, this);
#else
        _tcp = new QTcpServer(this);
        connect(_tcp, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several arrivals, so the socket queue is emptied.
            while (QTcpSocket *socket = _tcp->nextPendingConnection())
                adopt(socket);
        });
#endif
    }
    // Arrivals waiting to be taken are not dropped while the served ones
    // churn, nor when many come at once (clients coming back together after
    // a restart): one the system drops knocks again only a second later,
    // then three. The system holds at most its own cap of them.
    _tcp->setListenBacklogSize(std::max(kBurstBacklog, _options.maxConnections + std::max(_options.waitingBeyond, 0)));
    return _tcp->listen(address, port);
}

quint16 HttpServer::port() const { return _tcp ? _tcp->serverPort() : 0; }
QString HttpServer::errorText() const { return _tcp ? _tcp->errorString() : QString(); }

void HttpServer::stopListening() {
    if (_tcp)
        _tcp->close();
}

// Aborts without waiting for answers still under way. A connection whose stream was handed over
// has none left to close.
void HttpServer::closeAll() {
    for (HttpConnection *c : findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly))
        if (c->stream())
            c->stream()->abort();
}

int HttpServer::connectionCount() const {
    int n = 0;
    for (HttpConnection *c : findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly))
        if (c->isOpen())
            ++n;
    return n;
}

QString HttpServer::keyOf(const QString &peerAddress) const {
    if (_options.addressKey)
        return _options.addressKey(peerAddress);
    QHostAddress address;
    // Writing the parsed address out again brings different spellings of one address to one key.
    // Text that is no address gives an empty key, which is not counted per address.
    return address.setAddress(peerAddress) ? address.toString() : QString();
}

// Entries go away at zero, so the tables do not grow with each address ever seen, and adopt() can
// take a missing place for a fresh one.
void HttpServer::released(const QString &key, const QString &place) {
    if (!key.isEmpty()) {
        auto it = _perKey.find(key);
        if (it != _perKey.end() && --it.value() <= 0)
            _perKey.erase(it);
    }
    auto p = _perPlace.find(place);
    if (p != _perPlace.end() && --p.value() <= 0)
        _perPlace.erase(p);
}

// Closes the connection that has waited longest for a request head, from a
// place holding several where there is one; a newcomer from a place already
// served never closes another place's only connection.
bool HttpServer::makeRoom(bool fresh) {
    HttpConnection *best = nullptr;
    bool bestShared = false;
    for (HttpConnection *c : findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly)) {
        if (!c->waitsForHead())
            continue;
        const bool shared = _perPlace.value(c->place(), 0) > 1;
        if (!fresh && !shared)
            continue;
        // A shared place beats a sole one, then the lower ticket wins. With A alone on ticket 5
        // and B and C sharing a place on 7 and 9, a fresh newcomer first meets A, B replaces it as
        // shared, and C is newer than B: B is closed.
        if (!best || (shared && !bestShared) || (shared == bestShared && c->waitTicket() < best->waitTicket())) {
            best = c;
            bestShared = shared;
        }
    }
    if (!best)
        return false;
    best->evict();
    return true;
}

void HttpServer::adopt(WireStream *stream) {
    const QString peer = stream->peerAddress();
    const QString key = keyOf(peer);
    // A peer without a key still gets a place, by its plain address.
    const QString place = key.isEmpty() ? peer : key;
    const bool crowded =
        _options.maxPerAddress > 0 && !key.isEmpty() && _perKey.value(key, 0) >= _options.maxPerAddress;
    const int most = std::max(_options.maxConnections, 0);
    const bool fresh = _perPlace.value(place, 0) == 0;
    // Keeps some slots for places not yet served: with 100 connections and freshPlaces at 10, a
    // known place finds room below 90 and a new one below 100. At most half is kept back, so 80
    // would count as 50.
    const int room = fresh ? most : most - std::clamp(_options.freshPlaces, 0, most / 2);
    const int count = connectionCount();
    // Lets connections in above the limit for now; headCame() closes waiting ones when heads
    // arrive.
    const bool mayWait = _options.waitingBeyond > 0 && count < most + _options.waitingBeyond;
    // The order matters: makeRoom() closes another connection, so it is asked last, when the
    // newcomer is not crowded out by its own address and has no other way in.
    if (crowded || (count >= room && !mayWait && !makeRoom(fresh))) {
        devLog(u"web", QStringLiteral("too many connections; closed one from %1").arg(stream->peerAddress()));
        stream->setParent(this);
        stream->abort();
        stream->deleteLater();
        return;
    }
    // Counted before the connection exists; its release() gives both counts back.
    if (!key.isEmpty())
        ++_perKey[key];
    ++_perPlace[place];
    // The server is its parent and finds it again through findChildren(), so no pointer is kept.
    new HttpConnection(this, stream, key, place);
}

void HttpServer::headCame(HttpConnection *) {
    // Passing false spares a place's only connection, so the count may stay above the limit when
    // no shared place has one waiting.
    if (_options.waitingBeyond > 0 && connectionCount() > std::max(_options.maxConnections, 0))
        makeRoom(false);
}

void HttpServer::adopt(QIODevice *device) { adopt(new DeviceStream(device)); }

} // namespace stelvane::web
