#pragma once

// The local network's sockets: the list of own private addresses, the
// beacon socket (UDP), the door other devices dial (TCP server), dialling,
// and a link's wire of length-prefixed frames.

#include "quorvel_messaging/net/lan/lan_words.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace stelvane {
class Timer;
}

namespace quorvel::lan {

// Where beacons go and what counts as the local network. The defaults are
// the product's; tests point them at loopback and free ports.
struct LanGroundSettings {
    quint16 hearPort = 16963;          // the port beacons are heard on
    QList<quint16> sayPorts{16963};    // the ports beacons are said to
    std::optional<QStringList> addresses; // fixed own addresses instead of the interfaces'
    std::optional<QStringList> targets;   // fixed beacon targets instead of the broadcast pair
    bool loopback = false;                // 127.x counts as one local network
};

// One TCP connection carrying frames. The frames have one reader.
class LanWire : public QObject {
    Q_OBJECT
public:
    LanWire(QTcpSocket *socket, QString address);
    ~LanWire() override;

    const QString &address() const { return _address; }
    bool isClosed() const { return _closed; }
    // Frames and writes the bytes; nothing once closed.
    void send(const QByteArray &frame);
    // The next whole frame; none when the wire closed or ms passed (ms <= 0: no limit).
    QCoro::Task<std::optional<QByteArray>> next(qint64 ms);
    // Only the first call acts.
    void close();

Q_SIGNALS:
    void changed();

private:
    void readSome();

    QPointer<QTcpSocket> _socket;
    QString _address;
    LanFramer _framer;
    std::deque<QByteArray> _frames;
    bool _closed = false;
};

using WirePtr = std::shared_ptr<LanWire>;
// Wires are QObjects: the last owner lets the event loop delete them.
WirePtr holdWire(LanWire *wire);

// The beacon socket: hears datagrams on the hear port, at most 50 in 100 ms.
class LanAir : public QObject {
    Q_OBJECT
public:
    using Heard = std::function<void(const QByteArray &bytes, const QString &from)>;
    LanAir(const LanGroundSettings &settings, Heard heard, std::function<void()> gone);
    ~LanAir() override;

    // Throws CarrierError when the port cannot be bound.
    void open();
    // Says the bytes from the local address to every target; whether one went out.
    bool say(const QString &local, const QByteArray &bytes);
    QStringList everyone(const QString &local) const;
    void close();
    bool isClosed() const { return _closed; }

private:
    void drain();
    void lost();

    LanGroundSettings _settings;
    Heard _heard;
    std::function<void()> _gone;
    QUdpSocket *_socket = nullptr;
    stelvane::Timer *_tick = nullptr;
    int _window = 0;
    bool _closed = false;
};

// The TCP door: every accepted connection becomes a wire.
class LanDoor : public QObject {
    Q_OBJECT
public:
    explicit LanDoor(std::function<void(WirePtr)> onWire);
    ~LanDoor() override;
    // Throws CarrierError when no port can be had.
    void open();
    quint16 port() const;
    void close();

private:
    std::function<void(WirePtr)> _onWire;
    QTcpServer *_server = nullptr;
};

class LanSockets {
public:
    explicit LanSockets(LanGroundSettings settings = {});

    const LanGroundSettings &settings() const { return _settings; }
    // Own private IPv4 addresses, in the order found, without repeats.
    QStringList addresses() const;
    // An address of the local network, and two addresses on one network.
    bool isLocal(const QString &address) const;
    bool sameNet(const QString &a, const QString &b) const;

    std::unique_ptr<LanAir> air(LanAir::Heard heard, std::function<void()> gone) const;
    std::unique_ptr<LanDoor> door(std::function<void(WirePtr)> onWire) const;
    // A wire to the address and port; throws CarrierError when none is made in time.
    QCoro::Task<WirePtr> dial(QString address, quint16 port, qint64 timeoutMs) const;

private:
    LanGroundSettings _settings;
};

// The product's sockets, on port 16963.
std::unique_ptr<LanSockets> makeLanGround();

} // namespace quorvel::lan
