// The native voice side on a microphone: effects change what the senders
// get, the live path sends only fed sound and hands the microphone out at
// 16 kHz, first on a plain capture, then through a call on loopback.

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/pcm_tap.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/voice_fx_native.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/voice_fx.h"

#include "stelvane_base/testing/wait.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Sound gathered on any thread, read in windows.
struct Heard {
    std::mutex lock;
    std::vector<qint16> samples;

    void add(const qint16 *s, qsizetype n)
    {
        std::lock_guard guard(lock);
        samples.insert(samples.end(), s, s + n);
    }
    size_t size()
    {
        std::lock_guard guard(lock);
        return samples.size();
    }
    std::vector<qint16> since(size_t mark)
    {
        std::lock_guard guard(lock);
        return {samples.begin() + qsizetype(std::min(mark, samples.size())), samples.end()};
    }
    // What comes in over the next ms milliseconds.
    std::vector<qint16> next(int ms)
    {
        const size_t mark = size();
        stelvane::testing::staysFalse([] { return false; }, ms);
        return since(mark);
    }
};

std::vector<qint16> samplesOf(const QByteArray &pcm)
{
    std::vector<qint16> out(size_t(pcm.size() / 2));
    std::memcpy(out.data(), pcm.constData(), out.size() * 2);
    return out;
}

// The frequency of a tone by its upward zero crossings (with a little
// hysteresis); 0 when there is no tone.
double toneHz(const std::vector<qint16> &s, int rate)
{
    int ups = 0;
    size_t first = 0, last = 0;
    bool low = true;
    for (size_t i = 0; i < s.size(); ++i) {
        if (low && s[i] > 400) {
            if (ups++ == 0)
                first = i;
            last = i;
            low = false;
        } else if (!low && s[i] < -400) {
            low = true;
        }
    }
    return ups < 3 ? 0.0 : double(ups - 1) * rate / double(last - first);
}

double rms(const std::vector<qint16> &s)
{
    double sum = 0;
    for (qint16 v : s)
        sum += double(v) * v;
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size())) / 32768.0;
}

// The longest stretch of silence, in samples.
size_t longestQuiet(const std::vector<qint16> &s)
{
    size_t run = 0, longest = 0;
    for (qint16 v : s) {
        run = std::abs(v) < 30 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// How far the loudness swings: the loudest 20 ms against the quietest.
double swing(const std::vector<qint16> &s)
{
    double most = 0, least = 1e9;
    for (size_t at = 0; at + 960 <= s.size(); at += 960) {
        const double level = rms({s.begin() + qsizetype(at), s.begin() + qsizetype(at + 960)});
        most = std::max(most, level);
        least = std::min(least, level);
    }
    return least > 0 ? most / least : 0.0;
}

QByteArray tone(double hz, int rate, double seconds, double amplitude = 0.4)
{
    QByteArray out(qsizetype(rate * seconds) * 2, '\0');
    auto *s = reinterpret_cast<qint16 *>(out.data());
    for (qsizetype i = 0; i < out.size() / 2; ++i)
        s[i] = qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * double(i) / rate)));
    return out;
}

std::shared_ptr<gst::LocalTrack> microphone(int hz)
{
    return gst::LocalTrack::open("audio", QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=0.5").arg(hz));
}

// What the senders of a capture get, as 48 kHz mono.
struct Sent {
    Heard heard;
    std::unique_ptr<gst::PcmTap> tap;
    explicit Sent(std::shared_ptr<gst::LocalTrack> track)
        : tap(gst::PcmTap::open(std::move(track), 48000, 1, [this](const QByteArray &pcm) {
              const auto s = samplesOf(pcm);
              heard.add(s.data(), qsizetype(s.size()));
          }))
    {
    }
};

} // namespace

TEST(VoiceFxNative, TheChannelOffersEffectsAndLiveAndRefusesUnknownNames)
{
    gst::requireElements({"pitch", "audiocheblimit", "audioecho", "audioamplify"});
    auto side = gst::VoiceFxNative::install();
    VoiceFx::forget();
    const QStringList modes = waitFor(VoiceFx::modes());
    EXPECT_TRUE(modes.contains("effects")) << modes.join(",").toStdString();
    EXPECT_TRUE(modes.contains("live"));
    EXPECT_TRUE(VoiceFx::offers("effects"));

    for (const char *name : {"feminine", "masculine", "deeper", "higher", "child", "older", "monster", "chipmunk", "robot",
                             "radio", "none"})
        EXPECT_TRUE(waitFor(VoiceFx::effect(name))) << name;
    for (const char *name : {"shouting", "", "Robot"})
        EXPECT_FALSE(waitFor(VoiceFx::effect(name))) << name;
    // Live off: nothing to take, nothing fed; what it does not offer reads as absent.
    EXPECT_TRUE(waitFor(VoiceFx::take(32000)).isEmpty());
    EXPECT_EQ(waitFor(VoiceFx::feed(tone(880, 24000, 0.1), 24000)), 0);
    EXPECT_EQ(waitFor(VoiceFx::level()), 0.0);
    PlatformChannels::uninstall(VoiceFx::channel);
    VoiceFx::forget();
}

