// Frames another relay passes in, and where this relay sends frames out.

#include "quorvel_relay/tests/federation/fed_fixture.h"

namespace quorvel::relay::testing {
namespace {

class FramesInTest : public FedUnitTest {
protected:
    const QString there = QStringLiteral("wss://there.example/hub");

    // An open relay without a via relay, linked with "there".
    MemorySocket *linkThere(int framesPerMinute = 1200)
    {
        // No via relay is set, so the link to "there" has to be asked for by hand through _peerAt
        // and _wantLink.
        FedConfig c;
        c.mode = FedMode::open;
        c.framesPerMinute = framesPerMinute;
        make(c);
        fedUnit->start();
        auto peer = fedUnit->_peerAt(there);
        fedUnit->_wantLink(peer);
        EXPECT_TRUE(waitUntil([&] { return !dialled.empty(); }));
        MemorySocket *s = dialled.back().second;
        s->say(doorHello(thereKey, QByteArray(32, '\x07')));
        EXPECT_FALSE(s->texts.back().contains("stay")); // only the via relay is asked to keep a link
        // The admission is signed for the address that was dialled, so it has to name "there"
        // exactly.
        s->say(admitted(thereKey, s->texts.back(), there, fedUnit->id()));
        EXPECT_EQ(fedUnit->links().size(), 1u);
        return s;
    }
    // Layout: the kind byte 5, the id in four bytes with the highest first, the recipient, the
    // sender, then the payload. Id 1 is written as 00 00 00 01, and accounts go from hex to raw
    // bytes.
    static QByteArray frame5(quint32 id, const QString &to, const QString &from, const QByteArray &payload)
    {
        QByteArray f(1, char(5));
        for (int i = 3; i >= 0; --i)
            f.append(char((id >> (8 * i)) & 0xff));
        return f + QByteArray::fromHex(to.toLatin1()) + QByteArray::fromHex(from.toLatin1()) + payload;
    }
    // own marks an account as living on this relay. Without it the record only says where the
    // account can be reached.
    void knowRecord(const TestKey &key, const QStringList &home, bool own = false)
    {
        ASSERT_TRUE(fedUnit->book().keep(recordOf(homeRecordOf(key, home, 1, stelvane::nowMs())), own));
    }

