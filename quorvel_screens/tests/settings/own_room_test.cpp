// The own-devices room: its names and frames, the siblings it hears, the
// one kept send per envelope, and two devices of one account on the
// project's relay on loopback with a device of another account beside them.

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_helpers/notes_doc.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/own_room.h"
#include "quorvel_messaging/tests/net_switch/memory_prefs.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/hub/rooms.h"
#include "quorvel_relay/wire_budget.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/stream_reader.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_notes/src/sync/note_history.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;
using stelvane::notes::NoteHistory;

namespace {

const QString kOwnRoomDevice = QStringLiteral("0123456789abcdef0123456789abcdef");

// Settings in memory for OwnRoom's two callbacks. Both lambdas hold a pointer to this object, so
// it must outlive the rooms that use them and must not be moved.
struct OwnRoomSettings {
    QHash<QString, QString> values;
    int writes = 0;
    OwnRoom::Recall recall()
    {
        // A key that was never stored gives an empty string, which is how a room sees a missing
        // setting.
        return [this](const QString &key) { return values.value(key); };
    }
    OwnRoom::Remember remember()
    {
        return [this](const QString &key, const QString &text) {
            values.insert(key, text);
            // Counts every store, even one that writes the same text again, so tests can see when
            // a room writes.
            ++writes;
        };
    }
};

// A room on a relay carrier that is never dialled; packets are put in by hand.
struct OwnRoomBench {
    // The room is declared last and so destroyed first, while the carrier and settings it refers
    // to still exist.
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    Tunnel way;
    HubCarrier carrier{signer, QStringLiteral("ws://127.0.0.1:9/hub"), way};
    OwnRoomSettings settings;
    // Rooms made later from the same key and carrier get the same room name, and with it the same
    // settings keys.
    QByteArray key = QByteArray(32, '\x42');
    std::unique_ptr<OwnRoom> room;

    void make()
    {
        room = std::make_unique<OwnRoom>(OwnRoom::SettleWait{}, &carrier, key, settings.recall(), settings.remember(),
                                         kOwnRoomDevice);
        room->start();
    }
    // Emits the carrier's own signal as if the relay had delivered a packet. An empty account
    // means the bench's own account. The payload is one byte, because a frame with an empty
    // payload is refused.
    void hearFrom(const QString &device, const QString &account = {})
    {
        Q_EMIT carrier.roomPacket(RoomPacket{OwnRoom::frame(device, QByteArray("x")),
                                             account.isEmpty() ? signer->id() : account, room->room()});
    }
    // Keeps the order of heard(), which runs from the least to the most recently heard.
    QStringList heardIds() const
    {
        QStringList ids;
        for (const auto &[d, at] : room->heard())
            ids << d;
        return ids;
    }
};

// Writes n in hex, padded with zeros to 32 characters: 9 becomes 31 zeros and a 9.
QString ownSibling(int n)
{
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'));
}

} // namespace

TEST(OwnRoomNames, DevicesOfOneAccountShareThemAndTheRelayAcceptsTheRoom)
{
    const NetKeys keys = NetKeys::generate();
    const QByteArray key = NetCrypto::randomBytes(32);
    const auto one = OwnRoom::namesOf(key, keys.publicKey());
    const auto again = OwnRoom::namesOf(QByteArray(key), QByteArray(keys.publicKey()));
    EXPECT_EQ(one.base, again.base);
    EXPECT_EQ(one.room, again.room);
    EXPECT_EQ(one.token, again.token);
    // Sizes are in characters. The base is hex, so its 32 characters stand for the 16 bytes that
    // adminsOnlyName() gets below.
    EXPECT_EQ(one.base.size(), 32);
    EXPECT_EQ(one.room.size(), 32);
    EXPECT_EQ(one.token.size(), 64);
    // The relay opens it only as the owner-only room of that base and owner.
    EXPECT_EQ(one.room, relay::Rooms::adminsOnlyName(QByteArray::fromHex(one.base.toLatin1()), keys.publicKey()));

    // With the account unchanged, another key alone must change all three names.
    const auto otherKey = OwnRoom::namesOf(NetCrypto::randomBytes(32), keys.publicKey());
    EXPECT_NE(otherKey.base, one.base);
    EXPECT_NE(otherKey.room, one.room);
    EXPECT_NE(otherKey.token, one.token);
    // Another account with the same key bytes still gets another room.
    EXPECT_NE(OwnRoom::namesOf(key, NetKeys::generate().publicKey()).room, one.room);
}

