// The started console's shared call music stands on this desktop's own
// host of the music app: its app and capture ask over "quorvel/spotify",
// which answers from a bus of the test's own (never the user's).

#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/desktop_music.h"
#include "stelvane_admin/tests/admin/started_console.h"

#include "quorvel_messaging/call_addons/music_app.h"
#include "quorvel_messaging/call_addons/music_lossless.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "stelvane_voice/gst/peer_connection.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/spotify_host.h"
#include "stelvane_voice/tests/desktop_music/private_bus.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/sound_server.h"
#include "stelvane_base/testing/wait.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <cmath>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

// A WAV of a 440 Hz tone, 16-bit stereo at 48 kHz.
void writeTone(const QString &path, int seconds)
{
    const quint32 bytes = quint32(seconds) * 48000 * 4;
    QByteArray wav("RIFF....WAVEfmt ");
    const auto le32 = [&](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [&](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    le32(16), le16(1), le16(2), le32(48000), le32(48000 * 4), le16(4), le16(16);
    wav.append("data");
    le32(bytes);
    for (int i = 0; i < seconds * 48000; ++i) {
        const auto v = qint16(12000 * std::sin(2 * M_PI * 440 * i / 48000.0));
        le16(quint16(v)), le16(quint16(v));
    }
    qToLittleEndian(quint32(wav.size() - 8), wav.data() + 4);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
}

} // namespace

TEST(AdminMainDesktopMusic, TheCoresMusicAppAsksThisDesktopsHostAndHearsItQuit)
{
    desktop_music_testing::PrivateBus bus;
    ASSERT_FALSE(bus.start().isEmpty()) << "dbus-daemon did not start";
    // The host reaches the session bus on its first call: this one.
    testing::EnvScope session("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // Nor the user's sound server: none answers.
    QTemporaryDir dir;
    testing::EnvScope server("PULSE_SERVER", ("unix:" + dir.filePath("no-sound")).toUtf8());
    testing::EnvScope config("PULSE_CLIENTCONFIG", dir.filePath("client.conf").toUtf8());
    testing::EnvScope cookie("PULSE_COOKIE", dir.filePath("cookie").toUtf8());
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.desktopMusic);
        ASSERT_TRUE(core.desktopMusic->host());
        const QString app = QStringLiteral("org.mpris.MediaPlayer2.spotify");
        QDBusConnection player = QDBusConnection::connectToBus(bus.address(), QStringLiteral("startup-player"));
        ASSERT_TRUE(player.registerService(app));

        const std::shared_ptr<quorvel::SpotifyApp> spotify = core.desktopMusic->app();
        const quorvel::MusicAble able = testing::waitFor(spotify->able());
        EXPECT_TRUE(able.installed);
        EXPECT_TRUE(able.running);
        EXPECT_FALSE(able.system) << "no sound server here";
        // What the bus shows is the app's: a player with no song reads stopped.
        EXPECT_EQ(testing::waitFor(spotify->now()).state, QStringLiteral("stopped"));
        bool quit = false;
        spotify->onQuit = [&] { quit = true; };
        player.unregisterService(app);
        EXPECT_TRUE(testing::pumpUntil([&] { return quit; }, 5000));
        QDBusConnection::disconnectFromBus(QStringLiteral("startup-player"));
        EXPECT_FALSE(testing::waitFor(spotify->able()).running);

        // The capture asks the same host, which has no sound to take here.
        const std::shared_ptr<quorvel::MusicSource> source = core.desktopMusic->source({});
        try {
            testing::waitFor(source->begin());
            ADD_FAILURE() << "began without a sound server";
        } catch (const quorvel::SpotifyRefused &refused) {
            EXPECT_EQ(refused.code, QStringLiteral("sound"));
        }
        EXPECT_EQ(testing::waitFor(source->rate()), 0);
    });
}

