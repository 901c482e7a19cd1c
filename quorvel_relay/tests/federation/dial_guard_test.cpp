// The guard in front of the relay's own dials: address shapes, public
// addresses, the per-minute budget, checked look-ups and the strict opening
// handshake over an in-memory connection.

#include "quorvel_relay/federation/fed_dial.h"
#include "quorvel_relay/hub/hub_socket.h"
#include "quorvel_relay/hub/ws_hub_socket.h"
#include "quorvel_relay/wire_budget.h"
#include "quorvel_relay/ws_door.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/test_identity.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/memory_stream.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_base/web/web_socket.h"
#include "stelvane_base/web/ws_engine.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QRegularExpression>

namespace quorvel::relay::testing {
namespace {

using fed::DialGuard;
using fed::DialKind;
using stelvane::testing::waitFor;
using stelvane::web::MemoryStream;
using stelvane::web::WebSocket;

// The shape test needs no look-up: it judges the text of an address and gives a sentence for a
// refusal or nullopt for a pass.
TEST(DialGuardTest, ShapesOfAddresses)
{
    const DialGuard guard;
    const QString notHub = QStringLiteral("not a hub's address");
    const struct {
        const char *address;
        // An empty optional means that the address passes. The table keeps three refusals apart: a
        // wrong scheme, a wrong port, and a text that does not have the form of a hub's address.
        std::optional<QString> problem;
    } cases[] = {
        {"wss://1.2.3.4:443/hub", std::nullopt},
        {"wss://1.2.3.4/relay/hub", std::nullopt},
        {"wss://relay.example/hub", std::nullopt},
        {"wss://1.2.3.4:8443/hub", QStringLiteral("port 8443 is not dialled")},
        {"wss://1.2.3.4/hub?x", notHub},
        {"wss://1.2.3.4/hub?", notHub},
        {"wss://1.2.3.4/hub#x", notHub},
        {"wss://me@1.2.3.4/hub", notHub},
        {"wss://1.2.3.4/hubs", notHub},
        {"wss:///hub", notHub},
        {"ws://1.2.3.4/hub", QStringLiteral("only wss:// is dialled")},
        {"https://1.2.3.4/hub", QStringLiteral("only wss:// is dialled")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guard.shape(QString::fromLatin1(c.address)), c.problem) << c.address;
    // 200 characters pass, 201 do not.
    const QString head = QStringLiteral("wss://relay.example/");
    // The head has 20 characters and "/hub" has 4, so 200 - 20 - 4 = 176 letters fill the path up
    // to exactly 200.
    const QString fits = head + QString(200 - head.size() - 4, QLatin1Char('a')) + QStringLiteral("/hub");
    ASSERT_EQ(fits.size(), 200);
    EXPECT_EQ(guard.shape(fits), std::nullopt);
    // One more letter after the head makes 201 characters and changes nothing else, so the length
    // alone causes this refusal.
    EXPECT_EQ(guard.shape(head + QLatin1Char('b') + fits.mid(head.size())), notHub);
}

TEST(DialGuardTest, PublicAddresses)
{
    const struct {
        const char *address;
        bool isPublic;
    } cases[] = {
        {"1.2.3.4", true},        {"8.8.8.8", true},         {"0.1.2.3", false},
        {"10.0.0.1", false},      {"127.0.0.1", false},      {"224.0.0.1", false},
        {"255.255.255.255", false}, {"100.64.0.1", false},   {"100.128.0.1", true},
        {"169.254.1.1", false},   {"172.16.0.1", false},     {"172.31.255.255", false},
        {"172.32.0.1", true},     {"192.168.1.1", false},    {"192.0.0.9", false},
        {"192.0.2.1", false},     {"192.88.99.1", false},    {"198.18.0.1", false},
        {"198.19.255.1", false},  {"198.20.0.1", true},      {"198.51.100.1", false},
        {"203.0.113.1", false},   {"::ffff:10.0.0.1", false}, {"::ffff:1.2.3.4", true},
        {"64:ff9b::a00:1", false}, {"64:ff9b::102:304", true}, {"2002:a00:1::", false},
        {"2002:102:304::", true}, {"2001:db8::1", false},    {"2001::1", false},
        {"2001:1ff::1", false},   {"2001:200::1", true},     {"fc00::1", false},
        {"fe80::1", false},       {"::1", false},            {"2400::1", true},
        {"3fff::1", true},        {"4000::1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DialGuard::isPublic(QHostAddress(QString::fromLatin1(c.address))), c.isPublic) << c.address;
    // A default-made QHostAddress is null, which is also what a text that does not parse gives, so
    // it must count as not public.
    EXPECT_FALSE(DialGuard::isPublic(QHostAddress()));
}

// The budget is a sliding minute, not one that restarts on a fixed beat: a dial frees its place
// 60000 ms after it was made.
TEST(DialGuardTest, ThirtyDialsAMinuteForEachOfTheFirstKinds)
{
    DialGuard guard;
    const qint64 t0 = 1'000'000;
    // The thirty dials lie one second apart, from t0 to t0 + 29000, so their places come free one
    // by one later on.
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(guard.take(DialKind::own, t0 + i * 1000)) << i;
    EXPECT_FALSE(guard.take(DialKind::own, t0 + 59999));
    // The refused take counted nothing, and the other kind has its own 30.
    EXPECT_TRUE(guard.take(DialKind::retry, t0 + 59999));
    // The dial made at t0 is now exactly 60000 ms old and no longer counts, which leaves 29 and
    // room for this one.
    EXPECT_TRUE(guard.take(DialKind::own, t0 + 60000));
    // Full again: the dials from t0 + 1000 to t0 + 29000 are 29, and the one just made is the
    // thirtieth.
    EXPECT_FALSE(guard.take(DialKind::own, t0 + 60001));
    // The dial of t0 + 1000 has run out by now, so one place is free.
    EXPECT_TRUE(guard.take(DialKind::own, t0 + 61000));
}

// Runs the full check with a look-up the test controls. Names handed to that look-up are noted, so
// a test can also prove that none took place.
class DialGuardCheckTest : public ::testing::Test {
protected:
    static QList<QHostAddress> ips(std::initializer_list<const char *> texts)
    {
        QList<QHostAddress> out;
        for (const char *t : texts)
            out.push_back(QHostAddress(QString::fromLatin1(t)));
        return out;
    }
    void answerWith(QList<QHostAddress> found)
    {
        // The coroutine reads this and found through the lambda object, so that object has to live
        // until the call has ended. The body never suspends, which keeps that time short.
        guard.setLookup([this, found](QString host) -> QCoro::Task<QList<QHostAddress>> {
            looked.push_back(host);
            co_return found;
        });
    }
    // Waits until the check has finished, so it suits look-ups that end by themselves. A look-up
    // that hangs needs the hand-driven form used further down.
    DialGuard::Checked check(const char *address) { return waitFor(guard.check(QString::fromLatin1(address))); }

    DialGuard guard;
    QStringList looked;
};

TEST_F(DialGuardCheckTest, NamesAndLiterals)
{
    answerWith(ips({"1.2.3.4", "2400::1"}));
    auto good = check("wss://relay.example/hub");
    EXPECT_EQ(good.problem, std::nullopt);
    // Found addresses are handed on in the order of the look-up, and the dial later tries them in
    // that order.
    EXPECT_EQ(good.addresses, ips({"1.2.3.4", "2400::1"}));
    // The look-up ran once and got the bare host, without scheme or path.
    EXPECT_EQ(looked, QStringList{QStringLiteral("relay.example")});

    // One private address among public ones refuses the whole name.
    answerWith(ips({"1.2.3.4", "192.168.0.9"}));
    EXPECT_EQ(check("wss://relay.example/hub").problem, QStringLiteral("not a public address"));
    // An empty answer is not an empty success: with no address to dial it counts as a failed
    // look-up.
    answerWith({});
    EXPECT_EQ(check("wss://relay.example/hub").problem, QStringLiteral("the name could not be looked up"));

    // Literals are never looked up; an IPv4 literal reads exactly as its bytes.
    looked.clear();
    EXPECT_EQ(check("wss://1.2.3.4/hub").addresses, ips({"1.2.3.4"}));
    // The brackets belong to the URL and are gone from the address that comes out.
    EXPECT_EQ(check("wss://[2400::1]/hub").addresses, ips({"2400::1"}));
    EXPECT_EQ(check("wss://[::ffff:10.0.0.1]/hub").problem, QStringLiteral("not a public address"));
    EXPECT_EQ(check("wss://127.0.0.1/hub").problem, QStringLiteral("not a public address"));
    for (const char *loose : {"wss://01.2.3.4/hub", "wss://1.2.3/hub", "wss://0x7f.0.0.1/hub", "wss://16909060/hub"})
        EXPECT_EQ(check(loose).problem, QStringLiteral("not a public address")) << loose;
    EXPECT_TRUE(looked.isEmpty());
    // The check applies the shape rules as well, so a forbidden port gives the same kind of
    // sentence as the shape test does.
    EXPECT_EQ(check("wss://ws.example:80/hub").problem, QStringLiteral("port 80 is not dialled"));
}

TEST_F(DialGuardCheckTest, AFailedOrSlowLookUpIsRefused)
{
    guard.setLookup([](QString) -> QCoro::Task<QList<QHostAddress>> {
        // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
        // error therefore travels inside the task to whoever awaits it, instead of leaving the
        // call itself.
        throw stelvane::web::WebError(QStringLiteral("no such host"));
        co_return {};
    });
    EXPECT_EQ(check("wss://relay.example/hub").problem, QStringLiteral("the name could not be looked up"));

    // Time stands still from here on unless the test advances it, so the limit of 5000 ms can be
    // tested to the millisecond.
    stelvane::FakeClock clock;
    // The latch is shared between the test and the look-up, so it lives as long as either of them
    // needs it.
    auto never = std::make_shared<stelvane::web::Latch>();
    guard.setLookup([never](QString) -> QCoro::Task<QList<QHostAddress>> {
        auto waiting = never->wait();
        co_await std::move(waiting);
        co_return QList<QHostAddress>{QHostAddress(QStringLiteral("1.2.3.4"))};
    });
    std::optional<DialGuard::Checked> result;
    // The check is started by hand because waiting for it here would block before the clock could
    // be moved. The lambda works on result by reference, so both must outlive the running task.
    auto run = [&]() -> QCoro::Task<void> {
        auto checking = guard.check(QStringLiteral("wss://relay.example/hub"));
        result = co_await std::move(checking);
    };
    auto running = run();
    clock.advance(4999);
    // Gives a check that ended too early the chance to show itself before the next line looks for
    // a result.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    // The last millisecond makes it 5000 in all, and the check gives up although the look-up is
    // still waiting.
    clock.advance(1);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->problem, QStringLiteral("the name could not be looked up"));
    // Lets a look-up that still waits on the latch run to its end while the fixture exists.
    never->wake();
    QCoreApplication::processEvents();
}

TEST_F(DialGuardCheckTest, TheDialTriesTheFirstThreeAddressesInOrder)
{
    answerWith(ips({"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4"}));
    QStringList tried;
    guard.setConnect([&tried](QString, QHostAddress ip) -> QCoro::Task<HubSocket *> {
        // Noted before the throw, so the list shows each attempt although all of them fail.
        tried.push_back(ip.toString());
        throw stelvane::web::WebError(QStringLiteral("refused at ") + ip.toString());
        co_return nullptr;
    });
    try {
        waitFor(guard.dial(QStringLiteral("wss://relay.example/hub"), nullptr));
        ADD_FAILURE() << "the dial should fail";
    } catch (const stelvane::web::WebError &e) {
        // The error of the last attempt is the one the caller sees. The fourth address is left
        // alone even though the first three failed.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("refused at 3.3.3.3"));
    }
    EXPECT_EQ(tried, (QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3"}));

    tried.clear();
    answerWith(ips({"1.2.3.4", "10.0.0.1"}));
    EXPECT_THROW(waitFor(guard.dial(QStringLiteral("wss://relay.example/hub"), nullptr)), fed::DialRefused);
    EXPECT_TRUE(tried.isEmpty());
}

// The handshake against a server the test speaks for.
class DialHandshakeTest : public ::testing::Test {
public:
    // The members are public because the answers in the table of StrictAnswers reach them through
    // a reference to this class, which protected access would not allow.
    void SetUp() override
    {
        auto [a, b] = MemoryStream::pair();
        client = a;
        server = b;
        connect();
    }
    // A server that is already gone reads as null here, and deleting null does nothing.
    void TearDown() override { delete server.data(); }
    void connect()
    {
        // The slot is connected before the stream starts, since bytes announced earlier would be
        // lost to the collected request.
        QObject::connect(server, &MemoryStream::received, server, [this](const QByteArray &b) { request += b; });
        server->start();
    }
    // The key the client sent, once its request is in.
    QByteArray key()
    {
        // The blank line ends the request head, so the key is complete once it is there. This is
        // an EXPECT because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return request.contains("\r\n\r\n"); }));
        static const QRegularExpression k(QStringLiteral("Sec-WebSocket-Key: ([^\r]+)\r\n"));
        return k.match(QString::fromLatin1(request)).captured(1).toLatin1();
    }
    // Waits for the client's key, so it has to be called after the dial has begun, as the answer
    // callbacks do. Extra header lines bring their own line ends and go in before the blank line.
    QByteArray goodHead(const QByteArray &extra = {})
    {
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
             + acceptOf(QString::fromLatin1(key())).toLatin1() + "\r\n" + extra + "\r\n";
    }
    // Runs the handshake with the answer; the refusal's sentence, or none.
    std::optional<QString> refusalFor(const std::function<QByteArray()> &answer, const char *url = "wss://1.2.3.4/hub")
    {
        std::optional<QString> refusal;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                auto opening = dialGuarded(client, QUrl(QString::fromLatin1(url)));
                socket = co_await std::move(opening);
                // Connected in the same step that receives the socket, so a frame that arrived
                // together with the head still finds its listener.
                QObject::connect(socket, &WebSocket::textReceived, socket, [this](const QString &t) { texts.push_back(t); });
            } catch (const WsRefused &e) {
                refusal = QString::fromUtf8(e.what());
            }
        };
        // A QCoro task runs at once up to its first suspension, so the dial is under way before
        // the answer is asked for.
        auto running = run();
        // An empty answer means that there is nothing left to write, as when the callback has
        // already closed the stream itself.
        const QByteArray said = answer();
        if (!said.isEmpty())
            server->write(said);
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return running.isReady(); }));
        return refusal;
    }