TEST(OwnRoomFrames, OnlyWellFormedFramesUnframe)
{
    const QByteArray good = OwnRoom::frame(kOwnRoomDevice, QByteArray("payload"));
    const auto back = OwnRoom::unframe(good);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->device, kOwnRoomDevice);
    EXPECT_EQ(back->payload, QByteArray("payload"));

    // The first byte of a frame is its kind, and only 1 is accepted.
    QByteArray wrongKind = good;
    wrongKind[0] = 2;
    // Spells out the layout by hand: kind 1, an id length of 2, two id bytes that are not valid
    // UTF-8, then the payload. The two-byte case in the table breaks off earlier: it promises an
    // id of one byte and then ends.
    QByteArray badUtf8 = QByteArray("\x01\x02\xff\xfe") + "p";
    const struct {
        const char *what;
        QByteArray bytes;
    } refused[] = {
        {"a device id of 65 bytes", OwnRoom::frame(QString(65, QLatin1Char('d')), QByteArray("p"))},
        {"a first byte other than 1", wrongKind},
        {"an empty payload", OwnRoom::frame(kOwnRoomDevice, QByteArray())},
        {"an empty device id", OwnRoom::frame(QString(), QByteArray("p"))},
        {"two bytes", QByteArray("\x01\x01", 2)},
        {"a device id that is not UTF-8", badUtf8},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(OwnRoom::unframe(c.bytes)) << c.what;
    // 64 bytes is the longest device id that is accepted; the table above refuses 65.
    EXPECT_TRUE(OwnRoom::unframe(OwnRoom::frame(QString(64, QLatin1Char('d')), QByteArray("p"))));
}

TEST(OwnRoomReplay, TheRelayReplaysFromFiveSecondsBeforeTheLastSettle)
{
    // The result is the stored time less 5000 ms, but never below zero: 100000 gives 95000, while
    // 4000 would give -1000 and becomes 0. Missing or unreadable text also gives 0, so the replay
    // then starts from the beginning.
    const struct {
        const char *stored;
        qint64 after;
    } cases[] = {{"4000", 0}, {"5000", 0}, {"100000", 95000}, {"", 0}, {"junk", 0}};
    for (const auto &c : cases) {
        OwnRoomBench bench;
        bench.make();
        // The key holds the device, the relay's address and the room, so each relay has its own
        // settle time. The value can only go in after make(), because the room's name is part of
        // the key, and after() must therefore read the setting when it is called.
        bench.settings.values.insert(QStringLiteral("own_room_at|") + kOwnRoomDevice + QStringLiteral("|ws://127.0.0.1:9/hub|") +
                                         bench.room->room(),
                                     QString::fromLatin1(c.stored));
        EXPECT_EQ(bench.room->after(), c.after) << c.stored;
    }
}

