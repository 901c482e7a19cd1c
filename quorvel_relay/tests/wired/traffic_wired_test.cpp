/*
 * Runs clients through a relay and checks the bytes its Traffic meter counts, the usage file,
 * where held mail goes and how fast frames flow. Each metered test makes the meter first, which
 * also creates the fake clock, and hands its raw pointer to the hub through HubOptions; the relay
 * must therefore stop before the meter is released. The last test needs no meter and covers the
 * TURN entry in join answers.
 */
#include "wired_fixture.h"

#include "quorvel_relay/sha256.h"
#include "quorvel_relay/wire_budget.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>

namespace quorvel::relay::testing {
namespace {

const std::string kRoom = "0123456789abcdef0123456789abcdef";
const std::string kToken(64, 'a');

QByteArray roomFrame(char kind, const QByteArray &payload)
{
    // One kind byte, 16 room id bytes decoded from the 32 hex digits, then the payload: "kept
    // words" makes 1 + 16 + 10 = 27 bytes.
    return QByteArray(1, kind) + QByteArray::fromHex(QByteArray::fromStdString(kRoom)) + payload;
}

Json join() { return Json{{"join", kRoom}, {"token", kToken}}; }

TEST_F(WiredTest, RoomFramesAndHistoryAreMeteredAndUsageIsWrittenEveryTenSeconds)
{
    Traffic *t = meter();
    HubOptions o;
    o.traffic = t;
    startWired(std::move(o));
    ASSERT_EQ(hub->traffic(), t);
    Client a, b, c;
    for (Client *x : {&a, &b}) {
        ASSERT_TRUE(x->signIn(url()));
        x->send(join());
        ASSERT_EQ((*x->next())["ok"], true);
    }
    ASSERT_TRUE(a.next()); // b came

    // A kept frame to one other member: down its length, up the delivered frame once.
    const QByteArray sent = roomFrame(3, "kept words");
    a.sendBinary(sent);
    ASSERT_TRUE(b.waitBinaries(1));
    // The delivered size is measured, not assumed equal to what a sent.
    const qint64 delivered = b.binaries[0].size();
    const QString key = t->keyOf(QString::fromStdString(kRoom));
    ASSERT_NE(t->usage().find(key), nullptr);
    EXPECT_EQ(t->usage().find(key)->down, sent.size());
    EXPECT_EQ(t->usage().find(key)->up, delivered);

    // The history given to a joining socket counts as history and up.
    ASSERT_TRUE(c.signIn(url()));
    c.send(join());
    ASSERT_EQ((*c.next())["ok"], true);
    ASSERT_TRUE(c.waitBinaries(1));
    EXPECT_EQ(t->kinds()[size_t(TrafficKind::history)], delivered);
    // One delivery went to b live and one to c as history, so up is twice the delivered size,
    // while down stays at the single frame a sent.
    EXPECT_EQ(t->usage().find(key)->up, 2 * delivered);

    const QString file = dir.filePath("usage.json");
    clock->advance(9000);
    EXPECT_FALSE(QFile::exists(file));
    clock->advance(1000);
    ASSERT_TRUE(QFile::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto usage = stelvane::parseJson(f.readAll());
    ASSERT_TRUE(usage);
    const QString month = QDateTime::fromMSecsSinceEpoch(clock->nowMs()).toString(QStringLiteral("yyyy-MM"));
    EXPECT_EQ((*usage)["month"], std8(month));
    EXPECT_EQ((*usage)["byRoom"][std8(key)]["up"], 2 * delivered);
    EXPECT_EQ((*usage)["byRoom"][std8(key)]["down"], sent.size());
}

TEST_F(WiredTest, HeldMailStaysInMemoryWhileTheDriveIsLow)
{
    // 900 of 1000 bytes free counts as enough and 50 as low, so the second round must keep the
    // frame in memory.
    for (const qint64 free : {qint64(900), qint64(50)}) {
        Traffic *t = meter(free);
        HubOptions o;
        o.traffic = t;
        o.mayKeep = true;
        o.heldFolder = dir.filePath(QStringLiteral("held-%1").arg(free));
        startWired(std::move(o));
        // The drive is read by a coroutine, so its result has to arrive before the frame is sent.
        ASSERT_TRUE(waitUntil([&] { return t->drive().has_value(); }));
        EXPECT_EQ(t->driveLow(), free == 50);
        Client a;
        ASSERT_TRUE(a.signIn(url()));
        // A key made on the spot has never signed in, so its mail must be held.
        const QByteArray to = QByteArray::fromHex(TestKey().account().toLatin1());
        a.sendBinary(directFrame(1, to, "for later"));
        ASSERT_TRUE(a.next());
        EXPECT_EQ(HubTestPeer(*hub).heldCount(), 1) << free;
        EXPECT_EQ(HubTestPeer(*hub).heldInMemory() > 0, free == 50) << free;
        a.ws.close();
        ASSERT_TRUE(a.waitClosed());
        stopRelay();
        traffic.reset();
    }
}

TEST_F(WiredTest, OverTheMonthlyCapTheDoorSlowsTrafficToTheCappedRate)
{
    Traffic *t = meter();
    WireBudget budget(t);
    // Declared after budget, so it runs first, also when an ASSERT returns early; TearDown would
    // stop the relay only once budget is gone.
    auto stopFirst = qScopeGuard([&] { stopRelay(); }); // the relay goes before its budget
    HubOptions o;
    o.traffic = t;
    o.wireBudget = &budget;
    startWired(std::move(o));
    Client a, b;
    ASSERT_TRUE(a.signIn(url()));
    ASSERT_TRUE(b.signIn(url()));
    // The month's cap is passed: both directions drop to 16384 bytes a second.
    HostLimits capped;
    capped.month = 1;
    t->setLimits(capped);
    // At 16384 bytes a second these 49152 bytes need about 3 s in each direction; the loop below
    // allows 12 s.
    const QByteArray payload(48 * 1024, 'x');
    a.sendBinary(directFrame(1, b.accountBytes(), payload));
    EXPECT_FALSE(b.waitBinaries(1, 300)); // held back by the shaper, not lost
    EXPECT_TRUE(t->capped());
    bool arrived = false;
    for (int i = 0; i < 12 && !arrived; ++i) {
        clock->advance(1000);
        arrived = b.waitBinaries(1, 200);
    }
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(b.binaries[0].endsWith(payload));
}

TEST_F(WiredTest, RoomMembersAreGivenTurnServers)
{
    HubOptions o;
    o.turn = TurnConfig(QStringLiteral("shared"), {QStringLiteral("turn:127.0.0.1:3478")});
    // Passed as a copy because o.turn is needed again below.
    startWired(o);
    Client a;
    ASSERT_TRUE(a.signIn(url()));
    a.send(join());
    const Json answer = *a.next();
    ASSERT_TRUE(answer.contains("ice"));
    EXPECT_EQ(answer["ice"], *o.turn.serverFor(a.account(), clock->nowMs()));

    stopRelay();
    startWired();
    Client b;
    ASSERT_TRUE(b.signIn(url()));
    b.send(join());
    EXPECT_FALSE((*b.next()).contains("ice"));
}

} // namespace
} // namespace quorvel::relay::testing
