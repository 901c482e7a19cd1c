// A list of 200 rows, each a moving galaxy plate, scrolled through a
// 420x720 window at 1x and 2x: every frame paints the rows in view at the
// clock's time and scroll offset of that frame. Reported: the frame time's
// 95th percentile against the 16 ms budget ("budget_share", goal under
// 0.5), and the blur mask cache's hits and entries. The full plates of a
// still list are measured beside it.
#include "quorvel_messaging/ui/plates/name_tag.h"
#include "stelvane_view/blur_mask.h"
#include "stelvane_view/scope.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace quorvel::plates;

namespace {

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void scrollList(benchmark::State &state, bool galaxy) {
    const double ratio = double(state.range(0));
    const QSize view(420, 720);
    QImage canvas(view * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    // The client's clock, handed down through the view kit's scope.
    IonClock clock;
    stelvane::view::Scope<CosmeticsKit> scope(CosmeticsKit{&clock});
    auto *list = new QWidget;
    scope.setContent(list);
    scope.setAttribute(Qt::WA_DontShowOnScreen);
    std::vector<NameTag *> rows;
    const QStringList builtIns = [] {
        QStringList ids;
        for (const StyleRef &s : builtInStyles())
            ids << s->id;
        return ids;
    }();
    for (int i = 0; i < 200; ++i) {
        const QString plate = galaxy ? galaxyId(1 + i % 5, i % 2 ? GalaxyWings::moonfae : GalaxyWings::prismatic,
                                                i % 3 ? GalaxyFrame::filigree : GalaxyFrame::stelvane)
                                     : builtIns[i % builtIns.size()];
        rows.push_back(new NameTag(QStringLiteral("person %1").arg(i), plate, NameTextStyle::of(font, Qt::white), list));
        rows.back()->resize(std::min(rows.back()->sizeHint().width(), view.width()), rows.back()->sizeHint().height());
    }
    scope.resize(view);
    scope.show();
    QApplication::processEvents();
    const int rowHeight = 56;
    std::vector<double> frames;
    stelvane::view::clearBlurCache();
    int frame = 0;
    for (auto _ : state) {
        const double scroll = std::fmod(frame * 12.0, 200.0 * rowHeight - view.height());
        canvas.fill(QColor(0x14, 0x16, 0x1e));
        clock.tick(qint64(frame) * 33'334); // one animation step a frame
        const double before = threadMs();
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        const int first = int(scroll / rowHeight);
        for (int i = first; i < std::min(200, first + view.height() / rowHeight + 2); ++i) {
            p.save();
            p.translate(12, i * rowHeight - scroll);
            rows[size_t(i)]->paintTo(p, ratio);
            p.restore();
        }
        p.end();
        frames.push_back(threadMs() - before);
        benchmark::DoNotOptimize(canvas.constBits());
        ++frame;
    }
    std::sort(frames.begin(), frames.end());
    const double p95 = frames[size_t(double(frames.size() - 1) * 0.95)];
    const auto blur = stelvane::view::blurCacheStats();
    state.counters["moving_rows"] = double(std::count_if(rows.begin(), rows.end(), [](NameTag *t) { return t->animating(); }));
    state.counters["p95_ms"] = p95;
    state.counters["budget_share"] = p95 / 16.0;
    state.counters["blur_hits"] = blur.hits;
    state.counters["blur_misses"] = blur.misses;
    state.counters["blur_entries"] = blur.entries;
}

void GalaxyPlatesScrolled(benchmark::State &s) { scrollList(s, true); }
void FullPlatesScrolled(benchmark::State &s) { scrollList(s, false); }

BENCHMARK(GalaxyPlatesScrolled)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(FullPlatesScrolled)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(120);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
