// The files store beside the standard tools, in one run: 1 GiB up through
// the store to the relay's files service on loopback against curl -T to
// nginx, 1 GiB down against curl from python3 -m http.server, and the
// re-fold of a space's listing from 20,000 log entries.
//
// Then the big file synced from one computer's folder to another's through
// one space.
//
//   bench_files_store [--benchmark_filter=...]   (FILES_BENCH_MIB=1024 by default)

#include "bench/common/finish.h"
#include "quorvel_messaging/files/file_op.h"
#include "quorvel_messaging/files/files_list.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/folder_sync.h"
#include "quorvel_messaging/files/sync_store_drive.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_relay/files/files.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/file_seal.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

namespace {

// The task run to its end on this thread's loop, looking in every 50 ms.
template <typename T> T finish(QCoro::Task<T> task) { return bench_common::finish(std::move(task), 50); }

// Runs a task without a result to its end on this thread. The task is awaited inside a small
// coroutine that notes its end or its exception, while the loop below keeps events going; an
// exception is thrown again here, to the caller, after the loop has ended.
void finishVoid(QCoro::Task<void> task) {
    std::exception_ptr failure;
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        // Set after the catch, so a failed task ends the loop as well.
        done = true;
    };
    // The lambda and this task stay in scope until the loop ends, because the coroutine reaches
    // its captured variables through the lambda.
    auto running = body();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (failure)
        std::rethrow_exception(failure);
}

// Runs the event loop until the predicate turns true. There is no time limit, so a predicate has
// to be true for failure as well as success, as in StoreUpload.
template <typename Pred> void pumpWhileNot(Pred pred) {
    while (!pred())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

qint64 benchBytes() {
    // An unset, unreadable, zero or negative value falls back to 1024, which gives 1,073,741,824
    // bytes; 256 gives 268,435,456. The count is held in 64 bits so that the product doesn't
    // overflow for files of 2 GiB and more.
    const qint64 mib = qEnvironmentVariableIntValue("FILES_BENCH_MIB");
    return (mib > 0 ? mib : 1024) * 1048576;
}

class BenchStore : public FilesStore {
public:
    using FilesStore::FilesStore;
    QCoro::Task<SpaceFile> uploadForChat(VoiceChannel, std::shared_ptr<OutgoingFile>, QString, std::function<void()>,
                                         int) override {
        throw FilesError(QStringLiteral("not here"), 0);
        // Never reached, but its co_return makes this function a coroutine: the exception is then
        // kept in the task and comes out when it is awaited, not at the call.
        co_return SpaceFile{};
    }
};

// Port 0 lets the system choose. The probe closes on return, which leaves the port for the server
// that the caller starts next.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One big file, a relay on loopback and a member's store, for the whole run.
struct Stage {
    // Declared first, so it is destroyed last, after the relay that keeps its data inside it.
    QTemporaryDir dir;
    QString source;
    stelvane::web::HttpServer server;
    std::unique_ptr<relay::Files> files;
    // One key pair for all the stores made here. Its public key is also the channel's owner key,
    // so each of them acts as the owner.
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    FilesChannel channel;
    // Set by StoreUpload and read by StoreDownload; empty until an upload has succeeded.
    std::optional<SpaceFile> uploaded;

    Stage() {
        source = dir.filePath(QStringLiteral("source.bin"));
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        // Only 4 MiB of random bytes are made, then written over and over until the size is
        // reached. The last block is cut to fit: 6 MiB would be one whole block and 2 MiB of the
        // next.
        QByteArray block = NetCrypto::randomBytes(4 * 1048576);
        for (qint64 at = 0; at < benchBytes(); at += block.size())
            f.write(block.left(std::min<qint64>(block.size(), benchBytes() - at)));
        // Closed here so that all bytes are on file before a benchmark reads it.
        f.close();
        relay::FilesConfig config;
        // The limits have to stay above what a run sends: FILES_BENCH_MIB beyond 4096 passes the 4
        // GiB for one file. The LL matters, as 4 << 30 doesn't fit an int.
        config.maxFile = 4LL << 30;
        config.quota = 8LL << 30;
        config.totalBytes = 8LL << 30;
        files = std::make_unique<relay::Files>(config, dir.filePath(QStringLiteral("relay")), nullptr);
        // Finished before the server starts to listen, so no request meets a relay that is still
        // starting.
        finishVoid(files->start());
        files->serveOn(&server);
        // The system picks the port; store() asks the server for it afterwards.
        server.listen(QHostAddress::LocalHost, 0);
        channel.seed = NetCrypto::hex(NetCrypto::randomBytes(32));
        channel.ownerKey = NetCrypto::hex(signer->publicKey());
    }
    // Makes a new store with its own data and cache folders under the given name. A name not used
    // before means empty folders, so a download can't be answered from what an earlier store kept.
    std::unique_ptr<BenchStore> store(const QString &who) {
        FilesStoreOps o;
        const quint16 port = server.port();
        o.baseNow = [port]() -> std::optional<QUrl> {
            return FilesApi::baseFor(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port));
        };
        // A copy of the shared pointer, so that the callback keeps the signer alive and doesn't
        // hold on to the stage.
        auto s = signer;
        o.signerNow = [s]() -> std::shared_ptr<NetSigner> { return s; };
        o.dataFolder = dir.filePath(who + QStringLiteral("/desk"));
        o.cacheFolder = dir.filePath(who + QStringLiteral("/cache"));
        return std::make_unique<BenchStore>(o);
    }
};

