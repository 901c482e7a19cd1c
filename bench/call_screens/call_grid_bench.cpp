// The call grid with 9 and 25 people, each showing a live 1280 × 720 test
// video at 30 pictures a second (videotestsrc), in a 1280 × 800 window:
// the p95 time of one painted frame over 150 frames against the 16 ms
// budget (the goal: under half of it). Then a level tick of 25 people in
// which 3 cross 0.04: which tiles repaint, and how long the tick takes
// against the 150 ms between ticks (the goal: under 1 % of it).
//
//   bench_call_screens                 the table
//   bench_call_screens --shots=DIR     also the last frame of each grid as a PNG
//   BENCH_NO_VIDEO=1 bench_call_screens  the same grids with faces only, the
//                                        cost of the tiles without pictures
//
// On an X display (xvfb-run, QT_QPA_PLATFORM=xcb) it also measures the CPU
// per stream of the 25 people's grid shown for 10 s, against gst-launch-1.0
// drawing the same 25 streams through compositor ! ximagesink (the goal:
// within 1.5 times). The window is 2x throughout (QT_SCALE_FACTOR=2).
#include <QPaintEvent>
#include <QWidget>

#include "quorvel_screens/calls/call_people.h"
#include "quorvel_screens/calls/space_call/space_call.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_voice/gst/gst_runtime.h"
#include "stelvane_voice/gst/media_track.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

constexpr QSize kWindow(1280, 800);
constexpr int kFrames = 150;

quorvel::SpaceCall gridCall(int people, bool video)
{
    quorvel::SpaceCall call;
    call.channel = quorvel::VoiceChannel::ofGroup(QStringLiteral("g1"), QStringLiteral("Bench"));
    for (int i = 0; i < people; ++i) {
        quorvel::SpacePerson p;
        p.id = i == 0 ? QStringLiteral("me") : QStringLiteral("p%1").arg(i);
        p.name = i == 0 ? QStringLiteral("You") : QStringLiteral("Person %1").arg(i);
        p.isMe = i == 0;
        if (video) {
            p.video = true;
            auto stream = std::make_shared<stelvane::voice::gst::MediaStream>();
            stream->id = QStringLiteral("bench-%1").arg(i);
            stream->tracks.push_back(stelvane::voice::gst::LocalTrack::open(
                QStringLiteral("video"),
                QStringLiteral("videotestsrc is-live=true pattern=%1 ! video/x-raw,width=1280,height=720,framerate=30/1").arg(i % 20)));
            p.stream = stream;
            p.shape = 16.0 / 9.0;
        }
        call.people.push_back(p);
    }
    return call;
}

double p95(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[size_t(double(ms.size() - 1) * 0.95)];
}

// The p95 of one frame of the whole grid, painted at 2x as the window would.
QString shotFolder;

double gridFrame(int people)
{
    brisomar::BrisomarTheme theme(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "dark"}});
    const quorvel::SpaceCall call = gridCall(people, qEnvironmentVariableIsEmpty("BENCH_NO_VIDEO"));
    auto *grid = new quorvel::CallPeople([call] { return std::optional<quorvel::SpaceCall>(call); }, quorvel::CallLayout::grid);
    grid->setCall(call);
    theme.setContent(grid);
    theme.resize(kWindow);
    theme.show();
    // Let the pictures start coming.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 1500) {
        stelvane::view::pumpFrames();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const qreal ratio = theme.devicePixelRatioF();
    QImage target(kWindow * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        // New pictures arrive between frames, at the video's rate.
        QElapsedTimer between;
        between.start();
        while (between.elapsed() < 33)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer t;
        t.start();
        theme.render(&target);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    if (!shotFolder.isEmpty())
        target.save(shotFolder + QStringLiteral("/call-grid-%1.png").arg(people));
    return p95(times);
}

struct TickResult {
    int repainted = 0;
    double ms = 0;
};

// Faces only: a tick where three people cross 0.04 and the rest move by less than 0.01.
TickResult levelTick()
{
    brisomar::BrisomarTheme theme(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "dark"}});
    const quorvel::SpaceCall call = gridCall(25, false);
    auto *grid = new quorvel::CallPeople([call] { return std::optional<quorvel::SpaceCall>(call); }, quorvel::CallLayout::grid);
    grid->setCall(call);
    theme.setContent(grid);
    theme.resize(kWindow);
    theme.show();
    quorvel::CallLevelMap levels;
    for (const auto &p : call.people)
        levels.insert(p.id, 0.02);
    grid->setLevels(levels);
    for (int i = 0; i < 10; ++i) {
        stelvane::view::pumpFrames();
        QApplication::processEvents();
    }
    std::vector<int> before;
    for (auto *tile : grid->tiles())
        before.push_back(tile->repaints());
    for (auto it = levels.begin(); it != levels.end(); ++it)
        it.value() = 0.025;
    levels[QStringLiteral("p3")] = 0.3;
    levels[QStringLiteral("p7")] = 0.2;
    levels[QStringLiteral("p11")] = 0.5;
    QElapsedTimer t;
    t.start();
    grid->setLevels(levels);
    // The tiles that asked to be drawn again are painted.
    QApplication::processEvents();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    TickResult r;
    r.ms = ms;
    const auto tiles = grid->tiles();
    for (int i = 0; i < tiles.size() && i < int(before.size()); ++i)
        r.repainted += tiles[i]->repaints() > before[size_t(i)] ? 1 : 0;
    return r;
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU seconds a process has used so far, from /proc.
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

