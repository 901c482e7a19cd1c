#include "quorvel_messaging/net/tunnel.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/socks5.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <deque>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::web::DeviceStream;
using stelvane::web::WireStream;


class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override { t.reset(); }
    void TearDown() override { t.reset(); }
    Tunnel t;
};

TEST(TunnelRules, LocalHosts) {
    for (const char *h : {"localhost", "a.localhost", "printer.local", "127.0.0.1", "[fd12::1]", "fe80::1", "100.127.0.1",
                          "172.31.255.255", "10.1.2.3", "192.168.1.20", "::1"})
        EXPECT_TRUE(Tunnel::isLocal(h)) << h;
    for (const char *h : {"100.128.0.1", "172.32.0.1", "fec0::1", "example.org", "8.8.8.8"})
        EXPECT_FALSE(Tunnel::isLocal(h)) << h;
}

TEST(TunnelRules, PortsHopsAndOnionStore) {
    EXPECT_EQ(Tunnel::portOf(QUrl("wss://h/hub")), 443);
    EXPECT_EQ(Tunnel::portOf(QUrl("ws://h/hub")), 80);
    EXPECT_EQ(Tunnel::portOf(QUrl("https://h:8443/")), 8443);
    EXPECT_EQ(Tunnel::hopAddress(" HTTPS://Relay.Example.org:443/path "), "relay.example.org");
    EXPECT_EQ(Tunnel::hopAddress("Relay.Example.org:8443"), "relay.example.org:8443");
    EXPECT_FALSE(Tunnel::hopAddress("  "));
    EXPECT_EQ(Tunnel::readOnions(R"({"a":"x","b":3})").size(), 1);
    EXPECT_TRUE(Tunnel::readOnions("[1]").isEmpty());
    EXPECT_TRUE(Tunnel::readOnions("{bad").isEmpty());
}

TEST_F(TunnelTest, WhatEachWayCarries) {
    EXPECT_FALSE(t.carries("example.org"));
    EXPECT_EQ(t.dialWithin("abc.onion"), 130000);
    t.setRunning(TunnelWay::tor, 9050);
    EXPECT_TRUE(t.carries("Example.org"));
    EXPECT_FALSE(t.carries("192.168.1.20"));
    EXPECT_EQ(t.dialWithin("example.org"), 130000);
    EXPECT_EQ(t.dialWithin("printer.local"), 10000);
    t.setRunning(TunnelWay::hop, 9051, {"other.example"});
    EXPECT_TRUE(t.carries(t.relayHost()));
    EXPECT_TRUE(t.carries("other.example"));
    EXPECT_FALSE(t.carries("third.example"));
}

TEST_F(TunnelTest, OnionsAreLearntOnceAndStored) {
    AppState state;
    waitFor(t.useForApp(&state));
    const QString onion = QString(56, 'a') + ".onion";
    t.learnOnion("Relay.Example", onion.toUpper()); // capitals are ignored
    EXPECT_TRUE(t.onions().isEmpty());
    t.learnOnion("Relay.Example", onion);
    t.learnOnion("x.onion", onion);
    EXPECT_EQ(t.onions().value("relay.example"), onion);
    EXPECT_EQ(t.onions().size(), 1);
    EXPECT_EQ(Tunnel::readOnions(state.choice("net_onions", "")).value("relay.example"), onion);
}

TEST_F(TunnelTest, StoredTorWithoutAnEngine) {
    AppState state;
    state.keep("net_tunnel", "tor");
    waitFor(t.useForApp(&state));
    EXPECT_TRUE(t.isApplied());
    EXPECT_EQ(t.way(), TunnelWay::tor);
    EXPECT_EQ(t.problem(), "Tor isn't in this build of Stelvane.");
    EXPECT_FALSE(t.ready());
    EXPECT_EQ(state.choice("net_tunnel", ""), "tor");
    EXPECT_EQ(waitFor(t.choose(TunnelWay::tor, std::nullopt)), "Tor isn't in this build of Stelvane.");

    t.reset();
    AppState hop;
    hop.keep("net_tunnel", "hop");
    hop.keep("net_hop", "hop.example");
    waitFor(t.useForApp(&hop));
    EXPECT_EQ(t.problem(), "The hop bridge isn't in this build of Stelvane.");
    EXPECT_FALSE(t.ready());
}

