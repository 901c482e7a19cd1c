/*
 * Drives the LoRa carrier over fake boards, first between two switchboards that share one mesh,
 * then inside a whole Net that takes its board from the settings. The first test follows one
 * envelope out to every node, its acknowledgement back, and the answer sent straight to the node
 * just learned. The others start a Net with a fake hub and read the switchboard's record of last
 * use to see which peers were greeted by radio and when. Timers move only when a test advances the
 * fake clock, so progress is awaited by pumping the event loop until a condition holds.
 */
#include "fake_carrier.h"
#include "memory_prefs.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/net/lora_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/packet.h"
#include "stelvane_routes/lora/lora_radio.h"
#include "stelvane_routes/lora/mesh_link.h"
#include "stelvane_routes/tests/common/fake_board.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::testing::FakeCarrier;
using quorvel::testing::MapPeers;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::Packet;
using stelvane::routes::meshLinkFor;
using stelvane::routes::testing::FakeBoard;
using stelvane::routes::testing::FakeMesh;
using stelvane::routes::testing::fromRadioPacket;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// One account with a LoRa carrier on its own board.
struct LoraSide {
    LoraSide(quint32 node, FakeMesh &mesh) : board(node)
    {
        mesh.join(board);
        lora = new LoraCarrier(meshLinkFor(board.place()));
        sb = std::make_unique<Switchboard>(std::vector<Carrier *>{lora}, nullptr, id, &book, nullptr);
        // The switchboard gets the carrier as a raw pointer, so this parent is what deletes it,
        // together with the switchboard.
        lora->setParent(sb.get());
        QObject::connect(sb.get(), &Switchboard::received, &context, [this](const Received &r) {
            got << r;
            // Only arrivals the switchboard emits come this far. The rogue packets in the first
            // test leave got empty, so accepted is never called for them.
            lora->accepted(r);
        });
        QObject::connect(sb.get(), &Switchboard::acked, &context, [this](const QString &e) { acks << e; });
    }

    QString id = NetCrypto::hex(NetCrypto::randomBytes(16));
    FakeBoard board;
    MapPeers book;
    LoraCarrier *lora = nullptr;
    std::unique_ptr<Switchboard> sb;
    QList<Received> got;
    QStringList acks;
    // Declared last and so destroyed first: the handlers that write to got and acks are
    // disconnected before those lists are gone. In the same way sb goes before the book it was
    // given a pointer to.
    QObject context;
};

SendOptions onlyLora()
{
    SendOptions o;
    o.only = QSet<QString>{QStringLiteral("lora")};
    return o;
}

} // namespace

