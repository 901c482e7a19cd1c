#include "stelvane_voice/gst/frame_hub.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/testing/wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Test sources in place of the machine's microphone and camera.
class LoopbackDevices : public SoundDevices {
public:
    QString tone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
    QCoro::Task<gst::StreamRef> open(QVariantMap constraints) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("stream-%1").arg(++opened);
        if (SoundDevices::wantsAudio(constraints))
            stream->tracks.push_back(gst::LocalTrack::open(QStringLiteral("audio"), tone));
        if (constraints.value(QStringLiteral("video")).typeId() == QMetaType::QVariantMap)
            stream->tracks.push_back(gst::LocalTrack::open(
                QStringLiteral("video"), QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=15/1")));
        co_return stream;
    }
    int opened = 0;
};

// Call messages between two people, as JSON text, delivered on a later
// turn of the event loop like a relay room would.
struct LoopbackCall {
    std::shared_ptr<LoopbackDevices> devices = std::make_shared<LoopbackDevices>();
    RtcMedia alice{devices, VoiceSettings{}};
    RtcMedia bob{devices, VoiceSettings{}};
    QStringList wire; // every message sent, for checks

    LoopbackCall()
    {
        gst::requireElements(gst::callElements());
        gst::PeerConnection::setPlaybackSinks({QStringLiteral("appsink"), QStringLiteral("appsink")});
        // ICE gathers and checks 127.0.0.1 alone: no packet leaves loopback.
        gst::PeerConnection::setLocalAddresses({QStringLiteral("127.0.0.1")});
    }

    RtcMedia &side(const QString &who) { return who == u"alice" ? alice : bob; }

    void send(const QString &from, QVariantMap message)
    {
        const QString text = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact));
        wire << text;
        QTimer::singleShot(0, &side(from), [this, from, text] { deliver(from, text); });
    }

    RtcPeer *peerOf(const QString &me, const QString &other)
    {
        return side(me).peerWith(
            other, [this, me, other](QVariantMap c) { send(me, {{"t", "ice"}, {"to", other}, {"c", c}}); }, [] {});
    }

    void deliver(const QString &from, const QString &text)
    {
        const QVariantMap m = QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap();
        const QString to = m.value("to").toString();
        const QString t = m.value("t").toString();
        RtcPeer *p = peerOf(to, from);
        if (t == u"ice") {
            p->addCandidate(m.value("c").toMap());
        } else if (t == u"offer") {
            auto answering = [](LoopbackCall *call, RtcPeer *peer, QString sdp, QString who, QString back) -> QCoro::Task<void> {
                QString answer = co_await peer->takeOffer(sdp);
                call->send(who, {{"t", "answer"}, {"to", back}, {"sdp", answer}});
            };
            auto running = answering(this, p, m.value("sdp").toString(), to, from);
            tasks.push_back(std::move(running));
        } else if (t == u"answer") {
            auto taking = p->takeAnswer(m.value("sdp").toString());
            tasks.push_back(std::move(taking));
        }
    }

    QCoro::Task<void> offer(QString from, QString to)
    {
        RtcPeer *p = peerOf(from, to);
        QString sdp = co_await p->makeOffer();
        send(from, {{"t", "offer"}, {"to", to}, {"sdp", sdp}, {"j", "0123456789abcdef"}});
    }

    std::vector<QCoro::Task<void>> tasks;
};

qint64 heardBuffers(RtcMedia &side, const QString &person)
{
    RtcPeer *p = side.peer(person);
    return p && !p->heardAudio().empty() ? p->heardAudio().front()->buffers() : 0;
}

double farLevel(RtcMedia &side, const QString &person)
{
    const StatsReports reports = waitFor(side.peerStats(person), 10000);
    double level = 0;
    for (const StatsReport &r : reports)
        if (r.type == u"inbound-rtp" && r.values.value("kind").toString() == u"audio")
            level = std::max(level, r.values.value("audioLevel").toDouble());
    return level;
}

} // namespace

