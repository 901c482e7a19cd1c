// Overlay costs of a menu of 50 rows (scrolling under a maximum height):
// opening it up to its first painted frame, one painted frame of its
// entrance, one of its exit, and the frame in which it leaves the overlay;
// each should fit in one 16 ms frame.
#include "brisomar/src/components/menu.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

using namespace brisomar;

namespace {

struct MenuWindow {
    stelvane::FakeClock clock;
    std::unique_ptr<BrisomarTheme> theme;
    BrisomarMenu *menu = nullptr;
    QImage frame{QSize(640, 800), QImage::Format_ARGB32_Premultiplied};

    MenuWindow() {
        BrisomarTheme::setViewDataSource([](const QWidget *) {
            ViewData v;
            v.size = QSizeF(640, 800);
            return v;
        });
        theme = std::make_unique<BrisomarTheme>(shippedSheet(), TokenAttrs{{"theme", "light"}});
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        menu = new BrisomarMenu([](const BrisomarTrigger &t) {
            auto *b = new QPushButton("Filter");
            QObject::connect(b, &QPushButton::clicked, [t] { t.toggle(); });
            return b;
        });
        menu->setStyle({256, 304, 480.0}); // filter menus scroll under a maximum height
        menu->setPlacement(Placement::bottomStart);
        std::vector<BrisomarMenuEntry> entries;
        for (int i = 0; i < 50; ++i)
            entries.push_back(BrisomarMenuEntry::item(QStringLiteral("row-%1").arg(i), QStringLiteral("Choice %1").arg(i), [] {}));
        menu->setEntries(entries);
        column->addWidget(menu);
        column->addStretch(1);
        theme->setContent(page);
        theme->resize(640, 800);
        theme->setAttribute(Qt::WA_DontShowOnScreen);
        theme->show();
        stelvane::view::pumpFrames();
    }
    void paint() { theme->render(&frame); }
    void settleExit() {
        for (int i = 0; i < 12; ++i) {
            clock.advance(16);
            stelvane::view::pumpFrames();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void MenuOpen50(benchmark::State &state) {
    MenuWindow w;
    for (auto _ : state) {
        w.menu->setOpen(true);
        stelvane::view::pumpFrames();
        w.paint();
        state.PauseTiming();
        w.menu->setOpen(false);
        w.settleExit();
        state.ResumeTiming();
    }
}
BENCHMARK(MenuOpen50)->Unit(benchmark::kMillisecond);

void MenuEnterFrame50(benchmark::State &state) {
    MenuWindow w;
    for (auto _ : state) {
        state.PauseTiming();
        w.menu->setOpen(true);
        stelvane::view::pumpFrames();
        w.paint();
        state.ResumeTiming();
        w.clock.advance(16);
        stelvane::view::pumpFrames();
        w.paint();
        state.PauseTiming();
        w.menu->setOpen(false);
        w.settleExit();
        state.ResumeTiming();
    }
}
BENCHMARK(MenuEnterFrame50)->Unit(benchmark::kMillisecond);

// One frame of the exit (each of its frames costs about this), then the
// frame in which the finished panel leaves the overlay.
void MenuCloseFrame50(benchmark::State &state) {
    MenuWindow w;
    for (auto _ : state) {
        state.PauseTiming();
        w.menu->setOpen(true);
        stelvane::view::pumpFrames();
        w.settleExit();
        w.paint();
        state.ResumeTiming();
        w.menu->setOpen(false);
        w.clock.advance(16);
        stelvane::view::pumpFrames();
        w.paint();
        state.PauseTiming();
        w.settleExit();
        state.ResumeTiming();
    }
}
BENCHMARK(MenuCloseFrame50)->Unit(benchmark::kMillisecond);

void MenuUnmount50(benchmark::State &state) {
    MenuWindow w;
    for (auto _ : state) {
        state.PauseTiming();
        w.menu->setOpen(true);
        stelvane::view::pumpFrames();
        w.settleExit();
        w.menu->setOpen(false);
        for (int i = 0; i < 7; ++i) {
            w.clock.advance(16);
            stelvane::view::pumpFrames();
        }
        state.ResumeTiming();
        // The exit ends (120 ms): the panel and its 50 rows leave.
        w.clock.advance(16);
        stelvane::view::pumpFrames();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.paint();
        state.PauseTiming();
        w.settleExit();
        state.ResumeTiming();
    }
}
BENCHMARK(MenuUnmount50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
