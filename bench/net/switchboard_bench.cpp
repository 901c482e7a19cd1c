// Envelopes sealed, sent, opened and acknowledged per second: between two
// switchboards whose carriers hand bytes over in memory (the client's own
// work, no relay or socket in the way), and between two clients through the
// project's relay on loopback, where the client's share of each round trip
// is the in-memory time over the relayed time. The in-memory pair seals in
// the older form; the relayed clients run forward secrecy, whose bundle
// rides along, so 32 KiB is the largest body measured (60 KB no longer fits
// one relay frame with it).

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <benchmark/benchmark.h>

using namespace quorvel;
using quorvel::testing::FakeCarrier;
using quorvel::testing::MapPeers;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

// Times envelope round trips between two switchboards in memory and between two clients on a
// loopback relay, then the encoding and decoding of one envelope alone. Pair and RelayRig build
// the two set-ups, and local event loops let the plain benchmark functions wait for coroutines.
// BM_SealSendAcknowledge leaves its mean time per body size in clientUs, where BM_ThroughRelay
// looks it up, so it has to be registered, and so run, first. The pipelined run uses Window to
// keep the relay busy instead of waiting for each envelope in turn.
struct Pair {
    QString a = NetCrypto::hex(NetCrypto::randomBytes(16));
    QString b = NetCrypto::hex(NetCrypto::randomBytes(16));
    QByteArray key = NetCrypto::randomBytes(32);
    MapPeers bookA, bookB;
    FakeCarrier hubA{QStringLiteral("hub"), CarrierTraits::hub(), a};
    FakeCarrier hubB{QStringLiteral("hub"), CarrierTraits::hub(), b};
    // The switchboards take the addresses of the carriers and books above, so they are declared
    // after them and destroyed before them.
    Switchboard sbA{{&hubA}, nullptr, a, &bookA, nullptr};
    Switchboard sbB{{&hubB}, nullptr, b, &bookB, nullptr};

    Pair()
    {
        // Each book lists the other side under the one shared key.
        bookA.peers.insert(b, Peer{b, key, {}, {}});
        bookB.peers.insert(a, Peer{a, key, {}, {}});
        hubA.far = &hubB;
        hubB.far = &hubA;
        hubA.quietKind = hubB.quietKind = true;
        hubA.up();
        hubB.up();
    }
};

// Waits for a delivery from code that is not a coroutine. A QCoro task starts at once and may
// finish before this function reaches the loop; the test of `out` then skips exec(), because a
// quit() given earlier has no effect and the loop would never end.
Delivery run(QCoro::Task<Delivery> task)
{
    QEventLoop loop;
    std::optional<Delivery> out;
    // The captures live in the closure, not in the coroutine's frame, so `body` must stay a named
    // local until the task is done.
    auto body = [&]() -> QCoro::Task<void> {
        out = co_await std::move(task);
        loop.quit();
    };
    auto t = body();
    if (!out)
        loop.exec();
    return *out;
}

// Client-only time of one round trip per body size, filled by the in-memory run.
std::map<int64_t, double> clientUs;

void BM_SealSendAcknowledge(benchmark::State &state)
{
    Pair pair;
    const auto begun = std::chrono::steady_clock::now();
    const Peer toB = *pair.bookA.byId(pair.b);
    const std::string text(size_t(state.range(0)), 'x');
    qint64 acked = 0;
    for (auto _ : state) {
        auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", text}}});
        Delivery d = run(pair.sbA.send(toB, e));
        acked += d.acked ? 1 : 0;
        // Emptied each turn so that the carriers' records don't grow with the iteration count.
        pair.hubA.sent.clear();
        pair.hubB.sent.clear();
    }
    if (acked != state.iterations())
        state.SkipWithError("an envelope was not acknowledged");
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begun).count();
    // The library may call this function several times per size while it looks for an iteration
    // count; the last call's mean stays. 50,000 µs over 1,000 iterations stores 50.
    clientUs[state.range(0)] = us / double(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealSendAcknowledge)->Arg(64)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);

