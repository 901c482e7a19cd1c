// A call over a link that loses and delays packets: a forwarder on
// loopback stands between the two sides, which learn only its addresses.

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/testing/wait.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

class LossyLinkDevices : public SoundDevices {
public:
    QCoro::Task<gst::StreamRef> open(QVariantMap) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("lossy-%1").arg(++opened);
        stream->tracks.push_back(gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=sine freq=330 volume=0.4"));
        co_return stream;
    }
    int opened = 0;
};

// Stands for one ICE address: what reaches it from anyone else goes to
// that address, what the address sends goes back to the last sender. Sound
// packets (RTP payload type 96) are dropped at the given rate once lossy,
// and every packet is delayed by up to the jitter.
class LossyForwarder : public QObject {
public:
    LossyForwarder(QHostAddress address, quint16 port, QObject *parent)
        : QObject(parent), _address(std::move(address)), _port(port)
    {
        _socket.bind(QHostAddress::LocalHost, 0);
        connect(&_socket, &QUdpSocket::readyRead, this, [this] { forward(); });
    }
    quint16 port() const { return _socket.localPort(); }

    bool lossy = false;
    bool blackout = false; // every packet, both ways, is lost
    double loss = 0.05;
    int jitterMs = 40;
    // Sound packets lost, and forwarded, on the way to the address and
    // from it.
    int droppedToward = 0, droppedFrom = 0;
    int soundToward = 0, soundFrom = 0;

private:
    void forward()
    {
        while (_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = _socket.receiveDatagram();
            const bool fromOwner = d.senderAddress().isEqual(_address) && d.senderPort() == _port;
            if (!fromOwner) {
                _otherAddress = d.senderAddress();
                _otherPort = quint16(d.senderPort());
            }
            if (fromOwner && _otherPort == 0)
                continue;
            if (blackout)
                continue;
            const QByteArray data = d.data();
            const bool sound = data.size() > 12 && (quint8(data[0]) & 0xc0) == 0x80 && (quint8(data[1]) & 0x7f) == 96;
            if (sound)
                ++(fromOwner ? soundFrom : soundToward);
            if (lossy && sound && _random.generateDouble() < loss) {
                ++(fromOwner ? droppedFrom : droppedToward);
                continue;
            }
            const QHostAddress to = fromOwner ? _otherAddress : _address;
            const quint16 toPort = fromOwner ? _otherPort : _port;
            const int delay = lossy ? int(_random.bounded(jitterMs + 1)) : 0;
            QTimer::singleShot(delay, this, [this, data, to, toPort] { _socket.writeDatagram(data, to, toPort); });
        }
    }

    QUdpSocket _socket;
    QHostAddress _address;
    quint16 _port;
    QHostAddress _otherAddress;
    quint16 _otherPort = 0;
    QRandomGenerator _random{20240613u};
};

struct LossyLinkCall : ::testing::Test {
    void SetUp() override
    {
        gst::requireElements(gst::callElements());
        gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
        gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
        waitFor(ann.start(), 10000);
        waitFor(bob.start(), 10000);
    }
    void TearDown() override
    {
        waitFor(ann.stop(), 10000);
        waitFor(bob.stop(), 10000);
    }
    // A UDP host candidate of `from`, rewritten to a forwarder standing for
    // it, reaches the other side; any other candidate is left out.
    void cross(RtcMedia &to, const QString &person, QVariantMap candidate)
    {
        QStringList f = candidate.value("candidate").toString().split(u' ');
        if (f.size() < 8 || f[2].compare("udp", Qt::CaseInsensitive) != 0 || f[7] != u"host")
            return;
        auto *forwarder = new LossyForwarder(QHostAddress(f[4]), quint16(f[5].toUInt()), &to);
        forwarders.push_back(forwarder);
        f[5] = QString::number(forwarder->port());
        candidate.insert("candidate", f.join(u' '));
        QTimer::singleShot(0, &to, [&to, person, candidate] {
            if (RtcPeer *p = to.peer(person))
                p->addCandidate(candidate);
        });
    }
    static std::optional<double> inbound(const StatsReports &reports, const char *name)
    {
        for (const StatsReport &r : reports)
            if (r.type == u"inbound-rtp" && r.values.value("kind").toString() == u"audio" && r.values.contains(name))
                return r.values.value(name).toDouble();
        return std::nullopt;
    }
    static int expectedLossOf(RtcMedia &side, const QString &person)
    {
        for (const auto &t : side.peer(person)->connection()->transceivers())
            if (t->kind() == u"audio")
                return t->expectedLoss();
        return -1;
    }
    static int packetMsOf(RtcMedia &side, const QString &person)
    {
        for (const auto &t : side.peer(person)->connection()->transceivers())
            if (t->kind() == u"audio")
                return t->packetMs();
        return -1;
    }
    std::shared_ptr<LossyLinkDevices> devices = std::make_shared<LossyLinkDevices>();
    RtcMedia ann{devices, VoiceSettings{}};
    RtcMedia bob{devices, VoiceSettings{}};
    std::vector<LossyForwarder *> forwarders;
};

} // namespace

