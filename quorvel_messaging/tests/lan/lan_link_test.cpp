/*
 * Plays the dialling side of the link protocol by hand against a carrier that answers on its door.
 * A test connects a raw wire, sends a knock, checks the carrier's answer and confirms; the
 * transcript of that handshake then gives the keys for the sealed frames that follow. The
 * fixture's ids, keys, run and nonce say who is dialling, and tests change them to appear as
 * another device or person. Since the confirm gets no reply, a test has to wait for links() to
 * show the link. The tests for the datagram limit and for frame numbering work without the
 * fixture.
 */
#include "lan_fixture.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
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

// A carrier that answers on its door, and the dialler's side of one
// handshake done by hand with the key both share.
class LanAnswering : public ::testing::Test {
protected:
    void SetUp() override
    {
        const quint16 hear = freeUdpPort();
        LanPolicy policy = quickPolicy();
        policy.knockWait = 3000;
        // The carrier reads the fixture's people through this function, so a test can replace the
        // list and then call refresh.
        carrier = std::make_unique<LanCarrier>(loopbackGround(hear, {hear}), me, [this] { return people; }, policy);
        QObject::connect(carrier.get(), &Carrier::arrived, carrier.get(), [this](const Arrived &a) { got << a; });
        waitFor(carrier->start());
        ASSERT_TRUE(carrier->isOpen());
    }

    // Read from the carrier each time, because its run changes when it reopens and knocks are made
    // for the current one.
    QByteArray runOfCarrier() const { return QByteArray::fromHex(carrier->runHex().toLatin1()); }
    quint32 bucketNow() const { return LanWords::bucketOf(stelvane::nowMs()); }

    // Builds the 45 bytes of a knock: kind 1, run (8), nonce (16), bucket (4) and tag (16). The
    // tag covers the shifted bucket as well, so a shifted knock is refused for its age and not for
    // its tag. withKey takes a key already passed through keyOf.
    QByteArray knock(qint64 bucketShift = 0, const QByteArray &withKey = {}) const
    {
        const quint32 bucket = quint32(qint64(bucketNow()) + bucketShift);
        QByteArray k(1, '\x01');
        k += run + nonce + LanWords::n32(bucket);
        k += LanWords::knock(withKey.isEmpty() ? lanKey : withKey, bucket, run, them, runOfCarrier(), nonce, me);
        return k;
    }

    // Knocks, checks the answer and confirms; the transcript, or empty.
    QByteArray shakeHands(RawWire &wire, bool spoilConfirm = false)
    {
        wire.send(knock());
        const auto answer = wire.next();
        if (!answer || answer->size() != 49 || answer->at(0) != 2)
            return {};
        // The answer is 49 bytes: kind 2, the carrier's nonce (16) and its proof (32). The
        // transcript takes the dialler's id, run and nonce before the carrier's; both sides have
        // to keep this order or the proofs won't match.
        const QByteArray transcript =
            LanWords::transcript(them, me, run, runOfCarrier(), nonce, answer->mid(1, 16));
        // The last argument names the side: false for the one that accepts, true for the one that
        // dials. The same goes for sealKey, so a side's own frames can't be handed back to it as
        // the other's.
        if (answer->mid(17) != LanWords::proof(lanKey, transcript, false))
            return {};
        QByteArray confirm = QByteArray(1, '\x03') + LanWords::proof(lanKey, transcript, true);
        // The confirm is kind 3 and a proof of 32 bytes, so index 32 is its last byte. Flipping
        // one bit makes it differ whatever its value was.
        if (spoilConfirm)
            confirm[32] = char(confirm[32] ^ 1);
        wire.send(confirm);
        // Returned as soon as the confirm is written, even a spoiled one. A transcript shows that
        // the carrier's proof was good, not that a link is open.
        return transcript;
    }

