// Peers, the send queue and its limits, and the answers to frames in flight.

#include "quorvel_relay/tests/federation/fed_fixture.h"

namespace quorvel::relay::testing {
namespace {

// Calls the federation unit's inner steps directly and checks what they do to peers, queues and
// senders. A frame's outcome comes back through its callback into `answers`: true with no error
// means delivered here, no value and no error means it waits, and an error word means it failed.
// Peers are found under "u:" with an address or "r:" with a relay id. Each test calls make()
// first, and those that need the wire then call linkVia() and speak for the other relay with
// say().
class QueueTest : public FedUnitTest {
protected:
    const QString via = QStringLiteral("wss://via.example/hub");

    // Recipient first, then sender: the limits count the two separately, so the order matters in
    // each call. The time comes from the test's clock, and a frame's age in the queue is reckoned
    // from it.
    fed::OutPtr frameOut(const QString &to, const QString &from, qsizetype payload = 16)
    {
        auto out = std::make_shared<fed::Out>();
        out->to = to;
        out->from = from;
        out->bytes = QByteArray(payload, 'p');
        out->at = stelvane::nowMs();
        out->done = [this](std::optional<bool> here, const QString &err) { answers.push_back({here, err}); };
        return out;
    }
    // Pads with zeros to the 32 characters of an id, so idOf(7) is 31 zeros and a 7. Different
    // numbers give different ids.
    static QString idOf(int n) { return QString::number(n).rightJustified(32, '0'); }

    // Sends a frame to the via relay; gives its id on the wire.
    quint32 sendVia(MemorySocket *s, const QString &from = QString(32, 'b'))
    {
        fed::Target t;
        t.url = via;
        const size_t before = s->binaries.size();
        fedUnit->_send(t, QString(32, 'a'), from, "sealed",
                       [this](std::optional<bool> here, const QString &err) { answers.push_back({here, err}); }, {},
                       false, {});
        // The frame has to go out within the call itself, or the last binary read below would be
        // an older one.
        EXPECT_EQ(s->binaries.size(), before + 1);
        const QByteArray f = s->binaries.back();
        // The id is in bytes 1 to 4, highest first: 00 00 01 02 gives 258. The casts to uchar keep
        // a byte of 0x80 or more from being widened as a negative number.
        return (quint32(uchar(f[1])) << 24) | (quint32(uchar(f[2])) << 16) | (quint32(uchar(f[3])) << 8) | uchar(f[4]);
    }

