// Two and three relays of the project on loopback: hosted relays linked
// through one public relay, accounts on each reaching the others.

#include "quorvel_relay/tests/federation/fed_fixture.h"

#include "quorvel_relay/accounts/account_moves.h"
#include "quorvel_relay/store/moves.h"

namespace quorvel::relay::testing {
namespace {

class FederatedTest : public ::testing::Test {
protected:
    // B has a public address; A (and C) are hosted behind it.
    void build(bool withC)
    {
        FedConfig a;
        a.via = b.url();
        relayA.make(a);
        if (withC) {
            FedConfig c;
            c.via = b.url();
            relayC.make(c);
        }
        // B is made last because standing needs the ids of the hosted relays, which exist only
        // after their make(). They can name B's address earlier, since its port is fixed at
        // construction.
        FedConfig pub;
        pub.publicHub = b.url();
        pub.standing.insert(relayA.fedNode->id());
        if (withC)
            pub.standing.insert(relayC.fedNode->id());
        pub.listed = pub.standing;
        b.make(pub);
        // B listens before the hosted relays start, so their first dial finds it up.
        b.start();
        relayA.start();
        if (withC)
            relayC.start();
    }

    static bool viaUp(Federation &f)
    {
        // A link that is up but was not granted a stay does not count. Without any via link the
        // result is false as well.
        auto v = f.viaLink();
        return v && v->linked && v->stays;
    }

    // Signs an account in and publishes its home record there.
    std::unique_ptr<Client> account(RelayNode &node, const QStringList &home)
    {
        // The caller has to hold on to the returned client, whose socket is the account's
        // connection to that relay. The record is signed with the client's own key, and the answer
        // to it is expected as the very next message.
        auto c = std::make_unique<Client>();
        auto answer = c->signIn(node.qurl());
        EXPECT_TRUE(answer && (*answer)["ok"] == true);
        c->send(Json{{"dir", "home"}, {"rec", homeRecordOf(c->key(), home, 1, stelvane::nowMs())}});
        auto published = c->next();
        EXPECT_EQ((*published)["ok"], true) << published->dump();
        return c;
    }

    // Puts the record straight into the node's book as one that is not its own, in place of the
    // node learning it from another relay.
    static void tellOf(RelayNode &node, const Client &c, const QStringList &home)
    {
        EXPECT_TRUE(node.fedNode->book().keep(recordOf(homeRecordOf(c.key(), home, 1, stelvane::nowMs())), false));
    }

    static std::optional<Json> ackOf(Client &c)
    {
        // Other messages may arrive ahead of the answer, so up to three are read. If none of them
        // is an ack or a nak, the result is empty.
        for (int i = 0; i < 3; ++i) {
            auto m = c.next();
            if (m && (m->contains("ack") || m->contains("nak")))
                return m;
        }
        return std::nullopt;
    }

    // B is declared first and so destroyed last: the hosted relays stop while their via relay is
    // still up.
    RelayNode b, relayA, relayC;
};

TEST_F(FederatedTest, AccountsOnTwoRelaysReachEachOtherThroughTheLink)
{
    build(false);
    ASSERT_TRUE(waitUntil([&] { return viaUp(*relayA.fedNode); }));
    EXPECT_EQ(relayA.fedNode->card()["fed"], true);

    const QString homeA = behind(relayA.fedNode->id(), b.url());
    auto alice = account(relayA, {homeA});
    auto bob = account(b, {b.url()});
    // Relay A needs bob's record to know where his frames go. Nothing is told to B about alice by
    // hand, because her record is expected to reach it over the link.
    tellOf(relayA, *bob, {b.url()});

    const QByteArray hi("sealed for bob");
    alice->sendBinary(directFrame(7, bob->accountBytes(), hi));
    ASSERT_TRUE(bob->waitBinaries(1));
    // What bob receives has the kind byte, then the sender's account, then the payload. The number
    // 7 stays on alice's side and comes back to her in the ack.
    EXPECT_EQ(bob->binaries[0], QByteArray(1, char(wire::kDirect)) + alice->accountBytes() + hi);
    auto ack = ackOf(*alice);
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["ack"], 7);
    EXPECT_EQ((*ack)["fed"], true);

