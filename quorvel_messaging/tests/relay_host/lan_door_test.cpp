// The local-network door: how many connections it lets in, how long a silent
// one may wait, and the hosted relay's HTTP answers behind it.

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/relay_host/lan_door.h"
#include "quorvel_messaging/relay_host/relay_core.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/tests/relay_host/door_fixture.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_base/web/web_socket.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_crypto/net_crypto.h"

#include <QTcpSocket>

namespace quorvel::relay_host {
namespace {

using door_testing::DoorHost;
using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;
using stelvane::testing::waitFor;

// A door on a loopback listener whose taken connections are held open, as
// the HTTP server would hold them.
struct BareDoor {
    // Port 0 lets the system pick a free port, which clients then learn from the door. The default
    // rule accepts each local address, so tests of the counts are not disturbed by it.
    explicit BareDoor(LanDoor::Allow allow = [](const QHostAddress &) { return true; })
    {
        auto *tcp = new QTcpServer;
        tcp->listen(QHostAddress::LocalHost, 0);
        door = std::make_unique<LanDoor>(tcp, std::move(allow));
        // The slot uses holder as its context and parent, so a taken stream stays open after the
        // signal returns. Without a start the stream would not be served as the HTTP server would
        // serve it.
        QObject::connect(door.get(), &LanDoor::taken, &holder, [this](stelvane::web::WireStream *s) {
            s->setParent(&holder);
            s->start();
            streams << s;
        });
    }
    // A client connection from a loopback source address.
    QTcpSocket *connectFrom(const QString &source)
    {
        // The door counts by source address, and the 127.0.0.x addresses differ from each other
        // while staying on loopback. The bind must come before the connect, since the source is
        // fixed once connecting starts.
        auto *s = new QTcpSocket(&holder);
        s->bind(QHostAddress(source), 0);
        s->connectToHost(QHostAddress::LocalHost, door->port());
        clients << s;
        return s;
    }
    // A socket still connecting is in another state and does not read as closed. A connect that
    // failed outright would.
    static bool closed(QTcpSocket *s) { return s->state() == QAbstractSocket::UnconnectedState; }

