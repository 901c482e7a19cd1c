#include "stelvane_voice/captions_host.h"
#include "stelvane_voice/gst/gst_runtime.h"

#include "stelvane_base/testing/wait.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Understands every phrase as its length in samples.
class CountingRecogniser : public SpeechRecogniser {
public:
    QStringList languages;
    QCoro::Task<QString> recognise(QByteArray pcm, QString language) override
    {
        languages << language;
        co_return QStringLiteral("%1 samples").arg(pcm.size() / 2);
    }
};

// Frames of 320 samples at 16 kHz: loud ones, then quiet ones.
QByteArray hostFrames(int loud, int quiet)
{
    QByteArray out;
    for (int f = 0; f < loud + quiet; ++f)
        for (int i = 0; i < 320; ++i) {
            // The sign flips from sample to sample, so a loud frame has a root mean square of 3000
            // and a mean of zero.
            const qint16 v = f < loud ? (i % 2 ? 3000 : -3000) : 0;
            char b[2];
            qToLittleEndian(v, b);
            out.append(b, 2);
        }
    return out;
}

struct CaptionsHostFixture : ::testing::Test {
    std::shared_ptr<CountingRecogniser> recogniser = std::make_shared<CountingRecogniser>();
    QStringList heard;
    void SetUp() override
    {
        PlatformChannels::setHandler(CaptionsHost::channel, [this](const QString &method, const QVariantMap &a) {
            // Only finished phrases count; a message without "done" is passed over.
            if (method == u"heard" && a.value("done").toBool())
                heard << a.value("text").toString();
        });
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture, so it must be gone before the fixture is.
        PlatformChannels::setHandler(CaptionsHost::channel, {});
        PlatformChannels::uninstall(CaptionsHost::channel);
    }
};

} // namespace

TEST_F(CaptionsHostFixture, PhrasesAreRecognisedWhileStartedAndNotMuted)
{
    EXPECT_EQ(CaptionsHost::installWith(nullptr, {}), nullptr); // no recogniser: no side
    EXPECT_THROW(waitFor(PlatformChannels::invoke(CaptionsHost::channel, "start")), MissingPlugin);

    // The track is empty, so sound reaches this host only through feed().
    auto host = CaptionsHost::installWith(recogniser, [] { return gst::TrackRef(); });
    host->feed(hostFrames(13, 28));
    EXPECT_TRUE(heard.isEmpty()); // not started

    waitFor(PlatformChannels::invoke(CaptionsHost::channel, "start", {{"language", "de-DE"}}));
    // 12 voiced frames are too short; 13 make a phrase (pre-roll, speech
    // and the pause that ended it).
    host->feed(hostFrames(12, 28));
    host->feed(hostFrames(13, 28));
    ASSERT_TRUE(pumpUntil([&] { return !heard.isEmpty(); }, 5000));
    // 41 frames of 320 make 13120 samples. The rejected 12 + 28 frames just before add nothing to
    // the phrase.
    EXPECT_EQ(heard, QStringList{QStringLiteral("%1 samples").arg((13 + 28) * 320)});
    EXPECT_EQ(recogniser->languages, QStringList{"de-DE"});

    waitFor(PlatformChannels::invoke(CaptionsHost::channel, "muted", {{"on", true}}));
    host->feed(hostFrames(13, 28));
    waitFor(PlatformChannels::invoke(CaptionsHost::channel, "muted", {{"on", false}}));
    waitFor(PlatformChannels::invoke(CaptionsHost::channel, "stop"));
    host->feed(hostFrames(13, 28));
    // Lets a phrase still under way arrive, so the count below would notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), 1);
    EXPECT_THROW(waitFor(PlatformChannels::invoke(CaptionsHost::channel, "listen")), PlatformFailure);
}

TEST_F(CaptionsHostFixture, MicrophoneIsTappedAt16kHzMonoWhileStarted)
{
    gst::requireElements({"audiotestsrc", "audioconvert", "audioresample", "appsrc", "appsink"});
    auto mic = gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=sine volume=0.5");
    auto host = CaptionsHost::installWith(recogniser, [mic] { return gst::TrackRef(mic); });
    waitFor(PlatformChannels::invoke(CaptionsHost::channel, "start", {{"language", "en-US"}}));
    EXPECT_TRUE(host->tapping());
    // A steady tone is one long phrase: cut at 4 s of 16 kHz sound.
    ASSERT_TRUE(pumpUntil([&] { return !heard.isEmpty(); }, 20000));
    EXPECT_EQ(heard.first(), QStringLiteral("64000 samples"));
    waitFor(PlatformChannels::invoke(CaptionsHost::channel, "stop"));
    EXPECT_FALSE(host->tapping());
    // Stopping the captions ends only the tap; the test opened the track and stops it itself.
    mic->stop();
}