TEST(LoraCarrierMesh, ASealedEnvelopeGoesRoundTheMeshAndTiesItsSenderToItsNode)
{
    stelvane::FakeClock clock;
    FakeMesh mesh;
    LoraSide a(0x0000A001, mesh);
    LoraSide b(0x0000B002, mesh);
    // Both books hold this one key under the other side's id, so what either account seals the
    // other can open.
    const QByteArray key = NetCrypto::randomBytes(32);
    a.book.peers.insert(b.id, Peer{b.id, key, {}, QStringLiteral("Bo")});
    b.book.peers.insert(a.id, Peer{a.id, key, {}, QStringLiteral("Al")});
    waitFor(a.lora->start());
    waitFor(b.lora->start());
    ASSERT_EQ(a.lora->state(), CarrierState::up);
    ASSERT_EQ(b.lora->state(), CarrierState::up);

    // A rogue node claims A's id before A ever speaks: neither a packet that
    // does not open nor an unsealed one ties A's id to the rogue's node.
    auto hello = Envelope::make(QStringLiteral("text"));
    b.board.say(fromRadioPacket(0x0000C003, 0, 256, Packet::wrap(a.id, QByteArray(40, 'x'), true)));
    b.board.say(fromRadioPacket(0x0000C003, 0, 256, Packet::wrap(a.id, hello.encode(), false)));
    int handled = 0;
    QObject::connect(b.sb.get(), &Switchboard::arrivalDone, &b.context, [&] { ++handled; });
    // The checks for emptiness below would also pass before anything had been processed. Waiting
    // until both rogue packets are done is what gives them meaning.
    ASSERT_TRUE(pumpUntil([&] { return handled == 2; }));
    EXPECT_TRUE(b.lora->heardFrom().isEmpty());
    EXPECT_TRUE(b.got.isEmpty());

    auto e = Envelope::make(QStringLiteral("text"), {.body = stelvane::Json{{"t", "by radio"}}});
    const Delivery d = waitFor(a.sb->send(*a.book.byId(b.id), e, onlyLora()));
    EXPECT_EQ(d.via, QStringLiteral("lora"));
    ASSERT_TRUE(pumpUntil([&] { return b.got.size() == 1; }));
    EXPECT_EQ(b.got[0].envelope.bodyText("t"), QStringLiteral("by radio"));
    // A radio address is the node number written as "!" and eight lower-case hex digits, so node
    // 0x0000A001 reads "!0000a001".
    EXPECT_EQ(b.got[0].arrived.address, QStringLiteral("!0000a001"));
    // A had heard nothing from B: it went to every node, no mesh ack asked.
    const auto first = a.board.packets().front();
    EXPECT_EQ(first.to, 0xFFFFFFFFu);
    EXPECT_FALSE(first.wantAck);

    // B now knows A's node; its acknowledgement reached A.
    EXPECT_EQ(b.lora->heardFrom(), QStringList{a.id});
    EXPECT_EQ(b.lora->radio()->nodeOf(a.id), 0x0000A001u);
    EXPECT_EQ(b.lora->heardCount(), 1);
    ASSERT_TRUE(pumpUntil([&] { return a.acks.contains(e.id()); }));

    // B's answer goes to A's node alone, with a mesh acknowledgement.
    const Delivery back = waitFor(b.sb->send(*b.book.byId(a.id), Envelope::make(QStringLiteral("text")), onlyLora()));
    EXPECT_EQ(back.via, QStringLiteral("lora"));
    ASSERT_TRUE(pumpUntil([&] { return a.got.size() == 1; }));
    bool direct = false;
    // B's board also keeps what it sent earlier, such as its acknowledgement, so the loop searches
    // all packets instead of looking at a fixed position.
    for (const auto &p : b.board.packets())
        direct = direct || (p.to == 0x0000A001u && p.wantAck);
    EXPECT_TRUE(direct);
    ASSERT_TRUE(pumpUntil([&] { return b.lora->radio()->pendingCount() == 0; }));

    // Sends fail as the switchboard expects.
    EXPECT_TRUE(b.lora->reaches(*b.book.byId(a.id)));
    // This peer has A's id, whose node is known by now, but no key. Knowing the node is not enough
    // to be reachable.
    EXPECT_FALSE(b.lora->reaches(Peer{a.id, std::nullopt, {}, {}}));
    waitFor(b.lora->stop());
    EXPECT_FALSE(b.lora->reaches(*b.book.byId(a.id)));
    // Caught by hand because the sentence matters as well as the type; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        waitFor(b.lora->send(*b.book.byId(a.id), "x"));
        ADD_FAILURE() << "sent while off";
    } catch (const CarrierError &err) {
        EXPECT_EQ(err.sentence(), QStringLiteral("the LoRa board is not linked"));
    }
}

