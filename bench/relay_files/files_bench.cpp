// Upload throughput of the file service: 64 MiB in 8 MiB pieces, each a
// signed PUT sent by curl, against curl putting the same pieces to a plain
// file server (no signatures, no hashes, no records) on loopback; reported
// with their ratio. Both servers run in this process; curl is the client of
// both, so the difference is the file service's own work.
//
// Run: bench_relay_files [--benchmark_filter=...]. Needs curl on the PATH.

#include "quorvel_relay/files/files.h"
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
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

using namespace quorvel::relay;
using quorvel::relay::testing::TestKey;

namespace {

constexpr qint64 kPiece = 8 * 1024 * 1024;
constexpr int kPieces = 8;
const QByteArray kToken(64, 'b');
const QByteArray kSpace = "00112233445566778899aabbccddeeff";

QByteArray hexSha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The signature headers of one request to the file service.
QStringList signedHeaders(const TestKey &key, const QByteArray &method, const QByteArray &target,
                          const QByteArray &bodyHash, qint64 time)
{
    const QByteArray words = "quorvel-files v1\n" + method + '\n' + target + '\n' + QByteArray::number(time) + '\n'
                           + bodyHash;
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
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    p.start(QStringLiteral("curl"), QStringList{"-sS", "-o", "/dev/null", "-w", "%{http_code}"} + arguments);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    return p.readAllStandardOutput().toInt();
}

QStringList withHeaders(const QStringList &headers)
{
    QStringList out;
    for (const QString &h : headers)
        out << "-H" << h;
    return out;
}

struct Pieces {
    QTemporaryDir dir;
    QStringList files;
    QList<QByteArray> hashes;
    Pieces()
    {
        for (int i = 0; i < kPieces; ++i) {
            QByteArray bytes(kPiece, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), kPiece / 4);
            const QString path = dir.filePath(QStringLiteral("piece%1").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            files << path;
            hashes << hexSha(bytes);
        }
    }
};

// A server that writes each PUT's body to a file of that name, and nothing else.
void servePlain(stelvane::web::HttpServer &server, const QString &folder)
{
    server.setHeadCheck([](const stelvane::web::HttpRequest &, qint64 &bodyLimit) -> std::optional<stelvane::web::HttpResponse> {
        bodyLimit = kPiece;
        return std::nullopt;
    });
    QObject::connect(&server, &stelvane::web::HttpServer::request, &server, [folder](stelvane::web::HttpExchange *e) {
        const QByteArray name = e->request().target.mid(e->request().target.lastIndexOf('/') + 1);
        QFile f(folder + QLatin1Char('/') + QString::fromLatin1(name.toHex()));
        const bool ok = f.open(QIODevice::WriteOnly) && f.write(e->request().body) == e->request().body.size();
        e->respond(stelvane::web::HttpResponse::text(ok ? 200 : 500, ok ? QStringLiteral("ok") : QStringLiteral("no")));
    });
}

void BM_UploadAgainstPlain(benchmark::State &state)
{
    Pieces pieces;
    QTemporaryDir dir;
    Files files(FilesConfig{}, dir.filePath(QStringLiteral("files")), nullptr);
    QCoro::waitFor(files.start());
    stelvane::web::HttpServer fileServer;
    files.serveOn(&fileServer);
    stelvane::web::HttpServer plainServer;
    servePlain(plainServer, dir.path());
    if (!fileServer.listen(QHostAddress::LocalHost, 0) || !plainServer.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    const QString fileBase = QStringLiteral("http://127.0.0.1:%1").arg(fileServer.port());
    const QString plainBase = QStringLiteral("http://127.0.0.1:%1").arg(plainServer.port());

    TestKey key;
    qint64 signedAt = stelvane::nowMs();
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
    if (curl({plainBase + "/ready"}) == 0) {
        state.SkipWithError("curl did not run");
        return;
    }

    double serviceMiBs = 0, plainMiBs = 0;
    int rounds = 0;
    for (auto _ : state) {
        const auto made = fetch("POST", space + "/blobs", "{\"size\":" + QByteArray::number(kPiece * kPieces) + "}");
        const QByteArray id = stelvane::jsonString(stelvane::parseJson(made.body).value_or(stelvane::Json()), "id").toLatin1();
        if (made.status != 201 || id.isEmpty()) {
            state.SkipWithError("the file was not added");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        bool good = true;
        for (int i = 0; i < kPieces && good; ++i) {
            const QByteArray target = space + "/blobs/" + id + "?offset=" + QByteArray::number(i * kPiece);
            QStringList headers = signedHeaders(key, "PUT", target, pieces.hashes[i], ++signedAt);
            headers << "x-quorvel-body-sha256: " + QString::fromLatin1(pieces.hashes[i]);
            good = curl(withHeaders(headers) + QStringList{"-X", "PUT", "-H", "content-type:", "--data-binary",
                                                           "@" + pieces.files[i], fileBase + QString::fromLatin1(target)})
                == 200;
        }
        const double serviceS = timer.nsecsElapsed() / 1e9;
        good = good && fetch("POST", space + "/blobs/" + id + "/done", {}).status == 200;

        timer.restart();
        for (int i = 0; i < kPieces && good; ++i)
            good = curl({"-X", "PUT", "-H", "content-type:", "--data-binary", "@" + pieces.files[i],
                         plainBase + QStringLiteral("/piece%1").arg(i)})
                == 200;
        const double plainS = timer.nsecsElapsed() / 1e9;
        if (!good) {
            state.SkipWithError("an upload failed");
            break;
        }
        fetch("DELETE", space + "/blobs/" + id, {});
        serviceMiBs += 64.0 / serviceS;
        plainMiBs += 64.0 / plainS;
        ++rounds;
    }
    if (rounds) {
        state.counters["service_MiB_per_s"] = serviceMiBs / rounds;
        state.counters["plain_MiB_per_s"] = plainMiBs / rounds;
        state.counters["ratio"] = serviceMiBs / plainMiBs;
    }
    files.stop();
}

} // namespace

BENCHMARK(BM_UploadAgainstPlain)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
