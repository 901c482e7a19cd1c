// Boxing one epoch key for a rotation: a fresh P-256 key pair, ECDH and an
// ML-KEM-768 encapsulation per inbox, made on a worker thread. The wall
// time of the whole rotation is reported, and the longest gap between
// ticks of a 1 ms timer on the UI thread while it runs (the goal: 16 ms).

#include "quorvel_messaging/circles/circle_keys.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quorvel;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

void BM_boxEpoch(benchmark::State &state) {
    const int n = int(state.range(0));
    const QString seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    auto signer = std::make_shared<KeysSigner>(NetKeys::generate());
    std::vector<CircleInbox> inboxes;
    for (int i = 0; i < n; ++i) {
        CircleKeys d(QString(), std::make_shared<stelvane::crypto::MemoryFsStore>());
        stelvane::testing::waitFor(d.load());
        const auto said = stelvane::testing::waitFor(d.inboxSaid(seed, signer));
        inboxes.push_back(*CircleKeys::inboxOf(seed, signer->id(), said));
    }
    CircleEpoch ep;
    ep.s = seed;
    ep.e = 1;
    ep.c = QString(64, u'c');
    const QByteArray key = NetCrypto::randomBytes(32);
    qint64 longest = 0;
    QElapsedTimer since;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed());
        since.restart();
    });
    for (auto _ : state) {
        since.start();
        tick.start();
        auto boxes = stelvane::testing::waitFor(CircleKeys::boxesAway(NetCrypto::randomBytes(32), seed, ep, key, inboxes,
                                                                      n <= CircleKeys::mostPqRecipients));
        tick.stop();
        benchmark::DoNotOptimize(boxes);
    }
    state.counters["ui_stall_ms"] = double(longest) / 1e6;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_boxEpoch)->Arg(10)->Arg(100)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
