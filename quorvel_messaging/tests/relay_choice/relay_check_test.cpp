// Relay addresses as typed, the words for them, and checks against fake
// doors and the relay server itself on loopback.

#include "relay_fakes.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_relays.h"
#include "quorvel_messaging/net/relay_choice.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

using stelvane::testing::waitFor;

// An empty result and no result differ: blank text is accepted and stays empty, nullopt means the
// text is refused. A missing scheme becomes wss, https and http become wss and ws, the host goes
// to small letters, /hub is added unless it is there, and query and fragment are dropped. A
// quorvelmsg link gives the address percent-encoded in its "a" parameter. A quorvel-relay address
// must have exactly 32 hex digits with no port or path, so the one with 31 is refused.
TEST(RelayAddressTidy, TypedTextsBecomeOneCanonicalForm) {
    struct Case {
        QString typed;
        std::optional<QString> tidy;
    } cases[] = {
        {"", QString()},
        {"  ", QString()},
        {"relay.example.com", "wss://relay.example.com/hub"},
        {"https://RELAY.Example.com/x/", "wss://relay.example.com/x/hub"},
        {"http://127.0.0.1:7787", "ws://127.0.0.1:7787/hub"},
        {"wss://relay.example.com:8443/hub?x=1#f", "wss://relay.example.com:8443/hub"},
        {"relay .example.com", std::nullopt},
        {"wss:///hub", std::nullopt},
        {"ftp://relay.example.com", std::nullopt},
        {"wss://me@relay.example.com/hub", std::nullopt},
        {"quorvelmsg://relay?x=1", std::nullopt},
        {"quorvelmsg://relay?a=quorvel-relay%3A%2F%2F00112233445566778899AABBCCDDEEFF",
         "quorvel-relay://00112233445566778899aabbccddeeff"},
        {"quorvel-relay://00112233445566778899aabbccddeef", std::nullopt},
        {"quorvel-relay://00112233445566778899aabbccddeeff:80", std::nullopt},
        {"quorvel-relay://00112233445566778899aabbccddeeff/x", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relay_choice::tidyRelayAddress(c.typed), c.tidy) << c.typed.toStdString();
}

// A host is given for links only if the relay is someone's own and uses wss. The port 443 is left
// out as the standard one, so the first two addresses give the same host, while 8443 has to stay.
// Plain ws, the home hub and the official relays give none.
TEST(RelayAddressTidy, LinkHostsAndWords) {
    EXPECT_EQ(relay_choice::relayHostForLinks("wss://relay.example.com/hub"), QStringLiteral("relay.example.com"));
    EXPECT_EQ(relay_choice::relayHostForLinks("wss://relay.example.com:443/hub"), QStringLiteral("relay.example.com"));
    EXPECT_EQ(relay_choice::relayHostForLinks("wss://relay.example.com:8443/hub"),
              QStringLiteral("relay.example.com:8443"));
    EXPECT_EQ(relay_choice::relayHostForLinks("ws://relay.example.com/hub"), std::nullopt);
    EXPECT_EQ(relay_choice::relayHostForLinks(Net::homeHub()), std::nullopt);
    EXPECT_EQ(relay_choice::relayHostForLinks(official_relays::all()[6].hub()), std::nullopt);

    EXPECT_EQ(relay_choice::relayInUseWords(official_relays::all()[6].hub()), QStringLiteral("Stelvane's relay in Madrid"));
    EXPECT_EQ(relay_choice::relayInUseWords("wss://relay.example.com:8443/hub"),
              QStringLiteral("Your own relay: relay.example.com:8443"));
    // Only the first eight digits of the id are shown.
    EXPECT_EQ(relay_choice::relayInUseWords("quorvel-relay://00112233445566778899aabbccddeeff"),
              QStringLiteral("A relay in someone's app (00112233), over Direct"));
    EXPECT_TRUE(relay_choice::relayInUseWords(Net::homeHub()).startsWith(QStringLiteral("Stelvane's relay (")));
}

// Only the first line of a problem is kept, trimmed, and cut at 120 characters with an ellipsis
// after them, so the 200 x's become 121 characters.
TEST(RelayAddressTidy, ProblemsAndPlaces) {
    const QString longLine = QString(200, QLatin1Char('x')) + QStringLiteral("\nsecond line");
    EXPECT_EQ(relay_choice::shortProblem(longLine), QString(120, QLatin1Char('x')) + QStringLiteral("…"));
    EXPECT_EQ(relay_choice::shortProblem(QStringLiteral("  refused \nmore")), QStringLiteral("refused"));

    using stelvane::Json;
    // A place is refused as a whole if one part is bad: a latitude over 90, a city of blanks only,
    // or a number given as text.
    EXPECT_FALSE(RelayPlace::from(Json::parse(R"({"city":"Oslo","lat":91,"lon":10})")));
    EXPECT_FALSE(RelayPlace::from(Json::parse(R"({"city":"  ","lat":1,"lon":10})")));
    EXPECT_FALSE(RelayPlace::from(Json::parse(R"({"city":"Oslo","lat":"1","lon":10})")));
    // A long city name doesn't refuse the place; it is trimmed first and then cut to 60
    // characters. The latitude of -90 and longitude of 180 show that the limits themselves are
    // allowed.
    const auto cut = RelayPlace::from(Json::parse(
        R"({"city":"  0123456789012345678901234567890123456789012345678901234567890123456789 ","lat":-90,"lon":180})"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->city.size(), 60);
    EXPECT_EQ(cut->lat, -90);
}

// A relay server of this project on loopback.
struct LoopbackRelay {
    // Declared before the hub because the hub gets a bare pointer to it; members go in reverse
    // order, so the budget outlives the hub.
    std::unique_ptr<quorvel::relay::WireBudget> budget =
        std::make_unique<quorvel::relay::WireBudget>(nullptr, 16777216, 4194304);
    std::unique_ptr<quorvel::relay::Hub> hub;
    std::unique_ptr<quorvel::relay::HubListener> listener;

    // The hub is running before the listener lets anyone in. Port 0 asks the system for a free
    // one, which url() then reads back. EXPECT is used since ASSERT can't return from a
    // constructor.
    LoopbackRelay() {
        quorvel::relay::HubOptions options;
        options.wireBudget = budget.get();
        options.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        hub = std::make_unique<quorvel::relay::Hub>(std::move(options));
        hub->start();
        listener = std::make_unique<quorvel::relay::HubListener>(hub.get());
        EXPECT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
    }
    ~LoopbackRelay() {
        // The listener goes first, so that no new connection reaches a hub that is stopping.
        listener.reset();
        hub->stop();
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port()); }
};

const QString kNotRelay = QStringLiteral("A server answered there, but not as a Stelvane relay.");

// A relay is recognised by its first message: a text holding a JSON object with a long enough
// hello. The three characters of "abc" are too few, the twenty of the last two cases are enough.
// The full door shows that a genuine relay can still refuse, and then its own reason is given, not
// the general one.
TEST(RelayCheckDoors, WhatTheFirstMessageDecides) {
    struct Case {
        const char *name;
        FakeDoor::Open open;
        std::optional<QString> problem;
    } cases[] = {
        {"binary first", [](stelvane::web::WebSocket *ws) { ws->sendBinary("\x01\x02"); }, kNotRelay},
        {"closes at once", [](stelvane::web::WebSocket *ws) { ws->close(); }, kNotRelay},
        {"not an object", [](stelvane::web::WebSocket *ws) { ws->sendText("[1,2]"); }, kNotRelay},
        {"short challenge", [](stelvane::web::WebSocket *ws) { ws->sendText(R"({"hello":"abc"})"); }, kNotRelay},
        {"full door",
         [](stelvane::web::WebSocket *ws) { ws->sendText(R"({"hello":"00112233445566778899","door":"full"})"); },
         QStringLiteral("This relay takes only a few connections from one device at a time, and this device has "
                        "them. Close Stelvane elsewhere on this device, or try again in a moment.")},
        {"a hello",
         [](stelvane::web::WebSocket *ws) {
             ws->sendText(R"({"hello":"00112233445566778899","pass":true,"place":{"city":"Oslo","lat":59.9,"lon":10.7}})");
         },
         std::nullopt},
    };
    Tunnel way;
    for (Case &c : cases) {
        // Each case gets a door of its own on a fresh port, while the one tunnel serves them all.
        FakeDoor door(c.open);
        const RelayCheck check = waitFor(relay_choice::checkRelay(&way, door.url()));
        EXPECT_EQ(check.problem, c.problem) << c.name;
        if (!c.problem) {
            EXPECT_TRUE(check.pass);
            ASSERT_TRUE(check.place);
            EXPECT_EQ(check.place->city, QStringLiteral("Oslo"));
            EXPECT_TRUE(check.tookMs);
        } else {
            // A failed check reports neither a pass nor a time, even when the server did answer.
            EXPECT_FALSE(check.pass) << c.name;
            EXPECT_FALSE(check.tookMs) << c.name;
        }
    }
}

TEST(RelayCheckDoors, NothingListeningIsACouldntConnect) {
    // The door is opened just to learn a free port and is closed at the end of the block, so the
    // check meets a port where nothing listens.
    quint16 port = 0;
    {
        FakeDoor door([](stelvane::web::WebSocket *) {});
        port = door.port();
    }
    Tunnel way;
    const RelayCheck check = waitFor(relay_choice::checkRelay(&way, QStringLiteral("ws://127.0.0.1:%1/hub").arg(port)));
    ASSERT_TRUE(check.problem);
    // Only the start is compared, because the rest depends on the system's own error text.
    EXPECT_TRUE(check.problem->startsWith(QStringLiteral("Couldn't connect: "))) << check.problem->toStdString();
}

// Ties the check to the real hub's first message: if either side changes its hello, this fails
// while the scripted doors above would still pass.
TEST(RelayCheckDoors, TheProjectsRelayPasses) {
    LoopbackRelay relay;
    Tunnel way;
    const RelayCheck check = waitFor(relay_choice::checkRelay(&way, relay.url()));
    EXPECT_FALSE(check.problem) << check.problem.value_or(QString()).toStdString();
}

class UseRelayFixture : public ::testing::Test {
protected:
    // Starts a Net with fresh keys and no peers. Hub carriers are fakes that open no connection,
    // so the only real traffic is the check that useRelay makes.
    void SetUp() override {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        NetSetup s;
        s.signer = std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        s.hubMaker = [this](const QString &url, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            // Records each address a hub carrier is made for; the tests read from it whether Net
            // switched.
            madeFor.push_back(url);
            return new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
        };
        waitFor(net.start(&state, std::move(s)));
    }
    void TearDown() override {
        // Shuts down while all members still exist. madeFor is declared after net and so is
        // destroyed before it, yet the hub maker writes to it.
        waitFor(net.shutdown());
    }
    // The order matters: state is built from phone, and net is started with a pointer to state, so
    // both must outlive net.
    quorvel::Sms phone;
    AppState state{phone};
    Net net;
    std::vector<QString> madeFor;
};

TEST_F(UseRelayFixture, ABinaryDoorLeavesTheRelayAndAProjectRelayTakesOver) {
    FakeDoor door([](stelvane::web::WebSocket *ws) { ws->sendBinary("\x00"); });
    state.set(QStringLiteral("net_hub"), QString());
    // The check comes before any change. A refused address leaves the setting empty as it was, and
    // madeFor still holds just the carrier made by start().
    const UseRelayResult refused = waitFor(net.useRelay(door.url()));
    EXPECT_EQ(refused.problem, kNotRelay);
    EXPECT_EQ(state.choice(QStringLiteral("net_hub"), QStringLiteral("unset")), QString());
    EXPECT_EQ(madeFor.size(), 1u);

    LoopbackRelay relay;
    const UseRelayResult used = waitFor(net.useRelay(relay.url()));
    EXPECT_FALSE(used.problem) << used.problem.value_or(QString()).toStdString();
    EXPECT_FALSE(used.declined);
    EXPECT_EQ(state.choice(QStringLiteral("net_hub"), QString()), relay.url());
    // Choosing a relay by hand turns the automatic choice off, so that it won't move away from the
    // chosen one.
    EXPECT_EQ(state.choice(QStringLiteral("net_hub_auto"), QString()), QStringLiteral("off"));
    // Exactly one more carrier is made, for the new address; the refused door never got one.
    ASSERT_EQ(madeFor.size(), 2u);
    EXPECT_EQ(madeFor.back(), relay.url());
    EXPECT_EQ(net.hubUrl(), relay.url());
}

} // namespace
} // namespace quorvel::testing