TEST_F(LossyLinkCall, FivePercentLossWithJitterIsConcealedAndTheEncoderPlansForIt)
{
    RtcPeer *a = ann.peerWith("bob", [this](QVariantMap c) { cross(bob, "ann", c); }, [] {});
    RtcPeer *b = bob.peerWith("ann", [this](QVariantMap c) { cross(ann, "bob", c); }, [] {});
    const QString offer = waitFor(a->makeOffer(), 20000);
    waitFor(a->takeAnswer(waitFor(b->takeOffer(offer), 20000)), 20000);
    ASSERT_TRUE(pumpUntil([&] {
        return ann.links().value("bob", PeerLink::connecting) == PeerLink::connected
            && bob.links().value("ann", PeerLink::connecting) == PeerLink::connected;
    }, 30000));
    ASSERT_TRUE(pumpUntil([&] { return inbound(waitFor(bob.peerStats("ann")), "totalSamplesDuration").value_or(0) > 0.5; }, 10000));
    // A clean link decodes without in-band error correction, which would
    // hold the sound back by the decoder's longest packet.
    EXPECT_FALSE(bob.peer("ann")->connection()->decodesWithFec());

    for (LossyForwarder *f : forwarders)
        f->lossy = true;
    // The loss reaches each encoder through the far side's reports, and
    // the correction plans for at least 15 % once any is seen.
    EXPECT_TRUE(pumpUntil([&] { return expectedLossOf(ann, "bob") >= 15 && expectedLossOf(bob, "ann") >= 15; }, 15000))
        << expectedLossOf(ann, "bob") << " " << expectedLossOf(bob, "ann");
    // Packets long enough to carry the correction while the loss lasts.
    EXPECT_TRUE(pumpUntil([&] { return packetMsOf(ann, "bob") == 20 && packetMsOf(bob, "ann") == 20; }, 15000))
        << packetMsOf(ann, "bob") << " " << packetMsOf(bob, "ann");
    // Every lost packet is filled: concealed by the decoder, or rebuilt
    // from the next packet's error correction (which the decoder counts as
    // concealment too).
    int droppedToBob = 0, soundToBob = 0;
    const auto count = [&] {
        droppedToBob = soundToBob = 0;
        // Forwarders made for Ann's side stand for Bob's addresses.
        for (LossyForwarder *f : forwarders) {
            const bool forBob = f->parent() == &ann;
            droppedToBob += forBob ? f->droppedToward : f->droppedFrom;
            soundToBob += forBob ? f->soundToward : f->soundFrom;
        }
        return droppedToBob > 20;
    };
    pumpUntil([] { return false; }, 6000);
    ASSERT_TRUE(pumpUntil(count, 20000)) << droppedToBob << " of " << soundToBob;
    // What was lost has had the jitter buffer's time to be filled.
    pumpUntil([] { return false; }, 500);
    count();

    const double concealed = inbound(waitFor(bob.peerStats("ann")), "concealedSamples").value_or(0);
    EXPECT_GE(concealed, 0.5 * 480 * droppedToBob) << concealed << "dropped " << droppedToBob << " of " << soundToBob;

    // A clean link again: back to the short packets.
    for (LossyForwarder *f : forwarders)
        f->lossy = false;
    EXPECT_TRUE(pumpUntil([&] { return packetMsOf(ann, "bob") == 10 && packetMsOf(bob, "ann") == 10; }, 20000))
        << packetMsOf(ann, "bob") << " " << packetMsOf(bob, "ann");
}

TEST_F(LossyLinkCall, ABlackoutShowsReconnectingUntilSoundComesBack)
{
    RtcPeer *a = ann.peerWith("bob", [this](QVariantMap c) { cross(bob, "ann", c); }, [] {});
    RtcPeer *b = bob.peerWith("ann", [this](QVariantMap c) { cross(ann, "bob", c); }, [] {});
    const QString offer = waitFor(a->makeOffer(), 20000);
    waitFor(a->takeAnswer(waitFor(b->takeOffer(offer), 20000)), 20000);
    const auto both = [&](PeerLink link) { return ann.links().value("bob") == link && bob.links().value("ann") == link; };
    ASSERT_TRUE(pumpUntil([&] { return both(PeerLink::connected); }, 30000));
    ASSERT_TRUE(pumpUntil([&] { return inbound(waitFor(bob.peerStats("ann")), "totalSamplesDuration").value_or(0) > 0.5; }, 10000));

    for (LossyForwarder *f : forwarders)
        f->blackout = true;
    // Sound stops: within the 3 s media time-out and a look of the watch.
    EXPECT_TRUE(pumpUntil([&] { return both(PeerLink::reconnecting); }, 5000));
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !both(PeerLink::reconnecting); }, 4000));
    // The connection itself still stands: the quiet is counted, for the
    // call to wait before it replaces the link.
    EXPECT_GE(ann.quietFor("bob").value_or(0), 3000);
    for (LossyForwarder *f : forwarders)
        f->blackout = false;
    EXPECT_TRUE(pumpUntil([&] { return both(PeerLink::connected); }, 5000));
    EXPECT_FALSE(ann.quietFor("bob"));
}
