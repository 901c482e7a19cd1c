/*
 * Drives the switchboard with scripted carriers to check which route an envelope takes, when it
 * counts as acknowledged and what becomes of arrivals. The fixture holds two accounts that share a
 * key and whose relays are joined; clearing a relay's far cuts that path, so the test decides what
 * comes back. A send may wait for its acknowledgement, so tests that expect none start it, advance
 * the fake clock four seconds and then await it. Arrivals are queued and opened later, so checks
 * first wait for the queue to empty. Tests outside the fixture build their own switchboards for
 * route order, replacement, limits and forward secrecy.
 */
#include "fake_carrier.h"

#include "quorvel_messaging/net/seen_envelopes.h"
#include "quorvel_messaging/net/switchboard.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/packet.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::testing::FakeCarrier;
using quorvel::testing::MapPeers;
using stelvane::Json;
using stelvane::crypto::MemoryFsStore;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::Packet;
using stelvane::testing::waitFor;

namespace {

// Sixteen random bytes written as 32 hex digits, so ids made in one test do not meet by chance.
QString newId() { return NetCrypto::hex(NetCrypto::randomBytes(16)); }

template <typename Pred>
bool settle(Pred done)
{
    // Opening can run on a worker thread: wait on the clock, not on turns.
    return stelvane::testing::pumpUntil(done);
}


// One account: its carriers, what it knows of the other, and what it hears.
struct Side {
    QString id = newId();
    MapPeers book;
    // Kept apart from the record built on it, so that a test can open a second record over the
    // same store, as after a restart.
    std::shared_ptr<MemoryFsStore> store = std::make_shared<MemoryFsStore>();
    std::unique_ptr<SeenEnvelopes> seen = std::make_unique<SeenEnvelopes>(store);
    std::unique_ptr<FakeCarrier> hub;
    std::unique_ptr<FakeCarrier> lan;
    // Holds plain pointers to the carriers, the book and the record, and is declared after them so
    // that it is destroyed first.
    std::unique_ptr<Switchboard> sb;
    QList<Received> got;
    QList<Stranger> strange;
    QStringList acks;
    QObject context;

    // Only the relay is brought up. The local network stays out of every send until a test calls
    // up() on it.
    Side()
    {
        hub = std::make_unique<FakeCarrier>(QStringLiteral("hub"), CarrierTraits::hub(), id);
        hub->quietKind = true;
        lan = std::make_unique<FakeCarrier>(QStringLiteral("lan"), CarrierTraits::lan(), id);
        lan->linkKind = true;
        sb = std::make_unique<Switchboard>(std::vector<Carrier *>{hub.get(), lan.get()}, nullptr, id, &book,
                                           seen.get());
        QObject::connect(sb.get(), &Switchboard::received, &context, [this](const Received &r) { got << r; });
        QObject::connect(sb.get(), &Switchboard::strangers, &context, [this](const Stranger &s) { strange << s; });
        QObject::connect(sb.get(), &Switchboard::acked, &context, [this](const QString &id) { acks << id; });
        hub->up();
    }
    // Counts the recorded packets of one kind by opening each with the given key. What cannot be
    // parsed, opened or decoded is skipped, so a wrong key gives 0 and not an error; a zero means
    // something only when the key is the right one.
    int sentOfKind(FakeCarrier &c, const QString &kind, const QByteArray &key) const
    {
        int n = 0;
        for (const auto &s : c.sent) {
            auto p = Packet::parse(s.bytes);
            if (!p)
                continue;
            // A clear body is put in an optional too, so sealed and clear packets go through the
            // same check below.
            auto opened = p->sealed ? NetCrypto::open(key, p->body) : std::optional<QByteArray>(p->body);
            if (!opened)
                continue;
            auto e = Envelope::decode(*opened);
            if (e && e->kind() == kind)
                ++n;
        }
        return n;
    }
};

class SwitchboardPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        a.book.peers.insert(b.id, Peer{b.id, key, {}, QStringLiteral("Bo")});
        b.book.peers.insert(a.id, Peer{a.id, key, {}, QStringLiteral("Al")});
        a.hub->far = b.hub.get();
        b.hub->far = a.hub.get();
        // Both records are loaded before anything can arrive, so the duplicate check starts from a
        // known state.
        waitFor(a.seen->load());
        waitFor(b.seen->load());
    }
    Peer toB() const { return *a.book.byId(b.id); }
    // Builds a sealed packet in A's name without going through A's switchboard. A test can feed it
    // to B on whichever carrier it likes, and A remembers nothing about it.
    QByteArray sealedFromA(const Envelope &e) const { return Packet::wrap(a.id, NetCrypto::seal(key, e.encode()), true); }

    // Declared before both sides, so their switchboards are gone before the clock they run on.
    stelvane::FakeClock clock;
    QByteArray key = NetCrypto::randomBytes(32);
    Side a;
    Side b;
};

} // namespace

