// The circles service on its own: storage, joins, kicks and bans, invites,
// administration and invite words.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_relay_records.h"
#include "quorvel_messaging/circles/circle_relays.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/circles/invite_word.h"
#include "quorvel_messaging/circles/slow_mode.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel {

// Reaches the room-side steps that the control room calls.
class CirclesTestAccess {
public:
    static void heardJoined(Circles &c, const QString &seed, const QString &from, const QString &name, qint64 at) {
        c.heardJoined(seed, from, name, at);
    }
    static void takeWas(Circles &c, const QString &old, const QString &now) { c.takeWas(old, now); }
    static void heardManifest(Circles &c, const QString &seed, const CircleManifest &m) { c.heardManifest(seed, m); }
    // Goes straight to the notes, past the steps that normally lead to one, so a test can choose
    // the note's kind and text freely.
    static void addNote(Circles &c, const QString &seed, const CircleSystemNote &n) { c._notes->add(seed, {n}); }
};

} // namespace quorvel

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::MemoryFsStore;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

class ServicePrefs : public SmsCalls {
public:
    // Notes which calls were made to the phone and answers each with an empty value. Tests can
    // then tell that something was not sent.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant) override {
        methods << method;
        co_return QVariant();
    }
    QStringList methods;
};

class CirclesService : public ::testing::Test {
protected:
    void SetUp() override {
        phone.setCalls(prefs);
        phone.setStandalone(true);
    }
    void TearDown() override {
    }
    // Kept apart from SetUp() so that a test can first prepare the secret store or replace it.
    // What is in the store at this moment is what the service reads.
    void start() {
        CirclesSetup s;
        // Read anew at each call, so a test changes who is acting by assigning `as`, and a null
        // one stands for having no keys.
        s.signer = [this] { return as; };
        s.secrets = secrets;
        s.moves = &moves;
        s.capture = [this](const QString &e, const Json &p) { events.push_back({e, p}); };
        // As the app's start-up does: space rooms ask the circles for ids.
        s.shareSameAs = [](std::function<QString(const QString &)> sameAs) { HangoutRoom::sameAs = std::move(sameAs); };
        waitFor(circles.start(&state, std::move(s)));
    }
    // Returns a copy as the circle was when made. Its seed, owner and first spaces stay useful,
    // but its manifest does not follow later changes.
    Circle make(const QString &name = QStringLiteral("Tea club")) {
        auto c = waitFor(circles.make({.name = name}));
        return *c;
    }
    // The circle as the service holds it now. Tests ask again before each step, because an edit
    // based on an earlier copy would start from an older manifest. The circle must still be in the
    // list, as the result is used unchecked.
    const Circle &held(const QString &seed) { return *circles.bySeed(seed); }
    // All plain settings in one text, so a test can search them for a seed that must not appear,
    // under whatever key it might have been written.
    QString settingsText() const {
        QString all;
        for (const auto &[k, v] : state.entries())
            all += k + u'=' + v + u'\n';
        return all;
    }

    quorvel::Sms phone;
    std::shared_ptr<ServicePrefs> prefs = std::make_shared<ServicePrefs>();
    // Time stands still until a test advances it, which is why stamps can be compared exactly.
    stelvane::FakeClock clock;
    std::shared_ptr<MemoryFsStore> secrets = std::make_shared<MemoryFsStore>();
    Moves moves;
    AppState state{phone};
    // Declared after the state, the moves and the phone it works with. Members are destroyed in
    // reverse order, so the service goes before them.
    Circles circles;
    std::shared_ptr<KeysSigner> owner = std::make_shared<KeysSigner>(NetKeys::generate());
    std::shared_ptr<KeysSigner> admin = std::make_shared<KeysSigner>(NetKeys::generate());
    // The one acting at present; the owner unless a test says otherwise.
    std::shared_ptr<KeysSigner> as = owner;
    std::vector<std::pair<QString, Json>> events;
    // Only an id, without keys behind it. It is enough wherever nothing has to be signed by this
    // member.
    const QString member = QString(32, u'7');
};

} // namespace

// A member's "joined" counts no later than when it arrived, so a time in
// the future does not outlast a later kick.
TEST_F(CirclesService, FutureJoinDoesNotShieldFromALaterKick) {
    start();
    const Circle c = make();
    // 864,000,000 ms are ten days ahead.
    const qint64 future = clock.nowMs() + 864000000;
    CirclesTestAccess::heardJoined(circles, c.seed, member, QStringLiteral("Mo"), future);
    // The time claimed is cut to the time of arrival. Kept as it came, it would be later than a
    // kick made in the next ten days, and the kick would seem to be followed by a return.
    EXPECT_EQ(circles.lastJoinOf(c.seed, member), clock.nowMs());
    EXPECT_TRUE(circles.mayHaveKey(c.seed, member));
    // Puts the kick clearly after the join; at the same millisecond the order of the two would not
    // be plain.
    clock.advance(1000);
    ASSERT_TRUE(waitFor(circles.kickMember(held(c.seed), member)));
    EXPECT_TRUE(circles.isOut(held(c.seed), member));
    EXPECT_FALSE(circles.mayHaveKey(c.seed, member));
    EXPECT_EQ(circles.keys()->current(c.seed)->e, 1); // the kick renewed the key
    // Really joining again after the kick lets the member back in, and it is
    // handed only epochs made after the return.
    clock.advance(1000);
    CirclesTestAccess::heardJoined(circles, c.seed, member, QStringLiteral("Mo"), clock.nowMs());
    EXPECT_FALSE(circles.isOut(held(c.seed), member));
    EXPECT_TRUE(circles.mayHaveKey(c.seed, member));
    // The time of the return is the border: keys made before it belong to the time the member was
    // out.
    EXPECT_EQ(circles.epochsAfter(c.seed, member), clock.nowMs());
}

// A ban holds over every id of the account's move chain and is carried to
// the new id.
TEST_F(CirclesService, BanFollowsTheAccountToItsNewId) {
    start();
    const Circle c = make();
    CirclesTestAccess::heardJoined(circles, c.seed, member, QStringLiteral("Mo"), clock.nowMs());
    // Bans the old id while it is the only one known. The new id becomes known afterwards, so the
    // manifest cannot name it yet.
    ASSERT_TRUE(waitFor(circles.removeMember(held(c.seed), member)));
    const QString later = QString(32, u'8');
    CirclesTestAccess::takeWas(circles, member, later);
    EXPECT_EQ(HangoutRoom::sameAs(member), later); // space rooms ask the circles
    // Refused at once, before any manifest lists the new id: the check goes over the ids linked to
    // this one.
    EXPECT_FALSE(circles.mayHaveKey(c.seed, later));
    EXPECT_TRUE(circles.isOut(held(c.seed), later));
    // Listing the new id takes a newly signed manifest, which is made in the background, so the
    // test waits for it.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return held(c.seed).manifest.removed().contains(later); }, 5000));
    // Lifting the ban needs only the right to sign and renews nothing.
    const qint64 epochs = circles.keys()->known(c.seed);
    ASSERT_TRUE(waitFor(circles.removeMember(held(c.seed), member, true)));
    EXPECT_EQ(circles.keys()->known(c.seed), epochs);
}

// A member known by name only under the account's new id: the note of the
// ban of the old id still names them.
TEST_F(CirclesService, ASystemNoteNamesAnIdByTheNameSeenUnderItsNewId) {
    start();
    const Circle c = make();
    const QString later = QString(32, u'8');
    CirclesTestAccess::heardJoined(circles, c.seed, later, QStringLiteral("Mo"), clock.nowMs());
    CirclesTestAccess::takeWas(circles, member, later);
    // Makes sure the name is really missing under the old id; otherwise the test would pass
    // without the detour over the new one.
    ASSERT_TRUE(circles.seenIn(held(c.seed)).count(member) == 0);
    ASSERT_TRUE(waitFor(circles.removeMember(held(c.seed), member)));
    std::optional<CircleSystemNote> note;
    // The note is not certain to be there when the removal returns, so the test looks until it is.
    // It is copied out, as the list it comes from is only a temporary.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        for (const CircleSystemNote &n : circles.systemNotesIn(held(c.seed)))
            if (n.k == SystemNoteKind::removed && n.i == member)
                note = n;
        return note.has_value();
    }, 5000));
    EXPECT_EQ(note->n, QStringLiteral("Mo"));
}

// Unreadable stored keys are set aside; a fresh store takes over.
TEST_F(CirclesService, BrokenKeyStoreIsSetAsideAndRenewed) {
    // Placed before the start, since the keys are read there.
    waitFor(secrets->write(QStringLiteral("circle_keys"), QStringLiteral("not a key store")));
    stelvane::LogCapture log;
    start();
    ASSERT_TRUE(circles.keys());
    // The text is moved to another name unchanged and not discarded, so nothing that might still
    // be recovered is lost.
    EXPECT_EQ(waitFor(secrets->read(QStringLiteral("circle_keys_bad"))), QStringLiteral("not a key store"));
    auto fresh = waitFor(secrets->read(QStringLiteral("circle_keys")));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(stelvane::parseJson(fresh->toUtf8())->is_object());
    EXPECT_TRUE(log.contains(u"circle keys set aside"));
    // Making a circle and renewing its key shows that the fresh store can be used and is not
    // merely present.
    const Circle c = make();
    EXPECT_TRUE(waitFor(circles.rotateKey(c.seed)));
}

namespace {

// Its first write of the circle keys fails, as a full disk would.
class FirstKeyWriteFails : public MemoryFsStore {
public:
    QCoro::Task<void> write(QString name, QString text) override {
        // Fails once and only for the keys. Other secrets, and the keys at the next try, are
        // written as usual.
        if (name == u"circle_keys" && !failed) {
            failed = true;
            throw std::runtime_error("disk full");
        }
        co_await MemoryFsStore::write(name, text);
    }
    bool failed = false;
};

} // namespace

