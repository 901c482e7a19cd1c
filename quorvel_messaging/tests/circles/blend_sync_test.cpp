// Blends between devices: the hi, roster and bye messages of a blended
// space's room, the sync that follows changes, and the saved state.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::toStd;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::MemoryFsStore;
using stelvane::crypto::NetKeys;
using stelvane::testing::pumpUntil;
using stelvane::testing::waitFor;

namespace {

// Answers every platform call with an empty QVariant, so the phone, its state and the circles
// built on it run in a test with no device behind them.
class BlendSyncPrefs : public SmsCalls {
public:
    QCoro::Task<QVariant> invokeMethod(QString, QVariant) override { co_return QVariant(); }
};

// One device: its circles, its own key store and the room messages it said.
struct BlendDevice {
    // Declared ahead of state, which is built from it: members are initialised in the order they
    // are declared.
    Sms phone{std::make_shared<BlendSyncPrefs>()};
    AppState state{phone};
    std::shared_ptr<MemoryFsStore> secrets = std::make_shared<MemoryFsStore>();
    // The signer callback reads this at the time of the call, so a test can swap it and let one
    // device speak as the circle's owner or as an admin.
    std::shared_ptr<KeysSigner> as = std::make_shared<KeysSigner>(NetKeys::generate());
    // The blends hold a raw pointer to this object. It is declared before circles and so destroyed
    // after them; a test that replaces it has to drop circles first.
    std::unique_ptr<BlendKeys> keys = std::make_unique<BlendKeys>();
    std::unique_ptr<Circles> circles;
    // Each message with its keep flag, in the order said. Nothing reaches another device until
    // tell() hands it over, so a test decides what is heard and when.
    std::vector<std::pair<Json, bool>> said;
    QStringList events;
    bool roomOpen = true;

    // Can run again on the same device: state and secrets live on while the Circles object is
    // built anew, which is how a restart is played. The key store and the room hook are set before
    // circles->start(), so whatever it loads finds them in place.
    void start() {
        phone.setStandalone(true);
        circles = std::make_unique<Circles>();
        CircleBlends *b = circles->blends();
        b->keys = keys.get();
        // This lambda and the ones below capture this, so a device must stay where it was
        // constructed. A closed room is an empty callback, not one that drops the message.
        b->roomOf = [this](const VoiceChannel &) -> CircleBlends::RoomSay {
            if (!roomOpen)
                return {};
            return [this](const Json &what, bool keep) { said.push_back({what, keep}); };
        };
        CirclesSetup s;
        s.signer = [this] { return as; };
        s.secrets = secrets;
        // An event becomes its name, a space and its properties as JSON text, such as
        // circle_joined {"via":"blend"}; tests match that whole string.
        s.capture = [this](const QString &event, const Json &properties) {
            events << event + u' ' + QString::fromUtf8(stelvane::dumpJson(properties));
        };
        waitFor(circles->start(&state, std::move(s)));
    }
    CircleBlends *blends() { return circles->blends(); }
    // Dereferences the lookup unchecked, so the seed must be that of a circle this device holds.
    const Circle &held(const QString &seed) { return *circles->bySeed(seed); }
    QStringList kinds() const {
        QStringList out;
        for (const auto &[j, _] : said)
            out << stelvane::jsonString(j, "t");
        return out;
    }
    // Hands what this device said to another device's room, then forgets it.
    void tell(BlendDevice &to, const QString &seed) {
        // Emptied before delivery, so the loop walks a list of its own whatever is said while the
        // messages are heard.
        auto list = std::exchange(said, {});
        VoiceChannel ch;
        ch.seed = seed;
        ch.blended = true;
        for (const auto &[j, _] : list)
            to.blends()->heard(ch, as->id(), j);
    }
};

// Gives two devices one circle each and blends the first space of the host's circle. The id of
// that space, seed, is the key under which both sides look up rosters, keys and notes. The devices
// share the clock but have no link of their own: a test carries messages across with tell() or
// heard().
class BlendSync : public ::testing::Test {
protected:
    void SetUp() override {
        host.start();
        guest.start();
        hostCircle = waitFor(host.circles->make({.name = QStringLiteral("Tea club")}))->seed;
        guestCircle = waitFor(guest.circles->make({.name = QStringLiteral("Book club")}))->seed;
        seed = host.held(hostCircle).manifest.spaces[0].id;
    }
    // The host opens a blend and invites; the guest takes it and says hi.
    BlendInvite joinGuest() {
        // Leaves the hi waiting in guest.said: the host learns of the join only when the test
        // calls guest.tell(host, seed). The id of the returned invite names the place on the
        // host's side.
        EXPECT_TRUE(waitFor(host.blends()->enable(host.held(hostCircle), seed)));
        auto in = waitFor(host.blends()->invite(host.held(hostCircle), seed, QStringLiteral("Books")));
        EXPECT_TRUE(in);
        EXPECT_TRUE(waitFor(guest.blends()->accept(guest.held(guestCircle), *in)));
        return *in;
    }
    // Copies the record out, because the pointer from byId() reaches into h, which ends with this
    // call. The result is empty both when the space is not hosted and when the id is not listed,
    // so tests can wait on it for a place to come or to go.
    std::optional<BlendCircle> place(const QString &id) {
        auto h = host.blends()->hostOf(seed);
        const BlendCircle *p = h ? h->host.byId(id) : nullptr;
        return p ? std::optional(*p) : std::nullopt;
    }

