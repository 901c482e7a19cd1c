// Console costs.
// - FirstFrame: from making the console's root to its first painted frame
//   at 1280×720, against a bare window of the same size; "ratio" is the
//   console's time over the bare window's (goal: under 1.5), each including
//   a render into an image after the first frame; "exposed_ratio" stops at
//   the first frame itself; "cpu_ratio" compares the UI thread's processor
//   time (render included), which other load on the machine does not swell.
// - ClientFirstFrame: from opening the client's window (its root, the
//   shell and its stand-ins) to its first painted frame at 1280×720,
//   against a bare window the same way; "ratio" is the client's over the
//   bare window's.
// - ClientPaneShow: the client's shell showing a place in its pane, wide
//   at 1100×720: every frame of the 260 ms entrance (a frame: the scheduler's
//   turn and a repaint of the window) while the clock moves 16 ms a frame;
//   "longest_ms" is the slowest frame of the middle round against the 16 ms
//   budget ("budget_share"; goal under 0.5), "longest_cpu_ms" the same in the
//   UI thread's processor time.
// - PeopleOf: the people of 100 circles of 1,000 members each, as the
//   people pane reads them on every rebuild.
#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_kit.h"
#include "stelvane_admin/admin_look.h"
#include "stelvane_admin/admin_model.h"
#include "stelvane_admin/client_window.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QVBoxLayout>

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/shell/keys.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using namespace stelvane::admin;

// The UI thread's own processor time: on a loaded machine the wall time
// also holds time spent waiting for a core.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Shows w and paints it once; the milliseconds that took. The window's
// first frame is painted when it is exposed (in pumpFrames); *exposed gets
// the time until then, before the render into an image that follows.
double firstFrame(QWidget &w, double *exposed = nullptr) {
    QElapsedTimer t;
    t.start();
    w.resize(1280, 720);
    w.show();
    stelvane::view::pumpFrames(1);
    if (exposed)
        *exposed = double(t.nsecsElapsed()) / 1e6;
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    w.render(&img);
    return double(t.nsecsElapsed()) / 1e6;
}

