// The marketplace's heavy steps against outside yardsticks:
// - a listing build's 200 approval checks, on the worker the state uses
//   (compare with `openssl speed ecdsap256`'s verify rate; goal ≥ 0.5×);
// - reading an 8 MiB catalogue into records, against RapidJSON parsing the
//   same bytes (goal: within 3×);
// - a 2400 × 2400 PNG through the app's own reader, against QImageReader
//   (goal: within 2×).

#include "quorvel_messaging/market/market_png.h"
#include "quorvel_messaging/market/market_records.h"
#include "quorvel_messaging/market/market_state.h"
#include "stelvane_base/json.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_plugin_kit/review.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

using stelvane::Json;

namespace {

using quorvel::market::ApprovalCheck;
using quorvel::market::Catalog;
using quorvel::market::MarketApproval;
using quorvel::market::MarketState;

template <typename T>
T runLoop(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<void> {
        out = co_await std::move(task);
        loop.quit();
    };
    auto running = body();
    if (!out)
        loop.exec();
    return std::move(*out);
}

struct Approvals {
    QStringList trusted;
    QList<ApprovalCheck> batch;
    Approvals()
    {
        stelvane::crypto::KeysSigner reviewer(stelvane::crypto::NetKeys::generate());
        trusted << QString::fromLatin1(reviewer.publicKey().toBase64());
        for (int i = 0; i < 200; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            const QString sha = stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(id.toUtf8()));
            auto signing = stelvane::plugin_kit::Review::signApproval(&reviewer, id, sha, QStringLiteral("1.0.0"),
                                                                      [] { return qint64(1); });
            batch << ApprovalCheck{runLoop(std::move(signing)), id, {}, sha, QStringLiteral("1.0.0")};
        }
    }
};

void BM_Verify200OnTheWorker(benchmark::State &state)
{
    static Approvals a;
    for (auto _ : state) {
        const QList<bool> ok = runLoop(MarketState::verifyApprovals(a.batch, a.trusted));
        if (ok.count(true) != 200)
            state.SkipWithError("an approval didn't verify");
    }
    state.counters["verifies/s"] = benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Verify200OnTheWorker)->Unit(benchmark::kMillisecond)->UseRealTime();

QByteArray catalogueBytes()
{
    // 2000 entries (the most a catalogue may hold) of about 4 KiB each: 8 MiB.
    static const QByteArray bytes = [] {
        const std::string key(44, 'A'), sig(88, 'B');
        Json list = Json::array();
        for (int i = 0; i < 2000; ++i) {
            const std::string sha = stelvane::toStd(
                stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(QByteArray::number(i))));
            Json approval{{"v", 1},       {"plugin", "plugin" + std::to_string(i)}, {"version", "1.0.0"},
                          {"sha256", sha}, {"key", key}, {"sig", sig}, {"at", 1700000000000LL + i}};
            list.push_back(Json{{"id", "plugin" + std::to_string(i)}, {"version", "1.0.0"}, {"sha256", sha},
                                {"approval", approval}, {"size", 4096}, {"listedAt", 1700000000000LL},
                                {"updatedAt", 1700000000000LL + i}, {"note", std::string(3800, 'n')}});
        }
        return stelvane::dumpJson(Json{{"ok", true}, {"v", 1}, {"at", 1}, {"plugins", list}});
    }();
    return bytes;
}

void BM_CatalogueRead(benchmark::State &state)
{
    const QByteArray bytes = catalogueBytes();
    for (auto _ : state) {
        const auto json = stelvane::parseJson(bytes);
        const Catalog c = Catalog::fromJson(*json);
        benchmark::DoNotOptimize(c.plugins.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_CatalogueRead)->Unit(benchmark::kMillisecond);

void BM_CatalogueParseOnly(benchmark::State &state)
{
    const QByteArray bytes = catalogueBytes();
    for (auto _ : state) {
        const auto json = stelvane::parseJson(bytes);
        benchmark::DoNotOptimize(json->size());
    }
}
BENCHMARK(BM_CatalogueParseOnly)->Unit(benchmark::kMillisecond);

void BM_CatalogueRapidJson(benchmark::State &state)
{
    const QByteArray bytes = catalogueBytes();
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(d["plugins"].Size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_CatalogueRapidJson)->Unit(benchmark::kMillisecond);

QByteArray bigPng()
{
    static const QByteArray bytes = [] {
        QImage image(2400, 2400, QImage::Format_RGBA8888);
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            for (int x = 0; x < image.width() * 4; ++x)
                line[x] = uchar((x * 3 + y) / 7 + (random->bounded(8)));
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.write(image);
        return out;
    }();
    return bytes;
}

void BM_PngOwnReader(benchmark::State &state)
{
    const QByteArray bytes = bigPng();
    for (auto _ : state) {
        const auto pixels = quorvel::market::MarketPng::pixels(bytes);
        if (!pixels)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(pixels->size());
    }
}
BENCHMARK(BM_PngOwnReader)->Unit(benchmark::kMillisecond);

void BM_PngQImageReader(benchmark::State &state)
{
    const QByteArray bytes = bigPng();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "png");
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.width());
    }
}
BENCHMARK(BM_PngQImageReader)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