    std::shared_ptr<BlendSyncPrefs> prefs = std::make_shared<BlendSyncPrefs>();
    // Comes before the devices so that it exists before they are built and is still there when
    // they are destroyed.
    stelvane::FakeClock clock;
    BlendDevice host;
    BlendDevice guest;
    QString hostCircle;
    QString guestCircle;
    QString seed;
};

} // namespace

// Follows one join all the way round: the hi brings the guest circle's name and owner into the
// place, the host speaks its roster in return, and hearing that roster gives the guest the key of
// the host's current epoch.
TEST_F(BlendSync, HiFillsThePlaceAndTheRosterHandsTheKey) {
    host.said.clear();
    const BlendInvite in = joinGuest();
    EXPECT_TRUE(host.kinds().contains(QStringLiteral("blend"))) << "the host speaks on every change";
    // An assertion that stops the test, since front() on an empty list below would be undefined.
    ASSERT_EQ(guest.kinds(), QStringList{QStringLiteral("blend-hi")});
    EXPECT_TRUE(guest.said.front().second) << "a hi is kept by the relay";
    // Drops what enabling and inviting made the host say, so the "blend" awaited below can only be
    // one said after this point.
    host.said.clear();
    guest.tell(host, seed);
    // The hi is worked through after heard() returns, so the result has to be waited for. A place
    // that is merely invited has j at 0; joining sets it above 0.
    ASSERT_TRUE(pumpUntil([&] { return place(in.id()) && place(in.id())->j > 0; }));
    EXPECT_EQ(place(in.id())->n, QStringLiteral("Book club"));
    EXPECT_EQ(place(in.id())->o, guest.held(guestCircle).owner);
    ASSERT_TRUE(pumpUntil([&] { return host.kinds().contains(QStringLiteral("blend")); }));
    const auto notes = host.blends()->notesIn(seed);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].k, SystemNoteKind::blendIn);
    EXPECT_EQ(notes[0].n, QStringLiteral("Book club"));

    // The guest takes the roster and with it the blend key.
    host.tell(guest, seed);
    ASSERT_TRUE(guest.blends()->rosters.count(seed));
    const BlendHost record = host.blends()->hostOf(seed)->host;
    EXPECT_EQ(guest.keys->newest(seed), record.e);
    // The two members are the host circle and the guest circle.
    EXPECT_EQ(guest.blends()->membersOf(seed).size(), 2u);
    EXPECT_FALSE(guest.blends()->outOf(seed));

    // Nothing changed: a second sync says nothing.
    host.said.clear();
    guest.said.clear();
    // Lets pending work finish before looking. If an unchanged state were spoken again, two
    // devices could keep each other talking without end.
    waitFor(host.blends()->queued());
    waitFor(guest.blends()->queued());
    EXPECT_TRUE(host.said.empty());
    EXPECT_TRUE(guest.said.empty());

    // Held twice, the same roster makes no new notes.
    host.blends()->heard(VoiceChannel{}, host.as->id(), Json{{"t", "blend"}, {"r", host.blends()->rosters[seed].toJson()}});
    EXPECT_EQ(host.blends()->notesIn(seed).size(), 1u);
}

