/*
 * Drives HttpServer, its exchanges and the client calls over loopback sockets and in-process
 * MemoryStream pairs, and checks answer order, limits, timeouts, streamed bodies and how
 * connections end. Small servers hook the request signal and answer by path; small clients gather
 * the raw bytes that come back. Apart from one blocking client, server and test share a thread, so
 * the server acts while the event loop turns: pumpUntil waits for a thing to happen, staysFalse
 * gives a wrong thing time to show. Tests of timeouts make a FakeClock before the server and
 * advance it by hand.
 */
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/tests/web/pump.h"
#include "stelvane_base/web/http_client.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/memory_stream.h"
#include "stelvane_base/web/web_error.h"
#include "stelvane_base/web/wire_stream.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stelvane::web {
namespace {

using testing::pumpUntil;
using testing::staysFalse;

// A raw client over loopback TCP that collects everything it is sent.
struct RawClient {
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;

    explicit RawClient(quint16 port) {
        // The handlers capture this. A QTcpSocket can be neither copied nor moved, so the object
        // stays where it was made, and a list of clients has to hold pointers.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        // This only starts the connection. What a test writes before it stands is buffered by the
        // socket and goes out as events are pumped.
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // Matches anywhere in what was gathered since got was last cleared, so a test that reuses the
    // connection clears got before its next request.
    bool waitFor(const QByteArray &part) { return pumpUntil([&] { return got.contains(part); }); }
    bool waitClosed() { return pumpUntil([&] { return closed; }); }
};

// Answers "/echo" with the body, "/slow" only after "/fast" has arrived.
struct EchoServer {
    HttpServer server;
    // Turns null when the exchange is deleted, so a "/fast" that comes later does not answer
    // through a dangling pointer.
    QPointer<HttpExchange> slow;
    QStringList seen;