// Made on first use, for the whole run; dropped at its end so that its
// folder (gigabytes) goes with it.
std::unique_ptr<Stage> &stageHeld() {
    static std::unique_ptr<Stage> s;
    return s;
}

// The first call writes the big file and starts the relay, which takes a while. The benchmarks
// call it ahead of their timers, so that time isn't counted.
Stage &stage() {
    if (!stageHeld())
        stageHeld() = std::make_unique<Stage>();
    return *stageHeld();
}

double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

QString sha256Of(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("sha256sum"), {path});
    p.waitForFinished(600000);
    // The tool prints the digest, then spaces and the file's name; the part before the first space
    // is the digest.
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}


void StoreUpload(benchmark::State &state) {
    Stage &st = stage();
    for (auto _ : state) {
        auto store = st.store(QStringLiteral("up") + QString::number(state.iterations()));
        QElapsedTimer t;
        t.start();
        // The call returns before the file has gone up, so the end is watched through the
        // transfer's state.
        store->upload(st.channel, {st.source});
        const auto transfer = store->transfers.front();
        pumpWhileNot([&] { return transfer->state == TransferState::done || transfer->state == TransferState::failed; });
        // Taken before the checks below, so that only the transfer itself counts and not the
        // making of the store.
        state.SetIterationTime(seconds(t));
        if (transfer->state != TransferState::done) {
            state.SkipWithError(transfer->error.value_or(QStringLiteral("failed")).toStdString().c_str());
            return;
        }
        // The stage's channel starts out empty and this benchmark is registered ahead of the
        // folder sync, so the last file listed is the one just sent.
        st.uploaded = store->of(st.channel).list.files.values().back();
    }
    state.SetBytesProcessed(state.iterations() * benchBytes());
}

void StoreDownload(benchmark::State &state) {
    Stage &st = stage();
    // Running this benchmark alone through the filter ends here, since the file to fetch comes
    // from StoreUpload.
    if (!st.uploaded) {
        state.SkipWithError("nothing uploaded");
        return;
    }
    for (auto _ : state) {
        // A new store has nothing cached, so the fetch has to go to the relay.
        auto store = st.store(QStringLiteral("down") + QString::number(state.iterations()));
        QElapsedTimer t;
        t.start();
        const QString path = finish(store->fetch(st.channel, *st.uploaded));
        state.SetIterationTime(seconds(t));
        // Both files are hashed after the time is taken, so the check costs nothing in the result.
        if (sha256Of(path) != sha256Of(st.source)) {
            state.SkipWithError("the download differs");
            return;
        }
        QFile::remove(path);
    }
    state.SetBytesProcessed(state.iterations() * benchBytes());
}

// True only when the program ended within an hour with exit code 0. The curl calls pass -f, which
// turns an HTTP error status into a failing exit code, so an error page doesn't count as a
// transfer.
bool run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(3600000) && p.exitCode() == 0;
}