TEST_F(BlendSync, JoiningABlendIsCountedAsAJoinByBlend) {
    joinGuest();
    EXPECT_EQ(guest.events.count(QStringLiteral(R"(circle_joined {"via":"blend"})")), 1) << guest.events.join(u'|').toStdString();
    // A refused join is not counted.
    auto again = waitFor(host.blends()->invite(host.held(hostCircle), seed, QStringLiteral("Books")));
    // The guest's hi was not delivered, so the host has no reason to hold back a second invite.
    // The refusal comes from accept() on the guest, whose circle is already in this blend.
    ASSERT_TRUE(again);
    EXPECT_FALSE(waitFor(guest.blends()->accept(guest.held(guestCircle), *again)));
    EXPECT_EQ(guest.events.count(QStringLiteral(R"(circle_joined {"via":"blend"})")), 1);
}

TEST_F(BlendSync, ForgedOrBrokenHiIsDropped) {
    const BlendInvite in = joinGuest();
    guest.tell(host, seed);
    // The place must hold its first owner key before the bad messages arrive; with o still empty
    // there would be nothing to hold a later hi against.
    ASSERT_TRUE(pumpUntil([&] { return place(in.id()) && !place(in.id())->o.isEmpty(); }));
    const BlendCircle before = *place(in.id());
    VoiceChannel ch;
    ch.seed = seed;
    ch.blended = true;

    // 59 hex digits, and words sealed for another place's key.
    host.blends()->heard(ch, guest.as->id(), Json{{"t", "blend-hi"}, {"i", toStd(in.id())}, {"b", std::string(59, 'a')}});
    // A hi signed under another owner key than the place's first one.
    BlendDevice other;
    // A device of its own has a newly generated signer, so the circle made on it has a different
    // owner key from the guest's.
    other.start();
    const QString otherCircle = waitFor(other.circles->make({.name = QStringLiteral("Mallory")}))->seed;
    BlendInvite stolen = in;
    // Taking the invite works here because the link and its key are genuine. It is the host,
    // knowing the place's first owner, that has to turn the hi down.
    ASSERT_TRUE(waitFor(other.blends()->accept(other.held(otherCircle), stolen)));
    ASSERT_TRUE(pumpUntil([&] { return other.kinds().contains(QStringLiteral("blend-hi")); }));
    other.tell(host, seed);
    // Watches for a while instead of checking once: the hi is handled later, so a single look
    // right after tell() would pass even if the name were about to change.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return place(in.id())->n != before.n; }));
    EXPECT_EQ(place(in.id())->o, before.o);
}

TEST_F(BlendSync, ByeTakesThePlaceOutAndRenewsTheKey) {
    const BlendInvite in = joinGuest();
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return place(in.id()) && place(in.id())->j > 0; }));
    // Hands the guest the roster and the key, so that the checks after leaving have something to
    // find forgotten.
    host.tell(guest, seed);
    const qint64 epoch = host.blends()->hostOf(seed)->host.e;
    guest.said.clear();
    ASSERT_TRUE(waitFor(guest.blends()->leave(guest.held(guestCircle), seed)));
    EXPECT_FALSE(guest.held(guestCircle).space(seed));
    EXPECT_FALSE(guest.blends()->rosters.count(seed)) << "forgotten once no circle here is in it";
    EXPECT_FALSE(guest.keys->has(seed));
    ASSERT_EQ(guest.kinds(), QStringList{QStringLiteral("blend-bye")});
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return !place(in.id()); }));
    // The circle that left still knows the old key, so its place goes together with a step to the
    // next epoch.
    EXPECT_EQ(host.blends()->hostOf(seed)->host.e, epoch + 1);
    ASSERT_TRUE(pumpUntil([&] {
        const auto n = host.blends()->notesIn(seed);
        return !n.empty() && n.back().k == SystemNoteKind::blendOut;
    }));
    // A bye from a place no longer listed changes nothing.
    const BlendHost after = host.blends()->hostOf(seed)->host;
    // Removing an id that is no longer listed returns false and leaves the host record equal to
    // what it was, epoch included, so no key is renewed for nothing.
    ASSERT_TRUE(waitFor(host.blends()->removeCircle(host.held(hostCircle), seed, in.id())) == false);
    EXPECT_EQ(host.blends()->hostOf(seed)->host, after);
}