TEST_F(SwitchboardPair, SealedSendIsHandedUpOnceAndAcknowledged)
{
    auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "hi"}}});
    // The joined relays bring the acknowledgement back while the send waits, so the clock need not
    // move.
    Delivery d = waitFor(a.sb->send(toB(), e));
    EXPECT_TRUE(d.acked);
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    EXPECT_EQ(d.handed, Handed::passed);
    EXPECT_EQ(d.notes, QStringList{QStringLiteral("hub")});
    ASSERT_EQ(b.got.size(), 1);
    EXPECT_EQ(b.got[0].envelope.bodyText("t"), QStringLiteral("hi"));
    EXPECT_EQ(b.got[0].peer.id, a.id);
    EXPECT_EQ(b.got[0].via, QStringLiteral("hub"));
    EXPECT_FALSE(a.sb->isUnacked(e.id()));
    EXPECT_EQ(a.acks, QStringList{e.id()});
    // The packet on the wire is sealed; the acknowledgement went quiet.
    ASSERT_EQ(a.hub->sent.size(), 1);
    EXPECT_TRUE(Packet::parse(a.hub->sent[0].bytes)->sealed);
    ASSERT_EQ(b.hub->sent.size(), 1);
    EXPECT_EQ(b.hub->sent[0].how, QStringLiteral("quiet"));
    // Route use on both sides.
    EXPECT_EQ(a.sb->used().find(b.id)->sentBy, QStringLiteral("hub"));
    // Each side files the use under the other's id: A notes what it sent by, B what the envelope
    // came by.
    EXPECT_EQ(b.sb->used().find(a.id)->cameBy, QStringLiteral("hub"));
}

// A has two friends. Only the friend an envelope went to can settle it: the
// other's acknowledgement of the same id changes nothing, on the wire as it is.
TEST_F(SwitchboardPair, AnAcknowledgementCountsOnlyFromThePeerTheEnvelopeWentTo)
{
    // Supplies just an id. Its carriers are joined to nobody, and its acknowledgements are written
    // by hand below.
    Side c;
    const QByteArray keyAC = NetCrypto::randomBytes(32);
    a.book.peers.insert(c.id, Peer{c.id, keyAC, {}, QStringLiteral("Cy")});
    a.hub->far = nullptr; // B's acknowledgement comes only when the test says
    // Writes an acknowledgement as the given sender would: the body field i names the envelope,
    // the sender's own key seals it, and it asks for none in return. It comes back once A's queue
    // is empty, so a check on the next line already sees the effect.
    auto ackFrom = [&](const QString &sender, const QByteArray &key, const QString &id) {
        auto ack = Envelope::make(QStringLiteral("ack"), {.body = Json{{"i", stelvane::toStd(id)}}, .ack = false});
        a.hub->arrive(Packet::wrap(sender, NetCrypto::seal(key, ack.encode()), true), sender);
        EXPECT_TRUE(settle([&] { return a.sb->queued() == 0; }));
    };

    // While the send waits for its acknowledgement.
    auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "for B"}}});
    std::optional<Delivery> d;
    // Stores the result when the send ends, so an empty d means that it is still waiting. The
    // lambda is kept in a variable because the coroutine goes on reading its captures through it
    // after the call has returned; a temporary would be gone by then.
    auto sending = [&]() -> QCoro::Task<void> { d = co_await a.sb->send(toB(), e); };
    auto running = sending();
    ASSERT_TRUE(settle([&] { return a.hub->sent.size() == 1; }));
    ackFrom(c.id, keyAC, e.id());
    EXPECT_TRUE(a.acks.isEmpty());
    EXPECT_TRUE(a.sb->isUnacked(e.id()));
    // C's acknowledgement was opened and handled by now, yet the send still waits.
    EXPECT_FALSE(d.has_value());
    ackFrom(b.id, key, e.id());
    ASSERT_TRUE(settle([&] { return d.has_value(); }));
    EXPECT_TRUE(d->acked);
    EXPECT_EQ(a.acks, QStringList{e.id()});
    EXPECT_FALSE(a.sb->isUnacked(e.id()));

    // Remembered after the wait ran out.
    auto later = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "for B again"}}});
    auto t = a.sb->send(toB(), later);
    // Four seconds is the whole wait. The send then ends without an acknowledgement, but the
    // envelope stays remembered, so a later answer can still settle it.
    clock.advance(4000);
    EXPECT_FALSE(waitFor(std::move(t)).acked);
    ASSERT_TRUE(a.sb->isUnacked(later.id()));
    ackFrom(c.id, keyAC, later.id());
    EXPECT_TRUE(a.sb->isUnacked(later.id()));
    EXPECT_EQ(a.acks, QStringList{e.id()});
    ackFrom(b.id, key, later.id());
    EXPECT_FALSE(a.sb->isUnacked(later.id()));
    EXPECT_EQ(a.acks, (QStringList{e.id(), later.id()}));

    // The same envelope to both: each one's acknowledgement settles its own.
    auto both = Envelope::make(QStringLiteral("text"));
    // Both sends carry one envelope id, so what is still out has to be kept by peer as well as by
    // id. Both start before the clock moves, and one advance ends both waits.
    auto toBTask = a.sb->send(toB(), both);
    auto toCTask = a.sb->send(*a.book.byId(c.id), both);
    clock.advance(4000);
    waitFor(std::move(toBTask));
    waitFor(std::move(toCTask));
    ackFrom(b.id, key, both.id());
    EXPECT_TRUE(a.sb->isUnacked(both.id())); // C's copy is still out
    ackFrom(c.id, keyAC, both.id());
    EXPECT_FALSE(a.sb->isUnacked(both.id()));
}