    // A QPointer turns null when its object is deleted, which is how the tests notice that a
    // refused connection was let go of.
    QPointer<MemoryStream> client, server;
    QByteArray request;
    // Stays null unless a handshake succeeds. A test that gets a socket deletes it itself.
    WebSocket *socket = nullptr;
    QStringList texts;
};

TEST_F(DialHandshakeTest, TheRequestIsExactlyTheFiveHeaders)
{
    EXPECT_EQ(dialRequest(QUrl("wss://1.2.3.4/hub"), "KEY"),
              "GET /hub HTTP/1.1\r\nHost: 1.2.3.4\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: KEY\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // The Host header names a port when it is not the scheme's usual one: 444 stays, while 80 goes
    // for ws.
    EXPECT_TRUE(dialRequest(QUrl("wss://1.2.3.4:444/hub"), "K").contains("\r\nHost: 1.2.3.4:444\r\n"));
    EXPECT_TRUE(dialRequest(QUrl("wss://[2400::1]/hub"), "K").contains("\r\nHost: [2400::1]\r\n"));
    // An empty path is sent as "/". Building the request does not apply the guard's address rules,
    // so ws and a query are taken here.
    EXPECT_TRUE(dialRequest(QUrl("ws://a.example"), "K").startsWith("GET / HTTP/1.1\r\nHost: a.example\r\n"));
    EXPECT_TRUE(dialRequest(QUrl("ws://a.example:80/x?y=1"), "K").startsWith("GET /x?y=1 HTTP/1.1\r\nHost: a.example\r\n"));
}

TEST_F(DialHandshakeTest, AHeadAndItsFirstFrameInOneChunk)
{
    // A status line without a reason phrase is taken too.
    const auto refusal = refusalFor([&] {
        QByteArray head = goodHead();
        // In the frame that follows, 0x81 marks a final text frame and 0x02 is the length of "hi"
        // with the mask bit clear. The escape \x02 ends where it should because h is not a hex
        // digit; a payload that began with a letter from a to f would be swallowed by it.
        head.replace("101 Switching Protocols", "101");
        // An unmasked server text frame "hi".
        return head + QByteArray("\x81\x02hi", 4);
    });
    ASSERT_EQ(refusal, std::nullopt);
    ASSERT_NE(socket, nullptr);
    EXPECT_TRUE(request.startsWith("GET /hub HTTP/1.1\r\nHost: 1.2.3.4\r\n"));
    // The dialled socket is tied to a byte budget although the call named none.
    EXPECT_NE(wireHoldOf(socket), nullptr);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !texts.isEmpty(); }));
    EXPECT_EQ(texts, QStringList{QStringLiteral("hi")});
    delete socket;
}

