// The row height table at a million rows: a measured height recorded and
// the offset of a row read back, against a flat array whose prefix sums are
// rebuilt after each change; and the row at an offset.
#include "stelvane_view/row_heights.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using stelvane::view::RowHeights;

namespace {

// Sets RowHeights against plain vectors on three jobs: changing a height and then reading an
// offset, finding the row at an offset, and growing to full size. Each benchmark builds its own
// data, and the generators use a fixed seed, so repeated runs draw the same numbers.
constexpr int kMillion = 1'000'000;

void TableSetAndTop(benchmark::State &state) {
    RowHeights t;
    t.resize(kMillion);
    std::mt19937 random(7);
    for (auto _ : state) {
        const int row = int(random() % kMillion);
        // Heights run from 40 to 239.
        t.set(row, 40 + double(random() % 200));
        benchmark::DoNotOptimize(t.topOf(int(random() % kMillion)));
    }
}
BENCHMARK(TableSetAndTop)->Unit(benchmark::kNanosecond);

void PartialSumRebuild(benchmark::State &state) {
    // The extra leading slot stays 0, so tops[r] is the top of row r: heights 64, 64 give 0, 64,
    // 128.
    std::vector<double> heights(kMillion, 64), tops(kMillion + 1, 0);
    std::mt19937 random(7);
    for (auto _ : state) {
        heights[random() % kMillion] = 40 + double(random() % 200);
        std::partial_sum(heights.begin(), heights.end(), tops.begin() + 1);
        benchmark::DoNotOptimize(tops[random() % kMillion]);
    }
}
BENCHMARK(PartialSumRebuild)->Unit(benchmark::kMicrosecond);

void TableRowAt(benchmark::State &state) {
    RowHeights t;
    t.resize(kMillion);
    std::mt19937 random(7);
    // Every third row, 333,334 in all, gets its own height, and the others keep the table's
    // default.
    for (int i = 0; i < kMillion; i += 3)
        t.set(i, 40 + double(random() % 200));
    const double whole = t.whole();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.at(std::fmod(double(random()), whole)));
}
BENCHMARK(TableRowAt)->Unit(benchmark::kNanosecond);

void PrefixRowAt(benchmark::State &state) {
    std::vector<double> heights(kMillion, 64), tops(kMillion + 1, 0);
    std::mt19937 random(7);
    for (int i = 0; i < kMillion; i += 3)
        heights[size_t(i)] = 40 + double(random() % 200);
    std::partial_sum(heights.begin(), heights.end(), tops.begin() + 1);
    const double whole = tops.back();
    for (auto _ : state) {
        const double at = std::fmod(double(random()), whole);
        // Finds the first top beyond the offset and steps back one. With tops 0, 64, 128, offset
        // 64 gives 2 - 1, row 1, so a boundary belongs to the row that starts there.
        benchmark::DoNotOptimize(std::upper_bound(tops.begin(), tops.end(), at) - tops.begin() - 1);
    }
}
BENCHMARK(PrefixRowAt)->Unit(benchmark::kNanosecond);

void TableGrowByOne(benchmark::State &state) {
    for (auto _ : state) {
        RowHeights t;
        // Doubles from 1 to 524,288, twenty resizes, before the last one to a million.
        for (int n = 1; n <= kMillion; n *= 2)
            t.resize(n);
        t.resize(kMillion);
        benchmark::DoNotOptimize(t.whole());
    }
}
BENCHMARK(TableGrowByOne)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
