/*
 * Checks the WebSocket handshake, framing, closing and timing against Qt's own client and server,
 * against hand-written bytes on raw sockets, and over in-memory stream pairs. Seen records what a
 * socket signals, and OurServer is the echoing end for tests that go through a real port. Work is
 * asynchronous, so tests pump the event loop until an effect shows and only then compare. Tests
 * about timeouts move a FakeClock forward instead of waiting.
 */
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/tests/web/frames.h"
#include "stelvane_base/tests/web/pump.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/memory_stream.h"
#include "stelvane_base/web/web_socket.h"
#include "stelvane_base/web/wire_stream.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace stelvane::web {
namespace {

using testing::caught;
using testing::frame;
using testing::pumpUntil;
using testing::readFrames;
using testing::staysFalse;

// What a WebSocket of ours saw.
struct Seen {
    QStringList texts;
    QList<QByteArray> binaries;
    // A list, so a test can tell one closing signal from several; closed below keeps just the
    // latest.
    QList<QPair<quint16, QString>> closing;
    // Empty until the socket has closed, which is what the tests wait on.
    std::optional<QPair<quint16, QString>> closed;

    // The lambdas hold a pointer to this Seen, so it must stay at its address while the socket can
    // still signal. Watching a second socket adds to the same record.
    void watch(WebSocket *ws) {
        QObject::connect(ws, &WebSocket::textReceived, [this](const QString &t) { texts << t; });
        QObject::connect(ws, &WebSocket::binaryReceived, [this](const QByteArray &b) { binaries << b; });
        QObject::connect(ws, &WebSocket::closing, [this](quint16 c, const QString &r) { closing.append({c, r}); });
        QObject::connect(ws, &WebSocket::closed, [this](quint16 c, const QString &r) { closed = {{c, r}}; });
    }
};

// Our server: upgrades "/ws" and echoes every message; keeps the last socket.
struct OurServer {
    HttpServer http;
    // Null until an upgrade succeeds, and null again once that socket is deleted.
    QPointer<WebSocket> last;
    Seen seen;
    // Read at each upgrade, so a test must change it before its client connects.
    WsOptions options;
    QByteArray greeting; // sent the moment a socket opens

    OurServer() {
        QObject::connect(&http, &HttpServer::request, [this](HttpExchange *ex) {
            // On null the handler sends nothing itself; the 400 that the bad-request test expects
            // has to come from elsewhere.
            WebSocket *ws = acceptWebSocket(ex, options, &http);
            if (!ws)
                return;
            last = ws;
            // Connected ahead of the echo below, and Qt calls slots in connection order, so a
            // message is recorded before its echo is sent.
            seen.watch(ws);
            QObject::connect(ws, &WebSocket::textReceived, ws, [ws](const QString &t) { ws->sendText(t); });
            QObject::connect(ws, &WebSocket::binaryReceived, ws, [ws](const QByteArray &b) { ws->sendBinary(b); });
            // Sent inside the request handler, so it follows the 101 answer directly and can reach
            // the client in the same read.
            if (!greeting.isEmpty())
                ws->sendTextUtf8(greeting);
        });
        EXPECT_TRUE(http.listen());
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(http.port())); }
};

TEST(WebSocketInterop, QtClientTalksToOurServer) {
    OurServer server;
    QWebSocket client;
    QStringList texts;
    QList<QByteArray> binaries;
    QByteArray pong;
    bool disconnected = false;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &t) { texts << t; });
    QObject::connect(&client, &QWebSocket::binaryMessageReceived, [&](const QByteArray &b) { binaries << b; });
    QObject::connect(&client, &QWebSocket::pong, [&](quint64, const QByteArray &p) { pong = p; });
    QObject::connect(&client, &QWebSocket::disconnected, [&] { disconnected = true; });
    client.open(server.url());
    ASSERT_TRUE(pumpUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));

    // Qt sends a long message in frames of its largest outgoing size.
    client.setOutgoingFrameSize(4096);
    // At 4096 bytes a frame this takes 74 frames, 73 full ones and a last one of 992 bytes. The
    // server must join them, since one message is expected back.
    const QByteArray big(300000, 'q');
    client.sendTextMessage(QStringLiteral("grüß dich"));
    client.sendBinaryMessage(big);
    client.ping("are you there");
    // The text needs no wait of its own: it was sent first and echoes keep their order, so it is
    // there once the binary is. The pong is waited for separately.
    ASSERT_TRUE(pumpUntil([&] { return binaries.size() == 1 && !pong.isEmpty(); }));
    EXPECT_EQ(texts, QStringList{QStringLiteral("grüß dich")});
    EXPECT_EQ(binaries[0], big);
    EXPECT_EQ(pong, "are you there");

    client.close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("bye"));
    // Each end learns of the close in its own time, so both are waited for before either is
    // checked.
    ASSERT_TRUE(pumpUntil([&] { return disconnected && server.seen.closed.has_value(); }));
    ASSERT_EQ(server.seen.closing.size(), 1);
    EXPECT_EQ(server.seen.closing[0], (QPair<quint16, QString>{4001, "bye"}));
    EXPECT_EQ(server.seen.closed->first, 4001);
    EXPECT_EQ(int(client.closeCode()), 4001);
}