// A text held for an away friend may be acknowledged long after the send
// forgot it: the acknowledgement still goes up, with the peer it came from,
// so that the text is marked delivered.
TEST_F(SwitchboardPair, ALateAcknowledgementOfAForgottenEnvelopeGoesUpWithItsSender)
{
    struct Case {
        const char *name;
        bool restart; // else the remembered envelope ages out
    };
    // Both rows run on the same pair. The second begins with what the first left behind, which
    // does no harm because each row makes an envelope with an id of its own.
    for (const Case &c : {Case{"aged out", false}, Case{"after a restart", true}}) {
        SCOPED_TRACE(c.name);
        a.hub->far = nullptr; // B is away: nothing comes back until the test says
        auto e = Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "while you were away"}}});
        auto t = a.sb->send(toB(), e);
        clock.advance(4000);
        EXPECT_FALSE(waitFor(std::move(t)).acked);
        ASSERT_TRUE(a.sb->isUnacked(e.id()));
        if (c.restart) {
            // The new switchboard has the same book and record of seen envelopes but remembers no
            // sends. The connections made in Side went away with the old one, so the test needs
            // the listener it connects below.
            a.sb = std::make_unique<Switchboard>(std::vector<Carrier *>{a.hub.get(), a.lan.get()}, nullptr, a.id,
                                                 &a.book, a.seen.get());
        } else {
            // Five minutes and a moment later another send forgets it.
            clock.advance(300001);
            auto other = a.sb->send(toB(), Envelope::make(QStringLiteral("text")));
            clock.advance(4000);
            waitFor(std::move(other));
        }
        // The envelope must be forgotten before the acknowledgement comes; otherwise the check
        // below would only repeat the ordinary case.
        ASSERT_FALSE(a.sb->isUnacked(e.id()));
        QList<std::pair<QString, QString>> acked;
        // Takes the signal's second argument as well, the peer the acknowledgement came from. The
        // listener in Side keeps just the envelope id.
        const auto heard = QObject::connect(a.sb.get(), &Switchboard::acked, &a.context,
                                            [&acked](const QString &id, const QString &peer) { acked.append({id, peer}); });
        auto ack = Envelope::make(QStringLiteral("ack"), {.body = Json{{"i", stelvane::toStd(e.id())}}, .ack = false});
        a.hub->arrive(Packet::wrap(b.id, NetCrypto::seal(key, ack.encode()), true), b.id);
        ASSERT_TRUE(settle([&] { return a.sb->queued() == 0 && !acked.isEmpty(); }));
        EXPECT_EQ(acked, (QList<std::pair<QString, QString>>{{e.id(), b.id}}));
        // The list belongs to this round but context lives on, so a connection left in place would
        // later write to a list that no longer exists.
        QObject::disconnect(heard);
    }
}

