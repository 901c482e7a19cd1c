#include "stelvane_base/web/wire_stream.h"

#include "stelvane_base/clock.h"

#include <QAbstractEventDispatcher>
#include <QAbstractSocket>
#include <QHostAddress>
#include <QIODevice>
#include <QTcpSocket>

#include <chrono>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>
#endif

namespace stelvane::web {

// Sockets with gathered writes, flushed when this thread's event loop ends a
// turn: one system call per socket and turn instead of a write notifier
// switched on and off (and an extra turn of the loop) for every message.
// A long turn (a backlog after the thread was held up) does not hold them
// to its end: before a socket's bytes are read, writes gathered longer than
// kMostHeldNs ago go out.
class WriteGatherer : public QObject {
public:
    static constexpr qint64 kMostHeldNs = 250000;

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
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, gatherer, &WriteGatherer::flushAll);
            connect(dispatcher, &QAbstractEventDispatcher::awake, gatherer, &WriteGatherer::flushAll);
        }
        return gatherer;
    }

    void add(DeviceStream *stream) {
        if (_streams.empty())
            _since = nowNs();
        _streams.emplace_back(stream);
    }

    void flushIfHeldLong() {
        if (!_streams.empty() && nowNs() - _since > kMostHeldNs)
            flushAll();
    }

    void flushAll() {
        // A slot of bytesWritten may write again (the stream comes back in a
        // later round) or delete a stream (its pointer goes null).
        while (!_streams.empty()) {
            std::vector<QPointer<DeviceStream>> round;
            round.swap(_streams);
            for (const QPointer<DeviceStream> &stream : round) {
                if (!stream)
                    continue;
                stream->_gathering = false;
                stream->flushWrites();
            }
        }
    }

private:
    std::vector<QPointer<DeviceStream>> _streams;
    qint64 _since = 0;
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
    } else {
        connect(device, &QIODevice::readChannelFinished, this, &DeviceStream::deviceGone);
        connect(device, &QIODevice::aboutToClose, this, &DeviceStream::deviceGone);
        if (!device->isOpen())
            _deviceDone = true;
    }
    // Before this socket's bytes are handled, what others gathered long ago leaves.
    if (qobject_cast<QAbstractSocket *>(device))
        connect(device, &QIODevice::readyRead, this, [] {
            if (WriteGatherer *gatherer = WriteGatherer::here())
                gatherer->flushIfHeldLong();
        });
    connect(device, &QIODevice::readyRead, this, &DeviceStream::pump);
    connect(device, &QIODevice::bytesWritten, this, &WireStream::bytesWritten);
    if (_deviceDone)
        schedulePump();
}