namespace {

class LoraRouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        phone.setCalls(std::make_shared<MemoryPrefs>());
        phone.setStandalone(true);
        // The ids are random, so an order that follows the seeded times is very unlikely to come
        // from sorting by id.
        for (int i = 0; i < 20; ++i)
            peers.push_back(Peer{NetCrypto::hex(NetCrypto::randomBytes(16)), NetCrypto::randomBytes(32), {}, {}});
    }
    void TearDown() override
    {
        // The board is declared after net and is therefore destroyed before it. Shutting down here
        // ends the routes while the board still exists.
        waitFor(net.shutdown());
    }
    NetSetup loraSetup()
    {
        NetSetup s;
        s.signer = signer;
        auto known = peers;
        // A coroutine lambda reads its captures from the closure object, so the function kept in
        // the setup has to outlive any task it returned.
        s.peers = [known]() -> QCoro::Task<std::vector<Peer>> { co_return known; };
        s.hubMaker = [](const QString &, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            return new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), sig->id(), parent);
        };
        return s;
    }
    // Peer i was last used i seconds after a start 100 s ago.
    void seedUse()
    {
        InsertionMap<RouteUse> seed;
        // Peer 0 gets now - 100,000 ms and peer 19 gets now - 81,000 ms, so a higher index means
        // more recently used. The entries go into the switchboard, so call this after start.
        for (int i = 0; i < 20; ++i)
            seed.set(peers[size_t(i)].id, RouteUse{QStringLiteral("hub"), clock.nowMs() - 100'000 + i * 1000, {}, {}});
        net.switchboard()->seedUsed(seed);
    }
    // The seeded entries say "hub", so a peer shows up here only once a radio send has replaced
    // its entry. Each peer has a single entry with its latest send, which means greeting someone
    // twice does not lengthen the list.
    std::vector<QString> greetedInOrder() const
    {
        std::vector<std::pair<qint64, QString>> sent;
        for (const auto &[peer, use] : net.switchboard()->used()) {
            if (use.sentBy == QStringLiteral("lora"))
                sent.emplace_back(*use.sentAt, peer);
        }
        std::sort(sent.begin(), sent.end());
        std::vector<QString> ids;
        for (const auto &s : sent)
            ids.push_back(s.second);
        return ids;
    }

    quorvel::Sms phone;
    stelvane::FakeClock clock;
    std::shared_ptr<stelvane::crypto::KeysSigner> signer =
        std::make_shared<stelvane::crypto::KeysSigner>(stelvane::crypto::NetKeys::generate());
    std::vector<Peer> peers;
    AppState state{phone};
    Net net;
    FakeBoard board{0x0000A001};
};

} // namespace

TEST_F(LoraRouteTest, NamingABoardReplacesTheCarrierAndRefusesWiredPlaces)
{
    state.set(QStringLiteral("lora_host"), board.place());
    waitFor(net.start(&state, loraSetup()));
    // QPointer turns null when its object is deleted. The later checks on first and second
    // therefore also show that a replaced carrier is switched off but not yet deleted at that
    // point.
    QPointer<LoraCarrier> first = net.lora();
    ASSERT_TRUE(first);
    ASSERT_TRUE(pumpUntil([&] { return first->state() == CarrierState::up; }));
    EXPECT_EQ(net.loraBoard(), board.place());

    // A refused place returns false and leaves both the stored board and the running carrier
    // untouched.
    EXPECT_FALSE(waitFor(net.setLoraBoard(QStringLiteral("usb"))));
    EXPECT_EQ(net.loraBoard(), board.place());
    EXPECT_EQ(net.lora(), first.data());

    FakeBoard other(0x0000B002);
    // The blanks around the place are trimmed before it is stored, as the next check shows.
    EXPECT_TRUE(waitFor(net.setLoraBoard(QStringLiteral("  ") + other.place() + QStringLiteral(" "))));
    EXPECT_EQ(net.loraBoard(), other.place());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->state(), CarrierState::off);
    ASSERT_TRUE(net.lora());
    EXPECT_NE(net.lora(), first.data());
    ASSERT_TRUE(pumpUntil([&] { return net.lora()->state() == CarrierState::up; }));
    EXPECT_EQ(other.connections, 1);

    QPointer<LoraCarrier> second = net.lora();
    EXPECT_TRUE(waitFor(net.setLoraBoard(QString())));
    // The fallback "unset" tells a stored empty string from a setting that was never written:
    // clearing the board stores an empty one.
    EXPECT_EQ(state.choice(QStringLiteral("lora_host"), QStringLiteral("unset")), QString());
    EXPECT_EQ(net.lora(), nullptr);
    EXPECT_TRUE(net.loraFriends().empty());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->state(), CarrierState::off);
    EXPECT_EQ(net.switchboard()->carrier(QStringLiteral("lora")), nullptr);
}

