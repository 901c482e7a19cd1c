// The people pane with 100 circles of 1,000 members each: the people of the
// circles gathered (peopleOf), the pane built from them, and one frame of
// its list scrolled (the budget is a frame, 16 ms).
#include "stelvane_admin/admin_look.h"
#include "stelvane_admin/admin_model.h"
#include "stelvane_admin/panes/people_pane.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/lazy_list.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace stelvane::admin;

// The lambdas in sources hold this object's address, so a copy or a move of it would leave them
// reading the old object; the one instance in benchWorld stays in place.
struct BenchWorld {
    std::vector<quorvel::Circle> circles;
    std::map<QString, std::vector<quorvel::CirclePerson>> people;
    AdminSources sources;
    BenchWorld() {
        for (int c = 0; c < 100; ++c) {
            quorvel::Circle circle;
            // Zeros on the left fill the seed to 64 characters. The seeds must differ, since
            // people is keyed by them.
            circle.seed = QString::number(c).rightJustified(64, '0');
            circle.manifest = quorvel::CircleManifest::make({.name = QStringLiteral("Circle %1").arg(c), .version = 1});
            auto &rows = people[circle.seed];
            for (int m = 0; m < 1000; ++m) {
                // Members overlap between neighbouring circles, as they do.
                const int who = c * 500 + m;
                // Equal numbers give equal ids, so one person recurs across circles: 700 is member
                // 700 of circle 0 and member 200 of circle 1. The numbers run from 0 to 50,499:
                // 50,500 distinct ids in 100,000 rows.
                rows.push_back({QString::number(who).rightJustified(32, 'a'), QStringLiteral("Person %1").arg(who), false,
                                false, std::nullopt, who % 13 == 0, false});
            }
            circles.push_back(circle);
        }
        sources.circles = [this] { return circles; };
        sources.canEdit = [](const quorvel::Circle &) { return true; };
        sources.can = [](const quorvel::Circle &, quorvel::CirclePerm) { return true; };
        sources.seenIn = [](const quorvel::Circle &) { return std::map<QString, QString>{}; };
        // Returns a copy of the circle's 1,000 rows, so a timed call pays for that copy too.
        sources.people = [this](const quorvel::Circle &c) { return people[c.seed]; };
        // Matches no member, whose ids hold only digits and 'a'.
        sources.me = [] { return std::optional<QString>(QString(32, 'f')); };
        sources.spaces = [] { return std::vector<quorvel::VoiceChannel>{}; };
        sources.presentCount = [](const quorvel::Circle &) { return std::optional<int>(1); };
    }
};

BenchWorld &benchWorld() {
    // Built on the first call and then kept, so the benchmarks share one world and pay for it
    // before their timed loops.
    static BenchWorld w;
    return w;
}

void PeopleOf100x1000(benchmark::State &state) {
    BenchWorld &w = benchWorld();
    size_t n = 0;
    for (auto _ : state) {
        auto people = peopleOf(w.circles, w.sources);
        n = people.size();
        benchmark::DoNotOptimize(people);
    }
    state.counters["people"] = double(n);
}
BENCHMARK(PeopleOf100x1000)->Unit(benchmark::kMillisecond);

// window is the parent of theme and deletes it at the end, so the raw pointers hold only as long
// as this struct.
struct BenchWindow {
    QWidget window;
    brisomar::BrisomarTheme *theme;
    QVBoxLayout *column;
    BenchWindow() {
        theme = new brisomar::BrisomarTheme(installAdminLook(brisomar::shippedSheet()), adminAttrs(nullptr), {}, &window);
        auto *outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(theme);
        auto *host = new QWidget;
        column = new QVBoxLayout(host);
        theme->setContent(host);
        window.resize(1280, 720);
    }
};

void PeoplePaneBuild(benchmark::State &state) {
    BenchWorld &w = benchWorld();
    BenchWindow ui;
    ui.window.show();
    for (auto _ : state) {
        auto *pane = new PeoplePane(w.circles, w.sources);
        ui.column->addWidget(pane);
        pane->show();
        // Frames and pending events run inside the timing, so work the pane puts off until after
        // its constructor counts as well.
        stelvane::view::pumpFrames();
        QApplication::processEvents();
        // The deletion stays out of the time. It also takes the pane out of the column, so the
        // next round starts with an empty one.
        state.PauseTiming();
        delete pane;
        state.ResumeTiming();
    }
}
BENCHMARK(PeoplePaneBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void PeopleListScrollFrame(benchmark::State &state) {
    BenchWorld &w = benchWorld();
    BenchWindow ui;
    auto *pane = new PeoplePane(w.circles, w.sources);
    ui.column->addWidget(pane);
    ui.window.show();
    stelvane::view::pumpFrames();
    QApplication::processEvents();
    auto *list = pane->findChild<stelvane::view::LazyList *>("admin-people-list");
    double offset = 0;
    for (auto _ : state) {
        // Over the 200 rounds the offsets asked for run from 120 to 24,000, none of them twice.
        offset += 120; // a wheel step or two
        list->setOffset(offset);
        // repaint paints at once, where update would only post a request.
        list->viewport()->repaint();
        stelvane::view::pumpFrames();
    }
}
BENCHMARK(PeopleListScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
