#include "stelvane_base/web/tcp_link.h"

#include "stelvane_base/web/send_pool.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace stelvane::web {

#ifdef Q_OS_UNIX

namespace {

QString linkErrorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

} // namespace

// A notifier that calls its link itself rather than through a connection.
class TcpLinkNotifier : public QSocketNotifier {
public:
    TcpLinkNotifier(TcpLink *link, Type type) : QSocketNotifier(qintptr(link->_fd), type, link), _link(link) {}

protected:
    bool event(QEvent *e) override {
        if (e->type() != QEvent::SockAct)
            return QSocketNotifier::event(e);
        if (type() == QSocketNotifier::Read)
            _link->readable();
        else
            _link->writable();
        return true;
    }

private:
    TcpLink *_link;
};

TcpLink::TcpLink(int descriptor, QObject *parent) : QIODevice(parent), _fd(descriptor) {
    const int flags = ::fcntl(_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(_fd, F_SETFL, flags | O_NONBLOCK);
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(_fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0) {
        _peer.setAddress(reinterpret_cast<const sockaddr *>(&peer));
        if (peer.ss_family == AF_INET)
            _peerPort = ntohs(reinterpret_cast<const sockaddr_in *>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            _peerPort = ntohs(reinterpret_cast<const sockaddr_in6 *>(&peer)->sin6_port);
    }
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    _read = new TcpLinkNotifier(this, QSocketNotifier::Read);
}

TcpLink::~TcpLink() { shut(); }

// Asks the system only while bytes may be there: a read that took less than
// it asked for left none.
qint64 TcpLink::bytesAvailable() const {
    if (_readsAside)
        return (_lane ? _pool->arrived(_lane) : 0) + QIODevice::bytesAvailable();
    int n = 0;
    if (!_mayHave || _fd < 0 || ::ioctl(_fd, FIONREAD, &n) < 0)
        n = 0;
    return _carried.size() + qint64(n) + QIODevice::bytesAvailable();
}

namespace {

// What the lane's thread read before reading came back goes first.
QByteArray takeCarried(QByteArray &carried, qint64 most) {
    if (carried.size() <= most)
        return std::exchange(carried, QByteArray());
    QByteArray got = carried.left(qsizetype(most));
    carried.remove(0, qsizetype(most));
    return got;
}

} // namespace

QByteArray TcpLink::takeArrived(qint64 most) {
    if (_fd < 0 || most <= 0)
        return {};
    if (_readsAside)
        return takeFromLane(most);
    if (!_carried.isEmpty())
        return takeCarried(_carried, most);
    // Read into one buffer of the thread's, then kept at just what came.
    thread_local char landing[65536];
    const size_t ask = size_t(std::min<qint64>(most, qint64(sizeof landing)));
    _readSinceReady = true;
    readAgain();
    for (;;) {
        const ssize_t n = ::recv(_fd, landing, ask, MSG_DONTWAIT);
        if (n > 0) {
            _mayHave = size_t(n) == ask;
            return QByteArray(landing, qsizetype(n));
        }
        _mayHave = false;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {};
        // The end, or an error: told on a later turn, after this read's caller.
        goneLater(n == 0 || errno == ECONNRESET ? QString() : linkErrorText(errno));
        return {};
    }
}

// Bytes came, or the end: a reader is told once, and readiness is watched
// again when it reads (a held reader leaves the bytes to the system).
void TcpLink::readable() {
    if (_fd < 0)
        return;
    _mayHave = true;
    if (_readsWanted && !_readsAside && _carried.isEmpty() && SendPool::threadBusy()) {
        // A busy thread leaves reading to the lane's thread, which tells
        // what came.
        moveReadsAside();
        if (_readsAside)
            return;
    }
    if (_listener) {
        // The listener reads now (a read finds the end too), or it holds
        // back: then readiness is not watched until it reads.
        QPointer<TcpLink> alive(this);
        _readSinceReady = false;
        _listener->linkReadable();
        if (alive && !_readSinceReady && _read)
            _read->setEnabled(false);
        return;
    }
    int n = 0;
    if (::ioctl(_fd, FIONREAD, &n) == 0 && n > 0) {
        _read->setEnabled(false);
        Q_EMIT readyRead();
        return;
    }
    char probe = 0;
    const ssize_t got = ::recv(_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0)
        gone({});
    else if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        gone(errno == ECONNRESET ? QString() : linkErrorText(errno));
}

void TcpLink::readAgain() {
    if (_read && _state != State::Closed && !_read->isEnabled())
        _read->setEnabled(true);
}

qint64 TcpLink::readData(char *data, qint64 maxSize) {
    if (_fd < 0)
        return -1;
    if (_readsAside || !_carried.isEmpty()) {
        const QByteArray got = _readsAside ? takeFromLane(maxSize) : takeCarried(_carried, maxSize);
        std::memcpy(data, got.constData(), size_t(got.size()));
        return got.size();
    }
    _readSinceReady = true;
    readAgain();
    if (maxSize <= 0)
        return 0;
    for (;;) {
        const ssize_t n = ::recv(_fd, data, size_t(maxSize), MSG_DONTWAIT);
        _mayHave = n == maxSize;
        if (n > 0)
            return qint64(n);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        // The end, or an error: told on a later turn, after this read's caller.
        goneLater(n == 0 || errno == ECONNRESET ? QString() : linkErrorText(errno));
        return 0;
    }
}

qint64 TcpLink::bytesToWrite() const { return _out.size() + (_lane ? _lane->waiting() : 0); }

void TcpLink::sendThrough(std::shared_ptr<SendPool> pool, bool reads) {
    if (pool && pool->threads() == 0)
        pool.reset();
    _pool = std::move(pool);
    _readsWanted = _pool && reads;
    if (_readsWanted && SendPool::threadBusy())
        moveReadsAside();
}

void TcpLink::moveReadsAside() {
    if (_readsAside || _state != State::Connected || _fd < 0)
        return;
    if (_lane ? !_pool->startReading(_lane) : !(_lane = _pool->laneFor(_fd, this, true)))
        return;
    _readsAside = true;
    // From now on only the lane's thread reads the descriptor.
    if (_read) {
        _read->setEnabled(false);
        _read->deleteLater();
        _read = nullptr;
    }
}

// The thread is calm: it reads the socket itself again, after what the
// lane's thread read. A lane that read the end keeps reading to it.
void TcpLink::bringReadsBack() {
    if (!_readsAside || !_lane || !_pool->stopReading(_lane, &_carried))
        return;
    _readsAside = false;
    _mayHave = true;
    _read = new TcpLinkNotifier(this, QSocketNotifier::Read);
    if (!_readSinceReady)
        _read->setEnabled(false); // as readable() leaves it until the reader reads
}

// What the lane's thread read; the end, or an error, once all before it was taken.
QByteArray TcpLink::takeFromLane(qint64 most) {
    _readSinceReady = true;
    if (!_lane || most <= 0)
        return {};
    int end = 0;
    QByteArray got = _pool->take(_lane, most, &end);
    if (end && !_endSeen) {
        _endSeen = true;
        goneLater(end < 0 ? QString() : linkErrorText(end));
    } else if (!end && !SendPool::threadBusy()) {
        bringReadsBack();
    }
    return got;
}

bool TcpLink::sendsIdle() const { return !_lane || _pool->idle(_lane); }

qint64 TcpLink::writeShared(const QByteArray &bytes, bool aside) {
    if (_state != State::Connected || _fd < 0 || bytes.isEmpty())
        return 0;
    // In order: behind bytes waiting here, or behind bytes with the lane.
    const bool laneBusy = _lane && _lane->waiting() > 0;
    // A lane is kept while the thread stays busy; a calm thread's write lets
    // an idle one go (a lane that reads stays, and lets its read buffer go).
    if (!aside && _lane && !laneBusy && !_readsAside && _pool->idle(_lane))
        endLane();
    else if (!aside && _lane && _readsAside)
        _pool->trim(_lane);
    if (!_pool || !_out.isEmpty() || (!aside && !laneBusy)) {
        const qint64 queuedBefore = _out.size();
        sendHere(bytes.constData(), bytes.size());
        return std::max<qint64>(0, bytes.size() - (_out.size() - queuedBefore));
    }
    if (!_lane)
        _lane = _pool->laneFor(_fd, this);
    _pool->push(_lane, bytes);
    return 0;
}

void TcpLink::laneTold(qint64 sent, int failure, bool came) {
    QPointer<TcpLink> alive(this);
    // What came is told first: a failed send ends the link after it.
    if (came && _state != State::Closed && _readSinceReady) {
        // Told once until the reader reads (a held reader takes it later itself).
        _readSinceReady = false;
        if (_listener)
            _listener->linkReadable();
        else
            Q_EMIT readyRead();
        if (!alive)
            return;
    }
    if (sent > 0 && _listener)
        _listener->linkWritten(sent);
    else if (sent > 0)
        Q_EMIT bytesWritten(sent);
    if (!alive || _state == State::Closed)
        return;
    if (failure) {
        gone(failure == EPIPE || failure == ECONNRESET ? QString() : linkErrorText(failure));
        return;
    }
    if (_state == State::Closing && _lane && !_readsAside && _pool->idle(_lane))
        endLane();
    if (_state == State::Closing && sendsIdle() && _out.isEmpty())
        gone({});
}

void TcpLink::endLane() {
    if (!_lane)
        return;
    _pool->shut(_lane);
    _lane.reset();
}

qint64 TcpLink::writeData(const char *data, qint64 size) {
    if (_state != State::Connected || _fd < 0)
        return -1;
    if (_pool && _lane && _lane->waiting() > 0) {
        writeShared(QByteArray(data, qsizetype(size)));
        return size;
    }
    return sendHere(data, size);
}

qint64 TcpLink::sendHere(const char *data, qint64 size) {
    qint64 sent = 0;
    while (_out.isEmpty() && sent < size) {
        const ssize_t n = ::send(_fd, data + sent, size_t(size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            goneLater(errno == EPIPE || errno == ECONNRESET ? QString() : linkErrorText(errno));
            return size;
        }
    }
    if (sent < size) {
        _out.append(data + sent, qsizetype(size - sent));
        if (!_write)
            _write = new TcpLinkNotifier(this, QSocketNotifier::Write);
        _write->setEnabled(true);
    }
    return size;
}

void TcpLink::writable() {
    qint64 sent = 0;
    while (!_out.isEmpty() && _fd >= 0) {
        const ssize_t n = ::send(_fd, _out.constData() + sent, size_t(_out.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            if (sent == _out.size())
                break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            gone(errno == EPIPE || errno == ECONNRESET ? QString() : linkErrorText(errno));
            return;
        }
    }
    if (sent >= _out.size())
        _out = QByteArray(); // no memory kept while nothing waits
    else
        _out.remove(0, qsizetype(sent));
    if (_out.isEmpty() && _write) {
        _write->setEnabled(false);
        _write->deleteLater();
        _write = nullptr;
    }
    QPointer<TcpLink> alive(this);
    if (sent > 0 && _listener)
        _listener->linkWritten(sent);
    else if (sent > 0)
        Q_EMIT bytesWritten(sent);
    if (alive && _out.isEmpty() && _state == State::Closing)
        gone({});
}

void TcpLink::disconnectFromHost() {
    if (_state != State::Connected)
        return;
    _state = State::Closing;
    // Bytes with the pool's threads close the link once they are out (see laneTold()).
    if (_lane && !_readsAside && _pool->idle(_lane))
        endLane();
    if (_out.isEmpty() && sendsIdle())
        gone({});
}

void TcpLink::abort() {
    shut();
    if (isOpen())
        QIODevice::close();
}

void TcpLink::goneLater(const QString &failure) {
    if (_failure.isEmpty())
        _failure = failure;
    QPointer<TcpLink> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->gone({});
    }, Qt::QueuedConnection);
}

void TcpLink::gone(const QString &failure) {
    if (_state == State::Closed)
        return;
    if (_failure.isEmpty())
        _failure = failure;
    shut();
    if (_listener)
        _listener->linkGone();
    else
        Q_EMIT disconnected();
}

void TcpLink::shut() {
    _state = State::Closed;
    _out = QByteArray();
    endLane(); // no send thread touches the descriptor after this
    // Off before the descriptor closes; freed later, as one may be signalling now.
    for (QSocketNotifier **n : {&_read, &_write})
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
}

#else

// Servers take Qt's sockets where there are no descriptors of this kind.
TcpLink::TcpLink(int descriptor, QObject *parent) : QIODevice(parent), _fd(descriptor) { _state = State::Closed; }
TcpLink::~TcpLink() = default;
qint64 TcpLink::bytesAvailable() const { return 0; }
QByteArray TcpLink::takeArrived(qint64) { return {}; }
void TcpLink::readable() {}
void TcpLink::writable() {}
void TcpLink::readAgain() {}
qint64 TcpLink::readData(char *, qint64) { return -1; }
QByteArray TcpLink::takeFromLane(qint64) { return {}; }
bool TcpLink::sendsIdle() const { return true; }
qint64 TcpLink::writeData(const char *, qint64) { return -1; }
void TcpLink::disconnectFromHost() {}
void TcpLink::abort() {}
void TcpLink::goneLater(const QString &) {}
void TcpLink::gone(const QString &) {}
void TcpLink::shut() {}

#endif

} // namespace stelvane::web
