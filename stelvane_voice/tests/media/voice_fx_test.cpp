#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/rtc/rtc_media.h"
#include "stelvane_voice/rtc/voice_settings.h"
#include "stelvane_voice/voice_fx.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace stelvane::voice;
using stelvane::testing::waitFor;

namespace {

// A native side that answers each method from a table, or fails as told.
class FxTestSide : public PlatformChannel {
public:
    // A method without an entry gets an invalid QVariant, so clearing the table is how a test
    // plays a side that answers with nothing.
    QVariantMap answers;
    QString failWith; // "platform" or "other" for every call
    std::vector<std::pair<QString, QVariantMap>> calls;
    std::function<void(const QString &, const QVariantMap &)> onCall; // as each call comes

    QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) override
    {
        // Recorded before the callback and the throws, so a call that fails is in the list too.
        calls.emplace_back(method, arguments);
        if (onCall)
            onCall(method, arguments);
        // Two kinds of failure, because VoiceFx treats them differently: a PlatformFailure reads
        // as a missing side, while another exception may reach the caller.
        if (failWith == u"platform")
            throw PlatformFailure(QStringLiteral("The effects engine stopped."));
        if (failWith == u"other")
            throw std::runtime_error("codec");
        co_return answers.value(method);
    }
};

// Installing the side is left to the test, since the first one needs the channel empty. The modes
// are remembered between calls, so without forget() an answer from one test would show up in the
// next.
struct VoiceFxFixture : ::testing::Test {
    std::shared_ptr<FxTestSide> side = std::make_shared<FxTestSide>();
    void SetUp() override { VoiceFx::forget(); }
    void TearDown() override
    {
        PlatformChannels::uninstall(VoiceFx::channel);
        VoiceFx::forget();
    }
    void install() { PlatformChannels::install(VoiceFx::channel, side); }
};

} // namespace

TEST_F(VoiceFxFixture, WithoutNativeSideEverythingReadsAsOff)
{
    EXPECT_FALSE(waitFor(VoiceFx::live(true)));
    EXPECT_FALSE(waitFor(VoiceFx::effect("robot")));
    EXPECT_TRUE(waitFor(VoiceFx::take()).isEmpty());
    EXPECT_EQ(waitFor(VoiceFx::feed(QByteArray(960, '\0'), 24000)), 0);
    EXPECT_EQ(waitFor(VoiceFx::level()), 0.0);
    EXPECT_FALSE(waitFor(VoiceFx::levels()).has_value());
    EXPECT_FALSE(waitFor(VoiceFx::hear("a", "t1")));
    EXPECT_FALSE(waitFor(VoiceFx::closeAside("rtc-connection-1")));
    waitFor(VoiceFx::unhear("a"));
    waitFor(VoiceFx::configure("off", 1.0));
    EXPECT_TRUE(waitFor(VoiceFx::modes()).isEmpty());
    EXPECT_FALSE(VoiceFx::offers("levels"));
}

TEST_F(VoiceFxFixture, AnswersAreClampedAndFiltered)
{
    install();
    // Levels are held to 0..1: 1.7 becomes 1.0, -0.2 becomes 0.0 and the single level 3 becomes
    // 1.0. The text "x" is no number, so "b" is dropped rather than read as 0.
    side->answers = {{"levels", QVariantMap{{"me", 1.7}, {"a", -0.2}, {"b", "x"}}},
                     {"level", 3},
                     {"take", QByteArray("\x01\x02", 2)},
                     {"feed", 480},
                     {"live", true}};
    const auto levels = waitFor(VoiceFx::levels());
    ASSERT_TRUE(levels.has_value());
    EXPECT_EQ(*levels, (LevelMap{{"a", 0.0}, {"me", 1.0}}));
    EXPECT_EQ(waitFor(VoiceFx::level()), 1.0);
    EXPECT_EQ(waitFor(VoiceFx::take(64)), QByteArray("\x01\x02", 2));
    // The limit given to take() must reach the native side under the key "most"; the last recorded
    // call shows it.
    EXPECT_EQ(side->calls.back().second.value("most"), 64);
    EXPECT_EQ(waitFor(VoiceFx::feed("pcm", 24000)), 480);
    EXPECT_EQ(side->calls.back().second.value("rate"), 24000);
    EXPECT_TRUE(waitFor(VoiceFx::live(true)));

    // Empty answers.
    side->answers.clear();
    EXPECT_FALSE(waitFor(VoiceFx::levels()).has_value());
    EXPECT_EQ(waitFor(VoiceFx::level()), 0.0);
    EXPECT_FALSE(waitFor(VoiceFx::live(true)));
    EXPECT_EQ(waitFor(VoiceFx::feed("pcm", 24000)), 0);
    EXPECT_TRUE(waitFor(VoiceFx::take()).isEmpty());
    EXPECT_FALSE(waitFor(VoiceFx::effect("none")));
}

