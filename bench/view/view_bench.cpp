// View kit costs: a shadow blur made and taken from the cache, a rebuild
// of a keyed list of 300 rows (unchanged, and reversed), and rows inserted
// into a shown column.
#include "stelvane_view/blur_mask.h"
#include "stelvane_view/view.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace stelvane::view;

namespace {

QPainterPath card() {
    QPainterPath p;
    p.addRoundedRect(QRectF(0, 0, 320, 120), 12, 12);
    return p;
}

void BlurMiss(benchmark::State &state) {
    const double sigma = double(state.range(0));
    for (auto _ : state) {
        clearBlurCache();
        benchmark::DoNotOptimize(outerMask(card(), sigma));
    }
}
BENCHMARK(BlurMiss)->Arg(4)->Arg(14)->Unit(benchmark::kMicrosecond);

void BlurHit(benchmark::State &state) {
    clearBlurCache();
    outerMask(card(), 14);
    for (auto _ : state)
        benchmark::DoNotOptimize(outerMask(card(), 14));
}
BENCHMARK(BlurHit)->Unit(benchmark::kMicrosecond);

void PaintShadow(benchmark::State &state) {
    QImage target(400, 200, QImage::Format_ARGB32_Premultiplied);
    clearBlurCache();
    for (auto _ : state) {
        QPainter p(&target);
        fillBlurred(p, card().translated(20, 20), QColor(0, 0, 0, 90), 14);
    }
}
BENCHMARK(PaintShadow)->Unit(benchmark::kMicrosecond);

class Rows : public View {
public:
    QStringList ids;

protected:
    Element build() override {
        std::vector<Element> rows;
        rows.reserve(size_t(ids.size()));
        for (const QString &id : ids)
            rows.push_back(widget<QLabel>("row-" + id, [id](QLabel &l) {
                if (l.text() != id)
                    l.setText(id);
            }));
        return column("rows", std::move(rows));
    }
};

void RebuildKeyedList(benchmark::State &state) {
    const bool reverse = state.range(0) != 0;
    Rows view;
    for (int i = 0; i < 300; ++i)
        view.ids << QString::number(i);
    view.rebuildNow();
    for (auto _ : state) {
        if (reverse)
            std::reverse(view.ids.begin(), view.ids.end());
        view.rebuildNow();
    }
}
BENCHMARK(RebuildKeyedList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Rows added to and taken from a shown column: the reconciler's insertions
// (one batch of shows, items placed from the first change) should grow
// linearly with the rows added.
void InsertIntoShownColumn(benchmark::State &state) {
    const int n = int(state.range(0));
    QWidget window;
    auto *view = new Rows;
    view->setParent(&window);
    window.resize(400, 600);
    window.show();
    QStringList all;
    for (int i = 0; i < n; ++i)
        all << QString::number(i);
    for (auto _ : state) {
        view->ids = all.mid(0, n / 2);
        view->rebuildNow();
        QCoreApplication::processEvents();
        view->ids = all;
        view->rebuildNow();
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * n / 2);
}
BENCHMARK(InsertIntoShownColumn)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