    // Seals a frame as the dialler. Inside are nine bytes of header, epoch (4), count (4) and kind
    // (1), and then the payload. Kind 1 carries a packet, kind 0 is a keep-alive.
    QByteArray dataFrame(const QByteArray &transcript, quint32 epoch, quint32 count, quint8 kind,
                         const QByteArray &payload) const
    {
        QByteArray plain = LanWords::n32(epoch) + LanWords::n32(count);
        plain += char(kind);
        plain += payload;
        return QByteArray(1, '\x04') + NetCrypto::seal(LanWords::sealKey(lanKey, transcript, true), plain);
    }

    QString me = newLanId();
    QString them = newLanId();
    QByteArray shared = NetCrypto::randomBytes(32);
    // Made from shared when the fixture is built, so it has to be declared after it. A test that
    // changes shared must set lanKey again as well.
    QByteArray lanKey = LanWords::keyOf(shared);
    QByteArray run = NetCrypto::randomBytes(8);
    QByteArray nonce = NetCrypto::randomBytes(16);
    std::vector<Peer> people{Peer{them, shared, {}, QStringLiteral("Them")}};
    std::unique_ptr<LanCarrier> carrier;
    QList<Arrived> got;
};

// The same on the test clock, for the sweep's timings.
class LanAnsweringOnTestTime : public LanAnswering {
protected:
    void SetUp() override
    {
        clock = std::make_unique<stelvane::FakeClock>();
        // The clock has to be in place first, as the base class creates and starts the carrier,
        // and with it the timers.
        LanAnswering::SetUp();
    }
    // Members of this class are destroyed before those of its base. Left to the destructors, the
    // clock would go while the carrier still had timers on it.
    void TearDown() override
    {
        carrier.reset(); // its timers belong to the test clock
        clock.reset();
    }
    std::unique_ptr<stelvane::FakeClock> clock;
};

} // namespace

TEST_F(LanAnsweringOnTestTime, SaysAKeepAliveAfter20QuietSecondsAndDropsALinkSilentFor60)
{
    RawWire wire;
    ASSERT_TRUE(wire.dial(carrier->doorPort()));
    const QByteArray transcript = shakeHands(wire);
    ASSERT_FALSE(transcript.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return carrier->links().size() == 1; }));

    clock->advance(20000); // the sweep at 20 s finds it quiet for exactly 20 s
    // Exactly 20 s is not yet enough, so nothing may come. The sweep at 30 s then sends the
    // keep-alive.
    EXPECT_FALSE(wire.next(200));
    clock->advance(10000);
    const auto keepAlive = wire.next();
    ASSERT_TRUE(keepAlive);
    // Nine zero bytes: epoch 0, count 0 and kind 0. A keep-alive takes a number like any other
    // frame, here the first.
    EXPECT_EQ(NetCrypto::open(LanWords::sealKey(lanKey, transcript, false), keepAlive->mid(1)),
              QByteArray::fromHex("000000000000000000"));

    clock->advance(30000); // 60 s without a frame from the far side: not yet more
    EXPECT_EQ(carrier->links().size(), 1);
    // The sweep at 70 s is the first to find more than 60 s of silence. The carrier's own
    // keep-alives don't count, only what comes from the far side.
    clock->advance(10000);
    EXPECT_TRUE(carrier->links().isEmpty());
    EXPECT_TRUE(wire.closedWithin(5000));
}

TEST(LanAir, HearsAtMost50DatagramsIn100Milliseconds)
{
    stelvane::FakeClock clock;
    const quint16 port = freeUdpPort();
    int heard = 0;
    // The object that loopbackGround returns ends with this statement; the air it gave out goes on
    // hearing without it.
    auto air = loopbackGround(port, {})->air([&](const QByteArray &, const QString &) { ++heard; }, [] {});
    QUdpSocket out;
    for (int i = 0; i < 60; ++i)
        out.writeDatagram(QByteArray("b"), QHostAddress::LocalHost, port);
    ASSERT_TRUE(pumpUntil([&] { return heard == 50; }));
    EXPECT_TRUE(staysFalse([&] { return heard > 50; }));
    // The ten datagrams over the limit are held back, not lost: they are read once 100 ms have
    // passed on the test clock, which brings the count to 60.
    clock.advance(100);
    EXPECT_TRUE(pumpUntil([&] { return heard == 60; }));
}

