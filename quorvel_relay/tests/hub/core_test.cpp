#include "memory_socket.h"
#include "relay_fixture.h"

#include "stelvane_base/clock.h"

#include <QDir>
#include <QTemporaryDir>

namespace quorvel::relay::testing {
namespace {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    void TearDown() override
    {
        hub->stop();
        hub.reset();
    }
    void make(HubOptions o = {})
    {
        if (hub)
            hub->stop();
        hub.reset();
        budget = std::make_unique<WireBudget>();
        o.wireBudget = budget.get();
        o.relayId = "00112233445566778899aabbccddeeff";
        hub = std::make_unique<Hub>(std::move(o));
        hub->start();
    }

    stelvane::FakeClock clock;
    std::unique_ptr<WireBudget> budget;
    std::unique_ptr<Hub> hub;
};

const std::string kRoom = "0123456789abcdef0123456789abcdef";

TEST_F(CoreTest, EmptiedRoomRemembersItsTokenForADay)
{
    MemoryDevice a;
    ASSERT_EQ(a.signIn(*hub)["ok"], true);
    a.socket->say({{"join", kRoom}, {"token", std::string(64, 'a')}});
    EXPECT_EQ(a.socket->last()["ok"], true);
    a.socket->say({{"leave", kRoom}});
    a.socket->say({{"join", kRoom}, {"token", std::string(64, 'b')}});
    EXPECT_EQ(a.socket->last()["err"], "refused");
    clock.advance(23 * 3600 * 1000);
    a.socket->say({{"join", kRoom}, {"token", std::string(64, 'b')}});
    EXPECT_EQ(a.socket->last()["err"], "refused");
    clock.advance(3600 * 1000 + 1);
    a.socket->say({{"join", kRoom}, {"token", std::string(64, 'b')}});
    EXPECT_EQ(a.socket->last()["ok"], true);
}

TEST_F(CoreTest, HeldMailLimitsPerAccountAndSender)
{
    MemoryDevice sender, other, recipient;
    sender.signIn(*hub);
    other.signIn(*hub);
    for (int i = 0; i < 1500; ++i)
        sender.socket->sayBinary(directFrame(quint32(i), recipient.accountBytes(), "x"));
    EXPECT_EQ(sender.socket->last(), (Json{{"ack", 1499}, {"here", false}}));
    sender.socket->sayBinary(directFrame(1500, recipient.accountBytes(), "x"));
    EXPECT_EQ(sender.socket->last(), (Json{{"nak", 1500}, {"err", "full"}}));
    for (int i = 0; i < 500; ++i)
        other.socket->sayBinary(directFrame(quint32(i), recipient.accountBytes(), "y"));
    EXPECT_EQ(other.socket->last(), (Json{{"ack", 499}, {"here", false}}));
    EXPECT_EQ(HubTestPeer(*hub).heldFor(recipient.account()), 2000);
    other.socket->sayBinary(directFrame(500, recipient.accountBytes(), "y"));
    EXPECT_EQ(other.socket->last(), (Json{{"nak", 500}, {"err", "full"}}));
}

TEST_F(CoreTest, HeldBytesPerAccount)
{
    MemoryDevice a, b, c, away;
    a.signIn(*hub);
    b.signIn(*hub);
    c.signIn(*hub);
    const QByteArray big(60000, 'p');
    int acked = 0;
    for (MemoryDevice *d : {&a, &b, &c})
        for (int i = 0; i < 50; ++i) {
            d->socket->sayBinary(directFrame(quint32(i), away.accountBytes(), big));
            acked += d->socket->last().contains("ack") ? 1 : 0;
        }
    // 8 MiB of frames of 60017 bytes each.
    EXPECT_EQ(acked, 8388608 / 60017);
    EXPECT_EQ(HubTestPeer(*hub).heldFor(away.account()), 8388608 / 60017);
}

TEST_F(CoreTest, HeldMailOlderThanThirtyDaysIsDroppedNotGiven)
{
    MemoryDevice a, b;
    a.signIn(*hub);
    a.socket->sayBinary(directFrame(1, b.accountBytes(), "old"));
    clock.advance(Hub::kHeldAgeMs - 1000);
    a.socket->sayBinary(directFrame(2, b.accountBytes(), "new"));
    clock.advance(2000);
    EXPECT_EQ(HubTestPeer(*hub).toRead(b.account()), 1);
    EXPECT_EQ(b.signIn(*hub)["held"], 1);
    ASSERT_EQ(b.socket->binaries.size(), 1u);
    EXPECT_TRUE(b.socket->binaries[0].endsWith("new"));
    EXPECT_EQ(HubTestPeer(*hub).heldCount(), 0);
    EXPECT_EQ(HubTestPeer(*hub).heldBytes(), 0);
    EXPECT_EQ(HubTestPeer(*hub).heldInMemory(), 0);
}

TEST_F(CoreTest, SocketsPerPlaceAndOpenLimit)
{
    std::vector<MemorySocket *> sockets;
    for (int i = 0; i < 51; ++i) {
        auto *s = new MemorySocket;
        sockets.push_back(s);
        hub->attach(s, "198.51.100.7");
    }
    EXPECT_EQ(sockets[49]->closeCode, -1);
    EXPECT_EQ(sockets[50]->closeCode, 4503);
    EXPECT_EQ(sockets[50]->closeReason, "full");
    EXPECT_TRUE(sockets[50]->texts.empty()); // no hello before a refusal
    // Loopback is not limited per place; the relay as a whole stops at 200.
    for (int i = 0; i < 151; ++i) {
        auto *s = new MemorySocket;
        sockets.push_back(s);
        hub->attach(s, "127.0.0.1");
    }
    EXPECT_EQ(HubTestPeer(*hub).openCount(), 200);
    EXPECT_EQ(sockets.back()->closeCode, 4503);
    EXPECT_EQ(hub->connected(), 0);
}

TEST_F(CoreTest, BusyPlaceIsPacedThenRefused)
{
    const QString place = "198.51.100.9";
    for (int i = 0; i < 30; ++i) {
        MemoryDevice bad;
        bad.socket = new MemorySocket;
        hub->attach(bad.socket, place);
        bad.socket->say({{"id", "nope"}});
        EXPECT_EQ(bad.socket->closeCode, 4400);
    }
    // The first in line goes at once, the next waits 50 ms for its turn.
    MemoryDevice first, second;
    EXPECT_EQ(first.signIn(*hub, {}, place)["ok"], true);
    EXPECT_TRUE(second.signIn(*hub, {}, place).is_null());
    clock.advance(49);
    EXPECT_EQ(second.socket->texts.size(), 1u);
    clock.advance(1);
    ASSERT_GE(second.socket->texts.size(), 2u);
    EXPECT_EQ(second.socket->texts[1]["ok"], true);
    // A line longer than 8 s is refused as busy (those in line leave, their turns stay taken).
    for (int i = 0; i < 160; ++i) {
        MemoryDevice d;
        EXPECT_TRUE(d.signIn(*hub, {}, place).is_null()) << i;
        d.socket->close(1000, {});
    }
    MemoryDevice late;
    EXPECT_EQ(late.signIn(*hub, {}, place), (Json{{"ok", false}, {"err", "busy"}}));
    EXPECT_EQ(late.socket->closeCode, 4400);
}

TEST_F(CoreTest, HandOverGivesHeldFramesInOrderInParts)
{
    MemoryDevice a, b;
    a.signIn(*hub);
    for (int i = 0; i < 1400; ++i)
        a.socket->sayBinary(directFrame(quint32(i), b.accountBytes(), QByteArray::number(i)));
    b.signIn(*hub);
    ASSERT_EQ(b.socket->binaries.size(), 1400u);
    for (int i = 0; i < 1400; ++i)
        ASSERT_TRUE(b.socket->binaries[size_t(i)].mid(17) == QByteArray::number(i)) << i;
}

TEST_F(CoreTest, GrantsSpendTheSocketsAllowance)
{
    TestKey owner;
    MemoryDevice writer, joiner;
    writer.signIn(*hub);
    joiner.signIn(*hub);
    const QString ownerHex = QString::fromLatin1(owner.publicKey().toHex());
    const QByteArray base = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const std::string name = stelvane::toStd(Rooms::anchoredName(base, owner.publicKey()));
    // 401 grants of which only the last names the joiner: the allowance of 400 checks runs out first.
    Json g = Json::object();
    for (int i = 0; i < 200; ++i)
        g[stelvane::toStd(TestKey().account())] = std::string(128, 'a');
    Json ro = {{"base", "00112233445566778899aabbccddeeff"}, {"owner", stelvane::toStd(ownerHex)}, {"g", g}};
    joiner.socket->say({{"join", name}, {"token", std::string(64, 'c')}, {"ro", ro}});
    EXPECT_EQ(joiner.socket->last()["ro"], "reader");
    joiner.socket->say({{"leave", name}});
    joiner.socket->say({{"join", name}, {"token", std::string(64, 'c')}, {"ro", ro}});
    joiner.socket->say({{"leave", name}});
    // 400 checks are spent; a valid grant now waits for the allowance to refill.
    Json mine = ro;
    mine["g"] = {{stelvane::toStd(joiner.account()),
                  owner.sign(Rooms::grantMessage(ownerHex, joiner.account())).toHex().toStdString()}};
    joiner.socket->say({{"join", name}, {"token", std::string(64, 'c')}, {"ro", mine}});
    EXPECT_EQ(joiner.socket->last()["ro"], "reader");
    joiner.socket->say({{"leave", name}});
    clock.advance(200);
    joiner.socket->say({{"join", name}, {"token", std::string(64, 'c')}, {"ro", mine}});
    EXPECT_EQ(joiner.socket->last()["ro"], "writer");
}

} // namespace
} // namespace quorvel::relay::testing

