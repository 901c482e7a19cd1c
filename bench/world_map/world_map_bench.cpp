// The relay map while it is dragged: the full map (the twenty relays with
// their names and links over the built-in coastline), zoomed in two steps and
// panned in 120 moves. Each frame is the move (camera, projection, relays
// placed again) and a paint of the map (its land filled without smoothed
// edges while it moves). The budget is one frame, 16 ms;
// the goal is under half of it. "longest_ms" is the slowest frame of the
// round, "median_ms" the middle one, "budget_share" longest_ms / 16;
// "longest_cpu_ms" is the slowest frame in the UI thread's processor time,
// which other load on the machine does not swell.
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_screens/relay_choice/relay_web.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <time.h>

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void MapPan(benchmark::State &state) {
    using namespace quorvel;
    brisomar::ViewData view;
    view.size = QSizeF(1100, 760);
    brisomar::BrisomarTheme::setViewDataSource([&view](const QWidget *) { return view; });
    // The sources outlive the window: the map lets go of them when it hides.
    OfficialRelays official;
    QWidget window;
    auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}},
                                              {}, &window);
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(theme);
    const auto &all = official_relays::all();
    official.ask = [&](OfficialRelay relay) -> QCoro::Task<std::optional<MeshAnswer>> {
        stelvane::Json mesh = stelvane::Json::parse(R"({"links":[]})");
        for (int j = 0; j < 20; j += 3)
            mesh["links"].push_back({{"url", all[j].hub().toStdString()}, {"up", j % 2 == 0}, {"ms", 40}});
        co_return MeshAnswer{mesh, 60 + int(relay.longitude) % 50};
    };
    official.hidden = [] { return false; };
    RelayWebSources sources;
    sources.official = &official;
    sources.hubUrl = [&] { return all[7].hub(); };
    auto *web = new RelayWeb(sources, false, false);
    theme->setContent(web);
    window.resize(1000, 600);
    window.show();
    {
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
    }
    world_map::WorldMap *map = web->map();
    std::vector<double> worst, middle, worstCpu;
    for (auto _ : state) {
        map->_wholeAgain();
        map->_zoomBy(2);
        map->repaint();
        std::vector<double> frames, cpu;
        QElapsedTimer t;
        for (int i = 0; i < 120; ++i) {
            t.start();
            const double cpu0 = threadCpuMs();
            map->dragBy(QPointF(i < 60 ? -9 : 9, i % 20 < 10 ? 3 : -3));
            map->repaint();
            frames.push_back(double(t.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpu0);
        }
        worstCpu.push_back(*std::max_element(cpu.begin(), cpu.end()));
        std::sort(frames.begin(), frames.end());
        worst.push_back(frames.back());
        middle.push_back(frames[frames.size() / 2]);
    }
    std::sort(worst.begin(), worst.end());
    std::sort(middle.begin(), middle.end());
    std::sort(worstCpu.begin(), worstCpu.end());
    // The middle round's slowest frame: one stall of the machine is not the map's.
    state.counters["longest_ms"] = worst[worst.size() / 2];
    state.counters["longest_worst_round_ms"] = worst.back();
    state.counters["median_ms"] = middle[middle.size() / 2];
    state.counters["budget_share"] = worst[worst.size() / 2] / 16.0;
    state.counters["longest_cpu_ms"] = worstCpu[worstCpu.size() / 2];
    brisomar::BrisomarTheme::setViewDataSource({});
}

BENCHMARK(MapPan)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
