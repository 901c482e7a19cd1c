// The carrier against the relay server itself, on a loopback port.

#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace quorvel::testing {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

// Within a bound, so a broken exchange fails the test instead of hanging it.
bool settle(const std::function<bool()> &done, int boundMs = 5000)
{
    return stelvane::testing::pumpUntil(done, boundMs);
}

// Runs a Hub and its HubListener inside the test process, with carriers connecting over real
// loopback sockets. The carriers belong to the fixture, and the pointers the tests hold are valid
// until TearDown.
class RelayLoopback : public ::testing::Test {
protected:
    void SetUp() override { startRelay({}); }
    // Takes things down from the outside in: carriers use the listener's port, and the listener
    // was given a bare pointer to the relay, so each goes before what it depends on. Events still
    // queued are then run before the next test starts.
    void TearDown() override
    {
        carriers.clear();
        listener.reset();
        if (relay)
            relay->stop();
        relay.reset();
        QCoreApplication::processEvents();
    }

    // Port 0 lets the system pick a free one, which url() then reads from the listener. A test may
    // call this again to get a relay with other names.
    void startRelay(QStringList names, quint16 port = 0)
    {
        budget = std::make_unique<quorvel::relay::WireBudget>(nullptr, 16777216, 4194304);
        quorvel::relay::HubOptions options;
        options.wireBudget = budget.get();
        options.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        options.names = std::move(names);
        relay = std::make_unique<quorvel::relay::Hub>(std::move(options));
        relay->start();
        listener = std::make_unique<quorvel::relay::HubListener>(relay.get());
        // A failed ASSERT returns from this function only. Called from SetUp it keeps the test
        // body from running; called from a test, the body goes on.
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, port));
    }

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port()); }

    // Makes fresh keys unless some are passed, so two calls without a signer give two accounts,
    // while sharing one signer gives two devices of the same account. Returning does not mean the
    // sign-in is through; callers check that with up().
    HubCarrier *carrier(std::shared_ptr<KeysSigner> signer = nullptr, QString device = {})
    {
        if (!signer)
            signer = std::make_shared<KeysSigner>(NetKeys::generate());
        carriers.push_back(std::make_unique<HubCarrier>(signer, url(), way));
        HubCarrier *c = carriers.back().get();
        // device is captured by value because the carrier may ask for it long after this call has
        // returned.
        c->deviceId = [device] { return device; };
        waitFor(c->start());
        return c;
    }
    // Waiting for down as well as up lets a refused sign-in fail at once instead of using up the
    // whole bound.
    static bool up(HubCarrier *c)
    {
        return settle([c] { return c->state() == CarrierState::up || c->state() == CarrierState::down; }) &&
               c->state() == CarrierState::up;
    }
    static Peer peerOf(HubCarrier *c, const std::shared_ptr<KeysSigner> &s)
    {
        Q_UNUSED(c);
        return Peer{s->id(), s->publicKey(), std::nullopt, std::nullopt};
    }

    // Members are destroyed in reverse order, so the budget outlives the relay holding a pointer
    // to it, and way outlives the carriers built with it.
    std::unique_ptr<quorvel::relay::WireBudget> budget;
    std::unique_ptr<quorvel::relay::Hub> relay;
    std::unique_ptr<quorvel::relay::HubListener> listener;
    Tunnel way;
    std::vector<std::unique_ptr<HubCarrier>> carriers;
};

