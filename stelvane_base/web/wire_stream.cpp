#include "stelvane_base/web/wire_stream.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/web/send_pool.h"
#include "stelvane_base/web/socket_progress.h"
#include "stelvane_base/web/tcp_link.h"

#include <QAbstractEventDispatcher>
#include <QAbstractSocket>
#include <QFile>
#include <QHostAddress>
#include <QIODevice>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sendfile.h>
#endif

namespace stelvane::web {

namespace {

#ifdef Q_OS_LINUX
// sendfile() has no MSG_NOSIGNAL: while it runs SIGPIPE is held back on this
// thread, and one that a call to a closed peer raised is taken before the
// mask is put back, so the process is never stopped by a peer going away.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&_pipe);
        sigaddset(&_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &_pipe, &_before);
        sigset_t pending;
        sigemptyset(&pending);
        _wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() {
        if (_raised && !_wasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&_pipe, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &_before, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld &) = delete;
    PipeSignalHeld &operator=(const PipeSignalHeld &) = delete;
    void raised() { _raised = true; }

private:
    sigset_t _pipe{};
    sigset_t _before{};
    bool _wasPending = false;
    bool _raised = false;
};
#endif

} // namespace

std::optional<QByteArray> readFileSpan(QFile &file, qint64 offset, qint64 length) {
    if (!file.isOpen() || offset < 0 || length < 0)
        return std::nullopt;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 got = 0;
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    while (fd >= 0 && got < length) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(length - got), off_t(offset + got));
        if (n > 0)
            got += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (fd >= 0)
        return got == length ? std::optional<QByteArray>(std::move(bytes)) : std::nullopt;
#endif
    const qint64 at = file.pos();
    if (!file.seek(offset))
        return std::nullopt;
    got = file.read(bytes.data(), length);
    file.seek(at);
    if (got != length)
        return std::nullopt;
    return bytes;
}

bool WireStream::setReader(Reader *reader) {
    if (_reader && _reader != reader)
        return false;
    _reader = reader;
    return true;
}

void WireStream::dropReader(Reader *reader) {
    if (_reader == reader)
        _reader = nullptr;
}

void WireStream::connectNotify(const QMetaMethod &signal) {
    if (signal == QMetaMethod::fromSignal(&WireStream::received))
        ++_receivedHeard;
    else if (signal == QMetaMethod::fromSignal(&WireStream::bytesWritten))
        ++_writtenHeard;
}

void WireStream::disconnectNotify(const QMetaMethod &signal) {
    if (signal == QMetaMethod::fromSignal(&WireStream::received))
        --_receivedHeard;
    else if (signal == QMetaMethod::fromSignal(&WireStream::bytesWritten))
        --_writtenHeard;
}

void WireStream::tellReceived(const QByteArray &bytes) {
    if (_reader) {
        // The guard is for the signal after the reader, which a stream with
        // a reader seldom has anyone on: without one, no guard per delivery.
        if (_receivedHeard.load(std::memory_order_relaxed) == 0) {
            _reader->streamReceived(bytes);
            return;
        }
        QPointer<WireStream> alive(this);
        _reader->streamReceived(bytes);
        if (!alive)
            return;
    }
    Q_EMIT received(bytes);
}

void WireStream::tellWritten(qint64 bytes) {
    if (_reader) {
        if (_writtenHeard.load(std::memory_order_relaxed) == 0) {
            _reader->streamWritten(bytes);
            return;
        }
        QPointer<WireStream> alive(this);
        _reader->streamWritten(bytes);
        if (!alive)
            return;
    }
    Q_EMIT bytesWritten(bytes);
}

void WireStream::tellEnded() {
    if (_reader) {
        QPointer<WireStream> alive(this);
        _reader->streamEnded();
        if (!alive)
            return;
    }
    Q_EMIT ended();
}

bool WireStream::writeFile(const std::shared_ptr<QFile> &file, qint64 offset, qint64 length) {
    if (!file)
        return false;
    if (length == 0)
        return true;
    std::optional<QByteArray> bytes = readFileSpan(*file, offset, length);
    if (!bytes)
        return false;
    write(*bytes);
    return true;
}

