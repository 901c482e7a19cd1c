// Shared controls costs: 200 avatars whose pictures are decoded and cached
// while the list is on screen. The budget: no stall of the UI thread over
// one frame (16 ms) while the pictures arrive. "stall_ms" is the longest gap
// between two turns of the event loop during the load.
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/kit/avatar.h"
#include "stelvane_view/frame_scheduler.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace quorvel::kit;

namespace {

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
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // New texts every round, so nothing comes from the caches.
        pictures.clear();
        for (int i = 0; i < 200; ++i)
            pictures.insert(QStringLiteral("f%1-%2").arg(round).arg(i), benchPicture(round * 200 + i));
        Avatar::setFriendPictures([](const QString &id) -> std::optional<QString> { return pictures.value(id); });
        QWidget window;
        auto *outer = new QGridLayout(&window);
        auto *theme = new brisomar::BrisomarTheme(brisomar::shippedSheet(), {{"theme", "light"}, {"platform", "desktop"}});
        outer->addWidget(theme);
        auto *content = new QWidget;
        auto *grid = new QGridLayout(content);
        theme->setContent(content);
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
        state.ResumeTiming();
        // The list is on screen; now every row's picture arrives.
        for (int i = 0; i < 200; ++i)
            avatars[i]->setPeople({{QString::number(i), "Some One", QStringLiteral("friend:f%1-%2").arg(round).arg(i)}});
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed();
        double stall = 0;
        const auto allShown = [&] {
            for (Avatar *a : avatars)
                if (!a->showsPhoto())
                    return false;
            return true;
        };
        while (!allShown() && clock.elapsed() < 20000) {
            const qint64 before = clock.elapsed();
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 mid = clock.elapsed();
            stelvane::view::pumpFrames(1);
            const qint64 now = clock.elapsed();
            if (qEnvironmentVariableIsSet("KIT_BENCH_TRACE") && now - last > 16) {
                int shown = 0;
                for (Avatar *a : avatars)
                    shown += a->showsPhoto();
                fprintf(stderr, "events %lld ms, frame %lld ms, %d shown\n", mid - before, now - mid, shown);
            }
            if (qEnvironmentVariableIsSet("KIT_BENCH_TRACE") && now - last > 16) fprintf(stderr, "gap %lld ms at %lld ms\n", now - last, now);
            stall = std::max(stall, double(now - last));
            last = now;
        }
        worst = std::max(worst, stall);
        ++round;
    }
    state.counters["stall_ms"] = worst;
    Avatar::setFriendPictures({});
}
BENCHMARK(AvatarPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