TEST_F(LanAnswering, LinksAfterAGoodHandshakeAndTakesFramesOnlyInTheirOrder)
{
    stelvane::LogCapture log;
    RawWire wire;
    ASSERT_TRUE(wire.dial(carrier->doorPort()));
    const QByteArray transcript = shakeHands(wire);
    ASSERT_FALSE(transcript.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return carrier->links().size() == 1; }));
    EXPECT_EQ(carrier->links()[0].id, them);
    EXPECT_EQ(carrier->links()[0].address, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(carrier->linked(people[0]));
    EXPECT_TRUE(carrier->linkedToSomeone());

    // Sent right after the confirm: nothing is lost between handshake and link.
    wire.send(dataFrame(transcript, 0, 0, 1, "first"));
    // The keep-alive uses up number 1, so the next packet has to be number 2 although it is only
    // the second to be delivered.
    wire.send(dataFrame(transcript, 0, 1, 0, {}));
    wire.send(dataFrame(transcript, 0, 2, 1, "third"));
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[0].bytes, QByteArray("first"));
    EXPECT_EQ(got[0].via, QStringLiteral("lan"));
    EXPECT_EQ(got[0].from, them);
    EXPECT_EQ(got[1].bytes, QByteArray("third")); // the keep-alive delivered nothing

    // The carrier's frames open with the accepting side's key, numbered from (0, 0).
    waitFor(carrier->send(people[0], "back"));
    const auto back = wire.next();
    ASSERT_TRUE(back && back->at(0) == 4);
    const auto plain = NetCrypto::open(LanWords::sealKey(lanKey, transcript, false), back->mid(1));
    ASSERT_TRUE(plain);
    // Reads as epoch 0, count 0 and kind 1: the final 01 is the kind and not the count.
    EXPECT_EQ(plain->left(9), QByteArray::fromHex("000000000000000001"));
    EXPECT_EQ(plain->mid(9), QByteArray("back"));

    // The largest packet fits one frame: 1 + 12 + 9 + 61440 + 16 bytes.
    waitFor(carrier->send(people[0], QByteArray(61440, 'x')));
    const auto big = wire.next();
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), 61478);

    // A replayed frame ends the link at once.
    wire.send(dataFrame(transcript, 0, 2, 1, "again"));
    EXPECT_TRUE(wire.closedWithin(5000));
    EXPECT_TRUE(pumpUntil([&] { return carrier->links().isEmpty(); }));
    EXPECT_EQ(got.size(), 2);

    // Nothing of the handshake's secrets reached the log.
    const QString secrets[] = {NetCrypto::hex(lanKey), NetCrypto::hex(shared),
                               NetCrypto::hex(LanWords::sealKey(lanKey, transcript, true)),
                               NetCrypto::hex(LanWords::proof(lanKey, transcript, true))};
    for (const QString &line : log.lines()) {
        // The first 16 hex digits, 8 bytes, are searched for, so that a shortened secret in the
        // log is found too.
        for (const QString &s : secrets)
            EXPECT_FALSE(line.contains(s.left(16))) << line.toStdString();
    }
}

TEST_F(LanAnswering, AFirstFrameNumberedOneEndsTheLink)
{
    RawWire wire;
    ASSERT_TRUE(wire.dial(carrier->doorPort()));
    const QByteArray transcript = shakeHands(wire);
    ASSERT_FALSE(transcript.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return carrier->links().size() == 1; }));
    // Number 0 was expected. A gap is treated like a repeat: the link closes and the packet is not
    // delivered.
    wire.send(dataFrame(transcript, 0, 1, 1, "skipped one"));
    EXPECT_TRUE(wire.closedWithin(5000));
    EXPECT_TRUE(got.isEmpty());
}