    std::vector<std::pair<std::optional<bool>, QString>> answers;
};

TEST_F(QueueTest, NewRelaysNamedByAccountsAreBudgeted)
{
    make();
    TestKey settled;
    ASSERT_TRUE(fedUnit->book().keep(recordOf(homeRecordOf(settled, {"wss://via.example/hub"}, 1, stelvane::nowMs())), true));
    clock.advance(3LL * 86400000);
    // An account living here for 3 days: 8 an hour, whatever the relay-wide budget.
    ASSERT_TRUE(fedUnit->established(settled.account()));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(fedUnit->_mayAddRelay(settled.account(), {})) << i;
    // The ninth within the hour is refused.
    EXPECT_FALSE(fedUnit->_mayAddRelay(settled.account(), {}));

    // New accounts share 15 a minute over the relay, and a place has 16 an hour.
    int taken = 0;
    for (int i = 0; i < 20; ++i)
        taken += fedUnit->_mayAddRelay(idOf(i), "10.0.0.1") ? 1 : 0;
    // All 15 are still there after the settled account's 8, so those were not charged to the
    // shared budget.
    EXPECT_EQ(taken, 15);
    // A minute renews the shared 15 but not the place's hourly count. The place has used 15 of its
    // 16, so only one more passes.
    clock.advance(60000);
    taken = 0;
    for (int i = 20; i < 40; ++i)
        taken += fedUnit->_mayAddRelay(idOf(i), "10.0.0.1") ? 1 : 0;
    EXPECT_EQ(taken, 1); // the place's 16th
}

TEST_F(QueueTest, ThePeerTableHolds16AndLetsTheLeastRecentlyUsedIdleOneGo)
{
    make();
    auto viaPeer = fedUnit->_peerAt(via);
    std::vector<fed::PeerPtr> made;
    for (int i = 0; i < 15; ++i) {
        made.push_back(fedUnit->_peerNamed(idOf(i)));
        // Gives each peer a last use of its own, so that idOf(0) is plainly the one used longest
        // ago.
        clock.advance(1);
    }
    EXPECT_EQ(fedUnit->peerCount(), 16u);
    viaPeer->lastUsed = 0; // the oldest of all, yet never let go
    auto seventeenth = fedUnit->_peerNamed(idOf(99));
    ASSERT_TRUE(seventeenth);
    // With the via peer passed over, idOf(0) is the idle peer used longest ago and makes way for
    // the seventeenth.
    EXPECT_FALSE(fedUnit->peerOf("r:" + idOf(0)));
    EXPECT_TRUE(fedUnit->peerOf("u:" + via));
    // A busy peer may not be let go. With every one of them busy the table cannot make room, and
    // _peerNamed gives nothing, which its callers must expect.
    for (const auto &p : made)
        p->busy = true;
    seventeenth->busy = true;
    EXPECT_FALSE(fedUnit->_peerNamed(idOf(100)));
}

TEST_F(QueueTest, RelaySetsMatchIdsHostsAndHostsWithTheirPort)
{
    make();
    const QSet<QString> set = {"relay.example:443", "other.example", QString(32, 'c')};
    // An entry with a port matches an address that leaves the port out, by the scheme's default:
    // 443 for wss but 80 for ws, so the ws address below does not match.
    EXPECT_TRUE(fedUnit->_listed(set, std::nullopt, QStringLiteral("wss://relay.example/hub")));
    EXPECT_TRUE(fedUnit->_listed(set, std::nullopt, QStringLiteral("wss://relay.example:443/hub")));
    EXPECT_FALSE(fedUnit->_listed(set, std::nullopt, QStringLiteral("ws://relay.example/hub")));
    // An entry without a port matches its host on any port.
    EXPECT_TRUE(fedUnit->_listed(set, std::nullopt, QStringLiteral("wss://other.example:8443/hub")));
    EXPECT_TRUE(fedUnit->_listed(set, QString(32, 'c'), std::nullopt));
    EXPECT_FALSE(fedUnit->_listed(set, QString(32, 'd'), std::nullopt));
}

TEST_F(QueueTest, AFailureAnswersWaitingQuestionsAfterItsKind)
{
    make();
    const std::vector<std::tuple<QString, bool, std::string>> cases = {
        {"not a relay", true, "refused"}, {"off", true, "off"}, {"down", false, "down"}};
    for (const auto &[why, refused, word] : cases) {
        // The lengths 11, 3 and 4 differ, so each case has a peer of its own and no failure
        // carries over.
        auto peer = fedUnit->_peerNamed(idOf(int(why.size())));
        auto ask = std::make_shared<fed::Ask>();
        Json got;
        ask->reply = [&](const Json &j) { got = j; };
        peer->asks.push_back(ask);
        // The asker is told "off" and "down" as they are, while another refusal such as "not a
        // relay" becomes plain "refused". The question is answered once and leaves the list.
        fedUnit->_failed(peer, why, refused);
        EXPECT_EQ(got, (Json{{"none", true}, {"why", word}})) << why.toStdString();
        EXPECT_TRUE(peer->asks.empty());
    }
}

TEST_F(QueueTest, AKnownPeerThatFailsKeepsItsFramesAndTellsTheirSendersTheyWait)
{
    make();
    auto peer = fedUnit->_peerAt("wss://known.example/hub");
    peer->known = true;
    ASSERT_TRUE(fedUnit->_enqueue(peer, frameOut(idOf(1), idOf(2))).isEmpty());
    // Six failures in a row still give the sender one answer, that the frame waits, and the frame
    // stays queued.
    for (int i = 0; i < 6; ++i)
        fedUnit->_failed(peer, "down");
    EXPECT_EQ(peer->queue.size(), 1u);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::pair<std::optional<bool>, QString>{std::nullopt, {}}));
    EXPECT_TRUE(fedUnit->peerOf(peer->key));