// A sender may repeat an envelope because the first answer got lost, so each copy is answered
// while the reader above sees one.
TEST_F(SwitchboardPair, DuplicateIsAcknowledgedTwiceButHandedUpOnce)
{
    auto e = Envelope::make(QStringLiteral("text"));
    const QByteArray bytes = sealedFromA(e);
    b.hub->far = nullptr;
    b.lan->up();
    // The same bytes come in by two carriers before either copy is opened, so the second must be
    // caught although the first is not yet handed up.
    b.hub->arrive(bytes, a.id);
    b.lan->arrive(bytes, a.id);
    ASSERT_TRUE(settle([&] { return b.sb->queued() == 0; }));
    EXPECT_EQ(b.got.size(), 1);
    // Counted over both carriers, since each answer may go by a different one.
    EXPECT_EQ(b.sentOfKind(*b.hub, QStringLiteral("ack"), key) + b.sentOfKind(*b.lan, QStringLiteral("ack"), key), 2);
    // The second came over the local network: it is answered there, on its link.
    ASSERT_EQ(b.lan->sent.size(), 1);
    EXPECT_EQ(b.lan->sent[0].how, QStringLiteral("on"));

    // A new switchboard over the same kept record still knows it.
    waitFor(b.seen->flush());
    SeenEnvelopes again(b.store);
    waitFor(again.load());
    // The record's key is the sender's id, a colon and the envelope's id, so equal envelope ids
    // from two senders do not hide each other. The flush above put the entry in the store before
    // this second record read it.
    EXPECT_EQ(again.take(a.id + QLatin1Char(':') + e.id(), e.at(), true), Seen::before);
}

TEST_F(SwitchboardPair, ArrivalsThatAreDroppedWithALogLine)
{
    stelvane::LogCapture log;
    b.hub->far = nullptr;
    const QString stranger = newId();
    struct Case {
        const char *what;
        QByteArray bytes;
        std::optional<QString> from;
    };
    // Each row fails at a different step: it is no packet, the carrier vouches for another id than
    // the packet names, no key is held for the sender, the seal does not open with the key that is
    // held, the opened body is no envelope, or a text came in clear though its sender is known and
    // vouched for.
    const Case cases[] = {
        {"garbage", QByteArray("\x01\x02not a packet"), std::nullopt},
        {"wrong vouched sender", sealedFromA(Envelope::make(QStringLiteral("text"))), stranger},
        {"sealed by a stranger", Packet::wrap(stranger, NetCrypto::seal(key, Envelope::make(QStringLiteral("text")).encode()), true), std::nullopt},
        {"wrong key", Packet::wrap(a.id, NetCrypto::seal(NetCrypto::randomBytes(32), Envelope::make(QStringLiteral("text")).encode()), true), std::nullopt},
        {"not an envelope", Packet::wrap(a.id, NetCrypto::seal(key, "[1]"), true), std::nullopt},
        {"unsealed text", Packet::wrap(a.id, Envelope::make(QStringLiteral("text")).encode(), false), a.id},
    };
    for (const auto &c : cases)
        b.hub->arrive(c.bytes, c.from);
    ASSERT_TRUE(settle([&] { return b.sb->queued() == 0; }));
    EXPECT_TRUE(b.got.isEmpty());
    EXPECT_TRUE(b.hub->sent.isEmpty()); // nothing acknowledged
    EXPECT_GE(log.count(u"dropped an arrival"), 5);
}

TEST_F(SwitchboardPair, StaleOrFutureEnvelopesAreAcknowledgedButNotHandedUp)
{
    b.hub->far = nullptr;
    const qint64 now = clock.nowMs();
    // A day is 86,400,000 ms. The LL keeps the product out of 32-bit arithmetic: 32 days are
    // 2,764,800,000 ms, above the int limit of 2,147,483,647. So 32 days back is too old, and two
    // days ahead on the next line is too far in the future.
    b.hub->arrive(sealedFromA(Envelope::make(QStringLiteral("text"), {.at = now - 32LL * 86'400'000})), a.id);
    b.hub->arrive(sealedFromA(Envelope::make(QStringLiteral("text"), {.at = now + 2LL * 86'400'000})), a.id);
    b.hub->arrive(sealedFromA(Envelope::make(QStringLiteral("text"), {.at = now})), a.id);
    ASSERT_TRUE(settle([&] { return b.sb->queued() == 0; }));
    EXPECT_EQ(b.got.size(), 1);
    // The two refused envelopes are answered as well, which settles them at the sender although
    // nobody gets to read them.
    EXPECT_EQ(b.sentOfKind(*b.hub, QStringLiteral("ack"), key), 3);
}

TEST_F(SwitchboardPair, RetiredSenderIsDroppedUnlessMoved)
{
    b.hub->far = nullptr;
    // The switchboard asks this function about a peer's id, and it holds for both directions: for
    // A's arrivals below and for the send back to A.
    b.sb->retired = [&](const QString &id) { return id == a.id; };
    b.hub->arrive(sealedFromA(Envelope::make(QStringLiteral("text"))), a.id);
    b.hub->arrive(sealedFromA(Envelope::make(QStringLiteral("moved"))), a.id);
    ASSERT_TRUE(settle([&] { return b.sb->queued() == 0; }));
    ASSERT_EQ(b.got.size(), 1);
    EXPECT_EQ(b.got[0].envelope.kind(), QStringLiteral("moved"));
    // Nothing goes back to a retired account, not even an acknowledgement.
    EXPECT_EQ(b.sentOfKind(*b.hub, QStringLiteral("ack"), key), 0);

    Delivery d = waitFor(b.sb->send(*b.book.byId(a.id), Envelope::make(QStringLiteral("text"))));
    EXPECT_FALSE(d.sent());
    // The one note names the reason and no carrier, because the send ends before a route is tried.
    EXPECT_EQ(d.notes, QStringList{QStringLiteral("they started over with new keys")});
}

