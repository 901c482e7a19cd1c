// Three people's call on a relay on loopback whose media crosses a lossy
// link: each candidate a person sends names a forwarder that stands for
// it, which loses and delays packets, or all of them for a while.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;
using stelvane::voice::PeerLink;

// Stands for one ICE address: what reaches it from anyone else goes to the
// address, what the address sends goes back to the last sender. Sound
// packets (payload type 96) are lost at the rate once lossy, every packet
// is delayed up to the jitter, and in a blackout everything is lost.
class LossyHop : public QObject {
public:
    LossyHop(QHostAddress address, quint16 port, QObject *parent) : QObject(parent), _address(std::move(address)), _port(port)
    {
        _socket.bind(QHostAddress::LocalHost, 0);
        connect(&_socket, &QUdpSocket::readyRead, this, [this] { forward(); });
    }
    quint16 port() const { return _socket.localPort(); }
    bool lossy = false, blackout = false;
    int dropped = 0;

private:
    void forward()
    {
        while (_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = _socket.receiveDatagram();
            const bool fromOwner = d.senderAddress().isEqual(_address) && d.senderPort() == _port;
            if (!fromOwner) {
                _other = d.senderAddress();
                _otherPort = quint16(d.senderPort());
            }
            if (blackout || (fromOwner && _otherPort == 0))
                continue;
            const QByteArray data = d.data();
            const bool sound = data.size() > 12 && (quint8(data[0]) & 0xc0) == 0x80 && (quint8(data[1]) & 0x7f) == 96;
            if (lossy && sound && _random.generateDouble() < 0.05) {
                ++dropped;
                continue;
            }
            const QHostAddress to = fromOwner ? _other : _address;
            const quint16 toPort = fromOwner ? _otherPort : _port;
            QTimer::singleShot(lossy ? int(_random.bounded(41)) : 0, this, [this, data, to, toPort] {
                _socket.writeDatagram(data, to, toPort);
            });
        }
    }
    QUdpSocket _socket;
    QHostAddress _address, _other;
    quint16 _port, _otherPort = 0;
    QRandomGenerator _random{7001u};
};

class LossyCall : public spaces_testing::SpaceRoomRelay {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                  stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
        for (LiveCallApp *app : apps()) {
            app->net.connect(url);
            Voice &v = app->start();
            // Before the call's first message: its candidates go through hops.
            QObject::connect(&v, &Voice::callChanged, &context, [this, app] {
                VoiceSession *call = app->call();
                if (!call || wrapped.contains(call))
                    return;
                wrapped.insert(call);
                call->sendPort = [this, send = call->sendPort](const QString &room, const QByteArray &bytes) {
                    send(room, throughHops(bytes));
                };
            });
        }
    }
    QByteArray throughHops(const QByteArray &sealed) {
        const QByteArray key = hall->_derive("voice key");
        const auto plain = stelvane::crypto::NetCrypto::open(key, sealed);
        if (!plain)
            return sealed;
        QVariantMap m = QJsonDocument::fromJson(*plain).object().toVariantMap();
        if (m.value("t") != "ice")
            return sealed;
        QVariantMap c = m.value("c").toMap();
        QStringList f = c.value("candidate").toString().split(u' ');
        if (f.size() < 8 || f[2].compare("udp", Qt::CaseInsensitive) != 0 || f[7] != u"host")
            return {}; // left out: no path around the hops
        auto *hop = new LossyHop(QHostAddress(f[4]), quint16(f[5].toUInt()), &context);
        hop->lossy = lossyAll;
        hop->blackout = blackoutAll;
        hops.push_back(hop);
        f[5] = QString::number(hop->port());
        c.insert("candidate", f.join(u' '));
        m.insert("c", c);
        return stelvane::crypto::NetCrypto::seal(key, QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact));
    }
    std::vector<LiveCallApp *> apps() { return {&ann, &bob, &carol}; }
    bool everyLink(PeerLink link) {
        for (LiveCallApp *a : apps())
            for (LiveCallApp *b : apps())
                if (a != b && (!a->voice->media() || a->voice->media()->links().value(b->net.id(), PeerLink::failed) != link))
                    return false;
        return true;
    }
    double concealed(LiveCallApp &at, LiveCallApp &from) {
        for (const auto &r : waitFor(at.voice->media()->peerStats(from.net.id()), 10000))
            if (r.type == u"inbound-rtp" && r.values.contains("concealedSamples"))
                return r.values.value("concealedSamples").toDouble();
        return 0;
    }

    call_testing::ToneDevicesScope tones;
    LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
    LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
    LiveCallApp carol{QStringLiteral("Carol"), tones.devices};
    std::optional<VoiceChannel> hall;
    QObject context;
    QSet<VoiceSession *> wrapped;
    std::vector<LossyHop *> hops;
    bool lossyAll = false, blackoutAll = false; // for hops made later too
};

TEST_F(LossyCall, LossWithJitterIsConcealedAndABlackoutShowsReconnectingUntilItEnds) {
    for (LiveCallApp *app : apps())
        waitFor(app->voice->join(*hall), 30000);
    ASSERT_TRUE(roomUntil([&] { return everyLink(PeerLink::connected); }, 30000));
    ASSERT_FALSE(hops.empty());

    // 5 % of the sound lost and up to 40 ms of jitter: every lost packet
    // is filled at every receiver.
    lossyAll = true;
    for (LossyHop *h : hops)
        h->lossy = true;
    roomUntil([] { return false; }, 6000);
    int dropped = 0;
    for (LossyHop *h : hops)
        dropped += h->dropped;
    ASSERT_GT(dropped, 30);
    double filled = 0;
    for (LiveCallApp *a : apps())
        for (LiveCallApp *b : apps())
            if (a != b) {
                const double n = concealed(*a, *b);
                EXPECT_GT(n, 0) << a->net.name.toStdString() << " from " << b->net.name.toStdString();
                filled += n;
            }
    EXPECT_GE(filled, 0.5 * 480 * dropped);

    // A blackout of 20 s: reconnecting shows while it lasts, and the call
    // is whole again within 5 s of its end.
    lossyAll = false;
    blackoutAll = true;
    for (LossyHop *h : hops) {
        h->lossy = false;
        h->blackout = true;
    }
    QElapsedTimer dark;
    dark.start();
    EXPECT_TRUE(roomUntil([&] { return everyLink(PeerLink::reconnecting); }, 5000));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !everyLink(PeerLink::reconnecting); }, int(20000 - dark.elapsed())));
    blackoutAll = false;
    for (LossyHop *h : hops)
        h->blackout = false;
    EXPECT_TRUE(roomUntil([&] { return everyLink(PeerLink::connected); }, 5000));
    for (LiveCallApp *app : apps()) {
        EXPECT_TRUE(app->call() && app->call()->connected);
        waitFor(app->voice->leave(), 20000);
    }
}

} // namespace
} // namespace quorvel