TEST_F(TunnelTest, FirstLaunchLeavesTheWayOff) {
    int opened = 0;
    t.openTor = [&]() -> std::unique_ptr<TorEngine> {
        ++opened;
        return nullptr;
    };
    AppState state;
    waitFor(t.useForApp(&state));
    EXPECT_TRUE(t.isApplied());
    EXPECT_EQ(t.way(), TunnelWay::off);
    EXPECT_FALSE(t.ready());
    EXPECT_EQ(opened, 0);
}

// Answers GET /hop on loopback, one queued answer a request (the last repeats).
struct HopDoor {
    stelvane::web::HttpServer server;
    std::deque<stelvane::web::HttpResponse> answers;
    QStringList asked;
    HopDoor() {
        server.listen();
        QObject::connect(&server, &stelvane::web::HttpServer::request, &server,
                         [this](stelvane::web::HttpExchange *x) {
                             asked.append(x->request().path());
                             x->respond(answers.front());
                             if (answers.size() > 1)
                                 answers.pop_front();
                         });
    }
    void answer(int status, const QByteArray &json) { answers = {stelvane::web::HttpResponse::json(status, json)}; }
    QString address() const { return QString("127.0.0.1:%1").arg(server.port()); }
};

struct FakeBridge : HopBridge {
    bool *closed;
    bool twoHops = false;
    std::optional<QString> trouble;
    explicit FakeBridge(bool *closed) : closed(closed) {}
    quint16 port() const override { return 4321; }
    std::optional<QString> problem() const override { return trouble; }
    void setTwoHops(bool on) override { twoHops = on; }
    QCoro::Task<void> close() override {
        *closed = true;
        co_return;
    }
};

TEST_F(TunnelTest, AHopIsAskedStoredAndCarried) {
    HopDoor door;
    door.answer(200, R"({"hop":true,"to":["Relay.Example",3]})");
    door.answers.push_back(
        stelvane::web::HttpResponse::json(200, R"({"hop":true,"to":["relay.example","More.Example"]})"));
    AppState state;
    state.keep("net_hub", "wss://relay.example/hub");
    waitFor(t.useForApp(&state));
    int hooks = 0;
    t.wayChanged = [&]() -> QCoro::Task<void> {
        ++hooks;
        co_return;
    };
    bool closed = false;
    FakeBridge *bridge = nullptr;
    QString openedFor;
    bool plain = false;
    t.openBridge = [&](QString hop, bool isPlain) -> std::unique_ptr<HopBridge> {
        openedFor = hop;
        plain = isPlain;
        auto b = std::make_unique<FakeBridge>(&closed);
        bridge = b.get();
        return b;
    };

    EXPECT_EQ(waitFor(t.choose(TunnelWay::hop, "HTTP://" + door.address() + "/Some/Path?x=1")), std::nullopt);
    EXPECT_EQ(door.asked.value(0), "/hop");
    EXPECT_EQ(t.hop(), door.address());
    EXPECT_EQ(state.choice("net_hop", ""), door.address());
    EXPECT_EQ(state.choice("net_tunnel", ""), "hop");
    EXPECT_EQ(openedFor, door.address());
    EXPECT_TRUE(plain);
    EXPECT_EQ(t.port(), 4321);
    EXPECT_TRUE(t.ready());
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(t.hopCarries(), QSet<QString>{"relay.example"});
    // the running bridge asks again and takes the newer answer
    EXPECT_TRUE(pumpUntil([&] { return t.hopCarries().contains("more.example"); }));

    int notices = 0;
    QObject listener;
    QObject::connect(&t, &Tunnel::changed, &listener, [&] { ++notices; });
    bridge->trouble = "That relay didn't answer in time.";
    bridge->onChange();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(t.trouble(), "That relay didn't answer in time.");

    t.setTwoHops(true);
    t.setTwoHops(true);
    EXPECT_TRUE(bridge->twoHops);
    EXPECT_EQ(state.choice("net_hops", ""), "2");
    EXPECT_EQ(hooks, 2);

    EXPECT_EQ(waitFor(t.choose(TunnelWay::off, std::nullopt)), std::nullopt);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(t.port());
    EXPECT_FALSE(t.trouble());
    EXPECT_EQ(state.choice("net_tunnel", "unset"), "");
    EXPECT_EQ(hooks, 3);

    // the stored hop comes back at the next launch, two hops and all
    t.reset();
    t.openBridge = [&](QString, bool) -> std::unique_ptr<HopBridge> {
        auto b = std::make_unique<FakeBridge>(&closed);
        bridge = b.get();
        return b;
    };
    state.keep("net_tunnel", "hop");
    waitFor(t.useForApp(&state));
    EXPECT_TRUE(t.ready());
    EXPECT_TRUE(bridge->twoHops);
}