// Sockets with gathered writes, flushed when this thread's event loop ends a
// turn: one system call per socket and turn instead of a write notifier
// switched on and off (and an extra turn of the loop) for every message.
// A long turn (a backlog after the thread was held up, or a busy server's
// turn over a few hundred sockets) does not hold them to its end: before a
// socket's bytes are read, writes gathered longer than kMostHeldNs ago go
// out. That still joins what a few sockets' work writes to one socket, and
// keeps the length of a busy turn out of every message's wait.
// A thread that was awake for most of a window of kWindowNs is busy: its
// sockets read and send on their lanes' threads where they have them, so
// that its core is left to the work of the turns, until no window of
// kCalmNs has been that full (while the lanes carry its sockets, a window a
// third awake counts as full: without them it would be busy again at once).
// A thread with time to spare reads and sends itself, without another
// thread's wake-up in the way.
class WriteGatherer : public QObject {
public:
    static constexpr qint64 kMostHeldNs = 40000;
    static constexpr qint64 kWindowNs = 10000000;
    static constexpr int kBusyPercent = 75;
    static constexpr int kStillBusyPercent = 33;
    static constexpr qint64 kCalmNs = 50000000;

    using QObject::QObject;

    static qint64 nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The gatherer of this thread, or none when the thread runs no event loop.
    static WriteGatherer *here() {
        thread_local QPointer<WriteGatherer> gatherer;
        if (!gatherer) {
            QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
            if (!dispatcher)
                return nullptr;
            gatherer = new WriteGatherer(dispatcher);
            WriteGatherer *g = gatherer;
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, gatherer, [g] {
                g->flushAll();
                if (g->_awakeFrom) {
                    g->_awakeInWindow += nowNs() - g->_awakeFrom;
                    g->_awakeFrom = 0;
                }
            });
            connect(dispatcher, &QAbstractEventDispatcher::awake, gatherer, [g] {
                const qint64 now = nowNs();
                if (!g->_awakeFrom)
                    g->_awakeFrom = now;
                g->busyNow(now);
                g->flushAll();
            });
        }
        return gatherer;
    }

    void add(DeviceStream *stream) {
        if (_streams.empty())
            _since = nowNs();
        _streams.push_back(stream);
    }

    // A stream that goes while it waits here: its place is emptied, in the
    // list and in every round being flushed.
    void forget(DeviceStream *stream) {
        std::replace(_streams.begin(), _streams.end(), stream, static_cast<DeviceStream *>(nullptr));
        for (std::vector<DeviceStream *> *round : _rounds)
            std::replace(round->begin(), round->end(), stream, static_cast<DeviceStream *>(nullptr));
    }

    void flushIfHeldLong() {
        if (!_streams.empty() && nowNs() - _since > kMostHeldNs)
            flushAll();
    }

    void flushAll() {
        // A slot of bytesWritten may write again (the stream comes back in a
        // later round) or delete a stream (its pointer goes null). Send
        // threads are woken once for the whole flush.
        // Plain pointers, no guard per stream: a stream that goes while
        // listed takes itself out (forget). A flush may run inside another.
        const SendPool::WakeBatch wakes;
        while (!_streams.empty()) {
            std::vector<DeviceStream *> round;
            round.swap(_streams);
            _streams.swap(_spare);
            _rounds.push_back(&round);
            const bool aside = busyNow(nowNs());
            for (size_t i = 0; i < round.size(); ++i) {
                DeviceStream *stream = round[i];
                if (!stream)
                    continue;
                round[i] = nullptr; // flushed: not this round's to forget any more
                stream->_gathering = false;
                stream->flushWrites(aside);
            }
            _rounds.pop_back();
            if (_spare.capacity() < round.capacity()) {
                round.clear();
                _spare.swap(round);
            }
        }
    }

    // Whether the thread counts as busy now; its sockets' reads follow it
    // (SendPool::threadBusy()).
    bool busyNow(qint64 now) {
        const qint64 span = now - _windowFrom;
        if (span >= kWindowNs) {
            const qint64 awake = _awakeInWindow + (_awakeFrom ? now - _awakeFrom : 0);
            if (_awakeFrom)
                _awakeFrom = now; // the rest of this wake counts in the next window
            const bool wasBusy = _busyAt && now - _busyAt < kCalmNs;
            if (awake * 100 > span * (wasBusy ? kStillBusyPercent : kBusyPercent))
                _busyAt = now;
            _windowFrom = now;
            _awakeInWindow = 0;
        }
        const bool busy = _busyAt && now - _busyAt < kCalmNs;
        SendPool::setThreadBusy(busy);
        return busy;
    }