// curl -T to Debian's nginx, taking PUTs into a folder.
void CurlPutToNginx(benchmark::State &state) {
    Stage &st = stage();
    const QString root = st.dir.filePath(QStringLiteral("nginx"));
    // Made before nginx starts, as it doesn't create the folder for its error log itself.
    QDir().mkpath(root + QStringLiteral("/up"));
    QDir().mkpath(root + QStringLiteral("/logs"));
    const quint16 port = freePort();
    const QString conf = root + QStringLiteral("/nginx.conf");
    QFile c(conf);
    c.open(QIODevice::WriteOnly);
    // "daemon off" keeps nginx in the process started below, so that terminate() reaches it. A
    // body size of 0 lifts the upload limit, which would otherwise refuse the big file. The
    // temporary folder lies under the same root as the target, so a finished upload can be renamed
    // into place and not copied.
    c.write(QStringLiteral("daemon off; user root; pid %1/nginx.pid; error_log %1/logs/error.log;\n"
                           "events {}\n"
                           "http { access_log off; client_body_temp_path %1/tmp; client_max_body_size 0;\n"
                           " server { listen 127.0.0.1:%2; root %1;\n"
                           "  location /up/ { dav_methods PUT; create_full_put_path on; } } }\n")
                .arg(root)
                .arg(port)
                .toUtf8());
    // Closing writes out the buffered text before nginx reads it.
    c.close();
    QProcess nginx;
    nginx.start(QStringLiteral("nginx"), {QStringLiteral("-p"), root, QStringLiteral("-c"), conf});
    if (!nginx.waitForStarted(5000)) {
        state.SkipWithError("no nginx");
        return;
    }
    // A started process isn't yet a listening one; the pause gives nginx time to open its port and
    // lies outside the timer.
    QThread::msleep(500);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool ok = run(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-T"), st.source,
                                                     QStringLiteral("http://127.0.0.1:%1/up/x.bin").arg(port)});
        state.SetIterationTime(seconds(t));
        if (!ok) {
            state.SkipWithError("curl -T failed");
            // Leaves the loop but not the function, so that nginx is still stopped and its files
            // removed below.
            break;
        }
    }
    nginx.terminate();
    nginx.waitForFinished(5000);
    QFile::remove(root + QStringLiteral("/up/x.bin"));
    state.SetBytesProcessed(state.iterations() * benchBytes());
}

// curl from python3 -m http.server.
void CurlGetFromPython(benchmark::State &state) {
    Stage &st = stage();
    const quint16 port = freePort();
    QProcess python;
    // Serves the stage's own folder, so source.bin is read straight from where the stage wrote it.
    python.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("http.server"),
                                             QString::number(port), QStringLiteral("--bind"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                                             st.dir.path()});
    if (!python.waitForStarted(5000)) {
        state.SkipWithError("no python3");
        return;
    }
    // Longer than the wait for nginx, as the interpreter has to load the server module before it
    // listens.
    QThread::msleep(1000);
    const QString out = st.dir.filePath(QStringLiteral("got.bin"));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const bool ok = run(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), out,
                                                     QStringLiteral("http://127.0.0.1:%1/source.bin").arg(port)});
        state.SetIterationTime(seconds(t));
        if (!ok) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    python.terminate();
    python.waitForFinished(5000);
    // Removed so that another copy of the big file doesn't stay on disk for the benchmarks that
    // follow.
    QFile::remove(out);
    state.SetBytesProcessed(state.iterations() * benchBytes());
}

// A space's listing folded again from 20,000 entries (the goal: half
// of a 16 ms frame).
void RefoldTwentyThousand(benchmark::State &state) {
    const QString owner = QString(32, QLatin1Char('a'));
    std::vector<LoggedOp> entries;
    for (int i = 0; i < 20000; ++i) {
        LoggedOp e;
        e.seq = i + 1;
        e.by = owner;
        e.at = 1700000000000LL + i;
        // Every tenth entry makes a folder: 2,000 of the 20,000, against 18,000 files. The two
        // remainders give 97 x 13 = 1,261 different paths, so 739 of these entries name a path
        // that came before.
        if (i % 10 == 9) {
            e.op = FileOp::folder(QStringLiteral("f%1/g%2").arg(i % 97).arg(i % 13));
        } else {
            SpaceFile f;
            // The first 32 hex digits of a hash, so ids come in no order, unlike a plain counter.
            f.id = NetCrypto::hex(NetCrypto::sha256(QByteArray::number(i))).left(32);
            f.name = QStringLiteral("file %1.bin").arg(i);
            f.size = 1000 + i;
            f.mime = QStringLiteral("application/octet-stream");
            f.sha256 = QString(64, QLatin1Char('0'));
            f.key = QByteArray(32, 'k');
            f.noncePrefix = QByteArray(8, 'n');
            f.by = owner;
            f.at = e.at;
            // A third of the file entries go into one of 97 folders, such as entry 300 into "f9";
            // the rest stay at the top.
            if (i % 3 == 0)
                f.folder = QStringLiteral("f%1").arg(i % 97);
            e.op = FileOp::add(f);
        }
        entries.push_back(std::move(e));
    }
    // The same key that signs each entry above, so the whole log is the owner's own.
    const auto rules = std::make_shared<OwnerRules>(owner);
    for (auto _ : state)
        benchmark::DoNotOptimize(FilesList::read(entries, rules));
    // Folded once more outside the loop, only to report how many files the listing holds.
    state.counters["files"] = double(FilesList::read(entries, rules).files.size());
}