TEST(VoiceFxNative, EffectsSwitchedLiveChangeWhatTheSendersGet)
{
    gst::requireElements({"pitch", "audiocheblimit", "audioecho", "audioamplify"});
    auto mic = microphone(440);
    gst::VoiceFxNative side;
    side.attach(mic);
    Sent sent(mic);

    // One running capture, switched from effect to effect.
    struct Case {
        const char *name;
        double hz;
    };
    double plain = 0;
    bool effectsRan = false;
    for (const Case &c : {Case{"none", 440}, Case{"chipmunk", 880}, Case{"higher", 528}, Case{"masculine", 317},
                          Case{"none", 440}, Case{"robot", 440}, Case{"older", 396}, Case{"feminine", 638},
                          Case{"deeper", 374}, Case{"child", 748}, Case{"monster", 242}, Case{"radio", 440}}) {
        const size_t before = sent.heard.size();
        ASSERT_TRUE(side.setEffect(c.name)) << c.name;
        sent.heard.next(400); // the effect settles
        // Once the effects run, a switch never stalls the stream: at most a
        // moment's quiet while the pitch finds its new pace.
        if (effectsRan) {
            EXPECT_LT(longestQuiet(sent.heard.since(before)), size_t(48000 * 0.05)) << c.name;
        }
        effectsRan = effectsRan || c.name != std::string("none");
        const std::vector<qint16> window = sent.heard.next(600);
        // The stream goes on at its pace: about 0.6 s of sound.
        EXPECT_GT(window.size(), size_t(48000 * 0.45)) << c.name;
        EXPECT_NEAR(toneHz(window, 48000), c.hz, c.hz * 0.04) << c.name;
        // Only the older voice wavers.
        if (c.name == std::string("older")) {
            EXPECT_GT(swing(window), 1.3);
        }
        if (c.name == std::string("none")) {
            plain = rms(window);
            EXPECT_LT(swing(window), 1.1);
        }
        if (c.name == std::string("robot")) {
            EXPECT_GT(std::abs(rms(window) - plain), plain * 0.15) << rms(window) << " against " << plain;
        }
    }
    side.detach(mic);
}

TEST(VoiceFxNative, LiveSendsOnlyWhatIsFedAndHandsOutTheMicrophone)
{
    auto mic = microphone(440);
    gst::VoiceFxNative side;
    side.attach(mic);
    Sent sent(mic);
    ASSERT_TRUE(side.setLive(true));

    // Nothing fed: the senders get silence, not the microphone.
    sent.heard.next(300); // what was on its way
    EXPECT_LT(rms(sent.heard.next(500)), 0.001);

    // The microphone comes out at 16 kHz mono, at most "most" at a time.
    const QByteArray bounded = side.take(1000);
    EXPECT_EQ(bounded.size(), 1000);
    sent.heard.next(200);
    const QByteArray taken = side.take(32000);
    EXPECT_GT(taken.size(), 16000 * 2 * 0.15);
    EXPECT_LE(taken.size(), 32000);
    EXPECT_EQ(taken.size() % 2, 0);
    EXPECT_NEAR(toneHz(samplesOf(taken), 16000), 440, 440 * 0.03);

    // Fed at 24 kHz: one second of 880 Hz goes out in about a second.
    const QByteArray fed = tone(880, 24000, 1.0);
    EXPECT_EQ(side.feed(fed, 24000), fed.size());
    const std::vector<qint16> out = sent.heard.next(700);
    EXPECT_NEAR(toneHz(out, 48000), 880, 880 * 0.03);
    EXPECT_GT(rms(out), 0.1);
    EXPECT_EQ(side.feed(fed.left(101), 24000), 100); // whole samples only
    EXPECT_EQ(side.feed(fed, 3), 0);

    // A muted microphone is handed out as silence.
    mic->setEnabled(false);
    sent.heard.next(200); // what was on its way
    side.take(32000);
    sent.heard.next(300);
    const QByteArray muted = side.take(32000);
    EXPECT_GT(muted.size(), 16000 * 2 * 0.15);
    EXPECT_LT(rms(samplesOf(muted)), 0.001);
    mic->setEnabled(true);

    // At most a minute of fed sound waits: a longer feed is taken in part.
    const qsizetype most = 60 * 24000 * 2;
    const qsizetype big = side.feed(tone(440, 24000, 70), 24000);
    EXPECT_LE(big, most);
    EXPECT_GT(big, most * 0.95);
    EXPECT_LT(side.feed(fed, 24000), fed.size());

    // Off: the microphone is back, and nothing more is taken.
    EXPECT_FALSE(side.setLive(false));
    sent.heard.next(300);
    EXPECT_NEAR(toneHz(sent.heard.next(500), 48000), 440, 440 * 0.03);
    EXPECT_TRUE(side.take(32000).isEmpty());
}