private:
    std::vector<DeviceStream *> _streams;
    std::vector<DeviceStream *> _spare; // kept for the next list
    std::vector<std::vector<DeviceStream *> *> _rounds; // rounds being flushed, innermost last
    qint64 _since = 0;
    qint64 _awakeFrom = nowNs(); // when the thread last woke; 0 while it waits
    qint64 _windowFrom = nowNs(); // the start of the window being counted
    qint64 _awakeInWindow = 0;
    qint64 _busyAt = 0;       // when it was last seen busy
};

DeviceStream::DeviceStream(QIODevice *device, QObject *parent) : WireStream(parent), _device(device) {
    device->setParent(this);
    if (auto *socket = qobject_cast<QAbstractSocket *>(device)) {
        socket->setReadBufferSize(kReadWindow);
        connect(socket, &QAbstractSocket::disconnected, this, &DeviceStream::deviceGone);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError err) {
            if (err != QAbstractSocket::RemoteHostClosedError && _error.isEmpty())
                _error = socket->errorString();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                deviceGone();
        });
        if (socket->state() == QAbstractSocket::UnconnectedState)
            _deviceDone = true;
    } else if (auto *link = qobject_cast<TcpLink *>(device)) {
        // A lean socket tells this stream directly: no signal wiring.
        link->setListener(this);
        if (link->state() == TcpLink::State::Closed)
            schedulePump();
        _deviceDone = link->state() == TcpLink::State::Closed;
        return;
    } else {
        connect(device, &QIODevice::readChannelFinished, this, &DeviceStream::deviceGone);
        connect(device, &QIODevice::aboutToClose, this, &DeviceStream::deviceGone);
        if (!device->isOpen())
            _deviceDone = true;
    }
    // Before this socket's bytes are handled, what others gathered long ago leaves.
    if (isSocket())
        connect(device, &QIODevice::readyRead, this, [this] { linkReadable(); });
    else
        connect(device, &QIODevice::readyRead, this, &DeviceStream::pump);
    connect(device, &QIODevice::bytesWritten, this, [this](qint64 n) { tellWritten(n); });
    if (_deviceDone)
        schedulePump();
}

DeviceStream::~DeviceStream() {
    // A listed stream's thread has its gatherer (none once its loop is gone).
    if (_gathering)
        if (WriteGatherer *gatherer = WriteGatherer::here())
            gatherer->forget(this);
    dropQueued();
    if (auto *link = qobject_cast<TcpLink *>(_device.data()))
        link->setListener(nullptr);
    if (_device)
        _device->disconnect(this);
}

// A slot of what the flush reports may delete this stream.
void DeviceStream::linkReadable() {
    QPointer<DeviceStream> alive(this);
    if (WriteGatherer *gatherer = WriteGatherer::here())
        gatherer->flushIfHeldLong();
    if (alive)
        pump();
}

// What the Qt socket's bytesWritten connections do, for a lean socket.
void DeviceStream::linkWritten(qint64 bytes) {
    QPointer<DeviceStream> alive(this);
    tellWritten(bytes);
    if (!alive || !_device)
        return;
    if (_followsDevice && !_after.empty() && _device->bytesToWrite() == 0) {
        flushWrites();
        if (!alive || !_device)
            return;
    }
    if (_draining && _device->bytesToWrite() == 0 && _after.empty())
        shutSending();
}

void DeviceStream::linkGone() {
    if (auto *link = qobject_cast<TcpLink *>(_device.data()); link && _error.isEmpty())
        _error = link->failure();
    deviceGone();
}

void DeviceStream::start() {
    _started = true;
    schedulePump();
}

void DeviceStream::suspend() { _started = false; }

void DeviceStream::unread(const QByteArray &bytes) {
    _front.prepend(bytes);
    if (_started)
        schedulePump();
}

void DeviceStream::holdReading(int claim, bool held) {
    if (held) {
        _holds.insert(claim);
        return;
    }
    if (_holds.remove(claim) && _holds.isEmpty())
        schedulePump();
}

void DeviceStream::schedulePump() {
    if (_pumpQueued)
        return;
    _pumpQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        _pumpQueued = false;
        pump();
    }, Qt::QueuedConnection);
}