// Preferences nowhere: the settings store of the two clients stays in memory.
class NoPrefs : public SmsCalls {
public:
    // "prefs" gets an empty map, so a client starts with no stored settings; any other method gets
    // an invalid QVariant.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override
    {
        if (method == u"prefs")
            co_return QVariantMap();
        co_return QVariant();
    }
};

// `state` is built on `phone`, and `net` is started with the address of `state`, so this order
// destroys `net` before both.
struct RelayedClient {
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    quorvel::Sms phone{std::make_shared<NoPrefs>()};
    AppState state{phone};
    Net net;
    std::vector<Peer> peers;

    // Null when there is no hub or it is of another class; signedIn() tests for that before each
    // use.
    HubCarrier *hub() const { return qobject_cast<HubCarrier *>(net.hub()); }
    void start(const QString &url)
    {
        phone.setStandalone(true); // the console runs its own network
        state.set(QStringLiteral("net_hub"), url);
        NetSetup s;
        s.signer = signer;
        // Reads `peers` through `this` at the time of the call, so the list is filled before
        // start() and the client must not move afterwards.
        s.peers = [this]() -> QCoro::Task<std::vector<Peer>> {
            std::vector<Peer> copy = peers;
            co_return copy;
        };
        QEventLoop loop;
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            co_await net.start(&state, std::move(s));
            done = true;
            loop.quit();
        };
        auto t = body();
        if (!done)
            loop.exec();
    }
};

// The project's relay on loopback with two clients signed in to it, both
// running forward secrecy.
struct RelayRig {
    // The relay's options keep a pointer to it, so it is declared first and outlives the relay and
    // the listener.
    quorvel::relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<quorvel::relay::Hub> relay;
    std::unique_ptr<quorvel::relay::HubListener> listener;
    RelayedClient a, b;
    Peer toB;
    // Empty when the rig is ready; otherwise the reason, which the benchmarks pass to
    // SkipWithError.
    QString problem;

    RelayRig()
    {
        quorvel::relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        relay = std::make_unique<quorvel::relay::Hub>(o);
        relay->start();
        listener = std::make_unique<quorvel::relay::HubListener>(relay.get());
        // Port 0 lets the system pick a free port, which listener->port() then reports for the
        // address.
        if (!listener->listen(QHostAddress::LocalHost, 0)) {
            problem = QStringLiteral("the relay did not listen");
            return;
        }
        const QString url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
        const QByteArray pair = NetCrypto::randomBytes(32);
        toB = Peer{b.signer->id(), pair, {}, {}};
        a.peers = {toB};
        b.peers = {Peer{a.signer->id(), pair, {}, {}}};
        a.start(url);
        b.start(url);
        QElapsedTimer guard;
        guard.start();
        // Sign-in may still be under way when start() returns, so events are processed until both
        // clients are in or ten seconds have passed.
        while (!signedIn() && guard.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (!signedIn())
            problem = QStringLiteral("the clients did not sign in");
    }
    ~RelayRig()
    {
        // Both shutdowns begin while the relay still runs and get 50 rounds of events before the
        // listener closes. The named tasks keep them held meanwhile.
        auto sa = a.net.shutdown();
        auto sb = b.net.shutdown();
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        listener->close();
        relay->stop();
    }
    bool signedIn() const { return a.hub() && b.hub() && a.hub()->signedIn() && b.hub()->signedIn(); }
};

void BM_ThroughRelay(benchmark::State &state)
{
    RelayRig rig;
    if (!rig.problem.isEmpty()) {
        state.SkipWithError(rig.problem.toStdString().c_str());
        return;
    }
    const std::string text(size_t(state.range(0)), 'x');
    qint64 acked = 0;
    const auto begun = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", text}}});
        Delivery d = run(rig.a.net.send(rig.toB, e));
        acked += d.acked ? 1 : 0;
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begun).count() /
        double(std::max<int64_t>(1, state.iterations()));
    if (acked != state.iterations())
        state.SkipWithError("an envelope was not acknowledged");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    // The lookup is by body size, so the sizes here must match the in-memory run's. 50 µs there
    // against 200 µs here gives 0.25; if that run was filtered out, the counter is left out.
    auto client = clientUs.find(state.range(0));
    if (client != clientUs.end() && us > 0)
        state.counters["client_share"] = client->second / us;
}
BENCHMARK(BM_ThroughRelay)
    ->Arg(64)
    ->Arg(4096)
    ->Arg(32768)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime(); // the sealing worker's thread counts