TEST(OwnRoomHearing, SiblingsAreKeptFewRecentAndStoredAtMostHourly)
{
    // Made before the bench, so that the room's first hearing is already on test time.
    stelvane::FakeClock clock;
    OwnRoomBench bench;
    bench.make();
    QStringList first;
    QList<Arrived> handed;
    QObject::connect(bench.room.get(), &OwnRoom::firstHeard, [&](const QString &d) { first << d; });
    QObject::connect(bench.room.get(), &OwnRoom::arrived, [&](const Arrived &a) { handed << a; });

    // This device's own packets and another account's are not siblings.
    bench.hearFrom(kOwnRoomDevice);
    bench.hearFrom(ownSibling(1), NetCrypto::hex(NetCrypto::randomBytes(16)));
    // Neither packet may count as a sibling or be handed up: the first has the right account but
    // this very device, the second another device but the wrong account.
    EXPECT_FALSE(bench.room->siblings());
    EXPECT_TRUE(handed.isEmpty());

    bench.hearFrom(ownSibling(1));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].via, QStringLiteral("own-live"));
    EXPECT_EQ(handed[0].device, ownSibling(1));
    EXPECT_EQ(handed[0].from, bench.signer->id());
    EXPECT_EQ(first, QStringList{ownSibling(1)});
    // Taken after the first hearing, which sets the start of the hour measured below.
    const int writes = bench.settings.writes;

    // Heard again within the hour: nothing stored, no event; after it: stored.
    clock.advance(3599999);
    bench.hearFrom(ownSibling(1));
    EXPECT_EQ(bench.settings.writes, writes);
    clock.advance(1);
    // The hour runs from the last store, not from the last hearing: the sibling was heard just 1
    // ms ago, and the write is due all the same.
    bench.hearFrom(ownSibling(1));
    EXPECT_EQ(bench.settings.writes, writes + 1);
    EXPECT_EQ(first.size(), 1);

    // The ninth pushes out the least recently heard.
    for (int n = 2; n <= 9; ++n) {
        // One second between siblings gives each its own time, so their order is certain and the
        // expiry checks further down can part sibling 8 from sibling 9.
        clock.advance(1000);
        bench.hearFrom(ownSibling(n));
    }
    // Siblings 1 to 9 make nine, one more than a room keeps. Sibling 1 was heard longest ago and
    // goes, which leaves 2 at the front.
    EXPECT_EQ(bench.heardIds().size(), 8);
    EXPECT_FALSE(bench.heardIds().contains(ownSibling(1)));
    EXPECT_EQ(bench.heardIds().front(), ownSibling(2));

    // A room made again reads them back, oldest first.
    const auto stored = bench.settings.values.value(QStringLiteral("own_room_heard|") + bench.room->room());
    // A second room on the same key, account and settings; its list can only come from what the
    // first room stored.
    OwnRoom again(OwnRoom::SettleWait{}, &bench.carrier, bench.key, bench.settings.recall(), bench.settings.remember(),
                  kOwnRoomDevice);
    ASSERT_EQ(again.heard().size(), 8u) << stored.toStdString();
    EXPECT_EQ(again.heard().front().first, ownSibling(2));

    // Not heard for more than 60 days: forgotten.
    clock.advance(5184000000LL - 999);
    EXPECT_EQ(bench.heardIds(), QStringList{ownSibling(9)});
    // Now sibling 9 is 1 ms over the limit too, and the list is empty.
    clock.advance(1000);
    EXPECT_FALSE(bench.room->siblings());
}

TEST(OwnRoomHearing, StoredSiblingsSkipThisDeviceAndWhatDoesNotRead)
{
    stelvane::FakeClock clock;
    OwnRoomBench bench;
    bench.make();
    const QString key = QStringLiteral("own_room_heard|") + bench.room->room();
    const qint64 now = clock.nowMs();
    // The setting is a JSON map from device id to the time it was last heard. Of these four, the
    // device's own id and the entry whose time is not a number must be left out without losing the
    // others.
    bench.settings.values.insert(key, QString::fromStdString(Json{{kOwnRoomDevice.toStdString(), now},
                                                                  {ownSibling(2).toStdString(), now - 10},
                                                                  {ownSibling(3).toStdString(), "soon"},
                                                                  {ownSibling(4).toStdString(), now - 20}}
                                                                 .dump()));
    OwnRoom read(OwnRoom::SettleWait{}, &bench.carrier, bench.key, bench.settings.recall(), bench.settings.remember(),
                 kOwnRoomDevice);
    const auto heard = read.heard();
    ASSERT_EQ(heard.size(), 2u);
    // The order goes by time and not by id: sibling 4 was heard 20 ms ago, sibling 2 only 10 ms
    // ago.
    EXPECT_EQ(heard[0].first, ownSibling(4));
    EXPECT_EQ(heard[1].first, ownSibling(2));

    // Text that is not JSON at all counts as no siblings, and making the room must not fail on it.
    bench.settings.values.insert(key, QStringLiteral("[not a map"));
    OwnRoom unreadable(OwnRoom::SettleWait{}, &bench.carrier, bench.key, bench.settings.recall(),
                       bench.settings.remember(), kOwnRoomDevice);
    EXPECT_TRUE(unreadable.heard().empty());
}