constexpr int kCpuWarmMs = 2000;
constexpr int kCpuMs = 10000;

// Percent of one core per stream: the 25 people's grid shown in the window.
double gridCpuPerStream(int people)
{
    brisomar::BrisomarTheme theme(brisomar::shippedSheet(), brisomar::TokenAttrs{{"theme", "dark"}});
    const quorvel::SpaceCall call = gridCall(people, true);
    auto *grid = new quorvel::CallPeople([call] { return std::optional<quorvel::SpaceCall>(call); }, quorvel::CallLayout::grid);
    grid->setCall(call);
    theme.setContent(grid);
    theme.resize(kWindow);
    theme.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kCpuWarmMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const double before = processCpuSeconds();
    t.restart();
    while (t.elapsed() < kCpuMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return (processCpuSeconds() - before) / (double(t.elapsed()) / 1000) / people * 100;
}

// The same for gst-launch-1.0 drawing the streams in a 5 × 5 grid of the
// same window size through compositor ! ximagesink.
double compositorCpuPerStream(int people, qreal ratio)
{
    const int columns = 5, rows = (people + columns - 1) / columns;
    const int w = int(kWindow.width() * ratio), h = int(kWindow.height() * ratio);
    QStringList args{QStringLiteral("-q"), QStringLiteral("compositor"), QStringLiteral("name=mix"), QStringLiteral("background=black")};
    for (int i = 0; i < people; ++i) {
        const QString pad = QStringLiteral("sink_%1::").arg(i);
        args << pad + QStringLiteral("xpos=%1").arg(i % columns * w / columns) << pad + QStringLiteral("ypos=%1").arg(i / columns * h / rows)
             << pad + QStringLiteral("width=%1").arg(w / columns) << pad + QStringLiteral("height=%1").arg(h / rows);
    }
    args << QStringLiteral("!") << QStringLiteral("video/x-raw,width=%1,height=%2").arg(w).arg(h) << QStringLiteral("!")
         << QStringLiteral("videoconvert") << QStringLiteral("!") << QStringLiteral("ximagesink") << QStringLiteral("sync=false");
    for (int i = 0; i < people; ++i)
        args << QStringLiteral("videotestsrc") << QStringLiteral("is-live=true") << QStringLiteral("pattern=%1").arg(i % 20)
             << QStringLiteral("!") << QStringLiteral("video/x-raw,width=1280,height=720,framerate=30/1") << QStringLiteral("!")
             << QStringLiteral("mix.sink_%1").arg(i);
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"), args);
    if (!gst.waitForStarted(5000))
        return -1;
    QThread::msleep(kCpuWarmMs);
    const double before = cpuSecondsOf(gst.processId());
    QElapsedTimer t;
    t.start();
    QThread::msleep(kCpuMs);
    const double after = cpuSecondsOf(gst.processId());
    const double wall = double(t.elapsed()) / 1000;
    const bool running = gst.state() == QProcess::Running;
    gst.kill();
    gst.waitForFinished(5000);
    return running ? (after - before) / wall / people * 100 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // The window at 2x, as the grid's goal is.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    for (const QString &arg : app.arguments())
        if (arg.startsWith(QLatin1String("--shots=")))
            shotFolder = arg.mid(8);
    stelvane::voice::gst::requireElements({"videotestsrc", "videoconvert", "appsink", "tee", "queue"});
    std::printf("%-28s %10s %10s\n", "measure", "value", "goal");
    for (const int people : {9, 25})
        std::printf("grid of %-2d, p95 frame (ms)   %10.2f %10s\n", people, gridFrame(people), "< 8.00");
    const TickResult tick = levelTick();
    std::printf("level tick, tiles repainted %10d %10s\n", tick.repainted, "3");
    std::printf("level tick, ms (of 150)     %10.3f %10s\n", tick.ms, "< 1.500");
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const double ours = gridCpuPerStream(25);
        const double theirs = compositorCpuPerStream(25, qApp->devicePixelRatio());
        std::printf("CPU per stream, grid (%%)    %10.2f\n", ours);
        std::printf("CPU per stream, compositor  %10.2f\n", theirs);
        std::printf("grid / compositor           %10.2f %10s\n", theirs > 0 ? ours / theirs : -1.0, "< 1.50");
    }
    return 0;
}
