// Upload throughput of the file service: 64 MiB in 8 MiB pieces, each a
// signed PUT sent by curl, against curl putting the same pieces to a plain
// file server (no signatures, no hashes, no records) on loopback; reported
// with their ratio. Both servers run in this process; curl is the client of
// both, so the difference is the file service's own work. The uploads have
// the client's shape (bench/relay/README.md): the file added with "pre",
// each piece one PUT on a connection of its own with its hash and length
// said and signed, its body right behind its head.
//
// Beside nginx (or `python3 -m http.server` where nginx is missing, downloads
// only): downloads of a 256 MiB file by 1 curl and by 16 at once, and the
// same uploads, each with the server's processor time per GB. Goals: at
// least 0.8x the anchor's throughput at no more than 2x its processor time;
// for uploads, no more than 1.5x beyond the hash that proves each piece.
//
// Run: bench_relay_files [--benchmark_filter=...]. Needs curl on the PATH.

#include "quorvel_relay/files/files.h"
#include "quorvel_relay/sha256.h"
#include "quorvel_relay/tests/common/test_keys.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <QCoro/QCoroTask>

using namespace quorvel::relay;
using quorvel::relay::testing::TestKey;

namespace {

// With kPieces this makes the 64 MiB that BM_UploadAgainstPlain writes as a plain 64.0 in its
// rates; changing either constant means changing that number too.
constexpr qint64 kPiece = 8 * 1024 * 1024;
constexpr int kPieces = 8;
// Sent as the authorization of every request to the file service. The download benchmark also
// writes its SHA-256 into the space's meta.json, so the two must stay the same token.
const QByteArray kToken(64, 'b');
const QByteArray kSpace = "00112233445566778899aabbccddeeff";

QByteArray hexSha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// What the client's files transfer sends to add a file: said whole up front,
// each piece to be proved by its hash before its body is taken.
QByteArray clientsNewFile(qint64 size)
{
    // For the 64 MiB upload this gives {"size":67108864,"pre":true}.
    return "{\"size\":" + QByteArray::number(size) + ",\"pre\":true}";
}

// A piece as the client's HTTP sends it, to either server: one PUT on a
// connection of its own, the whole body behind the head at once (no
// "Expect: 100-continue" wait, which curl adds to large bodies by itself),
// no content type.
const QStringList kClientsPut{"-X", "PUT", "-H", "content-type:", "-H", "Expect:"};

// The signature headers of one request to the file service.
QStringList signedHeaders(const TestKey &key, const QByteArray &method, const QByteArray &target,
                          const QByteArray &bodyHash, qint64 time)
{
    // Five lines joined by newlines, with none after the last. The target includes its query, so a
    // piece's offset is signed too, and the time must be the very number sent in x-quorvel-time.
    const QByteArray words = "quorvel-files v1\n" + method + '\n' + target + '\n' + QByteArray::number(time) + '\n'
                           + bodyHash;
    // Each entry is a name, a colon, one space and the value. curl takes it whole after -H, while
    // the fetch lambdas below cut at the first colon and skip two characters, so the single space
    // has to stay.
    return {"authorization: Quorvel " + QString::fromLatin1(kToken),
            "x-quorvel-key: " + QString::fromLatin1(key.publicKey().toBase64()),
            "x-quorvel-time: " + QString::number(time),
            "x-quorvel-sig: " + QString::fromLatin1(key.sign(words).toBase64())};
}

// Runs curl to its end with the event loop turning; the HTTP status.
int curl(const QStringList &arguments)
{
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A curl that cannot be started never emits finished; without this connection the loop would
    // not end.
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The body goes to /dev/null, so the status code is all that reaches standard output. No
    // output, or the 000 curl prints when it got no answer, reads as 0.
    p.start(QStringLiteral("curl"), QStringList{"-sS", "-o", "/dev/null", "-w", "%{http_code}"} + arguments);
    // A failed start may be reported before the loop runs, where quit() has no effect, so the
    // state is checked before waiting.
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    return p.readAllStandardOutput().toInt();
}

// Turns {"a: 1", "b: 2"} into -H, "a: 1", -H, "b: 2", as curl expects its arguments.
QStringList withHeaders(const QStringList &headers)
{
    QStringList out;
    for (const QString &h : headers)
        out << "-H" << h;
    return out;
}

// The pieces on disk and their hashes, matched by index. They are made once before the timed
// loops, so neither the random bytes nor the client's hashing enters the figures. The files last
// as long as this object.
struct Pieces {
    QTemporaryDir dir;
    QStringList files;
    QList<QByteArray> hashes;
    Pieces()
    {
        for (int i = 0; i < kPieces; ++i) {
            QByteArray bytes(kPiece, Qt::Uninitialized);
            // Fills the whole buffer, 2097152 words of four bytes, which is why it could be left
            // uninitialized above. The piece size has to remain a multiple of 4.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), kPiece / 4);
            const QString path = dir.filePath(QStringLiteral("piece%1").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            // The file is flushed and closed when f leaves scope at the end of the pass, before
            // any curl reads it.
            f.write(bytes);
            files << path;
            hashes << hexSha(bytes);
        }
    }
};

// A server that writes each PUT's body to a file of that name, and nothing else.
void servePlain(stelvane::web::HttpServer &server, const QString &folder)
{
    // Lets a body be as large as one piece and gives no response of its own, so the request goes
    // on to the handler below.
    server.setHeadCheck([](const stelvane::web::HttpRequest &, qint64 &bodyLimit) -> std::optional<stelvane::web::HttpResponse> {
        bodyLimit = kPiece;
        return std::nullopt;
    });
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [folder](stelvane::web::HttpExchange *e) {
        // The name is what follows the last slash, written as hex so that no character in it has a
        // meaning in a path: piece0 becomes 706965636530. A target without a slash is used whole,
        // since lastIndexOf then gives -1.
        const QByteArray name = e->request().target.mid(e->request().target.lastIndexOf('/') + 1);
        QFile f(folder + QLatin1Char('/') + QString::fromLatin1(name.toHex()));
        // A failed open or a short write answers 500, which the upload loop counts as a failed
        // upload.
        const bool ok = f.open(QIODevice::WriteOnly) && f.write(e->request().body) == e->request().body.size();
        e->respond(stelvane::web::HttpResponse::text(ok ? 200 : 500, ok ? QStringLiteral("ok") : QStringLiteral("no")));
    });
}

// Each round adds a file to the service, times its eight piece PUTs, then times the same eight
// PUTs to the plain server. Taking both in one round exposes them to the same state of the
// machine.
void BM_UploadAgainstPlain(benchmark::State &state)
{
    Pieces pieces;
    QTemporaryDir dir;
    Files files(FilesConfig{}, dir.filePath(QStringLiteral("files")), nullptr);
    // waitFor turns the event loop until the start has finished, so requests come only after that.
    QCoro::waitFor(files.start());
    stelvane::web::HttpServer fileServer;
    files.serveOn(&fileServer);
    stelvane::web::HttpServer plainServer;
    // Shares the folder that holds the service's "files". The plain server's names consist of hex
    // digits alone, so none can be equal to that one.
    servePlain(plainServer, dir.path());
    if (!fileServer.listen(QHostAddress::LocalHost, 0) || !plainServer.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    const QString fileBase = QStringLiteral("http://127.0.0.1:%1").arg(fileServer.port());
    const QString plainBase = QStringLiteral("http://127.0.0.1:%1").arg(plainServer.port());

    TestKey key;
    // Raised by one before each signature, so no two requests of this run carry the same time,
    // even within one millisecond.
    qint64 signedAt = stelvane::nowMs();
    // A signed request made inside this process, for the steps around the pieces. It signs the
    // hash of the body at hand but sends no hash header, unlike the piece PUTs.
    auto fetch = [&](const QByteArray &method, const QByteArray &target, const QByteArray &body) {
        stelvane::web::HttpRequest request;
        request.method = method;
        request.body = body;
        for (const QString &h : signedHeaders(key, method, target, hexSha(body), ++signedAt)) {
            const qsizetype colon = h.indexOf(QLatin1Char(':'));
            request.headers.set(h.left(colon).toLatin1(), h.mid(colon + 2).toLatin1());
        }
        return QCoro::waitFor(stelvane::web::httpFetch(QUrl(fileBase + QString::fromLatin1(target)), request));
    };
    const QByteArray space = "/files/" + kSpace;
    if (fetch("PUT", space, "{}").status != 201) {
        state.SkipWithError("the space was not made");
        return;
    }
    // Any status will do: it shows that curl runs and that the plain server answers. The path is
    // not special; the handler stores an empty file for it.
    if (curl({plainBase + "/ready"}) == 0) {
        state.SkipWithError("curl did not run");
        return;
    }

    double serviceMiBs = 0, plainMiBs = 0;
    int rounds = 0;
    for (auto _ : state) {
        const auto made = fetch("POST", space + "/blobs", clientsNewFile(kPiece * kPieces));
        // A body that does not parse becomes an empty Json, so the id comes out empty and the
        // check below catches it.
        const QByteArray id = stelvane::jsonString(stelvane::parseJson(made.body).value_or(stelvane::Json()), "id").toLatin1();
        if (made.status != 201 || id.isEmpty()) {
            state.SkipWithError("the file was not added");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        bool good = true;
        for (int i = 0; i < kPieces && good; ++i) {
            // Piece 3 starts at 3 * 8388608 = 25165824. kPiece is 64 bits wide, so the product is
            // as well.
            const QByteArray target = space + "/blobs/" + id + "?offset=" + QByteArray::number(i * kPiece);
            QStringList headers = signedHeaders(key, "PUT", target, pieces.hashes[i], ++signedAt);
            // The hash said here must be the one signed above and that of the bytes curl sends;
            // all three come from the same index.
            headers << "x-quorvel-body-sha256: " + QString::fromLatin1(pieces.hashes[i])
                    << "x-quorvel-body-length: " + QString::number(kPiece);
            good = curl(withHeaders(headers) + kClientsPut + QStringList{"--data-binary",
                                                           "@" + pieces.files[i], fileBase + QString::fromLatin1(target)})
                == 200;
        }
        // Read before the closing "done" request, so the rate covers the piece PUTs alone, as it
        // does for the plain server.
        const double serviceS = timer.nsecsElapsed() / 1e9;
        good = good && fetch("POST", space + "/blobs/" + id + "/done", {}).status == 200;

        timer.restart();
        // Skipped when the service's part failed, and ended by the first PUT that does not get
        // 200.
        for (int i = 0; i < kPieces && good; ++i)
            good = curl(kClientsPut + QStringList{"--data-binary", "@" + pieces.files[i],
                         plainBase + QStringLiteral("/piece%1").arg(i)})
                == 200;
        const double plainS = timer.nsecsElapsed() / 1e9;
        if (!good) {
            state.SkipWithError("an upload failed");
            break;
        }
        // Keeps the space from growing by 64 MiB each round. The plain server needs no such step,
        // because its files are overwritten under the same names.
        fetch("DELETE", space + "/blobs/" + id, {});
        // Rates are added up per round and averaged after the loop: 64 MiB in half a second adds
        // 128.
        serviceMiBs += 64.0 / serviceS;
        plainMiBs += 64.0 / plainS;
        ++rounds;
    }
    if (rounds) {
        state.counters["service_MiB_per_s"] = serviceMiBs / rounds;
        state.counters["plain_MiB_per_s"] = plainMiBs / rounds;
        // The number of rounds is the same in both sums and cancels out.
        state.counters["ratio"] = serviceMiBs / plainMiBs;
    }
    files.stop();
}

// ---- Beside nginx

constexpr qint64 kDownload = 256 * 1024 * 1024;
// Used as the blob's file name, as its id in meta.json and in the download URL; the three have to
// agree.
const QByteArray kBlobId = "dddddddddddddddddddddddddddddddd";

// User and kernel time of all threads of this process so far. The file service runs here, so its
// work is included, and so is the benchmark's own event loop; the curl children are not.
double cpuSecondsOfSelf()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// utime + stime of a process (and its threads), from /proc.
double cpuSecondsOf(qint64 pid)
{
    // A process that is gone has no such file, and the result is 0.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // The process name stands in parentheses and may itself hold spaces or a closing one, so
    // splitting starts behind the last. Index 0 is then the third field of the line, which puts
    // utime and stime, the 14th and 15th, at 11 and 12.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // The counts are in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// nginx in the foreground in one process, serving and taking files in
// `root`; or python's http.server (downloads only) where there is no nginx.
struct Anchor {
    QProcess process;
    quint16 port = 0;
    bool nginx = false;
    QTemporaryDir prefix;

    // Gives true only once the port accepts a connection, as a started process may not be
    // listening yet. It blocks without turning the event loop, for up to 5 s on the start and 5 s
    // more on the port.
    bool start(const QString &root)
    {
        port = freePort();
        // With directories given, only those two are searched and not the PATH; an nginx elsewhere
        // leads to the python server.
        nginx = !QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")}).isEmpty();
        if (nginx) {
            QDir().mkpath(prefix.filePath(QStringLiteral("logs")));
            QFile conf(prefix.filePath(QStringLiteral("nginx.conf")));
            conf.open(QIODevice::WriteOnly);
            // A single process without a master means that the one pid read by cpu() covers all of
            // nginx's work. The body limit has to exceed an 8 MiB piece, since nginx's default of
            // 1 MiB would refuse it, and dav_methods is what allows PUT.
            conf.write(QStringLiteral("daemon off; master_process off; worker_processes 1; error_log stderr;"
                                      "pid %1/nginx.pid; events { worker_connections 256; }"
                                      "http { access_log off; sendfile on; client_body_temp_path %1/body;"
                                      "client_max_body_size 16m;"
                                      "server { listen 127.0.0.1:%2; root %3; dav_methods PUT; } }")
                           .arg(prefix.path())
                           .arg(port)
                           .arg(root)
                           .toUtf8());
            // Closing flushes the text to disk before nginx reads it.
            conf.close();
            const QString exe = QFileInfo::exists(QStringLiteral("/usr/sbin/nginx")) ? QStringLiteral("/usr/sbin/nginx")
                                                                                      : QStringLiteral("nginx");
            process.start(exe, {"-p", prefix.path(), "-c", conf.fileName()});
        } else {
            process.setWorkingDirectory(root);
            process.start(QStringLiteral("python3"), {"-m", "http.server", QString::number(port), "--bind", "127.0.0.1"});
        }
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < 5000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // A running total since the process began, so callers take the difference of two readings.
    double cpu() const { return cpuSecondsOf(process.processId()); }
    ~Anchor()
    {
        // Asks the process to end and waits up to 3 s, while the prefix folder it uses still
        // exists; members are destroyed after this body.
        process.terminate();
        process.waitForFinished(3000);
    }
};

// `n` curls at once, each GETting `url` to nowhere; true when every one got 200.
bool downloadAll(const QString &url, const QStringList &headers, int n)
{
    std::vector<std::unique_ptr<QProcess>> all;
    QEventLoop loop;
    // Counted down by each finished curl, and the last one ends the loop. All n are started before
    // the loop runs, so they overlap.
    int left = n;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<QProcess>();
        QObject::connect(p.get(), &QProcess::finished, &loop, [&] {
            if (--left == 0)
                loop.quit();
        });
        p->start(QStringLiteral("curl"), QStringList{"-sS", "-o", "/dev/null", "-w", "%{http_code}"} + withHeaders(headers) + QStringList{url});
        all.push_back(std::move(p));
    }
    loop.exec();
    bool good = true;
    for (auto &p : all) {
        const QByteArray code = p->readAllStandardOutput();
        if (code.toInt() != 200) {
            // Tells which URL failed, with the status and curl's own message, as the caller learns
            // only that one did.
            qWarning("%s: %s %s", qPrintable(url), code.constData(), p->readAllStandardError().constData());
            good = false;
        }
    }
    return good;
}

// The service's figures beside the anchor's for the same gigabytes moved.
void sideBySide(benchmark::State &state, double gb, double serviceS, double anchorS, double serviceCpu, double anchorCpu)
{
    // Here a GB is 10^9 bytes and an MB 10^6, unlike the MiB of BM_UploadAgainstPlain, so the two
    // sets of figures do not compare directly.
    state.counters["service_MB_per_s"] = gb * 1000 / serviceS;
    state.counters["anchor_MB_per_s"] = gb * 1000 / anchorS;
    // Both sides moved the same bytes, so the inverse ratio of the times is the ratio of
    // throughput: 2 s for the service against 1.6 s for the anchor gives 0.8.
    state.counters["ratio"] = anchorS / serviceS;
    state.counters["service_cpu_s_per_GB"] = serviceCpu / gb;
    state.counters["anchor_cpu_s_per_GB"] = anchorCpu / gb;
    // The anchor's time is 0 when its stat could not be read or no tick was counted; the ratio is
    // then given as 0 and not divided.
    state.counters["cpu_ratio"] = anchorCpu > 0 ? serviceCpu / anchorCpu : 0;
}

// Writes a finished file straight into the service's folder, in its on-disk form, and a copy into
// the anchor's folder. No upload is needed, and both servers send identical bytes.
void BM_DownloadBesideAnchor(benchmark::State &state)
{
    const int clients = int(state.range(0));
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("files"));
    const QString plainRoot = dir.filePath(QStringLiteral("plain"));
    QDir().mkpath(root + "/" + QString::fromLatin1(kSpace) + "/blobs");
    QDir().mkpath(plainRoot);
    {
        // Written 256 times over, which gives exactly kDownload bytes. A block size that does not
        // divide kDownload would make the file longer than meta.json says.
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        QFile blob(root + "/" + QString::fromLatin1(kSpace) + "/blobs/" + QString::fromLatin1(kBlobId));
        blob.open(QIODevice::WriteOnly);
        for (qint64 at = 0; at < kDownload; at += block.size())
            blob.write(block);
        // Closed first so that the copy sees every byte.
        blob.close();
        QFile::copy(blob.fileName(), plainRoot + "/blob");
        QFile meta(root + "/" + QString::fromLatin1(kSpace) + "/meta.json");
        meta.open(QIODevice::WriteOnly);
        // The outer h is the hash of the token that the downloads present, while the h inside the
        // blob entry is a byte count equal to z. This is in place before Files starts on the
        // folder.
        meta.write("{\"v\":1,\"h\":\"" + hexSha(kToken) + "\",\"o\":\"\",\"by\":\"x\",\"c\":1,\"d\":\""
                   + QDate::currentDate().toString(Qt::ISODate).toLatin1() + "\",\"seq\":0,\"blobs\":[{\"id\":\"" + kBlobId + "\",\"by\":\"x\",\"z\":" + QByteArray::number(kDownload)
                   + ",\"h\":" + QByteArray::number(kDownload) + ",\"done\":1,\"at\":1}]}");
    }
    Files files(FilesConfig{}, root, nullptr);
    QCoro::waitFor(files.start());
    // As the relay's door serves it: the door counts connections, not the server.
    stelvane::web::HttpServerOptions options;
    // All 16 curls come from one loopback address, so a limit per address could turn some of them
    // away.
    options.maxPerAddress = 0;
    stelvane::web::HttpServer fileServer(options);
    files.serveOn(&fileServer);
    Anchor anchor;
    if (!fileServer.listen(QHostAddress::LocalHost, 0) || !anchor.start(plainRoot)) {
        state.SkipWithError("no server");
        return;
    }
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1/files/").arg(fileServer.port())
                             + QString::fromLatin1(kSpace) + "/blobs/" + QString::fromLatin1(kBlobId);
    const QString anchorUrl = QStringLiteral("http://127.0.0.1:%1/blob").arg(anchor.port);
    // A download carries just the token, without the key, time and signature headers of the
    // uploads.
    const QStringList auth{"authorization: Quorvel " + QString::fromLatin1(kToken)};
    double serviceS = 0, anchorS = 0, serviceCpu = 0, anchorCpu = 0;
    int rounds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        // Read right around the downloads, because the service's work shows up only as part of
        // this process's own time.
        const double cpu0 = cpuSecondsOfSelf();
        timer.start();
        bool good = downloadAll(serviceUrl, auth, clients);
        serviceS += timer.nsecsElapsed() / 1e9;
        serviceCpu += cpuSecondsOfSelf() - cpu0;
        // The anchor is a process of its own, so its time comes from /proc and leaves out what
        // this process spends meanwhile on the curls.
        const double a0 = anchor.cpu();
        timer.restart();
        good = good && downloadAll(anchorUrl, {}, clients);
        anchorS += timer.nsecsElapsed() / 1e9;
        anchorCpu += anchor.cpu() - a0;
        if (!good) {
            state.SkipWithError("a download failed");
            break;
        }
        ++rounds;
    }
    if (rounds) {
        // One file is about 0.268 GB; 16 clients over 3 rounds move about 12.9 GB from each
        // server.
        sideBySide(state, double(kDownload) * clients * rounds / 1e9, serviceS, anchorS, serviceCpu, anchorCpu);
        // The label says which anchor ran, since figures beside python do not compare with those
        // beside nginx.
        state.SetLabel(anchor.nginx ? "beside nginx" : "beside python3 http.server");
    }
    files.stop();
}

// The same piece PUTs as in BM_UploadAgainstPlain, now against nginx and with processor time
// taken. A separate pass at the end measures the bare hashing, so that it can be taken off the
// service's share.
void BM_UploadBesideNginx(benchmark::State &state)
{
    Pieces pieces;
    QTemporaryDir dir;
    const QString plainRoot = dir.filePath(QStringLiteral("plain"));
    QDir().mkpath(plainRoot);
    Files files(FilesConfig{}, dir.filePath(QStringLiteral("files")), nullptr);
    QCoro::waitFor(files.start());
    stelvane::web::HttpServer fileServer;
    files.serveOn(&fileServer);
    Anchor anchor;
    // The python fallback takes no PUT, so an anchor that started but is not nginx also skips the
    // benchmark.
    if (!fileServer.listen(QHostAddress::LocalHost, 0) || !anchor.start(plainRoot) || !anchor.nginx) {
        state.SkipWithError("no nginx");
        return;
    }
    const QString fileBase = QStringLiteral("http://127.0.0.1:%1").arg(fileServer.port());
    const QString anchorBase = QStringLiteral("http://127.0.0.1:%1").arg(anchor.port);
    TestKey key;
    qint64 signedAt = stelvane::nowMs();
    // Signs like its namesake in BM_UploadAgainstPlain, with a time of its own for every request.
    auto fetch = [&](const QByteArray &method, const QByteArray &target, const QByteArray &body) {
        stelvane::web::HttpRequest request;
        request.method = method;
        request.body = body;
        for (const QString &h : signedHeaders(key, method, target, hexSha(body), ++signedAt)) {
            const qsizetype colon = h.indexOf(QLatin1Char(':'));
            request.headers.set(h.left(colon).toLatin1(), h.mid(colon + 2).toLatin1());
        }
        return QCoro::waitFor(stelvane::web::httpFetch(QUrl(fileBase + QString::fromLatin1(target)), request));
    };
    const QByteArray space = "/files/" + kSpace;
    if (fetch("PUT", space, "{}").status != 201) {
        state.SkipWithError("the space was not made");
        return;
    }
    double serviceS = 0, anchorS = 0, serviceCpu = 0, anchorCpu = 0;
    int rounds = 0;
    for (auto _ : state) {
        const auto made = fetch("POST", space + "/blobs", clientsNewFile(kPiece * kPieces));
        const QByteArray id = stelvane::jsonString(stelvane::parseJson(made.body).value_or(stelvane::Json()), "id").toLatin1();
        if (made.status != 201 || id.isEmpty()) {
            state.SkipWithError("the file was not added");
            break;
        }
        QElapsedTimer timer;
        const double cpu0 = cpuSecondsOfSelf();
        timer.start();
        bool good = true;
        for (int i = 0; i < kPieces && good; ++i) {
            const QByteArray target = space + "/blobs/" + id + "?offset=" + QByteArray::number(i * kPiece);
            QStringList headers = signedHeaders(key, "PUT", target, pieces.hashes[i], ++signedAt);
            headers << "x-quorvel-body-sha256: " + QString::fromLatin1(pieces.hashes[i])
                    << "x-quorvel-body-length: " + QString::number(kPiece);
            good = curl(withHeaders(headers) + kClientsPut + QStringList{"--data-binary",
                                                           "@" + pieces.files[i], fileBase + QString::fromLatin1(target)})
                == 200;
        }
        // Time and processor use are both read before the DELETE, so that tidying up is not
        // charged to the service.
        serviceS += timer.nsecsElapsed() / 1e9;
        serviceCpu += cpuSecondsOfSelf() - cpu0;
        fetch("DELETE", space + "/blobs/" + id, {});
        const double a0 = anchor.cpu();
        timer.restart();
        for (int i = 0; i < kPieces && good; ++i) {
            const int status = curl(kClientsPut + QStringList{"--data-binary", "@" + pieces.files[i],
                                     anchorBase + QStringLiteral("/piece%1").arg(i)});
            // nginx answers 201 for a new file and 204 for one it replaces. The names repeat, so
            // the first round gets 201 and later rounds 204.
            good = status == 201 || status == 204;
        }
        anchorS += timer.nsecsElapsed() / 1e9;
        anchorCpu += anchor.cpu() - a0;
        if (!good) {
            state.SkipWithError("an upload failed");
            break;
        }
        ++rounds;
    }
    if (rounds) {
        // One round is about 0.067 GB, three about 0.2 GB, moved once to each server.
        const double gb = double(kPiece) * kPieces * rounds / 1e9;
        sideBySide(state, gb, serviceS, anchorS, serviceCpu, anchorCpu);
        // The hash each piece is proved by, which the anchor does not do:
        // timed alone on the same bytes, and taken off the service's time.
        QByteArray piece(int(kPiece), Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(piece.data()), piece.size() / 4);
        const double h0 = cpuSecondsOfSelf();
        // One piece hashed eight times makes the 64 MiB of one round, with a fresh hasher for each
        // piece. The hashing runs here without any network or disk work.
        for (int i = 0; i < kPieces; ++i) {
            sha256::Sha256 hasher;
            hasher.add(piece);
            benchmark::DoNotOptimize(hasher.close());
        }
        const double hashPerGb = (cpuSecondsOfSelf() - h0) / (double(kPiece) * kPieces / 1e9);
        state.counters["piece_hash_cpu_s_per_GB"] = hashPerGb;
        // With 1.5 s per GB for the service, 0.5 for the hash and 0.8 for the anchor this gives
        // (1.5 - 0.5) / 0.8 = 1.25.
        state.counters["cpu_ratio_beyond_hash"] = anchorCpu > 0 ? (serviceCpu / gb - hashPerGb) / (anchorCpu / gb) : 0;
    }
    files.stop();
}

} // namespace

BENCHMARK(BM_UploadAgainstPlain)->Iterations(3)->Unit(benchmark::kMillisecond);
// With 16 clients one iteration takes 4 GiB from each server, so the count is fixed at 3 and not
// left to the library.
BENCHMARK(BM_DownloadBesideAnchor)->Arg(1)->Arg(16)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadBesideNginx)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, because the event loops, sockets and curl processes
    // they use depend on it.
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags out of argv before the run, which is how --benchmark_filter picks
    // the cases.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