DeviceStream::~DeviceStream() {
    if (_device)
        _device->disconnect(this);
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
    // Copied out into a buffer of just what came, at most 64 KiB a turn: Qt
    // keeps its read block (at most 16 KiB) for the next read, since handing
    // it over makes the heap grow and shrink for every read; buffers of that
    // size are reused by the allocator; and layers above that keep the last
    // chunk of an idle connection keep no more than what came.
    if (_device && _device->isOpen() && _device->bytesAvailable() > 0) {
        const qint64 available = _device->bytesAvailable();
        const qint64 now = WriteGatherer::nowNs();
        const bool sparse = now - _lastReadNs > kSparseNs;
        _lastReadNs = now;
        QByteArray came;
        if ((sparse || available < kSmallRead) && available <= kPiece) {
            // A few bytes, or the first after a quiet spell: Qt's block is
            // taken too (read(n) of all it holds hands it over) and only what
            // came is kept, so a socket idling after its last message holds
            // no read block; a busy one still reads into the kept block.
            const QByteArray block = _device->read(available);
            came = QByteArray(block.constData(), block.size());
        } else {
            came = QByteArray(qsizetype(std::min<qint64>(available, kPiece)), Qt::Uninitialized);
            came.resize(qsizetype(std::max<qint64>(_device->read(came.data(), came.size()), 0)));
        }
        if (chunk.isEmpty())
            chunk = std::move(came);
        else
            chunk += came;
    }
    if (!chunk.isEmpty()) {
        Q_EMIT received(chunk);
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
    Q_EMIT ended();
}

void DeviceStream::write(const QByteArray &bytes) {
    if (_ended || _finishing || !_device || !_device->isOpen() || bytes.isEmpty())
        return;
    WriteGatherer *gatherer = qobject_cast<QAbstractSocket *>(_device.data()) ? WriteGatherer::here() : nullptr;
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

void DeviceStream::flushWrites() {
    if (_pending.isEmpty())
        return;
    QByteArray out = std::move(_pending);
    _pending = QByteArray();
    if (_ended || !_device || !_device->isOpen())
        return;
    qsizetype sent = 0;
#ifdef Q_OS_UNIX
    // A plain TCP socket with nothing queued in Qt takes the bytes straight
    // away; what the system does not take now queues in the socket as before.
    auto *tcp = qobject_cast<QTcpSocket *>(_device.data());
    if (tcp && tcp->metaObject() == &QTcpSocket::staticMetaObject &&
        tcp->state() == QAbstractSocket::ConnectedState && tcp->bytesToWrite() == 0) {
        const auto fd = int(tcp->socketDescriptor());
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
    if (sent > 0)
        Q_EMIT bytesWritten(qint64(sent));
}

qint64 DeviceStream::bytesToWrite() const { return _pending.size() + (_device ? _device->bytesToWrite() : 0); }

void DeviceStream::finish() {
    if (_ended || _finishing)
        return;
    _finishing = true;
    {
        QPointer<DeviceStream> alive(this);
        flushWrites();
        if (!alive || _ended)
            return;
    }
    if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data())) {
        if (socket->state() == QAbstractSocket::UnconnectedState)
            deviceGone();
        else
            socket->disconnectFromHost();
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
    _deviceDone = true;
    if (_device) {
        _device->disconnect(this);
        if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data()))
            socket->abort();
        else
            _device->close();
    }
    end();
}

void DeviceStream::finishDraining() {
#ifdef Q_OS_UNIX
    auto *socket = qobject_cast<QAbstractSocket *>(_device.data());
    if (_ended || _finishing || !socket || socket->state() != QAbstractSocket::ConnectedState ||
        socket->socketDescriptor() < 0 || _deviceDone) {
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
    connect(socket, &QIODevice::bytesWritten, this, [this] {
        if (_draining && _device && _device->bytesToWrite() == 0)
            shutSending();
    });
    if (socket->bytesToWrite() == 0)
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
    auto *socket = qobject_cast<QAbstractSocket *>(_device.data());
    if (!socket || socket->socketDescriptor() < 0)
        return;
    _sendingShut = true;
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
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
    return _device->isOpen();
}

QString DeviceStream::peerAddress() const {
    if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data()))
        return socket->peerAddress().toString();
    return {};
}

quint16 DeviceStream::peerPort() const {
    if (auto *socket = qobject_cast<QAbstractSocket *>(_device.data()))
        return socket->peerPort();
    return 0;
}

ForwardingStream::ForwardingStream(WireStream *inner, QObject *parent) : WireStream(parent), _inner(inner) {
    inner->setParent(this);
    connect(inner, &WireStream::received, this, [this](const QByteArray &bytes) { inbound(bytes); });
    connect(inner, &WireStream::bytesWritten, this, &WireStream::bytesWritten);
    connect(inner, &WireStream::ended, this, [this] { innerEnded(); });
}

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
        Q_EMIT received(front);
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
        Q_EMIT received(all);
        return;
    }
    Q_EMIT received(bytes);
}

void ForwardingStream::emitEnded() {
    if (_ended)
        return;
    _ended = true;
    Q_EMIT ended();
}

} // namespace stelvane::web