TEST(AdminMainDesktopMusic, TheCoresCaptureTakesTheAppsSoundByTheTrackTheHostNames)
{
    // A sound server of the test's own, where the app plays a tone.
    testing::SoundServer sound;
    const QString address = sound.start();
    ASSERT_FALSE(address.isEmpty()) << sound.why().toStdString();
    testing::EnvScope server("PULSE_SERVER", address.toUtf8());
    testing::EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", "");
    QTemporaryDir dir;
    writeTone(dir.filePath("tone.wav"), 30);
    QProcess app;
    app.start("paplay", {"--server=" + address, "--property=application.name=spotify", dir.filePath("tone.wav")});
    ASSERT_TRUE(app.waitForStarted(5000));
    aConsoleOn(dir.filePath("admin"), [&](ClientCore &core) {
        ASSERT_TRUE(core.desktopMusic);
        const std::shared_ptr<quorvel::MusicSource> source = core.desktopMusic->source({});
        testing::waitFor(source->begin());
        auto *capture = dynamic_cast<ChannelMusicSource *>(source.get());
        ASSERT_TRUE(capture && capture->sending()) << "the host's track goes to the listeners";
        EXPECT_EQ(testing::waitFor(source->rate()), 48000);
        EXPECT_TRUE(testing::pumpUntil([&] { return testing::waitFor(source->level()) > 0.05; }, 10000))
            << "the app's tone is heard in the capture";
        // A lossless listener's way asks the host to pack; its chunks come
        // back over the channel into the way.
        stelvane::voice::gst::PeerConnection::setLocalAddresses({QStringLiteral("127.0.0.1")});
        ASSERT_TRUE(testing::waitFor(source->offer("bbbb", true, false, {})));
        const quorvel::LosslessWay *way = capture->sending()->way("bbbb");
        ASSERT_TRUE(way);
        auto *opened = const_cast<quorvel::LosslessWay *>(way);
        opened->open = true;   // as its channel opening would
        opened->direct = true; // as its statistics would on a direct path
        EXPECT_TRUE(testing::pumpUntil([&] { return way->sent >= 20; }, 10000)) << way->sent;
        EXPECT_EQ(way->bytes, way->sent * (12 + 4096)) << "whole chunks of 1024 frames";
        // What the host calls back as "chunk" is what reaches the way.
        stelvane::voice::PlatformChannels::deliver(stelvane::voice::SpotifyHost::channel, "chunk",
                                                   {{"bytes", QByteArray(13, '\1')}});
        EXPECT_EQ(way->bytes % (12 + 4096), 13);
        source->end();
        EXPECT_FALSE(capture->sending());
        EXPECT_TRUE(testing::pumpUntil([&] { return testing::waitFor(source->rate()) == 0; }, 5000));
    });
    app.kill();
    app.waitForFinished(5000);
}

namespace {

// A host that answers every call with what the test set.
class ScriptedHost : public stelvane::voice::PlatformChannel {
public:
    QString refuses;
    QVariant answer;
    QVariantMap heard;
    QCoro::Task<QVariant> invoke(QString, QVariantMap arguments) override
    {
        heard = arguments;
        if (!refuses.isEmpty())
            throw stelvane::voice::PlatformFailure(refuses);
        co_return answer;
    }
};

QString codeOf(const std::function<void()> &asking)
{
    try {
        asking();
    } catch (const quorvel::SpotifyRefused &refused) {
        return refused.code;
    }
    return {};
}

} // namespace

TEST(DesktopMusicChannel, RefusalsBecomeTroubleCodesAndValuesCrossBothWays)
{
    const QString name = stelvane::voice::SpotifyHost::channel;
    ChannelMusicHost host;
    const auto ask = [&] { testing::waitFor(host.ask("now", stelvane::Json::object())); };
    stelvane::voice::PlatformChannels::uninstall(name);
    EXPECT_EQ(codeOf(ask), "failed") << "no host";
    auto side = std::make_shared<ScriptedHost>();
    stelvane::voice::PlatformChannels::install(name, side);
    for (const char *code : {"closed", "song", "sound", "system"}) {
        side->refuses = code;
        EXPECT_EQ(codeOf(ask), code);
    }
    side->refuses = "No method now on the music app's channel.";
    EXPECT_EQ(codeOf(ask), "failed") << "not a trouble code";
    side->refuses.clear();
    side->answer = QVariant();
    EXPECT_FALSE(testing::waitFor(host.ask("end", stelvane::Json::object()))) << "no answer";
    side->answer = QVariantList{QVariantMap{{"app", "spotify"}, {"length", qlonglong(5000)}, {"on", true}, {"level", 0.5}}};
    const auto answer = testing::waitFor(host.ask("now", stelvane::Json::parse(R"({"id":"x","on":true,"n":3})")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, stelvane::Json::parse(R"([{"app":"spotify","length":5000,"level":0.5,"on":true}])"));
    EXPECT_EQ(side->heard, (QVariantMap{{"id", "x"}, {"on", true}, {"n", qlonglong(3)}}));
    stelvane::voice::PlatformChannels::uninstall(name);
}

} // namespace stelvane::admin
