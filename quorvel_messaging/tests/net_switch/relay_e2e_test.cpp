// Two clients and the project's relay on loopback, end to end.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "memory_prefs.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/hub/room_names.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <optional>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

// Waits on a condition instead of a fixed time, with one limit for the tests here. The result must
// be checked, since running out of time shows only as false.
template <typename Pred>
bool until(Pred done)
{
    return stelvane::testing::pumpUntil(done, 15000);
}

// One side of the conversation, with its own identity, preferences, state and network. Members are
// destroyed in reverse order: context goes first and cuts the connection that appends to got, then
// got, then net, and the state that net was started on after it.
struct Client {
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    Sms phone{std::make_shared<MemoryPrefs>()};
    AppState state{phone};
    Net net;
    std::vector<Peer> peers;
    QList<Received> got;
    QObject context;

    QString id() const { return signer->id(); }
    // Null when the network has no hub carrier or one of another type, so the tests call it after
    // start().
    HubCarrier *hub() const { return qobject_cast<HubCarrier *>(net.hub()); }

    void start(const QString &url)
    {
        state.set(QStringLiteral("net_hub"), url);
        NetSetup s;
        s.signer = signer;
        // Reads the member each time it is asked and returns a copy, so the caller's list is its
        // own.
        s.peers = [this]() -> QCoro::Task<std::vector<Peer>> {
            std::vector<Peer> copy = peers;
            co_return copy;
        };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), address, *net.wayOut(), parent);
            // Asked through net when the carrier needs it, not fixed while the carrier is being
            // made.
            c->deviceId = [this] { return net.deviceId(); };
            return static_cast<Carrier *>(c);
        };
        // Connected before the start, so an envelope that arrives while the network comes up is
        // also recorded.
        QObject::connect(&net, &Net::received, &context, [this](const Received &r) { got << r; });
        waitFor(net.start(&state, std::move(s)));
    }
};

// Runs a relay and two clients in one process. Each test begins with both clients signed in, and
// both are shut down while the relay still answers, before the listener closes and the hub stops.
class RelayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (Client *c : {&a, &b})
            c->phone.setStandalone(true); // the console runs its own network
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        // Port 0 lets the system pick a free one, so the address can be put together only after
        // listen() has succeeded.
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());

        // Both sides list each other with the same 32 bytes as key; with different keys neither
        // could open what the other seals.
        const QByteArray pair = NetCrypto::randomBytes(32);
        toB = Peer{b.id(), pair, {}, QStringLiteral("Bo")};
        a.peers = {toB};
        b.peers = {Peer{a.id(), pair, {}, QStringLiteral("Al")}};
        a.start(url);
        b.start(url);
        ASSERT_TRUE(a.net.started() && b.net.started());
        ASSERT_TRUE(until([&] { return a.hub()->signedIn() && b.hub()->signedIn(); }))
            << a.hub()->lastError().value_or(QString()).toStdString();
    }
    void TearDown() override
    {
        waitFor(a.net.shutdown());
        waitFor(b.net.shutdown());
        listener->close();
        hub->stop();
    }
    Peer bFromA() const { return toB; }

    // Declared ahead of the hub, which is given its address, just as the hub comes ahead of the
    // listener that holds a plain pointer to it. Reverse destruction then takes each user away
    // before the thing it uses.
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    QString url;
    Peer toB;
    Client a;
    Client b;
};

} // namespace

TEST_F(RelayEndToEnd, SealedEnvelopeIsHandedUpOnceAndAcknowledged)
{
    auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "hello B"}}});
    Delivery d = waitFor(a.net.send(bFromA(), e));
    EXPECT_TRUE(d.acked) << d.notes.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    ASSERT_TRUE(until([&] { return !b.got.isEmpty(); }));
    EXPECT_EQ(b.got[0].envelope.bodyText("t"), QStringLiteral("hello B"));
    EXPECT_EQ(b.got[0].peer.id, a.id());

    // The same envelope again: acknowledged, not handed up a second time.
    d = waitFor(a.net.send(bFromA(), e));
    EXPECT_TRUE(d.acked);
    // A second copy could still be on its way when the acknowledgement arrives, so the count is
    // watched for a while before it is compared.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return b.got.size() > 1; }));
    EXPECT_EQ(b.got.size(), 1);
}

