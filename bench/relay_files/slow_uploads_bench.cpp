// The file service's memory under a hundred slow uploads with a false
// signature: each sends the head of an 8 MiB piece and then all of its body
// but the last 100 bytes as fast as it is taken, and then a byte every few
// seconds; refused ones come back. The service runs in a child process on
// loopback; its resident memory is read from /proc before (idle), during
// (the highest of samples every 100 ms) and after the uploads close.
//
// Two kinds: the piece says its hash (the signature covers the hash, so the
// service can check it from the head), or it does not (the signature covers
// the bytes, checked once they are all there; the body goes to the part file
// meanwhile).
//
// Run: bench_relay_files_memory [--benchmark_filter=...].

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
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

using namespace quorvel::relay;
using quorvel::relay::testing::TestKey;

namespace {

constexpr int kUploads = 100;
constexpr qint64 kPiece = 8'388'608;
constexpr qint64 kHeldBack = 100;
constexpr int kWindowMs = 12'000;
constexpr int kTrickleMs = 4'000;
const QByteArray kToken(64, 'c');
const QByteArray kSpace = "0123456789abcdef0123456789abcdef";

QByteArray hexSha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// ---- the service (child process)

int serveFiles(const QString &folder)
{
    Files files(FilesConfig{}, folder, nullptr);
    QCoro::waitFor(files.start());
    stelvane::web::HttpServerOptions options;
    options.maxPerAddress = 0; // loopback is not counted per address at the relay's door either
    stelvane::web::HttpServer server(options);
    files.serveOn(&server);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("port %d\n", int(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}

qint64 residentBytes(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// ---- the uploads (raw sockets; this side keeps one body buffer for all)

struct Upload {
    int fd = -1;
    QByteArray head;
    qint64 sent = 0; // of head and body
    qint64 lastDrip = 0;
};

int openTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Figures {
    qint64 idle = 0, during = 0, after = 0;
    int refused = 0;
};

Figures runUploads(qint64 pid, quint16 port, const std::vector<QByteArray> &heads)
{
    Figures fig;
    fig.idle = residentBytes(pid);
    fig.during = fig.idle;
    const QByteArray body(kPiece, 'j');
    std::vector<Upload> ups(heads.size());
    for (std::size_t i = 0; i < ups.size(); ++i) {
        ups[i].head = heads[i];
        ups[i].fd = openTo(port);
    }
    QElapsedTimer clock;
    clock.start();
    qint64 nextSample = 0;
    std::vector<pollfd> polls(ups.size());
    char sink[4096];
    while (clock.elapsed() < kWindowMs) {
        for (std::size_t i = 0; i < ups.size(); ++i) {
            Upload &u = ups[i];
            const qint64 total = u.head.size() + kPiece - kHeldBack;
            polls[i] = {u.fd, short(POLLIN | (u.sent < total ? POLLOUT : 0)), 0};
        }
        ::poll(polls.data(), nfds_t(polls.size()), 20);
        const qint64 now = clock.elapsed();
        for (std::size_t i = 0; i < ups.size(); ++i) {
            Upload &u = ups[i];
            const qint64 total = u.head.size() + kPiece - kHeldBack;
            bool gone = (polls[i].revents & (POLLERR | POLLHUP)) != 0;
            if (polls[i].revents & POLLIN) {
                // Any answer to a piece that never ends is a refusal.
                (void)::read(u.fd, sink, sizeof sink);
                gone = true;
            }
            if (!gone && (polls[i].revents & POLLOUT) && u.sent < total) {
                const char *from = u.sent < u.head.size() ? u.head.constData() + u.sent
                                                          : body.constData() + (u.sent - u.head.size());
                const qint64 want = u.sent < u.head.size() ? u.head.size() - u.sent : total - u.sent;
                const ssize_t n = ::send(u.fd, from, size_t(std::min<qint64>(want, 1 << 20)), MSG_NOSIGNAL);
                if (n > 0) {
                    u.sent += n;
                    u.lastDrip = now;
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    gone = true;
                }
            }
            if (!gone && u.sent >= total && now - u.lastDrip >= kTrickleMs) {
                gone = ::send(u.fd, "j", 1, MSG_NOSIGNAL) != 1 && errno != EAGAIN;
                u.lastDrip = now;
            }
            if (gone) {
                ++fig.refused;
                ::close(u.fd);
                u.fd = openTo(port);
                u.sent = 0;
            }
        }
        if (now >= nextSample) {
            fig.during = std::max(fig.during, residentBytes(pid));
            nextSample = now + 100;
        }
    }
    for (Upload &u : ups)
        ::close(u.fd);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    fig.after = residentBytes(pid);
    return fig;
}

void BM_SlowFalseUploads(benchmark::State &state, bool sayHash)
{
    QTemporaryDir dir;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), dir.filePath(QStringLiteral("files"))});
    quint16 port = 0;
    QElapsedTimer wait;
    wait.start();
    while (!port && wait.elapsed() < 10000 && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(100);
        const QByteArray line = child.readLine().trimmed();
        if (line.startsWith("port "))
            port = quint16(line.mid(5).toInt());
    }
    if (!port) {
        state.SkipWithError("the service did not start");
        return;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    TestKey key;
    qint64 signedAt = stelvane::nowMs();
    auto fetch = [&](const QByteArray &method, const QByteArray &target, const QByteArray &body) {
        stelvane::web::HttpRequest request;
        request.method = method;
        request.body = body;
        const qint64 time = ++signedAt;
        const QByteArray words = "quorvel-files v1\n" + method + '\n' + target + '\n' + QByteArray::number(time) + '\n'
                               + hexSha(body);
        request.headers.set("authorization", "Quorvel " + kToken);
        request.headers.set("x-quorvel-key", key.publicKey().toBase64());
        request.headers.set("x-quorvel-time", QByteArray::number(time));
        request.headers.set("x-quorvel-sig", key.sign(words).toBase64());
        return QCoro::waitFor(stelvane::web::httpFetch(QUrl(base + QString::fromLatin1(target)), request));
    };
    const QByteArray space = "/files/" + kSpace;
    if (fetch("PUT", space, "{}").status != 201) {
        state.SkipWithError("the space was not made");
        return;
    }
    // One file per upload: each piece holds its file while it comes.
    std::vector<QByteArray> heads;
    for (int i = 0; i < kUploads; ++i) {
        const auto made = fetch("POST", space + "/blobs", "{\"size\":" + QByteArray::number(2 * kPiece) + "}");
        const QByteArray id = stelvane::jsonString(stelvane::parseJson(made.body).value_or(stelvane::Json()), "id").toLatin1();
        if (made.status != 201 || id.isEmpty()) {
            state.SkipWithError("a file was not added");
            return;
        }
        const QByteArray target = space + "/blobs/" + id + "?offset=0";
        QByteArray head = "PUT " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Quorvel " + kToken
                        + "\r\nContent-Length: " + QByteArray::number(kPiece) + "\r\nx-quorvel-key: "
                        + key.publicKey().toBase64() + "\r\nx-quorvel-time: " + QByteArray::number(stelvane::nowMs())
                        + "\r\nx-quorvel-sig: " + QByteArray(64, '\x5a').toBase64() + "\r\n";
        if (sayHash)
            head += "x-quorvel-body-sha256: " + hexSha(QByteArray(kPiece, 'j')) + "\r\n";
        heads.push_back(head + "\r\n");
    }
    // Let the service settle after the set-up.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    Figures fig;
    for (auto _ : state)
        fig = runUploads(child.processId(), port, heads);
    const double mb = 1048576.0;
    state.counters["rss_idle_MB"] = double(fig.idle) / mb;
    state.counters["rss_during_MB"] = double(fig.during) / mb;
    state.counters["rss_after_MB"] = double(fig.after) / mb;
    state.counters["during_over_idle_MB"] = double(fig.during - fig.idle) / mb;
    // Tries answered or cut off (each comes back at once).
    state.counters["refused"] = fig.refused;
    child.kill();
    child.waitForFinished(5000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "--serve")
        return serveFiles(QString::fromLocal8Bit(argv[2]));
    benchmark::RegisterBenchmark("SlowFalseUploads/hash_said", BM_SlowFalseUploads, true)
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SlowFalseUploads/no_hash", BM_SlowFalseUploads, false)
        ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