TEST_F(SwitchboardPair, HelloFromStrangersAndUnvouchedPeers)
{
    b.hub->far = nullptr;
    const QString stranger = newId();
    // A hello goes in clear, since strangers share no key. The id it names is therefore just a
    // claim.
    auto hello = [](const QString &from) {
        return Packet::wrap(from, Envelope::make(QStringLiteral("hello")).encode(), false);
    };
    b.hub->arrive(hello(stranger), std::nullopt, QStringLiteral("+15550100")); // a stranger over any carrier
    b.hub->arrive(hello(a.id), std::nullopt);                                  // known, not vouched: no
    b.hub->arrive(hello(a.id), a.id);                                          // known and vouched
    ASSERT_TRUE(settle([&] { return b.sb->queued() == 0; }));
    // Two of the three come through. An id that is not in the book is passed on as a stranger
    // without a vouching carrier, but an id that is in the book counts only when the carrier
    // vouches for it.
    ASSERT_EQ(b.strange.size(), 2);
    EXPECT_EQ(b.strange[0].from, stranger);
    EXPECT_EQ(b.strange[0].address, QStringLiteral("+15550100"));
    EXPECT_EQ(b.strange[1].from, a.id);
    // A hello goes up by the strangers signal and not as a received envelope, even when it comes
    // from a known peer.
    EXPECT_TRUE(b.got.isEmpty());
}

TEST_F(SwitchboardPair, NoKeyAndUnsealedSends)
{
    // A peer with an id and no key, as one is before keys have been exchanged.
    Peer bare{newId(), {}, {}, {}};
    a.hub->far = nullptr;
    Delivery d = waitFor(a.sb->send(bare, Envelope::make(QStringLiteral("text"))));
    EXPECT_FALSE(d.sent());
    EXPECT_EQ(d.notes, QStringList{QStringLiteral("no key is held for them, and it was to be sealed")});
    EXPECT_TRUE(a.hub->sent.isEmpty());

    SendOptions clear;
    // Leave to go in clear has to be given for each send; without it a missing key stops the
    // envelope, as above.
    clear.sealed = false;
    d = waitFor(a.sb->send(bare, Envelope::make(QStringLiteral("hello"), {.ack = false}), clear));
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    ASSERT_EQ(a.hub->sent.size(), 1);
    EXPECT_FALSE(Packet::parse(a.hub->sent[0].bytes)->sealed);
    // Neither send is remembered: the first never went out and the second asked for no
    // acknowledgement.
    EXPECT_EQ(a.sb->unackedCount(), 0);
}

TEST_F(SwitchboardPair, HeldByTheRelayEndsAPlainSendAndGoesOnForAnUrgentOne)
{
    a.hub->far = nullptr;
    // The relay now answers that it keeps the envelope for later, and passes nothing on.
    a.hub->handed = Handed::held;
    a.lan->up();
    a.lan->link = true;
    // Returns without a clock advance, because a hold ends a plain send at once. The envelope is
    // still offered on the local network's open link, which is why both carriers are in the notes.
    Delivery d = waitFor(a.sb->send(toB(), Envelope::make(QStringLiteral("text"))));
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    EXPECT_EQ(d.handed, Handed::held);
    EXPECT_FALSE(d.acked);
    EXPECT_EQ(d.notes, (QStringList{QStringLiteral("hub"), QStringLiteral("lan")}));
    // The copy on the link may go out after the send has returned, so it is waited for.
    settle([&] { return !a.lan->sent.isEmpty(); });
    ASSERT_EQ(a.lan->sent.size(), 1);
    EXPECT_EQ(a.lan->sent[0].how, QStringLiteral("linked"));

    // Urgent: on to the local network; its wait runs out, the hold stays the answer.
    a.lan->sent.clear();
    SendOptions urgent;
    urgent.urgent = true;
    // An urgent send does not rest on the hold and waits for an answer over the local network, so
    // here the clock has to run the four seconds out before the result comes.
    auto t = a.sb->send(toB(), Envelope::make(QStringLiteral("text")), urgent);
    clock.advance(4000);
    d = waitFor(std::move(t));
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    EXPECT_EQ(d.handed, Handed::held);
    EXPECT_EQ(d.notes, (QStringList{QStringLiteral("hub"), QStringLiteral("lan")}));
    ASSERT_EQ(a.lan->sent.size(), 1);
    EXPECT_EQ(a.lan->sent[0].how, QStringLiteral("linked"));
}