TEST(WebSocketInterop, OurServerClosesQtClientsWithTheirCode) {
    struct Case {
        const char *name;
        bool oversize;
        // The code both ends must report, whichever side caused the close.
        int code;
    };
    for (const Case c : {Case{"server closes", false, 4409}, Case{"message too big", true, 1009}}) {
        OurServer server;
        // The oversize case sends 1001 bytes, one past this limit.
        server.options.maxMessage = 1000;
        QWebSocket client;
        bool disconnected = false;
        QObject::connect(&client, &QWebSocket::disconnected, [&] { disconnected = true; });
        client.open(server.url());
        // Both conditions are needed: the client's state says nothing about the server's handler,
        // and the close below goes through server.last.
        ASSERT_TRUE(pumpUntil([&] { return server.last && client.state() == QAbstractSocket::ConnectedState; }));
        if (c.oversize)
            client.sendBinaryMessage(QByteArray(1001, 'x'));
        else
            server.last->close(4409, QStringLiteral("replaced"));
        ASSERT_TRUE(pumpUntil([&] { return disconnected && server.seen.closed.has_value(); })) << c.name;
        EXPECT_EQ(int(client.closeCode()), c.code) << c.name;
        EXPECT_EQ(server.seen.closed->first, c.code) << c.name;
        if (!c.oversize) {
            // Only the explicit close has a reason chosen by the test, so only that one is
            // compared.
            EXPECT_EQ(client.closeReason(), "replaced");
        }
        // The message that broke the limit must not be delivered before the socket closes.
        EXPECT_TRUE(server.seen.binaries.isEmpty()) << c.name;
    }
}

TEST(WebSocketInterop, OurClientTalksToQtServer) {
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QPointer<QWebSocket> peer;
    std::optional<int> peerClose;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        // The added mark tells the server's answer from the text the client sent.
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [&](const QString &t) { peer->sendTextMessage(t + "!"); });
        QObject::connect(peer, &QWebSocket::binaryMessageReceived, peer, [&](const QByteArray &b) { peer->sendBinaryMessage(b); });
        QObject::connect(peer, &QWebSocket::disconnected, peer, [&] { peerClose = int(peer->closeCode()); });
    });
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/relay?x=1").arg(server.serverPort()));
    auto out = stelvane::testing::waitFor(caught(dialWebSocket(url)));
    ASSERT_TRUE(out.value) << out.error.toStdString();
    std::unique_ptr<WebSocket> ws(*out.value);
    Seen seen;
    seen.watch(ws.get());
    // The dial can finish before newConnection has been handled here, so peer may still be null at
    // this point.
    ASSERT_TRUE(pumpUntil([&] { return bool(peer); }));
    EXPECT_EQ(peer->requestUrl().path(), "/relay");

    // Qt's server drops a connection whose frames are not masked, so these
    // coming back shows the client role masks.
    const QByteArray big(200000, 'b');
    ws->sendText(QStringLiteral("hello"));
    ws->sendBinary(big);
    // The text was sent first, so it has come back by the time the binary does.
    ASSERT_TRUE(pumpUntil([&] { return seen.binaries.size() == 1; }));
    EXPECT_EQ(seen.texts, QStringList{"hello!"});
    EXPECT_EQ(seen.binaries[0], big);

    ws->close(4000, QStringLiteral("done"));
    ASSERT_TRUE(pumpUntil([&] { return seen.closed.has_value() && peerClose.has_value(); }));
    EXPECT_EQ(*peerClose, 4000);
    EXPECT_EQ(seen.closed->first, 4000); // the echo of our code
    EXPECT_EQ(ws->state(), WebSocket::State::Closed);
    // Sending on a closed socket reports failure through its return value.
    EXPECT_FALSE(ws->sendText(QStringLiteral("late")));
}

