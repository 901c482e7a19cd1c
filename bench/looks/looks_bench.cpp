// Looks costs. "SheetAfterSettingChange": a settings change that needs a new
// sheet (another bubble colour each round), against the frame's 16 ms; the
// counter "of_frame" is the share of the frame it takes. "CustomCss": 400
// declarations checked when they pass together ("together") and when the
// whole set breaks, so each is tried with the ones before it ("one_by_one");
// "ratio" is one_by_one / together; "hot" is 400 declarations of one token
// that many others read, the first of them broken.
// "AnimatedDecorations": 50 rows, each a face wearing one of the shader
// decorations, painted on every step of the clock through the client's layer
// cache; the p95 frame against the 16 ms budget ("budget_share", goal under
// 0.5), and how often a row drew from the cache; on the processor's programs
// and on the graphics layer ("on_gpu" says whether it found a context).
// "PlayToFirstSample": an interface sound from `play` to its first bytes on
// a sink (a named pipe the bench reads), against gst-launch-1.0 decoding the
// same clip into the same pipe, in turns; "ratio" is the medians' (goal
// within 1.2). The player is made once, as a client's is.
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/looks/accent.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_messaging/looks/sounds.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/gpu_shader_layer.h"
#include "quorvel_screens/me/plates/shader_cosmetic.h"
#include "stelvane_view/scope.h"
#include "stelvane_voice/sound/clip_player.h"

#include <QPainter>

#include <algorithm>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

class BenchPrefs : public quorvel::SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

void SheetAfterSettingChange(benchmark::State &state) {
    quorvel::Sms phone;
    phone.setCalls(std::make_shared<BenchPrefs>());
    quorvel::AppState settings(phone);
    const QStringList bubbles{"blue", "red", "green", "purple", "orange", "mint"};
    double worst = 0;
    int i = 0;
    for (auto _ : state) {
        auto sheets = quorvel::AccentSheets::load(); // a cold cache each round
        state.PauseTiming();
        settings.setBubble(bubbles[i++ % bubbles.size()]);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(sheets->of(&settings));
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
    state.counters["of_frame"] = worst / 16;
}
BENCHMARK(SheetAfterSettingChange)->Unit(benchmark::kMillisecond)->Iterations(20);

QString declarations(bool breakTogether) {
    QString css;
    for (int i = 0; i < 400; ++i)
        css += QStringLiteral(":root { --bench-%1: %2px; }\n").arg(i).arg(i);
    if (breakTogether)
        css.replace(QStringLiteral("--bench-0: 0px"), QStringLiteral("--app-accent: nonsense"));
    return css;
}

void CustomCss(benchmark::State &state) {
    const auto sheets = quorvel::AccentSheets::load();
    const QList<brisomar::TokenAttrs> pages{{{"platform", "mobile"}, {"theme", "light"}},
                                            {{"platform", "mobile"}, {"theme", "dark"}},
                                            {{"platform", "desktop"}, {"theme", "light"}},
                                            {{"platform", "desktop"}, {"theme", "dark"}}};
    const QString pass = declarations(false), fail = declarations(true);
    // The worst case: every declaration sets a token that many others read.
    QString hot = QStringLiteral(":root { --app-accent: nonsense; }\n");
    for (int i = 1; i < 400; ++i)
        hot += QStringLiteral(":root { --app-accent: #%1; }\n").arg(i * 40000 % 0xFFFFFF, 6, 16, QLatin1Char('0'));
    double together = 0, oneByOne = 0, hotMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(quorvel::CustomCss::check(pass, sheets->base(), pages));
        together = t.nsecsElapsed() / 1e6;
        t.restart();
        benchmark::DoNotOptimize(quorvel::CustomCss::check(fail, sheets->base(), pages));
        oneByOne = t.nsecsElapsed() / 1e6;
        t.restart();
        benchmark::DoNotOptimize(quorvel::CustomCss::check(hot, sheets->base(), pages));
        hotMs = t.nsecsElapsed() / 1e6;
    }
    state.counters["hot_ms"] = hotMs;
    state.counters["hot_ratio"] = hotMs / together;
    state.counters["together_ms"] = together;
    state.counters["one_by_one_ms"] = oneByOne;
    state.counters["ratio"] = oneByOne / together;
}
BENCHMARK(CustomCss)->Unit(benchmark::kMillisecond)->Iterations(3);