TEST_F(BlendSync, LeavingWithTheRoomClosedSaysTheByeThroughARoomOpenedForIt) {
    const BlendInvite in = joinGuest();
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return place(in.id()) && place(in.id())->j > 0; }));
    const qint64 epoch = host.blends()->hostOf(seed)->host.e;
    guest.said.clear();
    // From here roomOf gives an empty callback, so leave() has no open room to speak in and must
    // turn to sayOnce.
    guest.roomOpen = false;
    QStringList opened;
    // Notes which space a room was asked for and files the message with what the guest said, so
    // tell() can carry it as usual. The parameters are taken by value because a coroutine keeps
    // those in its own frame.
    guest.blends()->sayOnce = [&](VoiceChannel channel, Json what) -> QCoro::Task<void> {
        opened << channel.seed;
        guest.said.push_back({what, true});
        co_return;
    };
    ASSERT_TRUE(waitFor(guest.blends()->leave(guest.held(guestCircle), seed)));
    EXPECT_EQ(opened, QStringList{seed});
    ASSERT_EQ(guest.kinds(), QStringList{QStringLiteral("blend-bye")});
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return !place(in.id()); })) << "the host still lists the circle that left";
    EXPECT_EQ(host.blends()->hostOf(seed)->host.e, epoch + 1);
}

// An ask is let through 20000 ms after the last one that was said. Here the asks come at 0, 19999
// and 20000 ms, and the first and third go out. The one held back does not restart the wait, or
// the third, 1 ms after it, would be held back too.
TEST_F(BlendSync, AsksAreSpacedAndOnlyTheHostAnswers) {
    joinGuest();
    VoiceChannel ch;
    ch.seed = seed;
    ch.blended = true;
    guest.said.clear();
    guest.blends()->askFor(ch);
    clock.advance(19999);
    guest.blends()->askFor(ch);
    EXPECT_EQ(guest.kinds(), QStringList{QStringLiteral("blend?")});
    clock.advance(1);
    guest.blends()->askFor(ch);
    EXPECT_EQ(guest.kinds().size(), 2);
    guest.said.clear();
    guest.blends()->heard(ch, host.as->id(), Json{{"t", "blend?"}});
    EXPECT_TRUE(guest.said.empty()) << "a guest device does not answer";
    host.said.clear();
    host.blends()->heard(ch, guest.as->id(), Json{{"t", "blend?"}});
    ASSERT_EQ(host.kinds(), QStringList{QStringLiteral("blend")});
    // The answer names the asking device in "to", unlike a change, which is spoken to the whole
    // room.
    EXPECT_EQ(stelvane::jsonString(host.said[0].first, "to"), guest.as->id());
    EXPECT_FALSE(host.said[0].second) << "an answer is not kept";
}