TEST_F(RelayLoopback, DirectFramesBetweenTwoDevices)
{
    auto aliceKeys = std::make_shared<KeysSigner>(NetKeys::generate());
    auto bobKeys = std::make_shared<KeysSigner>(NetKeys::generate());
    HubCarrier *alice = carrier(aliceKeys, QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    HubCarrier *bob = carrier(bobKeys);
    ASSERT_TRUE(up(alice)) << alice->lastError().value_or(QString()).toStdString();
    ASSERT_TRUE(up(bob));

    std::vector<Arrived> atBob;
    QObject::connect(bob, &Carrier::arrived, bob, [&](const Arrived &a) { atBob.push_back(a); });
    // The recipient's id alone is enough to address a send. Bob is connected, so the relay reports
    // the message as passed on rather than held.
    const Handed handed = waitFor(alice->send(Peer{bobKeys->id(), {}, {}, {}}, QByteArray("sealed packet")));
    EXPECT_EQ(handed, Handed::passed);
    ASSERT_TRUE(settle([&] { return !atBob.empty(); }));
    EXPECT_EQ(atBob[0].bytes, QByteArray("sealed packet"));
    EXPECT_EQ(atBob[0].from, aliceKeys->id());
    // Alice's carrier has a device id, but the relay doesn't reveal it to another account.
    EXPECT_FALSE(atBob[0].device);

    // To the account's other device the relay names the sending device.
    HubCarrier *alicePhone = carrier(aliceKeys, QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
    ASSERT_TRUE(up(alicePhone));
    std::vector<Arrived> atPhone;
    QObject::connect(alicePhone, &Carrier::arrived, alicePhone, [&](const Arrived &a) { atPhone.push_back(a); });
    // Sent to the sender's own id, which the relay hands to the account's other device.
    EXPECT_EQ(waitFor(alice->send(Peer{aliceKeys->id(), {}, {}, {}}, QByteArray("to myself"))), Handed::passed);
    ASSERT_TRUE(settle([&] { return !atPhone.empty(); }));
    EXPECT_EQ(atPhone[0].bytes, QByteArray("to myself"));
    EXPECT_EQ(atPhone[0].device, QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));

    // Someone who is not there: the relay holds it.
    const QString away = stelvane::crypto::NetKeys::generate().id();
    // Nobody has ever signed in with this new id, so the relay can only keep the message.
    EXPECT_EQ(waitFor(alice->send(Peer{away, {}, {}, {}}, QByteArray("later"))), Handed::held);
    EXPECT_TRUE(waitFor(alice->alive(3000)));
}

TEST_F(RelayLoopback, SignInWithTheHostWhenTheRelayOffersIt)
{
    // The relay must know the name it is reached as, port included.
    const quint16 port = listener->port();
    // The old listener has to let go of the port before startRelay can listen on it again.
    listener.reset();
    relay->stop();
    startRelay({QStringLiteral("127.0.0.1:%1").arg(port)}, port);
    // The relay checks the host in the new sign-in text against its names.
    HubCarrier *c = carrier();
    ASSERT_TRUE(up(c)) << c->lastError().value_or(QString()).toStdString();
}

TEST_F(RelayLoopback, RoomsCarryFramesToTheOtherMembers)
{
    auto aliceKeys = std::make_shared<KeysSigner>(NetKeys::generate());
    auto bobKeys = std::make_shared<KeysSigner>(NetKeys::generate());
    HubCarrier *alice = carrier(aliceKeys);
    HubCarrier *bob = carrier(bobKeys);
    const QString room = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString token(64, u'7');
    ASSERT_TRUE(up(alice));
    ASSERT_TRUE(up(bob));
    // Alice's join is waited for first, so that the member list answering Bob's join already
    // includes her. Both give the same token for the room.
    waitFor(alice->join(room, token));
    const QStringList members = waitFor(bob->join(room, token));
    EXPECT_TRUE(members.contains(aliceKeys->id()));

    std::vector<RoomPacket> atBob;
    QObject::connect(bob, &HubCarrier::roomPacket, bob, [&](const RoomPacket &p) { atBob.push_back(p); });
    alice->sendRoom(room, QByteArray("hello room"));
    // Nothing is awaited from sendRoom, so Bob receiving the packet is the proof that it went
    // through.
    ASSERT_TRUE(settle([&] { return !atBob.empty(); }));
    EXPECT_EQ(atBob[0].bytes, QByteArray("hello room"));
    EXPECT_EQ(atBob[0].from, aliceKeys->id());
    EXPECT_EQ(atBob[0].room, room);
    // Runs the room form of the probe against a real relay.
    EXPECT_TRUE(waitFor(alice->alive(3000, true)));
}

TEST_F(RelayLoopback, SecondSignInOfTheSameDeviceReplacesTheFirst)
{
    auto keys = std::make_shared<KeysSigner>(NetKeys::generate());
    const QString device = QStringLiteral("dddddddddddddddddddddddddddddddd");
    HubCarrier *first = carrier(keys, device);
    ASSERT_TRUE(up(first));
    const QString room = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The replacement is reported through room events, so the first carrier needs a room before it
    // is pushed out.
    waitFor(first->join(room, QString(64, u'5')));
    std::vector<RoomEvent> events;
    // Connected before the second carrier exists, since its sign-in is what sets off the event.
    QObject::connect(first, &HubCarrier::roomEvent, first, [&](const RoomEvent &e) { events.push_back(e); });
    HubCarrier *second = carrier(keys, device);
    ASSERT_TRUE(up(second));
    // The second carrier being up doesn't mean the first has noticed yet, so the event is waited
    // for separately.
    ASSERT_TRUE(settle([&] { return !events.empty(); }));
    EXPECT_TRUE(events[0].dropped);
    // Shows that the real relay marks a replaced link in a way the carrier tells apart from an
    // ordinary drop.
    EXPECT_TRUE(events[0].replaced);
    waitFor(first->stop());
}

} // namespace
} // namespace quorvel::testing
