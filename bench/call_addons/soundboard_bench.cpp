// A soundboard press to the clip playing: the soundboard's own clip player
// (the media player, sound to the null output) from the press until it says
// it plays, against `mpv --no-config --ao=null` on the same clip from its
// start until it says it plays. The goal: the ratio, press over mpv, under 1
// (the press pays for no process start).

#include "quorvel_messaging/call_addons/soundboard.h"
#include "quorvel_messaging/circles/circles.h"
#include "stelvane_voice/video/media_player_engine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

namespace {

QString &clipPath()
{
    static QString path;
    return path;
}

// Runs the event loop until the flag is set or five seconds pass.
void pumpTill(const bool &done)
{
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_PressToPlaying(benchmark::State &state)
{
    using stelvane::voice::video::MediaPlayerEngine;
    using stelvane::voice::video::VideoEngine;
    for (auto _ : state) {
        auto playing = std::make_shared<bool>(false);
        QElapsedTimer since;
        stelvane::voice::video::VideoEngines engines{[playing, &since] {
            MediaPlayerEngine::Options options;
            options.extra = {QStringLiteral("ao=null")};
            auto engine = std::make_unique<MediaPlayerEngine>(options);
            QPointer<VideoEngine> seen = engine.get();
            QObject::connect(engine.get(), &VideoEngine::changed, engine.get(), [seen, playing] {
                if (seen && seen->now().playing)
                    *playing = true;
            });
            return std::unique_ptr<VideoEngine>(std::move(engine));
        }};
        since.start();
        auto task = quorvel::Soundboard::playClip(engines, clipPath(), 0.7);
        pumpTill(*playing);
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        if (!*playing)
            state.SkipWithError("the clip never played");
        // Let the clip end and its player go before the next press.
        bool ended = false;
        auto waitEnd = [](QCoro::Task<void> t, bool *flag) -> QCoro::Task<void> {
            co_await std::move(t);
            *flag = true;
        };
        auto ending = waitEnd(std::move(task), &ended);
        pumpTill(ended);
    }
}
BENCHMARK(BM_PressToPlaying)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MpvToPlaying(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess mpv;
        QElapsedTimer since;
        since.start();
        mpv.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
                                          QStringLiteral("--term-playing-msg=PLAYING"), clipPath()});
        bool playing = false;
        while (!playing && mpv.state() != QProcess::NotRunning && since.elapsed() < 5000) {
            mpv.waitForReadyRead(5);
            playing = mpv.readAllStandardOutput().contains("PLAYING");
        }
        state.SetIterationTime(double(since.nsecsElapsed()) / 1e9);
        if (!playing)
            state.SkipWithError("mpv never played");
        mpv.waitForFinished(5000);
    }
}
BENCHMARK(BM_MpvToPlaying)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    clipPath() = dir.filePath(QStringLiteral("airhorn.wav"));
    QFile in(QStringLiteral(":/assets/soundboard/airhorn.wav")), out(clipPath());
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) <= 0) {
        std::fprintf(stderr, "the built-in clip was not found\n");
        return 1;
    }
    out.close();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