TEST_F(DialHandshakeTest, StrictAnswers)
{
    const struct {
        const char *name;
        // The answers get the fixture as an argument. Those that do not build on goodHead() call
        // key() first, so nothing is said before the request is in. The "keep-alive , Upgrade" row
        // also shows that a list in Connection is accepted, because it is refused just for its
        // extension.
        std::function<QByteArray(DialHandshakeTest &)> answer;
        const char *sentence;
    } cases[] = {
        {"http/1.0", [](DialHandshakeTest &t) { QByteArray h = t.goodHead(); return h.replace("HTTP/1.1", "HTTP/1.0"); },
         "answered with no status, not 101"},
        {"403", [](DialHandshakeTest &t) { t.key(); return QByteArray("HTTP/1.1 403 Forbidden\r\n\r\n"); },
         "answered 403, not 101"},
        {"two upgrades", [](DialHandshakeTest &t) { return t.goodHead("Upgrade: websocket\r\n"); },
         "not upgraded to a WebSocket"},
        {"no connection", [](DialHandshakeTest &t) { QByteArray h = t.goodHead(); return h.replace("Connection: Upgrade", "Connection: close"); },
         "not upgraded to a WebSocket"},
        {"keep-alive, upgrade", [](DialHandshakeTest &t) { QByteArray h = t.goodHead("Sec-WebSocket-Extensions: x\r\n"); return h.replace("Connection: Upgrade", "Connection: keep-alive , Upgrade"); },
         "an extension nobody asked for"},
        {"accept", [](DialHandshakeTest &t) { t.key(); return QByteArray("HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: nope\r\n\r\n"); },
         "an accept that is not the key's"},
        {"protocol", [](DialHandshakeTest &t) { return t.goodHead("Sec-WebSocket-Protocol: chat\r\n"); },
         "a protocol nobody asked for"},
        {"no name", [](DialHandshakeTest &t) { return t.goodHead(": x\r\n"); }, "a header that is not one"},
        {"too long", [](DialHandshakeTest &t) { t.key(); return QByteArray("HTTP/1.1 101 OK\r\nX: ") + QByteArray(8200, 'a'); },
         "an answer too long to be a handshake's"},
        {"closed", [](DialHandshakeTest &t) { t.key(); t.server->write("HTTP/1.1 101 OK\r\n"); t.server->finish(); return QByteArray(); },
         "closed before it answered"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delete server.data();
        auto [a, b] = MemoryStream::pair();
        client = a;
        server = b;
        // Without this, key() would find the previous request at once and give its old key, so the
        // accept would not match the new one.
        request.clear();
        connect();
        EXPECT_EQ(refusalFor([&] { return c.answer(*this); }), QString::fromLatin1(c.sentence));
        // The refused connection is let go of.
        EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !client; }));
    }
}