TEST_F(LanAnswering, RefusesKnocksThatAreMisshapenStaleOwnOrUnderAnotherKey)
{
    QByteArray kindTwo = knock();
    kindTwo[0] = 2;
    QByteArray ownRun = knock();
    ownRun.replace(1, 8, runOfCarrier());
    const struct {
        const char *what;
        QByteArray frame;
    } refused[] = {
        {"44 bytes", knock().left(44)},
        {"46 bytes", knock() + 'x'},
        {"kind 2", kindTwo},
        {"two buckets behind", knock(-2)},
        {"two buckets ahead", knock(2)},
        {"own run id", ownRun},
        {"another key", knock(0, LanWords::keyOf(NetCrypto::randomBytes(32)))},
    };
    // Each case has its own wire from the same address. These seven and the two below make nine,
    // under the twelve a minute that one address is allowed; with more than three further cases
    // that limit would begin to refuse them instead.
    for (const auto &r : refused) {
        RawWire wire;
        ASSERT_TRUE(wire.dial(carrier->doorPort())) << r.what;
        wire.send(r.frame);
        EXPECT_FALSE(wire.next(5000)) << r.what;
        EXPECT_TRUE(wire.closedWithin(5000)) << r.what;
    }
    // One bucket either way is accepted, so clocks a little apart or a bucket that turns over
    // during the knock do no harm. These wires never confirm, which is why no link exists at the
    // end.
    for (qint64 shift : {-1, 1}) {
        RawWire wire;
        ASSERT_TRUE(wire.dial(carrier->doorPort()));
        wire.send(knock(shift));
        const auto answer = wire.next();
        ASSERT_TRUE(answer) << shift;
        EXPECT_EQ(answer->size(), 49);
    }
    EXPECT_TRUE(carrier->links().isEmpty());
}

TEST_F(LanAnswering, RefusesAConfirmWhoseProofDiffersInItsLastByte)
{
    RawWire wire;
    ASSERT_TRUE(wire.dial(carrier->doorPort()));
    // A transcript comes back although the confirm was spoiled, so the handshake was in order up
    // to that last step.
    ASSERT_FALSE(shakeHands(wire, true).isEmpty());
    EXPECT_TRUE(wire.closedWithin(5000));
    EXPECT_TRUE(carrier->links().isEmpty());
}

TEST_F(LanAnswering, KeepsTheNewestTwoLinksOfADeviceAndTheNewestEightOfAPerson)
{
    std::vector<std::unique_ptr<RawWire>> wires;
    // The run id is what makes a device: the same run again is another link of that device, a new
    // run is another device of the same person. The ASSERTs leave only this lambda, not the test.
    auto linkFrom = [&](const QByteArray &deviceRun) {
        run = deviceRun;
        wires.push_back(std::make_unique<RawWire>());
        ASSERT_TRUE(wires.back()->dial(carrier->doorPort()));
        ASSERT_FALSE(shakeHands(*wires.back()).isEmpty());
    };
    auto open = [&] {
        QList<int> out;
        for (size_t i = 0; i < wires.size(); ++i)
            out << (wires[i]->socket.state() == QAbstractSocket::ConnectedState ? 1 : 0);
        return out;
    };
    const QByteArray first = NetCrypto::randomBytes(8);
    for (int i = 0; i < 3; ++i)
        linkFrom(first);
    // The third link from one device pushes out the oldest of the three. Waiting here settles that
    // before other devices join.
    EXPECT_TRUE(pumpUntil([&] { return open() == QList<int>{0, 1, 1}; })) << open().size();
    for (int i = 0; i < 6; ++i)
        linkFrom(NetCrypto::randomBytes(8));
    EXPECT_TRUE(pumpUntil([&] { return open() == QList<int>{0, 1, 1, 1, 1, 1, 1, 1, 1}; })) << open().size();
    // Before this the person has eight open links, two from the first device and six from others.
    // The new one pushes out the oldest still open, at index 1, and leaves the first device with a
    // single link.
    linkFrom(NetCrypto::randomBytes(8)); // a ninth link to the person
    EXPECT_TRUE(pumpUntil([&] { return open() == QList<int>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1}; })) << open().size();
    EXPECT_EQ(carrier->links().size(), 8); // one entry per device
}