// Hands on what is held and what the device has, unless delivery is off.
void DeviceStream::pump() {
    if (_draining) {
        drain();
        return;
    }
    if (_ended || !_started || !_holds.isEmpty())
        return;
    QPointer<DeviceStream> alive(this);
    QByteArray chunk = std::move(_front);
    _front.clear();
    QByteArray came = readCame();
    if (chunk.isEmpty())
        chunk = std::move(came);
    else
        chunk += came;
    if (!chunk.isEmpty()) {
        tellReceived(chunk);
        if (!alive)
            return;
    }
    // The rest in the next turn: one delivery a turn, as awaiting readers expect.
    if (_device && _device->isOpen() && _device->bytesAvailable() > 0 && _started && _holds.isEmpty() && !_ended) {
        schedulePump();
        return;
    }
    if (_deviceDone && _front.isEmpty() && _started && _holds.isEmpty() &&
        !(_device && _device->isOpen() && _device->bytesAvailable() > 0))
        end();
}

// What the device has, at most kPiece, in a buffer of just what came.
QByteArray DeviceStream::readCame() {
    if (!_device || !_device->isOpen())
        return {};
    // A lean socket's bytes are still the system's: just what is there is read.
    if (auto *link = qobject_cast<TcpLink *>(_device.data()))
        return link->state() == TcpLink::State::Closed ? QByteArray() : link->takeArrived(kPiece);
    const qint64 available = _device->bytesAvailable();
    if (available <= 0)
        return {};
    auto readInto = [this](qint64 n) {
        QByteArray came(qsizetype(std::min<qint64>(n, kPiece)), Qt::Uninitialized);
        came.resize(qsizetype(std::max<qint64>(_device->read(came.data(), came.size()), 0)));
        return came;
    };
    // Copied out of Qt's read block, at most 64 KiB a turn: Qt keeps its
    // block (at most 16 KiB) for the next read, since handing it over makes
    // the heap grow and shrink for every read; and layers above that keep
    // the last chunk of an idle connection keep no more than what came.
    const qint64 now = WriteGatherer::nowNs();
    const bool sparse = now - _lastReadNs > kSparseNs;
    _lastReadNs = now;
    if ((sparse || available < kSmallRead) && available <= kPiece) {
        // A few bytes, or the first after a quiet spell: Qt's block is
        // taken too (read(n) of all it holds hands it over) and only what
        // came is kept, so a socket idling after its last message holds
        // no read block; a busy one still reads into the kept block.
        const QByteArray block = _device->read(available);
        return QByteArray(block.constData(), block.size());
    }
    return readInto(available);
}

void DeviceStream::deviceGone() {
    if (_deviceDone)
        return;
    _deviceDone = true;
    // Bytes still buffered go out first; pump() ends the stream after them.
    pump();
    if (!_ended && (_front.isEmpty() && !(_device && _device->bytesAvailable() > 0)))
        end();
}

void DeviceStream::end() {
    if (_ended)
        return;
    _ended = true;
    dropQueued();
    tellEnded();
}

void DeviceStream::write(const QByteArray &bytes) {
    if (_ended || _finishing || !_device || !_device->isOpen() || bytes.isEmpty())
        return;
    if (!_after.empty()) {
        queueOut(Out{bytes, {}, 0, 0});
        return;
    }
    WriteGatherer *gatherer = isSocket() ? WriteGatherer::here() : nullptr;
    if (!gatherer) {
        _device->write(bytes);
        return;
    }
    _pending += bytes; // shares the bytes when nothing else waits
    if (!_gathering) {
        _gathering = true;
        gatherer->add(this);
    }
}

// A plain TCP socket of a thread with an event loop: spans go from the file
// to the socket inside the system. TLS sockets and other devices get the
// bytes read.
bool DeviceStream::sendsFiles() const {
#ifdef Q_OS_LINUX
    return connectedFd(true) >= 0 && WriteGatherer::here();
#else
    return false;
#endif
}

bool DeviceStream::writeFile(const std::shared_ptr<QFile> &file, qint64 offset, qint64 length) {
    if (!file || !file->isOpen() || offset < 0 || length < 0)
        return false;
    if (_ended || _finishing || !_device || !_device->isOpen() || length == 0)
        return true;
    if (!sendsFiles())
        return WireStream::writeFile(file, offset, length);
    if (file->handle() < 0 || offset + length > file->size())
        return false;
    queueOut(Out{{}, file, offset, length});
    return true;
}

