/*
 * Drives whole LAN carriers over loopback sockets, from beacons to acknowledged envelopes. The
 * pair tests put carriers under switchboards, let them find one another by beacon and link, and
 * then follow envelopes and their acknowledgements through the recorded lists. The beacon tests
 * work at the datagram level, either handing a made beacon straight to a carrier or listening to
 * what it says. The remaining tests check the errors that sends raise and the timed reopening of a
 * carrier. Those last ones create a FakeClock before the carrier, so that the carrier's timers run
 * on it and are gone before the clock is.
 */
#include "lan_fixture.h"

#include "quorvel_messaging/net/switchboard.h"
#include "quorvel_messaging/tests/net_switch/fake_carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"

#include <QNetworkDatagram>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::lan;
using namespace quorvel::lan::testing;
using quorvel::testing::FakeCarrier;
using quorvel::testing::MapPeers;
using stelvane::crypto::NetCrypto;
using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;
using stelvane::testing::waitFor;

namespace {

// One account's device: a local-network carrier under a switchboard.
struct LanSide {
    LanSide(quint16 hear, QList<quint16> say, bool withRelay = false)
    {
        // The carrier gets a function, not a list, so a later change to the book is there for it
        // to read the next time it asks. The lambda holds this, so a LanSide has to stay where it
        // was built.
        carrier = new LanCarrier(loopbackGround(hear, std::move(say)), id, [this] { return peers(); }, quickPolicy());
        std::vector<Carrier *> carriers{carrier};
        if (withRelay) {
            hub = new FakeCarrier(QStringLiteral("hub"), CarrierTraits::hub(), id);
            carriers.push_back(hub);
        }
        // The order of the carriers does not rank them: the local network stands first here, yet
        // with both routes up the relay test expects the envelope to go by the hub.
        sb = std::make_unique<Switchboard>(carriers, nullptr, id, &book, nullptr);
        // The switchboard becomes the owner of the carriers made with new above. Because sb is
        // declared after book and id, it goes first and takes the carriers with it while the book
        // they read from still exists.
        carrier->setParent(sb.get());
        if (hub)
            hub->setParent(sb.get());
        // The connections hang on context, which is the last member and so is destroyed first.
        // That cuts both lambdas off before got and acks go away.
        QObject::connect(sb.get(), &Switchboard::received, &context, [this](const Received &r) { got << r; });
        QObject::connect(sb.get(), &Switchboard::acked, &context, [this](const QString &e) { acks << e; });
    }
    std::vector<Peer> peers() const { return {book.peers.begin(), book.peers.end()}; }
    void befriend(const LanSide &other, const QByteArray &key)
    {
        // Friendship is one-sided here: it fills only this side's book. Two sides have to befriend
        // each other with the same key before they can link.
        book.peers.insert(other.id, Peer{other.id, key, {}, QStringLiteral("friend")});
    }

    QString id = newLanId();
    MapPeers book;
    LanCarrier *carrier = nullptr;
    QPointer<FakeCarrier> hub;
    std::unique_ptr<Switchboard> sb;
    QList<Received> got;
    QStringList acks;
    QObject context;
};

SendOptions onlyLan()
{
    SendOptions o;
    o.only = QSet<QString>{QStringLiteral("lan")};
    return o;
}

// A socket that hears what carriers say to its port.
struct BeaconEar {
    QUdpSocket socket;
    BeaconEar() { socket.bind(QHostAddress::LocalHost, 0); }
    quint16 port() const { return socket.localPort(); }
    // Gives the oldest datagram still waiting, or none when nothing arrives before pumpUntil gives
    // up. Older beacons may therefore come out before the one a test is after.
    std::optional<QByteArray> next()
    {
        if (!pumpUntil([&] { return socket.hasPendingDatagrams(); }))
            return std::nullopt;
        return socket.receiveDatagram().data();
    }
};

} // namespace