TEST_F(LanAnswering, HoldsAtMost64LinksInAllAndClosesTheNextAtOnce)
{
    // Nine people of eight devices each, dialling from several loopback
    // addresses so that no address meets its own admission limit.
    std::vector<std::unique_ptr<RawWire>> wires;
    // Takes on the identity of one person and a new device. Id and key follow the same pattern as
    // the people list below, so person 0 has an id ending in 1 and a key of 32 times 'A'; both
    // places must be changed together.
    auto linkAs = [&](int person, int device) -> QByteArray {
        them = QStringLiteral("%1").arg(person + 1, 32, 16, QLatin1Char('0'));
        shared = QByteArray(32, char('A' + person));
        lanKey = LanWords::keyOf(shared);
        run = NetCrypto::randomBytes(8);
        nonce = NetCrypto::randomBytes(16);
        wires.push_back(std::make_unique<RawWire>());
        const int n = person * 8 + device;
        // n / 8 gives one address to each person. That makes eight wires an address, within the
        // twelve it may open in a minute.
        if (!wires.back()->dial(carrier->doorPort(), QStringLiteral("127.0.0.%1").arg(2 + n / 8)))
            return {};
        return shakeHands(*wires.back());
    };
    people.clear();
    for (int person = 0; person < 9; ++person)
        people.push_back(Peer{QStringLiteral("%1").arg(person + 1, 32, 16, QLatin1Char('0')),
                              QByteArray(32, char('A' + person)), {}, {}});
    // The nine new people have to be known to the carrier before the first of them knocks.
    carrier->refresh();
    for (int person = 0; person < 8; ++person) {
        // Eight links are the most one person may hold, so none is pushed out and eight people
        // fill the total of 64.
        for (int device = 0; device < 8; ++device)
            ASSERT_FALSE(linkAs(person, device).isEmpty()) << person << "/" << device;
    }
    ASSERT_TRUE(pumpUntil([&] { return carrier->links().size() == 64; })) << carrier->links().size();

    // The sixty-fifth shakes hands and is closed; the others stay.
    ASSERT_FALSE(linkAs(8, 0).isEmpty());
    // The ninth person has no other link, so only the total can refuse this one. Here the newest
    // link is closed, unlike the limits for a device and a person, where the oldest goes.
    EXPECT_TRUE(wires.back()->closedWithin(5000));
    EXPECT_EQ(carrier->links().size(), 64);
    for (size_t i = 0; i + 1 < wires.size(); ++i)
        EXPECT_EQ(wires[i]->socket.state(), QAbstractSocket::ConnectedState) << i;
}

TEST_F(LanAnswering, AnAnswerOnALinkSinceDroppedGoesOnThePersonsOtherLink)
{
    RawWire first, second;
    ASSERT_TRUE(first.dial(carrier->doorPort()));
    const QByteArray firstTranscript = shakeHands(first);
    run = NetCrypto::randomBytes(8); // another device of the same person
    ASSERT_TRUE(second.dial(carrier->doorPort()));
    const QByteArray secondTranscript = shakeHands(second);
    ASSERT_FALSE(firstTranscript.isEmpty() || secondTranscript.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return carrier->links().size() == 2; }));

    first.send(dataFrame(firstTranscript, 0, 0, 1, "on the first"));
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 1; }));
    // The received packet names the link it came by, and the answer goes out on that link although
    // another is open to the same person.
    waitFor(carrier->sendOn(people[0], got[0].link, "same way back"));
    ASSERT_TRUE(first.next());
    EXPECT_FALSE(second.next(200));

    first.socket.abort();
    ASSERT_TRUE(pumpUntil([&] { return carrier->links().size() == 1; }));
    // got[0].link still stands for the wire that was cut. The packet goes over the remaining link
    // instead of failing, and it opens with the key of the second handshake.
    waitFor(carrier->sendOn(people[0], got[0].link, "the other way"));
    const auto other = second.next();
    ASSERT_TRUE(other);
    EXPECT_EQ(NetCrypto::open(LanWords::sealKey(lanKey, secondTranscript, false), other->mid(1))->mid(9),
              QByteArray("the other way"));
}

