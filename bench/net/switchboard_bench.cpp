// Envelopes sealed, sent, opened and acknowledged per second between two
// switchboards whose carriers hand bytes over in memory: the client's own
// share of a round trip, with no relay or socket in the way.

#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

using namespace quorvel;
using quorvel::testing::FakeCarrier;
using quorvel::testing::MapPeers;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

struct Pair {
    QString a = NetCrypto::hex(NetCrypto::randomBytes(16));
    QString b = NetCrypto::hex(NetCrypto::randomBytes(16));
    QByteArray key = NetCrypto::randomBytes(32);
    MapPeers bookA, bookB;
    FakeCarrier hubA{QStringLiteral("hub"), CarrierTraits::hub(), a};
    FakeCarrier hubB{QStringLiteral("hub"), CarrierTraits::hub(), b};
    Switchboard sbA{{&hubA}, nullptr, a, &bookA, nullptr};
    Switchboard sbB{{&hubB}, nullptr, b, &bookB, nullptr};

    Pair()
    {
        bookA.peers.insert(b, Peer{b, key, {}, {}});
        bookB.peers.insert(a, Peer{a, key, {}, {}});
        hubA.far = &hubB;
        hubB.far = &hubA;
        hubA.quietKind = hubB.quietKind = true;
        hubA.up();
        hubB.up();
    }
};

Delivery run(QCoro::Task<Delivery> task)
{
    QEventLoop loop;
    std::optional<Delivery> out;
    auto body = [&]() -> QCoro::Task<void> {
        out = co_await std::move(task);
        loop.quit();
    };
    auto t = body();
    if (!out)
        loop.exec();
    return *out;
}

void BM_SealSendAcknowledge(benchmark::State &state)
{
    Pair pair;
    const Peer toB = *pair.bookA.byId(pair.b);
    const std::string text(size_t(state.range(0)), 'x');
    qint64 acked = 0;
    for (auto _ : state) {
        auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", text}}});
        Delivery d = run(pair.sbA.send(toB, e));
        acked += d.acked ? 1 : 0;
        pair.hubA.sent.clear();
        pair.hubB.sent.clear();
    }
    if (acked != state.iterations())
        state.SkipWithError("an envelope was not acknowledged");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealSendAcknowledge)->Arg(64)->Arg(4096)->Arg(60000)->Unit(benchmark::kMicrosecond);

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