    auto stranger = fedUnit->_peerAt("wss://new.example/hub");
    ASSERT_FALSE(stranger->known);
    ASSERT_TRUE(fedUnit->_enqueue(stranger, frameOut(idOf(3), idOf(4))).isEmpty());
    // A peer not known before is given up within four failures: it leaves the table, its frame
    // fails as "far", and its address is marked dead for now.
    for (int i = 0; i < 4; ++i)
        fedUnit->_failed(stranger, "down");
    EXPECT_FALSE(fedUnit->peerOf(stranger->key));
    EXPECT_EQ(answers.back().second, "far");
    EXPECT_TRUE(fedUnit->_deadNow("wss://new.example/hub"));
}

TEST_F(QueueTest, QueueLimits)
{
    make();
    // The 2000 frames are spread over 20 senders and 20 recipients, 100 each. That stays below the
    // 200 allowed to either, so only the peer's own limit can refuse the next one.
    auto peer = fedUnit->_peerNamed(idOf(1));
    // 2000 frames per peer, from many senders to many recipients.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(fedUnit->_enqueue(peer, frameOut(idOf(i / 100), idOf(1000 + i / 100))).isEmpty()) << i;
    EXPECT_EQ(fedUnit->_enqueue(peer, frameOut(idOf(9000), idOf(9001))), "full");
    // Emptied through _dequeue, which also lowers the counts the limits are checked against.
    // Otherwise the checks below would start with a full total.
    while (!peer->queue.empty())
        fedUnit->_dequeue(peer->queue.front());
    EXPECT_EQ(fedUnit->queuedTotal(), 0);

    // 200 per recipient in a peer; 200 per sender over all peers.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(fedUnit->_enqueue(peer, frameOut(idOf(5), idOf(10000 + i))).isEmpty());
    EXPECT_EQ(fedUnit->_enqueue(peer, frameOut(idOf(5), idOf(7000))), "full");
    auto second = fedUnit->_peerNamed(idOf(2));
    // The frames alternate, 100 to each peer, and each has its own recipient, so only the sender's
    // total reaches 200. That limit answers "busy", where the peer's and the recipient's answer
    // "full".
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(fedUnit->_enqueue(i % 2 ? peer : second, frameOut(idOf(8000 + i), idOf(7))).isEmpty());
    EXPECT_EQ(fedUnit->_enqueue(second, frameOut(idOf(9999), idOf(7))), "busy");
}

TEST_F(QueueTest, WithoutAnyLinkQueuingStopsAt8MiBOverAllPeers)
{
    make();
    qint64 queued = 0;
    int peerNo = 0, n = 0;
    for (;;) {
        auto peer = fedUnit->_peerNamed(idOf(peerNo));
        const QString r = fedUnit->_enqueue(peer, frameOut(idOf(100000 + n), idOf(200000 + n), 60000));
        if (!r.isEmpty()) {
            EXPECT_EQ(r, "full");
            break;
        }
        // A frame is charged 384 bytes on top of its payload of 60000. So 138 frames take 8332992
        // bytes, and the 139th would make 8393376, past 8388608.
        queued += 60384;
        ++n;
        // Moving to a new peer after each 100 frames shows that the bound is a sum over peers.
        // Fresh ids for each frame keep the limits per sender and recipient out of it.
        if (n % 100 == 0)
            ++peerNo;
    }
    EXPECT_LE(queued, 8388608);
    EXPECT_GT(queued + 60384, 8388608);
}