TEST_F(SwitchboardPair, NoAcknowledgementInTimeTriesLinksOnlyThenFallsBack)
{
    a.hub->far = nullptr; // passed, never answered
    a.lan->up();
    // The local network is up but has no open link. That alone keeps it out of the second try,
    // which uses links that are already open and opens none.
    a.lan->link = false;
    auto t = a.sb->send(toB(), Envelope::make(QStringLiteral("text")));
    // One millisecond short of the wait. The advance by 1 below completes the 4000, and the send
    // ends then.
    clock.advance(3999);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return !a.lan->sent.isEmpty(); }));
    EXPECT_TRUE(a.lan->sent.isEmpty());
    clock.advance(1);
    Delivery d = waitFor(std::move(t));
    // The relay took the envelope, so the result still names it and says passed; what is missing
    // is the acknowledgement.
    EXPECT_EQ(d.via, QStringLiteral("hub"));
    EXPECT_FALSE(d.acked);
    EXPECT_EQ(d.handed, Handed::passed);
    EXPECT_TRUE(a.lan->sent.isEmpty()); // no open link: not dialled
}

TEST_F(SwitchboardPair, CarrierFailuresBecomeNotes)
{
    // A carrier that throws does not make the send throw. Its sentence becomes a note with the
    // carrier's id in front.
    a.hub->failWith = QStringLiteral("not connected to the relay server");
    Delivery d = waitFor(a.sb->send(toB(), Envelope::make(QStringLiteral("text"), {.ack = false})));
    EXPECT_FALSE(d.sent());
    EXPECT_EQ(d.notes, QStringList{QStringLiteral("hub: not connected to the relay server")});

    a.hub->down();
    d = waitFor(a.sb->send(toB(), Envelope::make(QStringLiteral("text"), {.ack = false})));
    // No carrier is named, since with the relay down and the local network never brought up there
    // was none to try.
    EXPECT_EQ(d.notes, QStringList{QStringLiteral("no route reaches them now")});
}

TEST(Switchboard, RoutesFollowOrderSwitchesAndTraits)
{
    stelvane::FakeClock clock;
    const QString me = newId();
    MapPeers book;
    FakeCarrier lora(QStringLiteral("lora"), CarrierTraits::lora(), me);
    FakeCarrier sms(QStringLiteral("sms"), CarrierTraits::sms(), me);
    FakeCarrier lan(QStringLiteral("lan"), CarrierTraits::lan(), me);
    FakeCarrier hub(QStringLiteral("hub"), CarrierTraits::hub(), me);
    FakeCarrier own(QStringLiteral("own"), CarrierTraits::own(), me);
    // The carriers are given out of order, so the lists below show the switchboard's own order and
    // not the order of this call.
    Switchboard sb({&lora, &sms, &lan, &hub, &own}, nullptr, me, &book, nullptr);
    for (auto *c : {&lora, &sms, &lan, &hub, &own})
        c->up();
    const Peer p{newId(), NetCrypto::randomBytes(32), {}, {}};
    auto ids = [](const std::vector<Carrier *> &cs) {
        QStringList out;
        for (auto *c : cs)
            out << c->id();
        return out;
    };
    // Two carriers are missing from the plain list: sms, which needs the metered flag set on the
    // next line, and own, which is used when it is asked for by name and is left out of carriers()
    // too.
    EXPECT_EQ(ids(sb.routes(p)), (QStringList{"hub", "lan", "lora"}));
    EXPECT_EQ(ids(sb.routes(p, true)), (QStringList{"hub", "lan", "sms", "lora"}));
    EXPECT_EQ(ids(sb.routes(p, false, QSet<QString>{"own"})), QStringList{"own"});
    EXPECT_EQ(ids(sb.carriers()), (QStringList{"hub", "lan", "sms", "lora"}));
    // Two different ways to lose a route: the relay is switched off, while the local network stays
    // on but no longer reaches the peer. Only LoRa is left, since sms would need the metered flag.
    sb.switchOff(QStringLiteral("hub"));
    lan.reach = false;
    EXPECT_EQ(ids(sb.routes(p)), QStringList{"lora"});

    // LoRa takes a small envelope in parts but is left out, without a note, for a long one.
    Delivery d = waitFor(sb.send(p, Envelope::make(QStringLiteral("text"), {.body = Json{{"t", std::string(1200, 'x')}}, .ack = false})));
    EXPECT_EQ(d.notes, QStringList{QStringLiteral("no route reaches them now")});
    d = waitFor(sb.send(p, Envelope::make(QStringLiteral("text"), {.body = Json{{"t", std::string(150, 'x')}}, .ack = false})));
    EXPECT_EQ(d.via, QStringLiteral("lora"));
    // More than one packet for a body of 150 characters shows that the envelope was split for the
    // radio.
    EXPECT_GT(lora.sent.size(), 1);

    // stop() reaches the only-named routes too.
    waitFor(sb.stop());
    EXPECT_EQ(own.stops, 1);
    EXPECT_EQ(hub.stops, 2); // once when switched off
}