TEST_F(BlendSync, NewerRostersOnly) {
    const BlendInvite in = joinGuest();
    const QString owner = host.held(hostCircle).owner;
    // Builds a roster signed by the host's owner with a chosen epoch and version; the wall clock
    // is set first because the roster takes its time from it. Only a copy of the host record gets
    // the new epoch. The empty standing will do since an owner needs no grant.
    auto make = [&](qint64 epoch, qint64 version, qint64 at) {
        clock.setWallMs(at);
        BlendHost h = host.blends()->hostOf(seed)->host;
        h.e = epoch;
        BlendRoster::Signer s{host.as->id(), host.as->publicKey(), [this](QByteArray b) { return host.as->sign(b); }};
        return waitFor(BlendRoster::make({}, h, {}, BlendMember{QStringLiteral("h"), "Tea club", "indigo", {}, 0}, seed, s,
                                         version));
    };
    const qint64 t0 = clock.nowMs() + 1000;
    auto heard = [&](const BlendRoster &r) {
        // The channel is left empty, as the roster itself tells which space it is for. Comparing
        // signatures then shows whether the roster just heard is the one now held.
        guest.blends()->heard(VoiceChannel{}, host.as->id(), Json{{"t", "blend"}, {"r", r.toJson()}});
        return guest.blends()->rosters[seed].s == r.s;
    };
    // Epoch decides first, then version, then time. After (5, 3, t0) is taken, an earlier time or
    // version 2 loses, while (6, 1) wins in spite of its lower version and earlier time.
    ASSERT_TRUE(heard(make(5, 3, t0)));
    EXPECT_FALSE(heard(make(5, 3, t0 - 1))) << "same epoch and version, earlier";
    EXPECT_FALSE(heard(make(5, 2, t0 + 5))) << "an older version";
    EXPECT_TRUE(heard(make(6, 1, t0 - 500))) << "a higher epoch, however old";
    EXPECT_EQ(guest.keys->newest(seed), 6);
    // Signed by someone else: not trusted.
    BlendRoster forged = make(7, 1, t0 + 10);
    // Epoch 7 would win over the 6 now held, so the refusal can only come from the signer's id no
    // longer fitting the signature.
    forged.by = guest.as->id();
    EXPECT_FALSE(heard(forged));
    Q_UNUSED(owner);
    Q_UNUSED(in);
}

TEST_F(BlendSync, StateIsKeptSealedAndComesBack) {
    const BlendInvite in = joinGuest();
    guest.blends()->speakFrom(guest.held(guestCircle), seed);
    BlendInvite other = in;
    // Another key gives another place id, so this offer is not taken for the blend the guest has
    // already joined.
    other.key = QString(64, u'e');
    ASSERT_TRUE(guest.blends()->offer(other.link(), QStringLiteral("Ann")));
    host.tell(guest, seed);
    ASSERT_TRUE(guest.blends()->rosters.count(seed));
    // Saving happens after the change, so the restart below has to wait until the sealed store has
    // its entry.
    ASSERT_TRUE(pumpUntil([&] { return guest.secrets->values.contains(QStringLiteral("circles_blends")); }));
    // Neither rosters nor keys in the plain settings.
    const QString key = host.blends()->hostOf(seed)->host.k;
    const QString box = guest.blends()->rosters[seed].boxes.begin()->second;
    for (const auto &[k, v] : guest.state.entries()) {
        EXPECT_FALSE(v.contains(key) || v.contains(box)) << k.toStdString();
        EXPECT_FALSE(k.contains(QStringLiteral("blend"))) << k.toStdString();
    }
    // Read now, because the rosters go away with the Circles object on the next line.
    const std::size_t rosterMembers = guest.blends()->rosters[seed].members.size();
    // The circles go first, as they point at the key store. The new BlendKeys starts empty, so an
    // epoch found after start() must have come from the secrets.
    guest.circles.reset();
    guest.keys = std::make_unique<BlendKeys>();
    guest.start();
    CircleBlends *b = guest.blends();
    ASSERT_EQ(b->offers().size(), 1u);
    EXPECT_EQ(b->offers()[0].f, QStringLiteral("Ann"));
    // An offer read back from the store no longer counts as fresh, so a restart does not present
    // it as new.
    EXPECT_FALSE(b->offers()[0].fresh);
    EXPECT_EQ(b->speaksFrom(seed)->seed, guestCircle);
    ASSERT_TRUE(b->rosters.count(seed));
    EXPECT_EQ(b->rosters[seed].members.size(), rosterMembers);
    EXPECT_EQ(guest.keys->newest(seed), host.blends()->hostOf(seed)->host.e) << "keys come back from the sealed store";
}

