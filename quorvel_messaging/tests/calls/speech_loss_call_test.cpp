// Speech in a call of two on a relay on loopback whose media loses packets:
// what the listener hears of a spoken clip, scored against the clip itself,
// beside the same clip through a plain encoder and decoder at the call's
// settings losing as many packets.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/calls/lossy_way.h"
#include "quorvel_messaging/tests/calls/spoken_clip.h"
#include "quorvel_messaging/calls/voice_session.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;
using stelvane::voice::PeerLink;

// The microphone says the clip, in real time, from when it opens, in 10 ms
// buffers as a sound card gives them.
class SpokenClipDevices : public call_testing::ToneDevices {
public:
    explicit SpokenClipDevices(QString clip) : _clip(std::move(clip)) {}
    QCoro::Task<stelvane::voice::gst::StreamRef> open(QVariantMap constraints) override
    {
        namespace gst = stelvane::voice::gst;
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("spoken-%1").arg(++count);
        if (SoundDevices::wantsAudio(constraints)) {
            opened.start();
            stream->tracks.push_back(
                gst::LocalTrack::open("audio", QStringLiteral("filesrc location=\"%1\" ! wavparse ! audiobuffersplit output-buffer-duration=1/100 ! identity sync=true").arg(_clip)));
        }
        co_return stream;
    }
    QElapsedTimer opened;

private:
    QString _clip;
};

// What one side's connection with another carries of sound.
stelvane::voice::gst::TransceiverRef soundOf(LiveCallApp &at, LiveCallApp &with)
{
    if (!at.voice->media())
        return {};
    auto *peer = at.voice->media()->peer(with.net.id());
    if (!peer || !peer->connection())
        return {};
    for (const auto &t : peer->connection()->transceivers())
        if (t->kind() == u"audio")
            return t;
    return {};
}

class SpeechUnderLossCall : public spaces_testing::SpaceRoomRelay, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SpaceRoomRelay::SetUp();
        ASSERT_TRUE(folder.isValid());
        stelvane::voice::gst::requireElements({"wavparse", "audiobuffersplit", "identity", "opusenc", "opusdec"});
        // Long enough a lead for the loss to be reported and the encoder to
        // move before the speech begins.
        clip = call_testing::spokenClip(folder.path(), 24);
        ASSERT_FALSE(clip.path.isEmpty()) << "pocketsphinx-testdata and sox are needed";
        spoken = std::make_shared<SpokenClipDevices>(clip.path);
        ann.emplace(QStringLiteral("Ann"), spoken);
        bob.emplace(QStringLiteral("Bob"), tones.devices);
        hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                  stelvane::crypto::NetCrypto::hex(ann->net.signer->publicKey()));
        way.emplace(*hall);
        way->lossRate = GetParam() / 100.0;
        way->jitterMs = 0;
        way->setLossy(true);
        for (LiveCallApp *app : {&*ann, &*bob}) {
            app->net.connect(url);
            Voice &v = app->start();
            QObject::connect(&v, &Voice::callChanged, &context, [this, app] { way->wrap(app->call()); });
        }
    }
    void TearDown() override {
        for (std::optional<LiveCallApp> *app : {&bob, &ann})
            if (*app && (*app)->voice)
                waitFor((*app)->voice->leave(), 20000);
        bob.reset();
        ann.reset();
        SpaceRoomRelay::TearDown();
    }

    QTemporaryDir folder;
    call_testing::SpokenClip clip;
    std::optional<VoiceChannel> hall;
    std::optional<call_testing::LossyWay> way;
    call_testing::ToneDevicesScope tones;
    std::shared_ptr<SpokenClipDevices> spoken;
    std::optional<LiveCallApp> ann, bob;
    QObject context;
};

TEST_P(SpeechUnderLossCall, WeakSpeechIsWithinAFifthMoreThanAPlainEncoderAtTheCallsSettingsGives) {
    waitFor(ann->voice->join(*hall), 30000);
    waitFor(bob->voice->join(*hall), 30000);
    auto linked = [](LiveCallApp &a, LiveCallApp &b) {
        return a.voice->media() && a.voice->media()->links().value(b.net.id(), PeerLink::failed) == PeerLink::connected;
    };
    ASSERT_TRUE(roomUntil([&] { return linked(*ann, *bob) && linked(*bob, *ann); }, 30000));
    // Bob hears Ann from here.
    struct Heard {
        std::mutex lock;
        std::vector<qint16> samples;
    };
    auto heard = std::make_shared<Heard>();
    ASSERT_TRUE(roomUntil([&] { auto t = soundOf(*bob, *ann); return t && t->receiverTrack(); }, 10000));
    const auto track = soundOf(*bob, *ann)->receiverTrack();
    track->setSoundTap([heard](const qint16 *samples, qsizetype count) {
        std::lock_guard guard(heard->lock);
        heard->samples.insert(heard->samples.end(), samples, samples + count);
    });
    // Ann's encoder has heard of the loss before the speech begins.
    if (GetParam() > 0) {
        ASSERT_TRUE(roomUntil([&] { auto t = soundOf(*ann, *bob); return t && t->packetMs() == 20; }, 20000));
    }
    ASSERT_LT(spoken->opened.elapsed(), clip.speechFrom / 48);
    // To the clip's end, and a little more for the way.
    const qint64 clipMs = qint64(clip.samples.size()) / 48;
    roomUntil([] { return false; }, int(std::max<qint64>(0, clipMs + 1500 - spoken->opened.elapsed())));
    track->setSoundTap({});
    int dropped = 0;
    qint64 packets = 0, bytes = 0;
    for (call_testing::LossyHop *h : way->hops) {
        dropped += h->dropped;
        packets += h->soundPackets;
        bytes += h->soundBytes;
    }

    std::vector<qint16> got;
    {
        std::lock_guard guard(heard->lock);
        got = heard->samples;
    }
    const auto call = call_testing::scoreSpeech(clip, got, call_testing::lagOf(clip, got, 40));
    const std::vector<qint16> plain = call_testing::plainOpusThroughLoss(clip.path, GetParam() / 100.0, 20270103u);
    const auto alone = call_testing::scoreSpeech(clip, plain, call_testing::lagOf(clip, plain, 2));
    std::printf("loss %d %%: weak speech blocks in the call %.1f %% of %ld, plain encoder at the call's settings %.1f %% of %ld "
                "(%d sound packets lost on the way, %.0f bytes a packet)\n",
                GetParam(), 100 * call.weakShare(), call.blocks, 100 * alone.weakShare(), alone.blocks, dropped, packets ? double(bytes) / double(packets) : 0.0);
    std::fflush(stdout);
    if (GetParam() > 0) {
        ASSERT_GT(dropped, 0);
    }
    ASSERT_GT(call.blocks, 1000);
    EXPECT_LE(call.weakShare(), 1.2 * alone.weakShare());
}

// A clean line, 5 % and 15 % of the sound packets lost.
INSTANTIATE_TEST_SUITE_P(Loss, SpeechUnderLossCall, ::testing::Values(0, 5, 15));

} // namespace
} // namespace quorvel