// Readable keys stay when writing them back at start fails once: they are
// neither set aside nor replaced by an empty store.
TEST_F(CirclesService, KeysThatReadKeepWhenTheirFirstWriteFails) {
    auto store = std::make_shared<FirstKeyWriteFails>();
    secrets = store;
    const QString seed = QString(64, u'a');
    const QByteArray key = NetCrypto::randomBytes(32);
    // An epoch built by hand as it would have been stored. Its commitment is computed from the
    // same seed, number and key that are saved below, so the three belong together.
    CircleEpoch ep;
    ep.s = seed;
    ep.e = 1;
    ep.c = CircleKeys::commitOf(seed, 1, key);
    ep.by = QString(32, u'b');
    ep.k = QString(66, u'0');
    ep.at = clock.nowMs();
    ep.sig = QString(128, u'0');
    Json c = Json::object();
    // Two parts per circle: the list of epochs, and the keys themselves under each epoch's name.
    c[seed.toStdString()] = Json{{"h", Json::array({ep.toJson()})},
                                 {"k", Json{{ep.name().toStdString(), NetCrypto::hex(key).toStdString()}}}};
    // No post-quantum seed stored: start makes one and writes the keys back.
    const Json saved{{"d", QString(32, u'd').toStdString()},
                     {"i", NetCrypto::hex(NetKeys::generate().scalar()).toStdString()},
                     {"im", clock.nowMs()},
                     {"c", c}};
    store->values[QStringLiteral("circle_keys")] = QString::fromUtf8(stelvane::dumpJson(saved));
    start();
    // Proves that the failing write took place. Without it the test would also pass if the start
    // wrote nothing.
    EXPECT_TRUE(store->failed);
    ASSERT_TRUE(circles.keys());
    ASSERT_TRUE(circles.keys()->current(seed));
    EXPECT_EQ(circles.keys()->current(seed)->c, ep.c);
    // Keys that could be read are not to be treated as broken just because writing them failed.
    EXPECT_FALSE(store->values.contains(QStringLiteral("circle_keys_bad")));
}

// Seeds live in the sealed secret store; the settings never spell one.
TEST_F(CirclesService, SeedsAndInvitesAreKeptAsSecrets) {
    start();
    const Circle c = make();
    // A link with nothing but a seed is enough for an invitation.
    Circle invited = *Circle::fromLink(QStringLiteral("c.") + QString(64, u'e'));
    ASSERT_TRUE(circles.offer(invited, QStringLiteral("Ann")));
    CirclesTestAccess::heardJoined(circles, c.seed, member, QStringLiteral("Mo"), clock.nowMs());
    // Secrets are written in the background, so the test waits until the seed has arrived there.
    // Only then does its absence from the plain settings say something.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        auto s = waitFor(secrets->read(QStringLiteral("circles")));
        return s && s->contains(c.seed);
    }, 5000));
    EXPECT_TRUE(waitFor(secrets->read(QStringLiteral("circle_invites")))->contains(invited.seed));
    const QString all = settingsText();
    EXPECT_FALSE(all.contains(c.seed));
    EXPECT_FALSE(all.contains(invited.seed));
    EXPECT_TRUE(all.contains(c.room())); // maps of a circle are keyed by its room id

    // A second service on the same stores reads everything back.
    Circles again;
    CirclesSetup s;
    s.signer = [this] { return as; };
    s.secrets = secrets;
    s.moves = &moves;
    waitFor(again.start(&state, std::move(s)));
    ASSERT_TRUE(again.bySeed(c.seed));
    // The signature must survive storing as well, or the circle would come back as one whose
    // manifest cannot be relied on.
    EXPECT_TRUE(again.bySeed(c.seed)->manifest.trustedFor(c.owner));
    EXPECT_EQ(again.lastJoinOf(c.seed, member), clock.nowMs());
    EXPECT_TRUE(again.inviteFor(invited.seed));
}

// A failed publish takes the new word back and keeps the old one claimed.
TEST_F(CirclesService, InviteWordStaysWhenThePublishFails) {
    start();
    const Circle c = make();
    std::vector<Json> asked;
    bool leaveOnClaim = false;
    // Plays the directory of invite words: it notes each request and agrees to it.
    circles.askDirectory = [&](Json m) -> QCoro::Task<Json> {
        asked.push_back(m);
        // Leaves the circle in the middle of the claim. The directory has then granted the new
        // word, but there is no circle left to publish it in, which makes the publish fail at just
        // that point.
        if (leaveOnClaim && m["dir"] == "word-set") {
            auto t = circles.leave(*circles.bySeed(c.seed));
            co_await std::move(t);
        }
        co_return Json::object();
    };
    ASSERT_TRUE(waitFor(circles.setInviteWord(held(c.seed), QStringLiteral("tea-time"))));
    EXPECT_EQ(held(c.seed).manifest.inviteWord(), QStringLiteral("tea-time"));
    asked.clear();
    leaveOnClaim = true;
    EXPECT_THROW(waitFor(circles.setInviteWord(circles.circles().empty() ? c : held(c.seed), QStringLiteral("tea-party"))),
                 stelvane::UserError);
    // The claim and then its withdrawal, with no third request. The old word, "tea-time", is
    // therefore never given up and stays claimed.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0]["dir"], "word-set");
    EXPECT_EQ(asked[1]["dir"], "word-drop");
    // The directory is told a hash and not the word; this one is of the new word.
    EXPECT_EQ(asked[1]["h"], inviteWordHash(QStringLiteral("tea-party")).toStdString());
}

TEST_F(CirclesService, JoinAnnouncementsMakeNotesOnce) {
    start();
    const Circle c = make();
    // The name comes with spaces and signs around it and is noted as "Mo". It is the first join,
    // so it makes the note; the second only moves the time of the last join.
    CirclesTestAccess::heardJoined(circles, c.seed, member, QStringLiteral(" @@Mo "), clock.nowMs() - 5);
    CirclesTestAccess::heardJoined(circles, c.seed, member, QStringLiteral("Mo"), clock.nowMs());
    ASSERT_EQ(circles.notesOf(c.seed).size(), 1u);
    EXPECT_EQ(circles.notesOf(c.seed)[0].n, QStringLiteral("Mo"));
    EXPECT_EQ(circles.lastJoinOf(c.seed, member), clock.nowMs());
    // Banned before being heard of. The join that follows is recorded with its time but gets no
    // note, so a banned member cannot fill the circle with announcements.
    ASSERT_TRUE(waitFor(circles.removeMember(held(c.seed), QString(32, u'6'))));
    const size_t notes = circles.notesOf(c.seed).size();
    CirclesTestAccess::heardJoined(circles, c.seed, QString(32, u'6'), QStringLiteral("Bo"), clock.nowMs());
    EXPECT_EQ(circles.notesOf(c.seed).size(), notes);
    EXPECT_TRUE(circles.lastJoinOf(c.seed, QString(32, u'6')));
}

TEST_F(CirclesService, Invitations) {
    start();
    std::vector<Circle> offered;
    // One more than the 20 that are held, so the first one offered is pushed out. The last comes
    // without a sender's name.
    for (int i = 0; i < 21; ++i) {
        Circle x = *Circle::fromLink(QStringLiteral("c.") + NetCrypto::hex(NetCrypto::randomBytes(32)));
        offered.push_back(x);
        circles.offer(x, i == 20 ? QString() : QStringLiteral("Ann"));
    }
    EXPECT_EQ(circles.invites().size(), 20u);
    EXPECT_FALSE(circles.inviteFor(offered[0].seed));
    circles.offer(offered[20], QString());
    // Offered again without a name: the sender known from before stays, and the invitation moves
    // to the front, where it is found below.
    circles.offer(offered[19], QString());
    EXPECT_EQ(circles.inviteFor(offered[19].seed)->from, QStringLiteral("Ann"));
    circles.laterInvite(offered[19].seed);
    EXPECT_TRUE(circles.invites()[0].later);
    events.clear();
    // Neither a seed with no invitation nor a text that is no link may count as a join, so no
    // event is sent for them.
    EXPECT_FALSE(circles.acceptInvite(QString(64, u'1')));
    EXPECT_FALSE(circles.joinLink(QStringLiteral("not a link")));
    EXPECT_TRUE(events.empty());
    // Accepting uses the invitation up and puts the circle into the list, and the event says by
    // which way it came.
    ASSERT_TRUE(circles.acceptInvite(offered[19].seed));
    EXPECT_FALSE(circles.inviteFor(offered[19].seed));
    EXPECT_EQ(events.back().second["via"], "invite");
    EXPECT_TRUE(circles.bySeed(offered[19].seed));
    // An untrusted manifest in an invitation becomes a placeholder.
    Json body{{"t", "circle"}, {"s", std::string(64, 'c')}, {"o", ""}, {"n", " Pals "},
              {"m", Json{{"b", R"({"o":"","v":3,"n":"X"})"}, {"by", nullptr}, {"k", nullptr}, {"s", nullptr}}}};
    // The manifest inside is unsigned and claims version 3 and the name "X". Neither is taken: the
    // name comes from the invitation itself, trimmed, and the version is 0, so a signed manifest
    // of any version can take its place.
    auto in = Circles::fromInvite(body);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->manifest.name, QStringLiteral("Pals"));
    EXPECT_EQ(in->manifest.version, 0);
}