TEST_F(QueueTest, AFrameQueued8DaysAgoIsDroppedOnTheNextTickAsNotDelivered)
{
    make();
    auto peer = fedUnit->_peerNamed(idOf(1));
    ASSERT_TRUE(fedUnit->_enqueue(peer, frameOut(idOf(2), idOf(3))).isEmpty());
    // The frame was dated when it was made, so setting the wall clock ahead ages it, and the tick
    // is then called by hand.
    clock.setWallMs(stelvane::nowMs() + 8LL * 86400000);
    fedUnit->tick();
    EXPECT_TRUE(peer->queue.empty());
    ASSERT_EQ(answers.size(), 1u);
    // Not "taken by the other relay", which the sender would read as sent on.
    EXPECT_EQ(answers[0], (std::pair<std::optional<bool>, QString>{std::nullopt, "far"}));
}

TEST_F(QueueTest, ABusyAnswerPausesThePeerAndKeepsOneFrameInFlight)
{
    make();
    TestKey viaKey;
    MemorySocket *s = linkVia(viaKey);
    ASSERT_EQ(fedUnit->links().size(), 1u);
    const quint32 first = sendVia(s);
    s->say(Json{{"nak", first}, {"err", "busy"}});
    auto peer = fedUnit->peerOf("u:" + via);
    EXPECT_TRUE(peer->paused);
    EXPECT_EQ(*peer->pausedUntil - stelvane::nowMs(), 15000);
    // The refused frame goes back into the queue and its sender hears nothing yet.
    EXPECT_EQ(peer->queue.size(), 1u);
    EXPECT_TRUE(answers.empty());

    // A second busy during the pause changes nothing.
    fed::Target t;
    t.url = via;
    // This frame only joins the queue, so the pause count stays at 1. Its null callback keeps it
    // out of `answers`, so the one answer checked at the end is the first frame's.
    fedUnit->_send(t, QString(32, 'a'), QString(32, 'c'), "more", nullptr, {}, false, {});
    EXPECT_EQ(peer->pauses, 1);
    clock.advance(15000);
    // After the pause, one frame flies at a time.
    EXPECT_EQ(fedUnit->links()[0]->inFlight.size(), 1u);
    const QByteArray resent = s->binaries.back();
    const quint32 id = (quint32(uchar(resent[1])) << 24) | (quint32(uchar(resent[2])) << 16)
                     | (quint32(uchar(resent[3])) << 8) | uchar(resent[4]);
    s->say(Json{{"nak", id}, {"err", "busy"}});
    EXPECT_EQ(peer->pauses, 2);
    // A second busy in a row doubles the wait from 15 to 30 seconds.
    EXPECT_EQ(*peer->pausedUntil - stelvane::nowMs(), 30000);
    clock.advance(30000);
    const QByteArray again = s->binaries.back();
    const quint32 id2 = (quint32(uchar(again[1])) << 24) | (quint32(uchar(again[2])) << 16)
                      | (quint32(uchar(again[3])) << 8) | uchar(again[4]);
    s->say(Json{{"ack", id2}});
    // An ack ends the pause and clears the count, so a later busy would start again from the
    // shortest wait.
    EXPECT_FALSE(peer->paused);
    EXPECT_EQ(peer->pauses, 0);
    // Its sender was told after 4 s that it waits; the ack then ends it quietly.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::pair<std::optional<bool>, QString>{std::nullopt, {}}));
}

