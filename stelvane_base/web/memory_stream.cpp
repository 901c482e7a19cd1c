/*
 * Carries bytes between two linked objects by appending to the other's _in and queuing a pump()
 * there, so no receiver runs inside the sender's call. pump() hands over what is held, then
 * decides whether this end is over. Closing reaches the peer by the same queued path, while
 * abort() ends its own side at once.
 */
#include "stelvane_base/web/memory_stream.h"

namespace stelvane::web {

std::pair<MemoryStream *, MemoryStream *> MemoryStream::pair() {
    auto *a = new MemoryStream;
    auto *b = new MemoryStream;
    a->_peer = b;
    b->_peer = a;
    return {a, b};
}

MemoryStream::~MemoryStream() {
    if (_peer && !_ended)
        _peer->peerEnded();
}

void MemoryStream::start() {
    _started = true;
    schedule();
}

void MemoryStream::suspend() { _started = false; }

void MemoryStream::unread(const QByteArray &bytes) { _in.prepend(bytes); }

// Claims form a set: with 1 and 2 held, releasing 1 changes nothing and releasing 2 queues a pump.
void MemoryStream::holdReading(int claim, bool held) {
    if (held)
        _holds.insert(claim);
    else if (_holds.remove(claim) && _holds.isEmpty())
        schedule();
}

void MemoryStream::write(const QByteArray &bytes) {
    if (!isOpen() || !_peer || bytes.isEmpty())
        return;
    _peer->_in += bytes;
    _peer->schedule();
    const qint64 n = bytes.size();
    QMetaObject::invokeMethod(this, [this, n] { tellWritten(n); }, Qt::QueuedConnection);
}

qint64 MemoryStream::bytesToWrite() const { return _peer ? _peer->_in.size() : 0; }

void MemoryStream::finish() {
    if (_ended || _finishing)
        return;
    _finishing = true;
    if (_peer)
        _peer->peerEnded();
    schedule();
}

void MemoryStream::abort() {
    if (_ended)
        return;
    _in.clear();
    if (_peer) {
        MemoryStream *peer = _peer;
        // Both links are cut first, so end() below finds no peer to tell again.
        _peer = nullptr;
        peer->_peer = nullptr;
        peer->_in.clear();
        peer->peerEnded();
    }
    end();
}

void MemoryStream::peerEnded() {
    _peerGone = true;
    schedule();
}

void MemoryStream::schedule() {
    if (_queued || _ended)
        return;
    _queued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before pump(), so bytes arriving while it runs can queue another turn.
        _queued = false;
        pump();
    }, Qt::QueuedConnection);
}

void MemoryStream::pump() {
    if (_ended)
        return;
    if (_started && _holds.isEmpty() && !_in.isEmpty()) {
        // The receiver may delete this stream while it is told.
        QPointer<MemoryStream> alive(this);
        // Emptied before the call, so bytes put back by unread() during it are kept.
        QByteArray chunk = std::move(_in);
        _in.clear();
        tellReceived(chunk);
        if (!alive)
            return;
    }
    // A finished end is over at once, as a socket is once its bytes are out;
    // an end whose peer went is over once what it holds has been taken.
    if (_finishing || (_peerGone && _started && _holds.isEmpty() && _in.isEmpty()))
        end();
}

void MemoryStream::end() {
    if (_ended)
        return;
    _ended = true;
    if (_peer && !_peer->_peerGone)
        _peer->peerEnded();
    tellEnded();
}

} // namespace stelvane::web
