/*
 * Carries messages between one WebSocket and the hub, and keeps binary frames in order while
 * stored frames are handed over. Incoming messages go to the listener first and then out as
 * signals. Outgoing text goes straight to the socket, and so do binary frames while the queue is
 * empty; otherwise they wait in _queue, which _go drains as the writer has room. Closing, a failed
 * send or too large a backlog empties the queue through _letGo, which tells each unfinished
 * hand-over what was left.
 */
#include "quorvel_relay/hub/ws_hub_socket.h"

#include "quorvel_relay/wire_budget.h"
#include "quorvel_relay/ws_door.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/web_socket.h"

namespace quorvel::relay {

using stelvane::web::WebSocket;

WebSocketHubSocket::WebSocketHubSocket(WebSocket *socket, QObject *parent)
    : HubSocket(parent), _socket(socket), _hold(wireHoldOf(socket))
{
    socket->setParent(this);
    // The signals are connected only when the listener place is refused; with both in use, each
    // message would be heard twice.
    if (socket->setListener(this))
        return;
    connect(socket, &WebSocket::textReceived, this, &HubSocket::textReceived);
    connect(socket, &WebSocket::binaryReceived, this, &HubSocket::binaryReceived);
    connect(socket, &WebSocket::closed, this, [this](quint16 code, const QString &reason) { heardClosed(code, reason); });
}

WebSocketHubSocket::~WebSocketHubSocket()
{
    // The socket is a child and is deleted only by the QObject base, after this class's members
    // are gone, so it must forget this listener now.
    _hold = nullptr;
    if (_socket)
        _socket->dropListener(this);
}

bool WebSocketHubSocket::setListener(HubSocket::Listener *listener)
{
    // One listener at a time: setting the same one again succeeds, another is refused until the
    // first is dropped.
    if (_listener && _listener != listener)
        return false;
    _listener = listener;
    return true;
}

void WebSocketHubSocket::dropListener(HubSocket::Listener *listener)
{
    if (_listener == listener)
        _listener = nullptr;
}

void WebSocketHubSocket::heardText(const QString &text)
{
    if (_listener) {
        // The listener may delete this object while it handles the message, so the signal is
        // emitted only if self still stands.
        QPointer<WebSocketHubSocket> self(this);
        _listener->socketSaid(this, text);
        if (!self)
            return;
    }
    emit textReceived(text);
}

void WebSocketHubSocket::heardBinary(const QByteArray &bytes)
{
    if (_listener) {
        QPointer<WebSocketHubSocket> self(this);
        _listener->socketSent(this, bytes);
        if (!self)
            return;
    }
    emit binaryReceived(bytes);
}

void WebSocketHubSocket::heardClosed(quint16, const QString &)
{
    // Runs before _hold is cleared, because _letGo gives the bytes of waiting live frames back to
    // the hold.
    _letGo();
    _hold = nullptr; // goes with the socket's stream
    if (_listener) {
        QPointer<WebSocketHubSocket> self(this);
        _listener->socketEnded(this);
        if (!self)
            return;
    }
    emit ended();
}

bool WebSocketHubSocket::_holdUsable() const
{
    return _hold && !_hold->closed;
}

qint64 WebSocketHubSocket::_waitingBytes() const
{
    const qint64 written = _holdUsable() ? _hold->queuedBytes : (_socket ? _socket->bytesBuffered() : 0);
    return written + _liveBytes;
}

bool WebSocketHubSocket::_endedForBacklog(qint64 n)
{
    // A frame's header is at most 14 bytes.
    const qint64 waiting = _waitingBytes();
    // With 8388500 bytes waiting, a 94-byte message just fits (8388608 with the header), and one
    // of 95 ends the socket.
    if (waiting + n + 14 <= kMostWaiting)
        return false;
    stelvane::devLog(u"relay", QStringLiteral("let go of a socket that reads too slowly (%1 bytes waiting for it)")
                                   .arg(waiting));
    // Set before _letGo, so a hand-over offered from a notGiven callback is turned down at once
    // instead of queued.
    _closed = true;
    _letGo();
    if (_holdUsable()) {
        _hold->end();
    } else if (_socket) {
        // The abort runs later from the event loop, so nothing it sets off happens inside the
        // caller's add.
        QPointer<WebSocket> socket = _socket;
        QMetaObject::invokeMethod(
            socket, [socket] {
                if (socket)
                    socket->abort();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void WebSocketHubSocket::addText(const QString &text)
{
    if (_closed || !_socket)
        return;
    addTextUtf8(text.toUtf8());
}

void WebSocketHubSocket::addTextUtf8(const QByteArray &utf8)
{
    if (_closed || !_socket || _endedForBacklog(utf8.size()))
        return;
    // Text does not pass through _queue, so it can overtake binary frames waiting there.
    _socket->sendTextUtf8(utf8);
}

void WebSocketHubSocket::addBinary(const QByteArray &bytes)
{
    if (_closed || !_socket || _endedForBacklog(bytes.size()))
        return;
    if (_queue.empty()) {
        _socket->sendBinary(bytes);
        return;
    }
    // Frames gather in a live entry at the back. A hand-over queued after it ends that entry's
    // growth, and the next frame starts a new one, which keeps the order of arrival.
    if (!_queue.back()->live) {
        auto live = std::make_shared<Handing>();
        live->live = true;
        _queue.push_back(live);
    }
    _queue.back()->ready.emplace_back(bytes);
    _liveBytes += bytes.size();
    if (_holdUsable())
        _hold->behind(bytes.size());
}

void WebSocketHubSocket::close(int code, const QString &reason)
{
    if (!_closed) {
        _closed = true;
        _letGo();
    }
    if (_socket)
        _socket->close(quint16(code), reason);
}

bool WebSocketHubSocket::isOpen() const
{
    return !_closed && _socket && _socket->isOpen();
}

void WebSocketHubSocket::handOver(std::shared_ptr<Handing> handing)
{
    if (_closed) {
        if (handing->notGiven)
            handing->notGiven(handing->left());
        return;
    }
    _queue.push_back(std::move(handing));
    // With more than one entry, the earlier one has already started _go, which reaches this one in
    // turn.
    if (_queue.size() == 1)
        _go();
}

void WebSocketHubSocket::_go()
{
    // Callbacks and sends below can lead back here; the outer loop goes on with whatever they
    // queued.
    if (_going)
        return;
    _going = true;
    QPointer<WebSocketHubSocket> self(this);
    for (;;) {
        if (_queue.empty())
            break;
        if (_closed || !_socket || !_socket->isOpen() || (_hold && _hold->closed)) {
            _letGo();
            break;
        }
        std::shared_ptr<Handing> entry = _queue.front();
        if (entry->ready.empty() && entry->allRead()) {
            _queue.pop_front();
            continue;
        }
        // Stops feeding the writer once this socket has 262144 bytes queued or the shared budget
        // is used up; whenRoom starts _go again.
        if (_hold && (_hold->queuedBytes >= kPauseQueued || _hold->budget->total() >= _hold->budget->most())) {
            _hold->whenRoom([self] {
                if (self)
                    self->_go();
            });
            break;
        }
        // Stored frames are fetched only once the ready ones are used up, so a long hand-over is
        // not all in memory.
        if (entry->ready.empty())
            entry->fill();
        if (entry->ready.empty())
            continue;
        MaybeBytes frame = std::move(entry->ready.front());
        entry->ready.pop_front();
        if (!frame) {
            if (entry->gone)
                entry->gone();
            continue;
        }
        if (entry->live) {
            // Taken off before the send, since the writer counts the bytes from then on and
            // _waitingBytes would count them twice.
            _liveBytes -= frame->size();
            if (_holdUsable())
                _hold->behindDone(frame->size());
        }
        if (!_socket->sendBinary(*frame)) {
            // Put back with its counts, so that _letGo reports the unsent frame and gives back the
            // right number of bytes.
            entry->ready.push_front(frame);
            if (entry->live) {
                _liveBytes += frame->size();
                if (_holdUsable())
                    _hold->behind(frame->size());
            }
            _letGo();
            break;
        }
        if (entry->gone)
            entry->gone();
        // gone() may have deleted this object, so not even _going may be touched.
        if (!self)
            return;
    }
    _going = false;
}

void WebSocketHubSocket::_letGo()
{
    // The queue is moved out first, so a notGiven callback that comes back here finds it empty.
    QList<std::shared_ptr<Handing>> queue = std::move(_queue);
    _queue.clear();
    _liveBytes = 0;
    for (const auto &entry : queue) {
        if (!entry->live) {
            if (entry->left() > 0 && entry->notGiven)
                entry->notGiven(entry->left());
            continue;
        }
        qint64 waiting = 0;
        for (const MaybeBytes &f : entry->ready)
            if (f)
                waiting += f->size();
        if (_holdUsable())
            _hold->behindDone(waiting);
    }
}

} // namespace quorvel::relay
