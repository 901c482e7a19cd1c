// Three clients and the project's relay on loopback: requests, acceptance,
// blocking and vouches over real envelopes.

#include "friends_fixture.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "quorvel_messaging/friends/vouches.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace friends_testing;
using stelvane::crypto::KeysSigner;
using stelvane::testing::waitFor;

bool soon(const std::function<bool()> &done) { return stelvane::testing::pumpUntil(done, 15000); }

// Answers the phone link's preferences from memory.
class RelayTestPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments) override {
        if (method == u"prefs") {
            QVariantMap copy = prefs;
            co_return copy;
        }
        if (method == u"setPref") {
            const QVariantMap a = arguments.toMap();
            prefs.insert(a.value("key").toString(), a.value("value").toString());
        }
        co_return QVariant();
    }
    QVariantMap prefs;
};

// The friend list's port over a real network facade: envelopes go through
// the switchboard and the relay; the peers the network knows are the list's
// records with their pairwise keys.
class NetBuddiesPort : public FakeBuddiesPort {
public:
    using FakeBuddiesPort::FakeBuddiesPort;
    Net *net = nullptr;
    QCoro::Task<void> keep(QString text) override {
        stored = text;
        ++keeps;
        if (net && net->started()) {
            auto t = net->refresh();
            co_await std::move(t);
        }
    }
    QCoro::Task<bool> send(QString id, Envelope envelope, bool sealed) override {
        if (!net || !net->switchboard())
            co_return false;
        Peer peer = net->byId(id).value_or(Peer{id, std::nullopt, std::nullopt, std::nullopt});
        SendOptions o;
        o.sealed = sealed;
        o.only = QSet<QString>{QStringLiteral("hub")};
        auto t = net->send(peer, envelope, o);
        co_return (co_await std::move(t)).sent();
    }
    std::vector<Peer> peers() const {
        std::vector<Peer> out;
        for (const Buddy &b : buddiesFromText(stored)) {
            const auto key = QByteArray::fromBase64(b.key.toLatin1());
            const auto pair = NetCrypto::conversationKey(self.keys, key);
            if (pair && !b.is("blocked"))
                out.push_back(Peer{b.id, *pair, std::nullopt, b.username});
        }
        return out;
    }
};

struct RelayClient {
    explicit RelayClient(const QString &name) {
        TestAccount me;
        me.name = name;
        port = std::make_shared<NetBuddiesPort>(me);
        port->net = &net;
        list = std::make_unique<Buddies>(port);
        list->ownNetwork = [] { return true; };
        list->setOwn(OwnIdentity{me.id(), me.key()});
    }
    void start(const QString &url) {
        state.set(QStringLiteral("net_hub"), url);
        NetSetup s;
        s.signer = std::make_shared<KeysSigner>(port->self.keys);
        s.peers = [this]() -> QCoro::Task<std::vector<Peer>> {
            std::vector<Peer> copy = port->peers();
            co_return copy;
        };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), address, parent);
            c->deviceId = [this] { return net.deviceId(); };
            return static_cast<Carrier *>(c);
        };
        net.onReceived([this](const Received &r) {
            ++heard;
            auto t = list->heard(r);
            Q_UNUSED(t);
        });
        waitFor(net.start(&state, std::move(s)));
        // Strangers must reach a list with no friends yet.
        waitFor(net.want(QStringLiteral("friend requests"), true));
        QObject::connect(net.switchboard(), &Switchboard::strangers, &context, [this](const Stranger &s) {
            ++heard;
            auto t = list->heardHello(s.from, s.envelope);
            Q_UNUSED(t);
        });
    }
    HubCarrier *hub() const { return qobject_cast<HubCarrier *>(net.hub()); }
    const TestAccount &me() const { return port->self; }

    AppState state;
    Net net;
    QObject context;
    std::shared_ptr<NetBuddiesPort> port;
    std::unique_ptr<Buddies> list;
    int heard = 0;
};