TEST_F(TunnelTest, TheRelayInUseIsNoHop) {
    HopDoor door;
    door.answer(200, R"({"hop":true,"to":[]})");
    AppState state;
    state.keep("net_hub", QString("wss://127.0.0.1:%1/hub").arg(door.server.port()));
    waitFor(t.useForApp(&state));
    for (const QString &typed : {door.address(), QString("127.0.0.1")})
        EXPECT_EQ(waitFor(t.choose(TunnelWay::hop, typed)),
                  "That's the relay you already use. A hop has to be another one.");
    EXPECT_TRUE(door.asked.isEmpty());
    EXPECT_EQ(waitFor(t.choose(TunnelWay::hop, " ")), "Type a relay's address, like relay.example.com.");
    EXPECT_EQ(waitFor(t.choose(TunnelWay::hop, std::nullopt)), "Type a relay's address, like relay.example.com.");
}

TEST_F(TunnelTest, WhatAHopsAnswerDecides) {
    const QString noHops = "That relay doesn't carry hops.";
    struct Case {
        const char *hub;
        int status;
        QByteArray body;
        std::optional<QString> says;
    } cases[] = {
        {"wss://relay.example/hub", 200, R"({"hop":false,"to":["relay.example"]})", noHops},
        {"wss://relay.example/hub", 200, R"({"hop":true})", noHops},
        {"wss://relay.example/hub", 200, R"({"hop":true,"to":"relay.example"})", noHops},
        {"wss://relay.example/hub", 404, R"({"hop":true,"to":["relay.example"]})", noHops},
        {"wss://relay.example/hub", 200, "not json", noHops},
        {"wss://relay.example/hub", 200, R"({"hop":true,"to":["elsewhere.example"]})",
         "That relay doesn't carry hops to yours."},
        {"no host", 200, R"({"hop":true,"to":[]})", std::nullopt}, // no relay known: any hop
    };
    HopDoor door;
    for (const Case &c : cases) {
        t.reset();
        bool closed = false;
        t.openBridge = [&](QString, bool) -> std::unique_ptr<HopBridge> {
            return std::make_unique<FakeBridge>(&closed);
        };
        AppState state;
        state.keep("net_hub", c.hub);
        waitFor(t.useForApp(&state));
        door.answer(c.status, c.body);
        EXPECT_EQ(waitFor(t.choose(TunnelWay::hop, door.address())), c.says) << c.body.constData();
        EXPECT_EQ(t.way() == TunnelWay::hop, !c.says) << c.body.constData();
        EXPECT_EQ(state.has("net_hop"), !c.says) << c.body.constData();
    }
    // the accepted hop is asked once more for its bridge
    EXPECT_TRUE(pumpUntil([&] { return door.asked.size() == 8; }));

    t.reset();
    AppState state;
    waitFor(t.useForApp(&state));
    door.server.stopListening();
    door.server.closeAll();
    EXPECT_EQ(waitFor(t.choose(TunnelWay::hop, door.address())), noHops);
}

// A Tor engine whose state the test sets; opened engines share it.
struct TorDial {
    TorState state = TorState::starting;
    int progress = 5;
    QString problem;
    std::optional<QString> startFails;
    int stops = 0;
};

