/*
 * Checks the dialling side of a LAN carrier from outside. A test feeds it beacons by hand that
 * name a TCP door the test itself listens on, and then watches whether and when a connection comes
 * in and what its first frame holds. Which side dials first depends on how the two run ids
 * compare, so the carrier's own run is fixed before it starts. Delays are measured on the fake
 * clock, while the sockets are real and need the event loop pumped.
 */
#include "lan_fixture.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::lan;
using namespace quorvel::lan::testing;
using stelvane::crypto::NetCrypto;
using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;
using stelvane::testing::waitFor;

namespace {

// A carrier that hears a friend's beacon naming a door the test holds, so
// the test sees when and how the carrier dials.
class LanDialling : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(door.listen(QHostAddress::LocalHost, 0)); }

    void open(const QByteArray &ownRun)
    {
        carrier = std::make_unique<LanCarrier>(loopbackGround(freeUdpPort(), {}), me,
                                               [this] { return std::vector<Peer>{Peer{them, shared, {}, {}}}; },
                                               LanPolicy{});
        // Requests for eight random bytes are answered with the wanted run, other sizes stay
        // random, so the nonce still differs from knock to knock. This must be set before start,
        // which draws the run.
        carrier->setRandom([ownRun](int n) { return n == 8 ? ownRun : NetCrypto::randomBytes(n); });
        waitFor(carrier->start());
    }
    // The mark is made for the address given in from, so the beacon is valid at whichever address
    // it claims to come from. Port 0 stands for the test's own door.
    void beaconFrom(const QByteArray &run, const QString &from = QStringLiteral("127.0.0.1"), quint16 port = 0)
    {
        if (port == 0)
            port = door.serverPort();
        const quint32 bucket = LanWords::bucketOf(clock.nowMs());
        const auto mark = LanWords::mark(LanWords::keyOf(shared), from, bucket, them, run, port, me);
        carrier->heard(LanBeacon{run, port, bucket, {*mark}}.encode(), from);
    }
    bool dialled() { return door.hasPendingConnections(); }
    // The first frame on the accepted connection, its length prefix kept.
    QByteArray firstFrame(QTcpSocket *s)
    {
        // 49 bytes are a whole knock: 4 for the length and 45 for the frame.
        pumpUntil([&] { return s->bytesAvailable() >= 49; });
        return s->readAll();
    }

    stelvane::FakeClock clock;
    QTcpServer door;
    QString me = newLanId();
    QString them = newLanId();
    QByteArray shared = NetCrypto::randomBytes(32);
    std::unique_ptr<LanCarrier> carrier;
};

const QByteArray kLowRun = QByteArray::fromHex("0000000000000001");
const QByteArray kHighRun = QByteArray::fromHex("ffffffffffffff01");

} // namespace

TEST_F(LanDialling, TheGreaterRunWaitsTwoSecondsThenKnocksInTheWireLayout)
{
    open(kHighRun);
    beaconFrom(kLowRun);
    EXPECT_TRUE(staysFalse([&] { return dialled(); }));
    clock.advance(1999);
    EXPECT_TRUE(staysFalse([&] { return dialled(); }));
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return dialled(); }));

    const QByteArray frame = firstFrame(door.nextPendingConnection());
    ASSERT_EQ(frame.size(), 4 + 45);
    // 0x2d is 45, the length without its own four bytes, and 01 is the kind. After these come the
    // run (8 bytes), the nonce (16), the bucket (4) and the tag (16).
    EXPECT_EQ(frame.left(5), QByteArray::fromHex("0000002d01"));
    EXPECT_EQ(frame.mid(5, 8), kHighRun);
    const QByteArray nonce = frame.mid(13, 16);
    const QByteArray bucket = frame.mid(29, 4);
    EXPECT_EQ(bucket, LanWords::n32(quint32(clock.nowMs() / 600000)));
    QByteArray signedPart = QByteArrayLiteral("quorvel-lan knock v1\n");
    // The ids go in as 16 raw bytes each, the dialler's first, and so do the runs. The other
    // side's run is signed but not sent, which ties the knock to the run that the beacon named.
    signedPart += QByteArray::fromHex(me.toLatin1()) + QByteArray::fromHex(them.toLatin1()) + kHighRun + kLowRun +
                  nonce + bucket;
    EXPECT_EQ(frame.mid(33), NetCrypto::hmac(NetCrypto::derive(shared, QStringLiteral("lan")), signedPart).left(16));
}