TEST_F(RelayEndToEnd, RelayHoldsForAnAwayPeerUntilItSignsIn)
{
    waitFor(b.hub()->stop());
    // The relay must have seen B leave, with A as the one client still connected. Otherwise it
    // could pass the envelope to B's old link and the result would not be held.
    ASSERT_TRUE(until([&] { return hub->connected() == 1; }));
    auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "while away"}}});
    Delivery d = waitFor(a.net.send(bFromA(), e));
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    EXPECT_EQ(d.handed, Handed::held) << d.notes.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(b.got.isEmpty());

    waitFor(b.hub()->start());
    ASSERT_TRUE(until([&] { return !b.got.isEmpty(); }));
    EXPECT_EQ(b.got[0].envelope.id(), e.id());
    // B's acknowledgement reaches A: the envelope is no longer remembered.
    EXPECT_TRUE(until([&] { return !a.net.switchboard()->isUnacked(e.id()); }));
}

// B comes back, takes a held text and quits at once, as a console closed on
// the words does: the acknowledgement it said on arrival goes before its
// link, so A sees the text delivered. A send in flight when a stop comes is
// answered by the relay, not failed.
TEST_F(RelayEndToEnd, WhatWasSaidBeforeAStopReachesTheRelayFirst)
{
    waitFor(b.hub()->stop());
    ASSERT_TRUE(until([&] { return hub->connected() == 1; }));
    auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "while away"}}});
    Delivery d = waitFor(a.net.send(bFromA(), e));
    ASSERT_EQ(d.handed, Handed::held) << d.notes.join(QStringLiteral("; ")).toStdString();
    QStringList ackedAtA;
    QObject::connect(a.net.switchboard(), &Switchboard::acked, &a.context,
                     [&](const QString &id, const QString &from) {
                         if (from == b.id())
                             ackedAtA << id;
                     });

    // Keeps the stop that the handler begins, so the test can wait for it outside the signal. A
    // QCoro task starts running when it is called, so the stop is under way before the handler
    // returns; the check for an empty optional keeps a second envelope from starting another.
    std::optional<QCoro::Task<void>> quitting;
    QObject::connect(&b.net, &Net::received, &b.context, [&] {
        if (!quitting)
            quitting.emplace(b.hub()->stop());
    });
    waitFor(b.hub()->start());
    ASSERT_TRUE(until([&] { return quitting.has_value(); }));
    waitFor(std::move(*quitting));
    EXPECT_EQ(b.got.size(), 1);
    EXPECT_TRUE(until([&] { return ackedAtA.contains(e.id()); }));
    EXPECT_FALSE(a.net.switchboard()->isUnacked(e.id()));

    waitFor(b.hub()->start());
    ASSERT_TRUE(until([&] { return b.hub()->signedIn(); }));
    // The send is begun first and neither task is awaited until both are running, which puts the
    // stop in the middle of the send. The peer carries just an id, because these bytes go straight
    // to the carrier without being sealed.
    auto sending = b.hub()->send(Peer{a.id(), {}, {}, {}}, QByteArray("said before the stop"));
    auto stopping = b.hub()->stop();
    waitFor(std::move(stopping));
    // Starts at a value the last check rejects, so a send that throws can't pass as one the relay
    // answered.
    Handed handed = Handed::held;
    EXPECT_NO_THROW(handed = waitFor(std::move(sending)));
    EXPECT_EQ(handed, Handed::passed);
}

