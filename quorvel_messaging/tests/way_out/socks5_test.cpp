/*
 * Checks both ends of the SOCKS5 handshake byte by byte over loopback sockets. For the client
 * side, RawProxy records what socksConnect sends and the test writes each answer by hand. For the
 * server side, Served feeds hand-written client bytes to readSocksAsk and keeps the parsed request
 * or the error, along with the answers that came back. Both run in one thread, so waiting always
 * means pumping the event loop until enough bytes or an outcome have arrived.
 */
#include "quorvel_messaging/net/socks5.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/wire_stream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::web::DeviceStream;
using stelvane::web::WireStream;


// Takes ints because values such as 0xFF would not fit a braced list of char; the cast keeps the
// low eight bits.
QByteArray raw(std::initializer_list<int> v) {
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

// A proxy whose answers the test writes by hand.
struct RawProxy {
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    // Grows with each read; tests clear it between steps so that the next comparison starts at the
    // new message.
    QByteArray got;
    RawProxy() {
        // No port is named, so the system picks a free one and port() reports it.
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { got += peer->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
    // Waits for a count, not for one read, as TCP may deliver a message in pieces. It also proves
    // that peer is set before a test writes through it.
    bool gotAtLeast(int n) { return pumpUntil([&] { return got.size() >= n; }); }
};

QByteArray readAllFrom(WireStream *s, int atLeast) {
    QByteArray in;
    // Connected before start(), so bytes left over from the handshake are not missed.
    QObject::connect(s, &WireStream::received, [&](const QByteArray &b) { in += b; });
    s->start();
    pumpUntil([&] { return in.size() >= atLeast; });
    return in;
}

TEST(SocksClient, ConnectsByNameAndHandsOnEarlyBytes) {
    RawProxy proxy;
    SocksConnectOptions o;
    auto task = socksConnect(proxy.port(), "relay.example.org", 443, o);
    ASSERT_TRUE(proxy.gotAtLeast(3));
    // Version 5, one method offered, and that is 0, no sign-in.
    EXPECT_EQ(proxy.got, raw({5, 1, 0}));
    proxy.got.clear();
    proxy.peer->write(raw({5, 0}));
    const QByteArray name = "relay.example.org";
    ASSERT_TRUE(proxy.gotAtLeast(7 + name.size()));
    // Version, connect, a reserved zero, type 3 for a name, its length 17, the name, then port 443
    // as 0x01BB: 24 bytes in all.
    EXPECT_EQ(proxy.got, raw({5, 1, 0, 3, int(name.size())}) + name + raw({1, 0xBB}));
    // reply with a domain address of length 0, then data in the same write
    proxy.peer->write(raw({5, 0, 0, 3, 0, 0, 0}) + "early");
    // The reply is seven bytes long: five up to the zero length, then two for the port. What
    // follows belongs to the connection and must come out of the stream.
    WireStream *s = waitFor(std::move(task));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readAllFrom(s, 5), "early");
    delete s;
}

// The username's length is sent in one byte, hence the limit of 255. With two-byte characters, 127
// make 254 bytes and one more would make 256.
TEST(SocksClient, UserNamesAreCutTo200CharactersThen255BytesBetweenCharacters) {
    EXPECT_EQ(socksUserBytes(QString(250, 'a')), QByteArray(200, 'a'));
    EXPECT_EQ(socksUserBytes(QString(200, 'a')), QByteArray(200, 'a'));
    // 200 two-byte characters are 400 bytes: 127 whole ones fit in 255.
    EXPECT_EQ(socksUserBytes(QString(200, QChar(0xE9))), QString(127, QChar(0xE9)).toUtf8());
    // One character to a reader, but two QChars and four UTF-8 bytes: 254 + 4 is 258, and 199 + 2
    // is 201, so it falls over either limit.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    // A four-byte character that would straddle byte 255 is left out whole.
    EXPECT_EQ(socksUserBytes(QString(127, QChar(0xE9)) + smile), QString(127, QChar(0xE9)).toUtf8());
    // One whose pair of surrogates straddles the 200th character, too.
    EXPECT_EQ(socksUserBytes(QString(199, 'a') + smile), QByteArray(199, 'a'));
}

TEST(SocksClient, SignsInWithAUserName) {
    RawProxy proxy;
    SocksConnectOptions o;
    o.user = QString(200, 'u');
    auto task = socksConnect(proxy.port(), "h", 80, o);
    ASSERT_TRUE(proxy.gotAtLeast(3));
    // With a username only method 2 is offered, so the proxy cannot choose to skip the sign-in.
    EXPECT_EQ(proxy.got, raw({5, 1, 2}));
    proxy.got.clear();
    proxy.peer->write(raw({5, 2}));
    ASSERT_TRUE(proxy.gotAtLeast(204));
    // 204 bytes: version 1, length 200, the name, then a password of length one, a "-".
    EXPECT_EQ(proxy.got, raw({1, 200}) + QByteArray(200, 'u') + raw({1, 0x2D}));
    proxy.got.clear();
    proxy.peer->write(raw({1, 1})); // refused
    try {
        waitFor(std::move(task));
        FAIL();
    } catch (const SocksError &e) {
        EXPECT_EQ(e.sentence(), "the proxy refused the username");
        EXPECT_EQ(e.code(), 0);
    }
}

TEST(SocksClient, RefusalsCarryTheirWords) {
    struct Case {
        // Answers the greeting and the connect request in a single write: the first two bytes
        // belong to the greeting, the rest to the request that follows it.
        QByteArray answer; // after the greeting
        const char *error;
        // The proxy's own reply code where it gave one, otherwise 0. A code without known words,
        // like 9, is shown as a number.
        int code;
    } cases[] = {
        {raw({5, 2}), "the proxy wants a way of signing in this doesn't have", 0},
        {raw({4, 0}), "not a SOCKS5 proxy", 0},
        {raw({5, 0, 5, 5, 0, 1}), "the proxy couldn't connect: connection refused", 5},
        {raw({5, 0, 5, 9, 0, 1}), "the proxy couldn't connect: error 9", 9},
        {raw({5, 0, 5, 0, 0, 2}), "the proxy's answer names no address", 0},
    };
    for (const Case &c : cases) {
        RawProxy proxy;
        auto task = socksConnect(proxy.port(), "h", 80, {});
        ASSERT_TRUE(proxy.gotAtLeast(3));
        proxy.peer->write(c.answer);
        try {
            waitFor(std::move(task));
            ADD_FAILURE() << c.error;
        } catch (const SocksError &e) {
            EXPECT_EQ(e.sentence(), c.error);
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

TEST(SocksClient, HostLimitsAndClosedProxy) {
    RawProxy proxy;
    // The longest name whose length still fits in one byte.
    const QString longest(255, 'a');
    auto ok = socksConnect(proxy.port(), longest, 80, {});
    ASSERT_TRUE(proxy.gotAtLeast(3));
    proxy.got.clear();
    proxy.peer->write(raw({5, 0}));
    // 262 bytes: five before the name, 255 of name, two of port. The proxy then closes without a
    // reply, which must end the wait with an error.
    ASSERT_TRUE(proxy.gotAtLeast(5 + 255 + 2));
    proxy.peer->close();
    try {
        waitFor(std::move(ok));
        FAIL();
    } catch (const SocksError &e) {
        EXPECT_EQ(e.sentence(), "the proxy closed the connection");
    }

    RawProxy other;
    try {
        waitFor(socksConnect(other.port(), QString(256, 'a'), 80, {}));
        FAIL();
    } catch (const SocksError &e) {
        EXPECT_TRUE(e.sentence().startsWith("a host name SOCKS can't carry: "));
    }
    // The condition never holds, so this simply pumps for 50 ms and gives any stray bytes time to
    // arrive before the check.
    pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(other.got.isEmpty()); // nothing was sent
}

TEST(SocksClient, HandshakeTimeOutOnTheClock) {
    RawProxy proxy;
    stelvane::FakeClock clock;
    SocksConnectOptions o;
    o.timeoutMs = 30000;
    auto task = socksConnect(proxy.port(), "h", 80, o);
    // The greeting shows that the handshake is under way before the time jumps. Moving the fake
    // clock by the full timeout saves waiting 30 real seconds.
    ASSERT_TRUE(proxy.gotAtLeast(3));
    clock.advance(30000);
    try {
        waitFor(std::move(task));
        FAIL();
    } catch (const SocksError &e) {
        EXPECT_EQ(e.sentence(), "no answer from the proxy in time");
        // The proxy sent nothing here, so this code comes from the client itself.
        EXPECT_EQ(e.code(), 6);
    }
}

// The server side against a hand-written client.
struct Served {
    QTcpServer server;
    QTcpSocket client;
    QByteArray answers;
    std::optional<SocksAsk> ask;
    QString error;
    std::unique_ptr<SocketBytes> bytes;
    DeviceStream *stream = nullptr;
    std::optional<QCoro::Task<void>> running;

    Served() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            stream = new DeviceStream(server.nextPendingConnection());
            bytes = std::make_unique<SocketBytes>(stream, 0);
            running = run();
        });
        QObject::connect(&client, &QTcpSocket::readyRead, [this] { answers += client.readAll(); });
        // Tests write right after construction; the socket buffers those bytes until the
        // connection stands.
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    }
    ~Served() { delete stream; }
    // Ends with either ask or error set, and done() waits for exactly that.
    QCoro::Task<void> run() {
        try {
            ask = co_await readSocksAsk(stream, bytes.get());
        } catch (const SocksError &e) {
            error = e.sentence();
        }
    }
    bool done() { return pumpUntil([&] { return ask || !error.isEmpty(); }); }
};

TEST(SocksServer, ReadsRequests) {
    {
        Served s;
        // Greeting, sign-in and request arrive together, so the reader must take only its share at
        // each step. The last two bytes are the port: 0x1E6B is 7787.
        s.client.write(raw({5, 2, 0, 2}) + raw({1, 3}) + "bob" + raw({1, '-'}) + raw({5, 1, 0, 1, 127, 0, 0, 1, 0x1E, 0x6B}));
        ASSERT_TRUE(s.done());
        ASSERT_TRUE(s.ask) << s.error.toStdString();
        EXPECT_EQ(s.ask->host, "127.0.0.1");
        EXPECT_EQ(s.ask->port, 7787);
        EXPECT_EQ(s.ask->user, "bob");
        pumpUntil([&] { return s.answers.size() >= 4; });
        // Method 2 is chosen although 0 was listed first, then 1, 0 accepts the username.
        EXPECT_EQ(s.answers.left(4), raw({5, 2, 1, 0}));
    }
    {
        Served s;
        QByteArray v6(16, 0);
        v6[15] = 1;
        s.client.write(raw({5, 1, 0}) + raw({5, 1, 0, 4}) + v6 + raw({0, 80}));
        ASSERT_TRUE(s.done());
        ASSERT_TRUE(s.ask);
        EXPECT_EQ(s.ask->host, "::1");
        // Without a sign-in the user is absent, not an empty name.
        EXPECT_FALSE(s.ask->user);
    }
}

TEST(SocksServer, Refusals) {
    struct Case {
        QByteArray sent;
        const char *error;
        // Only the end is compared, since the two request refusals come after the answer 5, 0 to
        // the greeting. Their codes are 7 for the command and 8 for the address type, followed by
        // a zero address and port.
        QByteArray answerTail;
    } cases[] = {
        {raw({5, 1, 1}), "no way of signing in in common", raw({5, 0xFF})},
        {raw({5, 1, 0, 5, 2, 0, 3}), "only CONNECT", raw({5, 7, 0, 1, 0, 0, 0, 0, 0, 0})},
        {raw({5, 1, 0, 5, 1, 0, 2}), "address type not supported", raw({5, 8, 0, 1, 0, 0, 0, 0, 0, 0})},
        {raw({4, 1, 0}), "not SOCKS5", QByteArray()},
    };
    for (const Case &c : cases) {
        Served s;
        s.client.write(c.sent);
        ASSERT_TRUE(s.done()) << c.error;
        EXPECT_EQ(s.error, c.error);
        // The error is known before the answer has crossed the socket, so the bytes get up to a
        // second to arrive.
        pumpUntil([&] { return s.answers.endsWith(c.answerTail); }, 1000);
        EXPECT_TRUE(s.answers.endsWith(c.answerTail)) << c.error;
    }
}

} // namespace
} // namespace quorvel
