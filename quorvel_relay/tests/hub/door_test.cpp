#include "relay_fixture.h"

#include "quorvel_relay/hub/ws_hub_socket.h"
#include "quorvel_relay/ws_door.h"
#include "stelvane_base/web/web_socket.h"
#include "stelvane_base/testing/wait.h"

#include <QTcpSocket>

namespace quorvel::relay::testing {
namespace {

// The raw answer to an upgrade request with the given key (none: no key field).
QByteArray answerTo(quint16 port, const std::optional<QByteArray> &key, const QByteArray &path = "/hub")
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000))
        return {};
    QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                         "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n";
    if (key)
        request += "Sec-WebSocket-Key: " + *key + "\r\n";
    s.write(request + "\r\n");
    QByteArray got;
    waitUntil([&] {
        got += s.readAll();
        return got.contains("\r\n\r\n") || s.state() != QAbstractSocket::ConnectedState;
    });
    return got;
}

TEST_F(RelayTest, UpgradeKeys)
{
    const quint16 port = listener->port();
    const std::pair<std::optional<QByteArray>, int> cases[] = {
        {QByteArray(65, 'k'), 400},
        {QByteArray("has space"), 400},
        {std::nullopt, 400},
        {QByteArray(64, 'k'), 101},
        {QByteArray("dGhlIHNhbXBsZSBub25jZQ=="), 101},
    };
    for (const auto &[key, status] : cases) {
        const QByteArray answer = answerTo(port, key);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(status))) << answer.toStdString();
        if (status == 101) {
            EXPECT_TRUE(answer.contains(acceptOf(QString::fromLatin1(*key)).toLatin1()));
            EXPECT_FALSE(answer.toLower().contains("sec-websocket-protocol"));
            EXPECT_FALSE(answer.toLower().contains("sec-websocket-extensions"));
        }
    }
    EXPECT_TRUE(answerTo(port, QByteArray(16, 'k'), "/other").startsWith("HTTP/1.1 404"));
}

// Devices' sockets ping on the relay's one timer: a signed-in device that
// stops answering is let go at the ping time-out, while one that answers
// stays; the relay's pings reach each device at its own interval.
TEST_F(RelayTest, ADeviceThatStopsAnsweringPingsIsLetGoAndAnAnsweringOneStays)
{
    useFakeClock();
    Client live;
    ASSERT_TRUE(live.signIn(url()));
    TestKey silentKey;
    RawDevice silent;
    ASSERT_TRUE(silent.signIn(listener->port(), silentKey));
    const QByteArray ping("\x89\x00", 2);
    const QByteArray goingAway = QByteArray("\x88", 1) + char(2 + 17) + "\x03\xe9" + "no answer to ping";
    // Two round trips after a ping: the live device's automatic answer has reached the relay.
    int asked = 0;
    auto answered = [&] {
        for (int i = 0; i < 2; ++i) {
            live.send({{"ping", ++asked}});
            ASSERT_EQ(*live.next(), (Json{{"pong", asked}}));
        }
    };

    clock->advance(29999);
    answered();
    EXPECT_TRUE(silent.got.isEmpty());
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return silent.got == ping; }));
    answered();
    clock->advance(30000);
    ASSERT_TRUE(waitUntil([&] { return silent.got.startsWith(ping + goingAway); }));
    // Let go with the close frame, not after the close handshake's wait:
    // a device that answered no ping answers no close.
    ASSERT_TRUE(silent.waitClosed());
    answered();
    for (int i = 0; i < 3; ++i) {
        clock->advance(30000);
        answered();
    }
    EXPECT_FALSE(live.closed);
    EXPECT_TRUE(waitUntil([&] { return HubTestPeer(*hub).openCount() == 1; }));
}

