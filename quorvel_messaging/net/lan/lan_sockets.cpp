/*
 * Moves local-network traffic over Qt sockets: beacons as UDP datagrams, links as TCP streams cut
 * into frames. Heard beacons pass from the socket through a rate window to a callback. Accepted
 * and dialled sockets both end in a LanWire, which queues whole frames until its reader takes
 * them. LanWire and LanAir set a closed flag once and ignore signals that come later. LanAir hears
 * and LanDoor accepts only after open(), which LanSockets calls before handing either out.
 */
#include "quorvel_messaging/net/lan/lan_sockets.h"

#include "quorvel_messaging/net/carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>

namespace quorvel::lan {

namespace {

constexpr int kDatagramsPerTick = 50;
constexpr int kTickMs = 100;

// Beacons never leave the local network.
void oneHop(QAbstractSocket *socket)
{
    // There is no descriptor until the socket is bound, so callers bind first.
    const int fd = int(socket->socketDescriptor());
    if (fd < 0)
        return;
    const int ttl = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
}

QString addressText(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

LanWire::LanWire(QTcpSocket *socket, QString address) : _socket(socket), _address(std::move(address))
{
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &LanWire::readSome);
    connect(socket, &QTcpSocket::disconnected, this, &LanWire::close);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { close(); });
    // Bytes or a disconnect that came before the signals were connected are not announced again,
    // so both are checked by hand. Reading goes first to keep early frames.
    if (socket->bytesAvailable() > 0)
        readSome();
    if (socket->state() != QAbstractSocket::ConnectedState)
        close();
}

LanWire::~LanWire() = default;

void LanWire::readSome()
{
    if (_closed || !_socket)
        return;
    const QByteArray bytes = _socket->readAll();
    const QList<QByteArray> frames = _framer.add(bytes);
    for (const QByteArray &f : frames)
        _frames.push_back(f);
    if (!frames.isEmpty())
        Q_EMIT changed();
    // Checked after queueing, so frames completed before an overlong length still reach the
    // reader.
    if (_framer.broken())
        close();
}

void LanWire::send(const QByteArray &frame)
{
    if (_closed || !_socket)
        return;
    if (_socket->write(LanFramer::wrap(frame)) < 0)
        close();
}

// Queued frames are returned at once, closed or not, so a closed wire is emptied before it yields
// none. Otherwise the coroutine sleeps until changed() or the deadline wakes it, then looks at the
// queue again. With two readers, one frame could wake both and leave one with none.
QCoro::Task<std::optional<QByteArray>> LanWire::next(qint64 ms)
{
    if (_frames.empty() && !_closed) {
        stelvane::web::Latch latch;
        connect(this, &LanWire::changed, &latch, &stelvane::web::Latch::wake);
        if (ms > 0) {
            stelvane::Timer *deadline = stelvane::Clock::instance().createTimer(&latch);
            deadline->setSingleShot(true);
            connect(deadline, &stelvane::Timer::timeout, &latch, &stelvane::web::Latch::wake);
            deadline->start(ms);
        }
        auto waiting = latch.wait();
        co_await std::move(waiting);
    }
    if (_frames.empty())
        co_return std::nullopt;
    QByteArray frame = std::move(_frames.front());
    _frames.pop_front();
    co_return frame;
}

void LanWire::close()
{
    if (_closed)
        return;
    _closed = true;
    // Frames already read stay for the reader; the socket goes.
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        // close() can run inside one of the socket's own signals, so deletion waits for the event
        // loop.
        _socket->deleteLater();
        _socket = nullptr;
    }
    // Wakes a reader in next(), which without a deadline would otherwise sleep for good.
    Q_EMIT changed();
}

WirePtr holdWire(LanWire *wire)
{
    return WirePtr(wire, [](LanWire *w) {
        w->close();
        w->deleteLater();
    });
}

LanAir::LanAir(const LanGroundSettings &settings, Heard heard, std::function<void()> gone)
    : _settings(settings), _heard(std::move(heard)), _gone(std::move(gone))
{
}

LanAir::~LanAir()
{
    close();
}

