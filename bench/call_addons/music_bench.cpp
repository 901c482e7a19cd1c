// The DJ's work each second with a full queue (99 waiting and one playing): one reading
// taken by the deck, the state made, fingerprinted and written as the
// "state" message, against the reference of writing the same message
// already made (how much of it is the writing alone). The goal: the whole
// look under 1 % of the second it runs in (10 ms).

#include "quorvel_messaging/call_addons/music_app.h"
#include "quorvel_messaging/call_addons/music_songs.h"

#include "stelvane_base/json.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

using namespace quorvel;

namespace {

QString benchTrack(int n)
{
    QString id = QStringLiteral("4uLU6hMCjMI75M1A2t%1").arg(n, 4, 10, QLatin1Char('0'));
    return id;
}

SpotifyDeck fullDeck()
{
    SpotifyDeck deck(QStringLiteral("dj000000"));
    const QString name = QStringLiteral("A Song With A Rather Long Title, No. ");
    for (int i = 0; i < 101; ++i)
        deck.queue.add(Song{benchTrack(i), name + QString::number(i), QStringLiteral("Some Band"), QString(40, u'a'),
                            MusicMs(200000)},
                       QStringLiteral("member%1").arg(i % 8));
    deck.added(0);
    return deck;
}

void BM_DjLookFullQueue(benchmark::State &state)
{
    SpotifyDeck deck = fullDeck();
    SpotifyNow reading;
    reading.state = QStringLiteral("playing");
    reading.name = QStringLiteral("A Song With A Rather Long Title, No. 0");
    reading.artist = QStringLiteral("Some Band");
    reading.length = MusicMs(200000);
    qint64 t = 1000;
    size_t bytes = 0;
    for (auto _ : state) {
        reading.position = MusicMs((t % 150000));
        const auto action = deck.heard(reading, t);
        benchmark::DoNotOptimize(action);
        const MusicState s = deck.state(t, QString());
        const QByteArray wire = stelvane::dumpJson(s.toWire());
        bytes = size_t(wire.size());
        benchmark::DoNotOptimize(wire.data());
        t += 1000;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DjLookFullQueue);

void BM_ReferenceWriteMadeMessage(benchmark::State &state)
{
    SpotifyDeck deck = fullDeck();
    const stelvane::Json made = deck.state(0, QString()).toWire();
    for (auto _ : state) {
        const QByteArray wire = stelvane::dumpJson(made);
        benchmark::DoNotOptimize(wire.data());
    }
}
BENCHMARK(BM_ReferenceWriteMadeMessage);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