TEST_F(RelayTest, GuardDestroysAConnectionThatBreaksTheFrameRules)
{
    Client a;
    ASSERT_TRUE(a.signIn(url()));
    // A first message over 16 KiB is refused by the guard before the engine sees it.
    Client b;
    ASSERT_TRUE(b.open(url()));
    b.ws.sendTextMessage(QString(16385, 'x'));
    ASSERT_TRUE(b.waitClosed());
    EXPECT_NE(b.closeCode, 4400); // no answer, no closing handshake
    EXPECT_EQ(b.texts.size(), 1u);
    EXPECT_TRUE(waitUntil([&] { return HubTestPeer(*hub).openCount() == 1; }));
}

// The shared layer's own client role against the door.
QCoro::Task<QByteArray> exchangeThroughOwnClient(QUrl url, std::shared_ptr<TestKey> key, QByteArray to)
{
    // The task is made in its own statement: g++ 12 destroys temporaries of a co_await expression twice.
    auto dialling = stelvane::web::dialWebSocket(url);
    auto *ws = co_await std::move(dialling);
    std::vector<QString> texts;
    QObject::connect(ws, &stelvane::web::WebSocket::textReceived, ws, [&](const QString &t) { texts.push_back(t); });
    std::vector<QByteArray> bins;
    QObject::connect(ws, &stelvane::web::WebSocket::binaryReceived, ws, [&](const QByteArray &b) { bins.push_back(b); });
    waitUntil([&] { return !texts.empty(); });
    const Json hello = *stelvane::parseJson(texts[0].toUtf8());
    const QByteArray challenge = QByteArray::fromHex(QByteArray::fromStdString(hello["hello"].get<std::string>()));
    const Json signIn = {{"id", stelvane::toStd(key->account())},
                         {"key", key->publicKey().toBase64().toStdString()},
                         {"sig", key->sign(Hub::signedV1(challenge)).toBase64().toStdString()}};
    ws->sendText(QString::fromUtf8(stelvane::dumpJson(signIn)));
    waitUntil([&] { return texts.size() >= 2; });
    ws->sendBinary(directFrame(9, to, "over our own client"));
    waitUntil([&] { return texts.size() >= 3; });
    const QByteArray ack = texts.size() >= 3 ? texts[2].toUtf8() : QByteArray();
    QObject::disconnect(ws, nullptr, nullptr, nullptr); // the lists above go with this frame
    ws->close();
    ws->deleteLater();
    co_return ack;
}

TEST_F(RelayTest, SharedWebSocketClientSignsInAndSends)
{
    Client b;
    ASSERT_TRUE(b.signIn(url()));
    const QByteArray ack =
        stelvane::testing::waitFor(exchangeThroughOwnClient(url(), std::make_shared<TestKey>(), b.accountBytes()));
    EXPECT_EQ(*stelvane::parseJson(ack), (Json{{"ack", 9}, {"here", true}}));
    ASSERT_TRUE(b.waitBinaries(1));
    EXPECT_TRUE(b.binaries[0].endsWith("over our own client"));
}

TEST_F(RelayTest, LiveFramesWaitBehindTheHandOver)
{
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    const QByteArray payload(4000, 'h');
    for (int i = 0; i < 600; ++i)
        a.sendBinary(directFrame(quint32(i), b.accountBytes(), QByteArray::number(i) + ":" + payload));
    ASSERT_TRUE(waitUntil([&] { return HubTestPeer(*hub).heldCount() == 600; }));
    // A frame sent once b is signed in, while the 2.4 MB hand-over is paced out, comes after all 600.
    auto answer = b.signIn(url());
    EXPECT_EQ((*answer)["held"], 600);
    a.sendBinary(directFrame(1000, b.accountBytes(), "live"));
    ASSERT_TRUE(b.waitBinaries(601, 10000));
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(b.binaries[size_t(i)].mid(17).startsWith(QByteArray::number(i) + ":")) << i;
    EXPECT_EQ(b.binaries[600].mid(17), "live");
}

} // namespace
} // namespace quorvel::relay::testing