TEST_F(LanDialling, TheSmallerRunDialsAtOnce)
{
    open(kLowRun);
    beaconFrom(kHighRun);
    EXPECT_TRUE(pumpUntil([&] { return dialled(); }));
}

TEST_F(LanDialling, ABadAnswerIsRefusedAndTheDeviceIsNotDialledAgainFor15Seconds)
{
    auto answerOf = [](int size, char kind) {
        QByteArray a(size, 'a');
        a[0] = kind;
        return a;
    };
    // A good answer has 49 bytes and kind 2. The first three cases break the length or the kind;
    // the last has the right shape and fails on its proof alone.
    const struct {
        const char *what;
        QByteArray answer;
    } cases[] = {
        {"48 bytes", answerOf(48, 2)},
        {"50 bytes", answerOf(50, 2)},
        {"kind 3", answerOf(49, 3)},
        {"a wrong proof", answerOf(49, 2)},
    };
    for (const auto &c : cases) {
        open(kLowRun);
        beaconFrom(kHighRun);
        ASSERT_TRUE(pumpUntil([&] { return dialled(); })) << c.what;
        QTcpSocket *s = door.nextPendingConnection();
        firstFrame(s);
        s->write(LanFramer::wrap(c.answer));
        EXPECT_TRUE(pumpUntil([&] { return s->state() != QAbstractSocket::ConnectedState; })) << c.what;
        EXPECT_TRUE(carrier->links().isEmpty()) << c.what;

        // 14999 ms is still within the pause and one more ms ends it. A beacon is given at both
        // moments, so the refusal can't be put down to a lack of beacons.
        clock.advance(14999);
        beaconFrom(kHighRun);
        EXPECT_TRUE(staysFalse([&] { return dialled(); })) << c.what;
        clock.advance(1);
        beaconFrom(kHighRun);
        EXPECT_TRUE(pumpUntil([&] { return dialled(); })) << c.what;
        // Takes the second connection out of the door's queue; left there, it would make dialled()
        // true at once in the next case.
        delete door.nextPendingConnection();
        carrier.reset();
    }
}

TEST_F(LanDialling, AStrangersRepeatedBeaconCostsOneSearchAndLeavesRoomForAFriend)
{
    open(kLowRun);
    LanBeacon stranger{QByteArray::fromHex("0123012301230123"), 4000, LanWords::bucketOf(clock.nowMs()), {}};
    for (int i = 0; i < 8; ++i)
        stranger.marks << NetCrypto::randomBytes(8);
    // Ten repeats are more than the six searches an address is allowed, and the friend's beacon
    // comes from the same address. Were each repeat counted, the friend would go unseen.
    for (int i = 0; i < 10; ++i)
        carrier->heard(stranger.encode(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(carrier->seen(), 0);
    // Six searches an address at most, yet the repeats used one: the friend is found.
    beaconFrom(kHighRun);
    EXPECT_EQ(carrier->seen(), 1);
}

TEST_F(LanDialling, AFoundDeviceMovesToANewAddressOnlyThirtySecondsAfterItWasLastConfirmed)
{
    QTcpServer moved;
    ASSERT_TRUE(moved.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    open(kLowRun);
    beaconFrom(kHighRun);
    ASSERT_TRUE(pumpUntil([&] { return dialled(); })); // never answered: the dial fails after 5 s

    // At exactly 30000 ms the new address is still refused; one ms later it is taken. The refused
    // beacon must not count as a confirmation, or the thirty seconds would start again.
    clock.advance(30000);
    beaconFrom(kHighRun, QStringLiteral("127.0.0.2"), moved.serverPort());
    EXPECT_TRUE(staysFalse([&] { return moved.hasPendingConnections(); }));
    clock.advance(1);
    beaconFrom(kHighRun, QStringLiteral("127.0.0.2"), moved.serverPort());
    EXPECT_TRUE(pumpUntil([&] { return moved.hasPendingConnections(); }));
}
