/*
 * Turns a stream's signals into chunks that a coroutine can await. The handlers queue bytes or set
 * a flag, then notify() wakes a waiting next(), which checks the state again. release(), which the
 * destructor also runs, gives the chunks not taken back to the stream.
 */
#include "stelvane_base/web/stream_reader.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/web/wire_stream.h"

#include "stelvane_base/signal_wait.h"

namespace stelvane::web {

QCoro::Task<> Latch::wait() {
    if (_woken)
        co_return;
    auto woke = untilSignal(this, &Latch::woke);
    co_await std::move(woke);
}

StreamReader::StreamReader(WireStream *stream, qint64 deadlineMs, QObject *parent)
    : QObject(parent), _stream(stream) {
    connect(stream, &WireStream::received, this, [this](const QByteArray &bytes) {
        if (_released || bytes.isEmpty())
            return;
        _chunks.push_back(bytes);
        notify();
    });
    connect(stream, &WireStream::ended, this, [this] {
        _ended = true;
        notify();
    });
    connect(stream, &QObject::destroyed, this, [this] {
        _ended = true;
        notify();
    });
    if (deadlineMs > 0) {
        _deadline = Clock::instance().createTimer(this);
        _deadline->setSingleShot(true);
        connect(_deadline, &Timer::timeout, this, [this] {
            _timedOut = true;
            notify();
        });
        _deadline->start(deadlineMs);
    }
    // Last, so that whatever start() emits finds the handlers connected.
    stream->start();
}

StreamReader::~StreamReader() { release(); }

void StreamReader::notify() {
    if (_notified)
        return;
    _notified = true;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QByteArray>> StreamReader::next() {
    while (_chunks.empty() && !_ended && !_timedOut && !_released) {
        // Re-arms notify(): bytes that came while nobody waited used up its one signal, and this
        // wait would never be woken.
        _notified = false;
        auto changed = untilSignal(this, &StreamReader::changed);
        co_await std::move(changed);
    }
    // A passed deadline wins over queued chunks, which stay for release(); an ended stream still
    // gives its chunks out first.
    if (_timedOut || _chunks.empty())
        co_return std::nullopt;
    QByteArray chunk = std::move(_chunks.front());
    _chunks.pop_front();
    co_return chunk;
}

void StreamReader::unread(const QByteArray &bytes) {
    if (!bytes.isEmpty())
        _chunks.push_front(bytes);
}

void StreamReader::release() {
    if (_released)
        return;
    _released = true;
    if (_deadline)
        _deadline->stop();
    if (!_stream)
        return;
    // Before the chunks are joined, so nothing emitted from here on adds to them; "ab" and "c" go
    // back as "abc".
    _stream->disconnect(this);
    _stream->suspend();
    QByteArray rest;
    for (const auto &c : _chunks)
        rest += c;
    _chunks.clear();
    _stream->unread(rest);
}

} // namespace stelvane::web
