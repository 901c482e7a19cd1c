// The recording timeline's lanes: 8 lanes of a two-hour take (72,000 level
// steps each) painted at 1920x480 px, at 4 px/s (narrow steps, one bar per
// pixel column) and at 160 px/s (one bar per step), at the end of the take
// and in its middle. Reported: the paint time against the 16 ms frame
// budget ("budget_share", goal under 0.5).
#include "quorvel_screens/recordings/console_lanes.h"
#include "quorvel_screens/recordings/console_model.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace quorvel::recordings::console;

namespace {

LanesPicture twoHours(double pxPerSec, bool middle) {
    LanesPicture pic;
    pic.pxPerSec = pxPerSec;
    pic.ruler = 26;
    pic.lane = (480 - pic.ruler) / 8;
    pic.labelFont.setPixelSize(10);
    pic.nameFont.setPixelSize(10);
    QRandomGenerator random(56);
    const size_t steps = 2 * 3600 * 10;
    for (int j = 0; j < 8; ++j) {
        auto levels = std::make_shared<std::vector<double>>(steps);
        for (double &l : *levels)
            l = random.bounded(1.0);
        pic.lanes.push_back(LaneEntry{QColor::fromHsv(j * 40, 160, 230), levels, QStringLiteral("Person %1").arg(j), j == 3});
    }
    for (int m = 0; m < 200; ++m)
        pic.markers.push_back(m * 36.0);
    const double seen = 1920 / pxPerSec;
    pic.start = middle ? 3600 - seen / 2 : 7200 - seen;
    pic.playhead = middle ? 3600 : 7200;
    return pic;
}

void paintTwoHours(benchmark::State &state) {
    const double pxPerSec = double(state.range(0));
    const LanesPicture pic = twoHours(pxPerSec, state.range(1) != 0);
    QImage canvas(1920, 480, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&canvas);
        paintLanes(p, QSizeF(1920, 480), pic);
        p.end();
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.counters["ms"] = benchmark::Counter(double(state.iterations()) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["budget_share"] =
        benchmark::Counter(double(state.iterations()) * 16e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(paintTwoHours)->ArgsProduct({{4, 160}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
