// The assistant's heavy steps against plain tools doing the same job:
// - readyPicture of a 4000x3000 JPEG against vipsthumbnail (libvips-tools)
//   shrinking the same file to the same size. Goal: within 2x in time.
// - ClaudeDm's save of 600 messages of 24,000 characters against a plain
//   write and rename of the same bytes. Goal: within 1.5x.

#include "quorvel_messaging/assistant/claude_agent.h"
#include "quorvel_messaging/assistant/claude_dm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace quorvel;

namespace {

// Made once and kept, as filling 12 million pixels one by one is slow. The channels wrap at 256
// and so leave fine detail for the codec: pixel (10, 20) gets red 90, green 60 and blue 150, from
// 10 ^ 20 = 30 times 5.
QByteArray bigJpeg() {
    static QByteArray bytes = [] {
        QImage big(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < big.height(); ++y)
            for (int x = 0; x < big.width(); ++x)
                big.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255));
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        big.save(&b, "JPEG", 92);
        return out;
    }();
    return bytes;
}

// The file lasts only as long as the caller's dir. f closes on return, so the bytes are written
// out before another program opens the path.
QString jpegFile(QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bigJpeg());
    return path;
}

void BM_ReadyPicture(benchmark::State &state) {
    const QByteArray bytes = bigJpeg();
    for (auto _ : state) {
        auto ready = ClaudeAgent::readyPicture(bytes);
        benchmark::DoNotOptimize(ready);
    }
    // The peak is the whole process's high-water mark, which never falls: it also holds the making
    // of the JPEG and whatever ran earlier. Linux gives it in kilobytes, hence the division by
    // 1024.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    state.counters["peak_rss_mb"] = double(self.ru_maxrss) / 1024.0;
}

void BM_Vipsthumbnail(benchmark::State &state) {
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed (libvips-tools)");
        return;
    }
    QTemporaryDir dir;
    const QString in = jpegFile(dir);
    // The size readyPicture settles on for 4000x3000: the tile budget's scale.
    const QString out = dir.filePath(QStringLiteral("out.jpg[Q=85]"));
    for (auto _ : state) {
        QProcess p;
        // The time includes starting the process and its file reading and writing. Only the width
        // is given, so the height follows from the picture's shape; the bracketed part of the
        // output name is a save option for libvips.
        p.start(vips, {in, QStringLiteral("--size"), QStringLiteral("2214x"), QStringLiteral("-o"), out});
        p.waitForFinished(60000);
    }
    rusage children{};
    // Counts only children that have ended and been waited for, and gives the largest one's peak,
    // not a sum.
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["child_peak_rss_mb"] = double(children.ru_maxrss) / 1024.0;
}

// Keeps the store's text in memory, so the benchmarks choose when it goes to disk; send reports
// false without sending anything.
class BenchPort : public ClaudeDmPort {
public:
    QString text;
    QString read() override { return text; }
    void write(const QString &t) override { text = t; }
    QCoro::Task<bool> send(stelvane::Json, bool) override { co_return false; }
};

void BM_DmSave(benchmark::State &state) {
    auto port = std::make_shared<BenchPort>();
    ClaudeDm dm(port);
    // Fills the store outside the timing with 600 × 24,000 = 14.4 million characters. The first
    // message has no root; the other 599 name "t" as theirs.
    for (int i = 0; i < 600; ++i)
        dm.write(QString(24000, QChar(u'a' + i % 26)), {.root = i ? std::optional<QString>(QStringLiteral("t")) : std::nullopt});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("claude_dm"));
    for (auto _ : state) {
        // One more message: the store encodes and writes all it holds.
        dm.write(QStringLiteral("x"));
        QFile f(path + QStringLiteral(".tmp"));
        f.open(QIODevice::WriteOnly);
        f.write(port->text.toUtf8());
        f.close();
        // QFile::rename refuses to replace an existing file, so the last round's must go first. In
        // the first round there is none and remove just returns false.
        QFile::remove(path);
        QFile::rename(path + QStringLiteral(".tmp"), path);
    }
}

void BM_PlainWriteAndRename(benchmark::State &state) {
    auto port = std::make_shared<BenchPort>();
    {
        ClaudeDm dm(port);
        for (int i = 0; i < 600; ++i)
            dm.write(QString(24000, QChar(u'a' + i % 26)));
    }
    // Encoded once before the loop, so the rounds time the file work alone. port outlives dm here,
    // which keeps the text readable.
    const QByteArray bytes = port->text.toUtf8();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain"));
    for (auto _ : state) {
        QFile f(path + QStringLiteral(".tmp"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        QFile::remove(path);
        QFile::rename(path + QStringLiteral(".tmp"), path);
    }
}

BENCHMARK(BM_ReadyPicture)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Vipsthumbnail)->Unit(benchmark::kMillisecond)->Iterations(5);
// Every round adds a message, so the fixed count also bounds the store's growth, to 610 messages.
BENCHMARK(BM_DmSave)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PlainWriteAndRename)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