TEST(WebSocket, BytesRightAfterTheHandshakeReachTheSocketOnBothSides) {
    OurServer server;
    server.greeting = "welcome";
    // A raw client sends its upgrade and a first frame in one write.
    QTcpSocket raw;
    QByteArray got;
    QObject::connect(&raw, &QTcpSocket::readyRead, [&] { got += raw.readAll(); });
    raw.connectToHost(QHostAddress::LocalHost, server.http.port());
    // QTcpSocket buffers what is written while it is still connecting, so the request and frame go
    // out together. The Connection header holds a list, so the server has to find the Upgrade
    // token within it. The key is the sample from RFC 6455, and the accept value checked below is
    // the one given there for it.
    raw.write("GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" +
              frame(1, "first words"));
    // Frames from a server are not masked, so the echoed text can be found as plain bytes in what
    // was read.
    ASSERT_TRUE(pumpUntil([&] { return got.contains("first words"); }));
    EXPECT_TRUE(got.startsWith("HTTP/1.1 101 Switching Protocols\r\n"));
    EXPECT_TRUE(got.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
    EXPECT_EQ(server.seen.texts, QStringList{"first words"});

    // And our client gets a message the server sent along with its answer.
    auto out = stelvane::testing::waitFor(caught(dialWebSocket(server.url())));
    ASSERT_TRUE(out.value) << out.error.toStdString();
    std::unique_ptr<WebSocket> ws(*out.value);
    Seen seen;
    // The greeting may have arrived with the handshake answer, yet the recorder is connected only
    // now. The test passes only if the socket holds such a message until its new owner can listen.
    seen.watch(ws.get());
    ASSERT_TRUE(pumpUntil([&] { return !seen.texts.isEmpty(); }));
    EXPECT_EQ(seen.texts, QStringList{"welcome"});
}

TEST(WebSocket, BadUpgradeRequestsGet400) {
    OurServer server;
    // In order: no upgrade headers at all, no key, a version other than 13, and a method other
    // than GET.
    const QByteArray cases[] = {
        "GET /ws HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n",
        "GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: abc\r\n"
        "Sec-WebSocket-Version: 8\r\n\r\n",
        "POST /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: abc\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n",
    };
    for (const QByteArray &wire : cases) {
        QTcpSocket raw;
        QByteArray got;
        bool closed = false;
        QObject::connect(&raw, &QTcpSocket::readyRead, [&] { got += raw.readAll(); });
        QObject::connect(&raw, &QTcpSocket::disconnected, [&] { closed = true; });
        raw.connectToHost(QHostAddress::LocalHost, server.http.port());
        raw.write(wire);
        // Waiting for the disconnect also requires the server to hang up after its answer, and
        // means the answer is complete when checked.
        ASSERT_TRUE(pumpUntil([&] { return closed; })) << wire.constData();
        EXPECT_TRUE(got.startsWith("HTTP/1.1 400 ")) << wire.constData();
    }
    // Still null, so none of the requests produced a socket.
    EXPECT_FALSE(server.last);
}

// A stream put between the connection and the engine sees the raw bytes
// first and can drop the connection before the engine reads them.
class ScreenStream : public ForwardingStream {
public:
    using ForwardingStream::ForwardingStream;
    // Filled before the check, so it also holds the bytes that caused a drop.
    QByteArray seen;

protected:
    void inbound(const QByteArray &bytes) override {
        seen += bytes;
        // 0x70 covers the three reserved bits of a frame's first byte. A final text frame starts
        // with 0x81, which gives 0 and passes; with the highest reserved bit set it is 0xC1, which
        // gives 0x40. Only the first byte of a chunk is examined, so this relies on a chunk
        // starting at a frame boundary.
        if (!bytes.isEmpty() && (uchar(bytes[0]) & 0x70)) {
            // Returning without deliver() keeps these bytes from the engine, so it sees a lost
            // connection and not a bad frame.
            abort();
            return;
        }
        deliver(bytes);
    }
};

TEST(WebSocket, AScreenBeforeTheEngineCanDropTheConnection) {
    auto [near, far] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> peer(far);
    // The screen wraps the near end and the socket wraps the screen; the test itself frees only
    // the far end.
    auto *screen = new ScreenStream(near);
    WebSocket ws(screen, WsRole::Server);
    Seen seen;
    seen.watch(&ws);
    peer->start();
    peer->write(frame(1, "fine"));
    ASSERT_TRUE(pumpUntil([&] { return seen.texts.size() == 1; }));
    peer->write(frame(1, "odd bits", true, true, 4));
    ASSERT_TRUE(pumpUntil([&] { return seen.closed.has_value(); }));
    // The stream was cut without a close frame, so there is no code from the peer to report.
    EXPECT_EQ(seen.closed->first, ws_close::Abnormal);
    EXPECT_EQ(seen.texts, QStringList{"fine"});
    EXPECT_TRUE(screen->seen.endsWith(frame(1, "odd bits", true, true, 4)));
}

TEST(WebSocket, UnansweredPingsCloseTheSocketOnTheClock) {
    FakeClock clock;
    auto [near, far] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> peer(far); // a peer that never answers
    QByteArray wire;
    // Connected before start(), so no early bytes are missed.
    QObject::connect(peer.get(), &WireStream::received, [&](const QByteArray &b) { wire += b; });
    peer->start();
    WebSocket ws(near, WsRole::Server, {.pingIntervalMs = 1000, .closeTimeoutMs = 3000});
    Seen seen;
    seen.watch(&ws);

    // The first interval sends a ping, opcode 9.
    clock.advance(1000);
    // The result is ignored because the exact count asserted below fails both for a missing frame
    // and for an extra one.
    pumpUntil([&] { return readFrames(wire).size() >= 1; });
    auto frames = readFrames(wire);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].opcode, 9);
    // The second interval finds that ping unanswered and sends a close, opcode 8, in place of
    // another ping.
    clock.advance(1000);
    pumpUntil([&] { return readFrames(wire).size() >= 2; });
    frames = readFrames(wire);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[1].opcode, 8);
    // A close payload begins with a two-byte code; any reason text after it is left unchecked.
    EXPECT_EQ(frames[1].payload.left(2), testing::closePayload(ws_close::GoingAway));
    // A peer that answered no ping is not waited on for a close.
    ASSERT_TRUE(pumpUntil([&] { return seen.closed.has_value(); }));
    // The clock has moved 2000 ms in all and stands still from here, so this end does not come
    // from the 3000 ms close timeout. The peer sent no close frame, hence a different code from
    // the one sent to it.
    EXPECT_EQ(seen.closed->first, ws_close::Abnormal);
}