void DeviceStream::queueOut(Out out) {
    const qint64 n = out.file ? out.length : out.bytes.size();
    if (!out.file && !_after.empty() && !_after.back().file)
        _after.back().bytes += out.bytes;
    else
        _after.push_back(std::move(out));
    _afterBytes += n;
    if (!_gathering)
        if (WriteGatherer *gatherer = WriteGatherer::here()) {
            _gathering = true;
            gatherer->add(this);
        }
}

void DeviceStream::flushWrites(bool aside) {
    if (_pending.isEmpty() && _after.empty())
        return;
    QByteArray out = std::move(_pending);
    _pending = QByteArray();
    if (_ended || !_device || !_device->isOpen()) {
        dropQueued();
        return;
    }
    QPointer<DeviceStream> alive(this);
    const bool queued = !_after.empty();
    qint64 sent = out.isEmpty() ? 0 : sendNow(out, aside);
    if (queued)
        sent += sendQueued();
    if (!alive || _ended)
        return;
    if (sent > 0)
        tellWritten(sent);
    // finish() left the closing to the last queued span.
    if (alive && queued && _after.empty() && _finishing)
        closeSending();
}

// What the system takes at once; the rest queues in the device as before.
qint64 DeviceStream::sendNow(const QByteArray &out, bool aside) {
    qsizetype sent = 0;
    // A lean socket with send threads sends in order wherever its bytes wait.
    if (auto *link = qobject_cast<TcpLink *>(_device.data()); link && link->sendsAside())
        return link->writeShared(out, aside);
#ifdef Q_OS_UNIX
    // A plain TCP socket with nothing queued in Qt takes the bytes straight
    // away; what the system does not take now queues in the socket as before.
    if (const int fd = connectedFd(true); fd >= 0 && _device->bytesToWrite() == 0) {
        while (fd >= 0 && sent < out.size()) {
            const ssize_t n = ::send(fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += qsizetype(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // full, or an error the socket finds and reports itself
        }
    }
#endif
    if (sent < out.size())
        _device->write(sent == 0 ? out : out.sliced(sent));
    return sent;
}

// Sends the queue behind _pending in order: bytes as sendNow() does, spans by
// sendfile() on a duplicate of the socket's descriptor, once the device's own
// buffer is empty. A full socket waits for its write notifier; a peer gone
// or a file cut short ends the stream, as the answer cannot be whole.
qint64 DeviceStream::sendQueued() {
    qint64 sent = 0;
#ifdef Q_OS_LINUX
    if (_writable && _writable->isEnabled())
        return 0; // waiting for room
    while (!_after.empty()) {
        const int fd = _ended ? -1 : connectedFd(true);
        if (fd < 0) {
            dropQueued();
            return sent;
        }
        QIODevice *tcp = _device.data();
        if (tcp->bytesToWrite() > 0) {
            // Behind bytes the device holds: on when it has sent them.
            if (!_followsDevice) {
                _followsDevice = true;
                if (!qobject_cast<TcpLink *>(tcp))
                    connect(tcp, &QIODevice::bytesWritten, this, [this] {
                    if (!_after.empty() && _device && _device->bytesToWrite() == 0)
                        flushWrites();
                });
            }
            return sent;
        }
        Out &o = _after.front();
        if (!o.file) {
            const QByteArray bytes = std::move(o.bytes);
            _after.pop_front();
            _afterBytes -= bytes.size();
            sent += sendNow(bytes);
            continue;
        }
        if (_sendFd < 0)
            _sendFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        int failure = _sendFd < 0 ? errno : 0;
        bool full = false;
        bool cutShort = false;
        if (_sendFd >= 0) {
            PipeSignalHeld held;
            while (o.length > 0) {
                off_t at = off_t(o.offset);
                const ssize_t n = ::sendfile(_sendFd, o.file->handle(), &at, size_t(std::min<qint64>(o.length, 1 << 30)));
                if (n > 0) {
                    o.offset += n;
                    o.length -= n;
                    _afterBytes -= n;
                    sent += n;
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    full = true;
                    break;
                } else {
                    failure = n < 0 ? errno : 0;
                    cutShort = n == 0;
                    if (failure == EPIPE)
                        held.raised();
                    break;
                }
            }
        }
        if (full) {
            if (!_writable) {
                _writable = new QSocketNotifier(_sendFd, QSocketNotifier::Write, this);
                connect(_writable, &QSocketNotifier::activated, this, [this] {
                    if (_writable)
                        _writable->setEnabled(false);
                    flushWrites();
                });
            }
            _writable->setEnabled(true);
            return sent;
        }
        if (o.length > 0) {
            if (_error.isEmpty())
                _error = cutShort ? QStringLiteral("a file being sent ended before its span")
                                  : QString::fromLocal8Bit(std::strerror(failure));
            abort();
            return sent;
        }
        _after.pop_front();
    }
    dropQueued(); // all out: no descriptor or notifier kept while idle
#endif
    return sent;
}

void DeviceStream::dropQueued() {
    _after.clear();
    _afterBytes = 0;
    if (_writable) {
        _writable->setEnabled(false);
        _writable->deleteLater();
        _writable = nullptr;
    }
#ifdef Q_OS_UNIX
    if (_sendFd >= 0) {
        ::close(_sendFd);
        _sendFd = -1;
    }
#endif
}

qint64 DeviceStream::bytesToWrite() const {
    return _pending.size() + _afterBytes + (_device ? _device->bytesToWrite() : 0);
}

void DeviceStream::finish() {
    if (_ended || _finishing)
        return;
    _finishing = true;
    const bool queued = !_after.empty();
    {
        QPointer<DeviceStream> alive(this);
        flushWrites();
        if (!alive || _ended)
            return;
    }
    // Spans still queued close the stream when the last is out.
    if (queued)
        return;
    closeSending();
}

// The closing half of finish(), once nothing is queued behind the device.
void DeviceStream::closeSending() {
    if (_ended)
        return;
    if (_draining) {
        if (_device && _device->bytesToWrite() == 0)
            shutSending();
        return;
    }
    if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data())) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            deviceGone();
        else
            socket->disconnectFromHost();
        return;
    }
    if (auto *link = qobject_cast<TcpLink *>(_device.data())) {
        if (link->state() == TcpLink::State::Closed)
            deviceGone();
        else
            link->disconnectFromHost();
        return;
    }
    if (_device)
        _device->close();
    deviceGone();
    end();
}