TEST_F(LoraRouteTest, GreetsTheTwelveMostRecentlyUsedNotYetHeard)
{
    waitFor(net.start(&state, loraSetup()));
    seedUse();
    // With the answer held back the carrier cannot finish coming up, which leaves time to mark two
    // peers as heard before the pass begins. Without this the pass could greet 19 first.
    board.answerConfig = false;
    ASSERT_TRUE(waitFor(net.setLoraBoard(board.place())));
    LoraCarrier *lora = net.lora();
    ASSERT_TRUE(lora);
    // Heard by radio already: 19 and 17 are skipped, without a pause.
    lora->radio()->heard(peers[19].id, 0x19);
    lora->radio()->heard(peers[17].id, 0x17);
    ASSERT_TRUE(pumpUntil([&] { return !board.seen.isEmpty(); }));
    board.answerNow();
    ASSERT_TRUE(pumpUntil([&] { return net.loraLooking(); }));

    // The twelve most recent are 19 down to 8. Peers 19 and 17 use up two of those places and are
    // not replaced, so ten greetings remain and peer 7 gets none.
    const std::vector<QString> expected{peers[18].id, peers[16].id, peers[15].id, peers[14].id, peers[13].id,
                                        peers[12].id, peers[11].id, peers[10].id, peers[9].id,  peers[8].id};
    for (size_t i = 1; i <= expected.size(); ++i) {
        // The clock moves only after greeting i is on record, so each step of 2 s releases one
        // more. The step after the tenth lets the pass come to its end.
        ASSERT_TRUE(pumpUntil([&] { return greetedInOrder().size() == i; })) << i;
        clock.advance(2000);
    }
    ASSERT_TRUE(pumpUntil([&] { return !net.loraLooking(); }));
    EXPECT_EQ(greetedInOrder(), expected);
    // One greeting every 2 s: the skipped ones cost no time.
    const auto &used = net.switchboard()->used();
    // Peer 18 is greeted first and peer 8 tenth, which makes nine pauses, or 18,000 ms.
    EXPECT_EQ(*used.find(peers[8].id)->sentAt - *used.find(peers[18].id)->sentAt, 9 * 2000);
    // Each went by radio.
    ASSERT_TRUE(pumpUntil([&] { return board.packets().size() >= 10; }));

    // The friends heard by radio, least recently heard first.
    const auto heard = net.loraFriends();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].id, peers[19].id);
    EXPECT_EQ(heard[1].id, peers[17].id);
}

TEST_F(LoraRouteTest, ACarrierGoingDownEndsThePassAndComingUpStartsAnother)
{
    waitFor(net.start(&state, loraSetup()));
    seedUse();
    ASSERT_TRUE(waitFor(net.setLoraBoard(board.place())));
    ASSERT_TRUE(pumpUntil([&] { return greetedInOrder().size() == 1; }));
    const qint64 firstAt = *net.switchboard()->used().find(peers[19].id)->sentAt;
    board.hangUp();
    ASSERT_TRUE(pumpUntil([&] { return net.lora()->state() == CarrierState::down; }));
    // The pass is waiting out its 2 s pause when the link drops. Letting the pause run out makes
    // it notice, and the count staying at one shows that no second greeting was tried.
    clock.advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return !net.loraLooking(); }));
    EXPECT_EQ(greetedInOrder().size(), 1u);

    clock.advance(13'000); // the retry, 15 s after the loss
    ASSERT_TRUE(pumpUntil([&] { return net.lora()->state() == CarrierState::up; }));
    ASSERT_TRUE(pumpUntil([&] { return net.loraLooking(); }));
    // The new pass starts from the most recently used again.
    ASSERT_TRUE(pumpUntil([&] { return *net.switchboard()->used().find(peers[19].id)->sentAt > firstAt; }));
    EXPECT_EQ(board.connections, 2);
}
