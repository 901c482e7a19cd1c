#pragma once
// A wheel benchmark's loop: each step scrolls, the viewport repaints, and
// what decoded in between comes in outside the timing.

#include "bench/common/measures.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace bench_common {

template <class Scroll>
void timeWheelFrames(benchmark::State &state, QWidget *viewport, Scroll scroll) {
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        scroll();
        viewport->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        QApplication::processEvents(); // pictures that decoded come in between frames
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = p95OfSpan(frames);
    state.counters["rss_MiB"] = residentMiB();
}

} // namespace bench_common
