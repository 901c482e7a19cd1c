/*
 * Runs the capture path of SoundDevices with generated tones in place of sound hardware. One test
 * links two RtcMedia objects with echo cancelling on and then off, checks which elements the
 * microphones were built from, and asks the stats whether sound still arrives. The other opens
 * streams directly and compares levels when the reference is silent, the same as the microphone,
 * or impossible to open.
 */
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/testing/wait.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// The real microphone path with test sources at its seams: a tone for the
// microphone and another for what the machine plays.
class EchoTestDevices : public SoundDevices {
public:
    // is-live makes the source run in real time, as a microphone does. Its 440 Hz differs from the
    // 1250 Hz played, so the canceller has no copy of it to remove.
    QString microphoneSource(const QString &) override { return QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5"); }
    QString playbackMonitor() override { return QStringLiteral("audiotestsrc is-live=true wave=sine freq=1250 volume=0.3"); }
};

// Two people in one process; call messages cross on a later turn.
struct EchoCall {
    // Declared first because alice and bob are built from it, and members are built in order of
    // declaration.
    std::shared_ptr<EchoTestDevices> devices = std::make_shared<EchoTestDevices>();
    RtcMedia alice, bob;
    std::vector<QCoro::Task<void>> tasks;

    explicit EchoCall(bool echo) : alice(devices, settings(echo)), bob(devices, settings(echo)) {}
    static VoiceSettings settings(bool echo)
    {
        VoiceSettings s;
        s.echo = echo;
        return s;
    }
    RtcMedia &side(const QString &who) { return who == u"alice" ? alice : bob; }
    RtcPeer *peerOf(const QString &me, const QString &other)
    {
        return side(me).peerWith(other, [this, me, other](QVariantMap c) {
            // Sent with the names swapped: a candidate of alice's peer for bob goes to
            // peerOf("bob", "alice"). With the receiving side as context, Qt drops the call if
            // that side is gone by then.
            QTimer::singleShot(0, &side(other), [this, me, other, c] { peerOf(other, me)->addCandidate(c); });
        }, [] {});
    }
    QCoro::Task<void> connect()
    {
        const QString offer = co_await peerOf("alice", "bob")->makeOffer();
        const QString answer = co_await peerOf("bob", "alice")->takeOffer(offer);
        co_await peerOf("alice", "bob")->takeAnswer(answer);
    }
};

double heardLevel(RtcMedia &side, const QString &person)
{
    // Stays 0 when there is no inbound report yet, so a caller can keep polling.
    double level = 0;
    for (const StatsReport &r : waitFor(side.peerStats(person), 10000))
        if (r.type == u"inbound-rtp")
            level = std::max(level, r.values.value("audioLevel").toDouble());
    return level;
}

} // namespace

TEST(EchoCancelling, MicrophoneGoesThroughWebrtcdspAndTheCallStillCarriesSound)
{
    gst::requireElements(gst::callElements() + QStringList{"webrtcdsp", "webrtcechoprobe"});
    gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    for (const bool echo : {true, false}) {
        {
            // This scope destroys the call before the probes are looked for again, and keeps the
            // first round's elements out of the second's counts.
            EchoCall call(echo);
            waitFor(call.alice.start(), 10000);
            waitFor(call.bob.start(), 10000);
            const QStringList capture = gst::liveElementFactories("capture-");
            EXPECT_EQ(capture.contains("webrtcdsp"), echo) << capture.join(",").toStdString();
            // Each microphone has its probe on what is played.
            EXPECT_EQ(capture.count("webrtcechoprobe"), echo ? 2 : 0);
            // Both sides are running by now with one capture each, hence 2 with echo cancelling
            // and 0 without.
            EXPECT_EQ(capture.count("webrtcdsp"), echo ? 2 : 0);

            waitFor(call.connect(), 20000);
            ASSERT_TRUE(pumpUntil([&] { return call.bob.links().value("alice", PeerLink::connecting) == PeerLink::connected; }, 30000));
            EXPECT_TRUE(pumpUntil([&] { return heardLevel(call.bob, "alice") > 0.05; }, 20000)) << "echo cancelling " << echo;
            waitFor(call.alice.stop(), 10000);
            waitFor(call.bob.stop(), 10000);
        }
        // The probes go with their microphones.
        EXPECT_TRUE(pumpUntil([] { return !gst::liveElementFactories("capture-").contains("webrtcechoprobe"); }, 10000));
    }
}

namespace {
class EchoReferenceDevices : public SoundDevices {
public:
    // Handed out as it stands when playbackMonitor() is called, so it is set before the open it is
    // meant for.
    QString played;
    QString microphoneSource(const QString &) override { return QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5"); }
    QString playbackMonitor() override { return played; }
};
} // namespace

TEST(EchoCancelling, WhatIsPlayedIsTakenOutOfTheMicrophone)
{
    gst::requireElements({"webrtcdsp", "webrtcechoprobe", "audiotestsrc"});
    EchoReferenceDevices devices;
    const QVariantMap asked{{"audio", QVariantMap{{"echoCancellation", true}}}};

    // Nothing played: the tone comes through.
    devices.played = QStringLiteral("audiotestsrc is-live=true wave=silence");
    gst::StreamRef quiet = waitFor(devices.open(asked));
    const gst::TrackRef plain = quiet->first("audio");
    EXPECT_TRUE(pumpUntil([&] { return plain->buffers() > 20 && plain->audioLevel() > 0.2; }, 10000)) << plain->audioLevel();
    quiet->stopAll();

    // The same tone played: the canceller takes it out.
    devices.played = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5");
    gst::StreamRef echoed = waitFor(devices.open(asked));
    const gst::TrackRef cancelled = echoed->first("audio");
    // The buffer count matters most here: a track that had not delivered sound yet would read as
    // quiet and pass. The canceller may need time to adapt, and the wait ends at the first reading
    // below 0.05.
    EXPECT_TRUE(pumpUntil([&] { return cancelled->buffers() > 20 && cancelled->audioLevel() < 0.05; }, 10000)) << cancelled->audioLevel();
    // Stopped before the next open, as its webrtcdsp could otherwise still show up in the list of
    // live elements.
    echoed->stopAll();

    // Nothing to follow what is played (no sound server): the microphone
    // still opens, without the canceller.
    devices.played = QStringLiteral("no-such-source-element");
    gst::StreamRef bare = waitFor(devices.open(asked));
    ASSERT_TRUE(bare->first("audio"));
    EXPECT_FALSE(gst::liveElementFactories("capture-").contains("webrtcdsp"));
    EXPECT_TRUE(pumpUntil([&] { return bare->first("audio")->audioLevel() > 0.2; }, 10000));
    bare->stopAll();
}