struct FakeTor : TorEngine {
    TorDial *dial;
    explicit FakeTor(TorDial *dial) : dial(dial) {}
    QCoro::Task<quint16> start() override {
        if (dial->startFails)
            throw stelvane::UserError(*dial->startFails);
        co_return quint16(9150);
    }
    TorState state() const override { return dial->state; }
    int progress() const override { return dial->progress; }
    QString problem() const override { return dial->problem; }
    void stop() override { ++dial->stops; }
};

TEST_F(TunnelTest, TheWatchFollowsTorsStart) {
    stelvane::FakeClock clock;
    TorDial dial;
    t.openTor = [&]() -> std::unique_ptr<TorEngine> { return std::make_unique<FakeTor>(&dial); };
    AppState state;
    waitFor(t.useForApp(&state));
    EXPECT_EQ(waitFor(t.choose(TunnelWay::tor, std::nullopt)), std::nullopt);
    EXPECT_EQ(state.choice("net_tunnel", ""), "tor");
    EXPECT_EQ(t.port(), 9150);
    EXPECT_FALSE(t.ready());

    int notices = 0;
    QObject listener;
    QObject::connect(&t, &Tunnel::changed, &listener, [&] { ++notices; });
    clock.advance(1500);
    EXPECT_EQ(notices, 0);
    dial.progress = 60;
    clock.advance(500);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(t.torProgress(), 60);
    dial.state = TorState::ready;
    dial.progress = 100;
    clock.advance(500);
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(t.ready());
    EXPECT_EQ(clock.activeTimers(), 0);

    // a failure with and without the engine's own words
    for (const QString &words : {QString("no bridges answered"), QString()}) {
        dial = TorDial{};
        EXPECT_EQ(waitFor(t.choose(TunnelWay::tor, std::nullopt)), std::nullopt);
        EXPECT_EQ(dial.stops, 1); // the engine before
        dial.state = TorState::failed;
        dial.problem = words;
        clock.advance(500);
        EXPECT_EQ(t.problem(), words.isEmpty() ? "Tor couldn't find its way into the network." : words);
        EXPECT_FALSE(t.ready());
        EXPECT_EQ(clock.activeTimers(), 0);
    }

    dial = TorDial{};
    dial.startFails = "Tor's proxy couldn't open on this device";
    EXPECT_EQ(waitFor(t.choose(TunnelWay::tor, std::nullopt)), "Tor's proxy couldn't open on this device");
    EXPECT_EQ(state.choice("net_tunnel", ""), "tor");
    EXPECT_FALSE(t.port());
    EXPECT_FALSE(t.ready());
    EXPECT_EQ(waitFor(t.choose(TunnelWay::off, std::nullopt)), std::nullopt);
    EXPECT_EQ(dial.stops, 2); // the one before, and the one that failed to start
    EXPECT_EQ(t.torState(), TorState::off);
}

TEST_F(TunnelTest, VpnChangesNotifyOnce) {
    int notices = 0;
    QObject listener; // the tunnel outlives this test
    QObject::connect(&t, &Tunnel::changed, &listener, [&] { ++notices; });
    t.useVpn(1080, "me");
    t.useVpn(1080, "me");
    EXPECT_EQ(notices, 1);
    t.useVpn(std::nullopt, "ignored");
    EXPECT_FALSE(t.vpnUser());
}

TEST_F(TunnelTest, RefusesTunnelledDialsThatCannotGoThrough) {
    AppState state;
    waitFor(t.useForApp(&state));
    t.setRunning(TunnelWay::tor, std::nullopt);
    try {
        waitFor(t.connect(QUrl("wss://relay.example/hub")));
        FAIL();
    } catch (const SocksError &e) {
        EXPECT_EQ(e.sentence(), "Tor isn't running");
    }
    t.setRunning(TunnelWay::hop, 9, {});
    try {
        waitFor(t.connect(QUrl("ws://" + t.relayHost() + "/hub")));
        FAIL();
    } catch (const SocksError &e) {
        EXPECT_EQ(e.sentence(), "a hop carries only TLS to a relay");
    }
}