TEST(Switchboard, ReplacingACarrierLeavesTheOldOneUnheard)
{
    stelvane::FakeClock clock;
    const QString me = newId();
    MapPeers book;
    FakeCarrier first(QStringLiteral("hub"), CarrierTraits::hub(), me);
    FakeCarrier second(QStringLiteral("hub"), CarrierTraits::hub(), me);
    Switchboard sb({&first}, nullptr, me, &book, nullptr);
    // Same id as the carrier already there, so this one takes its place.
    sb.add(&second);
    EXPECT_EQ(sb.carrier(QStringLiteral("hub")), &second);
    // Measured after the replacement, so the counter shows just what the state changes below add:
    // nothing for the old carrier, one for the new.
    const int before = sb.changes();
    first.up();
    EXPECT_EQ(sb.changes(), before);
    second.up();
    EXPECT_EQ(sb.changes(), before + 1);
    first.arrive(QByteArray("x"));
    // Read without pumping. An arrival is queued at the moment the carrier raises it, so one that
    // was heard would show here.
    EXPECT_EQ(sb.queued(), 0);
}

TEST(Switchboard, RouteUseKeepsTheNewest200)
{
    stelvane::FakeClock clock;
    const QString me = newId();
    MapPeers book;
    Switchboard sb({}, nullptr, me, &book, nullptr);
    const int before = sb.usedChanges();
    sb.clearUsed();
    // Clearing a record that is already empty is not a change, so listeners are not told of one.
    EXPECT_EQ(sb.usedChanges(), before);

    InsertionMap<RouteUse> kept;
    // Entry i goes in at place i and also carries the number i, so the newest 200 of the 250 are
    // 50 to 249, and 49 is the last one to fall out.
    for (int i = 0; i < 250; ++i)
        kept.set(QString::number(i), RouteUse{QStringLiteral("hub"), i, {}, {}});
    sb.seedUsed(kept);
    EXPECT_EQ(sb.used().size(), 200u);
    EXPECT_FALSE(sb.used().contains(QStringLiteral("49")));
    EXPECT_TRUE(sb.used().contains(QStringLiteral("50")));
}

TEST(Switchboard, LinkFloodIsCappedPerCarrier)
{
    stelvane::FakeClock clock;
    const QString me = newId();
    MapPeers book;
    FakeCarrier lan(QStringLiteral("lan"), CarrierTraits::lan(), me);
    lan.linkKind = true;
    FakeCarrier hub(QStringLiteral("hub"), CarrierTraits::hub(), me);
    Switchboard sb({&hub, &lan}, nullptr, me, &book, nullptr);
    // Nothing runs between these emissions, so the queue fills.
    for (int i = 0; i < 130; ++i)
        lan.arrive(QByteArray("junk"));
    hub.arrive(QByteArray("junk"));
    // Of the 130 link arrivals 128 find room and two are dropped. The relay's single arrival is
    // taken although the local network is full, because each carrier is counted by itself.
    EXPECT_EQ(sb.dropped(), 2);
    ASSERT_TRUE(settle([&] { return sb.queued() == 0; }));
    lan.arrive(QByteArray("junk"));
    // Once the queue has drained there is room again, so the count of drops stays at two.
    EXPECT_EQ(sb.dropped(), 2);
}

