/*
 * Runs the admin model's functions over an in-memory world and checks what they choose, merge and
 * sort. ModelWorld's rights, rows and sightings are keyed by circle seed, and sources() wraps them
 * in lambdas that read the world when called, so the world must outlive its sources. Ownership,
 * edit rights and permissions are kept apart, which lets a test grant one without the others. One
 * test uses a real Circles service instead, to check its sources before and after the service is
 * destroyed.
 */
#include "stelvane_admin/admin_model.h"

#include "quorvel_messaging/circles/circles.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

#include <set>

namespace stelvane::admin {
namespace {

using crypto::NetCrypto;
using crypto::NetKeys;
using quorvel::Circle;
using quorvel::CirclePerm;
using quorvel::CirclePerson;
using quorvel::VoiceChannel;

// One letter repeated 64 times. The maps below are keyed by seed, so two circles in a test need
// different letters or they share rights and rows.
QString seedOf(char c) { return QString(64, QLatin1Char(c)); }

// Circles and people as the services would give them.
struct ModelWorld {
    // Must stay declared before me, whose initializer reads it: members are initialized in
    // declaration order.
    NetKeys mine = NetKeys::generate();
    QString me = NetCrypto::idOf(mine.publicKey());
    std::vector<Circle> circles;
    std::set<QString> edits;                       // seeds the user may sign
    std::map<QString, std::set<CirclePerm>> perms; // seed -> permissions
    std::map<QString, std::vector<CirclePerson>> rows;
    std::map<QString, std::map<QString, QString>> seen;
    std::vector<VoiceChannel> spaces;
    bool signedIn = true;
    // A ninth circle could move the vector's storage and leave the references from earlier add
    // calls dangling.
    ModelWorld() { circles.reserve(8); } // add hands out references

    // A circle owned by the user (owned) or by someone else.
    Circle &add(char seed, const QString &name, bool owned) {
        Circle c;
        c.seed = seedOf(seed);
        c.manifest.name = name;
        // Someone else's circle gets a fresh key pair on each call, so two such circles have
        // different owners.
        c.manifest.owner = NetCrypto::hex(owned ? mine.publicKey() : NetKeys::generate().publicKey());
        c.owner = c.manifest.owner;
        circles.push_back(c);
        // canEdit looks only at edits, not at the manifest's owner, so owning a circle has to be
        // recorded here as well.
        if (owned)
            edits.insert(c.seed);
        return circles.back();
    }
    // Starts from the circle's current manifest, so bans add up: two calls on one circle leave
    // both people banned.
    void ban(Circle &c, const QString &id) { c.manifest.extra = c.manifest.withRemoved(id, false); }
    void row(const Circle &c, const QString &id, const QString &name, bool here = false, bool isMe = false) {
        CirclePerson p;
        p.id = id;
        p.name = name;
        p.here = here;
        p.me = isMe;
        rows[c.seed].push_back(p);
    }

