// How long the console's event loop stalls while the relay it hosts (on its
// own thread, or on this loop with STELVANE_RELAY_THREAD=ui) forwards the
// relay bench's load: the longest gap between ticks
// of a 1 ms timer, and how many gaps pass one 60 Hz frame (16 ms). The load
// comes from bench_relay's client processes on loopback.
//
// Run: bench_relay_host

#include "bench/relay_host/bench_hosted_relay.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/relay_host/relay_host.h"
#include "quorvel_messaging/standalone/secret_seal.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quorvel::relay_host;

namespace {

// Runs this thread's event loop until done() holds or boundMs has passed, so timer ticks and
// process output are still handled during the wait. done() is asked before the clock, so a
// condition that already holds returns true even with a bound of 0.
bool waitUntil(const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    // WaitForMoreEvents sleeps until something happens; this tick wakes it every 2 ms or so,
    // without which a quiet loop would never look at the bound again.
    tick.start(2);
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Gaps between ticks of a 1 ms timer on this loop.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    std::vector<qint64> gapsUs;

    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        // A blocked loop doesn't get its missed ticks back one by one, so a 20 ms stall shows as
        // one gap of about 20000 µs. The lambda holds this, so the meter must stay where it was
        // built.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed() / 1000;
            gapsUs.push_back(now - last);
            last = now;
        });
    }
    void start()
    {
        // Each start drops the earlier gaps, so figures must be read between stop() and the next
        // start().
        gapsUs.clear();
        clock.start();
        last = 0;
        timer.start(1);
    }
    void stop() { timer.stop(); }
    double maxMs() const { return gapsUs.empty() ? 0 : double(*std::max_element(gapsUs.begin(), gapsUs.end())) / 1000; }
    double p99Ms() const
    {
        if (gapsUs.empty())
            return 0;
        // Sorts a copy and rounds the index down: with 50 gaps, 49 * 0.99 = 48.51 picks index 48,
        // the second longest.
        std::vector<qint64> s = gapsUs;
        std::sort(s.begin(), s.end());
        return double(s[size_t(double(s.size() - 1) * 0.99)]) / 1000;
    }
    qint64 overFrame() const
    {
        return std::count_if(gapsUs.begin(), gapsUs.end(), [](qint64 g) { return g > 16000; });
    }
};

// Load processes driven by lines over their pipes: each prints "ready" once, then answers a "run"
// line on its stdin with "result <frames> <seconds>".
struct Clients {
    std::vector<std::unique_ptr<QProcess>> processes;
    bool ready = false;

    Clients(quint16 port, int groups, int pairsEach, int size)
    {
        for (int g = 0; g < groups; ++g) {
            auto p = std::make_unique<QProcess>();
            // Only stderr is passed through; stdout stays piped because the answers are read from
            // it.
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral(RELAY_BENCH_EXE), {"--clients", "relay", QString::number(port),
                                                      QString::number(pairsEach), QString::number(size)});
            processes.push_back(std::move(p));
        }
        ready = waitUntil([&] {
            return std::all_of(processes.begin(), processes.end(), [](const auto &p) { return p->canReadLine(); });
        }, 60000);
        for (auto &p : processes)
            ready = ready && p->readLine().trimmed() == "ready";
    }
    ~Clients()
    {
        for (auto &p : processes) {
            // End of input is the cue to leave; a process still there after 3 s is killed.
            p->closeWriteChannel();
            if (!p->waitForFinished(3000))
                p->kill();
        }
    }
    // Frames forwarded and the seconds it took.
    std::pair<qint64, double> run(int window, double totalRate, int ms)
    {
        // The total rate is split evenly: 2000 over 4 processes sends "500.000" to each.
        for (auto &p : processes)
            p->write(QStringLiteral("run %1 %2 %3\n")
                         .arg(window)
                         .arg(totalRate / double(processes.size()), 0, 'f', 3)
                         .arg(ms)
                         .toLatin1());
        // The wait has to run the event loop, since the meter's ticks come from it. It allows 10 s
        // beyond the run itself.
        waitUntil([&] {
            return std::all_of(processes.begin(), processes.end(), [](const auto &p) { return p->canReadLine(); });
        }, ms + 10000);
        qint64 frames = 0;
        double seconds = 0;
        for (auto &p : processes) {
            const QList<QByteArray> parts = p->readLine().trimmed().split(' ');
            // A process with no valid result adds neither frames nor time.
            if (parts.size() < 3 || parts[0] != "result")
                continue;
            frames += parts[1].toLongLong();
            // The processes run side by side, so the longest time counts, not the sum: four with
            // 30000 frames in 3 s each make 120000 frames in 3 s.
            seconds = std::max(seconds, parts[2].toDouble());
        }
        return {frames, seconds};
    }
};

// A loopback port nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() gives 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void BM_LoopWhileHosting(benchmark::State &state)
{
    const int size = int(state.range(0));
    // The relay it stays linked to is a closed loopback port: the bench sends
    // nothing off this machine.
    quorvel::Net::setHomeHub(QStringLiteral("ws://127.0.0.1:%1/hub").arg(closedPort()));
    BenchHostedRelay hosted;
    RelayHost &host = hosted.host();
    // The listener lives with the relay core, on its thread.
    const quint16 port = hosted.start();
    // start() returns 0 both when hosting failed and when the listener got no port; running()
    // tells the two apart.
    if (!host.running()) {
        state.SkipWithError("the hosted relay did not start");
        return;
    }
    if (port == 0) {
        state.SkipWithError("no loopback port");
        return;
    }
    // Four processes of 25 pairs each, 100 pairs in all.
    Clients clients(port, 4, 25, size);
    if (!clients.ready) {
        state.SkipWithError("sign-in failed");
        return;
    }
    StallMeter meter;
    std::pair<qint64, double> full, light;
    double fullMax = 0, fullP99 = 0, lightMax = 0;
    qint64 fullOver = 0, lightOver = 0;
    for (auto _ : state) {
        meter.start();
        // The first load passes window 8 and rate 0, the second window 0 and a total rate of 2000;
        // each has its own stall figures.
        full = clients.run(8, 0, 3000);
        meter.stop();
        fullMax = meter.maxMs();
        fullP99 = meter.p99Ms();
        fullOver = meter.overFrame();
        meter.start();
        light = clients.run(0, 2000, 3000);
        meter.stop();
        lightMax = meter.maxMs();
        lightOver = meter.overFrame();
    }
    // The seconds stay 0 when no process gave a result, hence the guard.
    state.counters["frames_per_s"] = full.second > 0 ? double(full.first) / full.second : 0;
    state.counters["max_stall_ms"] = fullMax;
    state.counters["p99_stall_ms"] = fullP99;
    state.counters["stalls_over_16ms"] = double(fullOver);
    state.counters["light_max_stall_ms"] = lightMax;
    state.counters["light_stalls_over_16ms"] = double(lightOver);
    QCoro::waitFor(host.shutdown());
}

} // namespace

// One iteration is enough, as it already holds two 3 s runs. Wall time is used because much of the
// work happens in other processes.
BENCHMARK(BM_LoopWhileHosting)->Arg(64)->Arg(1024)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run: their timers, processes and event loop depend on it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