// An answer that never comes ends the handshake at its deadline with the
// time-out error of any dial, not with one of the handshake's refusals.
TEST_F(DialHandshakeTest, AnAnswerThatNeverComesTimesOut)
{
    bool refused = false;
    std::optional<QString> error;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            // No fake clock is used here, so the 50 ms deadline passes in real time while the test
            // pumps events.
            auto opening = dialGuarded(client, QUrl(QStringLiteral("wss://1.2.3.4/hub")), 50);
            socket = co_await std::move(opening);
        } catch (const WsRefused &) {
            refused = true;
        } catch (const stelvane::web::WebError &e) {
            error = QString::fromUtf8(e.what());
        }
    };
    auto running = run();
    key(); // the request went out; nothing answers it
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return running.isReady(); }));
    EXPECT_FALSE(refused);
    EXPECT_EQ(error, QStringLiteral("The server took too long to answer."));
    // The socket is assigned when the handshake returns one, so a null pointer shows that nothing
    // half open was handed out.
    EXPECT_EQ(socket, nullptr);
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !client; }));
}

// A plain door on loopback, dialled under the rules for relays that run
// side by side on one machine.
struct DialGuardPlainDoor {
    QTcpServer tcp;
    stelvane::web::HttpServer http;

    DialGuardPlainDoor()
    {
        QObject::connect(&tcp, &QTcpServer::pendingConnectionAvailable, [this] {
            // Takes whatever is queued, so one signal is enough even if several connections are
            // waiting.
            while (QTcpSocket *s = tcp.nextPendingConnection())
                http.adopt(s);
        });
        QObject::connect(&http, &stelvane::web::HttpServer::request,
                         [this](stelvane::web::HttpExchange *ex) { stelvane::web::acceptWebSocket(ex, {}, &http); });
        // No port is given, so the system picks a free one and tests do not clash. The address is
        // therefore read from the server after it listens.
        EXPECT_TRUE(tcp.listen(QHostAddress::LocalHost));
    }
    QString at() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(tcp.serverPort()); }
};