    // Alice's record went ahead of her frame, so bob's relay can answer her.
    ASSERT_TRUE(b.fedNode->book().of(alice->account()));
    // The same book holds both records. Alice's came over the link and is not B's own, while bob's
    // was published at B and is.
    EXPECT_FALSE(b.fedNode->book().isOwn(alice->account()));
    EXPECT_TRUE(b.fedNode->book().isOwn(bob->account()));
    const QByteArray back("sealed for alice");
    bob->sendBinary(directFrame(8, alice->accountBytes(), back));
    ASSERT_TRUE(alice->waitBinaries(1));
    EXPECT_EQ(alice->binaries[0], QByteArray(1, char(wire::kDirect)) + bob->accountBytes() + back);
    ack = ackOf(*bob);
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["ack"], 8);
}

TEST_F(FederatedTest, AnAccountMoveTravelsToTheOtherRelay)
{
    build(false);
    ASSERT_TRUE(waitUntil([&] { return viaUp(*relayA.fedNode); }));
    TestKey old, moved;
    // A cast to a reference throws when the type is another one, so the test fails here if a hub
    // keeps its moves in some other class.
    auto &movesA = dynamic_cast<AccountMoves &>(HubTestPeer(*relayA.hub).moves()).store();
    auto &movesB = dynamic_cast<AccountMoves &>(HubTestPeer(*b.hub).moves()).store();
    // The move is put into A's store directly and no client posts it, so reaching B depends on
    // what A does when its store takes a move.
    ASSERT_EQ(movesA.take(moveStatementOf(old, moved, stelvane::nowMs())).second, MoveTake::fresh);
    ASSERT_TRUE(waitUntil([&] { return movesB.has(old.account()); }));
    EXPECT_TRUE(movesB.of(old.account())->far);
    EXPECT_EQ(movesB.of(old.account())->move.n(), moved.account());
}

TEST_F(FederatedTest, AFrameCrossesThreeRelaysThroughTheOneTheyShare)
{
    build(true);
    // Both links have to be up: A sends over its link to B, and B reaches C only over the link C
    // keeps open.
    ASSERT_TRUE(waitUntil([&] { return viaUp(*relayA.fedNode) && viaUp(*relayC.fedNode); }));

    auto alice = account(relayA, {behind(relayA.fedNode->id(), b.url())});
    // Carol's address names B's url and C's id, so A needs no link to C. It sends to B and says
    // which relay behind B is meant.
    const QStringList homeC = {behind(relayC.fedNode->id(), b.url())};
    auto carol = account(relayC, homeC);
    tellOf(relayA, *carol, homeC);

    const QByteArray hi("sealed for carol");
    alice->sendBinary(directFrame(3, carol->accountBytes(), hi));
    ASSERT_TRUE(carol->waitBinaries(1));
    EXPECT_EQ(carol->binaries[0], QByteArray(1, char(wire::kDirect)) + alice->accountBytes() + hi);
    auto ack = ackOf(*alice);
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["ack"], 3);
}

TEST_F(FederatedTest, AFrameForAnAccountNotKnownAtTheOtherRelayIsRefused)
{
    build(false);
    ASSERT_TRUE(waitUntil([&] { return viaUp(*relayA.fedNode); }));
    auto alice = account(relayA, {behind(relayA.fedNode->id(), b.url())});
    // Its record names B, but it never signed in there.
    Client stranger;
    tellOf(relayA, stranger, {b.url()});
    alice->sendBinary(directFrame(9, stranger.accountBytes(), "x"));
    auto answer = ackOf(*alice);
    ASSERT_TRUE(answer);
    // The whole object is compared, so an extra field in the answer would fail too.
    EXPECT_EQ(*answer, (Json{{"nak", 9}, {"err", "refused"}}));
}

TEST_F(FederatedTest, AViaRelayThatGoesAwayIsBackedOffAndLinkedAgain)
{
    // Installed before the relays are built. From here on time moves only through advance(), which
    // is what makes the exact waits below possible.
    stelvane::FakeClock clock;
    build(false);
    ASSERT_TRUE(waitUntil([&] { return viaUp(*relayA.fedNode); }));
    EXPECT_EQ(relayA.fedNode->card()["fed"], true);

    // Stops the hub and the listener but keeps B's federation, so that the later start() brings
    // the same relay back at the same address.
    b.stop();
    ASSERT_TRUE(waitUntil([&] { return !relayA.fedNode->viaLink()->linked; }));
    EXPECT_EQ(relayA.fedNode->card()["fed"], false);
    // The next tick dials, and the dial fails while B is away.
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return relayA.fedNode->viaLink()->problem.has_value(); }));
    const auto failed = relayA.fedNode->viaLink();
    EXPECT_EQ(*failed->problem, "down");
    ASSERT_TRUE(failed->nextTry);
    // The clock has not moved since the dial failed, so the whole first wait of 5000 ms is still
    // ahead.
    EXPECT_EQ(*failed->nextTry - stelvane::nowMs(), 5000);

    b.start();
    // 4000 of the 5000 ms pass, and B is already up again. Running the events gives a dial that
    // came too early the chance to show itself. The 1000 ms after that complete the wait.
    clock.advance(4000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(relayA.fedNode->viaLink()->linked); // still backing off
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return viaUp(*relayA.fedNode); }));
    // A successful link clears the count of failures, so a later failure starts again from the
    // shortest wait. A peer known by its address is found under "u:" and the url.
    EXPECT_EQ(relayA.fedNode->peerOf("u:" + b.url())->fails, 0);
    // The relays are members and would outlive the local clock, so they are stopped while it is
    // still in place.
    relayA.stop();
    b.stop();
}