TEST(WebSocket, AnsweredPingsKeepItOpenAndBackPressureShows) {
    FakeClock clock;
    auto [near, far] = MemoryStream::pair();
    WebSocket server(near, WsRole::Server, {.pingIntervalMs = 1000});
    WebSocket client(far, WsRole::Client);
    Seen seen;
    seen.watch(&client);
    int pongs = 0;
    QObject::connect(&server, &WebSocket::ponged, [&] { ++pongs; });
    for (int i = 0; i < 5; ++i) {
        clock.advance(1000);
        // Each round waits for its own pong, one by the end of round 0 and five by the end of
        // round 4. Moving the clock on with a ping still unanswered would close the socket, as the
        // test above shows.
        pumpUntil([&] { return pongs > i; });
    }
    EXPECT_TRUE(server.isOpen());

    // While the client's reading is held, what the server sends stays buffered.
    far->holdReading(1, true);
    server.sendBinary(QByteArray(100000, 'z'));
    pumpUntil([&] { return server.bytesBuffered() >= 100000; });
    // At least, not exactly: the count may include frame headers as well as the payload.
    EXPECT_GE(server.bytesBuffered(), 100000);
    far->holdReading(1, false);
    ASSERT_TRUE(pumpUntil([&] { return seen.binaries.size() == 1; }));
    // Once the client has read the message, nothing may be left counted as buffered.
    EXPECT_EQ(server.bytesBuffered(), 0);
}

