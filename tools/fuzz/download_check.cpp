// Whole downloads from the relay's file service over loopback, under the
// sanitizers: several in a row, then many at once, each checked byte for
// byte by its reader, and the service still answering afterwards. CTest runs
// it at a size the sanitizer build can afford; by hand:
//   download_check --mib 1024 --row 3 --together 16
#include "quorvel_relay/files/files.h"

#include "stelvane_base/web/http_server.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorvel::relay;

namespace {

// These two names appear both in the folders written by writeSpace() and in the path asked for by
// download(), so the two sides have to keep using the same constants.
const QString kSpace = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kBlob = QStringLiteral("dddddddddddddddddddddddddddddddd");

// The byte at each position of the served file.
inline char patternAt(qint64 i) { return char((i * 131 + (i >> 12)) & 0xff); }

// Lays out a finished upload on disk as the service is to find it: a meta.json that lists one
// blob, and the blob itself under blobs/. It has to run before the service starts on this root.
// False means that a file could not be opened or the blob was written short.
bool writeSpace(const QString &root, qint64 size)
{
    QDir().mkpath(root + '/' + kSpace + "/blobs");
    QFile meta(root + '/' + kSpace + "/meta.json");
    if (!meta.open(QIODevice::WriteOnly))
        return false;
    // The token is 64 times "a".
    meta.write("{\"v\":1,\"h\":\"ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb\",\"o\":\"\","
               "\"by\":\"x\",\"c\":1,\"d\":\"" + QDate::currentDate().toString(Qt::ISODate).toLatin1()
               + "\",\"seq\":0,\"blobs\":[{\"id\":\""
               + kBlob.toLatin1() + "\",\"by\":\"x\",\"z\":" + QByteArray::number(size) + ",\"h\":"
               + QByteArray::number(size) + ",\"done\":1,\"at\":1}]}");
    meta.close();
    QFile blob(root + '/' + kSpace + "/blobs/" + kBlob);
    if (!blob.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // Written in blocks of 1 MiB so that a large file is never held in memory whole; the last
    // block is cut to what is left. The pattern takes the position in the file, not in the block.
    // Its shifted part makes runs of 4096 bytes differ: position 0 holds 0 and position 4096 holds
    // 1, so a lost or doubled run shows up.
    for (qint64 at = 0; at < size; at += block.size()) {
        const qint64 n = std::min<qint64>(block.size(), size - at);
        for (qint64 i = 0; i < n; ++i)
            block[qsizetype(i)] = patternAt(at + i);
        if (blob.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

// One GET over a blocking socket; the body is checked as it comes.
// Empty when whole and right, else what went wrong.
std::string download(quint16 port, qint64 size, int pauseEvery)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bounds each wait for data at 60 seconds, not the whole download. A stalled service then ends
    // as a "recv" problem instead of hanging the check.
    timeval limit{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return std::string("connect: ") + std::strerror(errno);
    }
    const QByteArray request = "GET /files/" + kSpace.toLatin1() + "/blobs/" + kBlob.toLatin1()
                             + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Quorvel " + QByteArray(64, 'a')
                             + "\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a connection closed by the other side into an error here; otherwise
    // SIGPIPE would end the process. A request sent in part counts as failed too.
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return "send failed";
    }
    QByteArray head;
    qint64 body = 0;
    bool inBody = false;
    std::vector<char> buf(65536);
    int reads = 0;
    std::string problem;
    for (;;) {
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n < 0) {
            problem = std::string("recv: ") + std::strerror(errno);
            break;
        }
        // The request asks for the connection to be closed, so the end of the stream marks the end
        // of the body. Whether it came too early is settled by the count after the loop.
        if (n == 0)
            break;
        qsizetype from = 0;
        if (!inBody) {
            // The header may come in several pieces, so it is gathered until the blank line is
            // found.
            head.append(buf.data(), qsizetype(n));
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            if (!head.startsWith("HTTP/1.1 200 ")) {
                problem = "answer: " + head.left(80).toStdString();
                break;
            }
            inBody = true;
            // The piece that completes the header can carry the first body bytes. With 150 bytes
            // of header in a first read of 200, the last 50 are checked here and body becomes 50.
            const QByteArray rest = head.mid(end + 4);
            for (qsizetype i = 0; i < rest.size(); ++i, ++body)
                if (rest[i] != patternAt(body))
                    return "wrong byte at " + std::to_string(body);
            // Those bytes are already counted, so the loop below has nothing left to do for this
            // read.
            from = n;
        }
        for (qsizetype i = from; i < n; ++i, ++body)
            if (buf[size_t(i)] != patternAt(body)) {
                ::close(fd);
                return "wrong byte at " + std::to_string(body);
            }
        // A reader that now and then falls behind, so the sender waits on it.
        if (pauseEvery > 0 && ++reads % pauseEvery == 0)
            ::usleep(2000);
    }
    ::close(fd);
    // An earlier problem is kept, as it says more than the short count that follows from it.
    if (problem.empty() && body != size)
        problem = "got " + std::to_string(body) + " of " + std::to_string(size) + " bytes";
    return problem;
}

} // namespace

// The main thread runs the event loop that serves the file, while a second thread does the
// blocking downloads; on one thread they would wait for each other. Returns 0 when all came whole,
// 1 when one did not and 2 when the setup failed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 mib = 64;
    int row = 3;
    int together = 16;
    // Options are read in pairs: an unknown name is skipped along with its value, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray name = argv[i];
        const qint64 v = QByteArray(argv[i + 1]).toLongLong();
        if (name == "--mib")
            mib = v;
        else if (name == "--row")
            row = int(v);
        else if (name == "--together")
            together = int(v);
    }
    const qint64 size = mib * 1'048'576;
    // Declared before the service and the server, so the folder is removed after both are gone.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("files"));
    if (!dir.isValid() || !writeSpace(root, size)) {
        std::fprintf(stderr, "could not write the file to serve\n");
        return 2;
    }
    Files files(FilesConfig{}, root, nullptr);
    auto starting = files.start();
    // The application's loop is not running yet, so events are handled by hand until the start has
    // finished.
    while (!starting.isReady())
        QCoreApplication::processEvents();
    // As the relay's door serves it: the door counts connections, not the server.
    stelvane::web::HttpServerOptions options;
    // All readers come from the one loopback address, so a limit per address would count them
    // together.
    options.maxPerAddress = 0;
    stelvane::web::HttpServer server(options);
    files.serveOn(&server);
    // Port 0 lets the system choose a free port, so runs side by side don't collide. The number is
    // known only after listening.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "could not listen\n");
        return 2;
    }
    const quint16 port = server.port();

    // The flag crosses threads and so is atomic. The list of problems is a plain vector: the
    // client thread alone touches it until it is joined.
    std::atomic<bool> done = false;
    std::vector<std::string> problems;
    std::thread clients([&] {
        for (int i = 0; i < row; ++i) {
            // Every second download in the row reads with pauses: of three, #1 rests after each 16
            // reads and the others run at full speed.
            std::string p = download(port, size, i % 2 ? 16 : 0);
            if (!p.empty())
                problems.push_back("in a row #" + std::to_string(i) + ": " + p);
        }
        // One slot per reader, made before the threads start, so they write to separate strings
        // without a lock. A negative count becomes 0 rather than a huge size.
        std::vector<std::string> each(std::size_t(std::max(together, 0)));
        std::vector<std::thread> readers;
        // The number is captured by value because the loop changes it while the threads run. Of 16
        // readers, 0, 3, 6, 9, 12 and 15 don't pause; the other ten rest after every 8 reads.
        for (int i = 0; i < together; ++i)
            readers.emplace_back([&, i] { each[std::size_t(i)] = download(port, size, i % 3 ? 8 : 0); });
        for (auto &t : readers)
            t.join();
        for (int i = 0; i < together; ++i)
            if (!each[std::size_t(i)].empty())
                problems.push_back("together #" + std::to_string(i) + ": " + each[std::size_t(i)]);
        // The service still answers.
        const std::string last = download(port, size, 0);
        if (!last.empty())
            problems.push_back("afterwards: " + last);
        done = true;
    });
    // Polling the flag works even if the clients finish before the loop below has started, when a
    // single call to quit() would have no effect.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (done)
            app.quit();
    });
    watch.start(20);
    app.exec();
    // Needed before the problems are read, and a thread still joinable when destroyed would end
    // the program.
    clients.join();
    server.closeAll();
    files.stop();
    QCoreApplication::processEvents();
    for (const auto &p : problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    // The extra one is the download made afterwards: by default 3 + 16 + 1 = 20.
    std::printf("%d downloads of %lld MiB: %s\n", row + together + 1, static_cast<long long>(mib),
                problems.empty() ? "all whole" : "some failed");
    return problems.empty() ? 0 : 1;
}
