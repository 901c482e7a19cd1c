// Shared controls costs: 200 avatars whose pictures are decoded and cached
// while the list is on screen. The budget: no stall of the UI thread over
// one frame (16 ms) while the pictures arrive. "stall_ms" is the longest gap
// between two turns of the event loop during the load (the worst round),
// "total_ms" the time until every avatar has painted its photo (the median
// round); "asked_ms" is the turn in which the list sets the 200 rows.
// "stall_cpu_ms" is the most processor time the UI thread spent in one
// turn: on a loaded machine a gap also holds time spent waiting for a core.
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_screens/kit/avatar.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

using namespace quorvel::kit;

namespace {

class BenchPaintWatch : public QObject {
public:
    explicit BenchPaintWatch(std::function<void(QObject *)> painted) : _painted(std::move(painted)) {}
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            _painted(o);
        return false;
    }

private:
    std::function<void(QObject *)> _painted;
};

// The UI thread's own processor time: a gap in which the thread was only
// waiting for a core (other builds beside it) is not work of ours.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

QString benchPicture(int i) {
    QImage img(480, 480, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
    QPainter p(&img);
    p.drawText(img.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    return QString::fromLatin1(bytes.toBase64());
}

void AvatarPictures(benchmark::State &state) {
    static QHash<QString, QString> pictures;
    int round = 0;
    double worst = 0, worstBusy = 0;
    std::vector<double> stalls, totals, asked;
    long long turnsAll = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // New texts every round, so nothing comes from the caches.
        pictures.clear();
        for (int i = 0; i < 200; ++i)
            pictures.insert(QStringLiteral("f%1-%2").arg(round).arg(i), benchPicture(round * 200 + i));
        QWidget window;
        auto *outer = new QGridLayout(&window);
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
        outer->addWidget(theme);
        auto *photos = new stelvane::view::Scope<FacePhotos>(
            FacePhotos{[](const QString &id) -> std::optional<QString> { return pictures.value(id); }, {}});
        auto *content = new QWidget;
        auto *grid = new QGridLayout(content);
        photos->setContent(content);
        theme->setContent(photos);
        QList<Avatar *> avatars;
        for (int i = 0; i < 200; ++i) {
            auto *a = new Avatar({{QString::number(i), "Some One", {}}}, 40);
            grid->addWidget(a, i / 20, i % 20);
            avatars.append(a);
        }
        window.resize(900, 900);
        window.show();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            stelvane::view::pumpFrames(1);
        }
        if (qEnvironmentVariableIsSet("KIT_BENCH_TRACE")) {
            QElapsedTimer t;
            t.start();
            window.repaint();
            fprintf(stderr, "repaint %lld ms\n", t.elapsed());
        }
        // An avatar is shown once it has painted its photo.
        QSet<QObject *> painted;
        BenchPaintWatch watch([&](QObject *o) {
            if (static_cast<Avatar *>(o)->showsPhoto())
                painted.insert(o);
        });
        for (Avatar *a : avatars)
            a->installEventFilter(&watch);
        state.ResumeTiming();
        // The list is on screen; now every row's picture arrives.
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 200; ++i)
            avatars[i]->setPeople({{QString::number(i), "Some One", QStringLiteral("friend:f%1-%2").arg(round).arg(i)}});
        asked.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The event loop runs as it does on screen; a zero-time timer notes
        // every turn, and the longest gap between two is the longest stall.
        QEventLoop loop;
        qint64 last = clock.nsecsElapsed();
        qint64 lastCpu = threadCpuNs();
        double stall = 0, busy = 0;
        int turns = 0;
        QTimer beat;
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            const double gap = double(now - last) / 1e6;
            busy = std::max(busy, double(cpu - lastCpu) / 1e6);
            lastCpu = cpu;
            if (qEnvironmentVariableIsSet("KIT_BENCH_TRACE") && gap > 8)
                fprintf(stderr, "gap %.1f ms at %.1f ms, %lld painted\n", gap, double(now) / 1e6,
                        (long long)painted.size());
            stall = std::max(stall, gap);
            last = now;
            ++turns;
            if (painted.size() == 200 || now > 20'000'000'000LL)
                loop.quit();
        });
        beat.start();
        loop.exec();
        beat.stop();
        const double total = double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (painted.size() != 200)
            state.SkipWithError("not every picture was shown");
        worst = std::max(worst, stall);
        worstBusy = std::max(worstBusy, busy);
        stalls.push_back(stall);
        totals.push_back(total);
        turnsAll += turns;
        for (Avatar *a : avatars)
            a->removeEventFilter(&watch);
        state.ResumeTiming();
        ++round;
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(totals.begin(), totals.end());
    state.counters["stall_ms"] = worst;
    state.counters["stall_cpu_ms"] = worstBusy;
    state.counters["stall_median_ms"] = stalls[stalls.size() / 2];
    state.counters["total_ms"] = totals[totals.size() / 2];
    std::sort(asked.begin(), asked.end());
    state.counters["asked_ms"] = asked[asked.size() / 2]; // the 200 setPeople calls, one turn
    state.counters["turns"] = double(turnsAll) / double(stalls.size());
}
BENCHMARK(AvatarPictures)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