TEST(OwnRoomKeeping, AHeldEnvelopeIsNotSentAgainAndConcurrentSendsShareOne)
{
    OwnRoomBench bench;
    bench.make();
    int sends = 0;
    // Holds the send open until wake(), so the second keepOnce() comes while the first is still
    // under way. Without it the first could finish at once and the sharing would go untested.
    auto gate = std::make_shared<stelvane::web::Latch>();
    auto send = [&sends, gate]() -> QCoro::Task<Delivery> {
        ++sends;
        auto waiting = gate->wait();
        co_await std::move(waiting);
        Delivery d;
        d.id = QStringLiteral("e1");
        d.via = QStringLiteral("own");
        d.handed = Handed::held;
        co_return d;
    };
    auto one = bench.room->keepOnce(QStringLiteral("e1"), send);
    auto two = bench.room->keepOnce(QStringLiteral("e1"), send);
    // Has to come before the waits below, since the send cannot finish until the latch is woken.
    gate->wake();
    EXPECT_EQ(waitFor(std::move(one)).handed, Handed::held);
    EXPECT_EQ(waitFor(std::move(two)).handed, Handed::held);
    // Both callers got a held delivery out of a single run of the send.
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(bench.room->isKept(QStringLiteral("e1")));

    // The room answers this call from memory and does not run the send. The delivery it makes up
    // says held but not acked, with the single note "own".
    const Delivery third = waitFor(bench.room->keepOnce(QStringLiteral("e1"), send));
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(third.via, QStringLiteral("own"));
    EXPECT_EQ(third.handed, Handed::held);
    EXPECT_FALSE(third.acked);
    EXPECT_EQ(third.notes, QStringList{QStringLiteral("own")});

    // A send that was only passed on is not remembered as held.
    auto passed = []() -> QCoro::Task<Delivery> {
        // The handed field keeps its default here, and only a delivery marked as held makes the
        // room remember the envelope.
        Delivery d;
        d.id = QStringLiteral("e2");
        d.via = QStringLiteral("own");
        co_return d;
    };
    waitFor(bench.room->keepOnce(QStringLiteral("e2"), passed));
    EXPECT_FALSE(bench.room->isKept(QStringLiteral("e2")));
}

namespace {

// These tests talk to a relay over real sockets and have no fake clock, so the limit is a generous
// 15 seconds. The wait ends as soon as the condition holds.
bool ownUntil(const std::function<bool()> &done)
{
    return stelvane::testing::pumpUntil(done, 15000);
}

// One device: its own settings, its own device id, the account it belongs to.
struct OwnDevice {
    // Call start() once the relay's address is known; the constructor only stores the account and
    // key. Two of these with the same signer and ownKey act as two devices of one account.
    std::shared_ptr<KeysSigner> signer;
    QByteArray ownKey;
    // Each device has its own preferences in memory, so devices of one account share nothing
    // except what travels through the relay.
    Sms phone{std::make_shared<MemoryPrefs>()};
    AppState state{phone};
    Net net;
    QList<Received> got;
    // Receiver object for the connection made in start(). As the last member it is destroyed
    // first, which cuts the connection before the list it fills and the net go away.
    QObject context;

    OwnDevice(std::shared_ptr<KeysSigner> s, QByteArray key) : signer(std::move(s)), ownKey(std::move(key)) {}

    HubCarrier *hub() const { return qobject_cast<HubCarrier *>(net.hub()); }
    // Keeps the order of arrival, so index 1 is the second envelope of that kind.
    QList<Received> kind(const QString &k) const
    {
        QList<Received> out;
        for (const Received &r : got) {
            if (r.envelope.kind() == k)
                out << r;
        }
        return out;
    }