void AnimatedDecorations(benchmark::State &state) {
    using namespace quorvel::plates;
    const double ratio = double(state.range(0));
    IonClock clock;
    // Second argument 1: the programs on the graphics layer (a display is
    // needed: xvfb-run), which stands back on the processor without one.
    auto gpu = std::make_shared<GpuShaderLayer>();
    ShaderPrograms programs(state.range(1) ? std::static_pointer_cast<ShaderLayer>(gpu)
                                           : std::make_shared<CpuShaderLayer>());
    auto layers = std::make_shared<FxCache>();
    stelvane::view::Scope<CosmeticsKit> scope(CosmeticsKit{&clock, layers, &programs});
    scope.setAttribute(Qt::WA_DontShowOnScreen);
    auto *list = new QWidget;
    scope.setContent(list);
    const QStringList ids{"aurora-ring", "fire-crown", "galaxy-swirl", "glitch", "corona", "saturn", "nebula-ring",
                          "diamond-ring"};
    std::vector<ShaderCosmetic *> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back(new ShaderCosmetic(quorvel::CosmeticKind::decoration, ids[i % ids.size()], 40, list));
    scope.resize(420, 50 * 72);
    scope.show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QImage canvas(QSize(420, 50 * 72) * ratio, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    int frame = 0;
    const int hitsBefore = layers->hits();
    for (auto _ : state) {
        clock.tick(qint64(frame++) * 33'334);
        canvas.fill(Qt::transparent);
        QElapsedTimer t;
        t.start();
        QPainter p(&canvas);
        for (int i = 0; i < 50; ++i) {
            p.save();
            p.translate(8, i * 72);
            rows[size_t(i)]->paintTo(p, ratio);
            p.restore();
        }
        p.end();
        frames.push_back(t.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    std::sort(frames.begin(), frames.end());
    const double p95 = frames[size_t(double(frames.size() - 1) * 0.95)];
    state.counters["ready_rows"] = double(std::count_if(rows.begin(), rows.end(), [](auto *r) { return r->ready(); }));
    state.counters["p95_ms"] = p95;
    state.counters["budget_share"] = p95 / 16;
    state.counters["cache_hits_per_frame"] = double(layers->hits() - hitsBefore) / double(frames.size());
    state.counters["cache_mb"] = double(layers->bytes()) / (1024.0 * 1024.0);
    state.counters["on_gpu"] = gpu->onGpu() ? 1 : 0;
}
BENCHMARK(AnimatedDecorations)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// Milliseconds from `start` until the pipe gives its first bytes; then reads
// it to its end, so the writer finishes. -1 when nothing came in 10 s.
double firstBytes(const QByteArray &fifo, const std::function<void()> &start, const std::function<bool()> &done) {
    const int fd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    QElapsedTimer t;
    t.start();
    start();
    double first = -1;
    char buf[65536];
    while (t.elapsed() < 10000) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0 && first < 0)
            first = double(t.nsecsElapsed()) / 1e6;
        if (n == 0 && first >= 0 && done())
            break;
        if (n <= 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(100);
        }
    }
    ::close(fd);
    return first;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void PlayToFirstSample(benchmark::State &state) {
    if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) {
        state.SkipWithError("gst-launch-1.0 is not installed");
        return;
    }
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("sink")));
    const QString clip = dir.filePath(QStringLiteral("connected.wav"));
    QFile in(QStringLiteral(":/assets/sounds/connected.wav")), out(clip);
    if (::mkfifo(fifo.constData(), 0600) != 0 || !in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no pipe or clip");
        return;
    }
    out.write(in.readAll());
    out.close();
    const QString sink = QStringLiteral("filesink location=\"%1\"").arg(QFile::decodeName(fifo));
    quorvel::Sms phone;
    phone.setCalls(std::make_shared<BenchPrefs>());
    quorvel::AppState settings(phone);
    auto player = std::make_shared<stelvane::voice::GstClipPlayer>(sink);
    quorvel::Sounds sounds(&settings, player);
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        ours.push_back(firstBytes(fifo, [&] { sounds.play(quorvel::UiSound::connected); },
                                  [&] { return player->playing() == 0; }));
        QProcess gst;
        theirs.push_back(firstBytes(
            fifo,
            [&] {
                gst.start(QStringLiteral("gst-launch-1.0"),
                          {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + clip,
                           QStringLiteral("!"), QStringLiteral("wavparse"), QStringLiteral("!"),
                           QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("audioresample"),
                           QStringLiteral("!"), QStringLiteral("filesink"),
                           QStringLiteral("location=") + QFile::decodeName(fifo)});
            },
            [&] { return gst.state() == QProcess::NotRunning || gst.waitForFinished(10); }));
        gst.waitForFinished(5000);
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["gst_launch_ms"] = median(theirs);
    state.counters["ratio"] = median(theirs) > 0 ? median(ours) / median(theirs) : 0;
}
BENCHMARK(PlayToFirstSample)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
