// Folder sync over 10,000 small files (100 folders of 100, 1-4 KiB each)
// against `rsync -a` to an rsync daemon on 127.0.0.1: the first sync (every
// file goes up; the sync's passes until it is in step) and a pass with
// nothing changed. The sync's space keeps what goes up in a folder on the
// same disk, as the daemon does; both hash nothing they need not.
//
// Goals: a no-change pass within 2x rsync's, the first sync within 20x.
// Run: bench_folder_sync. Needs rsync on the PATH.

#include "quorvel_messaging/files/folder_sync_engine.h"
#include "quorvel_messaging/tests/folder_sync/sync_fake_space.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <QCoro/QCoroTask>

using namespace quorvel;

namespace {

// The tree's size is also what FirstSync checks against once the sync is done: 100 * 100 = 10,000
// files.
constexpr int kFolders = 100;
constexpr int kPerFolder = 100;

// Writes the same names, sizes and bytes on every call, since the generator's seed is fixed, so
// both benchmarks and repeated runs work on equal trees.
void makeTree(const QString &root) {
    QRandomGenerator rng(7);
    // Taken once and given to every file, a minute in the past, so no file looks as if it had just
    // been changed.
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = QStringLiteral("%1/d%2").arg(root).arg(d, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < kPerFolder; ++i) {
            // bounded() leaves out its upper end, so a file has 1024 to 4095 bytes.
            QByteArray bytes(1024 + int(rng.bounded(3072)), '\0');
            for (char &c : bytes)
                c = char(rng.bounded(256));
            QFile f(QStringLiteral("%1/f%2.bin").arg(folder).arg(i));
            if (!f.open(QIODevice::WriteOnly))
                qFatal("can't write the tree");
            f.write(bytes);
            // The buffered bytes must reach the file before its time is set; a write at close
            // would move the modification time to now.
            f.flush();
            f.setFileTime(settled, QFileDevice::FileModificationTime);
        }
    }
}

// Port 0 lets the system choose a port that is free. The listener closes on return, which leaves
// the number for the daemon to bind.
int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// An rsync daemon on loopback with one writable module.
struct RsyncDaemon {
    // Holds the config and the module. It is removed only after the destructor's body has stopped
    // the daemon that writes into it.
    QTemporaryDir dir;
    QProcess process;
    int port = 0;