    explicit EchoServer(HttpServerOptions options = {}) : server(options) {
        QObject::connect(&server, &HttpServer::request, [this](HttpExchange *ex) {
            const QString path = ex->request().path();
            seen << path;
            if (path == u"/slow") {
                slow = ex;
            } else if (path == u"/fast") {
                // "/fast" is answered before "/slow" although it was asked second. The server
                // therefore has to hold this answer back until the earlier one has gone out.
                ex->respond(HttpResponse::text(200, QStringLiteral("fast")));
                if (slow)
                    slow->respond(HttpResponse::text(200, QStringLiteral("slow")));
            } else if (path == u"/echo") {
                ex->respond(HttpResponse::text(200, QString::fromUtf8(ex->request().body)));
            } else {
                ex->respond(HttpResponse::text(404, QStringLiteral("none")));
            }
        });
        EXPECT_TRUE(server.listen());
    }
};

TEST(HttpServer, PipelinedRequestsAreAnsweredInTheirOrder) {
    EchoServer echo;
    RawClient client(echo.server.port());
    client.socket.write("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"
                        "GET /fast HTTP/1.1\r\nHost: x\r\n\r\n"
                        "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                        "5\r\nchunk\r\n3\r\ned!\r\n0\r\n\r\n");
    // The last body is put together from the chunks "chunk" and "ed!". Since it belongs to the
    // third request, all three answers are there once it shows up, provided the order was kept.
    ASSERT_TRUE(client.waitFor("chunked!"));
    const qsizetype slow = client.got.indexOf("slow");
    const qsizetype fast = client.got.indexOf("\r\n\r\nfast");
    ASSERT_GE(slow, 0);
    EXPECT_LT(slow, fast);
    EXPECT_LT(fast, client.got.indexOf("chunked!"));
    EXPECT_EQ(client.got.count("HTTP/1.1 200 OK"), 3);

    // Keep-alive: the same connection takes another request, given in pieces.
    client.got.clear();
    client.socket.write("GET /nothing HT");
    // Pushes the first half out on its own, so the server meets a request line that breaks off
    // inside "HTTP/1.1".
    client.socket.flush();
    EXPECT_TRUE(staysFalse([&] { return !client.got.isEmpty(); })); // half a request has no answer
    client.socket.write("TP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(client.waitFor("none"));
    EXPECT_TRUE(client.got.startsWith("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_FALSE(client.closed);

    // An upgrade request the server answers the ordinary way leaves the
    // connection reading requests.
    client.got.clear();
    // The two bytes "up" must be taken as this request's body, and what follows them as a new
    // request, not as data of the protocol named in Upgrade.
    client.socket.write("POST /echo HTTP/1.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\nContent-Length: 2\r\n\r\nup"
                        "POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nafter");
    ASSERT_TRUE(client.waitFor("after"));
    EXPECT_LT(client.got.indexOf("\r\n\r\nup"), client.got.indexOf("after"));

    // A 1.0 client that asks to keep the connection is told it is kept.
    client.got.clear();
    // In HTTP/1.0 a connection closes after the answer unless both sides say otherwise, so the
    // server has to name keep-alive in its answer.
    client.socket.write("GET /fast HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(client.waitFor("fast"));
    EXPECT_TRUE(client.got.contains("Connection: keep-alive\r\n"));
    EXPECT_FALSE(client.closed);
}

// A file body in spans, with a Content-Length or chunked, in front of the
// connection (sent from the file) or behind an answer still pending (held
// as bytes until its turn), comes byte for byte; HEAD sends none of it.
TEST(HttpServer, FileBodiesComeWholeInFrontAndBehindOtherAnswers) {
    QTemporaryDir dir;
    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    // Within a block of 4096 the values repeat every 256 bytes; i / 4096 shifts them from block to
    // block. Byte 0 is 0x00 and byte 4096 is 0x01, so data taken from a neighbouring block does
    // not compare equal.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 4096) & 0xff);
    {
        // The inner scope closes the writer, which flushes the file before it is opened again for
        // reading.
        QFile out(dir.filePath(QStringLiteral("f")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    // One open file serves all the answers of this test. Each span names its own offset and
    // length, so answers do not depend on where an earlier one stopped.
    auto file = std::make_shared<QFile>(dir.filePath(QStringLiteral("f")));
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));
    // Three spans: a range, a span past 1 MiB, the last byte; then bytes.
    const QList<QPair<qint64, qint64>> spans = {{3, 100000}, {1048570, 1500000}, {bytes.size() - 1, 1}};
    QByteArray body;
    // The same content as it looks on the wire in chunks, one chunk for each write: the first span
    // opens with the size line "186a0" (100000), the bar is a chunk of 1, and the 0 ends the body.
    // The comparison below thus also fixes how the server cuts its chunks.
    QByteArray chunked;
    for (const auto &[at, n] : spans) {
        body += bytes.mid(at, n);
        chunked += QByteArray::number(n, 16) + "\r\n" + bytes.mid(at, n) + "\r\n";
    }
    body += "|";
    chunked += "1\r\n|\r\n0\r\n\r\n";

    HttpServer server;
    QPointer<HttpExchange> slow;
    QObject::connect(&server, &HttpServer::request, [&](HttpExchange *ex) {
        if (ex->request().path() == u"/slow") {
            slow = ex;
            return;
        }
        HttpResponse head;
        // The query is part of target but not of path, so "/front?chunked" gets no length here and
        // the server falls back to chunks. The others declare 100000 + 1500000 + 1 + 1 = 1600002.
        if (!ex->request().target.contains("chunked"))
            head.headers.set("Content-Length", QByteArray::number(body.size()));
        // Inside a lambda ASSERT_TRUE leaves only the lambda; the test itself goes on and fails
        // later at its waits.
        ASSERT_TRUE(ex->beginBody(head));
        for (const auto &[at, n] : spans)
            EXPECT_TRUE(ex->writeBodyFile(file, at, n));
        // Two bytes from the last offset reach one past the file. The refused span must leave
        // nothing in the answer, since the length and the expected bytes count the three good
        // spans alone.
        EXPECT_FALSE(ex->writeBodyFile(file, bytes.size() - 1, 2)); // past the end
        ex->writeBody("|");
        ex->endBody();
    });
    ASSERT_TRUE(server.listen());
    RawClient client(server.port());
    client.socket.write("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"
                        "GET /behind HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(pumpUntil([&] { return slow; }));
    // "/behind" has been asked for as well, but none of its bytes may overtake the "/slow" answer
    // that is still open.
    EXPECT_TRUE(staysFalse([&] { return !client.got.isEmpty(); }, 100));
    slow->respond(HttpResponse::text(200, QStringLiteral("slow")));
    ASSERT_TRUE(pumpUntil([&] { return client.got.endsWith(body); }, 20000));
    EXPECT_TRUE(client.got.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));

    struct Case {
        QByteArray request;
        QByteArray tail; // what the answer ends with after its head
    };
    const std::vector<Case> cases = {
        {"GET /front HTTP/1.1\r\nHost: x\r\n\r\n", body},
        {"GET /front?chunked HTTP/1.1\r\nHost: x\r\n\r\n", chunked},
        {"HEAD /front HTTP/1.1\r\nHost: x\r\n\r\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        client.got.clear();
        client.socket.write(c.request);
        // The tail must follow the blank line directly. For HEAD the tail is empty, so what came
        // has to end with the head itself.
        ASSERT_TRUE(pumpUntil([&] { return client.got.contains("\r\n\r\n") && client.got.endsWith("\r\n\r\n" + c.tail); }, 20000));
        EXPECT_TRUE(client.got.startsWith("HTTP/1.1 200 OK\r\n"));
        // Bytes that arrive late, such as a body after a HEAD answer, would make the ending
        // differ; this gives them time to come.
        EXPECT_TRUE(staysFalse([&] { return !client.got.endsWith("\r\n\r\n" + c.tail); }, 50));
    }
    EXPECT_FALSE(client.closed);
}

TEST(HttpServer, BadRequestsGetTheirStatusAndTheConnectionCloses) {
    struct Case {
        const char *name;
        QByteArray wire;
        QByteArray status;
    };
    const Case cases[] = {
        {"garbage", "NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"bad chunk", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n", "HTTP/1.1 400 Bad Request"},
        {"body too large", "POST /echo HTTP/1.1\r\nContent-Length: 2000\r\n\r\n", "HTTP/1.1 413 "},
        {"head too large", "GET / HTTP/1.1\r\nX: " + QByteArray(5000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
    };
    // The table is made for these limits: a declared body of 2000 is over 1024, and a header of
    // 5000 bytes is over 4096.
    EchoServer echo({.limits = {.headerBytes = 4096, .bodyBytes = 1024}});
    for (const auto &c : cases) {
        RawClient client(echo.server.port());
        // A good request before the bad one still gets its answer first;
        // nothing after the bad one is read.
        client.socket.write("POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nfirst" + c.wire +
                            "POST /echo HTTP/1.1\r\nContent-Length: 4\r\n\r\nmore");
        // Waits for the close and not for the status, so that the check for "more" looks at
        // everything the server will ever send on this connection.
        ASSERT_TRUE(client.waitClosed()) << c.name;
        EXPECT_TRUE(client.got.startsWith("HTTP/1.1 200 OK")) << c.name;
        const qsizetype first = client.got.indexOf("first");
        const qsizetype refusal = client.got.indexOf(c.status);
        EXPECT_GE(first, 0) << c.name;
        EXPECT_GT(refusal, first) << c.name << " " << client.got.constData();
        EXPECT_TRUE(client.got.mid(refusal).contains("Connection: close")) << c.name;
        EXPECT_FALSE(client.got.contains("more")) << c.name;
    }
}

TEST(HttpServer, HeadCheckRefusesBeforeTheBodyOrRaisesTheLimit) {
    EchoServer echo({.limits = {.headerBytes = 4096, .bodyBytes = 16}});
    // A returned response refuses the request at its head; nullopt lets it through. The limit
    // comes in by reference and holds for this request's body, so 50000 bytes pass a server whose
    // own limit is 16.
    echo.server.setHeadCheck([](const HttpRequest &head, qint64 &limit) -> std::optional<HttpResponse> {
        if (head.header("authorization") != "Quorvel good")
            return HttpResponse::text(401, QStringLiteral("who are you"));
        limit = 100000;
        return std::nullopt;
    });
    {
        RawClient client(echo.server.port());
        // Expect: 100-continue means that the client holds its body back until it is told to go
        // on. The refusal must therefore come without the body, and without a 100 that would
        // invite it.
        client.socket.write("POST /echo HTTP/1.1\r\nContent-Length: 50000\r\nExpect: 100-continue\r\n\r\n");
        ASSERT_TRUE(client.waitClosed());
        EXPECT_TRUE(client.got.startsWith("HTTP/1.1 401 Unauthorized"));
        EXPECT_FALSE(client.got.contains("100 Continue"));
    }
    {
        RawClient client(echo.server.port());
        client.socket.write("POST /echo HTTP/1.1\r\nAuthorization: Quorvel good\r\nContent-Length: 50000\r\n"
                            "Expect: 100-continue\r\n\r\n");
        ASSERT_TRUE(client.waitFor("100 Continue\r\n\r\n"));
        // The body is sent only after the interim answer, in the order a client that asks first
        // would keep.
        client.socket.write(QByteArray(50000, 'b'));
        ASSERT_TRUE(client.waitFor(QByteArray(50000, 'b')));
        EXPECT_TRUE(client.got.contains("HTTP/1.1 200 OK"));
    }
}

TEST(HttpServer, ReadingWaitsWhileTooManyAnswersAreOutstanding) {
    HttpServerOptions options;
    options.maxPipelined = 2;
    HttpServer server(options);
    int outstanding = 0;
    int most = 0;
    QObject::connect(&server, &HttpServer::request, [&](HttpExchange *ex) {
        most = std::max(most, ++outstanding);
        QPointer<HttpExchange> p(ex);
        // The answer is given on a later turn of the event loop, which lets the server hand out
        // further requests first. Answered within the signal, the count would not go above 1 and
        // the cap would not be tested.
        QMetaObject::invokeMethod(&server, [&, p] {
            --outstanding;
            if (p)
                p->respond(HttpResponse::text(200, p->request().path()));
        }, Qt::QueuedConnection);
    });
    // The test owns the far end; the near end is handed to the server by adopt(). The handler is
    // connected before start(), so no bytes are missed.
    auto [near, far] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> client(far);
    QByteArray got;
    QObject::connect(client.get(), &WireStream::received, [&](const QByteArray &b) { got += b; });
    client->start();
    server.adopt(near);
    QByteArray wire;
    for (int i = 1; i <= 6; ++i)
        wire += "GET /r" + QByteArray::number(i) + " HTTP/1.1\r\n\r\n";
    client->write(wire);
    ASSERT_TRUE(pumpUntil([&] { return got.contains("/r6"); }));
    // Exactly 2 checks both sides: no more than maxPipelined are out at once, and the server does
    // not fall back to one at a time.
    EXPECT_EQ(most, 2);
    qsizetype at = 0;
    for (int i = 1; i <= 6; ++i) {
        // Each search starts at the hit before it, so an answer that is out of order or missing
        // gives -1 and fails the comparison.
        const qsizetype next = got.indexOf("/r" + QByteArray::number(i), at);
        ASSERT_GT(next, at) << i;
        at = next;
    }
}

TEST(HttpServer, ADeletedExchangeDoesNotHoldUpTheAnswersBehindIt) {
    HttpServer server;
    QObject::connect(&server, &HttpServer::request, [](HttpExchange *ex) {
        // Deleting the exchange inside the signal is allowed and gives up its answer. The server
        // must neither touch it afterwards nor wait for it.
        if (ex->request().path() == u"/drop")
            delete ex;
        else
            ex->respond(HttpResponse::text(200, QStringLiteral("behind")));
    });
    auto [near, far] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> client(far);
    QByteArray got;
    QObject::connect(client.get(), &WireStream::received, [&](const QByteArray &b) { got += b; });
    client->start();
    server.adopt(near);
    client->write("GET /drop HTTP/1.1\r\n\r\nGET /next HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(pumpUntil([&] { return got.contains("behind"); }));
    // The dropped request leaves no trace in the stream: the first bytes already belong to the
    // answer for "/next".
    EXPECT_TRUE(got.startsWith("HTTP/1.1 200 OK"));
}

// Answers with bodies in pieces: "/sized" with a length, "/chunked" without,
// "/broken" breaks off; each piece follows on a later turn.
struct PieceServer {
    HttpServer server;
    QList<QPointer<HttpExchange>> open;

    PieceServer() {
        QObject::connect(&server, &HttpServer::request, [this](HttpExchange *ex) {
            const QString path = ex->request().path();
            HttpResponse head;
            // 10 is exactly "hello" and "world" together. "/broken" promises 100 and stops after
            // 5, so its client can tell that the answer is short. "/chunked" sets no length and
            // leaves the framing to the server.
            if (path == u"/sized")
                head.headers.add("Content-Length", "10");
            else if (path == u"/broken")
                head.headers.add("Content-Length", "100");
            else if (path != u"/chunked") {
                ex->respond(HttpResponse::text(200, QStringLiteral("plain")));
                return;
            }
            ex->beginBody(head);
            ex->writeBody("hello");
            QPointer<HttpExchange> p(ex);
            // The second piece waits for a later turn, so the first can reach the client alone. By
            // then the exchange may be gone, for instance when the client stopped reading, which
            // is why the lambda holds a QPointer and looks at it first.
            QMetaObject::invokeMethod(&server, [p, path] {
                if (!p)
                    return;
                if (path == u"/broken") {
                    p->cut();
                    return;
                }
                p->writeBody("world");
                p->endBody();
            }, Qt::QueuedConnection);
        });
    }
};

TEST(HttpServer, BodiesInPiecesWithLengthChunkedOrBrokenOff) {
    PieceServer pieces;
    for (const char *path : {"/sized", "/chunked"}) {
        auto [near, far] = MemoryStream::pair();
        std::unique_ptr<MemoryStream> client(far);
        pieces.server.adopt(near);
        HttpRequest request;
        request.target = path;
        HttpResponse first = stelvane::testing::waitFor(httpRequest(client.get(), request));
        EXPECT_EQ(first.body, "helloworld") << path;
        // Chunks are used only where the length is unknown; with a Content-Length the body goes
        // out plain.
        EXPECT_EQ(first.headers.has("transfer-encoding"), QByteArray(path) == "/chunked") << path;
        // The connection goes on to the next answer.
        request.target = "/other";
        HttpResponse second = stelvane::testing::waitFor(httpRequest(client.get(), request));
        EXPECT_EQ(second.body, "plain") << path;
    }
    {
        // A broken-off answer reaches the client short and the connection ends.
        auto [near, far] = MemoryStream::pair();
        std::unique_ptr<MemoryStream> client(far);
        pieces.server.adopt(near);
        HttpRequest request;
        request.target = "/broken";
        // caught() turns the failure into a result that can be looked at; waiting on the request
        // directly would let the error out of the test.
        auto out = stelvane::testing::waitFor(testing::caught(httpRequest(client.get(), request)));
        EXPECT_FALSE(out.value);
        EXPECT_FALSE(client->isOpen());
    }
    {
        // HTTP/1.0 without a length: the body runs to the end of the connection.
        auto [near, far] = MemoryStream::pair();
        std::unique_ptr<MemoryStream> client(far);
        pieces.server.adopt(near);
        HttpRequest request;
        request.target = "/chunked";
        // Version 10 stands for HTTP/1.0, which has no chunked coding. The same path that gave
        // chunks above must now send plain bytes and mark the end by closing.
        request.version = 10;
        HttpResponse answer = stelvane::testing::waitFor(httpRequest(client.get(), request));
        EXPECT_EQ(answer.body, "helloworld");
        EXPECT_FALSE(answer.headers.has("transfer-encoding"));
    }
}

// A body that comes in pieces is told to the caller as it comes; the caller
// may stop there and take the answer so far.
TEST(HttpClient, ABodyIsToldAsItComesAndCanBeStoppedPartWay) {
    PieceServer pieces;
    for (const bool stop : {false, true}) {
        auto [near, far] = MemoryStream::pair();
        std::unique_ptr<MemoryStream> client(far);
        pieces.server.adopt(near);
        HttpRequest request;
        request.target = "/sized";
        std::vector<std::pair<int, qint64>> told;
        HttpClientOptions options;
        // Returning true goes on reading, false ends the request there with what has come so far.
        options.onBody = [&told, stop](int status, qint64 bytes) {
            told.emplace_back(status, bytes);
            return !stop;
        };
        HttpResponse answer = stelvane::testing::waitFor(httpRequest(client.get(), request, options));
        ASSERT_FALSE(told.empty()) << stop;
        EXPECT_EQ(told.front(), (std::pair<int, qint64>{200, 5})) << stop;
        EXPECT_EQ(answer.status, 200);
        // When stopped, the answer holds 5 of the 10 promised bytes and still counts as a success,
        // unlike an answer that the server breaks off.
        EXPECT_EQ(answer.body, stop ? QByteArray("hello") : QByteArray("helloworld"));
        EXPECT_EQ(told.size(), 1u) << "the whole answer's last piece is not told again";
    }
}

TEST(HttpServer, IdleConnectionsCloseOnTheClock) {
    FakeClock clock;
    HttpServerOptions options;
    options.idleTimeoutMs = 30000;
    EchoServer echo(options);
    auto [near, far] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> client(far);
    bool ended = false;
    QObject::connect(client.get(), &WireStream::ended, [&] { ended = true; });
    client->start();
    echo.server.adopt(near);
    client->write("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"); // a body that stalls half way
    // Besides checking that the connection stays, this lets the server read the stalled request
    // while the clock stands still, so the idle time runs from a known moment.
    EXPECT_TRUE(staysFalse([&] { return ended; }));
    // 29999 + 1 is exactly the 30000 set above: still open one step before the limit, closed on
    // reaching it.
    clock.advance(29999);
    EXPECT_TRUE(staysFalse([&] { return ended; }));
    EXPECT_FALSE(ended);
    clock.advance(1);
    EXPECT_TRUE(pumpUntil([&] { return ended; }));
}

// One end of an in-process connection that records what it is sent.
struct MemoryClient {
    std::unique_ptr<MemoryStream> stream;
    QByteArray got;
    bool ended = false;

    explicit MemoryClient(HttpServer &server) {
        auto [near, far] = MemoryStream::pair();
        stream.reset(far);
        // Connected before start() and adopt(), so that a connection the server closes on arrival
        // is noticed as well.
        QObject::connect(stream.get(), &WireStream::received, [this](const QByteArray &b) { got += b; });
        QObject::connect(stream.get(), &WireStream::ended, [this] { ended = true; });
        stream->start();
        server.adopt(near);
        // Let the server take it; whether it is let go is each test's to check.
        (void)staysFalse([this] { return ended; }, 50);
    }
};

TEST(HttpServer, ARequestHeadHasOneDeadlineThatBytesDoNotPutOff) {
    FakeClock clock;
    EchoServer echo; // heads within 10 s, idle connections 30 s

    // A head sent a byte every 2 s: 408 and closed 10 s after the connection came.
    MemoryClient trickle(echo.server);
    const QByteArray head = "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n";
    // Five rounds of 1999 ms make 9995, and the 5 ms that follow make 10000. Each byte renews the
    // idle time but must not move the deadline of the head. The short waits let the server read
    // each byte before the clock goes on.
    for (int i = 0; i < 5; ++i) {
        trickle.stream->write(head.mid(i, 1));
        EXPECT_TRUE(staysFalse([&] { return trickle.ended; }, 50));
        clock.advance(1999);
        EXPECT_TRUE(staysFalse([&] { return trickle.ended; }, 50));
    }
    EXPECT_FALSE(trickle.ended);
    clock.advance(5);
    EXPECT_TRUE(pumpUntil([&] { return trickle.ended; }));
    EXPECT_TRUE(trickle.got.startsWith("HTTP/1.1 408 ")) << trickle.got.toStdString();

    // A connection that sends nothing goes at 10 s, without an answer.
    MemoryClient silent(echo.server);
    clock.advance(9999);
    EXPECT_TRUE(staysFalse([&] { return silent.ended; }, 50));
    clock.advance(1);
    EXPECT_TRUE(pumpUntil([&] { return silent.ended; }));
    // Not one byte of a request was sent, so there is nothing to answer with 408.
    EXPECT_TRUE(silent.got.isEmpty());

    // On a kept connection the next head is due 10 s after its own first byte.
    MemoryClient kept(echo.server);
    kept.stream->write(head);
    ASSERT_TRUE(pumpUntil([&] { return kept.got.contains("200 OK"); }));
    // 25 s is well past the time for a head but below the idle limit of 30 s: between requests the
    // head deadline must not run yet.
    clock.advance(25000);
    EXPECT_TRUE(staysFalse([&] { return kept.ended; }, 50));
    kept.stream->write("GET /ec");
    EXPECT_TRUE(staysFalse([&] { return kept.ended; }, 50));
    // The head has now been under way for 9999 ms, and 34999 have passed since the last request.
    // The connection lives only because the new bytes renewed the idle time.
    clock.advance(9999);
    EXPECT_TRUE(staysFalse([&] { return kept.ended; }, 50));
    kept.stream->write("ho HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(pumpUntil([&] { return kept.got.count("200 OK") == 2; }));
    // Reaches the full 10 s after the first byte. The head was whole one step earlier, so its
    // deadline must have been called off.
    clock.advance(1);
    EXPECT_TRUE(staysFalse([&] { return kept.ended; }, 50));
}

TEST(HttpServer, ConnectionsFromOneAddressAreCappedAt8) {
    EchoServer echo;
    // 8 from 127.0.0.1 are served; the 9th is closed on arrival.
    std::vector<std::unique_ptr<QTcpSocket>> from1;
    auto dial = [&](const char *from) {
        auto s = std::make_unique<QTcpSocket>();
        s->bind(QHostAddress(QString::fromLatin1(from)));
        s->connectToHost(QHostAddress::LocalHost, echo.server.port());
        // The kernel completes the handshake before the server accepts, so this succeeds on the
        // server's own thread, and also for a connection that is closed right afterwards.
        EXPECT_TRUE(s->waitForConnected(5000));
        return s;
    };
    for (int i = 0; i < 8; ++i)
        from1.push_back(dial("127.0.0.1"));
    // All eight must be counted before the ninth dials, or it could be taken in as one of the
    // eight.
    ASSERT_TRUE(pumpUntil([&] { return echo.server.connectionsUnder("127.0.0.1") == 8; }));
    auto ninth = dial("127.0.0.1");
    EXPECT_TRUE(pumpUntil([&] { return ninth->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(echo.server.connectionsUnder("127.0.0.1"), 8);

    // Another address is not affected.
    auto fromOther = dial("127.0.0.2");
    fromOther->write("GET /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi");
    QByteArray otherGot;
    EXPECT_TRUE(pumpUntil([&] {
        otherGot += fromOther->readAll();
        return otherGot.contains("hi");
    }));

    // When one goes, another from the same address is taken again.
    from1.pop_back();
    ASSERT_TRUE(pumpUntil([&] { return echo.server.connectionsUnder("127.0.0.1") == 7; }));
    auto again = dial("127.0.0.1");
    again->write("GET /echo HTTP/1.1\r\nContent-Length: 2\r\n\r\nok");
    QByteArray got;
    EXPECT_TRUE(pumpUntil([&] {
        got += again->readAll();
        return got.contains("ok");
    }));
}

TEST(HttpServer, TheAddressKeyDecidesWhatIsCountedTogether) {
    // In-process connections have no IP address: not counted.
    {
        EchoServer echo;
        std::vector<std::unique_ptr<MemoryClient>> clients;
        // 12 is above the cap of 8 per address, so if these were counted together, some would be
        // closed and the total would fall short.
        for (int i = 0; i < 12; ++i)
            clients.push_back(std::make_unique<MemoryClient>(echo.server));
        EXPECT_EQ(echo.server.connectionCount(), 12);
    }
    // A key of the caller's own: all of these count as one place.
    HttpServerOptions options;
    // The returned text is what connections are grouped by, and also what connectionsUnder() has
    // to be asked for.
    options.addressKey = [](const QString &) { return QStringLiteral("one place"); };
    EchoServer echo(options);
    std::vector<std::unique_ptr<MemoryClient>> clients;
    for (int i = 0; i < 9; ++i)
        clients.push_back(std::make_unique<MemoryClient>(echo.server));
    EXPECT_EQ(echo.server.connectionsUnder(QStringLiteral("one place")), 8);
    // The newcomer over the cap is the one to go; connections already taken in keep their place.
    EXPECT_TRUE(pumpUntil([&] { return clients.back()->ended; }));
    EXPECT_FALSE(clients.front()->ended);
}

TEST(HttpClient, TwoRequestsOverOneKeptConnection) {
    EchoServer echo;
    QTcpSocket *socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, echo.server.port());
    ASSERT_TRUE(socket->waitForConnected(10000));
    DeviceStream stream(socket);
    // The second request works only if the first answer was read exactly to its end. The body of
    // 200000 bytes is large enough to come in several reads.
    for (const QByteArray &body : {QByteArray("one"), QByteArray(200000, 'x')}) {
        HttpRequest request;
        request.method = "POST";
        request.target = "/echo";
        request.headers.add("Host", "127.0.0.1");
        request.body = body;
        HttpResponse response = stelvane::testing::waitFor(httpRequest(&stream, request));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, body);
    }
    EXPECT_TRUE(stream.isOpen());
    EXPECT_EQ(echo.seen, (QStringList{"/echo", "/echo"}));

    // Opens a connection of its own. A 404 comes back as an ordinary response; only a failed
    // exchange is an error.
    HttpResponse missing = stelvane::testing::waitFor(
        httpFetch(QUrl(QStringLiteral("http://127.0.0.1:%1/nothing").arg(echo.server.port()))));
    EXPECT_EQ(missing.status, 404);
}

// "/up" is streamed: its body is read as it comes, at most 4 bytes at a time,
// and answered with how it went; "/early" is answered at its head.
struct StreamingServer {
    HttpServer server;
    QStringList seen;
    int lastFailure = 0;

    StreamingServer() {
        // Every request gets the limit of 16 here, which the bodies in the tests below are
        // measured against.
        server.setHeadCheck([](const HttpRequest &, qint64 &limit) -> std::optional<HttpResponse> {
            limit = 16;
            return std::nullopt;
        });
        // A streamed request is signalled at its head, with the body still to come; "/plain" is
        // signalled once its body is whole. Both go through readAll, which does not tell them
        // apart.
        server.setBodyStreamed([](const HttpRequest &head) { return head.path() != u"/plain"; });
        QObject::connect(&server, &HttpServer::request, [this](HttpExchange *ex) {
            seen << ex->request().path();
            if (ex->request().path() == u"/early") {
                ex->respond(HttpResponse::text(403, QStringLiteral("no")));
                return;
            }
            // Nobody awaits the task. readAll runs up to its first wait inside this handler and
            // goes on later, as pieces of the body arrive.
            auto reading = readAll(ex);
            Q_UNUSED(reading);
        });
        EXPECT_TRUE(server.listen());
    }

    // The pointer is taken by value, so it lives in the coroutine across its waits, and it turns
    // null if the connection takes the exchange away in the meantime.
    QCoro::Task<> readAll(QPointer<HttpExchange> ex) {
        QByteArray body;
        for (;;) {
            auto next = readBody(ex, 4, 30000);
            const std::optional<QByteArray> piece = co_await std::move(next);
            // Three ways to finish: no value means that the body broke off, an empty piece that it
            // ended properly, and a null ex that there is nobody left to answer. The first gives
            // 500, the second 200 with the body, the third only records -1.
            if (!piece || piece->isEmpty() || !ex) {
                lastFailure = ex ? ex->bodyFailure() : -1;
                if (ex)
                    ex->respond(HttpResponse::text(piece ? 200 : 500, QString::fromUtf8(body)));
                co_return;
            }
            EXPECT_LE(piece->size(), 4);
            body += *piece;
        }
    }
};

TEST(HttpServer, StreamedBodiesComeAsTheyArrive) {
    StreamingServer s;
    RawClient client(s.server.port());
    client.socket.write("POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
    // Out at its head, before its body is whole.
    ASSERT_TRUE(pumpUntil([&] { return s.seen == QStringList{"/up"}; }));
    // readAll answers at the end of the body, so after the first chunk alone an answer would mean
    // that the end was taken too early.
    EXPECT_TRUE(staysFalse([&] { return client.got.contains("HTTP/1.1"); }, 100));
    // 5 + 6 = 11 bytes stay under the limit of 16. The next request comes in the same write, so
    // the server must stop the stream exactly at its last chunk.
    client.socket.write("6\r\n world\r\n0\r\n\r\nPOST /plain HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
    ASSERT_TRUE(client.waitFor("hello world"));
    // The connection goes on with the next request; a whole body reads the same way.
    ASSERT_TRUE(pumpUntil([&] { return client.got.endsWith("abc"); }));
    EXPECT_LT(client.got.indexOf("hello world"), client.got.indexOf("abc"));
    EXPECT_FALSE(client.closed);

    // Past the limit: the body breaks off with 413 and the connection ends
    // after the answer.
    RawClient over(s.server.port());
    // Two chunks of 0xa = 10 bytes make 20, which passes 16 within the second chunk. The client
    // sees the 500 that readAll sends; the 413 is the reason given to the reader through
    // bodyFailure().
    over.socket.write("POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "a\r\n0123456789\r\na\r\n0123456789\r\n0\r\n\r\n");
    ASSERT_TRUE(over.waitFor("HTTP/1.1 500"));
    EXPECT_EQ(s.lastFailure, 413);
    EXPECT_TRUE(over.waitClosed());

    // Answered before its body: the rest is not read and the connection ends.
    RawClient early(s.server.port());
    // 998 of the declared bytes are still missing. If the connection were kept, whatever came next
    // would have to be read as their remainder, so it is closed.
    early.socket.write("POST /early HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nxx");
    ASSERT_TRUE(early.waitFor("HTTP/1.1 403"));
    EXPECT_TRUE(early.waitClosed());
}

TEST(HttpServer, AHeadThatComesWholeInTimeIsNotShutOutByOnesThatNeverDo) {
    FakeClock clock;
    HttpServerOptions options;
    options.maxConnections = 8;
    // All clients of this test share one address and far more than a handful are taken in, so the
    // cap per address is set out of play.
    options.maxPerAddress = 0;
    options.waitingBeyond = 8;
    EchoServer echo(options);
    // Heads that never come whole, from the honest client's own address,
    // more of them arriving all the time.
    std::vector<std::unique_ptr<RawClient>> never;
    // n is how many unfinished heads to add, others how many connections outside the list are
    // open. Each dialled one must show up as open or as closed: after flood(6, 1) there are 18 in
    // the list, so the two counts have to reach 19.
    auto flood = [&](int n, int others) {
        for (int i = 0; i < n; ++i) {
            never.push_back(std::make_unique<RawClient>(echo.server.port()));
            never.back()->socket.write("GET /echo HTTP/1.1\r\nHo");
        }
        // Each one taken in (or closed) before the next step.
        ASSERT_TRUE(pumpUntil([&] {
            return echo.server.connectionCount() + int(std::count_if(never.begin(), never.end(),
                                                                     [](const auto &c) { return c->closed; })) >=
                   int(never.size()) + others;
        })) << echo.server.connectionCount() << " open, "
            << std::count_if(never.begin(), never.end(), [](const auto &c) { return c->closed; }) << " closed of "
            << never.size();
    };
    flood(12, 0);
    RawClient honest(echo.server.port());
    honest.socket.write("POST /echo HTTP/1.1\r\nHost: x\r\nCont");
    flood(6, 1);
    EXPECT_FALSE(honest.closed) << honest.got.toStdString();
    clock.advance(2000); // a gap of 2 s in the head
    flood(6, 1);
    // Completes "Cont" to "Content-Length". 24 unfinished heads have come by now, 12 before this
    // client and 12 after it, and it must still have its place.
    honest.socket.write("ent-Length: 6\r\n\r\nhonest");
    ASSERT_TRUE(honest.waitFor("honest")) << honest.got.toStdString();
    EXPECT_TRUE(honest.got.startsWith("HTTP/1.1 200 "));
    EXPECT_FALSE(honest.closed);
    // A head that came whole later than the honest one, and the rest
    // closed once their 10 s are out.
    RawClient whole(echo.server.port());
    whole.socket.write("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nwhole");
    EXPECT_TRUE(whole.waitFor("whole"));
    // The last unfinished heads came when the clock stood at 2000, so at 12000 their 10 s are out
    // too. The two connections left have been idle for only 10 of their 30 s.
    clock.advance(10000);
    EXPECT_TRUE(pumpUntil([&] { return echo.server.connectionCount() == 2; }));
}

// A blocking client on its own thread that sends its whole request before it
// reads, as simple HTTP clients do.
struct SendAllThenRead {
    QByteArray got;
    bool sentAll = false;
    int sendError = 0;
    int readError = 0;

    // Runs wholly on the calling thread with plain blocking sockets, so it needs no event loop.
    // The results are left in the fields, to be read once the thread has been joined.
    void run(quint16 port, const QByteArray &head, qint64 bodyBytes) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Sending and receiving each give up after 20 s, so a server that stalls ends in a
        // recorded error and not in a hanging thread.
        timeval limit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            sendError = errno;
            ::close(fd);
            return;
        }
        const QByteArray body(65536, 'p');
        auto sendAll = [&](const QByteArray &bytes) {
            for (qsizetype at = 0; at < bytes.size();) {
                // MSG_NOSIGNAL turns a write to a broken connection into an error here; otherwise
                // SIGPIPE would end the whole test program. send may also take only part of the
                // bytes, so the loop goes on from at.
                const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                if (n <= 0) {
                    sendError = errno;
                    return false;
                }
                at += n;
            }
            return true;
        };
        sentAll = sendAll(head);
        // Sends blocks of 65536, the last cut to what is left: 4194304 bytes are 64 full blocks.
        // The first failed send ends the loop and leaves sentAll false.
        for (qint64 left = bodyBytes; sentAll && left > 0; left -= body.size())
            sentAll = sendAll(body.left(qsizetype(std::min<qint64>(left, body.size()))));
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // 0 is an orderly end of the stream and leaves readError at 0. A negative value, such
            // as after a reset, is what the test looks for.
            if (n < 0)
                readError = errno;
            if (n <= 0)
                break;
            got.append(buf, qsizetype(n));
        }
        ::close(fd);
    }
};

TEST(HttpServer, ARefusalReachesAPeerThatSendsItsWholeBodyFirst) {
    // Refused at the head, and answered by the application before it took
    // the body: either way the peer goes on sending 4 MiB it was not asked
    // for, and must still read its answer, not a reset.
    struct Case {
        const char *path;
        QByteArray status;
    };
    const Case cases[] = {{"/refused", "HTTP/1.1 409 "}, {"/streamed", "HTTP/1.1 404 "}};
    // The body limit of 8 MiB is above the 4 MiB sent, so the refusals come from the path and not
    // from the size.
    EchoServer echo({.limits = {.headerBytes = 4096, .bodyBytes = 8 * 1048576}});
    echo.server.setHeadCheck([](const HttpRequest &head, qint64 &) -> std::optional<HttpResponse> {
        if (head.path() == u"/refused")
            return HttpResponse::text(409, QStringLiteral("send from 0"));
        return std::nullopt;
    });
    // "/streamed" is signalled at its head, and since EchoServer does not know that path, it
    // answers 404 while the body is still on its way.
    echo.server.setBodyStreamed([](const HttpRequest &head) { return head.path() == u"/streamed"; });
    for (const auto &c : cases) {
        SendAllThenRead client;
        std::atomic<bool> done = false;
        const QByteArray head = QByteArray("PUT ") + c.path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 4194304\r\n\r\n";
        std::thread peer([&] {
            client.run(echo.server.port(), head, 4194304);
            done = true;
        });
        // The server lives on this thread, so its events must be pumped while the peer works.
        // Joining at once would stop the server and leave the peer to its timeouts. The flag is
        // atomic because the other thread sets it.
        const bool ended = pumpUntil([&] { return done.load(); }, 30000);
        // Comes before the first ASSERT: a failed one returns from the test, and destroying a
        // thread that is not joined ends the program. It also makes the client's fields ready to
        // read here.
        peer.join();
        ASSERT_TRUE(ended) << c.path;
        EXPECT_TRUE(client.sentAll) << c.path << ": " << strerror(client.sendError);
        EXPECT_EQ(client.readError, 0) << c.path << ": " << strerror(client.readError);
        EXPECT_TRUE(client.got.startsWith(c.status)) << c.path << ": " << client.got.left(200).toStdString();
        EXPECT_TRUE(client.got.contains("Connection: close")) << c.path;
    }
}

TEST(HttpClient, FailsWhenTheServerClosesBeforeAnswering) {
    HttpServer server;
    // Closes every connection from within the signal, with the exchange still unanswered, so the
    // client sees the stream end before any head.
    QObject::connect(&server, &HttpServer::request, [&server](HttpExchange *) { server.closeAll(); });
    ASSERT_TRUE(server.listen());
    auto out = stelvane::testing::waitFor(
        testing::caught(httpFetch(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port())))));
    // The end must come back as an error with a text, neither as an empty response nor as a wait
    // without end.
    EXPECT_FALSE(out.value);
    EXPECT_FALSE(out.error.isEmpty());
}

} // namespace
} // namespace stelvane::web