namespace {

class FxToneDevices : public SoundDevices {
public:
    QCoro::Task<gst::StreamRef> open(QVariantMap constraints) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("fx-mic");
        if (SoundDevices::wantsAudio(constraints))
            stream->tracks.push_back(microphone(440));
        co_return stream;
    }
};

struct FxCall {
    std::shared_ptr<FxToneDevices> aliceDevices = std::make_shared<FxToneDevices>();
    std::shared_ptr<FxToneDevices> bobDevices = std::make_shared<FxToneDevices>();
    std::unique_ptr<RtcMedia> alice, bob;

    FxCall(std::shared_ptr<gst::VoiceFxNative> side)
    {
        aliceDevices->voiceFx = std::move(side);
        alice = std::make_unique<RtcMedia>(aliceDevices, VoiceSettings{});
        bob = std::make_unique<RtcMedia>(bobDevices, VoiceSettings{});
    }
    RtcMedia &of(const QString &who) { return who == u"alice" ? *alice : *bob; }
    RtcPeer *peerOf(const QString &me, const QString &other)
    {
        return of(me).peerWith(other, [this, me, other](QVariantMap c) {
            QTimer::singleShot(0, &of(other), [this, me, other, c] { peerOf(other, me)->addCandidate(c); });
        }, [] {});
    }
    QCoro::Task<void> connect()
    {
        const QString offer = co_await peerOf("alice", "bob")->makeOffer();
        const QString answer = co_await peerOf("bob", "alice")->takeOffer(offer);
        co_await peerOf("alice", "bob")->takeAnswer(answer);
    }
};

} // namespace

TEST(VoiceFxNative, APeerOnLoopbackHearsTheEffectAndTheFedSound)
{
    gst::requireElements(gst::callElements() + QStringList{"pitch", "audiocheblimit", "audioecho", "audioamplify"});
    gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
    gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    auto side = gst::VoiceFxNative::install();
    VoiceFx::forget();
    {
        FxCall call(side);
        // Chosen before the call opens its microphone, as the live changer
        // may: the microphone takes it when it comes.
        EXPECT_TRUE(waitFor(VoiceFx::effect("chipmunk")));
        waitFor(call.alice->start(), 10000);
        waitFor(call.bob->start(), 10000);
        waitFor(call.connect(), 20000);
        ASSERT_TRUE(pumpUntil([&] { return call.bob->peer("alice") && !call.bob->peer("alice")->heardAudio().empty(); }, 30000));
        Heard heard;
        call.bob->peer("alice")->heardAudio().front()->setSoundTap([&heard](const qint16 *s, qsizetype n) { heard.add(s, n); });
        ASSERT_TRUE(pumpUntil([&] { return heard.size() > 48000; }, 20000));
        const auto listen = [&] {
            heard.next(600);
            return heard.next(800);
        };
        EXPECT_NEAR(toneHz(listen(), 48000), 880, 880 * 0.04);
        EXPECT_TRUE(waitFor(VoiceFx::effect("none")));
        EXPECT_NEAR(toneHz(listen(), 48000), 440, 440 * 0.04);

        EXPECT_TRUE(waitFor(VoiceFx::live(true)));
        const QByteArray fed = tone(660, 24000, 3.0);
        EXPECT_EQ(waitFor(VoiceFx::feed(fed, 24000)), fed.size());
        EXPECT_NEAR(toneHz(listen(), 48000), 660, 660 * 0.04);
        const QByteArray taken = waitFor(VoiceFx::take(32000));
        EXPECT_NEAR(toneHz(samplesOf(taken), 16000), 440, 440 * 0.03);

        EXPECT_FALSE(waitFor(VoiceFx::live(false)));
        EXPECT_NEAR(toneHz(listen(), 48000), 440, 440 * 0.04);
        call.bob->peer("alice")->heardAudio().front()->setSoundTap({});
        waitFor(call.alice->stop(), 10000);
        waitFor(call.bob->stop(), 10000);
    }
    PlatformChannels::uninstall(VoiceFx::channel);
    VoiceFx::forget();
}