    QString module() const { return dir.filePath(QStringLiteral("module")); }
    // False if the config can't be written, rsync can't be started, or the port never accepts a
    // connection.
    bool start() {
        QDir().mkpath(module());
        const QString conf = dir.filePath(QStringLiteral("rsyncd.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // Running without chroot and as the current user and group lets the daemon work without
        // root and write into the temporary folder.
        f.write(QStringLiteral("use chroot = no\nuid = %1\ngid = %2\n[m]\npath = %3\nread only = no\n")
                    .arg(::getuid())
                    .arg(::getgid())
                    .arg(module())
                    .toUtf8());
        f.close();
        port = freePort();
        // Without --no-detach the daemon would fork away from this QProcess, and the destructor
        // could no longer stop it.
        process.start(QStringLiteral("rsync"), {QStringLiteral("--daemon"), QStringLiteral("--no-detach"),
                                                QStringLiteral("--config=") + conf, QStringLiteral("--port=%1").arg(port),
                                                QStringLiteral("--address=127.0.0.1")});
        if (!process.waitForStarted(5000))
            return false;
        // A started process need not be listening yet, so its port is tried until it answers: up
        // to 200 times, each with at most 50 ms to connect and a 20 ms pause.
        for (int i = 0; i < 200; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (probe.waitForConnected(50))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    // Asks the daemon to end, and kills it if it is still there after three seconds.
    ~RsyncDaemon() {
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    // Seconds for one `rsync -a` of the folder into the module.
    double push(const QString &from) {
        QElapsedTimer t;
        t.start();
        // The slash after the folder makes rsync copy its contents, so d000 lands directly in the
        // module. The time covers the client's own start and exit too.
        const int rc = QProcess::execute(QStringLiteral("rsync"),
                                         {QStringLiteral("-a"), from + QLatin1Char('/'),
                                          QStringLiteral("rsync://127.0.0.1:%1/m/").arg(port)});
        if (rc != 0)
            qFatal("rsync failed");
        return double(t.nsecsElapsed()) / 1e9;
    }
};

// The members build on each other in this order: the drive needs the space, and the state's file
// lies in meta. A new SyncSide has synced nothing yet.
struct SyncSide {
    std::shared_ptr<sync_testing::FakeSpace> space = std::make_shared<sync_testing::FakeSpace>();
    sync_testing::FakeDrive drive{space};
    QTemporaryDir meta;
    SyncState state{meta.filePath(QStringLiteral("state.json"))};

    // The engine is new for each pass. What one pass leaves for the next is in the space and the
    // state, which the engine reaches through pointers.
    SyncReport pass(const QString &root) {
        SyncInputs in;
        in.root = root;
        in.drive = &drive;
        in.state = &state;
        in.driveName = QStringLiteral("Team");
        FolderSyncEngine engine(std::move(in));
        return QCoro::waitFor(engine.run());
    }
    // Passes until one is in step; seconds, and how many passes.
    std::pair<double, int> untilInStep(const QString &root) {
        QElapsedTimer t;
        t.start();
        int passes = 0;
        for (;;) {
            const SyncReport r = pass(root);
            ++passes;
            // A stop ends the program with its reason. Otherwise the passes go on while a report
            // says there is more, and the last, finished pass counts too.
            if (r.stop)
                qFatal("the pass stopped: %s", qPrintable(*r.stop));
            if (!r.more)
                break;
        }
        return {double(t.nsecsElapsed()) / 1e9, passes};
    }
};

// The tree is made once, but each iteration has a new daemon and a new SyncSide, so both sides
// start empty.
void FirstSync(benchmark::State &state) {
    QTemporaryDir tree;
    makeTree(tree.path());
    double rsyncSeconds = 0;
    double syncSeconds = 0;
    int passes = 0;
    for (auto _ : state) {
        RsyncDaemon daemon;
        if (!daemon.start()) {
            state.SkipWithError("no rsync daemon");
            return;
        }
        rsyncSeconds = daemon.push(tree.path());
        SyncSide side;
        const auto [seconds, n] = side.untilInStep(tree.path());
        syncSeconds = seconds;
        passes = n;
        if (side.space->files.size() != size_t(kFolders * kPerFolder))
            state.SkipWithError("not every file went up");
        // Only the sync's time becomes the benchmark's time; rsync's shows up in the counters,
        // which keep the last iteration's values.
        state.SetIterationTime(syncSeconds);
    }
    state.counters["rsync_s"] = rsyncSeconds;
    state.counters["sync_s"] = syncSeconds;
    state.counters["passes"] = passes;
    state.counters["ratio"] = syncSeconds / rsyncSeconds;
}

void NoChangePass(benchmark::State &state) {
    QTemporaryDir tree;
    makeTree(tree.path());
    RsyncDaemon daemon;
    if (!daemon.start()) {
        state.SkipWithError("no rsync daemon");
        return;
    }
    // This push and the sync below are not timed. They bring both sides into step, so the loop
    // measures passes that find nothing to do.
    daemon.push(tree.path());
    SyncSide side;
    side.untilInStep(tree.path());
    double rsyncSeconds = 0;
    double syncSeconds = 0;
    for (auto _ : state) {
        rsyncSeconds = daemon.push(tree.path());
        QElapsedTimer t;
        t.start();
        const SyncReport r = side.pass(tree.path());
        syncSeconds = double(t.nsecsElapsed()) / 1e9;
        if (r.line() != QLatin1String("In step."))
            state.SkipWithError("the pass was not quiet");
        state.SetIterationTime(syncSeconds);
    }
    state.counters["rsync_s"] = rsyncSeconds;
    state.counters["sync_s"] = syncSeconds;
    state.counters["ratio"] = syncSeconds / rsyncSeconds;
}

// With manual time the benchmark reports what SetIterationTime was given, which leaves out the
// daemon's start and rsync's push.
BENCHMARK(FirstSync)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(NoChangePass)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