TEST(CallLoopback, TwoPeersConnectHearEachOtherAndHangUpClean)
{
    {
        LoopbackCall call;
        waitFor(call.alice.start(), 10000);
        waitFor(call.bob.start(), 10000);
        waitFor(call.offer(QStringLiteral("alice"), QStringLiteral("bob")), 20000);

        const auto sent = std::find_if(call.wire.begin(), call.wire.end(), [](const QString &w) { return w.contains("\"t\":\"offer\""); });
        ASSERT_NE(sent, call.wire.end());
        const QString offer = *sent;
        EXPECT_TRUE(offer.contains(QStringLiteral("maxaveragebitrate=510000;maxplaybackrate=48000;cbr=1;usedtx=0"))) << offer.toStdString();

        ASSERT_TRUE(pumpUntil([&] {
            return call.alice.links().value("bob", PeerLink::connecting) == PeerLink::connected
                && call.bob.links().value("alice", PeerLink::connecting) == PeerLink::connected;
        }, 30000)) << call.wire.join("\n").left(3000).toStdString();
        // Neither side asks the local network's router for ports over UPnP.
        EXPECT_FALSE(call.alice.peer("bob")->connection()->asksUpnp());
        EXPECT_FALSE(call.bob.peer("alice")->connection()->asksUpnp());
        // Candidates went as call messages, each naming its section by mid.
        const auto ice = std::find_if(call.wire.begin(), call.wire.end(), [](const QString &w) { return w.contains("\"t\":\"ice\""); });
        ASSERT_NE(ice, call.wire.end());
        EXPECT_TRUE(ice->contains("\"sdpMid\":\"audio0\"") || ice->contains("\"sdpMid\":\"video1\"")) << ice->toStdString();

        // The far side hears the tone and knows which track carries it.
        ASSERT_TRUE(pumpUntil([&] { return farLevel(call.bob, "alice") > 0.05; }, 20000));
        // The track is named from the main loop, a moment after the first sound.
        EXPECT_TRUE(pumpUntil([&] { return call.bob.voiceTracks().contains("alice"); }, 10000));

        // The link's round trip, as the level reading rates links by it.
        EXPECT_TRUE(pumpUntil([&] { return levels::roundTrip(waitFor(call.bob.peerStats("alice"), 10000)).has_value(); }, 20000));

        // Deafened, nobody is heard; undeafened, only people not silenced.
        const gst::TrackRef heard = call.bob.peer("alice")->heardAudio().front();
        call.bob.setDeafened(true);
        EXPECT_FALSE(heard->enabled());
        call.bob.setPeerMuted("alice", true);
        call.bob.setDeafened(false);
        EXPECT_FALSE(heard->enabled());
        call.bob.setPeerMuted("alice", false);
        EXPECT_TRUE(heard->enabled());

        // A microphone replaced mid-call keeps the sound coming.
        call.devices->tone = QStringLiteral("audiotestsrc is-live=true wave=square freq=220 volume=0.3");
        auto swapped = waitFor(call.devices->open({{"audio", true}}));
        auto *sender = call.alice.peer("bob")->connection()->transceivers().front().get();
        ASSERT_EQ(sender->kind(), QStringLiteral("audio"));
        sender->replaceTrack(swapped->first("audio"));
        call.alice.micStream()->stopAll();
        const qint64 mark = heardBuffers(call.bob, "alice");
        EXPECT_TRUE(pumpUntil([&] { return heardBuffers(call.bob, "alice") > mark + 20; }, 20000));

        // The camera goes on the video sender and reaches bob as a view.
        waitFor(call.alice.setVideo(true), 10000);
        ASSERT_TRUE(pumpUntil([&] {
            auto view = call.bob.remoteViews().value("alice");
            return view && view->first("video") && view->first("video")->buffers() > 5;
        }, 30000));
        {
            // Drawn at bob's: the pictures reach his UI thread whole, in their sent size.
            auto hub = call.bob.remoteViews().value("alice")->first("video")->frameHub();
            EXPECT_TRUE(pumpUntil([&] { return hub->size() == QSize(320, 240) && hub->delivered() > 2; }, 20000));
        }

        QPointer<gst::PeerConnection> aliceLink = call.alice.peer("bob")->connection();
        // Scaled down step by step mid-call (a call growing), the picture
        // keeps coming, also where a size is no longer the capture's shape.
        const auto frames = [&] { return call.bob.remoteViews().value("alice")->first("video")->buffers(); };
        gst::Transceiver *video = call.alice.peer("bob")->connection()->transceivers().back().get();
        for (double scale : {1.5, 2.0, 3.0}) {
            gst::SendParameters p = video->parameters();
            p.encodings.front().scaleResolutionDownBy = scale;
            video->setParameters(p);
            const qint64 seen = frames();
            EXPECT_TRUE(pumpUntil([&] { return frames() > seen + 10; }, 20000)) << "scaled by " << scale;
        }

        waitFor(call.alice.stop(), 10000);
        EXPECT_TRUE(aliceLink.isNull()); // closed and deleted with its peer
        waitFor(call.bob.stop(), 10000);
        swapped->stopAll();
        EXPECT_TRUE(call.alice.links().isEmpty());
        EXPECT_TRUE(call.bob.remoteViews().isEmpty());
    }
    // Every pipeline (captures, encoders, connections) is freed once the
    // call and its streams are gone.
    EXPECT_TRUE(pumpUntil([&] { return gst::livePipelineNames().isEmpty(); }, 10000))
        << gst::livePipelineNames().join(", ").toStdString() << " left";
}