TEST_F(CirclesService, MakingAndEditing) {
    start();
    // A blank name becomes "Circle", and a hue that circles do not know gives way to the one
    // worked out from the seed.
    Circle blank = *waitFor(circles.make({.name = QStringLiteral("   "), .hue = QStringLiteral("teal")}));
    EXPECT_EQ(blank.manifest.name, QStringLiteral("Circle"));
    EXPECT_EQ(blank.manifest.hue, Circle::hueOfSeed(blank.seed));
    EXPECT_EQ(events.back().first, QStringLiteral("circle_created"));
    // Counts the spaces the caller asked for. The two that a new circle gets by default are not
    // among them.
    EXPECT_EQ(events.back().second["spaces"], 0);
    ASSERT_EQ(blank.manifest.spaces.size(), 2u);
    EXPECT_EQ(blank.manifest.spaces[0].kind, SpaceKind(SpaceKind::Text));
    EXPECT_EQ(blank.manifest.spaces[1].order, 1);
    // Too long a name is cut to 100 characters and does not stop the making.
    Circle longName = *waitFor(circles.make({.name = QString(150, u'n')}));
    EXPECT_EQ(longName.manifest.name.size(), 100);
    // One character over the limit. Making the circle goes on without the picture, whereas an edit
    // with the same picture is refused as a whole: there the picture is the very thing asked for.
    Circle pic = *waitFor(circles.make({.name = QStringLiteral("P"), .picture = QString(24001, u'p')}));
    EXPECT_FALSE(pic.manifest.picture);
    EXPECT_FALSE(waitFor(circles.edit(pic, {.picture = QString(24001, u'p')})));
    EXPECT_FALSE(waitFor(circles.edit(pic, {.hue = QStringLiteral("teal")})));
    ASSERT_TRUE(waitFor(circles.edit(pic, {.name = QStringLiteral("Q"), .banner = QStringLiteral("b")})));
    EXPECT_EQ(held(pic.seed).manifest.name, QStringLiteral("Q"));
    // The circle was made at 1 and only the third edit went through, so the refused ones have not
    // used up a version.
    EXPECT_EQ(held(pic.seed).manifest.version, 2);
    EXPECT_EQ(held(pic.seed).manifest.banner(), QStringLiteral("b"));
    as = nullptr;
    // Without keys there is nobody to sign the first manifest, so no circle is made.
    EXPECT_FALSE(waitFor(circles.make({.name = QStringLiteral("X")})));
}

TEST_F(CirclesService, RolesGrantsAndRemovals) {
    start();
    const Circle c = make();
    const QString a = admin->id();
    // The owner stands above all roles and cannot be given any.
    EXPECT_FALSE(waitFor(circles.setRolesOf(held(c.seed), owner->id(), {})));
    CircleRole mods = CircleRole::make(QStringLiteral("Mods"), QStringLiteral("green"));
    // The roles permission belongs to admins. Giving this role to a plain member therefore takes a
    // grant from the owner as well, which setRolesOf() makes along with it.
    mods.perms = {CirclePerm::roles, CirclePerm::write};
    ASSERT_TRUE(waitFor(circles.saveRole(held(c.seed), mods)));
    const qint64 gv = held(c.seed).manifest.grantsVersion;
    ASSERT_TRUE(waitFor(circles.setRolesOf(held(c.seed), a, {mods.id})));
    // The signing role brought an admin grant: version 1 of the next grants.
    EXPECT_TRUE(held(c.seed).manifest.granted(a));
    EXPECT_EQ(held(c.seed).manifest.grantsVersion, gv + 1);
    EXPECT_EQ(held(c.seed).manifest.version, 1);
    // The roles are already in this order. The call reports success but publishes nothing, so the
    // version must not move.
    const qint64 v = held(c.seed).manifest.version;
    EXPECT_TRUE(waitFor(circles.orderRoles(held(c.seed), {mods.id})));
    EXPECT_EQ(held(c.seed).manifest.version, v);
    EXPECT_FALSE(waitFor(circles.moveRole(held(c.seed), QStringLiteral("nope"), 0)));
    // Voice means nothing in a text space, so an override for it is refused and not stored without
    // effect.
    EXPECT_FALSE(waitFor(circles.setOverride(held(c.seed), held(c.seed).manifest.spaces[0].id, QStringLiteral("@"),
                                             CirclePerm::voice, PermOverride::deny)));
    // The circle permission is one for admins and is left out when given to everyone; the write
    // permission stays.
    ASSERT_TRUE(waitFor(circles.setEveryone(held(c.seed), {CirclePerm::circle, CirclePerm::write})));
    EXPECT_EQ(held(c.seed).manifest.everyone(), CirclePerms{CirclePerm::write});
    std::vector<CircleRole> thirty;
    // With "Mods" these 29 make 30, the most a circle may have, and the next one is refused.
    for (int i = 0; i < 29; ++i)
        thirty.push_back(CircleRole::make(QStringLiteral("R%1").arg(i), QStringLiteral("blue")));
    for (const CircleRole &r : thirty)
        ASSERT_TRUE(waitFor(circles.saveRole(held(c.seed), r)));
    EXPECT_FALSE(waitFor(circles.saveRole(held(c.seed), CircleRole::make(QStringLiteral("R31"), QStringLiteral("blue")))));
    EXPECT_FALSE(waitFor(circles.kickMember(held(c.seed), owner->id())));

    // As the admin: no kicking of admins, no granting.
    as = admin;
    const QString other = QString(32, u'5');
    // The admin aims at themselves here; the owner is refused as a target above.
    EXPECT_FALSE(waitFor(circles.kickMember(held(c.seed), a)));
    EXPECT_FALSE(waitFor(circles.grantAdmin(held(c.seed), other)));
    EXPECT_TRUE(waitFor(circles.kickMember(held(c.seed), other)));
    as = owner;
    // The same kick that the admin could not do. It takes back the admin grant too, since
    // otherwise the one put out could still sign for the circle.
    EXPECT_TRUE(waitFor(circles.kickMember(held(c.seed), a)));
    EXPECT_FALSE(held(c.seed).manifest.granted(a));
    EXPECT_TRUE(held(c.seed).manifest.kicked().count(a));
}

namespace {

// A relay offer in its wire form. The address has to name the same relay id as the record, and the
// room hash ties the offer to one circle, so it cannot be passed on to another.
Json offer(const Circle &c, const QString &relay, qint64 at) {
    return Json{{"t", "relay-offer"},
                {"v", 1},
                {"relay", relay.toStdString()},
                {"addr", ("quorvel-relay://" + relay + "?via=wss%3A%2F%2Frelay.example.org%2Fhub").toStdString()},
                {"room", CircleRoom::roomHashOf(c).toStdString()},
                {"disk", 1000},
                {"up", 10},
                {"down", 10},
                {"at", at}};
}

// Signs the record in its canonical form and returns it with the signer's id, key and signature
// added.
Json signedBy(const Json &m, const std::shared_ptr<KeysSigner> &s) { return waitFor(RelayCanon::sign(m, s)); }

} // namespace

TEST(CircleRelayRecords, CanonicalFormSignaturesAndAddresses) {
    auto s = std::make_shared<KeysSigner>(NetKeys::generate());
    // The same record twice with the keys written in another order, and with a key that the format
    // does not know.
    Json a{{"t", "relay-withdraw"}, {"v", 1}, {"relay", std::string(32, 'a')}, {"extra", "é/"}, {"at", 5}};
    Json b{{"at", 5}, {"extra", "é/"}, {"relay", std::string(32, 'a')}, {"v", 1}, {"t", "relay-withdraw"}};
    EXPECT_EQ(RelayCanon::canonical(a), RelayCanon::canonical(b));
    // The keys are sorted, and neither the slash nor the letter outside ASCII is escaped. Both
    // sides must produce these very bytes, or a signature made by one would fail at the other.
    EXPECT_EQ(RelayCanon::canonical(a), QByteArray(R"({"at":5,"extra":"é/","relay":")") + QByteArray(32, 'a') +
                                            R"(","t":"relay-withdraw","v":1})");
    Json signedA = signedBy(a, s);
    EXPECT_TRUE(RelayCanon::checks(signedA));
    Json changed = signedA;
    // A key unknown to the format is covered by the signature all the same; leaving it out of the
    // check would let it be altered on the way.
    changed["extra"] = "x";
    EXPECT_FALSE(RelayCanon::checks(changed));
    changed = signedA;
    // The same key in capitals is refused, so that a key has only one spelling and can be compared
    // as text.
    changed["key"] = QString::fromStdString(signedA["key"]).toUpper().toStdString();
    EXPECT_FALSE(RelayCanon::checks(changed));
    const QString id(32, u'b');
    EXPECT_TRUE(RelayCanon::isAddr("quorvel-relay://" + id + "?via=wss%3A%2F%2Fr.example.org%2Fhub", id));
    // Each address differs from the good one in one point: another path, a port, another relay's
    // id, a further parameter, and a query inside the inner address.
    for (const QString &bad : {"quorvel-relay://" + id + "?via=wss%3A%2F%2Fr.example.org%2Fx",
                               "quorvel-relay://" + id + ":5?via=wss%3A%2F%2Fr.example.org%2Fhub",
                               "quorvel-relay://" + QString(32, u'c') + "?via=wss%3A%2F%2Fr.example.org%2Fhub",
                               "quorvel-relay://" + id + "?n=" + QString(64, u'd') + "&via=wss%3A%2F%2Fr.example.org%2Fhub",
                               "quorvel-relay://" + id + "?via=wss%3A%2F%2Fr.example.org%2Fhub%3Fn=1"})
        EXPECT_FALSE(RelayCanon::isAddr(bad, id)) << bad.toStdString();
}

