// How soon two people in a call hear each other again after their media
// was lost for a while, the relay's room up all along: the time from the
// way clearing to sound back, on each side.
//
//   bench_calls_outage [seconds of the outage ...]   (default: 70 180)
//
// Each length given is one run (give one twice to run it twice): where the
// way clears against the call's own retries decides much of the figure.

#include "quorvel_messaging/tests/calls/call_devices.h"
#include "quorvel_messaging/tests/calls/live_call_app.h"
#include "quorvel_messaging/tests/calls/lossy_way.h"
#include "stelvane_base/testing/private_home.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_voice/rtc/levels_value.h"
#include "stelvane_voice/rtc/rtc_media.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

using namespace quorvel;
using call_testing::LiveCallApp;
using spaces_testing::roomUntil;
using stelvane::testing::waitFor;
using stelvane::voice::PeerLink;

namespace {

// Holds a live two-person call through a hub on the local host, cuts the media for the given
// seconds, then times how long each side takes to hear the other once it is restored. main turns
// the arguments into lengths and runs outage for each, which sets up its own hub, apps and lossy
// way. The same test, hears, decides both that the call is up before the cut and that sound is
// back after it: the link to the speaker must be connected and the speaker's level above 0.05, so
// a silent link does not stop the clock.
bool hears(LiveCallApp &at, LiveCallApp &from) {
    stelvane::voice::RtcMedia *media = at.voice ? at.voice->media() : nullptr;
    // A peer absent from the map reads as failed, so a side with no link yet counts as not
    // hearing.
    if (!media || media->links().value(from.net.id(), PeerLink::failed) != PeerLink::connected)
        return false;
    const auto level = media->levels().value().get(from.net.id());
    return level && *level > 0.05;
}

// One outage of the given length; false when the call did not come up.
bool outage(int seconds) {
    spaces_testing::SpacesPrefsScope phone;
    // The hub's options point at this budget, so it stands ahead of the hub and outlives it.
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    relay::HubOptions o;
    o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
    o.wireBudget = &budget;
    relay::Hub hub(o);
    hub.start();
    relay::HubListener listener(&hub);
    // Port 0 lets the system choose a free port, which the url below reads back.
    if (!listener.listen(QHostAddress::LocalHost, 0))
        return false;
    const QString url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener.port());
    bool ok = false;
    {
        call_testing::ToneDevicesScope tones;
        LiveCallApp ann{QStringLiteral("Ann"), tones.devices};
        const VoiceChannel hall = VoiceChannel::make(QStringLiteral("Hall"), SpaceKind(SpaceKind::Voice),
                                                     stelvane::crypto::NetCrypto::hex(ann.net.signer->publicKey()));
        call_testing::LossyWay way(hall);
        {
            LiveCallApp bob{QStringLiteral("Bob"), tones.devices};
            // The callChanged lambdas refer to way, and ann outlives way. As the last object
            // declared here, context is destroyed first, and that drops the connections while way
            // still exists.
            QObject context;
            for (LiveCallApp *app : {&ann, &bob}) {
                app->net.connect(url);
                Voice &v = app->start();
                QObject::connect(&v, &Voice::callChanged, &context, [&way, app] { way.wrap(app->call()); });
            }
            for (LiveCallApp *app : {&ann, &bob})
                waitFor(app->voice->join(hall), 30000);
            if (roomUntil([&] { return hears(ann, bob) && hears(bob, ann); }, 30000)) {
                way.setBlackout(true);
                // The condition is never true, so the wait lasts the whole outage: 70 becomes
                // 70000 ms.
                roomUntil([] { return false; }, seconds * 1000);
                // Read while the media is still cut, to tell a loss of media alone from one that
                // took the relay connection too. It changes the printed word, not the result.
                const bool roomUp = ann.call() && ann.call()->connected && !ann.call()->relayLost && bob.call()
                                    && bob.call()->connected && !bob.call()->relayLost;
                way.setBlackout(false);
                QElapsedTimer clear;
                clear.start();
                std::optional<qint64> annHears, bobHears;
                // Each side keeps its first time, so a later gap in sound does not move it. If 120
                // s pass first, a side still empty is printed as "not within 120 s".
                roomUntil([&] {
                    if (!annHears && hears(ann, bob))
                        annHears = clear.elapsed();
                    if (!bobHears && hears(bob, ann))
                        bobHears = clear.elapsed();
                    return annHears && bobHears;
                }, 120000);
                auto shown = [](const std::optional<qint64> &ms) {
                    return ms ? QString::number(double(*ms) / 1000, 'f', 2) + QStringLiteral(" s") : QStringLiteral("not within 120 s");
                };
                std::printf("media lost for %3d s (room %s): Ann hears Bob again %s after the way cleared, Bob hears Ann %s\n",
                            seconds, roomUp ? "up" : "DOWN", qPrintable(shown(annHears)), qPrintable(shown(bobHears)));
                std::fflush(stdout);
                // Success means the call came up before the cut; a side that stays deaf afterwards
                // does not make the run fail.
                ok = true;
            } else {
                std::printf("media lost for %3d s: the call did not come up\n", seconds);
            }
            for (LiveCallApp *app : {&ann, &bob})
                waitFor(app->voice->leave(), 20000);
        }
    }
    listener.close();
    hub.stop();
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("STELVANE_QUIET_LOG", "1");
    stelvane::testing::PrivateHome home;
    if (!home.ready())
        return 1;
    int code = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        QList<int> lengths;
        // toInt gives 0 for text that is no number, so such arguments are skipped along with zero
        // and negative ones.
        for (int i = 1; i < argc; ++i)
            if (const int s = QString::fromLocal8Bit(argv[i]).toInt(); s > 0)
                lengths << s;
        if (lengths.isEmpty())
            lengths = {70, 180};
        for (int s : lengths)
            if (!outage(s))
                code = 1;
    }
    return code;
}
