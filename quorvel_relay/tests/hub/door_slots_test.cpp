#include "relay_fixture.h"

#include "stelvane_base/testing/wait.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <vector>

namespace quorvel::relay::testing {
namespace {

// Connections that keep request heads half-sent: a header line now and then,
// and a new connection soon after one is closed.
class HeadTrickle : public QObject {
public:
    HeadTrickle(quint16 port, const std::vector<QString> &from) : _port(port)
    {
        for (const QString &address : from) {
            _sockets.push_back(std::make_unique<QTcpSocket>());
            _from.push_back(address);
            open(_sockets.size() - 1);
        }
        connect(&_drip, &QTimer::timeout, this, [this] {
            for (auto &s : _sockets)
                if (s->state() == QAbstractSocket::ConnectedState)
                    s->write("x-k: v\r\n");
        });
        _drip.start(1000);
    }

private:
    void open(std::size_t i)
    {
        auto &s = _sockets[i];
        s = std::make_unique<QTcpSocket>();
        QTcpSocket *raw = s.get();
        raw->bind(QHostAddress(_from[i]), 0);
        connect(raw, &QTcpSocket::connected, this, [raw] { raw->write("GET /hub HTTP/1.1\r\nHost: a\r\n"); });
        connect(raw, &QTcpSocket::disconnected, this, [this, i] { again(i); });
        connect(raw, &QTcpSocket::errorOccurred, this, [this, i, raw] {
            if (raw->state() == QAbstractSocket::UnconnectedState)
                again(i);
        });
        raw->connectToHost(QHostAddress::LocalHost, _port);
    }
    void again(std::size_t i)
    {
        QTimer::singleShot(500, this, [this, i] {
            _sockets[i].release()->deleteLater();
            open(i);
        });
    }

    quint16 _port;
    std::vector<std::unique_ptr<QTcpSocket>> _sockets;
    std::vector<QString> _from;
    QTimer _drip;
};

// One whole request from the address; whether its answer came within the bound.
bool answeredWithin(quint16 port, const QString &from, int boundMs)
{
    QTcpSocket s;
    s.bind(QHostAddress(from), 0);
    s.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    bool sent = false;
    return stelvane::testing::pumpUntil(
        [&] {
            if (!sent && s.state() == QAbstractSocket::ConnectedState) {
                s.write("GET /nothing HTTP/1.1\r\nHost: a\r\n\r\n");
                sent = true;
            }
            got += s.readAll();
            return got.startsWith("HTTP/1.1 404");
        },
        boundMs);
}

// 600 heads kept up from one device, or 8 each from 75 places, against 512
// slots: a good client still gets in every time, within a second.
TEST_F(RelayTest, HalfSentHeadsDoNotShutTheDoor)
{
    struct Case {
        const char *name;
        std::vector<QString> trickle;
        QString good;
    };
    std::vector<QString> oneDevice(600, QStringLiteral("127.0.0.1"));
    std::vector<QString> manyPlaces;
    for (int place = 1; place <= 75; ++place)
        for (int i = 0; i < 8; ++i)
            manyPlaces.push_back(QStringLiteral("127.0.1.%1").arg(place));
    const std::vector<Case> cases = {
        {"one device", oneDevice, QStringLiteral("127.0.0.1")},
        {"many places, good client from this device", manyPlaces, QStringLiteral("127.0.0.1")},
        {"many places, good client from a new one", manyPlaces, QStringLiteral("127.0.2.1")},
    };
    for (const Case &c : cases) {
        startRelay();
        const quint16 port = listener->port();
        HeadTrickle trickle(port, c.trickle);
        ASSERT_TRUE(waitUntil([&] { return listener->connectionCount() >= 440; }, 20000)) << c.name;
        stelvane::testing::staysFalse([] { return false; }, 1000); // past the first rush
        for (int attempt = 0; attempt < 10; ++attempt)
            EXPECT_TRUE(answeredWithin(port, c.good, 1000)) << c.name << ", attempt " << attempt;
    }
}

} // namespace
} // namespace quorvel::relay::testing