namespace quorvel::relay::testing {
namespace {

TEST_F(CoreTest, HeldFramesSurviveACleanRestart)
{
    QTemporaryDir dir;
    HubOptions o;
    o.folder = dir.path();
    o.mayKeep = true;
    make(o);
    const qint64 firstStart = HubTestPeer(*hub).startedAt();
    MemoryDevice a, b;
    a.signIn(*hub);
    a.socket->sayBinary(directFrame(1, b.accountBytes(), "kept on disk"));
    EXPECT_EQ(a.socket->last(), (Json{{"ack", 1}, {"here", false}}));
    EXPECT_EQ(HubTestPeer(*hub).heldInMemory(), 0);
    clock.advance(60000);
    make(o); // stops the first core cleanly
    EXPECT_EQ(HubTestPeer(*hub).startedAt(), firstStart);
    EXPECT_EQ(HubTestPeer(*hub).heldFor(b.account()), 1);
    const Json answer = b.signIn(*hub);
    EXPECT_EQ(answer["held"], 1);
    EXPECT_EQ(answer["since"], firstStart);
    ASSERT_EQ(b.socket->binaries.size(), 1u);
    EXPECT_EQ(b.socket->binaries[0], QByteArray(1, '\1') + a.accountBytes() + "kept on disk");

    // A stop while frames still wait for other relays is no clean stop: the
    // next core holds frames only from its own start.
    struct StillQueued : Federation {
        bool hasQueued() const override { return true; }
    } queued;
    o.federation = &queued;
    clock.advance(60000);
    make(o);
    clock.advance(60000);
    o.federation = nullptr;
    make(o);
    const qint64 thirdStart = HubTestPeer(*hub).startedAt();
    EXPECT_GT(thirdStart, firstStart);
    MemoryDevice c;
    EXPECT_EQ(c.signIn(*hub)["since"], thirdStart);
}

TEST_F(CoreTest, NoStoreWithoutMayKeep)
{
    QTemporaryDir dir;
    HubOptions o;
    o.folder = dir.path();
    make(o);
    MemoryDevice a, b;
    a.signIn(*hub);
    a.socket->sayBinary(directFrame(1, b.accountBytes(), "memory"));
    EXPECT_EQ(HubTestPeer(*hub).heldInMemory(), 17 + 6);
    EXPECT_FALSE(QDir(dir.path()).exists("held"));
}

} // namespace
} // namespace quorvel::relay::testing