TEST(LanCarrierPair, FriendsFindEachOtherLinkAndCarryAnAcknowledgedEnvelope)
{
    const quint16 pa = freeUdpPort(), pb = freeUdpPort(), pc = freeUdpPort();
    // Each side speaks to all three ports, its own included, so a carrier also hears its own
    // beacons and must not count itself as a sighting.
    const QList<quint16> all{pa, pb, pc};
    LanSide a(pa, all), b(pb, all), c(pc, all);
    const QByteArray key = NetCrypto::randomBytes(32);
    a.befriend(b, key);
    b.befriend(a, key);
    // C believes it shares a key with A; A has never heard of C.
    c.befriend(a, NetCrypto::randomBytes(32));
    for (LanSide *s : {&a, &b, &c})
        waitFor(s->carrier->start());
    ASSERT_EQ(a.carrier->state(), CarrierState::up);

    const Peer toB = *a.book.byId(b.id);
    const Peer toA = *b.book.byId(a.id);
    // The two ends of a link finish the handshake at different moments, so both are waited for
    // before anything is sent.
    ASSERT_TRUE(pumpUntil([&] { return a.carrier->linked(toB) && b.carrier->linked(toA); }));
    EXPECT_EQ(a.carrier->seen(), 1); // sighted and linked: one device
    EXPECT_EQ(a.carrier->linkedAccounts(), QSet<QString>{b.id});
    EXPECT_TRUE(a.carrier->reaches(toB));

    auto e = Envelope::make(QStringLiteral("text"), {.body = stelvane::Json{{"t", "over the local network"}}});
    // The awaited delivery tells by which route the envelope left. That it reached the other side
    // is shown separately, by b.got and by the acknowledgement that comes back to a.
    const Delivery d = waitFor(a.sb->send(toB, e, onlyLan()));
    EXPECT_EQ(d.via, QStringLiteral("lan"));
    ASSERT_TRUE(pumpUntil([&] { return b.got.size() == 1; }));
    EXPECT_EQ(b.got[0].envelope.bodyText("t"), QStringLiteral("over the local network"));
    EXPECT_EQ(b.got[0].via, QStringLiteral("lan"));
    ASSERT_TRUE(pumpUntil([&] { return a.acks.contains(e.id()); }));

    const Delivery back = waitFor(b.sb->send(toA, Envelope::make(QStringLiteral("text")), onlyLan()));
    EXPECT_EQ(back.via, QStringLiteral("lan"));
    ASSERT_TRUE(pumpUntil([&] { return a.got.size() == 1; }));

    // The stranger with the wrong key was never linked or even sighted.
    EXPECT_TRUE(c.carrier->links().isEmpty());
    EXPECT_EQ(c.carrier->seen(), 0);
    EXPECT_EQ(a.carrier->links().size(), b.carrier->links().size());

    // A friend removed: every link to them closes at once and their devices are forgotten.
    a.book.peers.remove(b.id);
    // The two checks after this run without pumping the event loop, so refresh itself has to close
    // the links and forget the devices before it returns. B still has A in its book and learns of
    // the loss only through its closed socket, hence the wait there.
    a.carrier->refresh();
    EXPECT_TRUE(a.carrier->links().isEmpty());
    EXPECT_EQ(a.carrier->seen(), 0);
    EXPECT_TRUE(pumpUntil([&] { return !b.carrier->linked(toA); }));
}