// One computer's folder sync of the stage's space.
struct SyncComputer {
    // Declared before the sync, so it is destroyed after it: the sync's links hold a plain pointer
    // to this store.
    std::unique_ptr<BenchStore> store;
    std::unique_ptr<FolderSync> mine;
    // Comes from "mine" and is used only while that lives.
    FolderSync *sync = nullptr;
    QString work;

    SyncComputer(Stage &st, const QString &who) {
        store = st.store(who);
        const QString home = *FolderSyncEngine::resolve(st.dir.path()) + QLatin1Char('/') + who;
        work = home + QStringLiteral("/Work");
        QDir().mkpath(work);
        FolderSyncDeps deps;
        deps.syncFolder = home + QStringLiteral("/sync");
        deps.home = home;
        // With no settle time and with delays of an hour, waiting and later passes stay out of the
        // measured time.
        deps.limits.settleMs = 0;
        deps.localDelayMs = 3600000;
        deps.spaceDelayMs = 3600000;
        mine = std::make_unique<FolderSync>(deps);
        // The room is worked out from the channel's seed. Both computers are built from the same
        // channel, so they get the same room and meet in one space.
        sync = mine->forSpace(stelvane::crypto::FileSeal::filesRoom(st.channel.seed), QStringLiteral("Bench"));
        StoreSyncLinks links;
        links.store = store.get();
        // Copied into the callback, so it doesn't depend on the stage.
        const FilesChannel channel = st.channel;
        links.spaces = [channel] { return std::vector<FilesChannel>{channel}; };
        links.transfers = storeTransfersOf(store.get());
        // The sync is built first with its folders and delays; its way to the store is filled in
        // here and handed over as a second step.
        FolderSyncDeps reach;
        links.fill(reach);
        mine->reachDrives(reach);
    }
    // Seconds from choosing the folder to the end of its first pass.
    double firstPass() {
        QElapsedTimer t;
        t.start();
        sync->choose(work);
        // Both conditions are needed: a sync that hasn't begun isn't busy either, but its status
        // line is still empty. The line may also tell of a failure, so the caller has to read it.
        pumpWhileNot([&] { return !sync->busy() && !sync->line().isEmpty(); });
        return seconds(t);
    }
};

// The big file crossing two folders synced through one space: up from one
// computer's folder, down into the other's.
void SyncLargeFileAcross(benchmark::State &state) {
    Stage &st = stage();
    for (auto _ : state) {
        const QString n = QString::number(state.iterations());
        SyncComputer a(st, QStringLiteral("sync-a") + n);
        SyncComputer b(st, QStringLiteral("sync-b") + n);
        const QString placed = a.work + QStringLiteral("/big.bin");
        // A hard link puts the file in the folder at once, without copying a gigabyte; a copy is
        // made only if linking fails. Both names then share the same bytes, so writing to one
        // would change the source for all the benchmarks.
        if (::link(QFile::encodeName(st.source).constData(), QFile::encodeName(placed).constData()) != 0)
            QFile::copy(st.source, placed);
        // The order matters: the first computer has to put the file into the space before the
        // second can bring it down.
        const double up = a.firstPass();
        const double down = b.firstPass();
        state.SetIterationTime(up + down);
        state.counters["up_s"] = up;
        state.counters["down_s"] = down;
        // The text has to match the sync's own status line letter for letter; if its wording
        // changes, this benchmark reports an error.
        if (a.sync->line() != QStringLiteral("In step.") || b.sync->line() != QStringLiteral("In step.")) {
            state.SkipWithError((a.sync->line() + QStringLiteral(" / ") + b.sync->line()).toStdString().c_str());
            return;
        }
        if (sha256Of(b.work + QStringLiteral("/big.bin")) != sha256Of(st.source)) {
            state.SkipWithError("the copy differs");
            return;
        }
        QFile::remove(b.work + QStringLiteral("/big.bin"));
        QFile::remove(placed);
    }
    // Counted twice because the file goes up once and down once: 2 GiB for each pass at the
    // default size.
    state.SetBytesProcessed(state.iterations() * benchBytes() * 2);
}

} // namespace

BENCHMARK(RefoldTwentyThousand)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered, so StoreUpload has to stay ahead of
// StoreDownload. Manual time makes the values from SetIterationTime the result, and a single
// iteration keeps each to one transfer of the big file.
BENCHMARK(StoreUpload)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CurlPutToNginx)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreDownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CurlGetFromPython)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SyncLargeFileAcross)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // The event loop, the sockets and the child processes all need this object before the first
    // benchmark runs.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Dropped while the application object still exists. If no benchmark asked for the stage, as
    // when the filter picks only the re-fold, the pointer is empty and nothing happens.
    stageHeld().reset();
    benchmark::Shutdown();
    return 0;
}