void LanAir::open()
{
    _socket = new QUdpSocket(this);
    if (!_socket->bind(QHostAddress::AnyIPv4, _settings.hearPort,
                       QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw CarrierError(_socket->errorString());
    oneHop(_socket);
    _tick = stelvane::Clock::instance().createTimer(this);
    // Each tick opens a new window and drains again, because Qt holds back readyRead while
    // datagrams stay unread. Of 120 datagrams arriving together in a fresh window, 50 are read at
    // once, 50 at the next tick and 20 at the one after.
    connect(_tick, &stelvane::Timer::timeout, this, [this] {
        _window = 0;
        if (!_closed)
            drain();
    });
    _tick->start(kTickMs);
    connect(_socket, &QUdpSocket::readyRead, this, &LanAir::drain);
    connect(_socket, &QUdpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { lost(); });
    connect(_socket, &QUdpSocket::disconnected, this, &LanAir::lost);
}

void LanAir::drain()
{
    // The rest waits in the system until the next tick.
    while (!_closed && _socket && _window < kDatagramsPerTick && _socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = _socket->receiveDatagram();
        ++_window;
        if (d.isValid() && _heard)
            _heard(d.data(), addressText(d.senderAddress()));
    }
}

// Reports a socket failure, not the owner's close(): both set the flag, so _gone is called at most
// once and not after a close().
void LanAir::lost()
{
    if (_closed)
        return;
    _closed = true;
    if (_tick)
        _tick->stop();
    if (_gone)
        _gone();
}

bool LanAir::say(const QString &local, const QByteArray &bytes)
{
    if (_closed)
        return false;
    // Binding a fresh socket to the local address makes that address the datagram's source, which
    // the hearing side passes on as the sender.
    QUdpSocket out;
    if (!out.bind(QHostAddress(local), 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return false;
    oneHop(&out);
    const int on = 1;
    ::setsockopt(int(out.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    bool said = false;
    for (const QString &target : everyone(local)) {
        const QHostAddress to(target);
        if (to.isNull())
            return false;
        // The write stands left of ||, so it runs for each port even after one has succeeded. An
        // empty payload writes 0 bytes and does not count as said.
        for (quint16 port : _settings.sayPorts)
            said = out.writeDatagram(bytes, to, port) >= 1 || said;
    }
    out.close();
    return said;
}

QStringList LanAir::everyone(const QString &local) const
{
    if (_settings.targets)
        return *_settings.targets;
    return {local.left(local.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".255"),
            QStringLiteral("255.255.255.255")};
}

void LanAir::close()
{
    const bool was = _closed;
    _closed = true;
    if (_tick)
        _tick->stop();
    if (_socket) {
        _socket->disconnect(this);
        _socket->close();
    }
    Q_UNUSED(was); // the platform's broadcast hook has nothing to do on this build
}

LanDoor::LanDoor(std::function<void(WirePtr)> onWire) : _onWire(std::move(onWire)) {}

LanDoor::~LanDoor()
{
    close();
}

void LanDoor::open()
{
    _server = new QTcpServer(this);
    // Port 0 lets the system choose, so port() has a value only after this.
    if (!_server->listen(QHostAddress::AnyIPv4, 0))
        throw CarrierError(_server->errorString());
    connect(_server, &QTcpServer::newConnection, this, [this] {
        while (_server && _server->hasPendingConnections()) {
            QTcpSocket *socket = _server->nextPendingConnection();
            const QHostAddress peer = socket->peerAddress();
            if (peer.isNull()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // The wire takes the socket from the server as its own child, so it can outlive the
            // door. Unless _onWire keeps the pointer, the connection closes here.
            auto wire = holdWire(new LanWire(socket, addressText(peer)));
            if (_onWire)
                _onWire(std::move(wire));
        }
    });
}

quint16 LanDoor::port() const
{
    return _server ? _server->serverPort() : 0;
}

void LanDoor::close()
{
    if (_server)
        _server->close();
}

LanSockets::LanSockets(LanGroundSettings settings) : _settings(std::move(settings)) {}

QStringList LanSockets::addresses() const
{
    if (_settings.addresses)
        return *_settings.addresses;
    QStringList out;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = addressText(a);
        if (isLanAddress(text) && !out.contains(text))
            out << text;
    }
    return out;
}

bool LanSockets::isLocal(const QString &address) const
{
    if (_settings.loopback && address.startsWith(QLatin1String("127.")) && LanWords::addressBytes(address))
        return true;
    return isLanAddress(address);
}

bool LanSockets::sameNet(const QString &a, const QString &b) const
{
    if (_settings.loopback && a.startsWith(QLatin1String("127.")) && b.startsWith(QLatin1String("127.")))
        return isLocal(a) && isLocal(b);
    return lan::sameNet(a, b);
}

std::unique_ptr<LanAir> LanSockets::air(LanAir::Heard heard, std::function<void()> gone) const
{
    auto air = std::make_unique<LanAir>(_settings, std::move(heard), std::move(gone));
    air->open();
    return air;
}

std::unique_ptr<LanDoor> LanSockets::door(std::function<void(WirePtr)> onWire) const
{
    auto door = std::make_unique<LanDoor>(std::move(onWire));
    door->open();
    return door;
}

QCoro::Task<WirePtr> LanSockets::dial(QString address, quint16 port, qint64 timeoutMs) const
{
    // Has no parent until a LanWire adopts it, so the failure path must delete it. The guard
    // notices if it is destroyed while the coroutine is suspended.
    auto *socket = new QTcpSocket;
    QPointer<QTcpSocket> guard(socket);
    {
        stelvane::web::Latch latch;
        stelvane::Timer *deadline = stelvane::Clock::instance().createTimer(&latch);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &stelvane::Timer::timeout, &latch, &stelvane::web::Latch::wake);
        QObject::connect(socket, &QAbstractSocket::connected, &latch, &stelvane::web::Latch::wake);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &latch,
                         [&latch](QAbstractSocket::SocketError) { latch.wake(); });
        deadline->start(timeoutMs);
        // Begins after the latch is connected, so that an early failure is not missed.
        // QHostAddress takes numeric addresses; names are not looked up.
        socket->connectToHost(QHostAddress(address), port);
        auto waiting = latch.wait();
        co_await std::move(waiting);
        if (guard)
            socket->disconnect(&latch);
    }
    // Connection, error and deadline wake the same latch, so the outcome is read from the socket:
    // one still connecting at the deadline counts as failed.
    if (!guard || socket->state() != QAbstractSocket::ConnectedState) {
        if (guard) {
            socket->abort();
            socket->deleteLater();
        }
        throw CarrierError(QStringLiteral("no connection to that device"));
    }
    co_return holdWire(new LanWire(socket, address));
}

std::unique_ptr<LanSockets> makeLanGround()
{
    return std::make_unique<LanSockets>(LanGroundSettings{});
}

} // namespace quorvel::lan