void DeviceStream::abort() {
    if (_ended)
        return;
    _front.clear();
    _pending.clear();
    dropQueued(); // before the socket's descriptor closes
    _deviceDone = true;
    if (_device) {
        _device->disconnect(this);
        if (auto *link = qobject_cast<TcpLink *>(_device.data()))
            link->setListener(nullptr);
        if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data()))
            socket->abort();
        else if (auto *link = qobject_cast<TcpLink *>(_device.data()))
            link->abort();
        else
            _device->close();
    }
    end();
}

void DeviceStream::finishDraining() {
#ifdef Q_OS_UNIX
    QIODevice *socket = _device.data();
    if (_ended || _finishing || connectedFd(false) < 0 || _deviceDone) {
        finish();
        return;
    }
    _finishing = true;
    _draining = true;
    _drainSince = Clock::instance().monotonicMs();
    {
        QPointer<DeviceStream> alive(this);
        flushWrites();
        if (!alive || _ended)
            return;
    }
    Timer *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    _drainTimer = timer;
    // Quiet for too long, or out of time: closed as it stands.
    connect(timer, &Timer::timeout, this, [this] { abort(); });
    timer->start(kDrainIdleMs);
    if (!qobject_cast<TcpLink *>(socket))
        connect(socket, &QIODevice::bytesWritten, this, [this] {
            if (_draining && _device && _device->bytesToWrite() == 0 && _after.empty())
                shutSending();
        });
    if (socket->bytesToWrite() == 0 && _after.empty())
        shutSending();
    drain();
#else
    finish();
#endif
}

// Ends sending once everything queued is out; the peer reads the end after
// the last byte, and its own bytes are still taken.
void DeviceStream::shutSending() {
#ifdef Q_OS_UNIX
    if (_sendingShut || _ended)
        return;
    const int fd = connectedFd(false);
    if (fd < 0)
        return;
    _sendingShut = true;
    ::shutdown(fd, SHUT_WR);
#endif
}