TEST(CircleRelayRecords, AKeyAPeerAddedIsCheckedOverItsValueAsHeld) {
    // A peer's withdrawal with an object-valued key of its own: it signed the
    // record's keys in order and the object as it wrote it.
    auto peer = std::make_shared<KeysSigner>(NetKeys::generate());
    const std::string by = peer->id().toStdString();
    const std::string key = NetCrypto::hex(peer->publicKey()).toStdString();
    const std::string relay(32, 'a');
    // Written out by hand as the peer would have signed it. The outer keys are sorted, but inside
    // "extra" z comes before a, which sorting at every depth would turn round.
    const QByteArray signedText = QByteArray::fromStdString(R"({"at":5,"by":")" + by + R"(","extra":{"z":1,"a":[{"y":2,"b":3}]},"key":")" +
                                                            key + R"(","relay":")" + relay + R"(","t":"relay-withdraw","v":1})");
    Json record = Json::parse(signedText.toStdString());
    // The signature is added after signing and is no part of the canonical form, or the next line
    // would not hold.
    record["sig"] = waitFor(peer->sign(signedText)).toBase64().toStdString();
    // Holds only while the JSON type keeps nested keys in the order read. A type that sorts them
    // would make the signatures of such peers fail.
    EXPECT_EQ(RelayCanon::canonical(record), signedText);
    EXPECT_TRUE(RelayCanon::checks(record));
    // Its nested object reordered is another record.
    Json reordered = record;
    reordered["extra"] = Json::parse(R"({"a":[{"y":2,"b":3}],"z":1})");
    EXPECT_FALSE(RelayCanon::checks(reordered));
}

TEST_F(CirclesService, RelayRecordsAndStatuses) {
    start();
    const Circle c = make();
    CircleRelays *relays = circles.relays();
    auto lender = std::make_shared<KeysSigner>(NetKeys::generate());
    const QString relay(32, u'1');
    const qint64 t0 = clock.nowMs();
    ASSERT_TRUE(relays->take(c, signedBy(offer(c, relay, t0), lender)));
    EXPECT_EQ(relays->statusIn(c, relay), CircleRelayStatus::offered);
    // The same offer again is not newer than the one held and is not taken a second time.
    EXPECT_FALSE(relays->take(c, signedBy(offer(c, relay, t0), lender)));
    // Newer, but signed by someone else. A relay id belongs to whoever offered it first, so
    // another member cannot take over the entry.
    EXPECT_FALSE(relays->take(c, signedBy(offer(c, relay, t0 + 1), admin)));
    // The owner declines the waiting offer; a later offer stands again.
    Json w{{"t", "relay-withdraw"}, {"v", 1}, {"relay", relay.toStdString()},
           {"room", CircleRoom::roomHashOf(c).toStdString()}, {"at", t0 + 2}};
    // Whose signature it is decides what a withdrawal means: from the circle's owner it turns the
    // offer down.
    ASSERT_TRUE(relays->take(c, signedBy(w, owner)));
    EXPECT_EQ(relays->statusIn(c, relay), CircleRelayStatus::declined);
    ASSERT_TRUE(relays->take(c, signedBy(offer(c, relay, t0 + 3), lender)));
    EXPECT_EQ(relays->statusIn(c, relay), CircleRelayStatus::offered);
    // A grant by the owner: accepted; one 91 days and a bit ahead is refused.
    Json g = offer(c, relay, 0);
    g.erase("at");
    g["t"] = "relay-grant";
    g["owner"] = owner->id().toStdString();
    g["roster"] = "";
    // 7,776,000,000 ms are 90 days.
    g["until"] = t0 + 3 + 7776000000LL;
    ASSERT_TRUE(relays->take(c, signedBy(g, owner)));
    EXPECT_EQ(relays->statusIn(c, relay), CircleRelayStatus::accepted);
    EXPECT_EQ(relays->liveOf(c).size(), 1u);
    // 91 days are 7,862,400,000 ms, and this is one more, counted from the clock's time, which has
    // not moved.
    g["until"] = t0 + 7862400001LL;
    EXPECT_FALSE(relays->take(c, signedBy(g, owner)));
    bool noted = false;
    for (const CircleSystemNote &n : circles.notesOf(c.seed))
        noted = noted || n.k == SystemNoteKind::relayAccepted;
    EXPECT_TRUE(noted);
}

// A relay offer's note names the offerer by the name seen under the id
// they use now, when their earlier id has none.
TEST_F(CirclesService, ARelayNoteNamesAMovedOffererAsSeenNow) {
    start();
    const Circle c = make();
    auto lender = std::make_shared<KeysSigner>(NetKeys::generate());
    const QString later(32, u'9');
    // The name is known only under the id in use now; the offer below is signed with the keys of
    // the earlier one.
    circles.noteSeen(c, {{later, QStringLiteral("Lou")}});
    CirclesTestAccess::takeWas(circles, lender->id(), later);
    ASSERT_TRUE(circles.relays()->take(c, signedBy(offer(c, QString(32, u'1'), clock.nowMs()), lender)));
    // A start value that no note would have, so a missing note and a note without a name can be
    // told apart when the test fails.
    QString named = QStringLiteral("(no note)");
    for (const CircleSystemNote &n : circles.notesOf(c.seed))
        if (n.k == SystemNoteKind::relayOffered)
            named = n.n;
    EXPECT_EQ(named.toStdString(), "Lou");
}

// A new space goes after the highest order held, also when every order is
// below 0, as a manifest made on another device may have them.
TEST_F(CirclesService, ANewSpaceFollowsTheHighestOrderBelowZeroToo) {
    start();
    std::vector<CircleSpace> spaces{CircleSpace::make(QStringLiteral("Hall"), -5, SpaceKind(SpaceKind::Text)),
                                    CircleSpace::make(QStringLiteral("Yard"), -3, SpaceKind(SpaceKind::Voice))};
    const auto c = waitFor(circles.make({.name = QStringLiteral("Tea club"), .spaces = spaces}));
    ASSERT_TRUE(c);
    const auto added =
        waitFor(circles.addSpace(*c, QStringLiteral("Den"), Json::object(), SpaceKind(SpaceKind::Text), QString()));
    ASSERT_TRUE(added);
    // One more than the highest order, -3. A search for the highest that began at 0 would give 1,
    // and one that only counted the spaces would give 2.
    EXPECT_EQ(added->order, -2);
    EXPECT_EQ(held(c->seed).manifest.ordered().back().name.toStdString(), "Den");
}

// Relay records are bounded per circle and per member, and a refused record
// leaves nothing behind.
TEST_F(CirclesService, RelayOffersAreBounded) {
    start();
    const Circle c = make();
    CircleRelays *relays = circles.relays();
    auto one = std::make_shared<KeysSigner>(NetKeys::generate());
    // Writes the number in hex, filled up with zeros to the 32 digits that an id has.
    auto relayId = [](int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); };
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(relays->take(c, signedBy(offer(c, relayId(i), clock.nowMs()), one)));
    // The ninth from one member is refused although the circle has plenty of room: this is the
    // bound per member.
    EXPECT_FALSE(relays->take(c, signedBy(offer(c, relayId(8), clock.nowMs()), one)));
    EXPECT_EQ(relays->recordsIn(c.seed), 8);
    int taken = 8;
    // Each offer now comes from a new signer, so only the circle's bound can stop them. With 8
    // held, 56 more fit and the rest are refused. `taken` never gets to 80, which is why the loop
    // also needs the way out below.
    for (int i = 100; taken < 80; ++i) {
        auto s = std::make_shared<KeysSigner>(NetKeys::generate());
        taken += relays->take(c, signedBy(offer(c, relayId(i), clock.nowMs()), s)) ? 1 : 0;
        if (i > 200)
            break;
    }
    EXPECT_EQ(relays->recordsIn(c.seed), 64);
    // A record that fails its check after the relay is known adds nothing.
    Json w{{"t", "relay-withdraw"}, {"v", 1}, {"relay", relayId(300).toStdString()},
           {"room", CircleRoom::roomHashOf(c).toStdString()}, {"at", 1}};
    auto stranger = std::make_shared<KeysSigner>(NetKeys::generate());
    // Properly signed, but by someone with no part in this relay. Refusing it must not leave an
    // empty entry behind, or such records could fill the circle's places.
    EXPECT_FALSE(relays->take(c, signedBy(w, stranger)));
    EXPECT_EQ(relays->recordsIn(c.seed), 64);
}

