// The loopback meter of a call's media: while the user is alone it gives the
// user's own level, its copy of the microphone stays silent in a call, and
// it goes as soon as somebody else is connected.

#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/gst/shared_encoder.h"
#include "stelvane_voice/rtc/level_reader.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

using namespace stelvane::voice;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

class MeterToneDevices : public SoundDevices {
public:
    QCoro::Task<gst::StreamRef> open(QVariantMap constraints) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        stream->id = QStringLiteral("meter-mic");
        if (SoundDevices::wantsAudio(constraints))
            stream->tracks.push_back(gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=sine volume=0.5"));
        co_return stream;
    }
};

// A microphone whose stream has no id: the meter's offer then names no
// track it can tell apart, and the meter cannot be opened.
class NamelessMicDevices : public SoundDevices {
public:
    QCoro::Task<gst::StreamRef> open(QVariantMap constraints) override
    {
        auto stream = std::make_shared<gst::MediaStream>();
        if (SoundDevices::wantsAudio(constraints))
            stream->tracks.push_back(gst::LocalTrack::open("audio", "audiotestsrc is-live=true wave=sine volume=0.5"));
        co_return stream;
    }
};

struct MeterFixture : ::testing::Test {
    void SetUp() override
    {
        gst::requireElements(gst::callElements());
        gst::PeerConnection::setPlaybackSinks({"appsink", "appsink"});
        gst::PeerConnection::setLocalAddresses({"127.0.0.1"});
    }
    std::shared_ptr<MeterToneDevices> devices = std::make_shared<MeterToneDevices>();
};

} // namespace

TEST_F(MeterFixture, AloneTheLoopbackGivesTheOwnLevelSilentlyAndGoesWhenAPeerComes)
{
    RtcMedia media(devices, VoiceSettings{});
    EXPECT_FALSE(media.micHeard());
    waitFor(media.start(), 10000);
    ASSERT_TRUE(pumpUntil([&] { return media.meterOut(); }, 10000));
    EXPECT_TRUE(pumpUntil([&] {
        const auto me = media.levels().value().get(QStringLiteral("me"));
        return me && *me > 0.05;
    }, 10000));
    EXPECT_TRUE(media.micHeard());

    // The received copy carries the meter's names and is not heard in a
    // call; the audio test's hear-yourself switch lets it through.
    ASSERT_TRUE(pumpUntil([&] { return !media.meterTracks().empty(); }, 15000));
    const gst::TrackRef copy = media.meterTracks().front();
    EXPECT_TRUE(copy->id().startsWith(QStringLiteral("quorvel-meter-")));
    EXPECT_FALSE(copy->enabled());
    // Silent, the loopback carries no sound: no encoder runs for it, and the
    // level still comes, from the sending side's microphone.
    EXPECT_TRUE(pumpUntil([&] { return !media.meterSending() && gst::SharedEncoder::live() == 0; }, 5000));
    EXPECT_TRUE(pumpUntil([&] {
        const auto me = media.levels().value().get(QStringLiteral("me"));
        return me && *me > 0.05;
    }, 5000));
    media.levelReader().setHearSelf(true);
    waitFor(media.silenceSink());
    EXPECT_TRUE(copy->enabled());
    EXPECT_TRUE(media.meterSending());
    EXPECT_EQ(gst::SharedEncoder::live(), 1);
    const qint64 played = copy->buffers();
    EXPECT_TRUE(pumpUntil([&] { return copy->buffers() > played + 5; }, 10000)) << "the copy is heard again";

    // Somebody else: the next reading closes the meter, and the copy is
    // silent again for as long as it lasts.
    media.peerWith(QStringLiteral("bob"), {}, {});
    waitFor(media.silenceSink());
    EXPECT_FALSE(copy->enabled());
    EXPECT_TRUE(pumpUntil([&] { return !media.meterOut() && !media.meterIn(); }, 5000));

    waitFor(media.stop(), 10000);
    EXPECT_TRUE(media.levels().value().empty());
}

// Alone with a meter that cannot be opened: each reading (every 150 ms) no
// longer makes and closes a pair of connections; over 5 s it is tried a few
// times, and the log says so once.
TEST_F(MeterFixture, AMeterThatCannotOpenIsNotMadeAgainAtEveryReading)
{
    stelvane::FakeClock clock;
    stelvane::LogCapture log;
    RtcMedia media(std::make_shared<NamelessMicDevices>(), VoiceSettings{});
    waitFor(media.start(), 10000);
    int tries = 0;
    const auto settle = [&] {
        if (media.meterOpening())
            ++tries;
        ASSERT_TRUE(pumpUntil([&] { return !media.meterOpening(); }, 10000));
    };
    settle();
    for (int elapsed = 0; elapsed < 5000; elapsed += 150) {
        clock.advance(150);
        settle();
    }
    EXPECT_FALSE(media.meterOut());
    EXPECT_GE(tries, 2) << "tried again";
    EXPECT_LE(tries, 4);
    EXPECT_EQ(log.count(u"the meter was not opened"), 1) << log.lines().join(u'\n').toStdString();
    waitFor(media.stop(), 10000);
}
