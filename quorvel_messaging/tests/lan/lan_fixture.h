#pragma once

// Loopback grounds, quick timings and a hand-driven end of the link wire.

#include "quorvel_messaging/net/lan/lan_carrier.h"
#include "quorvel_messaging/net/lan/lan_words.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>

#include <memory>

namespace quorvel::lan::testing {

inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Beacons heard on one port and said to the given ones, all on 127.0.0.1.
inline std::unique_ptr<LanSockets> loopbackGround(quint16 hear, QList<quint16> say)
{
    LanGroundSettings s;
    s.hearPort = hear;
    s.sayPorts = std::move(say);
    s.addresses = QStringList{QStringLiteral("127.0.0.1")};
    s.targets = QStringList{QStringLiteral("127.0.0.1")};
    s.loopback = true;
    return std::make_unique<LanSockets>(s);
}

inline LanPolicy quickPolicy()
{
    LanPolicy p;
    p.beatEvery = 200;
    p.meetAfter = 400;
    return p;
}

inline QString newLanId()
{
    return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::randomBytes(16));
}

// The far end of a link wire, driven by hand.
struct RawWire {
    QTcpSocket socket;
    LanFramer framer;
    QList<QByteArray> frames;

    // from: the loopback address the wire comes from; 127.0.0.1 when none.
    bool dial(quint16 port, const QString &from = {})
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { frames += framer.add(socket.readAll()); });
        if (!from.isEmpty() && !socket.bind(QHostAddress(from)))
            return false;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    void send(const QByteArray &frame)
    {
        socket.write(LanFramer::wrap(frame));
        socket.flush();
    }
    // The next frame within ms, or none when the other side closed first.
    std::optional<QByteArray> next(int ms = 5000)
    {
        stelvane::testing::pumpUntil(
            [&] { return !frames.isEmpty() || socket.state() != QAbstractSocket::ConnectedState; }, ms);
        if (frames.isEmpty())
            return std::nullopt;
        return frames.takeFirst();
    }
    bool closedWithin(int ms)
    {
        return stelvane::testing::pumpUntil([&] { return socket.state() != QAbstractSocket::ConnectedState; }, ms);
    }
};

} // namespace quorvel::lan::testing