    void start(const QString &url)
    {
        // The address goes into the state before net.start() is handed that state.
        state.set(QStringLiteral("net_hub"), url);
        NetSetup s;
        s.signer = signer;
        s.ownKey = ownKey;
        s.peers = []() -> QCoro::Task<std::vector<Peer>> { co_return std::vector<Peer>{}; };
        s.hubMaker = [this](const QString &address, std::shared_ptr<stelvane::crypto::NetSigner> sig, QObject *parent) {
            auto *c = new HubCarrier(std::move(sig), address, *net.wayOut(), parent);
            // The carrier gets a function and not a value, so the device id is looked up in the
            // net when the carrier asks for it.
            c->deviceId = [this] { return net.deviceId(); };
            return static_cast<Carrier *>(c);
        };
        // Connected before the net starts, so nothing that arrives during start-up is missed.
        QObject::connect(&net, &Net::received, &context, [this](const Received &r) { got << r; });
        waitFor(net.start(&state, std::move(s)));
        // No peers: the relay link runs only while something wants it.
        waitFor(net.want(QStringLiteral("own test"), true));
    }
    // False while the net has no own room at all, so it can be polled at any time.
    bool inRoom() const { return net.ownRoom() && net.ownRoom()->in(); }
};

// Runs a relay on loopback with three devices: two of one account and a stranger. Each test begins
// with all three in their rooms.
class OwnRoomRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Switched on for all three phones before any net is started.
        for (OwnDevice *d : {&first, &second, &stranger})
            d->phone.setStandalone(true);
        relay::HubOptions o;
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        // Port 0 lets the system choose a free port. The real number is known only after listen(),
        // so the address is put together and the devices are started after this.
        ASSERT_TRUE(listener->listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(listener->port());
        for (OwnDevice *d : {&first, &second, &stranger})
            d->start(url);
        // The devices share account and key, so the device id is all that tells them apart. With
        // equal ids each would take the other's packets for its own and drop them.
        ASSERT_NE(first.net.deviceId(), second.net.deviceId());
        ASSERT_TRUE(ownUntil([&] { return first.inRoom() && second.inRoom() && stranger.inRoom(); }));
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp(): the devices leave while the relay still
        // runs, then the listener closes, then the hub stops.
        for (OwnDevice *d : {&first, &second, &stranger})
            waitFor(d->net.shutdown());
        listener->close();
        hub->stop();
    }

    // The hub gets a pointer to the budget and the listener one to the hub. Declared in this
    // order, they are destroyed the other way round, so neither pointer outlives its target.
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    QString url;
    // The account and the key must stay above the devices, whose initialisers copy them; members
    // are initialised in the order of declaration.
    std::shared_ptr<KeysSigner> account = std::make_shared<KeysSigner>(NetKeys::generate());
    QByteArray ownKey = NetCrypto::randomBytes(32);
    OwnDevice first{account, ownKey};
    OwnDevice second{account, ownKey};
    // Another account that even holds the same own-devices key bytes.
    OwnDevice stranger{std::make_shared<KeysSigner>(NetKeys::generate()), ownKey};
};

} // namespace

TEST_F(OwnRoomRelay, DevicesAnnounceThemselvesAndHearEachOther)
{
    ASSERT_TRUE(ownUntil([&] { return !first.kind(QStringLiteral("mine-here")).isEmpty() &&
                                      !second.kind(QStringLiteral("mine-here")).isEmpty(); }));
    // The announcement carries the sender's device id in its body, while the peer is the shared
    // account, so only the body says which device spoke.
    const Received hello = second.kind(QStringLiteral("mine-here")).front();
    EXPECT_EQ(hello.envelope.bodyText("d"), first.net.deviceId());
    EXPECT_EQ(hello.peer.id, account->id());
    EXPECT_TRUE(ownUntil([&] { return first.net.ownRoom()->siblings() && second.net.ownRoom()->siblings(); }));
    EXPECT_EQ(second.net.ownRoom()->heard().front().first, first.net.deviceId());
    // The stranger holds the same key bytes, so it is the account in the room's name that keeps it
    // apart.
    EXPECT_TRUE(stranger.kind(QStringLiteral("mine-here")).isEmpty());
    EXPECT_FALSE(stranger.net.ownRoom()->siblings());
    // The announcement is stored once the relay took it (the sibling may
    // hear it before that): the next one waits.
    const QString key = QStringLiteral("own_hello|") + first.net.deviceId() + QLatin1Char('|') +
                        first.net.ownRoom()->keeper() + QLatin1Char('|') + first.net.ownRoom()->room();
    EXPECT_TRUE(ownUntil([&] { return !first.state.choice(key, QString()).isEmpty(); }));
}