TEST(CircleSlowMode, LabelsAndCountdown) {
    // Matched by position to the steps, so a step added or moved has to be added or moved here as
    // well.
    const QStringList labels{"Off", "5 seconds", "10 seconds", "15 seconds", "30 seconds", "1 minute",
                             "2 minutes", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour"};
    for (int i = 0; i < slowModeSteps().size(); ++i)
        EXPECT_EQ(slowModeLabel(slowModeSteps()[i]), labels[i]);
    EXPECT_EQ(slowModeLeft(75000), "1:15");
    // Part of a second counts as a whole one: 1.5 seconds show as 2, so the countdown does not
    // reach zero while there is still time to wait.
    EXPECT_EQ(slowModeLeft(1500), "0:02");
    // Minutes run on past 59; there is no place for hours.
    EXPECT_EQ(slowModeLeft(3600000), "60:00");
    // 45 lies between two steps. A delay that is not one of the steps counts as none and is not
    // rounded to the nearest.
    CircleSpace s = CircleSpace::make("x", 0, SpaceKind(SpaceKind::Text), std::nullopt, Json{{"slow", 45}});
    EXPECT_EQ(slowModeOf(s), 0);
    s.extra["slow"] = "60";
    EXPECT_EQ(slowModeOf(s), 0);
    // A whole number off the steps, however large, is no delay.
    for (const Json &v : {Json(4294967301LL), Json(-4294967236LL), Json(60.0)}) {
        // The first value is 2 to the 32nd plus 5 and the second is 60 less the same power. Cut to
        // 32 bits they would become 5 and 60, both real steps, so the comparison has to come
        // before any narrowing. The third is 60 as a floating-point number, which is not taken
        // either.
        s.extra["slow"] = v;
        EXPECT_EQ(slowModeOf(s), 0) << v.dump();
    }
    s.extra["slow"] = 60;
    EXPECT_EQ(slowModeOf(s), 60);
}

TEST(CircleInviteWords, TidyingProblemsAndSeals) {
    // Capitals become small, spaces and underscores become hyphens, a run of them becomes one, and
    // other signs are dropped. What is left must have 3 to 32 characters. A whole invite link is
    // accepted too and gives the word in it.
    const std::vector<std::pair<QString, std::optional<QString>>> tidy{
        {QStringLiteral("  Tea_Time  "), QStringLiteral("tea-time")},
        {QStringLiteral("Tea  --  Time!"), QStringLiteral("tea-time")},
        {QStringLiteral("ab"), std::nullopt},
        {QString(33, u'a'), std::nullopt},
        {inviteWordLink(QStringLiteral("tea-time")), QStringLiteral("tea-time")},
        // White space beyond ASCII is white space too.
        {QStringLiteral("Tea\u00a0Time"), QStringLiteral("tea-time")},
        {QStringLiteral("Tea\u3000Time"), QStringLiteral("tea-time")},
    };
    for (const auto &[text, word] : tidy)
        EXPECT_EQ(tidyInviteWord(text), word) << text.toStdString();
    EXPECT_EQ(inviteWordProblem(QStringLiteral("ab")), QStringLiteral("A word is 3 to 32 letters, numbers or hyphens."));
    // The message quotes the tidied word, "admin", and not the text as typed, so the check for
    // reserved words cannot be passed by capitals.
    EXPECT_EQ(inviteWordProblem(QStringLiteral("Admin")),
              QStringLiteral("\"admin\" is kept for Stelvane itself. Try another."));
    EXPECT_FALSE(inviteWordProblem(QStringLiteral("tea-time")));

    Circle c;
    c.seed = QString(64, u'a');
    c.manifest = CircleManifest::placeholder(QStringLiteral("blue"), QStringLiteral("Tea club"), QString());
    const QString link = c.link();
    const QString a = sealInviteWord(QStringLiteral("tea-time"), link);
    const QString b = sealInviteWord(QStringLiteral("tea-time"), link);
    // Sealing the same word and link twice gives two different texts, so equal entries cannot be
    // recognised by comparing them. Both still open with the word.
    EXPECT_NE(a, b);
    EXPECT_EQ(openInviteWord(QStringLiteral("tea-time"), a), link);
    EXPECT_EQ(openInviteWord(QStringLiteral("tea-time"), b), link);
    EXPECT_FALSE(openInviteWord(QStringLiteral("tea-times"), a));
    // Here the word is right and the sealed text opens, but what it holds is not a link to a
    // circle, so nothing is returned.
    EXPECT_FALSE(openInviteWord(QStringLiteral("tea-time"), sealInviteWord(QStringLiteral("tea-time"), "no link here")));
}

TEST_F(CirclesService, SpacesGroupingsAndSettings) {
    start();
    const Circle c = make();
    // A new circle starts with these two, a text space with order 0 and a voice space with order
    // 1.
    const QString general = c.manifest.spaces[0].id, lounge = c.manifest.spaces[1].id;
    auto added = waitFor(circles.addSpace(held(c.seed), QString(), Json::object(), SpaceKind(SpaceKind::Files), "Stuff"));
    ASSERT_TRUE(added);
    // No name was given, so the space is called after its kind.
    EXPECT_EQ(added->name, SpaceKind(SpaceKind::Files).label());
    EXPECT_EQ(added->order, 2);
    EXPECT_EQ(events.back().second["kind"], "files");
    // Refused and not rounded, since a value off the steps would be read back as no delay at all.
    EXPECT_FALSE(waitFor(circles.setSlowMode(held(c.seed), general, 45)));
    ASSERT_TRUE(waitFor(circles.setSlowMode(held(c.seed), general, 30)));
    VoiceChannel ch = held(c.seed).channelOf(*held(c.seed).space(general));
    EXPECT_EQ(circles.slowModeFor(ch), 0); // the owner holds the spaces permission
    ASSERT_TRUE(waitFor(circles.setSlowMode(held(c.seed), general, 0)));
    // Switching the delay off takes the key out of the space instead of storing a zero.
    EXPECT_FALSE(held(c.seed).space(general)->extra.contains("slow"));
    ASSERT_TRUE(waitFor(circles.setAdminsOnly(held(c.seed), lounge, true)));
    EXPECT_TRUE(held(c.seed).space(lounge)->adminsOnly());
    // The channel of such a space carries the mark as well, so whoever opens it need not look the
    // space up.
    EXPECT_TRUE(held(c.seed).channelOf(*held(c.seed).space(lounge)).adminKey);
    ASSERT_TRUE(waitFor(circles.moveSpace(held(c.seed), added->id, 0)));
    EXPECT_EQ(held(c.seed).manifest.ordered()[0].id, added->id);
    // Moving one space numbers all of them anew from 0, so the last of three has the order 2.
    EXPECT_EQ(held(c.seed).manifest.ordered()[2].order, 2);
    ASSERT_TRUE(waitFor(circles.addGrouping(held(c.seed), QStringLiteral("Talk"))));
    EXPECT_FALSE(waitFor(circles.addGrouping(held(c.seed), QStringLiteral("Talk"))));
    // "Stuff" came into being only as the section of the added space. Renaming it has to reach the
    // spaces that name it, or they would stay behind in the old one.
    ASSERT_TRUE(waitFor(circles.renameGrouping(held(c.seed), "Stuff", "Files")));
    EXPECT_EQ(held(c.seed).space(added->id)->section, QStringLiteral("Files"));
    ASSERT_TRUE(waitFor(circles.placeSpace(held(c.seed), general, QStringLiteral("Talk"), std::nullopt)));
    EXPECT_EQ(held(c.seed).space(general)->section, QStringLiteral("Talk"));
    ASSERT_TRUE(waitFor(circles.removeGrouping(held(c.seed), QStringLiteral("Talk"))));
    // Removing a grouping leaves its spaces in the circle, now without a section.
    EXPECT_FALSE(held(c.seed).space(general)->section);
    AutomodRules rules;
    rules.level = AutomodRules::Level::strict;
    rules.blocked = {"spam"};
    ASSERT_TRUE(waitFor(circles.setAutomod(held(c.seed), rules)));
    EXPECT_EQ(circles.automodOf(held(c.seed)), rules);
    ASSERT_TRUE(waitFor(circles.setPlugin(held(c.seed), "dice", true)));
    // The channel was taken before the plugin was switched on, so the answer has to come from the
    // circle as it is now.
    EXPECT_EQ(circles.pluginOnIn(ch, "dice"), true);
    ASSERT_TRUE(waitFor(circles.removeSpace(held(c.seed), added->id)));
    EXPECT_FALSE(held(c.seed).space(added->id));
    // Stored rules that are no object read as the default rules and do not fail.
    EXPECT_EQ(AutomodRules::fromJson(Json(3)), AutomodRules{});
}

TEST_F(CirclesService, AdminAsksAreAnsweredByTheOwner) {
    const QString seedless = QString(32, u'3');
    start();
    const Circle c = make();
    // An ask as the owner-move code leaves it, read back at the next start.
    state.set(QStringLiteral("circles_admin_asks"),
              QString::fromUtf8(stelvane::dumpJson(Json::array({CircleAdminAsk{c.seed, seedless, member, {}}.toJson()}))));
    Circles again;
    CirclesSetup s;
    s.signer = [this] { return as; };
    s.secrets = secrets;
    s.moves = &moves;
    // Writes the circle into the store by hand. The first service does so in the background, and
    // the second must find it there when it starts.
    waitFor(secrets->write(QStringLiteral("circles"),
                           QString::fromUtf8(stelvane::dumpJson(Json::array({held(c.seed).toJson()})))));
    waitFor(again.start(&state, std::move(s)));
    ASSERT_EQ(again.adminAsksIn(*again.bySeed(c.seed)).size(), 1u);
    // A copy, because answering the ask takes it out of the list.
    const CircleAdminAsk ask = again.adminAsksIn(*again.bySeed(c.seed))[0];
    // One step gives the grant and settles the ask, so the owner is not asked about the same
    // member again.
    EXPECT_TRUE(waitFor(again.giveAdminRole(ask)));
    EXPECT_TRUE(again.bySeed(c.seed)->manifest.granted(member));
    EXPECT_TRUE(again.adminAsksIn(*again.bySeed(c.seed)).empty());
    as = admin;
    EXPECT_TRUE(again.adminAsksIn(*again.bySeed(c.seed)).empty());
}

TEST_F(CirclesService, Questions) {
    CirclesSetup s;
    s.signer = [this] { return as; };
    s.secrets = secrets;
    s.moves = &moves;
    // The hooks give fixed answers: the lounge alone is live, each channel asked has the same two
    // people in it, and each has two unread messages.
    s.live = [](const VoiceChannel &v) { return v.name == u"Lounge"; };
    s.inChannel = [](const VoiceChannel &) { return QStringList{"a", "b"}; };
    s.unreadIn = [](const VoiceChannel &) { return 2; };
    waitFor(circles.start(&state, std::move(s)));
    const Circle c = make();
    EXPECT_EQ(circles.liveSpaces(c).size(), 1u);
    EXPECT_EQ(circles.inVoice(c), QStringList({"a", "b"}));
    // Two spaces with two unread messages each.
    EXPECT_EQ(circles.unread(c), 4);
    EXPECT_EQ(circles.onlineIn(c), 0);
    // Earlier ids: A -> B -> C, and a loop back to the start stops.
    CirclesTestAccess::takeWas(circles, "A", "B");
    CirclesTestAccess::takeWas(circles, "B", "C");
    EXPECT_EQ(circles.sameAs("A"), "C");
    CirclesTestAccess::takeWas(circles, "X", "Y");
    CirclesTestAccess::takeWas(circles, "Y", "X");
    // From X the way leads to Y and would then come back to X, so it ends one step short. Without
    // that stop the lookup would not end.
    EXPECT_EQ(circles.sameAs("X"), "Y");
    EXPECT_EQ(circles.sameAs("none"), "none");
    // A read-only space: the owner writes, a member with write does not.
    const QString general = c.manifest.spaces[0].id;
    // The right to write is part of the defaults for everyone, so it is the read-only mark alone
    // that keeps the member from posting below.
    ASSERT_TRUE(waitFor(circles.setReadOnly(held(c.seed), general, true)));
    const VoiceChannel ch = held(c.seed).channelOf(*held(c.seed).space(general));
    EXPECT_TRUE(circles.mayPostIn(ch, owner->id()));
    EXPECT_FALSE(circles.mayPostIn(ch, member));
    VoiceChannel outside = ch;
    // A channel that belongs to no circle has no manifest to forbid anything, so the circle's
    // permissions do not hold it back.
    outside.circle.reset();
    EXPECT_TRUE(circles.allows(outside, CirclePerm::write));
    as = nullptr;
    // Without keys nothing can be signed, so editing is out. The question below is still answered
    // with yes, so the two calls cannot stand in for each other.
    EXPECT_FALSE(circles.canEdit(held(c.seed)));
    EXPECT_TRUE(circles.allows(ch, CirclePerm::circle));
}

// A member's move to new keys is carried: the old id leaves, roles follow,
// and the new id is no banned one.
TEST_F(CirclesService, MemberMovesAreCarried) {
    start();
    const Circle c = make();
    // Real keys are needed here, unlike for the plain member id, because the move has to be signed
    // with both.
    const NetKeys oldKeys = NetKeys::generate(), newKeys = NetKeys::generate();
    CirclesTestAccess::heardJoined(circles, c.seed, oldKeys.id(), QStringLiteral("Mo"), clock.nowMs());
    CircleRole helpers = CircleRole::make(QStringLiteral("Helpers"), QStringLiteral("blue"));
    helpers.perms = {CirclePerm::write};
    ASSERT_TRUE(waitFor(circles.saveRole(held(c.seed), helpers)));
    ASSERT_TRUE(waitFor(circles.setRolesOf(held(c.seed), oldKeys.id(), {helpers.id})));
    // Nothing is called on the circles themselves. They learn of the move from the shared record
    // of moves and act on it.
    moves.take(MoveStatement::make(oldKeys, newKeys, clock.nowMs()));
    // The old id is put out by a new signed manifest, made in the background. The checks below
    // rest on that manifest having come.
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] { return held(c.seed).manifest.removed().contains(oldKeys.id()); }, 5000));
    EXPECT_EQ(held(c.seed).manifest.rolesOf(newKeys.id()).size(), 1u);
    EXPECT_EQ(circles.sameAs(oldKeys.id()), newKeys.id());
    // Banning the old id must not spread to the new one along the link between them, as an
    // ordinary ban would.
    EXPECT_FALSE(held(c.seed).manifest.removed().contains(newKeys.id()));
    EXPECT_TRUE(circles.mayHaveKey(c.seed, newKeys.id()));
    EXPECT_EQ(circles.seenIn(held(c.seed))[newKeys.id()], QStringLiteral("Mo"));
}