TEST_F(SwitchboardPair, RememberedEnvelopesAreCappedAndResentOnKeyNews)
{
    a.hub->far = nullptr;
    // A hold ends each send at once without an acknowledgement, so the loop fills the memory with
    // unanswered envelopes while the clock stands still.
    a.hub->handed = Handed::held;
    QString first;
    // One more than the 200 that are kept, so the oldest has to go.
    for (int i = 0; i < 201; ++i) {
        auto e = Envelope::make(QStringLiteral("text"));
        if (i == 0)
            first = e.id();
        waitFor(a.sb->send(toB(), e));
    }
    EXPECT_EQ(a.sb->unackedCount(), 200);
    EXPECT_FALSE(a.sb->isUnacked(first));

    // A ring goes again within 35 seconds only, and never after its cancel.
    Switchboard &sb = *a.sb;
    a.hub->sent.clear();
    auto ring = Envelope::make(QStringLiteral("voice"), {.body = Json{{"t", "call"}, {"i", "c1"}}});
    // The memory is full, so the ring pushes out the oldest text that is left and 199 texts remain
    // beside it.
    waitFor(sb.send(toB(), ring));
    // At 36 seconds the ring is past its 35, while the texts are well inside the five minutes for
    // which they are kept.
    clock.advance(36'000);
    const int before = int(a.hub->sent.size());
    // B announces keys: A sends again what is remembered.
    const QByteArray fsk = Packet::wrap(b.id, NetCrypto::seal(key, Envelope::make(QStringLiteral("fsk"), {.ack = false}).encode()), true);
    a.hub->arrive(fsk, b.id);
    ASSERT_TRUE(settle([&] { return sb.queued() == 0; }));
    // The resends run on after the queue is empty, so this waits for their effect. Its result is
    // not checked here because the two lines below report more exactly what is wrong.
    settle([&] { return !sb.isUnacked(ring.id()) && int(a.hub->sent.size()) - before >= 199; });
    EXPECT_FALSE(sb.isUnacked(ring.id()));
    EXPECT_EQ(int(a.hub->sent.size()) - before, 199); // every remembered text
}

TEST(SwitchboardForwardSecrecy, RepliesGoForwardSecretOnceABundleIsHeard)
{
    using stelvane::crypto::ForwardSecrecy;
    const QString idA = newId();
    const QString idB = newId();
    const QByteArray key = NetCrypto::randomBytes(32);
    MapPeers bookA, bookB;
    bookA.peers.insert(idB, Peer{idB, key, {}, {}});
    bookB.peers.insert(idA, Peer{idA, key, {}, {}});
    // Each side has stores of its own, as two devices would. Both are loaded before the
    // switchboards can use them.
    ForwardSecrecy fsA(newId(), std::make_shared<MemoryFsStore>(), std::make_shared<MemoryFsStore>());
    ForwardSecrecy fsB(newId(), std::make_shared<MemoryFsStore>(), std::make_shared<MemoryFsStore>());
    waitFor(fsA.load());
    waitFor(fsB.load());
    FakeCarrier hubA(QStringLiteral("hub"), CarrierTraits::hub(), idA);
    FakeCarrier hubB(QStringLiteral("hub"), CarrierTraits::hub(), idB);
    hubA.far = &hubB;
    hubB.far = &hubA;
    hubA.up();
    hubB.up();
    Switchboard a({&hubA}, &fsA, idA, &bookA, nullptr);
    Switchboard b({&hubB}, &fsB, idB, &bookB, nullptr);
    QObject context;
    QList<Received> atA, atB;
    QObject::connect(&a, &Switchboard::received, &context, [&](const Received &r) { atA << r; });
    QObject::connect(&b, &Switchboard::received, &context, [&](const Received &r) { atB << r; });

    // First contact: no bundle of B is known, so A seals in the older form
    // and carries its own bundle.
    Delivery d = waitFor(a.send(bookA.peers[idB], Envelope::make(QStringLiteral("text"))));
    EXPECT_TRUE(d.acked);
    ASSERT_EQ(atB.size(), 1);
    // Index 0 is the first thing A sent. Without B's bundle it could not be forward-secret, but it
    // is still sealed with the shared key.
    EXPECT_FALSE(Packet::parse(hubA.sent[0].bytes)->forwardSecret);
    EXPECT_TRUE(atB[0].envelope.fs().has_value());

    // B now knows A's device: its reply is forward-secret and A opens it.
    hubB.sent.clear();
    d = waitFor(b.send(bookB.peers[idA], Envelope::make(QStringLiteral("text"), {.body = Json{{"t", "fs"}}})));
    EXPECT_TRUE(d.acked) << d.notes.join(QStringLiteral("; ")).toStdString();
    ASSERT_FALSE(hubB.sent.isEmpty());
    // The relay's list was cleared before the reply, so index 0 is the reply and not the
    // acknowledgement of A's first text.
    EXPECT_TRUE(Packet::parse(hubB.sent[0].bytes)->forwardSecret);
    ASSERT_EQ(atA.size(), 1);
    EXPECT_EQ(atA[0].envelope.bodyText("t"), QStringLiteral("fs"));

    // The same forward-secret packet again is a replay: acknowledged, not handed up.
    hubA.far = nullptr;
    // Feeds the exact bytes of B's reply in again. A's relay is cut from B first, so the answer to
    // the repeat goes no further and nothing new can come back to change the count.
    hubA.arrive(hubB.sent[0].bytes, idB);
    ASSERT_TRUE(settle([&] { return a.queued() == 0; }));
    EXPECT_EQ(atA.size(), 1);
}