TEST_F(QueueTest, AHomeAnswerGivesTheRecordAndResendsOnceThenRefuses)
{
    make();
    TestKey viaKey, sender;
    MemorySocket *s = linkVia(viaKey);
    const Json rec = homeRecordOf(sender, {behind(fedUnit->id(), via)}, 1, stelvane::nowMs());
    ASSERT_TRUE(fedUnit->book().keep(recordOf(rec), true));
    const quint32 id = sendVia(s, sender.account());
    const size_t texts = s->texts.size();
    // "home" says the other relay lacks the sender's record. The unit sends it the record and then
    // the frame again under a new id.
    s->say(Json{{"nak", id}, {"err", "home"}});
    ASSERT_GT(s->texts.size(), texts);
    EXPECT_EQ(s->texts.back()["fed"], "home");
    EXPECT_EQ(s->texts.back()["rec"]["a"], sender.account().toStdString());
    const QByteArray resent = s->binaries.back();
    // Only the lowest byte is read here, which is the whole id as long as ids stay below 256.
    const quint32 id2 = uchar(resent[4]);
    EXPECT_NE(id2, id);
    EXPECT_TRUE(answers.empty());
    // The same answer after the record was sent ends the matter, so the two relays cannot go round
    // in circles.
    s->say(Json{{"nak", id2}, {"err", "home"}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second, "refused");
}

TEST_F(QueueTest, AMovedAnswerForAnAccountNowLivingHereDeliversItHere)
{
    make();
    TestKey viaKey, mover;
    MemorySocket *s = linkVia(viaKey);
    ASSERT_TRUE(fedUnit->book().keep(recordOf(homeRecordOf(mover, {"wss://away.example/hub"}, 1, stelvane::nowMs())), false));
    fed::Target t;
    t.url = via;
    fedUnit->_send(t, mover.account(), QString(32, 'b'), "sealed",
                   [this](std::optional<bool> here, const QString &err) { answers.push_back({here, err}); }, {}, false, {});
    const QByteArray sent = s->binaries.back();
    // The newer record, numbered 2, replaces the one that placed the account elsewhere. It has to
    // be kept before the "moved" answer arrives, as that answer makes the unit look the account up
    // again.
    ASSERT_TRUE(fedUnit->book().keep(recordOf(homeRecordOf(mover, {behind(fedUnit->id(), via)}, 2, stelvane::nowMs())), true));
    s->say(Json{{"nak", uchar(sent[4])}, {"err", "moved"}});
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].to, mover.account());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::pair<std::optional<bool>, QString>{true, {}}));
    // Nothing may be left in the queue, or the frame would be delivered here and sent away as
    // well.
    EXPECT_TRUE(fedUnit->peerOf("u:" + via)->queue.empty());
}

TEST_F(QueueTest, PingsAreAnsweredWithinTheirAllowance)
{
    make();
    TestKey viaKey;
    MemorySocket *s = linkVia(viaKey);
    const size_t before = s->texts.size();
    // A ping of 33 characters is too long to be echoed and is passed over, but the link stays up.
    s->say(Json{{"ping", std::string(33, 'x')}});
    EXPECT_EQ(s->texts.size(), before);
    // Past 8192 characters a text on an ordinary link is not even read.
    s->say(Json{{"ping", 1}, {"pad", std::string(9000, ' ')}});
    EXPECT_EQ(s->texts.size(), before);
    for (int i = 0; i < 61; ++i)
        s->say(Json{{"ping", i}});
    // Pings 0 to 59 are answered and the 61st is not, so the last pong is 59. The two texts passed
    // over above used up none of the allowance.
    EXPECT_EQ(s->texts.size(), before + 60);
    EXPECT_EQ(s->texts.back(), (Json{{"pong", 59}}));
}

TEST_F(QueueTest, ATooBigFrameClosesTheLink)
{
    make();
    TestKey viaKey;
    MemorySocket *s = linkVia(viaKey);
    s->sayBinary(QByteArray(1049600, char(40)));
    // The limit depends on the first byte: this frame of 1049600 bytes is let through, while the
    // much smaller one below, beginning with 5, closes the link.
    EXPECT_TRUE(s->open);
    QByteArray big(65793, '\0');
    big[0] = 5;
    s->sayBinary(big);
    EXPECT_FALSE(s->open);
    // 1009 is the WebSocket close code for a message too big to handle.
    EXPECT_EQ(s->closeCode, 1009);
    EXPECT_EQ(s->closeReason, "too big");
    EXPECT_TRUE(fedUnit->links().empty());
}

} // namespace
} // namespace quorvel::relay::testing
