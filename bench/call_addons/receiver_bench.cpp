// The listener's work per lossless chunk (1,024 frames of PCM, about 21 ms
// of music): read, ordered, given to the player as little-endian bytes, with
// a frame correction under way, against the reference of reading the same
// samples and copying them once into bytes. The goal: the receiver's work
// within 3 times the copy, and far under the 21 ms the chunk plays for.

#include "quorvel_messaging/call_addons/music_receiver.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

using namespace quorvel;

namespace {

// A player that answers at once, keeping the backlog high so a frame is
// taken off every chunk.
class BenchSink : public MusicSink {
public:
    qint64 bytes = 0;
    QCoro::Task<bool> open(QString) override { co_return true; }
    QCoro::Task<void> set(bool, double) override { co_return; }
    QCoro::Task<std::optional<SinkNow>> write(QByteArray pcm) override
    {
        bytes += pcm.size();
        co_return SinkNow{40000, 0};
    }
    QCoro::Task<void> clear() override { co_return; }
    QCoro::Task<void> close() override { co_return; }
    QCoro::Task<void> output(QString) override { co_return; }
    QCoro::Task<MusicWay> way(QString) override { co_return MusicWay{}; }
};

QByteArray benchChunk(qint64 position)
{
    MusicChunk c;
    c.position = position;
    c.frames = 1024;
    c.payload.resize(4096);
    for (int i = 0; i < 2048; ++i)
        qToLittleEndian<qint16>(qint16((i * 37) % 2000 - 1000), c.payload.data() + 2 * i);
    return c.write();
}

void BM_ReceiverTakesAChunk(benchmark::State &state)
{
    auto sink = std::make_shared<BenchSink>();
    LosslessEar ear(sink, [](bool) {}, [](LosslessWhy) {});
    const QByteArray model = benchChunk(0);
    qint64 position = 0;
    QByteArray chunk = model;
    for (auto _ : state) {
        state.PauseTiming();
        chunk = model;
        qToLittleEndian<quint32>(quint32(position), chunk.data() + 4);
        state.ResumeTiming();
        ear.take(chunk);
        position += 1024;
    }
    state.counters["evened"] = double(ear.evened());
    benchmark::DoNotOptimize(sink->bytes);
}
BENCHMARK(BM_ReceiverTakesAChunk);

void BM_ReferenceCopyChunkOnce(benchmark::State &state)
{
    const QByteArray chunk = benchChunk(0);
    for (auto _ : state) {
        const auto read = MusicChunk::read(chunk);
        std::vector<qint16> samples(2048);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qFromLittleEndian<qint16>(read->payload.constData() + 2 * i);
        QByteArray out(4096, Qt::Uninitialized);
        for (size_t i = 0; i < samples.size(); ++i)
            qToLittleEndian<qint16>(samples[i], out.data() + 2 * i);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ReferenceCopyChunkOnce);

} // namespace