    // Declared first and so destroyed last: the door goes while the sockets and streams parented
    // here still exist.
    QObject holder;
    std::unique_ptr<LanDoor> door;
    QList<QTcpSocket *> clients;
    // QPointer turns null when a stream is deleted elsewhere, so the list never holds a dangling
    // pointer.
    QList<QPointer<stelvane::web::WireStream>> streams;
};

TEST(LanDoorLimits, ClosesConnectionsBeyondEightFromOneAddressAndSixtyFourInAll)
{
    BareDoor d;
    QList<QTcpSocket *> first;
    for (int i = 0; i < 8; ++i)
        first << d.connectFrom(QStringLiteral("127.0.0.2"));
    // Connections are taken only while the event loop runs. Waiting for a count of 8 first makes
    // sure that the next one really is the ninth.
    ASSERT_TRUE(pumpUntil([&] { return d.door->countFrom(QStringLiteral("127.0.0.2")) == 8; }));
    QTcpSocket *ninth = d.connectFrom(QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(pumpUntil([&] { return BareDoor::closed(ninth); }));
    // Another address is not affected.
    QTcpSocket *other = d.connectFrom(QStringLiteral("127.0.0.3"));
    EXPECT_TRUE(pumpUntil([&] { return d.door->countFrom(QStringLiteral("127.0.0.3")) == 1; }));
    // The limit turns away the newcomer. It must not make room by closing one of the earlier
    // eight.
    for (QTcpSocket *s : first)
        EXPECT_FALSE(BareDoor::closed(s));
    EXPECT_FALSE(BareDoor::closed(other));

    // One of the eight going lowers the count: a new one is taken again.
    first.first()->disconnectFromHost();
    // The client's disconnect reaches the door later. Connecting before the count has dropped to 7
    // could make the new connection a ninth again and get it closed.
    ASSERT_TRUE(pumpUntil([&] { return d.door->countFrom(QStringLiteral("127.0.0.2")) == 7; }));
    d.connectFrom(QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(pumpUntil([&] { return d.door->countFrom(QStringLiteral("127.0.0.2")) == 8; }));

    // Fill to 64 from further addresses; the 65th is closed at once.
    for (int a = 4; d.door->openCount() < 64 && a < 20; ++a) {
        // The open count stands still until the loop is pumped, so i stands for the connections
        // just started. Nine are open at the start and each round adds 8, up to 57 after address
        // 9. Address 10 then adds only 7, because 57 + 7 is 64.
        for (int i = 0; i < 8 && d.door->openCount() + i < 64; ++i)
            d.connectFrom(QStringLiteral("127.0.0.%1").arg(a));
        // Still the count from before this round's connections: 57 + 8 would be 65, which min cuts
        // to 64.
        const int want = std::min(64, d.door->openCount() + 8);
        ASSERT_TRUE(pumpUntil([&] { return d.door->openCount() == want; }));
    }
    ASSERT_EQ(d.door->openCount(), 64);
    // This address has no connections of its own, so only the limit on the total can refuse it.
    QTcpSocket *beyond = d.connectFrom(QStringLiteral("127.0.0.30"));
    EXPECT_TRUE(pumpUntil([&] { return BareDoor::closed(beyond); }));
    // A refused connection leaves nothing behind in the per-address count.
    EXPECT_EQ(d.door->countFrom(QStringLiteral("127.0.0.30")), 0);

    // Closing clears both counts before it returns; the checks below do not pump the loop.
    d.door->close();
    EXPECT_EQ(d.door->openCount(), 0);
    EXPECT_EQ(d.door->countFrom(QStringLiteral("127.0.0.2")), 0);
}

TEST(LanDoorLimits, ASilentConnectionIsCutAfterFiveSecondsAndAPassedOneStays)
{
    // Made before the door and never passed to it, yet advancing this clock is what runs the
    // door's timers.
    stelvane::FakeClock clock;
    BareDoor d;
    QTcpSocket *silent = d.connectFrom(QStringLiteral("127.0.0.2"));
    QTcpSocket *talking = d.connectFrom(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(pumpUntil([&] { return d.door->openCount() == 2; }));
    // The client's local port is the port the door sees at the far end. Together with the address
    // it tells this connection from the silent one, which shares the address.
    EXPECT_TRUE(d.door->through(QStringLiteral("127.0.0.2"), talking->localPort()));
    // 4999 ms and then 1 ms more pin the cut to exactly five seconds. The check in between pumps
    // the loop, so a timer firing early would show.
    clock.advance(4999);
    EXPECT_TRUE(staysFalse([&] { return BareDoor::closed(silent); }));
    clock.advance(1);
    EXPECT_TRUE(pumpUntil([&] { return BareDoor::closed(silent); }));
    EXPECT_FALSE(BareDoor::closed(talking));
    // The cut connection also leaves the count, from 2 down to 1, and so frees its place.
    EXPECT_EQ(d.door->openCount(), 1);
}

TEST(LanDoorLimits, OnlyThreeConnectionsFromOneAddressPassTheirFirstRequest)
{
    stelvane::FakeClock clock;
    BareDoor d;
    QList<QTcpSocket *> s;
    for (int i = 0; i < 4; ++i)
        s << d.connectFrom(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(pumpUntil([&] { return d.door->openCount() == 4; }));
    const QString from = QStringLiteral("127.0.0.2");
    // Open and passed connections are counted apart: four are well within the eight that may be
    // open, but the fourth may not pass its first request.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(d.door->through(from, s[i]->localPort())) << i;
    EXPECT_FALSE(d.door->through(from, s[3]->localPort()));
    // A later request on a passed connection still goes through; one without
    // connection information always does.
    EXPECT_TRUE(d.door->through(from, s[0]->localPort()));
    EXPECT_TRUE(d.door->through(QString(), 0));
    // The refused one is left for the server to answer: no timer cuts it.
    clock.advance(5000);
    EXPECT_TRUE(staysFalse([&] { return BareDoor::closed(s[3]); }));
}

TEST(LanDoorLimits, ClosingSendsWhatWasSaidBeforeTheCut)
{
    BareDoor d;
    QTcpSocket *client = d.connectFrom(QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(pumpUntil([&] { return d.streams.size() == 1; }));
    // Said and closed in one go, before the loop's turn ends.
    d.streams.first()->write("last words");
    d.door->close();
    QByteArray got;
    // The text may arrive in pieces, so each turn adds what has come. The check that follows makes
    // sure the connection does end after the last bytes.
    EXPECT_TRUE(pumpUntil([&] {
        got += client->readAll();
        return got == "last words";
    })) << got.toStdString();
    EXPECT_TRUE(pumpUntil([&] { return BareDoor::closed(client); }));
}

TEST(LanDoorLimits, AConnectionOnARefusedLocalAddressIsClosedAtOnce)
{
    // The rule refuses each local address it is asked about. The client may still connect for a
    // moment, since the system completes the handshake before the door sees the connection.
    BareDoor d([](const QHostAddress &) { return false; });
    QTcpSocket *s = d.connectFrom(QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(pumpUntil([&] { return BareDoor::closed(s); }));
    EXPECT_EQ(d.door->openCount(), 0);
}

TEST(LanAddresses, OnlyPrivateIpv4AddressesOffMobileInterfacesCount)
{
    struct Case {
        const char *iface;
        const char *address;
        bool ok;
    };
    for (const Case c : {Case{"eth0", "10.0.0.5", true}, Case{"eth0", "172.16.0.1", true},
                         Case{"wlan0", "192.168.1.2", true}, Case{"eth0", "172.32.0.1", false},
                         Case{"eth0", "100.64.0.1", false}, Case{"eth0", "169.254.1.1", false},
                         Case{"lo", "127.0.0.1", false}, Case{"rmnet_data0", "10.0.0.5", false},
                         Case{"WWAN0", "192.168.1.2", false}, Case{"eth0", "fd12::1", false}})
        EXPECT_EQ(RelayHost::lanAddressOk(QString::fromLatin1(c.iface), QHostAddress(QString::fromLatin1(c.address))),
                  c.ok)
            << c.iface << " " << c.address;
}

QByteArray askRaw(quint16 port, const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    // The blocking wait works without the event loop, because the system completes the connect for
    // a listening socket before the server accepts it. A failed connect gives empty bytes, which
    // then fail the caller's checks.
    if (!s.waitForConnected(5000))
        return {};
    s.write(request);
    QByteArray got;
    // Three things end the read: the server closing, a bare double newline, or the closing word of
    // the plain page. HTTP's own blank line is "\r\n\r\n" and does not match the second, so
    // headers alone never end it. If none of them comes, the caller gets whatever had arrived when
    // the pumping gave up.
    pumpUntil([&] {
        got += s.readAll();
        return s.state() == QAbstractSocket::UnconnectedState || got.contains("\n\n") || got.endsWith("app\n");
    });
    return got;
}

TEST_F(DoorHost, TheDoorAnswersPlainRequestsAndTakesRelaySocketsOnHub)
{
    EXPECT_EQ(host->port(), port);
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up) << host->problem().value_or(QString()).toStdString();
    // Being up does not prove that the door is open: a relay whose port is taken is up too, but
    // with a problem set.
    EXPECT_EQ(host->problem(), std::nullopt);
    // The URL carries the listed network address, not the loopback address the requests below use.
    EXPECT_EQ(host->lanUrls(), QStringList{QStringLiteral("ws://192.168.1.2:%1/hub").arg(port)});

    // Without "Connection: close" the server may keep the connection open, so askRaw stops at the
    // page's last word.
    const QByteArray plain = askRaw(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(plain.startsWith("HTTP/1.1 200")) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith("\r\n\r\nQuorvel Messaging relay, hosted from an app\n")) << plain.toStdString();
    EXPECT_TRUE(plain.toLower().contains("content-type: text/plain"));

    // A complete WebSocket upgrade, so only the path can be the reason for the 404.
    const QByteArray elsewhere = askRaw(port, "GET /other HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\n"
                                              "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    EXPECT_TRUE(elsewhere.startsWith("HTTP/1.1 404")) << elsewhere.toStdString();

    // A WebSocket on /hub meets the relay: its hello says it is hosted.
    auto *ws = waitFor(stelvane::web::dialWebSocket(QUrl(QStringLiteral("ws://127.0.0.1:%1/hub").arg(port))));
    ASSERT_TRUE(ws);
    QString hello;
    QObject::connect(ws, &stelvane::web::WebSocket::textReceived, ws, [&](const QString &t) { hello = t; });
    // The client sends nothing first; the relay speaks as soon as the socket is open.
    ASSERT_TRUE(pumpUntil([&] { return !hello.isEmpty(); }));
    const auto said = stelvane::parseJson(hello.toUtf8());
    ASSERT_TRUE(said);
    EXPECT_TRUE((*said)["hello"].is_string());
    EXPECT_EQ((*said)["hosted"], true);
    // The dialled socket belongs to the test and goes before the relay is switched off.
    delete ws;

    // Stopping closes the door.
    waitFor(host->setOn(false));
    EXPECT_TRUE(host->lanUrls().isEmpty());
    QTcpSocket after;
    after.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(after.waitForConnected(2000));
}

TEST_F(DoorHost, ATakenPortLeavesTheRelayRunningWithTheProblemToChooseAnother)
{
    // Takes the port before the relay starts, and keeps it to the end of the test, so only a
    // change of port can open the door.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    EXPECT_EQ(host->problem(), QStringLiteral("Devices on this network can't reach it: port %1 is taken on this "
                                              "device. Choose another port.")
                                   .arg(port));
    EXPECT_TRUE(host->lanUrls().isEmpty());

    // A refused port comes back as a sentence and an accepted one as nullopt. 80 is below the
    // range and 65536 is one past its end.
    EXPECT_EQ(waitFor(host->setPort(80)), QStringLiteral("A port is a number from 1024 to 65535."));
    EXPECT_EQ(waitFor(host->setPort(65536)), QStringLiteral("A port is a number from 1024 to 65535."));
    const quint16 other = door_testing::freeLoopbackPort();
    EXPECT_EQ(waitFor(host->setPort(other)), std::nullopt);
    // The new port takes effect on the running relay: the problem clears and the door listens
    // there without a switch off and on.
    EXPECT_EQ(host->problem(), std::nullopt);
    EXPECT_EQ(host->port(), other);
    EXPECT_EQ(host->lanDoor()->port(), other);
    // The relay answers to its new address: a console signs in there.
    Tunnel way;
    // Declared after the tunnel, so it is destroyed before the tunnel the carrier refers to.
    QObject context;
    // The key is freshly made, so the relay has to let in an account it has never met.
    auto *carrier = new HubCarrier(std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate()),
                                   QStringLiteral("ws://127.0.0.1:%1/hub").arg(other), way, &context);
    waitFor(carrier->start());
    EXPECT_TRUE(pumpUntil([&] { return carrier->signedIn(); })) << carrier->lastError().value_or(QString()).toStdString();
    waitFor(carrier->stop());

    // Switched off, the door closes and the problem is gone; on, it opens again.
    waitFor(host->setLan(false));
    // Switching off removes the door object itself, so a pointer to it must not be kept across
    // setLan. The choice is stored as text in the settings.
    EXPECT_EQ(host->lanDoor(), nullptr);
    EXPECT_EQ(settings.value(QStringLiteral("relay_host_lan")), QStringLiteral("off"));
    waitFor(host->setLan(true));
    ASSERT_NE(host->lanDoor(), nullptr);
    // The chosen port outlives the switch, so the door does not fall back to the one that is
    // taken.
    EXPECT_EQ(host->lanDoor()->port(), other);
}

TEST_F(DoorHost, AnAddressFoundByTheRefreshIsAnsweredAtOnce)
{
    stelvane::FakeClock clock;
    // The door listens on every address; only loopback is used.
    lanBindTo = QHostAddress(QHostAddress::AnyIPv4);
    waitFor(host->setOn(true));
    ASSERT_EQ(host->state(), HostState::up);
    ASSERT_EQ(host->problem(), std::nullopt);
    ASSERT_EQ(host->lanUrls(), QStringList{QStringLiteral("ws://192.168.1.2:%1/hub").arg(port)});
    // Kept for comparison: a restart would give a new start time, and the refresh must not cause
    // one.
    const QDateTime since = *host->runningSince();
    // This device's address changes; the next refresh, within 30 seconds, sees it.
    lanListed = QStringList{QStringLiteral("127.0.0.2")};
    // 15 steps of 2000 ms make the 30 seconds within which a refresh must fall.
    for (int i = 0; i < 15; ++i)
        clock.advance(2000);
    const QString address = QStringLiteral("ws://127.0.0.2:%1/hub").arg(port);
    // The refresh that fired may still be finishing on a loaded machine.
    pumpUntil([&] { return host->lanUrls() == QStringList{address}; });
    ASSERT_EQ(host->lanUrls(), QStringList{address});
    EXPECT_EQ(host->runningSince(), since);
    // A console signs in under the new address without a restart.
    Tunnel way;
    QObject context;
    // Dials the new address itself, so signing in proves that the door answers there, not merely
    // that the listed URL changed.
    auto *carrier = new HubCarrier(std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate()),
                                   address, way, &context);
    waitFor(carrier->start());
    EXPECT_TRUE(pumpUntil([&] { return carrier->signedIn(); })) << carrier->lastError().value_or(QString()).toStdString();
    waitFor(carrier->stop());
}

TEST_F(DoorHost, APortSettingThatIsNoNumberReadsAsTheDefault)
{
    // "77a" must not be read as 77: text that is not wholly a number counts as no setting, the
    // same as the removed key below.
    settings[QStringLiteral("relay_host_port")] = QStringLiteral("77a");
    EXPECT_EQ(host->port(), 7787);
    settings.remove(QStringLiteral("relay_host_port"));
    EXPECT_EQ(host->port(), 7787);
}

} // namespace
} // namespace quorvel::relay_host

namespace quorvel::relay_host {
namespace {

// The hosted relay with a disk limit, which gives it its file service.
void hostWithFiles(RelayHost &host)
{
    // The relay is started first and given its limits while running, and it must still be up
    // afterwards. The ASSERT macros leave by a bare return, which is why this helper returns void.
    waitFor(host.setOn(true));
    HostLimits::Fields f;
    f.disk = 2000000000LL;
    ASSERT_EQ(waitFor(host.setLimits(HostLimits(f))), std::nullopt);
    ASSERT_EQ(host.state(), HostState::up);
}

// Requests under "/files" on the door are the file service's.
TEST_F(DoorHost, TheDoorPassesFilesRequestsToTheFileService)
{
    hostWithFiles(*host);
    // The JSON answer has none of the endings askRaw looks for, so the request asks the server to
    // close when done.
    const QByteArray info = askRaw(port, "GET /files HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(info.startsWith("HTTP/1.1 200")) << info.toStdString();
    // Skips the four bytes of the blank line after the headers, leaving only the body for the
    // parser.
    const auto said = stelvane::parseJson(info.mid(info.indexOf("\r\n\r\n") + 4));
    ASSERT_TRUE(said) << info.toStdString();
    EXPECT_EQ((*said)["files"], 1);
    // The id is well formed but names no space, and the JSON sentence shows that the file service
    // gave the 404, not the door.
    const QByteArray none = askRaw(port, "GET /files/0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                         "Connection: close\r\nAuthorization: Quorvel " + QByteArray(64, 'a') + "\r\n\r\n");
    EXPECT_TRUE(none.startsWith("HTTP/1.1 404")) << none.toStdString();
    EXPECT_TRUE(none.endsWith("{\"err\":\"No such space.\"}")) << none.toStdString();
}

// A files body sent in chunks, without a length, that runs past its route's
// limit is refused as the file service refuses: JSON with its sentence.
TEST_F(DoorHost, AFilesBodyInChunksPastItsLimitIsRefusedInTheServicesWords)
{
    hostWithFiles(*host);
    // 32769 is one byte more than the 32768 named in its own sentence, so the log case sits right
    // at the edge.
    const struct {
        const char *route;
        int size;
        const char *err;
    } cases[] = {
        {"/log", 32769, "An operation is at most 32768 bytes."},
        {"/blobs", 1025, "Too big."},
    };
    for (const auto &c : cases) {
        const QByteArray body(c.size, 'x');
        // A chunk starts with its size in hexadecimal, so 32769 goes out as 8001 and 1025 as 401,
        // and a chunk of size 0 ends the body. No length is announced, so the server finds the
        // excess only by counting what arrives.
        const QByteArray got = askRaw(
            port, "POST /files/0123456789abcdef0123456789abcdef" + QByteArray(c.route)
                      + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Quorvel " + QByteArray(64, 'a')
                      + "\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) + "\r\n" + body
                      + "\r\n0\r\n\r\n");
        EXPECT_TRUE(got.startsWith("HTTP/1.1 413")) << c.route << ": " << got.left(200).toStdString();
        EXPECT_TRUE(got.toLower().contains("content-type: application/json")) << c.route;
        const auto said = stelvane::parseJson(got.mid(got.indexOf("\r\n\r\n") + 4));
        ASSERT_TRUE(said) << c.route << ": " << got.left(300).toStdString();
        EXPECT_EQ(stelvane::jsonString(*said, "err").toStdString(), c.err) << c.route;
    }
}


// Only manage requests go to the app's side, which the relay's thread waits
// for; every other directory request of an account is answered by the relay.
TEST(HostedRelayDirectory, OnlyManageRequestsAreAskedOfTheAppsSide)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RelayCore core;
    CorePlan plan;
    plan.folder = dir.path();
    QStringList asked;
    // Notes each request that reaches the app's side and gives no answer, so any reply an account
    // hears to the others is the relay's own.
    plan.directory = [&asked](const stelvane::Json &message) -> std::optional<stelvane::Json> {
        asked << stelvane::toQString(message.value("dir", std::string()));
        return std::nullopt;
    };
    waitFor(core.start(plan));
    // Port 0 again leaves the choice to the system, and the door reports which port it got.
    const CoreDoor door = core.openDoor(0, QHostAddress::LocalHost, {});
    ASSERT_FALSE(door.problem) << door.problem->toStdString();

    Tunnel way;
    QObject context;
    auto *account = new HubCarrier(std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate()),
                                   QStringLiteral("ws://127.0.0.1:%1/hub").arg(door.port), way, &context);
    std::vector<stelvane::Json> heard;
    QObject::connect(account, &HubCarrier::handles, &context, [&](const stelvane::Json &m) { heard.push_back(m); });
    waitFor(account->start());
    ASSERT_TRUE(pumpUntil([&] { return account->signedIn(); }));

    // Four kinds of request that the relay must answer alone. The replies are checked by position
    // below, so they have to come back in the order sent.
    for (const char *request : {"acct-find", "word", "invites", "whois"})
        ASSERT_TRUE(account->sayHandles(stelvane::Json{{"dir", request}, {"name", "someone"}}));
    // Waiting for all four replies gives the empty list below its meaning: by then each request
    // has been dealt with.
    ASSERT_TRUE(pumpUntil([&] { return heard.size() == 4; }));
    EXPECT_EQ(heard[0], (stelvane::Json{{"dir", "err"}, {"about", "acct-find"}, {"err", "This server keeps no accounts."}}));
    EXPECT_EQ(heard[3]["err"], "This server keeps no handles.");
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u' ').toStdString();

    // Carries the relay's own id. The wait is for the recorded request rather than a reply, as the
    // callback returns none.
    ASSERT_TRUE(account->sayHandles(
        stelvane::Json{{"dir", "relay-manage"}, {"relay", stelvane::toStd(core.made().id)}, {"m", stelvane::Json::object()}}));
    ASSERT_TRUE(pumpUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("relay-manage")});
    // The callback holds a reference to the asked list, which is declared after the core and so
    // destroyed before it. Stopping here ends the relay while the list still exists.
    core.stop();
}

} // namespace
} // namespace quorvel::relay_host