TEST(LanCarrierPair, WithTheRelayStoppedEnvelopesGoOverTheLocalNetworkEachOnce)
{
    const quint16 pa = freeUdpPort(), pb = freeUdpPort();
    LanSide a(pa, {pa, pb}, true), b(pb, {pa, pb}, true);
    const QByteArray key = NetCrypto::randomBytes(32);
    a.befriend(b, key);
    b.befriend(a, key);
    // Both directions are joined, since the acknowledgement of an envelope has to travel back the
    // same way.
    a.hub->far = b.hub;
    b.hub->far = a.hub;
    a.sb->start();
    b.sb->start();
    const Peer toB = *a.book.byId(b.id);
    ASSERT_TRUE(pumpUntil([&] { return a.hub->state() == CarrierState::up && a.carrier->linked(toB); }));

    auto e1 = Envelope::make(QStringLiteral("text"));
    // No route is demanded in this send. With the hub up and a local link open, the hub is the
    // expected choice.
    EXPECT_EQ(waitFor(a.sb->send(toB, e1)).via, QStringLiteral("hub"));
    ASSERT_TRUE(pumpUntil([&] { return a.acks.contains(e1.id()); }));

    // Both hubs go down, so neither the second envelope nor its acknowledgement has any way but
    // the local network.
    a.hub->down();
    b.hub->down();
    auto e2 = Envelope::make(QStringLiteral("text"));
    EXPECT_EQ(waitFor(a.sb->send(toB, e2)).via, QStringLiteral("lan"));
    ASSERT_TRUE(pumpUntil([&] { return a.acks.contains(e2.id()); }));

    ASSERT_TRUE(pumpUntil([&] { return b.got.size() == 2; }));
    // Goes on watching after the second envelope. If the first were sent again over the local
    // network after the hub fell, and not recognised as known, it would show up here as a third.
    EXPECT_TRUE(staysFalse([&] { return b.got.size() > 2; }));
    EXPECT_EQ(b.got[0].envelope.id(), e1.id());
    EXPECT_EQ(b.got[1].envelope.id(), e2.id());
    EXPECT_EQ(b.got[1].via, QStringLiteral("lan"));
}

TEST(LanCarrierBeacons, ABeaconCountsOnlyFromItsOwnAddressAndWithinABucketOfNow)
{
    const QByteArray key = NetCrypto::randomBytes(32);
    const QString friendId = newLanId();
    // The mark is made for the loopback address in each case, while from is where the beacon seems
    // to come from. The shift counts buckets of ten minutes (600000 ms) and goes into both the
    // beacon and its mark, so a shifted beacon agrees with itself and is merely old or early.
    const struct {
        const char *what;
        const char *from;
        qint64 shift;
        bool sighted;
    } cases[] = {
        {"as made", "127.0.0.1", 0, true},
        {"one bucket behind", "127.0.0.1", -1, true},
        {"one bucket ahead", "127.0.0.1", 1, true},
        {"replayed from another address", "127.0.0.2", 0, false},
        {"replayed two buckets later", "127.0.0.1", -2, false},
        {"from outside the network", "8.8.8.8", 0, false},
    };
    for (const auto &c : cases) {
        const QString me = newLanId();
        // A new carrier for each case, so that a sighting from the case before can't be counted
        // again.
        LanCarrier carrier(loopbackGround(freeUdpPort(), {}), me,
                           [&] { return std::vector<Peer>{Peer{friendId, key, {}, {}}}; }, quickPolicy());
        waitFor(carrier.start());
        const QString from = QString::fromLatin1(c.from);
        // The friend's run sorts first, so this side only waits to meet it.
        const QByteArray run = QByteArray::fromHex("0000000000000001");
        // The sum is done in signed 64 bits, so that a shift of -2 counts downwards before the
        // value is narrowed again.
        const quint32 bucket = quint32(qint64(LanWords::bucketOf(stelvane::nowMs())) + c.shift);
        const auto mark = LanWords::mark(LanWords::keyOf(key), QStringLiteral("127.0.0.1"), bucket, friendId, run,
                                         4000, me);
        LanBeacon beacon{run, 4000, bucket, {*mark}};
        // Seven random marks join the real one to make eight, so the carrier has to pick its own
        // mark out of others that mean nothing to it.
        for (int i = 0; i < 7; ++i)
            beacon.marks << NetCrypto::randomBytes(8);
        carrier.heard(beacon.encode(), from);
        // Nothing is pumped between heard and these checks: the sighting is recorded before heard
        // returns. It is also enough for reaches, with no link open yet.
        EXPECT_EQ(carrier.seen(), c.sighted ? 1 : 0) << c.what;
        EXPECT_EQ(carrier.reaches(Peer{friendId, key, {}, {}}), c.sighted) << c.what;
    }
}

