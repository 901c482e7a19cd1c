// Runs the file service on a folder and, as its own client over loopback,
// uploads files piece by piece and appends log lines, printing a line for
// every one the service answered as stored; the crash tests kill it at
// random moments.
//   files_writer <folder> <seed>
// "piece <file id> <have>" after a piece was answered 200,
// "line <seq>" after a log append was answered 200,
// "done <file id>" after a file was finished.

#include "quorvel_relay/files/files.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/p256.h"
#include "quorvel_relay/sha256.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"

#include <QCoreApplication>
#include <QTimer>

#include <random>
#include <unistd.h>

using namespace quorvel::relay;

namespace {

// Hosts the file service and its client in one process and one event loop: main starts the service
// behind a loopback server, then turns the loop while run creates the space and repeats upload,
// append and finish. Requests go one at a time, and a line is printed only after its answer
// arrived, so the output never claims more than the service answered.
const QByteArray kWriterSpace = "0123456789abcdef0123456789abcdef";
const QByteArray kWriterToken(64, 'a');

// Writes to descriptor 1 without a buffer in this process, so a line written before the kill can
// still be read from the pipe. A short write goes on from where it stopped; an error drops the
// rest.
void say(const QByteArray &line) {
    const QByteArray out = line + '\n';
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(1, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

struct Client {
    quint16 port;
    QByteArray secret;
    std::mt19937 *rng;
    qint64 nonce = 0;

    // Takes its texts by value, because the task is awaited in a later statement, when the
    // caller's temporaries are gone.
    QCoro::Task<stelvane::web::HttpResponse> send(QByteArray method, QByteArray target, QByteArray body,
                                                  bool pieceHash = false) {
        stelvane::web::HttpRequest r;
        r.method = method;
        r.body = body;
        r.headers.add("authorization", "Quorvel " + kWriterToken);
        const QString hash = sha256::hexOf(sha256::sha256(body));
        if (pieceHash)
            r.headers.add("x-quorvel-body-sha256", hash.toLatin1());
        // Taking a growing counter off the clock gives neighbouring requests in the same
        // millisecond different times: at 5000, counts 1 and 2 give 4999 and 4998. The remainder
        // keeps the time less than 100 seconds behind.
        const qint64 time = stelvane::nowMs() - (++nonce % 100'000);
        // The signature covers this exact target, time and body hash, so the request must carry
        // the same values.
        const QByteArray words = Files::signedWords(method, target, time, hash);
        r.headers.add("x-quorvel-key", P256::publicOf(secret).toBase64());
        r.headers.add("x-quorvel-time", QByteArray::number(time));
        r.headers.add("x-quorvel-sig", P256::sign(secret, words).toBase64());
        const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(target));
        auto fetching = stelvane::web::httpFetch(url, r);
        auto answer = co_await std::move(fetching);
        co_return answer;
    }
};

QCoro::Task<> run(Client client) {
    const QByteArray space = "/files/" + kWriterSpace;
    auto making = client.send("PUT", space, "{}");
    co_await std::move(making);
    for (;;) {
        const qint64 size = 16 + qint64((*client.rng)() % 300'000);
        auto adding = client.send("POST", space + "/blobs", "{\"size\":" + QByteArray::number(size) + "}");
        auto added = co_await std::move(adding);
        if (added.status != 201)
            co_return;
        const QByteArray id = stelvane::jsonString(*stelvane::parseJson(added.body), "id").toLatin1();
        qint64 have = 0;
        while (have < size) {
            // The last piece is cut to what is left: with size 100000, have 60000 and a draw of
            // 50000, n is 40000.
            const qint64 n = std::min<qint64>(size - have, 1 + qint64((*client.rng)() % 70'000));
            QByteArray piece(n, char('a' + have % 26));
            auto putting = client.send("PUT", space + "/blobs/" + id + "?offset=" + QByteArray::number(have), piece,
                                       true);
            auto put = co_await std::move(putting);
            if (put.status != 200)
                co_return;
            have += n;
            say("piece " + id + ' ' + QByteArray::number(have));
            auto appending = client.send("POST", space + "/log", "op " + id + ' ' + QByteArray::number(have));
            auto line = co_await std::move(appending);
            if (line.status != 200)
                co_return;
            say("line " + QByteArray::number(stelvane::jsonInt(*stelvane::parseJson(line.body), "seq")));
        }
        auto finishing = client.send("POST", space + "/blobs/" + id + "/done", {});
        auto done = co_await std::move(finishing);
        if (done.status != 200)
            co_return;
        // A kill between the answer and this line leaves a finished file that was never reported,
        // which the test allows for.
        say("done " + id);
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    std::mt19937 rng(uint32_t(std::stoul(argv[2])));
    Files files(FilesConfig{}, QString::fromLocal8Bit(argv[1]), nullptr);
    auto starting = files.start();
    while (!starting.isReady())
        QCoreApplication::processEvents();
    stelvane::web::HttpServer server;
    files.serveOn(&server);
    // Port 0 lets the system pick a free port, which the client reads back from the server.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 3;
    // The key is the same in every run, so a restarted writer signs as before for the space
    // already on disk.
    Client client{server.port(), QByteArray(31, '\0') + char(7), &rng};
    auto running = run(client);
    // Gives the waiting loop below a first event to wake on.
    QTimer::singleShot(0, &app, [] {});
    while (!running.isReady())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return 0;
}