TEST_F(BlendSync, InvitesToUnreachableFriendsMakeNoPlace) {
    ASSERT_TRUE(waitFor(host.blends()->enable(host.held(hostCircle), seed)));
    const QList<CircleFriend> friends{{QString(32, u'5'), QStringLiteral("@ann"), true}};
    const auto unreached = waitFor(host.blends()->sendInvites(host.held(hostCircle), seed, friends));
    ASSERT_EQ(unreached.size(), 1);
    EXPECT_EQ(unreached[0].id, friends[0].id);
    // A friend who was not reached leaves no record behind and so uses up none of the places a
    // blend has.
    EXPECT_TRUE(host.blends()->hostOf(seed)->host.c.empty());
}

// An admin of the guest circle speaks for it with the grant list its owner
// signed; once a newer list is seen, one older than it is no longer taken.
TEST_F(BlendSync, AdminHiNeedsTheOwnersGrantList) {
    const BlendInvite in = joinGuest();
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return place(in.id()) && !place(in.id())->o.isEmpty(); }));
    auto admin = std::make_shared<KeysSigner>(NetKeys::generate());
    // Done while the device still signs as the owner, since a grant counts through the owner's
    // signature.
    ASSERT_TRUE(waitFor(guest.circles->grantAdmin(guest.held(guestCircle), admin->id())));
    guest.said.clear();
    const auto ownerOf = guest.as;
    // The device holds the same circle but now signs as the admin, so the edit below leads to a hi
    // spoken by the admin.
    guest.as = admin;
    ASSERT_TRUE(waitFor(guest.circles->edit(guest.held(guestCircle), {.name = QStringLiteral("Book nook")})));
    ASSERT_TRUE(pumpUntil([&] { return guest.kinds().contains(QStringLiteral("blend-hi")); }));
    // Copied before tell() empties the list, to be said again later.
    const auto adminHi = guest.said;
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return place(in.id())->n == QStringLiteral("Book nook"); }));
    EXPECT_TRUE(place(in.id())->m.contains(admin->id()));

    // The owner takes the grant back and a second admin speaks with the
    // newer list; the first admin's old words are then refused.
    auto second = std::make_shared<KeysSigner>(NetKeys::generate());
    guest.as = ownerOf;
    ASSERT_TRUE(waitFor(guest.circles->grantAdmin(guest.held(guestCircle), admin->id(), false)));
    ASSERT_TRUE(waitFor(guest.circles->grantAdmin(guest.held(guestCircle), second->id())));
    guest.as = second;
    // Also drops anything the owner said while changing grants, so the host learns of the newer
    // list from the second admin's hi alone.
    guest.said.clear();
    ASSERT_TRUE(waitFor(guest.circles->edit(guest.held(guestCircle), {.name = QStringLiteral("Book den")})));
    ASSERT_TRUE(pumpUntil([&] { return guest.kinds().contains(QStringLiteral("blend-hi")); }));
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return place(in.id())->n == QStringLiteral("Book den"); }));
    // The old hi now arrives under the second admin's id, because tell() uses the signer held at
    // that moment. Its content is still signed by the first admin and carries the older list.
    guest.said = adminHi;
    guest.tell(host, seed);
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return place(in.id())->n == QStringLiteral("Book nook"); }));
}