// Sends kept in flight, each acknowledgement starting the next.
struct Window {
    Window(RelayRig *r, std::string t) : rig(r), text(std::move(t)) {}
    RelayRig *rig;
    std::string text;
    // `started` less `done` is the number in flight; `wanted` is how many completions the timed
    // loop has asked for so far.
    qint64 started = 0, done = 0, acked = 0, wanted = 0;
    bool refill = true;
    QEventLoop *waiting = nullptr;
    std::vector<QCoro::Task<void>> flying;

    void launch()
    {
        ++started;
        auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", text}}});
        flying.push_back(fly(this, std::move(e)));
    }
    // Static, with the Window passed as a pointer: parameters are kept in the coroutine's frame,
    // so no closure has to outlive it. The Window itself must.
    static QCoro::Task<void> fly(Window *w, Envelope e)
    {
        auto t = w->rig->a.net.send(w->rig->toB, std::move(e));
        Delivery d = co_await std::move(t);
        ++w->done;
        w->acked += d.acked ? 1 : 0;
        // Each completion starts just one envelope, which keeps the number in flight level.
        if (w->refill)
            w->launch();
        if (w->waiting && w->done >= w->wanted)
            w->waiting->quit();
    }
};

// The same path with 32 envelopes in flight: the window is opened once and
// refilled as each acknowledgement comes back, and an iteration is one more
// envelope acknowledged, so time and CPU are per envelope at a full window.
void BM_ThroughRelayPipelined(benchmark::State &state)
{
    constexpr int kWindow = 32;
    RelayRig rig;
    if (!rig.problem.isEmpty()) {
        state.SkipWithError(rig.problem.toStdString().c_str());
        return;
    }
    Window w(&rig, std::string(size_t(state.range(0)), 'x'));
    for (int i = 0; i < kWindow; ++i)
        w.launch();
    for (auto _ : state) {
        ++w.wanted;
        // One run of the loop can finish several envelopes. If `done` reaches 5 while `wanted` is
        // 3, the next two iterations pass without waiting and the one that wants 6 waits.
        if (w.done < w.wanted) {
            QEventLoop loop;
            w.waiting = &loop;
            loop.exec();
            // Cleared before `loop` goes out of scope, so a later completion can't call quit() on
            // a dead loop.
            w.waiting = nullptr;
        }
    }
    // With refilling off `started` stands still and `done` can catch up. The drain comes before
    // `w` leaves the stack, since the sends in flight point to it.
    w.refill = false;
    QElapsedTimer guard;
    guard.start();
    while (w.done < w.started && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (w.done < w.started || w.acked != w.done)
        state.SkipWithError("an envelope was not acknowledged");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ThroughRelayPipelined)
    ->Arg(64)
    ->Arg(4096)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// No switchboard or carrier takes part: the envelope is made once, and each turn encodes it and
// decodes the result.
void BM_EnvelopeEncodeDecode(benchmark::State &state)
{
    auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", std::string(256, 'x')}}});
    for (auto _ : state) {
        auto back = Envelope::decode(e.encode());
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnvelopeEncodeDecode);

} // namespace

int main(int argc, char **argv)
{
    // The event loops in the benchmarks need an application object, so it is made before any of
    // them runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
