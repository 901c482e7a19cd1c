/*
 * Checks what one signed-in account is told about another it watches, using the JSON texts each
 * socket receives. A watch request is answered with a snapshot (here, away, busy, seen), and later
 * changes arrive as separate texts. Reads with next() are in order, so an unexpected text in
 * between makes the following comparison fail.
 */
#include "wired_fixture.h"

namespace quorvel::relay::testing {
namespace {

TEST_F(WiredTest, WatchersHearCameAwayWentAndSeen)
{
    startWired();
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    const Json watchB = {{"watch", Json::array({std8(b.account())})}};
    a.send(watchB);
    EXPECT_EQ(*a.next(), (Json{{"here", Json::array()}, {"away", Json::array()}, {"busy", Json::array()},
                               {"seen", Json::object()}}));

    // Signing in busy gives the watcher two texts, came and then busy, in that order.
    ASSERT_TRUE(b.signIn(url(), {{"mode", "busy"}}));
    EXPECT_EQ(*a.next(), (Json{{"came", std8(b.account())}}));
    EXPECT_EQ(*a.next(), (Json{{"busy", std8(b.account())}, {"is", true}}));

    clock->advance(1000);
    b.send({{"away", true}});
    EXPECT_EQ(*a.next(), (Json{{"away", std8(b.account())}, {"is", true}, {"at", clock->nowMs()}}));
    a.send(watchB);
    EXPECT_EQ(*a.next(), (Json{{"here", Json::array({std8(b.account())})},
                               {"away", Json::array({std8(b.account())})},
                               {"busy", Json::array({std8(b.account())})},
                               {"seen", Json::object()}}));

    // The account left when it went away.
    const qint64 awayAt = clock->nowMs();
    // awayAt is saved before these 5 s pass, so a relay that reported the time of the close would
    // send awayAt + 5000 and fail the next check.
    clock->advance(5000);
    b.ws.close();
    EXPECT_EQ(*a.next(), (Json{{"went", std8(b.account())}, {"at", awayAt}}));
    a.send(watchB);
    EXPECT_EQ((*a.next())["seen"], (Json{{std8(b.account()), awayAt}}));
    EXPECT_TRUE(HubTestPeer(*hub).knows(b.account()));
    EXPECT_FALSE(HubTestPeer(*hub).knows(TestKey().account()));
}

TEST_F(WiredTest, AnInvisibleAccountIsNotShownAndItsModeEndsWithIt)
{
    startWired();
    Client a;
    auto bKey = std::make_shared<TestKey>();
    Client b(bKey);
    ASSERT_TRUE(a.signIn(url()));
    ASSERT_TRUE(b.signIn(url(), {{"mode", "invisible"}}));
    a.send({{"watch", Json::array({std8(b.account())})}});
    EXPECT_EQ((*a.next())["here"], Json::array());

    // Frames still reach it, but the sender is not told it is here.
    a.sendBinary(directFrame(7, b.accountBytes(), "hi"));
    EXPECT_EQ(*a.next(), (Json{{"ack", 7}, {"here", false}}));
    ASSERT_TRUE(b.waitBinaries(1));

    // Signed in again without a mode, it shows.
    b.ws.close();
    // The hub must have let go of b's socket first, which leaves a alone connected. No went is
    // sent for the unseen account, as the next text a reads is came.
    ASSERT_TRUE(waitUntil([&] { return hub->connected() == 1; }));
    Client again(bKey);
    ASSERT_TRUE(again.signIn(url()));
    EXPECT_EQ(*a.next(), (Json{{"came", std8(b.account())}}));
}

TEST_F(WiredTest, AReplacedSocketLeavesNoGapForWatchers)
{
    startWired();
    Client a;
    auto bKey = std::make_shared<TestKey>();
    Client b(bKey), b2(bKey);
    ASSERT_TRUE(a.signIn(url()));
    ASSERT_TRUE(b.signIn(url(), {{"device", "phone"}}));
    a.send({{"watch", Json::array({std8(b.account())})}});
    EXPECT_EQ((*a.next())["here"], Json::array({std8(b.account())}));
    // Same account and same device name as b, so this sign-in takes over from b, which is closed
    // with 4409.
    ASSERT_TRUE(b2.signIn(url(), {{"device", "phone"}}));
    ASSERT_TRUE(b.waitClosed());
    EXPECT_EQ(b.closeCode, 4409);
    // The ping is a marker: a went or came sent during the swap would be read before the pong.
    a.send({{"ping", 1}});
    EXPECT_EQ(*a.next(), (Json{{"pong", 1}})); // no went, no came
}

TEST_F(WiredTest, DirectoryRequestsAreAnswered)
{
    startWired();
    Client a;
    ASSERT_TRUE(a.signIn(url()));
    a.send({{"dir", "acct-find"}, {"q", "x"}});
    EXPECT_EQ(*a.next(), (Json{{"dir", "err"}, {"about", "acct-find"}, {"err", "This server keeps no accounts."}}));
}

} // namespace
} // namespace quorvel::relay::testing