TEST_F(RelayEndToEnd, RoomJoinedByBothCarriesAMessage)
{
    const QString room = NetCrypto::hex(NetCrypto::randomBytes(16));
    const QString token = NetCrypto::hex(NetCrypto::randomBytes(32));
    QList<RoomPacket> heard;
    QObject::connect(b.hub(), &HubCarrier::roomPacket, &b.context, [&](const RoomPacket &p) { heard << p; });
    auto ja = a.hub()->join(room, token);
    waitFor(std::move(ja));
    // B's join has to finish before A speaks, or the message could go out while B is not yet a
    // member.
    auto jb = b.hub()->join(room, token);
    waitFor(std::move(jb));
    a.hub()->sendRoom(room, QByteArray("to the room"));
    ASSERT_TRUE(until([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard[0].bytes, QByteArray("to the room"));
    EXPECT_EQ(heard[0].room, room);
    EXPECT_EQ(heard[0].from, a.id());
}

TEST_F(RelayEndToEnd, DeeplyNestedEnvelopeIsRefusedAndTheClientGoesOn)
{
    // Any relay user can send an unsealed packet; its envelope is read before any key check.
    Client c;
    // C knows B, but B's own list holds only A, so nothing C sends comes from a peer of B.
    c.peers = {Peer{b.id(), NetCrypto::randomBytes(32), {}, QStringLiteral("Bo")}};
    c.start(url);
    ASSERT_TRUE(until([&] { return c.hub()->signedIn(); }));
    const int levels = 100000;
    // Well-formed JSON of 200040 bytes: 38 before the brackets, 2 × 100000 brackets and 2 closing
    // braces. What is tested is therefore the depth, not broken syntax.
    const QByteArray deep = R"({"i":"deep","k":"text","a":1,"b":{"d":)" + QByteArray("[").repeated(levels)
                            + QByteArray("]").repeated(levels) + "}}";
    const auto parts = stelvane::crypto::Packet::split(stelvane::crypto::Packet::wrap(c.id(), deep, false), 61440, 255);
    ASSERT_TRUE(parts);
    // Capturing begins before the first part is sent, so the refusal can't be logged unseen.
    stelvane::LogCapture log;
    // The relay passes on every part without judging the content; the refusal comes from the
    // client that puts them together.
    for (const QByteArray &part : *parts)
        EXPECT_EQ(waitFor(c.hub()->send(Peer{b.id(), {}, {}, {}}, part)), Handed::passed);
    // Waiting for the refusal makes sure the deep envelope has been dealt with before A sends the
    // next one.
    ASSERT_TRUE(until([&] { return log.contains(u"not an envelope"); })) << log.lines().join('\n').toStdString();

    // B goes on: the next envelope from A is handed up, and it is the only one.
    auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "after the deep one"}}});
    Delivery d = waitFor(a.net.send(bFromA(), e));
    EXPECT_TRUE(d.acked) << d.notes.join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(until([&] { return !b.got.isEmpty(); }));
    ASSERT_EQ(b.got.size(), 1);
    EXPECT_EQ(b.got[0].envelope.bodyText("t"), QStringLiteral("after the deep one"));
    // TearDown shuts down a and b only, so this local client is shut down here, while the relay is
    // still up.
    waitFor(c.net.shutdown());
}

// A room only its owner writes in settles through a mark room anchored to
// the same owner; the relay takes the mark room's name only when both sides
// name it alike, from the owner's key bytes.
TEST_F(RelayEndToEnd, AnOwnersRoomSettlesThroughItsOwnerMarkedRoom)
{
    const QByteArray base = NetCrypto::randomBytes(16);
    const QString owner = NetCrypto::hex(a.signer->publicKey());
    const QString room = relay::room_names::adminsOnly(base, a.signer->publicKey());
    const QString token = NetCrypto::hex(NetCrypto::randomBytes(32));
    // Gives the relay the same base and owner key that the room name was made from, so it can work
    // out the name for itself and compare.
    const Json ro{{"base", stelvane::toStd(NetCrypto::hex(base))}, {"owner", stelvane::toStd(owner)}, {"only", true}};
    std::optional<qint64> settledAt;
    auto joining = a.hub()->join(room, token, [] { return qint64(0); }, ro,
                                 [&](std::optional<qint64> at) { settledAt = at.value_or(-1); });
    waitFor(std::move(joining));
    ASSERT_TRUE(a.hub()->joins(room));
    const RoomMark mark = HubCarrier::markOf(room, token, owner);
    // The owner's mark room is built on the mark that the same room and token give without an
    // owner.
    EXPECT_EQ(mark.base, HubCarrier::markOf(room, token, std::nullopt).mark);
    EXPECT_TRUE(until([&] { return settledAt.has_value(); }));
    EXPECT_GT(settledAt.value_or(0), 0);
}