// A SOCKS5 server on loopback that records the request and answers success.
struct FakeSocks {
    QTcpServer server;
    DeviceStream *stream = nullptr;
    std::unique_ptr<SocketBytes> bytes;
    std::optional<SocksAsk> ask;
    std::optional<QCoro::Task<void>> running;
    FakeSocks() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            stream = new DeviceStream(server.nextPendingConnection());
            bytes = std::make_unique<SocketBytes>(stream, 0);
            running = serve();
        });
    }
    ~FakeSocks() { delete stream; }
    QCoro::Task<void> serve() {
        ask = co_await readSocksAsk(stream, bytes.get());
        socksAnswer(stream, 0);
    }
};

TEST_F(TunnelTest, TorDialsTheOnionWithTheHostAsUser) {
    FakeSocks socks;
    AppState state;
    state.keep("net_onions", QString(R"({"relay.example":"%1.onion"})").arg(QString(56, 'b')));
    waitFor(t.useForApp(&state));
    t.setRunning(TunnelWay::tor, socks.server.serverPort());
    WireStream *s = waitFor(t.connect(QUrl("http://Relay.Example/x")));
    ASSERT_TRUE(socks.ask);
    EXPECT_EQ(socks.ask->host, QString(56, 'b') + ".onion");
    EXPECT_EQ(socks.ask->user, "relay.example");
    EXPECT_EQ(socks.ask->port, 80);
    delete s;
}

TEST_F(TunnelTest, DialsWaitForTheStoredWayOutThenFailClosed) {
    stelvane::FakeClock clock;
    bool done = false;
    QString failure;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            WireStream *s = co_await t.connect(QUrl("http://public.example/"));
            delete s;
        } catch (const SocksError &e) {
            failure = e.sentence();
        }
        done = true;
    };
    auto dial = body(); // the closure must outlive the coroutine
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return done; }));
    clock.advance(10000);
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    // Never straight out while it is unknown whether Tor or a hop is stored.
    EXPECT_EQ(failure, QStringLiteral("the way out isn't set up yet"));
}

TEST_F(TunnelTest, VpnCarriesPublicHostsUnlessAskedNot) {
    FakeSocks vpn;
    QTcpServer direct;
    direct.listen(QHostAddress::LocalHost);
    AppState state;
    waitFor(t.useForApp(&state));
    t.useVpn(vpn.server.serverPort(), "card");
    // loopback is local: straight, even with the VPN up
    WireStream *s = waitFor(t.connect(QUrl(QString("http://127.0.0.1:%1/").arg(direct.serverPort()))));
    EXPECT_TRUE(pumpUntil([&] { return direct.hasPendingConnections(); }));
    EXPECT_FALSE(vpn.ask);
    delete s;
}

TEST(HubRelay, CardChecks) {
    const auto keys = stelvane::crypto::NetKeys::generate();
    const QString id = stelvane::crypto::NetCrypto::idOf(keys.publicKey());
    const std::string key = keys.publicKey().toBase64().toStdString();
    auto card = HubRelay::from(stelvane::Json{{"id", id.toStdString()}, {"key", key}, {"url", "wss://r.example/hub"},
                                              {"via", "wss://r.example/hub?x"}, {"fed", true}});
    ASSERT_TRUE(card);
    EXPECT_EQ(card->url, "wss://r.example/hub");
    EXPECT_FALSE(card->via);
    EXPECT_TRUE(card->federates);
    const std::string longUrl = "wss://" + std::string(193, 'a') + "/hub"; // 203 characters
    card = HubRelay::from(stelvane::Json{{"id", id.toStdString()}, {"key", key}, {"url", longUrl}, {"fed", 1}});
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->url);
    EXPECT_FALSE(card->federates);
    EXPECT_FALSE(HubRelay::from(stelvane::Json{{"id", "00"}, {"key", key}}));
    EXPECT_FALSE(HubRelay::from(stelvane::Json{{"id", id.toStdString()}, {"key", "!!"}}));
}

} // namespace
} // namespace quorvel
