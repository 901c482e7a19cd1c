// The video player on a 720p file against mpv playing the same file at the
// same size: CPU time per second of video while it plays to the end (goal
// within 1.3x of mpv's), and the first frame (goal within 1.5x), each from
// a process's start to its end after its first frame.
// Ours draws through the software renderer into a widget on the offscreen
// platform; mpv runs with --no-config and its X11 output on an Xvfb of the
// bench's own. The file is made with GStreamer (vp8, opus, matroska).
#include "quorvel_screens/recordings/video_screen.h"
#include "stelvane_voice/video/media_player_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

extern char **environ;

namespace {

using quorvel::recordings::VideoPicture;
using stelvane::voice::video::MediaPlayerEngine;

constexpr int kSeconds = 8;

double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

QString makeFile(const QString &dir)
{
    const QString out = dir + "/720p.mkv";
    const QString line = QStringLiteral(
        "matroskamux name=mux ! filesink location=%1 "
        "videotestsrc pattern=ball num-buffers=%2 ! video/x-raw,width=1280,height=720,framerate=30/1 ! "
        "vp8enc deadline=1 cpu-used=8 target-bitrate=2000000 ! mux. "
        "audiotestsrc num-buffers=%3 samplesperbuffer=960 ! audio/x-raw,rate=48000 ! audioconvert ! opusenc ! mux.")
                             .arg(out)
                             .arg(kSeconds * 30)
                             .arg(kSeconds * 50);
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"), QStringList{"-q", "-e"} + QProcess::splitCommand(line));
    if (!gst.waitForFinished(300'000) || gst.exitCode() != 0)
        return {};
    return out;
}

struct Played {
    double cpuPerSecond = 0;
};

// Ours: the engine, its view at 1280x720, played to the end.
Played playOurs(const QString &file)
{
    Played out;
    const double cpu0 = processCpu();
    QElapsedTimer wall;
    wall.start();
    MediaPlayerEngine engine(MediaPlayerEngine::Options{.extra = {"ao=null"}});
    QWidget window;
    window.resize(1280, 720);
    QWidget *view = new VideoPicture(&engine, &window);
    view->setGeometry(0, 0, 1280, 720);
    window.show();
    auto opening = engine.open(file);
    while (!engine.now().ready && !engine.now().error && wall.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    engine.play();
    while (!engine.now().ended() && !engine.now().error && wall.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    out.cpuPerSecond = (processCpu() - cpu0) / kSeconds;
    auto releasing = engine.release();
    return out;
}

// A child run to its end: wall seconds and its CPU seconds.
std::pair<double, double> runChild(const QStringList &args, const QByteArray &display)
{
    std::vector<QByteArray> held;
    for (const QString &a : args)
        held.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : held)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env{"DISPLAY=" + display, "HOME=" + qgetenv("TMPDIR")};
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return {-1, -1};
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    const double cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    return {double(wall.nsecsElapsed()) / 1e9, cpu};
}

} // namespace

// The first frame in a process of its own, as mpv's is: open, wait for a
// frame of the file, leave.
int firstFrameOnly(const QString &file)
{
    MediaPlayerEngine engine(MediaPlayerEngine::Options{.extra = {"ao=null"}});
    QWidget window;
    window.resize(1280, 720);
    (new VideoPicture(&engine, &window))->setGeometry(0, 0, 1280, 720);
    window.show();
    bool shown = false;
    QObject::connect(&engine, &MediaPlayerEngine::frameReady, &engine, [&] { shown = engine.now().ready; });
    auto opening = engine.open(file);
    QElapsedTimer wall;
    wall.start();
    while (!engine.now().ready && !engine.now().error && wall.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    engine.play();
    while (!shown && !engine.now().error && wall.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto releasing = engine.release();
    return shown ? 0 : 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--first-frame")
        return firstFrameOnly(QString::fromLocal8Bit(argv[2]));
    const QString mpv = QStandardPaths::findExecutable("mpv");
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (mpv.isEmpty() || xvfb.isEmpty()) {
        std::fprintf(stderr, "mpv and Xvfb are needed (Debian packages mpv, xvfb)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString file = makeFile(dir.path());
    if (file.isEmpty()) {
        std::fprintf(stderr, "gst-launch-1.0 with vp8enc, opusenc and matroskamux is needed\n");
        return 1;
    }
    QProcess screen;
    screen.start(xvfb, {":97", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    if (!screen.waitForStarted(5000))
        return 1;
    QThread::msleep(1500);
    const QStringList base{mpv, "--no-config", "--really-quiet", "--vo=x11", "--ao=null", "--geometry=1280x720",
                           "--no-border", file};
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    playOurs(file); // warm: the first run in a process pays for loading
    std::vector<double> cpuOurs, cpuMpv, firstOurs, firstMpv;
    for (int round = 0; round < rounds; ++round) {
        cpuOurs.push_back(playOurs(file).cpuPerSecond);
        cpuMpv.push_back(runChild(base, ":97").second / kSeconds);
        firstOurs.push_back(runChild({QCoreApplication::applicationFilePath(), "--first-frame", file}, ":97").first * 1000);
        firstMpv.push_back(runChild(base + QStringList{"--frames=1"}, ":97").first * 1000);
        std::printf("round %d: CPU a second of video ours %.3f s, mpv %.3f s; first frame (process start to end) ours %.0f ms, mpv %.0f ms\n",
                    round + 1, cpuOurs.back(), cpuMpv.back(), firstOurs.back(), firstMpv.back());
        std::fflush(stdout);
    }
    std::printf("median: CPU %.2fx of mpv's (goal within 1.3x), first frame %.2fx (goal within 1.5x)\n",
                median(cpuOurs) / median(cpuMpv), median(firstOurs) / median(firstMpv));
    screen.terminate();
    screen.waitForFinished(5000);
    return 0;
}