// Every link the guard dials books its bytes on one budget, made with the
// defaults and without traffic pacing: the bytes held for all dialled links
// together are bounded, not those of each link alone.
TEST(DialGuardBudgetTest, EveryDialledLinkBooksOnOneBudget)
{
    DialGuardPlainDoor door;
    fed::DialRules rules;
    // Without this rule the door's address would be refused for its scheme, its port and its
    // loopback address alike.
    rules.sameMachine = true;
    DialGuard guard(rules);
    QObject owner;
    std::vector<WireBudget *> budgets;
    for (int i = 0; i < 2; ++i) {
        // The cast gets from the general hub socket to the WebSocket inside it, which carries the
        // hold.
        auto *socket = qobject_cast<WebSocketHubSocket *>(waitFor(guard.dial(door.at(), &owner)));
        ASSERT_NE(socket, nullptr);
        WireHold *hold = wireHoldOf(socket->webSocket());
        ASSERT_NE(hold, nullptr);
        budgets.push_back(hold->budget);
    }
    EXPECT_EQ(budgets[0], budgets[1]);
    // It is the guard's own budget, not one that the two links happen to share between themselves.
    EXPECT_EQ(budgets[0], guard.budget().get());
    EXPECT_EQ(budgets[0]->traffic(), nullptr);
}