// A host's room that opens with an invitation not taken within 7 days
// sweeps it out 12 seconds later, on the process clock.
TEST_F(BlendSync, ALapsedInviteIsSweptTwelveSecondsAfterTheRoomOpens) {
    ASSERT_TRUE(waitFor(host.blends()->enable(host.held(hostCircle), seed)));
    const auto in = waitFor(host.blends()->invite(host.held(hostCircle), seed, QStringLiteral("Books")));
    ASSERT_TRUE(in);
    const qint64 epoch = host.blends()->hostOf(seed)->host.e;
    const VoiceChannel ch = host.held(hostCircle).channelOf(*host.held(hostCircle).space(seed));
    ASSERT_TRUE(ch.blended);

    host.blends()->opened(ch);
    clock.advance(12000);
    EXPECT_TRUE(place(in->id())) << "not lapsed yet: nothing to sweep";

    // A place is still good at exactly 7 days, 604800000 ms, hence the extra 1. The 12000 ms
    // already gone by since the invite come on top. The first opening found nothing to sweep, so
    // the room is opened again to start a new wait.
    clock.setWallMs(clock.nowMs() + 604800000 + 1);
    host.blends()->opened(ch);
    clock.advance(11999);
    EXPECT_TRUE(place(in->id()));
    clock.advance(1);
    ASSERT_TRUE(pumpUntil([&] { return !place(in->id()); }, 5000));
    EXPECT_EQ(host.blends()->hostOf(seed)->host.e, epoch + 1) << "a lapsed place goes with a new key";
}

// A device that holds the host circle knows its newest grant list: a roster
// signed by an admin whose grant was since taken back is refused there,
// though the old list it carries still verifies on its own.
TEST_F(BlendSync, ARosterUnderATakenBackGrantIsRefusedWhereTheCircleIsHeld) {
    joinGuest();
    auto admin = std::make_shared<KeysSigner>(NetKeys::generate());
    ASSERT_TRUE(waitFor(host.circles->grantAdmin(host.held(hostCircle), admin->id())));
    // A copy taken while the grant stands: it keeps the owner-signed list that the next line
    // replaces in the live manifest.
    const CircleManifest granted = host.held(hostCircle).manifest;
    ASSERT_TRUE(waitFor(host.circles->grantAdmin(host.held(hostCircle), admin->id(), false)));
    ASSERT_GT(host.held(hostCircle).manifest.grantsVersion, granted.grantsVersion);

    BlendHost record = host.blends()->hostOf(seed)->host;
    // Five epochs ahead, so the roster would win on epoch alone and its refusal must come from the
    // grant.
    record.e += 5;
    BlendRoster::Standing standing{granted.adminGrants.at(admin->id()), granted.grantsVersion, granted.adminGrants,
                                   granted.grantsSig};
    BlendRoster::Signer as{admin->id(), admin->publicKey(), [admin](QByteArray b) { return admin->sign(b); }};
    const BlendRoster forged = waitFor(BlendRoster::make(
        standing, record, {}, BlendMember{QStringLiteral("h"), "Tea club", "indigo", {}, 0}, seed, as, granted.version));
    // Asked without a minimum version, the old list passes. What turns the roster down below is
    // the newer grantsVersion in the manifest the host holds itself.
    ASSERT_TRUE(forged.trustedFor(host.held(hostCircle).owner)) << "the old list alone still verifies";
    host.blends()->heard(VoiceChannel{}, admin->id(), Json{{"t", "blend"}, {"r", forged.toJson()}});
    EXPECT_NE(host.blends()->rosters[seed].s, forged.s);
}

