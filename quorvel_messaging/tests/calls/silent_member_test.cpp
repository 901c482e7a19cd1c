// Three people's call on a relay on loopback, one of whom reaches the relay
// through a way that can go silent: nothing more passes either way and
// nothing is closed, as when a computer drops off the network.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;

// Passes each connection on to the relay's port until it goes silent; then
// what comes from either side is read and dropped, and new connections are
// held without being passed on.
class SilentWay : public QObject {
public:
    explicit SilentWay(quint16 to) : _to(to)
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *near = _server.nextPendingConnection()) {
                near->setParent(this);
                if (silent) {
                    connect(near, &QTcpSocket::readyRead, near, [near] { near->readAll(); });
                    continue;
                }
                auto *far = new QTcpSocket(this);
                far->connectToHost(QHostAddress::LocalHost, _to);
                pass(near, far);
                pass(far, near);
            }
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(_server.serverPort()); }
    bool silent = false;

private:
    void pass(QTcpSocket *from, QTcpSocket *to)
    {
        connect(from, &QTcpSocket::readyRead, this, [this, from, to] {
            const QByteArray bytes = from->readAll();
            if (silent)
                return;
            if (to->state() == QAbstractSocket::ConnectedState)
                to->write(bytes);
            else
                _early[to] += bytes;
        });
        connect(to, &QTcpSocket::connected, this, [this, to] { to->write(_early.take(to)); });
        connect(from, &QTcpSocket::disconnected, this, [this, to] {
            if (!silent)
                to->disconnectFromHost();
        });
    }
    QTcpServer _server;
    quint16 _to;
    QHash<QTcpSocket *, QByteArray> _early;
};

class SilentMember : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        way = std::make_unique<SilentWay>(listener->port());
        for (LiveCallApp *app : {&ann, &bob})
            app->net.connect(url);
        carol.net.connect(way->url());
        for (LiveCallApp *app : {&ann, &bob, &carol})
            app->start();
    }
    void TearDown() override {
        for (LiveCallApp *app : {&ann, &bob})
            if (app->voice)
                waitFor(app->voice->leave(), 20000);
        SpaceRoomRelay::TearDown();
    }
    // Moves the clock on in steps, letting the sockets work between them,
    // until the condition holds or the time is spent; the time it took.
    std::optional<qint64> advanceUntil(const std::function<bool()> &done, qint64 mostMs) {
        for (qint64 spent = 0; spent <= mostMs; spent += 500) {
            if (roomUntil(done, 50))
                return spent;
            clock.advance(500);
        }
        return std::nullopt;
    }

    // The relay's pings and every later timer run on this clock.
    stelvane::FakeClock clock;
    call_testing::ToneDevicesScope tones;
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    LiveCallApp carol{QStringLiteral("Carol"), tones.devices};
    std::unique_ptr<SilentWay> way;
};

TEST_F(SilentMember, OneWhoseEndGoesSilentLeavesTheOthersCallWithinTheRelaysPingWait) {
    const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                                 stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
    for (LiveCallApp *app : {&ann, &bob, &carol})
        waitFor(app->voice->join(hall), 30000);
    const QString gone = carol.net.id();
    ASSERT_TRUE(roomUntil([&] { return ann.call()->member(gone) && bob.call()->member(gone) && carol.call()->member(ann.net.id()); }, 30000));

    // Nothing of Carol's reaches the relay any more, and no leave is sent.
    way->silent = true;
    // The relay pings every 30 seconds and lets a socket go that has not
    // answered by the next ping: at most twice that.
    const auto took = advanceUntil([&] { return !ann.call()->member(gone) && !bob.call()->member(gone); }, 60000);
    ASSERT_TRUE(took) << "still in the call after the relay's ping wait";
    EXPECT_TRUE(ann.call()->member(bob.net.id()));
    EXPECT_TRUE(bob.call()->member(ann.net.id()));
}

} // namespace
} // namespace quorvel