TEST_F(OwnRoomRelay, LiveAndKeptSendsReachTheSiblingOnlyAndOnce)
{
    // A sibling has to be known first: without one, a kept send goes by the relay's own send, not
    // through the room.
    ASSERT_TRUE(ownUntil([&] { return first.net.ownRoom()->siblings(); }));
    auto live = Envelope::make(QStringLiteral("note"), {.body = Json{{"t", "live one"}}});
    // Through the room alone, without the relay's own send.
    const Delivery d = waitFor(first.net.sendMine(live, QStringLiteral("live"), false, false));
    EXPECT_EQ(d.via, QStringLiteral("own-live")) << d.notes.join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(ownUntil([&] { return !second.kind(QStringLiteral("note")).isEmpty(); }));
    EXPECT_EQ(second.kind(QStringLiteral("note")).front().envelope.bodyText("t"), QStringLiteral("live one"));
    EXPECT_EQ(second.kind(QStringLiteral("note")).front().via, QStringLiteral("own-live"));

    // The sibling away: the relay keeps it in the room, and it comes once.
    waitFor(second.hub()->stop());
    ASSERT_TRUE(ownUntil([&] { return !second.inRoom(); }));
    auto kept = Envelope::make(QStringLiteral("note"), {.body = Json{{"t", "kept one"}}});
    const Delivery held = waitFor(first.net.sendMine(kept, QStringLiteral("kept")));
    EXPECT_EQ(held.handed, Handed::held) << held.notes.join(QStringLiteral("; ")).toStdString();
    // The relay has taken the envelope into the room, so first's room remembers it and would not
    // send it again.
    EXPECT_TRUE(first.net.ownRoom()->isKept(kept.id()));
    waitFor(second.hub()->start());
    // The live note from before is still in the list, so the kept one makes two and sits at index
    // 1.
    ASSERT_TRUE(ownUntil([&] { return second.kind(QStringLiteral("note")).size() >= 2; }));
    EXPECT_EQ(second.kind(QStringLiteral("note"))[1].envelope.id(), kept.id());
    // A returning device is replayed packets from a little before its last settle, so a note could
    // come again. The test keeps watching for a while to make sure that none is handed up twice.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return second.kind(QStringLiteral("note")).size() > 2; }));
    EXPECT_EQ(second.kind(QStringLiteral("note")).size(), 2);

    // Neither reached the other account, nor did the sender hand its own up.
    EXPECT_TRUE(stranger.kind(QStringLiteral("note")).isEmpty());
    // The relay may pass a device its own packets, and the room drops those by device id.
    EXPECT_TRUE(first.kind(QStringLiteral("note")).isEmpty());
}

TEST_F(OwnRoomRelay, WithoutSiblingsAKeptSendGoesByTheRelayAndStaysHeld)
{
    auto e = Envelope::make(QStringLiteral("note"));
    // The stranger is the only device of its account, which is what makes this the case without
    // siblings.
    ASSERT_FALSE(stranger.net.ownRoom()->siblings());
    const Delivery d = waitFor(stranger.net.sendMine(e, QStringLiteral("kept")));
    EXPECT_EQ(d.via, QStringLiteral("hub")) << d.notes.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(d.handed, Handed::held);
    // The relay holds the envelope, but isKept() speaks only for sends that went through the room.
    EXPECT_FALSE(stranger.net.ownRoom()->isKept(e.id()));
}