TEST_F(LanAnswering, AHandshakeUnderWayWhenTheRouteShutsIsClosed)
{
    RawWire wire;
    ASSERT_TRUE(wire.dial(carrier->doorPort()));
    wire.send(knock());
    // The answer shows that the carrier is in the middle of the handshake. There is no link yet,
    // so stop has to close pending wires as well as links.
    ASSERT_TRUE(wire.next());
    waitFor(carrier->stop());
    EXPECT_TRUE(wire.closedWithin(5000));
    EXPECT_TRUE(carrier->links().isEmpty());
}

TEST_F(LanAnswering, AdmitsTwelveWiresAMinuteAndFourPendingFromOneAddress)
{
    // Four handshakes waiting for their knock: a fifth wire is closed at once.
    std::vector<std::unique_ptr<RawWire>> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(std::make_unique<RawWire>());
        ASSERT_TRUE(waiting.back()->dial(carrier->doorPort()));
    }
    RawWire fifth;
    // The connection itself succeeds, as the system accepts it before the carrier decides; the
    // refusal shows only in the closing.
    ASSERT_TRUE(fifth.dial(carrier->doorPort()));
    EXPECT_TRUE(fifth.closedWithin(2000));
    for (auto &w : waiting)
        EXPECT_EQ(w->socket.state(), QAbstractSocket::ConnectedState);
    for (auto &w : waiting) {
        // Two bytes are no knock, so the carrier closes the wire. That frees its place among the
        // four pending, but it still counts towards the twelve of this minute.
        w->send("no");
        EXPECT_TRUE(w->closedWithin(5000));
    }

    // Four admitted so far (the fifth was not); seven more, then the twelfth is answered.
    for (int i = 0; i < 7; ++i) {
        RawWire w;
        ASSERT_TRUE(w.dial(carrier->doorPort()));
        w.send("no");
        ASSERT_TRUE(w.closedWithin(5000));
    }
    RawWire twelfth;
    ASSERT_TRUE(twelfth.dial(carrier->doorPort()));
    twelfth.send(knock());
    EXPECT_TRUE(twelfth.next());
    RawWire thirteenth;
    ASSERT_TRUE(thirteenth.dial(carrier->doorPort()));
    thirteenth.send(knock());
    // Twelve wires have been admitted by now, so even a proper knock gets no answer.
    EXPECT_FALSE(thirteenth.next());
}

TEST(LanLinkSay, NumbersFramesAndWrapsTheLowWordIntoTheHighOne)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    RawWire far;
    ASSERT_TRUE(far.dial(server.serverPort()));
    ASSERT_TRUE(pumpUntil([&] { return server.hasPendingConnections(); }));
    auto wire = holdWire(new LanWire(server.nextPendingConnection(), QStringLiteral("127.0.0.1")));
    const QByteArray key = NetCrypto::randomBytes(32);
    // One key serves both directions here, so the test can open what the link seals without a
    // handshake.
    LanLink link(newLanId(), QStringLiteral("0011223344556677"), wire, key, key, 0);
    // Starts at the highest count. The first frame still goes out as epoch 0 with count ffffffff,
    // the second as epoch 1 with count 0, and the link is left ready to send count 1.
    link.sendCount = 0xFFFFFFFFu;
    EXPECT_TRUE(link.say(1, "a", 5));
    EXPECT_TRUE(link.say(0, {}, 6));
    EXPECT_EQ(link.sendEpoch, 1u);
    EXPECT_EQ(link.sendCount, 1u);
    EXPECT_EQ(link.saidAt, 6);
    const auto first = far.next();
    const auto second = far.next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(NetCrypto::open(key, first->mid(1))->left(9), QByteArray::fromHex("00000000ffffffff01"));
    EXPECT_EQ(NetCrypto::open(key, second->mid(1)), QByteArray::fromHex("000000010000000000"));

    link.open = false;
    // A closed link reports false and writes nothing to the wire, even though its socket is still
    // connected.
    EXPECT_FALSE(link.say(1, "b", 7));
    EXPECT_FALSE(far.next(300));
}