TEST_F(VoiceFxFixture, PlatformErrorsReadAsMissingOtherErrorsPassWhereTheyMay)
{
    install();
    side->failWith = QStringLiteral("platform");
    EXPECT_FALSE(waitFor(VoiceFx::live(true)));
    EXPECT_EQ(waitFor(VoiceFx::feed("pcm", 24000)), 0);
    EXPECT_TRUE(waitFor(VoiceFx::take()).isEmpty());

    side->failWith = QStringLiteral("other");
    EXPECT_THROW(waitFor(VoiceFx::live(true)), std::runtime_error);
    EXPECT_THROW(waitFor(VoiceFx::feed("pcm", 24000)), std::runtime_error);
    EXPECT_THROW(waitFor(VoiceFx::take()), std::runtime_error);
    // These give their empty value on a failure of any kind.
    EXPECT_FALSE(waitFor(VoiceFx::effect("robot")));
    EXPECT_FALSE(waitFor(VoiceFx::hear("a", "t")));
    EXPECT_FALSE(waitFor(VoiceFx::closeAside("c")));
    EXPECT_EQ(waitFor(VoiceFx::level()), 0.0);
    EXPECT_FALSE(waitFor(VoiceFx::levels()).has_value());
    waitFor(VoiceFx::unhear("a"));
}

TEST_F(VoiceFxFixture, ModesAreAskedOnceAndSettingsConfigureTheNoiseMode)
{
    install();
    // The number 7 is not a string and is left out, so five entries give four modes.
    side->answers = {{"modes", QVariantList{"rnnoise", "deepfilter", "levels", "aside", 7}}};
    EXPECT_EQ(waitFor(VoiceFx::modes()), (QStringList{"rnnoise", "deepfilter", "levels", "aside"}));
    // With the table empty, a second question to the side would bring back no modes. Still getting
    // four, and counting one "modes" call below, shows that the first answer is kept.
    side->answers.clear();
    EXPECT_EQ(waitFor(VoiceFx::modes()).size(), 4);
    EXPECT_TRUE(VoiceFx::offers("levels"));
    EXPECT_TRUE(VoiceFx::offers("aside"));
    EXPECT_FALSE(VoiceFx::offers("live"));
    EXPECT_EQ(std::count_if(side->calls.begin(), side->calls.end(), [](const auto &c) { return c.first == u"modes"; }), 1);

    struct Case {
        QString mode;
        int inVolume;
        QString sent;
        double gain;
    };
    // Volume is a percentage and gain a factor, so 150 is sent as 1.5 and 40 as 0.4. The mode
    // "webrtc" is sent as "off", while the gain still goes along.
    const Case cases[] = {{"rnnoise", 100, "rnnoise", 1.0}, {"deepfilter", 150, "deepfilter", 1.5}, {"webrtc", 40, "off", 0.4}};
    for (const Case &c : cases) {
        VoiceSettings s;
        s.noiseMode = c.mode;
        s.inVolume = c.inVolume;
        waitFor(VoiceFx::apply(s));
        // Fatal on purpose: the arguments read below mean nothing if the last call was not
        // "configure".
        ASSERT_EQ(side->calls.back().first, QStringLiteral("configure"));
        EXPECT_EQ(side->calls.back().second.value("mode").toString(), c.sent);
        EXPECT_DOUBLE_EQ(side->calls.back().second.value("gain").toDouble(), c.gain);
    }
}

// A native side that keeps a side stream of a call connection is asked to
// close it while the connection it reads is still open.
TEST_F(VoiceFxFixture, AConnectionsSideStreamClosesBeforeTheConnection)
{
    install();
    side->answers = {{"modes", QVariantList{"aside"}}};
    waitFor(VoiceFx::modes());
    std::unique_ptr<gst::PeerConnection> connection = RtcMedia::make({});
    // Ties the connection to the id by which the callback below recognises the request.
    RtcMedia::noteConnection(connection.get(), QStringLiteral("rtc-connection-side"));
    // Three outcomes have to stay apart: never asked (empty), asked too late (false) and asked in
    // time (true). A plain bool would mix up the first two.
    std::optional<bool> openWhenAsked;
    side->onCall = [&](const QString &method, const QVariantMap &arguments) {
        if (method == u"closeConnection" && arguments.value("id").toString() == u"rtc-connection-side")
            openWhenAsked = !connection->closed();
    };
    // Nothing is pumped between this call and the checks, so both the request to the side and the
    // close itself must have happened by the time it returns.
    RtcMedia::closeConnection(connection.get());
    ASSERT_TRUE(openWhenAsked.has_value());
    EXPECT_TRUE(*openWhenAsked);
    EXPECT_TRUE(connection->closed());
}

TEST(VoiceSettingsRead, KeysAndFallbacks)
{
    // Values are text and may be out of range or unreadable: "250" is held to 200, and "x" falls
    // back to 100.
    QHash<QString, QString> stored{{"voice_echo", "off"}, {"voice_noise", "on"}, {"voice_in_volume", "250"},
                                   {"voice_out_volume", "x"}, {"voice_kbps", "96"}};
    auto s = VoiceSettings::read([&](const QString &k, const QString &f) { return stored.value(k, f); });
    EXPECT_FALSE(s.echo);
    EXPECT_EQ(s.noiseMode, QStringLiteral("webrtc")); // the older flag, with no mode stored
    EXPECT_EQ(s.inVolume, 200);
    EXPECT_EQ(s.outVolume, 100);
    EXPECT_EQ(s.kbps, 96);
    // The lambda looks into the same hash, so from here each key gives the fallback that read()
    // passes in. Without the older noise flag the mode is "deepfilter", not "webrtc".
    stored = {};
    s = VoiceSettings::read([&](const QString &k, const QString &f) { return stored.value(k, f); });
    EXPECT_TRUE(s.echo);
    EXPECT_EQ(s.noiseMode, QStringLiteral("deepfilter"));
    EXPECT_TRUE(s.stereo);
    EXPECT_EQ(s.kbps, 510);
}