TEST_F(CirclesService, PhoneListIsTakenInAndNothingIsSentStandalone) {
    start();
    const Circle kept = make();
    const Circle gone = make(QStringLiteral("Old"));
    Circle fromPhone = *Circle::fromLink(QStringLiteral("c.") + QString(64, u'9'));
    // The phone's list holds one circle known here and one that is new, and its second list names
    // one that was left. A circle missing from the first list would not be told apart from one not
    // heard of yet, hence the list of those gone.
    circles.fromPhone(Json{{"circles", Json::array({kept.toJson(), fromPhone.toJson()})},
                           {"circles_gone", Json::array({gone.seed.toStdString()})}});
    EXPECT_TRUE(circles.bySeed(fromPhone.seed));
    EXPECT_FALSE(circles.bySeed(gone.seed));
    // Remembered as gone and not just dropped from the list.
    EXPECT_TRUE(circles.gone().contains(gone.seed));
    waitFor(circles.leave(held(kept.seed)));
    // In standalone use there is no phone to keep in step, so neither the list nor the leaving may
    // lead to this call.
    EXPECT_FALSE(prefs->methods.contains(QStringLiteral("voice")));
}

// Leaving while the keys cannot be written goes through and says so.
TEST_F(CirclesService, ALeaveWhoseKeysAreNotWrittenSaysSo) {
    start();
    const Circle c = make();
    // Gives the circle a key, so that leaving has something to take out of the key store and
    // therefore a write to make.
    ASSERT_TRUE(waitFor(circles.rotateKey(c.seed)));
    secrets->failWritesOf = QStringLiteral("circle_keys");
    // The failure is reported, yet the checks below show the circle left: the user's decision
    // stands, and the error only tells that the keys on disk are still the old ones.
    EXPECT_ANY_THROW(waitFor(circles.leave(held(c.seed))));
    EXPECT_FALSE(circles.bySeed(c.seed));
    EXPECT_TRUE(circles.gone().contains(c.seed));
    secrets->failWritesOf.clear();
}

TEST_F(CirclesService, WelcomeGreetingsAndSystemSpace) {
    start();
    const Circle c = make();
    const QString general = c.manifest.spaces[0].id, lounge = c.manifest.spaces[1].id;
    ASSERT_TRUE(waitFor(circles.setWelcome(held(c.seed), lounge, QStringLiteral("Hello {name}"))));
    // The space chosen for the welcome is also the one a newcomer is led to first.
    EXPECT_EQ(circles.landingOf(held(c.seed))->seed, lounge);
    // A space that the circle does not have is refused.
    EXPECT_FALSE(waitFor(circles.setWelcome(held(c.seed), QString(64, u'9'), QString())));
    // Greetings: every joined note after the user's own join.
    CirclesTestAccess::heardJoined(circles, c.seed, member, QStringLiteral("Mo"), clock.nowMs() + 1);
    ASSERT_EQ(circles.greetingsIn(held(c.seed)).size(), 1u);
    EXPECT_EQ(circles.greetingsIn(held(c.seed))[0].i, member);
    // The system-notes space is made read-only; writable again, it is no
    // longer the system-notes space.
    ASSERT_TRUE(waitFor(circles.setSystemSpace(held(c.seed), general)));
    EXPECT_EQ(CircleWelcome::systemSpace(held(c.seed).manifest), general);
    const VoiceChannel ch = held(c.seed).channelOf(*held(c.seed).space(general));
    EXPECT_TRUE(circles.isReadOnly(ch));
    ASSERT_TRUE(circles.readOnlyRoomFor(ch));
    // The room is bound to the circle's owner key, the one that posts in it are measured against.
    EXPECT_EQ(circles.readOnlyRoomFor(ch)->owner, c.owner);
    // Two settings move together here: opening the space for writing also takes away its role for
    // system notes, since those belong in a space where members do not write.
    ASSERT_TRUE(waitFor(circles.setReadOnly(held(c.seed), general, false)));
    EXPECT_FALSE(CircleWelcome::systemSpace(held(c.seed).manifest));
    EXPECT_FALSE(held(c.seed).manifest.extra.contains("sy"));
    // An admin with the circle right but not the spaces right may not.
    CircleRole mods = CircleRole::make(QStringLiteral("Mods"), QStringLiteral("green"));
    // Enough to sign for the circle and change its settings, but not to change its spaces.
    mods.perms = {CirclePerm::circle};
    ASSERT_TRUE(waitFor(circles.saveRole(held(c.seed), mods)));
    ASSERT_TRUE(waitFor(circles.setRolesOf(held(c.seed), admin->id(), {mods.id})));
    as = admin;
    // Choosing the system space also makes it read-only, which is a change to a space, so the
    // circle permission alone does not do. The greeting space is a setting only, and the next call
    // goes through.
    EXPECT_FALSE(waitFor(circles.setSystemSpace(held(c.seed), lounge)));
    EXPECT_TRUE(waitFor(circles.setGreetSpace(held(c.seed), std::nullopt)));
    EXPECT_FALSE(CircleWelcome::greetSpace(held(c.seed).manifest));
}

// Renewal: the owner alone renews once the delay (its device offset) has
// passed since the first word, and the user's renewal is refused while
// another runs.
TEST_F(CirclesService, RenewalWaitsForTheDeviceOffset) {
    // Only the device id is stored; whatever else the key store needs is made at the start. A
    // fixed id makes the delay below predictable.
    waitFor(secrets->write(QStringLiteral("circle_keys"), QStringLiteral(R"({"d":"001f0000000000000000000000000000"})")));
    start();
    const Circle c = make();
    EXPECT_EQ(circles.keys()->deviceId(), QStringLiteral("001f0000000000000000000000000000"));
    // The id begins with 001f, which is 31. Modulo 30 that leaves 1 minute, or 60,000 ms. Devices
    // of the same owner thus wait for different times, and one that comes first spares the others
    // the work.
    EXPECT_EQ(circles.renewDelay(held(c.seed)), 60000); // 31 mod 30 minutes
    EXPECT_TRUE(circles.mayRenewKey(held(c.seed)));
    EXPECT_EQ(circles.lookRenewKeys(), 0); // no control room open
    // Words in a space count toward the circle's key; a blended space's do not.
    const CircleSpace &lounge = held(c.seed).manifest.spaces[1];
    VoiceChannel blended = held(c.seed).channelOf(lounge);
    // A blended space is spoken in under the blend's own key, so words there do not wear out the
    // circle's.
    blended.blended = true;
    circles.noteSaidIn(blended);
    EXPECT_FALSE(circles.keys()->saidAt(c.seed));
    circles.noteSaidIn(held(c.seed).channelOf(lounge));
    EXPECT_EQ(circles.keys()->saidAt(c.seed), clock.nowMs());
    // While one renewal runs, a second is refused at once.
    std::optional<bool> second;
    // Runs inside the first renewal, when it announces a change. That is the one moment at which a
    // second attempt can be made while the first is still open. The check on `second` keeps it to
    // one attempt.
    auto during = QObject::connect(&circles, &Circles::changed, [&] {
        if (!second && circles.renewingKey(held(c.seed)))
            second = waitFor(circles.renewKeyNow(held(c.seed)));
    });
    EXPECT_TRUE(waitFor(circles.renewKeyNow(held(c.seed))));
    // The handler writes to a local variable, so it must not be left connected.
    QObject::disconnect(during);
    EXPECT_EQ(second, false);
    EXPECT_FALSE(circles.renewingKey(held(c.seed)));
    // Of the two attempts only one has made a key.
    EXPECT_EQ(held(c.seed).manifest.keyEpoch(), 1);
    as = admin;
    // This admin has no grant in the circle; the right to renew goes with the one acting now and
    // not with the device.
    EXPECT_FALSE(circles.mayRenewKey(held(c.seed)));
    EXPECT_FALSE(waitFor(circles.renewKeyNow(held(c.seed))));
}