namespace quorvel::relay::testing {
namespace {

// A socket that goes after taking the first two frames of a hand-over.
class CutShortSocket : public MemorySocket {
public:
    void handOver(std::shared_ptr<Handing> h) override
    {
        h->fill();
        for (int i = 0; i < 2 && !h->ready.empty(); ++i) {
            if (h->ready.front())
                addBinary(*h->ready.front());
            h->ready.pop_front();
            h->gone();
        }
        h->notGiven(h->left());
    }
};

TEST_F(CoreTest, HandOverCutShortHoldsTheRestAgainInFront)
{
    MemoryDevice a, b;
    a.signIn(*hub);
    for (int i = 0; i < 5; ++i)
        a.socket->sayBinary(directFrame(quint32(i), b.accountBytes(), QByteArray::number(i)));

    auto *cut = new CutShortSocket;
    hub->attach(cut);
    const QByteArray challenge = QByteArray::fromHex(QByteArray::fromStdString(cut->texts.at(0)["hello"].get<std::string>()));
    cut->say({{"id", stelvane::toStd(b.account())},
              {"key", b.key->publicKey().toBase64().toStdString()},
              {"sig", b.key->sign(Hub::signedV1(challenge)).toBase64().toStdString()},
              {"device", "one"}});
    ASSERT_EQ(cut->binaries.size(), 2u);
    EXPECT_EQ(HubTestPeer(*hub).heldFor(b.account()), 3);
    cut->close(1000, {});

    // A frame held since then comes after the three taken back.
    a.socket->sayBinary(directFrame(9, b.accountBytes(), "9"));
    EXPECT_EQ(b.signIn(*hub, {{"device", "two"}})["held"], 4);
    ASSERT_EQ(b.socket->binaries.size(), 4u);
    const char *expected[] = {"2", "3", "4", "9"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(b.socket->binaries[size_t(i)].mid(17), QByteArray(expected[i]));
    EXPECT_EQ(HubTestPeer(*hub).heldCount(), 0);
    EXPECT_EQ(HubTestPeer(*hub).heldInMemory(), 0);
}

} // namespace
} // namespace quorvel::relay::testing

namespace quorvel::relay::testing {
namespace {

QByteArray roomFrameOf(char kind, const std::string &room, const QByteArray &payload)
{
    return QByteArray(1, kind) + QByteArray::fromHex(QByteArray::fromStdString(room)) + payload;
}

TEST_F(CoreTest, KeptBoxLimitsAndWhatJoinersGet)
{
    MemoryDevice a;
    a.signIn(*hub);
    a.socket->say({{"join", kRoom}, {"token", std::string(64, 'a')}});
    for (int i = 0; i < 5001; ++i)
        a.socket->sayBinary(roomFrameOf(3, kRoom, "k" + QByteArray::number(i)));
    EXPECT_EQ(HubTestPeer(*hub).keptCount(), 5000);
    for (int i = 0; i < 2501; ++i)
        a.socket->sayBinary(roomFrameOf(4, kRoom, "r" + QByteArray::number(i)));
    // The 2501st reaction pushes out the oldest reaction, not the oldest frame;
    // the box stays at 5000 by losing its oldest frames.
    EXPECT_EQ(HubTestPeer(*hub).keptCount(), 5000);

    const qint64 joinTime = clock.nowMs();
    clock.advance(10);
    a.socket->sayBinary(roomFrameOf(3, kRoom, "late"));
    MemoryDevice b, c;
    b.signIn(*hub);
    b.socket->say({{"join", kRoom}, {"token", std::string(64, 'a')}});
    ASSERT_EQ(b.socket->binaries.size(), 300u);
    EXPECT_TRUE(b.socket->binaries.back().endsWith("late"));
    EXPECT_TRUE(b.socket->binaries.front().mid(33).startsWith("r"));
    c.signIn(*hub);
    c.socket->say({{"join", kRoom}, {"token", std::string(64, 'a')}, {"after", joinTime}});
    ASSERT_EQ(c.socket->binaries.size(), 1u);
    EXPECT_TRUE(c.socket->binaries[0].endsWith("late"));
    MemoryDevice d;
    d.signIn(*hub);
    d.socket->say({{"join", kRoom}, {"token", std::string(64, 'a')}, {"after", 0}});
    ASSERT_EQ(d.socket->binaries.size(), 5000u);
    // The oldest frame went with "late"; the oldest reaction went with the 2501st reaction.
    EXPECT_EQ(d.socket->binaries[0].mid(33), "k2502");
    EXPECT_EQ(d.socket->binaries[2499].mid(33), "r1");
}

TEST_F(CoreTest, SweepDropsWhatIsOlderThanThirtyDays)
{
    MemoryDevice a, b;
    a.signIn(*hub);
    a.socket->sayBinary(directFrame(1, b.accountBytes(), "old mail"));
    a.socket->say({{"join", kRoom}, {"token", std::string(64, 'a')}});
    a.socket->sayBinary(roomFrameOf(3, kRoom, "old kept"));
    EXPECT_EQ(HubTestPeer(*hub).heldCount(), 1);
    EXPECT_EQ(HubTestPeer(*hub).keptCount(), 1);
    clock.advance(Hub::kHeldAgeMs + 600000);
    EXPECT_EQ(HubTestPeer(*hub).heldCount(), 0);
    EXPECT_EQ(HubTestPeer(*hub).keptCount(), 0);
    EXPECT_EQ(HubTestPeer(*hub).heldBytes(), 0);
}

TEST(HubLists, HelpersAndNamesAreCleaned)
{
    EXPECT_EQ(Hub::linkHelpers({" https://a.example ", "http://b.example", "https://", "https://c.example",
                                "https://d.example", "https://e.example", "https://f.example"}),
              (QStringList{"https://a.example", "https://c.example", "https://d.example", "https://e.example"}));
    EXPECT_EQ(Hub::hubNames({" Relay.Example:443 ", "a.example:80", "b.example:8443", "has/slash", "has space", "",
                             QString(201, 'x')}),
              (QSet<QString>{"relay.example", "a.example", "b.example:8443"}));
}

} // namespace
} // namespace quorvel::relay::testing

namespace quorvel::relay::testing {
namespace {

QByteArray reactionOf(const std::string &room, const QByteArray &payload)
{
    return QByteArray(1, '\4') + QByteArray::fromHex(QByteArray::fromStdString(room)) + payload;
}

// A box rebuilt from the store after a clean restart keeps counting its
// reactions: the next reaction past 2500 still pushes out the oldest one.
TEST_F(CoreTest, RebuiltBoxKeepsItsReactionCap)
{
    QTemporaryDir dir;
    HubOptions o;
    o.folder = dir.path();
    o.mayKeep = true;
    make(o);
    MemoryDevice a;
    a.signIn(*hub);
    const Json join = {{"join", kRoom}, {"token", std::string(64, 'a')}};
    a.socket->say(join);
    a.socket->sayBinary(QByteArray(1, '\3') + QByteArray::fromHex(QByteArray::fromStdString(kRoom)) + "k");
    for (int i = 0; i < 2500; ++i)
        a.socket->sayBinary(reactionOf(kRoom, "r" + QByteArray::number(i)));
    ASSERT_EQ(HubTestPeer(*hub).keptCount(), 2501);

    make(o); // a clean stop, then the store is read back
    ASSERT_EQ(HubTestPeer(*hub).keptCount(), 2501);
    MemoryDevice b;
    b.signIn(*hub);
    b.socket->say(join);
    b.socket->sayBinary(reactionOf(kRoom, "r2500"));
    EXPECT_EQ(HubTestPeer(*hub).keptCount(), 2501);

    MemoryDevice c;
    c.signIn(*hub);
    c.socket->say({{"join", kRoom}, {"token", std::string(64, 'a')}, {"after", 0}});
    ASSERT_EQ(c.socket->binaries.size(), 2501u);
    EXPECT_EQ(c.socket->binaries[0].mid(33), "k");
    EXPECT_EQ(c.socket->binaries[1].mid(33), "r1");
    EXPECT_EQ(c.socket->binaries.back().mid(33), "r2500");

    // Each further reaction still takes the place of the oldest one.
    for (int i = 0; i < 10; ++i)
        b.socket->sayBinary(reactionOf(kRoom, "s" + QByteArray::number(i)));
    EXPECT_EQ(HubTestPeer(*hub).keptCount(), 2501);
}

} // namespace
} // namespace quorvel::relay::testing