    AdminSources sources() {
        AdminSources s;
        s.circles = [this] { return circles; };
        s.canEdit = [this](const Circle &c) { return edits.count(c.seed) > 0; };
        // A seed with no entry gets an empty set from operator[], which reads as no permission.
        s.can = [this](const Circle &c, CirclePerm p) { return perms[c.seed].count(p) > 0; };
        s.seenIn = [this](const Circle &c) { return seen[c.seed]; };
        s.people = [this](const Circle &c) { return rows[c.seed]; };
        // The return type is spelled out because nullopt and a QString would not deduce to one
        // type.
        s.me = [this]() -> std::optional<QString> {
            if (!signedIn)
                return std::nullopt;
            return me;
        };
        s.spaces = [this] { return spaces; };
        s.presentCount = [](const Circle &) { return std::nullopt; };
        return s;
    }
};

QString idOfLetter(char c) { return QString(32, QLatin1Char(c)); }

TEST(AdminPlaceNames, KindsAndKeys) {
    EXPECT_EQ(adminKindText(AdminKind::addSdk), "AdminKind.addSdk");
    EXPECT_EQ(adminKindText(AdminKind::overview), "AdminKind.overview");
    // The key is "admin-", the kind's bare name, a dash and the place's id. The overview has an
    // empty id, so its key ends in the dash.
    EXPECT_EQ((AdminPlace{seedOf('a'), AdminKind::circle}).paneKey(), "admin-circle-" + seedOf('a'));
    EXPECT_EQ(AdminPlace::overview().paneKey(), "admin-overview-");
    EXPECT_EQ(AdminPlace::overview(), (AdminPlace{"", AdminKind::overview}));
    EXPECT_NE((AdminPlace{"x", AdminKind::sdk}), (AdminPlace{"x", AdminKind::space}));
}

TEST(AdminManagedCircles, OwnedAdminAndPermittedOnlySortedByName) {
    ModelWorld w;
    w.add('a', "zeta", true);
    w.add('b', "Alpha", false);
    w.add('c', "member only", false);
    w.add('d', "beta", false);
    w.add('e', "Gamma", false);
    w.add('f', "writer", false);
    w.edits.insert(seedOf('b'));                 // a granted admin
    w.perms[seedOf('d')] = {CirclePerm::spaces};
    w.perms[seedOf('e')] = {CirclePerm::roles};
    w.perms[seedOf('f')] = {CirclePerm::write, CirclePerm::invite};
    QStringList names;
    for (const Circle &c : managedCircles(w.sources()))
        names << c.manifest.name;
    // The sort ignores case; by character code "Gamma" would come before "beta". "member only" has
    // no right at all, and "writer" has only write and invite, which don't make a circle managed.
    EXPECT_EQ(names, QStringList({"Alpha", "beta", "Gamma", "zeta"}));
}

TEST(AdminOwnSpaces, OnlyStandAloneManagedOnesByName) {
    ModelWorld w;
    auto space = [](const QString &name, bool mine) {
        VoiceChannel v;
        v.seed = QString(64, QLatin1Char('1'));
        v.name = name;
        v.mine = mine;
        return v;
    };
    VoiceChannel inCircle = space("in a circle", true);
    inCircle.circle = seedOf('a');
    VoiceChannel blended = space("blended", true);
    blended.blended = true;
    // Each space left out fails in one way only: it sits in a circle, is blended, or isn't the
    // user's. The two kept share a seed, so they must not be merged by it.
    w.spaces = {space("walks", true), inCircle, blended, space("joined only", false), space("Attic", true)};
    QStringList names;
    for (const VoiceChannel &v : ownSpaces(w.sources()))
        names << v.name;
    EXPECT_EQ(names, QStringList({"Attic", "walks"}));
}

TEST(AdminPeopleOf, OnePersonAcrossCirclesWithBansAndNames) {
    ModelWorld w;
    Circle &a = w.add('a', "A", true);
    Circle &b = w.add('b', "B", true);
    const QString ann = idOfLetter('1'), bob = idOfLetter('2'), ghost = "deadbeefcafe0001", tiny = "abc";
    w.row(a, w.me, "me", true, true);
    w.row(a, ann, "", false);
    // The row in A has no name, so the one given here has to fill it in.
    w.row(b, ann, "Ann", false);
    w.row(b, bob, "bob", true);
    w.ban(a, bob);   // banned in one circle, still a row in another
    w.ban(b, ghost); // never seen by name
    w.ban(b, tiny);
    w.ban(a, w.me);  // the user is never among the people
    const auto people = peopleOf(w.circles, w.sources());
    ASSERT_EQ(people.size(), 4u);
    // Present first, then by name.
    EXPECT_EQ(people[0].id, bob);
    EXPECT_TRUE(people[0].here());
    ASSERT_EQ(people[0].memberships.size(), 1u);
    EXPECT_EQ(people[0].memberships[0].circle.seed, b.seed);
    ASSERT_EQ(people[0].bannedFrom.size(), 1u);
    EXPECT_EQ(people[0].bannedFrom[0].seed, a.seed);
    // An unnamed person is shown by the first eight characters of the id and an ellipsis; "abc" is
    // shorter and is kept whole. These labels sort with real names, ignoring case: "abc…", "Ann",
    // "deadbeef…".
    EXPECT_EQ(people[1].name, "abc…");
    EXPECT_EQ(people[2].id, ann);
    EXPECT_EQ(people[2].name, "Ann"); // the first name given
    EXPECT_EQ(people[2].memberships.size(), 2u);
    EXPECT_EQ(people[3].name, "deadbeef…");
    for (const AdminPerson &p : people)
        EXPECT_NE(p.id, w.me);
}

TEST(AdminPeopleOf, WithoutSignerOnlyTheMarkedRowIsSkipped) {
    ModelWorld w;
    w.signedIn = false;
    Circle &a = w.add('a', "A", false);
    w.row(a, w.me, "me", false, true);
    w.row(a, w.me.left(31) + "0", "other", false, false);
    w.ban(a, idOfLetter('9'));
    const auto people = peopleOf(w.circles, w.sources());
    // With no signed-in id to compare, the user's row is known by its me flag alone. Left are the
    // unmarked row and the person known only from the ban.
    ASSERT_EQ(people.size(), 2u);
    for (const AdminPerson &p : people) {
        EXPECT_TRUE(p.bannable(w.sources()).empty()) << "no signed-in id, no bans";
        EXPECT_NE(p.name, "me");
    }
}

TEST(AdminPeopleOf, BannableOnlyWhereTheUserMayRemove) {
    ModelWorld w;
    Circle &mine = w.add('a', "Mine", true);
    Circle &theirs = w.add('b', "Theirs", false);
    Circle &done = w.add('c', "Done", true);
    const QString ann = idOfLetter('1');
    w.row(mine, ann, "Ann");
    w.row(theirs, ann, "Ann");
    w.row(done, ann, "Ann");
    // Ann is in three circles but bannable in one: the user has no edit right in Theirs, and Done
    // has banned her already.
    w.ban(done, ann);
    // The owner of another circle can't be removed anywhere.
    const QString theirOwner = theirs.manifest.ownerId();
    // Owning Theirs protects this person only there. In Mine it is an ordinary row, so Mine is
    // expected.
    w.row(mine, theirOwner, "Owner of theirs");
    w.row(theirs, theirOwner, "Owner of theirs");
    const auto people = peopleOf(w.circles, w.sources());
    for (const AdminPerson &p : people) {
        QStringList where;
        for (const Circle &c : p.bannable(w.sources()))
            where << c.manifest.name;
        if (p.id == ann)
            EXPECT_EQ(where, QStringList({"Mine"}));
        else
            EXPECT_EQ(where, QStringList({"Mine"})) << "removable where the user owns, not in its own circle";
    }
}

// The sources on a circles service follow its changes, and read nothing
// and take no step once it is gone.
TEST(AdminSourcesOf, FollowTheServiceAndOutliveIt) {
    // Held by pointer so that the test can destroy the service while the sources live on.
    auto circles = std::make_unique<quorvel::Circles>();
    const AdminSources s = adminSourcesOf(*circles);
    QObject listener;
    int heard = 0;
    s.follow(&listener, [&heard] { ++heard; });
    Q_EMIT circles->changed();
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(s.me()) << "no signer before the service starts";
    circles.reset();
    Circle c;
    c.seed = seedOf('a');
    EXPECT_TRUE(s.circles().empty());
    EXPECT_FALSE(s.canEdit(c));
    EXPECT_FALSE(s.can(c, CirclePerm::circle));
    EXPECT_TRUE(s.seenIn(c).empty());
    EXPECT_TRUE(s.people(c).empty());
    EXPECT_FALSE(s.me());
    EXPECT_TRUE(s.spaces().empty());
    EXPECT_FALSE(s.presentCount(c));
    EXPECT_FALSE(stelvane::testing::waitFor(s.kick(c, QString(32, 'b'))));
    EXPECT_FALSE(stelvane::testing::waitFor(s.remove(c, QString(32, 'b'), false)));
    s.follow(&listener, [&heard] { ++heard; }); // nothing left to follow
    EXPECT_EQ(heard, 1);
}

// The text is trimmed, loses one leading "@" and is compared without case, anywhere in the name
// but only at the start of the id. So " LEE " matches and "cd34" does not. "@" leaves nothing,
// which matches like a blank, while "@@ab" still holds an "@" and fails.
TEST(AdminPersonMatches, NameIdAndBlanks) {
    AdminPerson p{"ab12cd34ef", "Ann Lee", {}, {}};
    struct Case {
        const char *text;
        bool matches;
    } cases[] = {
        {"", true},      {"   ", true},  {"ann", true},  {" LEE ", true}, {"ab12", true},
        {"@ab12", true}, {"@", true},    {"cd34", false}, {"bob", false}, {"@@ab", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(personMatches(p, QString::fromUtf8(c.text)), c.matches) << c.text;
}

} // namespace
} // namespace stelvane::admin
