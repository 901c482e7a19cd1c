// The marketplace's heavy steps against outside yardsticks:
// - a listing build's 200 approval checks, on the worker the state uses
//   (compare with `openssl speed ecdsap256`'s verify rate; goal ≥ 0.5×);
// - reading an 8 MiB catalogue into records, against RapidJSON parsing the
//   same bytes (goal: within 3×);
// - a 2400 × 2400 PNG through the app's own reader, against QImageReader
//   (goal: within 2×);
// - the screenshot ladder on a 6000 × 4000 PNG made by ImageMagick, against
//   one QImageReader decode at the first rung's size (goal: within 1.5×).

#include "quorvel_messaging/market/market_files.h"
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
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QRandomGenerator>

using stelvane::Json;

namespace {

using quorvel::market::ApprovalCheck;
using quorvel::market::Catalog;
using quorvel::market::MarketApproval;
using quorvel::market::MarketState;

// Runs a coroutine task to its end from ordinary code and hands back its result. The wrapper
// coroutine stores the value in `out` and quits a local event loop, so events are still handled
// while the caller waits. The optional means T needs no default constructor.
template <typename T>
T runLoop(QCoro::Task<T> task)
{
    std::optional<T> out;
    QEventLoop loop;
    // The lambda captures by reference and the coroutine uses those captures after it resumes, so
    // `body`, `out` and `loop` all have to live until the task is done. They do, because this
    // function returns only once `out` is set.
    auto body = [&]() -> QCoro::Task<void> {
        out = co_await std::move(task);
        loop.quit();
    };
    auto running = body();
    // A QCoro task starts at once and may finish before this line. Its quit() then came before
    // exec() and has no effect, so entering the loop without this check would wait forever.
    if (!out)
        loop.exec();
    return std::move(*out);
}

// Input for the approval benchmark: 200 approvals signed by one freshly generated key, whose
// public half is the sole entry in `trusted`. Each id gets its own hash, so no two checks are over
// the same data.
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
            // The clock passed in is fixed at 1, so the signing time is the same for all 200
            // approvals.
            auto signing = stelvane::plugin_kit::Review::signApproval(&reviewer, id, sha, QStringLiteral("1.0.0"),
                                                                      [] { return qint64(1); });
            batch << ApprovalCheck{runLoop(std::move(signing)), id, {}, sha, QStringLiteral("1.0.0")};
        }
    }
};

void BM_Verify200OnTheWorker(benchmark::State &state)
{
    // Static, so the 200 signatures are made once, before the first timed loop, and are reused
    // when the library calls this function again to settle on an iteration count.
    static Approvals a;
    for (auto _ : state) {
        const QList<bool> ok = runLoop(MarketState::verifyApprovals(a.batch, a.trusted));
        if (ok.count(true) != 200)
            state.SkipWithError("an approval didn't verify");
    }
    // The library multiplies 200 by the iteration count and divides by the elapsed time: 10
    // iterations in 0.5 s give 4000 verifies/s.
    state.counters["verifies/s"] = benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall-clock time is needed here, since the checks run on a worker and the calling thread's
// processor time would leave them out.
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
            // The note makes up most of an entry: 3800 letters, two 64-digit hashes, a 44-letter
            // key and an 88-letter signature come to 4060 characters before field names, and 2000
            // of those pass 8 million bytes.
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

// Times the JSON parse alone on the same bytes, so subtracting it from BM_CatalogueRead leaves the
// cost of building the records.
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
        // A new document each round counts allocation and release too. Parse with a length copies
        // strings out instead of editing the input, so the next round reads the same bytes.
        rapidjson::Document d;
        d.Parse(bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(d["plugins"].Size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_CatalogueRapidJson)->Unit(benchmark::kMillisecond);

// Builds the PNG once per process, so both readers decode identical bytes even though the noise
// differs from run to run.
QByteArray bigPng()
{
    static const QByteArray bytes = [] {
        QImage image(2400, 2400, QImage::Format_RGBA8888);
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            // x counts bytes, four to a pixel, so alpha varies as well. The slope wraps at 256: x
            // = 700, y = 0 gives 300 plus noise of 0 to 7, stored as 44 to 51. The noise keeps the
            // rows from compressing to almost nothing.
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

// A screenshot-like 6000 × 4000 picture from ImageMagick (a gradient with
// panels and rows), made once in a temp folder.
const QByteArray &hugeShot()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        QStringList args{QStringLiteral("-size"), QStringLiteral("6000x4000"), QStringLiteral("gradient:steelblue-white"),
                         QStringLiteral("-fill"), QStringLiteral("white"), QStringLiteral("-draw"),
                         QStringLiteral("roundrectangle 400,300 5600,3700 60,60"), QStringLiteral("-fill"),
                         QStringLiteral("#334455")};
        // Row 0 spans y 400 to 430 and ends at x 1600; row 1 starts 80 lower and ends at 2577. The
        // remainder keeps right edges below 5400 and the last row ends at y 3550, all inside the
        // panel.
        for (int row = 0; row < 40; ++row)
            args << QStringLiteral("-draw")
                 << QStringLiteral("rectangle 600,%1 %2,%3").arg(400 + row * 80).arg(1600 + (row * 977) % 3800).arg(430 + row * 80);
        args << path;
        QProcess convert;
        convert.start(QStringLiteral("convert"), args);
        convert.waitForFinished(300000);
        QFile f(path);
        // The bytes are read here because the temp folder is deleted when the lambda returns. If
        // the tool is absent or wrote nothing, the result is empty, stays so for the process, and
        // both screenshot benchmarks skip.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    return bytes;
}

void BM_ShotLadder(benchmark::State &state)
{
    const QByteArray &bytes = hugeShot();
    if (bytes.isEmpty()) {
        state.SkipWithError("ImageMagick made no picture");
        return;
    }
    int rungs = 0;
    for (auto _ : state) {
        // A fresh list each round, so `rungs` reports the sizes tried in one call and not a
        // running sum.
        QList<QSize> tried;
        const auto png = quorvel::market::MarketFiles::shrinkScreenshot(bytes, &tried);
        if (!png)
            state.SkipWithError("no rung fitted");
        rungs = int(tried.size());
        benchmark::DoNotOptimize(png);
    }
    state.counters["rungs"] = rungs;
    state.counters["source_MiB"] = double(bytes.size()) / 1048576.0;
}
BENCHMARK(BM_ShotLadder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShotOneDecode(benchmark::State &state)
{
    const QByteArray &bytes = hugeShot();
    if (bytes.isEmpty()) {
        state.SkipWithError("ImageMagick made no picture");
        return;
    }
    // The dimensions must match the picture hugeShot() draws. An empty ladder would give an
    // invalid size here.
    const QSize at = quorvel::market::MarketFiles::shotLadder(6000, 4000).value(0);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "png");
        reader.setScaledSize(at);
        const QImage image = reader.read();
        // Catches a failed read as well, since a null image has size 0 × 0.
        if (image.size() != at)
            state.SkipWithError("not decoded at the rung's size");
        benchmark::DoNotOptimize(image.width());
    }
}
BENCHMARK(BM_ShotOneDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The application object comes first because runLoop needs it for its event loops. The decode
// limit has to be raised before any benchmark runs: 6000 × 4000 takes about 92 MiB at four bytes a
// pixel and about 183 MiB at eight, and 256 leaves room for either.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A 6000 × 4000 picture is past Qt's default 128 MB decode limit.
    QImageReader::setAllocationLimit(256);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