TEST_F(FederatedTest, AViaRelayDownFromTheStartIsBackedOffNotGivenUp)
{
    stelvane::FakeClock clock;
    FedConfig a;
    a.via = b.url();
    relayA.make(a);
    FedConfig pub;
    pub.publicHub = b.url();
    pub.standing.insert(relayA.fedNode->id());
    pub.listed = pub.standing;
    // Making B gives it an id and a config without opening its port, so dials to it fail until
    // start().
    b.make(pub);
    // B is not up yet: A has never linked with its via relay.
    relayA.start();
    const QString via = "u:" + b.url();
    // Waits after the 1st to the 5th failure in a row: 5, 10, 20, 40 and 80 s.
    for (const qint64 wait : {5000, 10000, 20000, 40000, 80000}) {
        // The clock stands still while this waits, so the difference equals the full wait as soon
        // as the failure has been noted.
        ASSERT_TRUE(waitUntil([&] {
            const auto v = relayA.fedNode->viaLink();
            return v && v->nextTry && *v->nextTry - stelvane::nowMs() == wait;
        })) << "the failure before a wait of " << wait << " ms";
        // The peer's entry has to survive each failure. Were it dropped, the count would be lost
        // and the waits would not keep doubling.
        EXPECT_TRUE(relayA.fedNode->peerOf(via));
        // Moves the clock to exactly the next try in steps of 5 s, so a wait of 20000 takes four
        // steps. The dial made then fails and leads to the next, doubled wait.
        for (qint64 gone = 0; gone < wait; gone += 5000)
            clock.advance(5000);
    }

    b.start();
    // The next dial is 160 s away.
    for (int step = 0; step < 33 && !viaUp(*relayA.fedNode); ++step) {
        // 33 steps of 5 s make 165 s, just past the 160 s wait. The loop ends early once the link
        // is up, and the short wait in each step lets real socket events run.
        clock.advance(5000);
        waitUntil([&] { return viaUp(*relayA.fedNode); }, 200);
    }
    ASSERT_TRUE(viaUp(*relayA.fedNode));
    // Frames through the via relay go out once it is linked.
    auto alice = account(relayA, {behind(relayA.fedNode->id(), b.url())});
    auto bob = account(b, {b.url()});
    tellOf(relayA, *bob, {b.url()});
    alice->sendBinary(directFrame(4, bob->accountBytes(), "sealed for bob"));
    ASSERT_TRUE(bob->waitBinaries(1));
    auto ack = ackOf(*alice);
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["ack"], 4) << ack->dump();
    relayA.stop();
    b.stop();
}

TEST_F(FederatedTest, ARelayWithoutAnAddressRefusesRelaysThatDialIt)
{
    FedConfig a;
    a.via = QStringLiteral("wss://via.example/hub");
    relayA.make(a);
    relayA.start();
    Client other;
    ASSERT_TRUE(other.open(relayA.qurl()));
    // Relay A has a via relay but no publicHub, so it refuses the dial itself, whatever id the
    // other side gives.
    other.send(Json{{"fed", 1}, {"id", "00"}});
    ASSERT_TRUE(other.waitClosed());
    // The refusal is told twice, as a text and then as the close reason. Waiting for the close
    // first ensures that both have arrived.
    EXPECT_EQ(other.texts.back(), (Json{{"ok", false}, {"err", "no address"}}));
    EXPECT_EQ(other.closeCode, 4403);
    EXPECT_EQ(other.closeReason, "no address");
}

} // namespace
} // namespace quorvel::relay::testing