// A blend hosted by one of the user's circles and joined by another.
TEST_F(CirclesService, BlendHostedInvitedJoinedAndEnded) {
    start();
    const Circle host = make(QStringLiteral("Tea club"));
    const Circle guest = make(QStringLiteral("Book club"));
    CircleBlends *blends = circles.blends();
    // The blend goes by the seed of the space that hosts it, and the same seed is used in each
    // circle that joins.
    const QString seed = host.manifest.spaces[0].id;
    ASSERT_TRUE(waitFor(blends->enable(held(host.seed), seed)));
    EXPECT_FALSE(waitFor(blends->enable(held(host.seed), seed))) << "already a blend";
    ASSERT_TRUE(blends->hostOf(seed));
    EXPECT_EQ(blends->hostOf(seed)->host.e, 1);
    std::vector<BlendInvite> invites;
    // Seven circles can be invited beside the host, and the eighth invitation is refused. Each
    // stays listed with the host and can be shown again with the same key.
    for (int i = 0; i < 7; ++i) {
        auto in = waitFor(blends->invite(held(host.seed), seed, QStringLiteral("F%1").arg(i)));
        ASSERT_TRUE(in) << i;
        invites.push_back(*in);
    }
    EXPECT_FALSE(waitFor(blends->invite(held(host.seed), seed)));
    EXPECT_EQ(blends->hostOf(seed)->host.c.size(), 7u);
    EXPECT_EQ(blends->inviteOf(seed, invites[0].id())->key, invites[0].key);
    // Reasons not to take an invite.
    EXPECT_EQ(blends->whyNot(held(host.seed), invites[0]), QStringLiteral("Tea club hosts this blend."));
    BlendInvite old = invites[0];
    // One millisecond over seven days, which are 604,800,000 ms.
    old.at = clock.nowMs() - 604800001;
    EXPECT_EQ(blends->whyNot(held(guest.seed), old), QStringLiteral("This invite has lapsed. Ask Tea club for a new one."));
    // Taking one out rotates the key.
    const QString key = blends->hostOf(seed)->host.k;
    ASSERT_TRUE(waitFor(blends->removeCircle(held(host.seed), seed, invites[6].id())));
    // The circle taken out knows the old key, so the others go on under a new one with the next
    // number.
    EXPECT_EQ(blends->hostOf(seed)->host.e, 2);
    EXPECT_NE(blends->hostOf(seed)->host.k, key);
    // The other circle joins with a space after its highest order.
    ASSERT_TRUE(blends->offer(invites[1].link(), QStringLiteral("Ann")));
    // Joining puts a space with the host's seed into the guest circle. Its own spaces have the
    // orders 0 and 1, so this one gets 2.
    ASSERT_TRUE(waitFor(blends->accept(held(guest.seed), invites[1])));
    const CircleSpace *joined = held(guest.seed).space(seed);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->order, 2);
    EXPECT_TRUE(SpaceBlend::guestOf(*joined));
    // The offer has served its purpose and is taken off the list.
    EXPECT_TRUE(blends->offers().empty());
    EXPECT_EQ(blends->whyNot(held(guest.seed), invites[2]), QStringLiteral("General is already in Book club."));
    EXPECT_FALSE(blends->offer(invites[1].link(), QString())) << "already joined here";
    EXPECT_EQ(blends->circlesHere(seed).size(), 2u);
    // The user is in both circles and speaks from the hosting one until they choose otherwise.
    EXPECT_EQ(blends->speaksFrom(seed)->seed, host.seed);
    blends->speakFrom(held(guest.seed), seed);
    EXPECT_EQ(blends->speaksFrom(seed)->seed, guest.seed);
    // The host owner moderates everyone; nobody moderates the host owner.
    VoiceChannel ch = held(host.seed).channelOf(*held(host.seed).space(seed));
    // Set by hand, so that the channel counts as the blended one that the rules below are about.
    ch.blended = true;
    EXPECT_TRUE(blends->mayModerate(ch, owner->id(), member, BlendTag{invites[1].id(), "Book club", "blue"}));
    EXPECT_FALSE(blends->mayModerate(ch, member, owner->id(), std::nullopt));
    // The guest circle's note of the blend names the space by its seed,
    // which the plain settings never hold.
    ASSERT_FALSE(circles.notesOf(guest.seed).empty());
    EXPECT_EQ(circles.notesOf(guest.seed).back().k, SystemNoteKind::blendAdded);
    // Anyone with the space's seed could work out its room, so it may stand in the sealed store
    // only.
    EXPECT_FALSE(settingsText().contains(seed));
    // Ending: first a rotated record with no circles, then no record.
    ASSERT_TRUE(waitFor(blends->disable(held(host.seed), seed)));
    EXPECT_FALSE(blends->hostOf(seed));
    // The space itself stays in the circle as an ordinary one; only its blend entry is gone.
    EXPECT_FALSE(held(host.seed).space(seed)->extra.contains("bl"));
}

TEST_F(CirclesService, BlendOffersKeepTwelveNewestFirst) {
    start();
    CircleBlends *blends = circles.blends();
    BlendInvite in;
    in.space = QString(64, u'a');
    in.hostOwner = QStringLiteral("02") + QString(64, u'c');
    QString first;
    for (int i = 0; i < 13; ++i) {
        // Only the last hex digit of the key differs, from 0 to c, which is enough to make
        // thirteen different invites.
        in.key = QString(63, u'b') + QString::number(i, 16);
        // The link stands inside a sentence, in brackets and with a full stop after it. The offer
        // has to pick out the link alone, which the check for a trailing bracket confirms.
        ASSERT_TRUE(blends->offer(QStringLiteral("See (") + in.link() + QStringLiteral(")."), QStringLiteral("Ann")));
        if (i == 0)
            first = in.id();
    }
    EXPECT_EQ(blends->offers().size(), 12u);
    EXPECT_FALSE(blends->offerOf(first)) << "the oldest is pushed out";
    EXPECT_FALSE(blends->offers().front().l.endsWith(u')'));
    // The same invite again moves to the front, keeping its sender.
    const QString again = blends->offers().back().l;
    // Offered without a sender, so the name found below can only be the one remembered from
    // before.
    ASSERT_TRUE(blends->offer(again, QString()));
    EXPECT_EQ(blends->offers().front().l, again);
    EXPECT_EQ(blends->offers().front().f, QStringLiteral("Ann"));
    blends->laterOffer(blends->offers().front().id());
    EXPECT_TRUE(blends->offers().front().later);
    blends->dismissOffer(blends->offers().front().id());
    EXPECT_EQ(blends->offers().size(), 11u);
}

// A member put out of a circle saw its blends' keys in the manifests; each
// blend the circle hosts gets a new one, its circles kept.
TEST_F(CirclesService, PuttingOutAMemberRenewsHostedBlendKeys) {
    start();
    const Circle c = make();
    const QString seed = c.manifest.spaces[1].id;
    ASSERT_TRUE(waitFor(circles.blends()->enable(held(c.seed), seed)));
    // Gives the blend a circle besides the host, so that the later comparison of the circles is
    // not one between two empty lists.
    ASSERT_TRUE(waitFor(circles.blends()->invite(held(c.seed), seed, QStringLiteral("Ann"))));
    // Copied, as both records are needed side by side after the change.
    const BlendHost before = circles.blends()->hostOf(seed)->host;
    CirclesTestAccess::heardJoined(circles, c.seed, member, QStringLiteral("Mo"), clock.nowMs());
    ASSERT_TRUE(waitFor(circles.kickMember(held(c.seed), member)));
    const BlendHost after = circles.blends()->hostOf(seed)->host;
    // The number goes up by one and the key is new, while the invited circles stay as they were
    // and need no new invitation.
    EXPECT_EQ(after.e, before.e + 1);
    EXPECT_NE(after.k, before.k);
    EXPECT_EQ(after.c, before.c);
    // A ban renews the key as a kick does, even for an id that was never heard joining.
    ASSERT_TRUE(waitFor(circles.removeMember(held(c.seed), QString(32, u'6'))));
    EXPECT_EQ(circles.blends()->hostOf(seed)->host.e, before.e + 2);
}