class FriendsOverRelay : public ::testing::Test {
protected:
    void SetUp() override {
        previous = Sms::calls();
        Sms::setCalls(std::make_shared<RelayTestPrefs>());
        Sms::setStandalone(true);
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
        for (RelayClient *c : {&maya, &noor, &ira})
            for (RelayClient *d : {&maya, &noor, &ira})
                c->port->know(d->me());
        for (RelayClient *c : {&maya, &noor, &ira})
            c->start(url);
        ASSERT_TRUE(soon([&] { return maya.hub()->signedIn() && noor.hub()->signedIn() && ira.hub()->signedIn(); }));
    }
    void TearDown() override {
        for (RelayClient *c : {&maya, &noor, &ira})
            waitFor(c->net.shutdown());
        listener->close();
        hub->stop();
        Sms::setCalls(previous);
        Sms::setStandalone(false);
    }
    bool friends(RelayClient &a, RelayClient &b) {
        const auto x = a.list->byId(b.me().id());
        const auto y = b.list->byId(a.me().id());
        return x && y && x->is("yes") && y->is("yes");
    }
    void befriend(RelayClient &a, RelayClient &b) {
        EXPECT_EQ(waitFor(a.list->lookup(b.me().name)), BuddyLookup::someone);
        waitFor(a.list->add(b.me().name, std::nullopt));
        ASSERT_TRUE(soon([&] { return b.list->byId(a.me().id()).has_value(); }));
        waitFor(b.list->accept(*b.list->byId(a.me().id())));
        ASSERT_TRUE(soon([&] { return friends(a, b); }));
    }

    std::shared_ptr<SmsCalls> previous;
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    RelayClient maya{QStringLiteral("maya")};
    RelayClient noor{QStringLiteral("noor")};
    RelayClient ira{QStringLiteral("ira")};
};

TEST_F(FriendsOverRelay, RequestLookUpAcceptanceVouchesAndBlocking) {
    befriend(maya, noor);
    befriend(noor, ira);
    befriend(maya, ira);

    // A vouch by Maya for Noor reaches Noor, is carried to Ira, and counts
    // for Ira, who is Maya's friend too.
    waitFor(maya.list->vouch(*maya.list->byId(noor.me().id()), true));
    ASSERT_TRUE(soon([&] { return !noor.list->vouches().held().empty(); }));
    waitFor(noor.list->carryNow());
    ASSERT_TRUE(soon([&] { return ira.list->vouchersOf(*ira.list->byId(noor.me().id())).size() == 1; }));

    // Both sides compute the same safety number.
    const auto fromMaya = SafetyNumber::of(maya.me().id(), maya.me().key(), noor.me().id(), noor.me().key());
    const Buddy mayaAtNoor = *noor.list->byId(maya.me().id());
    EXPECT_EQ(SafetyNumber::of(noor.me().id(), noor.me().key(), mayaAtNoor.id, mayaAtNoor.key), fromMaya);

    // Once Noor blocks Ira, Ira's envelopes change nothing at Noor.
    waitFor(noor.list->block(ira.me().id(), QStringLiteral("ira"), QString()));
    ASSERT_TRUE(soon([&] { return !ira.list->byId(noor.me().id()); })); // Ira was told "end"
    const int before = noor.heard;
    waitFor(ira.list->add(QStringLiteral("noor"), std::nullopt));
    ASSERT_TRUE(soon([&] { return noor.heard > before; })); // the ask arrived
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !noor.list->requests().isEmpty(); }));
    EXPECT_TRUE(noor.list->isBlocked(ira.me().id()));
    EXPECT_EQ(noor.list->requests().size(), 0);
}

TEST_F(FriendsOverRelay, TheListSurvivesARestart) {
    befriend(maya, noor);
    Buddies again(maya.port);
    waitFor(again.load());
    ASSERT_TRUE(again.byId(noor.me().id()));
    EXPECT_TRUE(again.byId(noor.me().id())->is("yes"));
}

} // namespace
} // namespace quorvel