// Reads and drops what came while finishing; closes once the peer has
// closed, or past the drain's bounds.
void DeviceStream::drain() {
    if (_ended)
        return;
    _front.clear();
    bool came = false;
    char sink[16384];
    if (auto *link = qobject_cast<TcpLink *>(_device.data())) {
        // Read until none is left; a read finds the end too.
        for (QByteArray b = link->takeArrived(kPiece); !b.isEmpty(); b = link->takeArrived(kPiece)) {
            _drained += b.size();
            came = true;
            if (_drained > kDrainBytes)
                break;
        }
    }
    while (_device && _device->isOpen() && _device->bytesAvailable() > 0) {
        const qint64 n = _device->read(sink, sizeof sink);
        if (n <= 0)
            break;
        _drained += n;
        came = true;
    }
    if (_deviceDone) {
        end();
        return;
    }
    const qint64 spent = Clock::instance().monotonicMs() - _drainSince;
    if (_drained > kDrainBytes || spent >= kDrainMs) {
        abort();
        return;
    }
    if (came)
        if (auto *timer = qobject_cast<Timer *>(_drainTimer.data()))
            timer->start(std::min(kDrainIdleMs, kDrainMs - spent));
}

bool DeviceStream::isOpen() const {
    if (_ended || _finishing || _deviceDone || !_device)
        return false;
    if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data()))
        return socket->state() == QAbstractSocket::ConnectedState;
    if (auto *link = qobject_cast<TcpLink *>(_device.data()))
        return link->state() == TcpLink::State::Connected;
    return _device->isOpen();
}

bool DeviceStream::isSocket() const {
    return qobject_cast<QAbstractSocket *>(_device.data()) || qobject_cast<TcpLink *>(_device.data());
}

int DeviceStream::connectedFd(bool plain) const {
    if (auto *link = qobject_cast<TcpLink *>(_device.data()))
        return link->state() == TcpLink::State::Connected ? link->descriptor() : -1;
    auto *socket = qobject_cast<QAbstractSocket *>(_device.data());
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    if (plain && socket->metaObject() != &QTcpSocket::staticMetaObject)
        return -1;
    return int(socket->socketDescriptor());
}

qint64 DeviceStream::bytesTaken() const {
    const int fd = connectedFd(false);
    return fd < 0 ? -1 : socketBytesAcked(fd);
}

QString DeviceStream::peerAddress() const {
    if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data()))
        return socket->peerAddress().toString();
    if (auto *link = qobject_cast<TcpLink *>(_device.data()))
        return link->peerAddress().toString();
    return {};
}

quint16 DeviceStream::peerPort() const {
    if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data()))
        return socket->peerPort();
    if (auto *link = qobject_cast<TcpLink *>(_device.data()))
        return link->peerPort();
    return 0;
}

ForwardingStream::ForwardingStream(WireStream *inner, QObject *parent) : WireStream(parent), _inner(inner) {
    inner->setParent(this);
    if (inner->setReader(this))
        return;
    connect(inner, &WireStream::received, this, [this](const QByteArray &bytes) { inbound(bytes); });
    connect(inner, &WireStream::bytesWritten, this, [this](qint64 n) { innerWritten(n); });
    connect(inner, &WireStream::ended, this, [this] { innerEnded(); });
}

ForwardingStream::~ForwardingStream() { _inner->dropReader(this); }

void ForwardingStream::start() {
    _started = true;
    scheduleFront();
    _inner->start();
}

void ForwardingStream::scheduleFront() {
    if (_front.isEmpty() || _frontQueued)
        return;
    _frontQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        _frontQueued = false;
        if (!_started || _ended || _front.isEmpty() || _inner->isReadingHeld())
            return;
        QByteArray front = std::move(_front);
        _front.clear();
        tellReceived(front);
    }, Qt::QueuedConnection);
}

void ForwardingStream::suspend() {
    _started = false;
    _inner->suspend();
}

void ForwardingStream::unread(const QByteArray &bytes) {
    _front.prepend(bytes);
    if (_started)
        scheduleFront();
}

void ForwardingStream::deliver(const QByteArray &bytes) {
    if (_ended || bytes.isEmpty())
        return;
    if (!_front.isEmpty()) {
        QByteArray all = std::move(_front) + bytes;
        _front.clear();
        tellReceived(all);
        return;
    }
    tellReceived(bytes);
}

void ForwardingStream::emitEnded() {
    if (_ended)
        return;
    _ended = true;
    tellEnded();
}

} // namespace stelvane::web
