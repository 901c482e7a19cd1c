// The started console's shared call music stands on this desktop's own
// host of the music app: its app and capture ask over "quorvel/spotify",
// which answers from a bus of the test's own (never the user's).

#include "stelvane_admin/admin_main.h"
#include "stelvane_admin/client_core.h"
#include "stelvane_admin/desktop_music.h"

#include "quorvel_messaging/call_addons/music_app.h"
#include "quorvel_messaging/call_addons/spotify_music.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/standalone/standalone_calls.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/spotify_host.h"
#include "stelvane_voice/tests/desktop_music/private_bus.h"

#include "stelvane_base/testing/env_scope.h"
#include "stelvane_base/testing/wait.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace stelvane::admin {
namespace {

void onAStartedConsole(const QString &folder, const std::function<void(ClientCore &)> &run)
{
    testing::EnvScope env("STELVANE_ADMIN_DIR", folder.toUtf8());
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:9/hub"));
    ClientCore core;
    QWidget window;
    testing::waitFor(adminMain(&window, {}, core));
    auto &net = *core.net;
    EXPECT_TRUE(testing::pumpUntil([&] { return net.started(); }));
    run(core);
    testing::waitFor(std::dynamic_pointer_cast<quorvel::StandaloneCalls>(core.phone->calls())->writesFinished());
    testing::waitFor(net.shutdown());
    quorvel::Net::setHomeHub(QString());
    core.scheduled->unlink();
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
    onAStartedConsole(dir.filePath("admin"), [&](ClientCore &core) {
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

} // namespace stelvane::admin