// A host admin whose grant is later taken back hands the guest a key of
// its own under a high epoch; the owner's next roster carries the newer
// grant list, which displaces that roster and its keys though its epoch
// is lower.
TEST_F(BlendSync, TheOwnersNewerGrantListDisplacesARevokedAdminsRoster) {
    const BlendInvite in = joinGuest();
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return place(in.id()) && place(in.id())->j > 0; }));
    auto admin = std::make_shared<KeysSigner>(NetKeys::generate());
    ASSERT_TRUE(waitFor(host.circles->grantAdmin(host.held(hostCircle), admin->id())));
    ASSERT_TRUE(pumpUntil([&] { return host.kinds().contains(QStringLiteral("blend")); }));
    host.tell(guest, seed);
    const BlendHost record = host.blends()->hostOf(seed)->host;
    ASSERT_EQ(guest.keys->newest(seed), record.e);
    const CircleManifest granted = host.held(hostCircle).manifest;

    // The admin's own key at a far epoch, boxed for the guest's place.
    BlendHost forgedRecord = record;
    // The grant version outranks the epoch. If record.e is 1, the admin's roster stands at 6 and
    // the renewed one at 2, yet the 2 must win because it comes with the later grant list.
    forgedRecord.e += 5;
    forgedRecord.k = QString(64, u'7');
    BlendRoster::Standing standing{granted.adminGrants.at(admin->id()), granted.grantsVersion, granted.adminGrants,
                                   granted.grantsSig};
    BlendRoster::Signer as{admin->id(), admin->publicKey(), [admin](QByteArray b) { return admin->sign(b); }};
    const BlendRoster forged = waitFor(BlendRoster::make(
        standing, forgedRecord, {}, BlendMember{QStringLiteral("h"), "Tea club", "indigo", {}, 0}, seed, as, granted.version));
    guest.blends()->heard(VoiceChannel{}, admin->id(), Json{{"t", "blend"}, {"r", forged.toJson()}});
    ASSERT_EQ(guest.blends()->rosters[seed].s, forged.s) << "no newer list seen yet: taken";
    ASSERT_EQ(guest.keys->newest(seed), forgedRecord.e);

    // The grant is taken back and the blend key renewed: one epoch up, far
    // below the admin's.
    ASSERT_TRUE(waitFor(host.circles->grantAdmin(host.held(hostCircle), admin->id(), false)));
    // Cleared after the grant is taken back, so the roster awaited below is one said once the
    // renewal has begun.
    host.said.clear();
    ASSERT_TRUE(waitFor(host.blends()->renewKeys(host.held(hostCircle))));
    ASSERT_TRUE(pumpUntil([&] { return host.kinds().contains(QStringLiteral("blend")); }));
    host.tell(guest, seed);
    EXPECT_EQ(guest.blends()->rosters[seed].by, host.as->id());
    // The guest's newest epoch goes down here, from record.e + 5 to record.e + 1. Keys left from
    // the displaced roster would otherwise still count as the newest.
    EXPECT_EQ(guest.keys->newest(seed), record.e + 1) << "the admin's keys are gone";
    // The admin's roster, heard again, is refused now.
    guest.blends()->heard(VoiceChannel{}, admin->id(), Json{{"t", "blend"}, {"r", forged.toJson()}});
    EXPECT_NE(guest.blends()->rosters[seed].s, forged.s);
}

// The guest owner's own hi carries the grant list: once the host has heard
// it, the words of an admin whose grant was taken back are refused.
TEST_F(BlendSync, TheOwnersHiTellsTheHostOfAGrantTakenBack) {
    const BlendInvite in = joinGuest();
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return place(in.id()) && !place(in.id())->o.isEmpty(); }));
    auto admin = std::make_shared<KeysSigner>(NetKeys::generate());
    ASSERT_TRUE(waitFor(guest.circles->grantAdmin(guest.held(guestCircle), admin->id())));
    const auto ownerOf = guest.as;
    guest.as = admin;
    guest.said.clear();
    ASSERT_TRUE(waitFor(guest.circles->edit(guest.held(guestCircle), {.name = QStringLiteral("Book nook")})));
    ASSERT_TRUE(pumpUntil([&] { return guest.kinds().contains(QStringLiteral("blend-hi")); }));
    const auto adminHi = guest.said;
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return place(in.id())->m.contains(admin->id()); }));

    guest.as = ownerOf;
    ASSERT_TRUE(waitFor(guest.circles->grantAdmin(guest.held(guestCircle), admin->id(), false)));
    // The last tell() emptied the list, so this hi was said after the admin's was delivered. No
    // edit is made: taking the grant back is enough to make the owner's device speak.
    ASSERT_TRUE(pumpUntil([&] { return guest.kinds().contains(QStringLiteral("blend-hi")); }));
    guest.tell(host, seed);
    ASSERT_TRUE(pumpUntil([&] { return !place(in.id())->m.contains(admin->id()); }));
    guest.said = adminHi;
    guest.tell(host, seed);
    // The admin's old hi names the admin in m, so its id coming back would show that the older
    // grant list had been taken again.
    EXPECT_TRUE(stelvane::testing::staysFalse([&] { return place(in.id())->m.contains(admin->id()); }));
}
