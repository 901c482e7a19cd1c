#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <deque>
#include <optional>

namespace stelvane {
class Timer;
}

namespace stelvane::web {

class WireStream;

// A one-shot wake-up for coroutines: several sources call wake(), the
// awaiting coroutine resumes once. woke() is emitted once until reset(): an
// awaited signal resumes through a queued call, and a second emission before
// it runs would leave a call to an awaiter already gone.
class Latch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void wake() {
        if (_woken)
            return;
        _woken = true;
        Q_EMIT woke();
    }
    bool isWoken() const { return _woken; }
    void reset() { _woken = false; }
    // Completes at once when already woken.
    QCoro::Task<> wait();

Q_SIGNALS:
    void woke();

private:
    bool _woken = false;
};

// Reads a stream from a coroutine, with a deadline on the process clock.
// While it reads, it alone takes the stream's bytes; release() hands back
// what it has not given out and stops delivery, so the next owner can
// start() the stream and get those bytes first.
class StreamReader : public QObject {
    Q_OBJECT
public:
    // deadlineMs <= 0: none.
    StreamReader(WireStream *stream, qint64 deadlineMs, QObject *parent = nullptr);
    ~StreamReader() override;

    // The next chunk, or nullopt when the stream ended or the deadline passed.
    QCoro::Task<std::optional<QByteArray>> next();
    bool ended() const { return _ended; }
    bool timedOut() const { return _timedOut; }
    // Puts bytes back to be given out first.
    void unread(const QByteArray &bytes);
    void release();

Q_SIGNALS:
    // Once for each wait of next() (see Latch).
    void changed();

private:
    void notify();

    QPointer<WireStream> _stream;
    std::deque<QByteArray> _chunks;
    Timer *_deadline = nullptr;
    bool _ended = false;
    bool _timedOut = false;
    bool _released = false;
    bool _notified = false;
};

} // namespace stelvane::web