    TestKey thereKey, sender, here, third;
};

TEST_F(FramesInTest, EachCheckGivesItsAnswer)
{
    MemorySocket *s = linkThere();
    knowRecord(sender, {there});
    knowRecord(here, {"wss://self.example/hub", behind(fedUnit->id(), {})}, true);
    knowRecord(third, {"wss://third.example/hub"});
    TestKey stranger, unvouched;
    // This sender does have a record, but it names another relay than the one on this link. That
    // is what the "home" case below needs.
    knowRecord(unvouched, {"wss://elsewhere.example/hub"});

    struct Case {
        const char *name;
        QByteArray frame;
        Json answer;
    };
    const std::vector<Case> cases = {
        {"delivered", frame5(1, here.account(), sender.account(), "sealed"), Json{{"ack", 1}}},
        {"too big", frame5(2, here.account(), sender.account(), QByteArray(65569, 'b')), Json{{"nak", 2}, {"err", "big"}}},
        {"a sender this link does not speak for", frame5(3, here.account(), unvouched.account(), "x"),
         Json{{"nak", 3}, {"err", "home"}}},
        {"a recipient not known here", frame5(4, stranger.account(), sender.account(), "x"), Json{{"nak", 4}, {"err", "to"}}},
        {"a recipient living elsewhere", frame5(5, third.account(), sender.account(), "x"),
         Json{{"nak", 5}, {"err", "moved"}}},
    };
    // The cases share one link and run in order. Each answer is there as soon as sayBinary
    // returns, and it is the last text even where a record is sent before it.
    for (const Case &c : cases) {
        s->sayBinary(c.frame);
        EXPECT_EQ(s->texts.back(), c.answer) << c.name;
    }
    // Only the first case may reach the core. The four refused frames must leave nothing behind in
    // delivered.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].to, here.account());
    EXPECT_EQ(delivered[0].payload, "sealed");
    // The recipient's record went ahead of "moved".
    EXPECT_EQ(s->texts[s->texts.size() - 2]["rec"]["a"], third.account().toStdString());

    // No payload: no answer at all.
    const size_t before = s->texts.size();
    // A frame that ends right after the two accounts is dropped without a nak, so its sender hears
    // nothing about id 6.
    s->sayBinary(frame5(6, here.account(), sender.account(), {}));
    EXPECT_EQ(s->texts.size(), before);
    // A frame for a relay this one does not stand for.
    QByteArray six = frame5(7, here.account(), sender.account(), {});
    // Kind 6 has the same start as kind 5, followed by the 16-byte id of the relay it is meant for
    // and then the payload. Changing the first byte and appending the id is enough to build one.
    six[0] = 6;
    s->sayBinary(six + QByteArray(16, '\x01') + "x");
    EXPECT_EQ(s->texts.back(), (Json{{"nak", 7}, {"err", "far"}}));
}

TEST_F(FramesInTest, ARelayOverItsFrameAllowanceIsAnsweredLimit)
{
    MemorySocket *s = linkThere(3);
    knowRecord(sender, {there});
    knowRecord(here, {behind(fedUnit->id(), {})}, true);
    // With an allowance of 3, ids 1 to 3 are acknowledged and id 4 is refused within the same
    // minute.
    for (quint32 i = 1; i <= 3; ++i) {
        s->sayBinary(frame5(i, here.account(), sender.account(), "x"));
        EXPECT_EQ(s->texts.back(), (Json{{"ack", i}}));
    }
    s->sayBinary(frame5(4, here.account(), sender.account(), "x"));
    EXPECT_EQ(s->texts.back(), (Json{{"nak", 4}, {"err", "limit"}}));
    // A full minute later the earlier frames no longer count, so id 5 passes on the same link.
    // Going over the allowance does not close it.
    clock.advance(60000);
    s->sayBinary(frame5(5, here.account(), sender.account(), "x"));
    EXPECT_EQ(s->texts.back(), (Json{{"ack", 5}}));
}

TEST_F(FramesInTest, WherePassedFramesGo)
{
    MemorySocket *link = linkThere();
    const QString self = behind(fedUnit->id(), {});
    knowRecord(sender, {self}, true);
    // Collects what each pass() reports through its callback: the optional answer and the error
    // text.
    std::vector<std::pair<std::optional<bool>, QString>> told;
    auto done = [&](std::optional<bool> here, const QString &err) { told.push_back({here, err}); };

    // An account whose record names this relay anywhere stays with the core.
    TestKey mine;
    // This relay stands second in the list, after one that is linked. Being named at all is
    // enough, whatever the position.
    knowRecord(mine, {"wss://there.example/hub", self});
    // False means that the federation leaves the frame to the core. True means that it has taken
    // charge of it, which includes refusing it through the callback, as the later cases show.
    EXPECT_FALSE(fedUnit->pass(mine.account(), sender.account(), "x", done, {}));
    // No record: the core holds it.
    TestKey unknown;
    EXPECT_FALSE(fedUnit->pass(unknown.account(), sender.account(), "x", done, {}));
    // A relay behind another relay's address: kind 6 to that address.
    TestKey behindOne;
    const QString hidden(32, '9');
    knowRecord(behindOne, {behind(hidden, there)});
    // Asks for the target directly, without sending: the url is the address to dial, and behind is
    // the id that a kind 6 frame carries to the relay there.
    const auto target = fedUnit->_targetOf(*fedUnit->book().of(behindOne.account()));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->kind, 6);
    EXPECT_EQ(*target->url, there);
    EXPECT_EQ(target->behind, hidden);
    // An address that cannot be dialled: far.
    TestKey farOne;
    // The empty via names a relay without saying through which address it is reached, so there is
    // nothing to dial.
    knowRecord(farOne, {behind(hidden, {})});
    EXPECT_TRUE(fedUnit->pass(farOne.account(), sender.account(), "x", done, {}));
    EXPECT_EQ(told.back().second, "far");
    // A sender without a record naming this relay: home.
    TestKey noHome;
    // The recipient can be reached here, so the refusal is due to the sender alone. It comes
    // before pass() returns, which is why told can be read at once.
    EXPECT_TRUE(fedUnit->pass(behindOne.account(), noHome.account(), "x", done, {}));
    EXPECT_EQ(told.back().second, "home");
    // A sender's 301st frame in a minute: busy (each one delivered, so no
    // queue's limit refuses it first).
    TestKey to;
    knowRecord(to, {there});
    int busy = 0;
    // 300 frames fit into a minute and the 301st does not. Exactly one busy also shows that the
    // sender's earlier calls in this test used up nothing, or there would be more.
    for (int i = 0; i < 301; ++i) {
        const size_t sent = link->binaries.size();
        fedUnit->pass(to.account(), sender.account(), "x", done, {});
        if (link->binaries.size() > sent) {
            const QByteArray f = link->binaries.back();
            // Reads the id back from bytes 1 to 4, highest first. The uchar casts keep a byte of
            // 0x80 or more from turning negative before it is shifted.
            const quint32 id = (quint32(uchar(f[1])) << 24) | (quint32(uchar(f[2])) << 16) |
                               (quint32(uchar(f[3])) << 8) | uchar(f[4]);
            link->say(Json{{"ack", id}});
        }
        // told already holds the "far" and "home" answers when the loop starts, so there is a last
        // entry to look at from the first round on.
        busy += told.back().second == QLatin1String("busy") ? 1 : 0;
    }
    EXPECT_EQ(busy, 1);
}

// Frames refused at once on the way out (no room for another relay) are
// not counted against their sender's allowance.
TEST_F(FramesInTest, AFrameRefusedOnTheWayOutCostsItsSenderNothing)
{
    linkThere();
    knowRecord(sender, {behind(fedUnit->id(), {})}, true);
    std::vector<std::pair<std::optional<bool>, QString>> told;
    auto done = [&](std::optional<bool> here, const QString &err) { told.push_back({here, err}); };
    std::vector<std::unique_ptr<TestKey>> elsewhere;
    int refused = 0;
    // Each of the 400 accounts lives at a relay of its own, so each frame would need another link,
    // and there is soon no room for more.
    for (int i = 0; i < 400; ++i) {
        elsewhere.push_back(std::make_unique<TestKey>());
        knowRecord(*elsewhere.back(), {QStringLiteral("wss://r%1.example/hub").arg(i)});
        const size_t before = told.size();
        fedUnit->pass(elsewhere.back()->account(), sender.account(), "x", done, {});
        // A callback during the pass() call means the frame was refused at once. One that waits
        // for its dial leaves told as it was.
        refused += told.size() > before ? 1 : 0;
    }
    // More than 300 refusals exceed what a sender may send in a minute. Had they been counted, the
    // last frame below would be answered busy.
    ASSERT_GT(refused, 300);
    // Within the same minute, the sender's frames to a linked relay still go.
    TestKey to;
    knowRecord(to, {there});
    const size_t before = told.size();
    // True with nothing new in told means that the frame is on its way and not refused.
    EXPECT_TRUE(fedUnit->pass(to.account(), sender.account(), "x", done, {}));
    EXPECT_EQ(told.size(), before) << "answered " << told.back().second.toStdString();
}

TEST_F(FramesInTest, AFullLinkTableClosesTheLeastUsedIdleLink)
{
    FedConfig c;
    c.mode = FedMode::open;
    make(c);
    fedUnit->start();
    std::vector<MemorySocket *> sockets;
    std::vector<std::unique_ptr<TestKey>> keys;
    for (int i = 0; i < 4; ++i) {
        const QString url = QStringLiteral("wss://r%1.example/hub").arg(i);
        auto peer = fedUnit->_peerAt(url);
        fedUnit->_wantLink(peer);
        ASSERT_TRUE(waitUntil([&] { return dialled.size() == size_t(i + 1); }));
        keys.push_back(std::make_unique<TestKey>());
        MemorySocket *s = dialled.back().second;
        s->say(doorHello(*keys.back(), QByteArray(32, '\x07')));
        s->say(admitted(*keys.back(), s->texts.back(), url, fedUnit->id()));
        sockets.push_back(s);
        // The 10 ms between links give them distinct times of use, so which one is least used is
        // settled: link 0 first, link 3 last.
        clock.advance(10);
    }
    ASSERT_EQ(fedUnit->links().size(), 4u);
    // A link with a frame in flight is not idle. With all four in that state _room() has nothing
    // to close, so it answers false and leaves the table as it is.
    for (const auto &l : fedUnit->links())
        l->inFlight[1] = std::make_shared<fed::Out>();
    EXPECT_FALSE(fedUnit->_room());
    EXPECT_EQ(fedUnit->links().size(), 4u);
    // Links 2 and 1 become idle, and 1 was used 10 ms before 2, so 1 has to go. Link 0 is older
    // still but is passed over because it has a frame in flight.
    fedUnit->links()[2]->inFlight.clear();
    fedUnit->links()[1]->inFlight.clear();
    EXPECT_TRUE(fedUnit->_room());
    EXPECT_EQ(sockets[1]->closeReason, "room");
    EXPECT_TRUE(sockets[2]->open);
    // Takes the made-up entries out again before the federation is destroyed.
    for (const auto &l : fedUnit->links())
        l->inFlight.clear();
}

} // namespace
} // namespace quorvel::relay::testing
