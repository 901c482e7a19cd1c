// The circle screen of a circle with 50 voice spaces, three of them with a
// call of 12, shown in a themed window: what one notify of the spaces
// service costs, from the signal to the events it leaves handled (the
// queued build, layout, deferred deletes, the paint). The budget is one
// 16 ms frame; the goal is half of it. Run offscreen:
//   QT_QPA_PLATFORM=offscreen bench_circles_rebuild_bench
// For instruction counts, the runs of a fixed 20 iterations under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*BM_fullRebuild*' bench_circles_rebuild_bench --benchmark_filter='BM_fullRebuild/iterations:20'

#include "brisomar/tests/controls/controls_fixture.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_screens/tests/circles/circles_access.h"
#include "quorvel_messaging/tests/spaces/lone_voice.h"
#include "quorvel_screens/circles/circle_screen.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace quorvel;

namespace {

struct RebuildWorld {
    brisomar::testing::Themed ui;
    Tunnel way;
    HubCarrier carrier{std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate()),
                       QStringLiteral("ws://127.0.0.1:9/hub"), way};
    SpaceHistory history;
    AppState settings;
    std::unique_ptr<Voice> voice;
    Circles circles;
    Circle circle;
    CircleScreen *screen = nullptr;

    RebuildWorld() {
        VoicePorts ports = spaces_testing::loneVoicePorts(&history);
        ports.carrier = [this] { return &carrier; };
        voice = std::make_unique<Voice>(ports);
        stelvane::testing::waitFor(voice->start(&settings));
        voice->follow();
        circle.seed = QString(64, 'b');
        circle.manifest.name = QStringLiteral("Big circle");
        circle.manifest.extra = circle.manifest.withGroupings({"Games", "Music", "Talk"});
        for (int i = 0; i < 50; ++i) {
            CircleSpace space = CircleSpace::make(QStringLiteral("Space %1").arg(i), i);
            if (i % 5 != 0)
                space.section = circle.manifest.groupings()[i % 3];
            circle.manifest.spaces.push_back(space);
        }
        CirclesTestAccess::put(circles, circle);
        // Three calls of 12, as the relay reports them.
        for (int call = 0; call < 3; ++call) {
            QStringList members;
            for (int p = 0; p < 12; ++p)
                members << QStringLiteral("%1").arg(call * 100 + p, 32, 16, QLatin1Char('0'));
            const CircleSpace &space = circle.manifest.spaces[size_t(call * 7)];
            Q_EMIT carrier.looked(members, circle.channelOf(space).room());
        }
        circle_screen::CircleScreenServices s;
        s.circles = &circles;
        s.voice = voice.get();
        screen = ui.add(new CircleScreen(circle.seed, s));
        ui.window.resize(420, 900);
        ui.show();
    }
};

// Made by main before the runs and gone before the application: a run
// times only its iterations, and nothing outlives the widgets' world.
RebuildWorld *madeWorld = nullptr;

RebuildWorld &theWorld() { return *madeWorld; }

void BM_rebuildOnVoiceNotify(benchmark::State &state) {
    RebuildWorld &world = theWorld();
    int shown = 0;
    for (const auto &v : world.screen->view()->spaces)
        shown += int(v.people.size());
    if (shown != 36)
        state.SkipWithError("the three calls are not seen");
    for (auto _ : state) {
        Q_EMIT world.voice->changed();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["builds"] = world.screen->builds();
}
BENCHMARK(BM_rebuildOnVoiceNotify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rebuildOnVoiceNotify)->Unit(benchmark::kMillisecond)->Iterations(20);

// Someone comes into or leaves one of the calls: one space's facts change,
// the rest of the list stays as it was.
void BM_callChangesOnVoiceNotify(benchmark::State &state) {
    RebuildWorld &world = theWorld();
    const QString room = world.circle.channelOf(world.circle.manifest.spaces[0]).room();
    QStringList members;
    for (int p = 0; p < 12; ++p)
        members << QStringLiteral("%1").arg(p, 32, 16, QLatin1Char('0'));
    const int before = world.screen->builds();
    bool more = false;
    for (auto _ : state) {
        more = !more;
        QStringList now = members;
        if (more)
            now << QStringLiteral("%1").arg(99, 32, 16, QLatin1Char('0'));
        Q_EMIT world.carrier.looked(now, room);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (world.screen->builds() - before < int(state.iterations()))
        state.SkipWithError("a change in a call was not shown");
    // Back to the three calls of 12 for the runs after.
    Q_EMIT world.carrier.looked(members, room);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_callChangesOnVoiceNotify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_callChangesOnVoiceNotify)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same screen built again in full, as when a space changes.
void BM_fullRebuild(benchmark::State &state) {
    RebuildWorld &world = theWorld();
    for (auto _ : state) {
        world.screen->rebuild();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_fullRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fullRebuild)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RebuildWorld made;
    madeWorld = &made;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