// A space that hosts a blend is removed only after its blend ends; an
// admin who may sign but not manage spaces cannot end it, and the space stays.
TEST_F(CirclesService, RemovingABlendHostEndsTheBlendFirst) {
    start();
    const Circle c = make();
    const QString seed = c.manifest.spaces[1].id;
    CircleBlends *blends = circles.blends();
    ASSERT_TRUE(waitFor(blends->enable(held(c.seed), seed)));
    ASSERT_TRUE(waitFor(blends->invite(held(c.seed), seed, QStringLiteral("Ann"))));
    CircleRole mods = CircleRole::make(QStringLiteral("Mods"), QStringLiteral("green"));
    // This right lets the admin sign for the circle. It does not cover spaces, and ending a blend
    // is a change to a space.
    mods.perms = {CirclePerm::circle};
    ASSERT_TRUE(waitFor(circles.saveRole(held(c.seed), mods)));
    ASSERT_TRUE(waitFor(circles.setRolesOf(held(c.seed), admin->id(), {mods.id})));
    as = admin;
    // Refused as a whole. If the space were removed while its blend could not be ended, the joined
    // circles would be left with a blend that has no host.
    EXPECT_FALSE(waitFor(circles.removeSpace(held(c.seed), seed)));
    EXPECT_TRUE(held(c.seed).space(seed));
    EXPECT_TRUE(blends->hostOf(seed));
    as = owner;
    // One call by the owner does both steps: the blend is ended and then the space is removed.
    ASSERT_TRUE(waitFor(circles.removeSpace(held(c.seed), seed)));
    EXPECT_FALSE(held(c.seed).space(seed));
    EXPECT_FALSE(blends->hostOf(seed));
}

// The circles share the spaces' route: a new route opens the rooms on it and
// carries the account's spaces over; the same route again does neither.
TEST_F(CirclesService, ANewRouteReopensRoomsAndCarriesSpacesOver) {
    std::shared_ptr<HubVoiceRoute> route;
    int carried = 0;
    CirclesSetup s;
    s.signer = [this] { return as; };
    s.secrets = secrets;
    s.moves = &moves;
    // Asked through a reference to the local variable, so the test can put in a new route after
    // the start. It is empty at first, and the circle made then has no open room.
    s.route = [&route] { return route; };
    s.carryOver = [&carried] { ++carried; };
    waitFor(circles.start(&state, std::move(s)));
    const Circle c = make();
    EXPECT_EQ(carried, 0);
    EXPECT_FALSE(circles.roomOf(c.seed));
    route = std::make_shared<HubVoiceRoute>(nullptr, owner);
    // The service does not notice a new route by itself; this call makes it look.
    circles.follow();
    EXPECT_EQ(carried, 1);
    // A QPointer turns null when its object is deleted. A plain pointer could by chance equal that
    // of a later room made at the same address, and the last comparison would then fail without
    // cause.
    const QPointer<CircleRoom> first = circles.roomOf(c.seed);
    ASSERT_TRUE(first);
    // The route is the same object as before, so the room has to stay open and the spaces are not
    // carried over again.
    circles.follow();
    EXPECT_EQ(carried, 1);
    EXPECT_EQ(circles.roomOf(c.seed), first.data());
    // Made in the same way but a different object, and that is enough to count as new.
    route = std::make_shared<HubVoiceRoute>(nullptr, owner);
    circles.follow();
    EXPECT_EQ(carried, 2);
    EXPECT_NE(circles.roomOf(c.seed), first.data());
}

// System notes live in the sealed store (a blend's note spells a space
// seed). Notes an earlier version left in the plain settings are taken over
// once and cleared there.
TEST_F(CirclesService, SystemNotesAreSealedAndTakenOverFromThePlainSettings) {
    start();
    const Circle c = make();
    const QString space = QString(64, u'5');
    const CircleSystemNote added{SystemNoteKind::blendAdded, space, QStringLiteral("Lounge"), clock.nowMs(),
                                 QStringLiteral("Tea club")};
    // The note's id is the seed of a space, which is why this kind of note must not be stored in
    // the open.
    CirclesTestAccess::addNote(circles, c.seed, added);
    ASSERT_TRUE(stelvane::testing::pumpUntil([&] {
        auto kept = waitFor(secrets->read(QStringLiteral("circles_system")));
        return kept && kept->contains(space);
    }, 5000));
    EXPECT_FALSE(settingsText().contains(space));

    // An earlier version's note, keyed by the circle's room id.
    const QString older = QString(64, u'6');
    const CircleSystemNote left{SystemNoteKind::blendLeft, older, QStringLiteral("Den"), clock.nowMs() - 10, {}};
    const Json plain{{c.room().toStdString(), Json::array({left.toJson()})}};
    state.set(QStringLiteral("circles_system"), QString::fromUtf8(stelvane::dumpJson(plain)));
    // Empties the sealed notes, including the one added above, so the next start finds notes in
    // the plain settings only.
    waitFor(secrets->write(QStringLiteral("circles_system"), QString()));
    // Starts a further service on the same stores, as a restart of the app would.
    auto restart = [this](Circles &again) {
        CirclesSetup s;
        s.signer = [this] { return as; };
        s.secrets = secrets;
        s.moves = &moves;
        waitFor(again.start(&state, std::move(s)));
    };
    Circles again;
    restart(again);
    // Exactly one: the old note was taken over, and the one wiped from the sealed store has not
    // come back.
    ASSERT_EQ(again.notesOf(c.seed).size(), 1u);
    EXPECT_EQ(again.notesOf(c.seed)[0].i, older);
    // Cleared from the settings and present in the sealed store, so the takeover moves the note
    // and does not copy it.
    EXPECT_FALSE(settingsText().contains(older));
    EXPECT_TRUE(waitFor(secrets->read(QStringLiteral("circles_system")))->contains(older));
    Circles third;
    restart(third);
    // Still one. This start finds the note in the sealed store and nothing left to take over, so
    // it is not doubled.
    ASSERT_EQ(third.notesOf(c.seed).size(), 1u);
    EXPECT_EQ(third.notesOf(c.seed)[0].k, SystemNoteKind::blendLeft);
}

namespace {

// A manifest of the circle owned by `by`, with the owner chain `links`.
CircleManifest ownedBy(std::shared_ptr<KeysSigner> by, qint64 version, const Json &links) {
    // The chain of moves goes into the "om" entry, from which a reader holding an earlier owner's
    // key finds the way to this one.
    auto m = CircleManifest::make({.name = QStringLiteral("Tea club"), .owner = NetCrypto::hex(by->publicKey()),
                                   .version = version, .extra = Json{{"om", links}}});
    return waitFor(m.signedBy(by->id(), by->publicKey(), [by](QByteArray b) { return by->sign(std::move(b)); }));
}

// One step of the chain: the move of the account, and the old key's signature that ties it to this
// circle. The old key signs both, so nobody else can claim the circle.
Json ownerLink(const QString &seed, const KeysSigner &from, const KeysSigner &to, qint64 at) {
    const MoveStatement st = MoveStatement::make(from.keys(), to.keys(), at);
    return Json{{"mv", st.toJson()},
                {"s", NetCrypto::hex(NetCrypto::sign(from.keys(), CircleManifest::ownerText(seed, to.publicKey())))
                          .toStdString()}};
}

} // namespace

// The old owner key moved twice: the circle freezes until the user picks
// one line, then follows it and refuses the other.
TEST_F(CirclesService, RivalOwnerClaimsWaitForTheUsersChoice) {
    start();
    // Plays the same dispute through twice, once for each way the user can decide.
    for (const bool keepFirst : {true, false}) {
        SCOPED_TRACE(keepFirst ? "the first claim kept" : "the rival chosen");
        // A new owner for each round, so the moves recorded in the first do not bear on the
        // second.
        owner = std::make_shared<KeysSigner>(NetKeys::generate());
        as = owner;
        const Circle c = make();
        auto first = std::make_shared<KeysSigner>(NetKeys::generate());
        auto rival = std::make_shared<KeysSigner>(NetKeys::generate());
        const qint64 at = clock.nowMs();
        // Both claims carry the same time and equally good signatures by the old key. Nothing in
        // them says which is the right one, and so the user has to.
        auto claim = [&](const std::shared_ptr<KeysSigner> &to, qint64 version) {
            CirclesTestAccess::heardManifest(circles, c.seed, ownedBy(to, version, ownerLink(c.seed, *owner, *to, at)));
        };
        claim(first, 1);
        // The first claim is followed without asking, as there is no other yet.
        ASSERT_EQ(held(c.seed).owner, NetCrypto::hex(first->publicKey()));
        // The key is the owner's, but with no dispute open there is nothing to choose.
        EXPECT_FALSE(circles.chooseOwner(c.seed, held(c.seed).owner)) << "nothing contested yet";
        claim(rival, 1);
        ASSERT_TRUE(circles.ownerContested(c.seed));
        const QString rivalKey = NetCrypto::hex(rival->publicKey());
        EXPECT_EQ(circles.rivalOwners(c.seed), (std::map<QString, bool>{{rivalKey, true}}));
        // While contested, not even the held owner's newer manifest is taken.
        claim(first, 2);
        EXPECT_EQ(held(c.seed).manifest.version, 1);
        // Only a key that has made a claim can be chosen; any other would hand the circle to
        // someone the old owner never named.
        EXPECT_FALSE(circles.chooseOwner(c.seed, QStringLiteral("02") + QString(64, u'a')));

        const auto kept = keepFirst ? first : rival;
        const auto refused = keepFirst ? rival : first;
        ASSERT_TRUE(circles.chooseOwner(c.seed, NetCrypto::hex(kept->publicKey())));
        EXPECT_FALSE(circles.ownerContested(c.seed));
        EXPECT_EQ(held(c.seed).owner, NetCrypto::hex(kept->publicKey()));
        // The choice reaches beyond this circle: the account's move itself is now taken to lead to
        // the chosen keys.
        EXPECT_EQ(moves.current(owner->id()), kept->id());
        // Its version is the highest so far and still does not help, because the line was turned
        // down and not merely the one manifest.
        claim(refused, 3);
        EXPECT_EQ(held(c.seed).owner, NetCrypto::hex(kept->publicKey()));
        // Shows that the freeze is over: the chosen owner's next manifest is taken again.
        claim(kept, 4);
        EXPECT_EQ(held(c.seed).manifest.version, 4);
    }
}