TEST(WebSocketClient, RefusesBadHandshakeAnswers) {
    // The answer is built from the request's key; each case breaks one rule.
    struct Case {
        const char *name;
        // Receives the correct accept value for the request's key, which a case can use or ignore.
        // An empty result means hanging up without an answer.
        std::function<QByteArray(const QByteArray &accept)> answer;
        const char *error;
    };
    // Ends without the blank line, so each case can add its own headers and then close the block.
    const QByteArray ok = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    const Case cases[] = {
        {"not 101", [](const QByteArray &) { return QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"); },
         "The server answered 403, not 101."},
        {"wrong accept", [&](const QByteArray &) { return ok + "Sec-WebSocket-Accept: AAAA\r\n\r\n"; },
         "The server's accept value does not match the key."},
        {"no upgrade", [](const QByteArray &a) {
             // The accept value is right here and in the next two cases, so the error can only
             // come from the rule each one breaks.
             return "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + a + "\r\n\r\n";
         },
         "The server did not switch to a WebSocket."},
        {"extension", [&](const QByteArray &a) {
             return ok + "Sec-WebSocket-Accept: " + a + "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n";
         },
         "The server named an extension nobody asked for."},
        {"protocol", [&](const QByteArray &a) {
             return ok + "Sec-WebSocket-Accept: " + a + "\r\nSec-WebSocket-Protocol: chat\r\n\r\n";
         },
         "The server named a protocol nobody asked for."},
        {"closed first", [](const QByteArray &) { return QByteArray(); },
         "The connection closed before the server answered."},
        {"answer too long", [&](const QByteArray &) { return ok + "X: " + QByteArray(20000, 'x') + "\r\n\r\n"; },
         "The server's answer was not understood."},
    };
    for (const auto &c : cases) {
        auto [near, far] = MemoryStream::pair();
        std::unique_ptr<MemoryStream> server(far);
        QObject::connect(server.get(), &WireStream::received, [&](const QByteArray &request) {
            const qsizetype at = request.indexOf("Sec-WebSocket-Key: ");
            // "Sec-WebSocket-Key: " is 19 characters long, so the key starts at at + 19 and runs
            // to the end of that line. This expects the whole request to arrive in one signal.
            const QByteArray key = request.mid(at + 19, request.indexOf("\r\n", at) - at - 19);
            const QByteArray answer = c.answer(websocketAccept(key));
            if (answer.isEmpty())
                server->finish();
            else
                server->write(answer);
        });
        server->start();
        auto out = stelvane::testing::waitFor(caught(connectWebSocket(near, QUrl("ws://relay.test/hub"))));
        EXPECT_FALSE(out.value) << c.name;
        // Comparing the exact text shows that the intended rule refused the answer, not some other
        // one.
        EXPECT_EQ(out.error, QString::fromUtf8(c.error)) << c.name;
    }
}

TEST(WebSocketClient, GivesUpWhenTheAnswerTakesTooLong) {
    FakeClock clock;
    auto [near, far] = MemoryStream::pair();
    std::unique_ptr<MemoryStream> server(far);
    server->start(); // takes the request, never answers
    bool done = false;
    testing::Outcome<WebSocket *> out;
    WsClientOptions options;
    options.timeoutMs = 5000;
    // The coroutine reaches its captures through this lambda object, so run has to stay alive
    // until the task is done; calling a temporary lambda would leave them dangling.
    auto run = [&]() -> QCoro::Task<> {
        auto opening = caught(connectWebSocket(near, QUrl("ws://relay.test/hub"), options));
        out = co_await std::move(opening);
        done = true;
    };
    auto task = run();
    // Pumping before the clock moves lets the opening get under way, and shows it does not end by
    // itself.
    EXPECT_TRUE(staysFalse([&] { return done; }));
    // One millisecond short of the 5000 ms limit, so nothing may happen yet; the single step
    // further down reaches it exactly.
    clock.advance(4999);
    EXPECT_TRUE(staysFalse([&] { return done; }));
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_FALSE(out.value);
    EXPECT_EQ(out.error, QStringLiteral("The server took too long to answer."));
}

} // namespace
} // namespace stelvane::web