// A TLS door on loopback for "relay.test" that echoes WebSocket texts.
struct DialGuardTlsDoor {
    const stelvane::testing::TestIdentity id =
        stelvane::testing::makeTestIdentity(QStringLiteral("IP:127.0.0.1,DNS:relay.test"));
    QSslServer tls;
    stelvane::web::HttpServer http;

    DialGuardTlsDoor()
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(id.certificate);
        conf.setPrivateKey(id.key);
        // This concerns just the door, which asks its clients for no certificate. The dialling
        // side still checks the door.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls.setSslConfiguration(conf);
        QObject::connect(&tls, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket *s = tls.nextPendingConnection())
                http.adopt(s);
        });
        QObject::connect(&http, &stelvane::web::HttpServer::request, [this](stelvane::web::HttpExchange *ex) {
            // The upgrade may fail and give null, so the echo is connected only for a real socket.
            if (WebSocket *ws = stelvane::web::acceptWebSocket(ex, {}, &http))
                QObject::connect(ws, &WebSocket::textReceived, ws, [ws](const QString &t) { ws->sendText(t); });
        });
        EXPECT_TRUE(tls.listen(QHostAddress::LocalHost));
    }
    QString at(const char *host) const { return QStringLiteral("wss://%1:%2/hub").arg(host).arg(tls.serverPort()); }
    QSslConfiguration trust() const
    {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        // Replaces the system's authorities, so with this configuration the door's certificate is
        // the one authority left.
        c.setCaCertificates({id.certificate});
        return c;
    }
};

TEST(DialGuardTlsTest, APinnedConnectionChecksTheNameItDialled)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    DialGuardTlsDoor door;
    const QHostAddress loopback = QHostAddress::LocalHost;
    // The address is passed in beside the URL, so relay.test needs no entry in any name service.
    // The name still serves for the certificate check.
    HubSocket *socket = waitFor(fed::connectPinned(door.at("relay.test"), loopback, door.trust()));
    ASSERT_NE(socket, nullptr);
    // Takes ownership at once, so the link is closed even if a later check ends the test early.
    std::unique_ptr<HubSocket> owned(socket);
    EXPECT_TRUE(socket->isOpen());
    QStringList texts;
    QObject::connect(socket, &HubSocket::textReceived, socket, [&](const QString &t) { texts.push_back(t); });
    socket->addText(QStringLiteral("over a pinned link"));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return !texts.isEmpty(); }));
    EXPECT_EQ(texts, QStringList{QStringLiteral("over a pinned link")});

    // The same address under another name, or without the authority, is refused.
    EXPECT_THROW(waitFor(fed::connectPinned(door.at("other.test"), loopback, door.trust())), stelvane::web::WebError);
    // The name is right this time, but the default authorities do not know the test's certificate.
    EXPECT_THROW(waitFor(fed::connectPinned(door.at("relay.test"), loopback)), stelvane::web::WebError);
}

} // namespace
} // namespace quorvel::relay::testing
