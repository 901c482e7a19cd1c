// Held-frame store: appends with and without sync, the cost of the
// once-a-second group commit, the replay of 500,000
// records at start, and compaction of a 96 MiB store. Each reports the
// longest time the calling (UI) thread was held by one store call or, for
// compaction, the longest gap between turns of its event loop.

#include "quorvel_relay/store/held_store.h"

#include "stelvane_base/clock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

using quorvel::relay::HeldStore;

namespace {

const QString kTo = QStringLiteral("00112233445566778899aabbccddeeff");

QByteArray frame(int size, int salt) {
    QByteArray f(size, char(salt));
    f[0] = 0x11;
    return f;
}

class Stall {
public:
    void start() { _t.start(); }
    void stop() { _longest = std::max(_longest, _t.nsecsElapsed()); }
    double ms() const { return double(_longest) / 1e6; }

private:
    QElapsedTimer _t;
    qint64 _longest = 0;
};

void BM_HeldAppend(benchmark::State &state) {
    const bool sync = state.range(0) != 0;
    QTemporaryDir dir;
    auto open = [&] {
        auto s = std::make_unique<HeldStore>(dir.filePath(QStringLiteral("held")));
        s->setSyncWrites(sync);
        s->load();
        return s;
    };
    std::unique_ptr<HeldStore> store = open();
    const QByteArray bytes = frame(1024, 7);
    Stall stall;
    qint64 n = 0;
    for (auto _ : state) {
        stall.start();
        benchmark::DoNotOptimize(store->addMail(kTo, n, std::nullopt, bytes));
        // A gathered write every 64 frames stands in for the 200 ms timer.
        if (++n % 64 == 0)
            store->flushNow();
        stall.stop();
        if (store->diskBytes() > 256LL * 1024 * 1024) {
            state.PauseTiming();
            store->close(std::nullopt);
            QDir(dir.filePath(QStringLiteral("held"))).removeRecursively();
            store = open();
            state.ResumeTiming();
        }
    }
    store->close(std::nullopt);
    state.SetItemsProcessed(state.iterations());
    state.counters["longest_stall_ms"] = stall.ms();
}
BENCHMARK(BM_HeldAppend)->Arg(0)->Arg(1)->ArgName("sync");

// One second of held mail (range frames of 1 KiB, gathered every 200 ms),
// then the group commit that syncs it: the time of a whole second's work
// and, as commit_ms, the longest the last write with the commit held the
// calling thread.
void BM_HeldGroupCommit(benchmark::State &state) {
    const int perSecond = int(state.range(0));
    stelvane::FakeClock clock;
    QTemporaryDir dir;
    auto store = std::make_unique<HeldStore>(dir.filePath(QStringLiteral("held")));
    store->load();
    const QByteArray bytes = frame(1024, 7);
    Stall commit;
    qint64 n = 0;
    for (auto _ : state) {
        for (int tick = 0; tick < 5; ++tick) {
            for (int i = 0; i < perSecond / 5; ++i)
                benchmark::DoNotOptimize(store->addMail(kTo, n++, std::nullopt, bytes));
            // The gathered write; the fifth also brings the commit due.
            if (tick == 4)
                commit.start();
            clock.advance(HeldStore::kGatherMs);
        }
        commit.stop();
        if (store->diskBytes() > 256LL * 1024 * 1024) {
            state.PauseTiming();
            store->close(std::nullopt);
            QDir(dir.filePath(QStringLiteral("held"))).removeRecursively();
            store = std::make_unique<HeldStore>(dir.filePath(QStringLiteral("held")));
            store->load();
            state.ResumeTiming();
        }
    }
    store->close(std::nullopt);
    state.SetItemsProcessed(state.iterations() * perSecond);
    state.counters["commit_ms"] = commit.ms();
}
BENCHMARK(BM_HeldGroupCommit)->Arg(100)->Arg(1000)->Arg(10000)->ArgName("frames_per_s")->Unit(benchmark::kMillisecond);

// Fills a folder with count records of the given frame size, dropping all
// but one in keepEvery.
void fill(const QString &folder, int count, int size, int keepEvery) {
    HeldStore store(folder);
    store.load();
    const QByteArray bytes = frame(size, 3);
    for (int i = 0; i < count; ++i) {
        const qint64 s = store.addMail(kTo, i, std::nullopt, bytes);
        if (keepEvery > 1 && i % keepEvery != 0)
            store.drop(s);
        if (i % 4096 == 0)
            store.flushNow();
    }
    store.close(std::nullopt);
}

void BM_HeldReplay500k(benchmark::State &state) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("held"));
    fill(folder, 500000, 100, 1);
    double longest = 0;
    for (auto _ : state) {
        HeldStore store(folder);
        QElapsedTimer t;
        t.start();
        store.load();
        longest = std::max(longest, double(t.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(store.liveCount());
        state.PauseTiming();
        // Leave the folder as it was: no new segment behind.
        store.close(std::nullopt);
        QFile::remove(folder + QLatin1Char('/') + HeldStore::segmentName(store.segmentNumbers().back()));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 500000);
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_HeldReplay500k)->Unit(benchmark::kMillisecond)->Iterations(3);

QCoro::Task<> waitCompaction(HeldStore &store) {
    while (store.compacting()) {
        QFuture<void> step = store.compactionStep();
        co_await step;
    }
}

void BM_HeldCompact96MiB(benchmark::State &state) {
    double longestGap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("held"));
        fill(folder, 96 * 16, 64000, 10); // 96 MiB, a tenth live
        HeldStore store(folder);
        store.load();
        state.ResumeTiming();

        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
        gap.start();
        tick.start();
        gap.restart();
        store.considerCompaction();
        longest = std::max(longest, gap.nsecsElapsed());
        QCoro::waitFor(waitCompaction(store));
        tick.stop();
        longestGap = std::max(longestGap, double(longest) / 1e6);
        state.counters["disk_mib_after"] = double(store.diskBytes()) / 1048576.0;

        state.PauseTiming();
        store.close(std::nullopt);
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longestGap;
}
BENCHMARK(BM_HeldCompact96MiB)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
