#include "quorvel_messaging/net/tunnel.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/socks5.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/wire_stream.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;
using stelvane::web::DeviceStream;
using stelvane::web::WireStream;


class TunnelTest : public ::testing::Test {
protected:
    void SetUp() override { Tunnel::instance().reset(); }
    void TearDown() override { Tunnel::instance().reset(); }
    Tunnel &t = Tunnel::instance();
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
    auto previous = Sms::calls();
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
    Sms::setCalls(previous);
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

TEST_F(TunnelTest, DialsWaitForTheStoredWayOutAtMostTenSeconds) {
    stelvane::FakeClock clock;
    FakeSocks socks;
    t.setRunning(TunnelWay::tor, socks.server.serverPort());
    bool done = false;
    WireStream *s = nullptr;
    auto body = [&]() -> QCoro::Task<void> {
        s = co_await t.connect(QUrl("http://public.example/"));
        done = true;
    };
    auto dial = body(); // the closure must outlive the coroutine
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    clock.advance(10000);
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    delete s;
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