void FirstFrame(benchmark::State &state) {
    quorvel::AppState settings;
    quorvel::Circles circles; // the home's, none started
    brisomar::shippedSheet(); // the sheets are read once per process, before the window
    double console = 0, bare = 0, consoleExposed = 0, bareExposed = 0, consoleCpu = 0, bareCpu = 0;
    int rounds = 0;
    for (auto _ : state) {
        {
            const qint64 cpu = threadCpuNs();
            QWidget plain;
            double exposed = 0;
            bare += firstFrame(plain, &exposed);
            bareExposed += exposed;
            bareCpu += double(threadCpuNs() - cpu) / 1e6;
        }
        {
            const qint64 cpu = threadCpuNs();
            QElapsedTimer t;
            t.start();
            AdminApp app(&settings, brisomar::shippedSheet(), AdminHomeServices{adminSourcesOf(circles)});
            const double made = double(t.nsecsElapsed()) / 1e6;
            double exposed = 0;
            const double shown = firstFrame(app, &exposed);
            console += made + shown;
            consoleExposed += made + exposed;
            consoleCpu += double(threadCpuNs() - cpu) / 1e6;
            if (qEnvironmentVariableIsSet("ADMIN_BENCH_TRACE"))
                fprintf(stderr, "made %.1f ms, shown and painted %.1f ms\n", made, shown);
        }
        ++rounds;
    }
    state.counters["console_ms"] = console / rounds;
    state.counters["bare_ms"] = bare / rounds;
    state.counters["ratio"] = bare > 0 ? console / bare : 0;
    state.counters["exposed_ratio"] = bareExposed > 0 ? consoleExposed / bareExposed : 0;
    state.counters["console_exposed_ms"] = consoleExposed / rounds;
    state.counters["cpu_ratio"] = bareCpu > 0 ? consoleCpu / bareCpu : 0;
    state.counters["console_cpu_ms"] = consoleCpu / rounds;
}
BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// Where the console's first frame goes: the theme alone, then with the ground.
void FirstFrameParts(benchmark::State &state) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QWidget w;
        auto *lay = new QVBoxLayout(&w);
        auto *theme = new brisomar::BrisomarTheme(installAdminLook(brisomar::shippedSheet()), adminAttrs(nullptr));
        lay->addWidget(theme);
        if (state.range(0) == 1)
            theme->setContent(new BlueprintGround);
        if (state.range(0) == 2)
            theme->setContent(new BlueprintGround(new AdminWelcome));
        const double ms = firstFrame(w) + double(t.nsecsElapsed()) / 1e6;
        if (qEnvironmentVariableIsSet("ADMIN_BENCH_TRACE"))
            fprintf(stderr, "part %lld: %.1f ms\n", (long long)state.range(0), ms);
    }
}
BENCHMARK(FirstFrameParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

void ClientFirstFrame(benchmark::State &state) {
    quorvel::AppState settings;
    quorvel::shell::Keys keys;
    brisomar::shippedSheet();
    double client = 0, bare = 0, clientCpu = 0, bareCpu = 0;
    int rounds = 0;
    for (auto _ : state) {
        {
            const qint64 cpu = threadCpuNs();
            QWidget plain;
            bare += firstFrame(plain);
            bareCpu += double(threadCpuNs() - cpu) / 1e6;
        }
        {
            const qint64 cpu = threadCpuNs();
            QElapsedTimer t;
            t.start();
            ClientHost host(&settings, &keys);
            QWidget *window = host.open();
            window->resize(1280, 720);
            stelvane::view::pumpFrames(1);
            QImage img(window->size(), QImage::Format_ARGB32_Premultiplied);
            window->render(&img);
            client += double(t.nsecsElapsed()) / 1e6;
            clientCpu += double(threadCpuNs() - cpu) / 1e6;
            delete window;
        }
        ++rounds;
    }
    state.counters["client_ms"] = client / rounds;
    state.counters["bare_ms"] = bare / rounds;
    state.counters["ratio"] = bare > 0 ? client / bare : 0;
    state.counters["cpu_ratio"] = bareCpu > 0 ? clientCpu / bareCpu : 0;
}
BENCHMARK(ClientFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void ClientPaneShow(benchmark::State &state) {
    stelvane::FakeClock clock;
    quorvel::AppState settings;
    quorvel::shell::Keys keys;
    ClientHost host(&settings, &keys);
    QWidget *window = host.open();
    window->resize(1100, 720);
    window->show();
    for (int i = 0; i < 20; ++i) {
        clock.advance(16);
        stelvane::view::pumpFrames(1);
    }
    std::vector<double> worst, worstCpu;
    int round = 0;
    for (auto _ : state) {
        host.shell()->go(round++ % 2 ? QStringLiteral("voice") : QStringLiteral("contacts"));
        double longest = 0, longestCpu = 0;
        for (int f = 0; f < 20; ++f) { // 320 ms: the whole entrance and a settled frame
            QElapsedTimer t;
            t.start();
            const qint64 cpu = threadCpuNs();
            clock.advance(16);
            stelvane::view::pumpFrames(1);
            window->repaint();
            longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
            longestCpu = std::max(longestCpu, double(threadCpuNs() - cpu) / 1e6);
        }
        worst.push_back(longest);
        worstCpu.push_back(longestCpu);
    }
    std::sort(worst.begin(), worst.end());
    std::sort(worstCpu.begin(), worstCpu.end());
    state.counters["longest_ms"] = worst[worst.size() / 2];
    state.counters["longest_worst_round_ms"] = worst.back();
    state.counters["longest_cpu_ms"] = worstCpu[worstCpu.size() / 2];
    state.counters["budget_share"] = worst[worst.size() / 2] / 16.0;
    delete window;
}
BENCHMARK(ClientPaneShow)->Unit(benchmark::kMillisecond)->Iterations(10);

void PeopleOf(benchmark::State &state) {
    std::vector<quorvel::Circle> circles;
    std::map<QString, std::vector<quorvel::CirclePerson>> rows;
    for (int c = 0; c < 100; ++c) {
        quorvel::Circle circle;
        circle.seed = QStringLiteral("%1").arg(c, 64, 10, QLatin1Char('0'));
        circle.manifest.name = QStringLiteral("Circle %1").arg(c);
        auto &list = rows[circle.seed];
        for (int m = 0; m < 1000; ++m) {
            quorvel::CirclePerson p;
            // Half the people are in two circles.
            const int who = m < 500 ? m : c * 1000 + m;
            p.id = QStringLiteral("%1").arg(who, 32, 16, QLatin1Char('0'));
            p.name = QStringLiteral("Person %1").arg(who);
            p.here = who % 7 == 0;
            list.push_back(p);
        }
        circles.push_back(circle);
    }
    AdminSources s;
    s.people = [&](const quorvel::Circle &c) { return rows[c.seed]; };
    s.seenIn = [](const quorvel::Circle &) { return std::map<QString, QString>{}; };
    s.me = [] { return std::optional<QString>(QString(32, 'f')); };
    size_t n = 0;
    for (auto _ : state) {
        auto people = peopleOf(circles, s);
        n = people.size();
        benchmark::DoNotOptimize(people);
    }
    state.counters["people"] = double(n);
}
BENCHMARK(PeopleOf)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
