/*
 * Checks how Net sets up, switches and reports its local network route, with a fake hub carrier
 * and loopback sockets in place of real networks. LanNetStart covers starting with and without
 * sockets and the on/off setting. LanNetTelling starts a network with the route on, lets
 * HandDialler link to it by writing the handshake bytes itself, and counts the changed signals
 * while a fake clock is moved by hand. Both fixtures shut the network down in TearDown.
 */
#include "lan_fixture.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::testing::FakeCarrier;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

class LanNetStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        state.set(QStringLiteral("net_on"), QStringLiteral("off")); // no relay dial here
    }
    void TearDown() override
    {
        waitFor(net.shutdown());
    }

    // Builds the parts Net needs: a fresh signer, one friend with random keys, and a fake hub
    // carrier. Without sockets lanGround stays unset, and that alone makes net.lan() null after
    // the start.
    NetSetup setup(bool withSockets)
    {
        NetSetup s;
        s.signer = std::make_shared<KeysSigner>(NetKeys::generate());
        const Peer friendPeer{NetCrypto::hex(NetCrypto::randomBytes(16)), NetCrypto::randomBytes(32), {}, {}};
        // The captured friend lives in the closure and not in the coroutine, so the callable has
        // to outlive the tasks it starts.
        s.peers = [friendPeer]() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{friendPeer}; };
        s.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            return new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
        };
        if (withSockets) {
            // Picked once here, outside the lambda, so every ground made from this setup uses the
            // same port.
            const quint16 port = lan::testing::freeUdpPort();
            s.lanGround = [port] { return lan::testing::loopbackGround(port, {}); };
        }
        return s;
    }

    quorvel::Sms phone;
    AppState state{phone};
    // Declared last and so destroyed first, while the state it was started with and the phone
    // behind that still exist.
    Net net;
};

} // namespace

TEST_F(LanNetStart, WithoutSocketsThereIsNoLocalNetworkRouteAndNothingIsSwitchedOffForIt)
{
    // The stored list has an empty entry and names lan. Neither may reach the off set: there is no
    // lan carrier to switch off, so sms, p2p and lora remain.
    state.set(QStringLiteral("net_off"), QStringLiteral("sms,,p2p,lan,lora"));
    waitFor(net.start(&state, setup(false)));
    ASSERT_TRUE(net.started());
    EXPECT_EQ(net.lan(), nullptr);
    EXPECT_FALSE(net.lanOn());
    EXPECT_EQ(net.switchboard()->off(), (QSet<QString>{"sms", "lora", "p2p"}));
}

TEST(LanGround, BeaconsAreSaidToAndHeardOnPort16963)
{
    const auto ground = lan::makeLanGround();
    EXPECT_EQ(ground->settings().hearPort, 16963);
    EXPECT_EQ(ground->settings().sayPorts, QList<quint16>{16963});
    EXPECT_FALSE(ground->isLocal(QStringLiteral("127.0.0.1")));
    // Passes trivially on a machine without a private address; otherwise each address offered must
    // pass the same test as in isLanAddress.
    for (const QString &address : ground->addresses())
        EXPECT_TRUE(lan::isLanAddress(address)) << address.toStdString();
}

TEST_F(LanNetStart, TheRouteIsOffUnlessSwitchedOnAndFollowsThePresenceMode)
{
    waitFor(net.start(&state, setup(true)));
    ASSERT_TRUE(net.lan());
    EXPECT_FALSE(net.lanOn());
    // Off does not mean absent: the carrier is registered with the switchboard and only listed as
    // off, so it can be switched on later.
    EXPECT_TRUE(net.switchboard()->off().contains(QStringLiteral("lan")));
    EXPECT_TRUE(net.switchboard()->carrier(QStringLiteral("lan")));

    Net on;
    AppState onState{phone};
    onState.set(QStringLiteral("net_on"), QStringLiteral("off"));
    onState.set(QStringLiteral("net_lan"), QStringLiteral("on"));
    waitFor(on.start(&onState, setup(true)));
    ASSERT_TRUE(on.lan());
    EXPECT_TRUE(on.lanOn());
    EXPECT_FALSE(on.switchboard()->off().contains(QStringLiteral("lan")));
    waitFor(on.lan()->start());
    // Going invisible must give the carrier a new run value. The change may come through the event
    // loop, so the test pumps until the value differs.
    const QString run = on.lan()->runHex();
    on.setMode(QStringLiteral("invisible"));
    EXPECT_TRUE(stelvane::testing::pumpUntil([&] { return on.lan()->runHex() != run; }));
    // TearDown only knows the fixture's own net, so this second one is shut down here.
    waitFor(on.shutdown());
}

namespace {

// A friend's device that dials the network's local-network door by hand: one
// knock, the answer checked, the confirm.
struct HandDialler {
    QString id = lan::testing::newLanId();
    QByteArray shared = NetCrypto::randomBytes(32);
    lan::testing::RawWire wire;

