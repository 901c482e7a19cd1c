/*
 * Times the relay's per-frame and per-sign-in account work on its own: traffic counting, room
 * attribution, presence news and pass checks, with no socket or hub involved. Setup such as
 * filling rooms or computing a proof comes before the timed loop, so the loop holds just the calls
 * being measured. The benchmarks share no state, and main runs them one after another.
 */
#include "quorvel_relay/accounts/pass_phrase.h"
#include "quorvel_relay/accounts/presence.h"
#include "quorvel_relay/accounts/traffic.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace quorvel::relay;

namespace {

// Zero-padded hex of fixed width: id(10) is 31 zeros followed by a.
QString id(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// Counting runs for every frame: it must not grow with the month's rooms.
void BM_TrafficCount(benchmark::State &state)
{
    HostLimits limits;
    limits.up = 100000000;
    limits.down = 100000000;
    Traffic t(std::nullopt, limits, std::nullopt);
    // Arg(0) and Arg(5000) differ in this untimed fill alone, so their times can be compared
    // directly.
    for (int i = 0; i < state.range(0); ++i)
        t.room(QStringLiteral("room %1").arg(i), 1, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.inWait(1200));
        benchmark::DoNotOptimize(t.outWait(1200));
    }
}
BENCHMARK(BM_TrafficCount)->Arg(0)->Arg(5000);

// Attributing a room frame: one hash and one map update.
void BM_TrafficRoom(benchmark::State &state)
{
    Traffic t(std::nullopt, HostLimits{}, std::nullopt);
    const QString name = QStringLiteral("a room name of ordinary length");
    for (auto _ : state)
        t.room(name, 1200, 1200);
}
BENCHMARK(BM_TrafficRoom);

// One away change told to n watchers.
void BM_PresenceNews(benchmark::State &state)
{
    Presence p;
    qint64 told = 0;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        p.arrive(quint64(i + 1), id(i + 1), {}, [&](const stelvane::Json &) { ++told; });
        p.watch(quint64(i + 1), stelvane::Json::array({id(0).toStdString()}));
    }
    p.arrive(1000000, id(0), {}, [](const stelvane::Json &) {});
    bool away = false;
    for (auto _ : state) {
        // Flipping makes each pass a real change of state instead of a repeat of the last one.
        away = !away;
        p.setAway(1000000, away);
    }
    // kIsRate divides by the elapsed time, so the figure reads as news delivered per second.
    state.counters["told"] = benchmark::Counter(double(told), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PresenceNews)->Arg(1)->Arg(100)->Arg(1000);

// Per sign-in the relay computes one HMAC; the key is derived once per core.
void BM_PassCheck(benchmark::State &state)
{
    PassPhrase pass(QStringLiteral("sesame"), id(7), std::nullopt);
    const QByteArray challenge(32, '\x01');
    const QString account = id(3);
    // Built from the same key, challenge and account that check() is given below, so the loop
    // times the matching case.
    const stelvane::Json proof = PassPhrase::passProof(pass.passKey(), challenge, account).toHex().toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(pass.check(QStringLiteral("10.0.0.1"), account, &proof, challenge, {}));
}
BENCHMARK(BM_PassCheck);

void BM_PassKeyDerivation(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PassPhrase::passKeyOf(QStringLiteral("sesame"), id(7)));
}
BENCHMARK(BM_PassKeyDerivation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