TEST(LanCarrierBeacons, CarriesMarksUpToItsSizeClassAndWhileInvisibleOnlyTheOwnOne)
{
    BeaconEar ear;
    const QString me = newLanId();
    const QByteArray ownKey = NetCrypto::randomBytes(32);
    std::vector<Peer> people{Peer{me, ownKey, {}, {}}};
    for (int i = 0; i < 8; ++i)
        people.push_back(Peer{newLanId(), NetCrypto::randomBytes(32), {}, {}});
    people.push_back(Peer{newLanId(), std::nullopt, {}, {}}); // no key: never marked
    people.push_back(Peer{QStringLiteral("abc"), NetCrypto::randomBytes(32), {}, {}}); // no id
    LanPolicy slow;
    // The carrier reads people by reference, so the friends added further down count without a new
    // carrier.
    LanCarrier carrier(loopbackGround(freeUdpPort(), {ear.port()}), me, [&] { return people; }, slow);
    waitFor(carrier.start());

    // Nine people served: 16 marks, sorted, nine of them real.
    auto beacon = LanBeacon::decode(ear.next().value_or(QByteArray()));
    ASSERT_TRUE(beacon);
    EXPECT_EQ(beacon->marks.size(), 16);
    // In sorted order the place of a mark does not tell whether it is real or filling.
    EXPECT_TRUE(std::is_sorted(beacon->marks.begin(), beacon->marks.end(),
                               [](const QByteArray &x, const QByteArray &y) { return byBytes(x, y) < 0; }));
    // Works out the mark each person would look for, from the beacon's own bucket, run and port,
    // and counts those present. People without a key or with an id that isn't 32 characters are
    // passed over first, as there is no mark to make for them.
    auto realMarks = [&](const LanBeacon &b) {
        int n = 0;
        for (const Peer &p : people) {
            if (!p.hasKey() || p.id.size() != 32)
                continue;
            const auto m = LanWords::mark(LanWords::keyOf(*p.key), QStringLiteral("127.0.0.1"), b.bucket, me,
                                          b.run, b.port, p.id);
            n += b.marks.contains(*m) ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(realMarks(*beacon), 9);
    EXPECT_EQ(beacon->port, carrier.doorPort());
    EXPECT_EQ(NetCrypto::hex(beacon->run), carrier.runHex());

    // Invisible with twenty friends: 32 marks, one of them for the own devices,
    // under a new run id.
    for (int i = 0; i < 12; ++i)
        people.push_back(Peer{newLanId(), NetCrypto::randomBytes(32), {}, {}});
    const QString before = carrier.runHex();
    const int changes = carrier.changes();
    waitFor(carrier.setMode(QStringLiteral("invisible")));
    EXPECT_NE(carrier.runHex(), before);
    // Beacons said before the change of mode may still be queued. The last one queued is kept, and
    // if even that bears the old run, one more is waited for.
    while (ear.socket.hasPendingDatagrams())
        beacon = LanBeacon::decode(ear.socket.receiveDatagram().data());
    if (NetCrypto::hex(beacon->run) != carrier.runHex())
        beacon = LanBeacon::decode(ear.next().value_or(QByteArray()));
    ASSERT_TRUE(beacon);
    EXPECT_EQ(beacon->marks.size(), 32);
    EXPECT_EQ(realMarks(*beacon), 1);

    // The same mode again changes nothing.
    const int after = carrier.changes();
    EXPECT_GT(after, changes);
    waitFor(carrier.setMode(QStringLiteral("invisible")));
    EXPECT_EQ(carrier.changes(), after);
}

TEST(LanCarrierSends, FailWithTheirOwnSentences)
{
    const QString me = newLanId();
    const Peer someone{newLanId(), NetCrypto::randomBytes(32), {}, {}};
    LanCarrier carrier(loopbackGround(freeUdpPort(), {}), me, [&] { return std::vector<Peer>{someone}; },
                       quickPolicy());
    // Gives the sentence of the CarrierError that the send raised, or an empty string when it went
    // through, which then fails the comparison. Other exceptions are passed on.
    auto failure = [&](QCoro::Task<Handed> task) -> QString {
        try {
            waitFor(std::move(task));
        } catch (const CarrierError &e) {
            return e.sentence();
        }
        return {};
    };
    // The length is checked before the state of the route. 61441 bytes is one over the limit and
    // says so although the carrier is stopped; 61440 passes that check and meets the next one.
    EXPECT_EQ(failure(carrier.send(someone, QByteArray(61441, 'x'))), QStringLiteral("too long for the local network"));
    EXPECT_EQ(failure(carrier.send(someone, QByteArray(61440, 'x'))),
              QStringLiteral("the local network route is not running"));
    EXPECT_FALSE(carrier.reaches(someone));
    waitFor(carrier.start());
    EXPECT_EQ(failure(carrier.send(someone, "x")), QStringLiteral("they are not on this network now"));
    EXPECT_EQ(failure(carrier.sendLinked(someone, "x")), QStringLiteral("no link to them is open on this network"));
    // Without a link to prefer, sendOn looks for any link to the person and so ends in the same
    // sentence as sendLinked.
    EXPECT_EQ(failure(carrier.sendOn(someone, nullptr, "x")), QStringLiteral("no link to them is open on this network"));
    waitFor(carrier.stop());
    EXPECT_EQ(carrier.state(), CarrierState::off);
    EXPECT_FALSE(carrier.isOpen());
}

TEST(LanCarrierLife, AFailedOpeningSaysWhyAndTriesAgainThirtySecondsLater)
{
    stelvane::FakeClock clock;
    QUdpSocket squatter; // bound without sharing: the beacon port cannot be had
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = squatter.localPort();
    LanCarrier carrier(loopbackGround(port, {port}), newLanId(), [] { return std::vector<Peer>{}; }, LanPolicy{});
    waitFor(carrier.start());
    EXPECT_EQ(carrier.state(), CarrierState::down);
    const QString problem = carrier.problem().value_or(QString());
    // Only the two ends of the sentence are compared, since the reason between the brackets
    // depends on the system.
    EXPECT_TRUE(problem.startsWith(QStringLiteral("The local network can't be used on this device now ("))) << problem.toStdString();
    EXPECT_TRUE(problem.endsWith(QStringLiteral(")."))) << problem.toStdString();

    squatter.close();
    // 29999 ms and then 1 ms pin the retry to exactly 30000 ms. It opens within advance itself, as
    // nothing is pumped before the check.
    clock.advance(29999);
    EXPECT_FALSE(carrier.isOpen());
    clock.advance(1);
    EXPECT_TRUE(carrier.isOpen());
    EXPECT_EQ(carrier.state(), CarrierState::up);
    EXPECT_FALSE(carrier.problem());
}

TEST(LanCarrierLife, AnIdleOpenCarrierReopensUnderANewRunAfterSixHours)
{
    stelvane::FakeClock clock;
    LanCarrier carrier(loopbackGround(freeUdpPort(), {}), newLanId(), [] { return std::vector<Peer>{}; }, LanPolicy{});
    waitFor(carrier.start());
    const QString first = carrier.runHex();
    // Six hours are 21600000 ms. The wall clock is put 10 s short of that, and the advance after
    // it brings the sweep to the exact mark, where the run must stay the same: the limit has to be
    // passed, not met. The next sweep, at six hours and 10 s, reopens.
    clock.setWallMs(clock.nowMs() + 21600000 - 10000);
    clock.advance(10000); // a sweep at exactly six hours open
    EXPECT_EQ(carrier.runHex(), first);
    clock.advance(10000);
    EXPECT_TRUE(pumpUntil([&] { return carrier.runHex() != first && carrier.isOpen(); }));
}