    Peer peer() const { return Peer{id, shared, {}, QStringLiteral("Near")}; }
    // Returns true once the confirm is sent, which does not yet mean the door took it; callers
    // wait with linked() for that. False means no connection, or no answer of the expected form.
    bool link(const lan::LanCarrier &door, const QString &doorId)
    {
        if (!wire.dial(door.doorPort()))
            return false;
        const QByteArray key = lan::LanWords::keyOf(shared);
        const QByteArray run = NetCrypto::randomBytes(8), nonce = NetCrypto::randomBytes(16);
        // Read at the time of dialling, since the door's run can change, and the knock and the
        // transcript are both computed over it.
        const QByteArray doorRun = QByteArray::fromHex(door.runHex().toLatin1());
        const quint32 bucket = lan::LanWords::bucketOf(stelvane::nowMs());
        // The knock is a type byte 1, 8 bytes of run, 16 of nonce and 4 of bucket, then the keyed
        // value over the same fields and both ids.
        QByteArray knock = QByteArray(1, '\x01') + run + nonce + lan::LanWords::n32(bucket);
        knock += lan::LanWords::knock(key, bucket, run, id, doorRun, nonce, doorId);
        wire.send(knock);
        const auto answer = wire.next();
        // An answer is type byte 2, the door's 16-byte nonce and 32 more bytes: 1 + 16 + 32 = 49.
        if (!answer || answer->size() != 49 || answer->at(0) != 2)
            return false;
        // The dialler's id, run and nonce each come before the door's. Swapping a pair would
        // change the transcript and with it the proof.
        const QByteArray transcript = lan::LanWords::transcript(id, doorId, run, doorRun, nonce, answer->mid(1, 16));
        wire.send(QByteArray(1, '\x03') + lan::LanWords::proof(key, transcript, true));
        return true;
    }
};

// The network on the test clock, with two friends whose devices are nearby.
class LanNetTelling : public ::testing::Test {
protected:
    void SetUp() override
    {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        state.set(QStringLiteral("net_lan"), QStringLiteral("on"));
        NetSetup s;
        s.signer = std::make_shared<KeysSigner>(NetKeys::generate());
        // The friends are copied from a and b now, so their ids and keys must not change after
        // SetUp.
        s.peers = [people = std::vector<Peer>{a.peer(), b.peer()}]() -> QCoro::Task<std::vector<Peer>> {
            co_return people;
        };
        s.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            return new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
        };
        const quint16 port = lan::testing::freeUdpPort();
        s.lanGround = [port] { return lan::testing::loopbackGround(port, {port}); };
        waitFor(net.start(&state, std::move(s)));
        ASSERT_TRUE(net.lan());
        // The diallers need the door's port, so the tests begin only once the carrier is open.
        ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return net.lan()->isOpen(); }));
        // Connected last, so told starts from 0 and leaves out signals sent while starting.
        QObject::connect(&net, &Net::changed, &context, [this] { ++told; });
    }
    void TearDown() override
    {
        waitFor(net.shutdown());
        // Objects given to deleteLater would otherwise wait for an event loop that no longer runs;
        // this deletes them before the fixture's members go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool linked(const HandDialler &d)
    {
        return stelvane::testing::pumpUntil([&] { return net.lan()->linkedAccounts().contains(d.id); });
    }

    // Declared first, so the fake time is in place before anything else is built and outlives it
    // all.
    stelvane::FakeClock clock;
    quorvel::Sms phone;
    AppState state{phone};
    HandDialler a, b;
    Net net;
    QObject context;
    int told = 0;
};

} // namespace

TEST_F(LanNetTelling, TwoAccountsLinkingFiveSecondsApartAreToldAtOnceAndFifteenSecondsLater)
{
    const QString me = *net.me();
    const int changesBefore = net.lanChanges();
    ASSERT_TRUE(a.link(*net.lan(), me));
    ASSERT_TRUE(linked(a));
    EXPECT_EQ(told, 1);
    EXPECT_GT(net.lanChanges(), changesBefore);

    clock.advance(5000);
    const int changesAtA = net.lanChanges();
    ASSERT_TRUE(b.link(*net.lan(), me));
    ASSERT_TRUE(linked(b));
    EXPECT_GT(net.lanChanges(), changesAtA); // counted at once, told later
    EXPECT_EQ(told, 1);

    // The first account linked at 0 and the second at 5000 ms. At 19999 the second is still held
    // back, and at 20000, fifteen seconds after its own link, the signal comes.
    clock.advance(14999);
    EXPECT_EQ(told, 1);
    clock.advance(1);
    EXPECT_EQ(told, 2);

    // Nobody new: the links' later changes are counted but not told.
    const int changesNow = net.lanChanges();
    b.wire.socket.abort();
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return net.lanChanges() > changesNow; }));
    // Longer than the fifteen second delay, so a signal held back for the lost link would have
    // shown by now.
    clock.advance(20000);
    EXPECT_EQ(told, 2);
}