TEST_F(OwnRoomRelay, WithoutARoomOrRelayNothingIsSent)
{
    auto e = Envelope::make(QStringLiteral("note"));
    waitFor(first.hub()->stop());
    ASSERT_TRUE(ownUntil([&] { return !first.inRoom(); }));
    // With the last argument false the relay's own send is ruled out, and the room has been left,
    // so no way remains. The single note gives the reason.
    const Delivery d = waitFor(first.net.sendMine(e, QStringLiteral("kept"), true, false));
    EXPECT_FALSE(d.sent());
    EXPECT_EQ(d.notes, QStringList{QStringLiteral("not in the account's own room")});

    // A net that was never started has no account. It must answer with an unsent delivery and a
    // note of its own, and not fail.
    Net idle;
    const Delivery none = waitFor(idle.sendMine(e, QStringLiteral("live")));
    EXPECT_FALSE(none.sent());
    EXPECT_EQ(none.notes, QStringList{QStringLiteral("no account here to send to")});
}

// The note to self on two devices of one account: a version written on one
// reaches the other; two written at once merge the same way on both; the
// other account's device and a forged sender change nothing.
TEST_F(OwnRoomRelay, TheNoteWrittenOnOneDeviceReachesTheOtherAndMergesThere)
{
    // Both directions matter here, because each device will send a version that the other must
    // hear.
    ASSERT_TRUE(ownUntil([&] { return first.net.ownRoom()->siblings() && second.net.ownRoom()->siblings(); }));
    // Each document works on the state, phone and net of one device, so what they share has to
    // travel over the relay.
    NotesDoc one(AppNotesPort(&first.state, &first.phone, &first.net));
    NotesDoc two(AppNotesPort(&second.state, &second.phone, &second.net));
    NotesDoc other(AppNotesPort(&stranger.state, &stranger.phone, &stranger.net));
    // The stranger's document listens as well, so finding it empty at the end means something.
    for (NotesDoc *d : {&one, &two, &other})
        d->hearOnNet();
    one.edited(QStringLiteral("shopping\n- milk"));
    one.flush();
    ASSERT_TRUE(ownUntil([&] { return two.text() == one.text(); })) << two.text().toStdString();

    // Written on both before either hears the other.
    one.edited(QStringLiteral("Shopping\n- milk"));
    two.edited(QStringLiteral("shopping\n- milk\n- eggs"));
    one.flush();
    two.flush();
    const QString merged = QStringLiteral("Shopping\n- milk\n- eggs");
    ASSERT_TRUE(ownUntil([&] { return one.text() == merged && two.text() == merged; }))
        << one.text().toStdString() << " | " << two.text().toStdString();
    // Equal text would not be enough: the same head id shows that both devices arrived at the same
    // version on their own, so neither has to merge again.
    EXPECT_EQ(one.history().headId(), two.history().headId());
    // The id of a merged version starts with m, so the head is the merge itself and not one of the
    // two edits.
    EXPECT_TRUE(one.history().headId()->startsWith(u'm'));
    EXPECT_TRUE(other.empty());

    // Kept across a restart of the device.
    NotesDoc again(AppNotesPort(&second.state, &second.phone, &second.net));
    EXPECT_EQ(again.text(), merged);

    // A version from another account, or not sealed, is not taken in.
    NoteHistory forger = NoteHistory::fromJson(one.history().toJson());
    Received forged;
    forged.envelope = Envelope::make(QStringLiteral("note-mine"), {.body = forger.save(QStringLiteral("gone"), 9, QStringLiteral("sx"))->toJson()});
    // The same envelope is offered three times. Another account's id is refused, and so is the
    // right account without a seal; the right account with a seal is taken in. That last step
    // shows that the refusals came from the sender and the seal, not from the version itself.
    forged.peer.id = stranger.signer->id();
    EXPECT_FALSE(one.heard(forged));
    forged.peer.id = account->id();
    forged.sealed = false;
    EXPECT_FALSE(one.heard(forged));
    EXPECT_EQ(one.text(), merged);
    forged.sealed = true;
    EXPECT_TRUE(one.heard(forged));
    EXPECT_EQ(one.text(), QStringLiteral("gone"));
}
