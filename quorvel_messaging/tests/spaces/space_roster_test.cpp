/*
 * Exercises a space's roster: who holds which role, what that role may do, when a signed roster is
 * trusted, and how roles and rosters are read from JSON. RosterOwner makes a fresh key pair per
 * test and signs admin grants as well as whole rosters. The trust test builds a chain of versions,
 * each made by next() on an earlier one and then signed, and checks them against the owner's
 * public key, whoever did the signing.
 */
#include "quorvel_messaging/spaces/roster.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;

struct RosterOwner {
    std::shared_ptr<KeysSigner> keys = std::make_shared<KeysSigner>(NetKeys::generate());
    QString key() const { return NetCrypto::hex(keys->publicKey()); }
    // The grant is the owner's signature, in hex, over a message built from the owner's key and
    // the person's id, so a grant for one person does not serve another.
    QString grantFor(const QString &person) const {
        return NetCrypto::hex(NetCrypto::sign(keys->keys(), Roster::grantMessage(key(), person)));
    }
    // Passing another signer in by makes a roster signed by someone other than the owner; null
    // means the owner signs.
    Roster signedRoster(const Roster &r, std::shared_ptr<KeysSigner> by = nullptr) const {
        auto s = by ? by : keys;
        // The callback holds its own shared_ptr to the signer, so the signer stays alive until the
        // awaited task has finished with it.
        return stelvane::testing::waitFor(
            r.signedBy(s->id(), s->publicKey(), [s](QByteArray b) { return s->sign(std::move(b)); }));
    }
};

// Made-up ids with no key pair behind them: enough for looking people up, but nobody can sign as
// them.
const QString kPersonA = QString(32, QLatin1Char('a'));
const QString kPersonB = QString(32, QLatin1Char('b'));

TEST(SpaceRoster, RolesAnswerByTheRules) {
    RosterOwner owner;
    Roster r = Roster::fresh(owner.key(), SpaceKind(SpaceKind::Voice));
    r.roles.clear(); // an empty list means the default roles
    EXPECT_EQ(r.roleOf(owner.keys->id()).id, "admin");
    EXPECT_EQ(r.roleOf(kPersonA).id, "member");
    r.assigned = {{kPersonA, "admin"}}; // without a grant: a newcomer
    EXPECT_EQ(r.roleOf(kPersonA).id, "member");
    // The assignment and the grant are both needed: with the same assignment alone the person was
    // still a member.
    r.adminGrants = {{kPersonA, owner.grantFor(kPersonA)}};
    EXPECT_EQ(r.roleOf(kPersonA).id, "admin");
    // A role id that no role carries falls back to member instead of giving an empty role.
    r.assigned[kPersonB] = "nope";
    EXPECT_EQ(r.roleOf(kPersonB).id, "member");

    r.muted = {kPersonB};
    r.banned = {owner.keys->id()};
    // Muting takes away speaking and leaves writing; the ban further down takes away chat as well.
    EXPECT_FALSE(r.can(kPersonB, Perm::speak));
    EXPECT_TRUE(r.can(kPersonB, Perm::chat));
    EXPECT_TRUE(r.can(kPersonB, Perm::comment)); // through chat
    EXPECT_TRUE(r.can(owner.keys->id(), Perm::ban)); // the owner, even listed as banned
    r.banned = {kPersonB};
    EXPECT_FALSE(r.can(kPersonB, Perm::chat));

    // Ranking is strict, so nobody outranks themselves, and the owner stands above a granted admin
    // even though both answer to the role "admin".
    EXPECT_FALSE(r.outranks(kPersonA, kPersonA));
    EXPECT_FALSE(r.outranks(kPersonA, owner.keys->id()));
    EXPECT_TRUE(r.outranks(owner.keys->id(), kPersonA));
    EXPECT_TRUE(r.outranks(kPersonA, kPersonB));
    EXPECT_FALSE(r.outranks(kPersonB, QString(32, QLatin1Char('c')))); // equal ranks

    // With no owner key there is nobody to grant management, yet ordinary members can still
    // invite.
    Roster ownerless = Roster::fresh({}, SpaceKind(SpaceKind::Files));
    EXPECT_FALSE(ownerless.canManage(kPersonA));
    EXPECT_TRUE(ownerless.can(kPersonA, Perm::invite));
    EXPECT_FALSE(ownerless.can(kPersonA, Perm::uploadFiles)); // the default member of a voice space
}

TEST(SpaceRoster, TrustNeedsTheOwnerOrAGrantedAdmin) {
    RosterOwner owner;
    const Roster base = Roster::fresh(owner.key(), SpaceKind(SpaceKind::Text));
    const Roster v1 = owner.signedRoster(base.next({}));
    EXPECT_TRUE(v1.trustedFor(owner.key()));
    // An empty owner key trusts nothing, not even a roster with a good signature.
    EXPECT_FALSE(v1.trustedFor({}));

    auto admin = std::make_shared<KeysSigner>(NetKeys::generate());
    Roster::Changes grant;
    grant.assigned = std::map<QString, QString>{{admin->id(), "admin"}};
    grant.adminGrants = std::map<QString, QString>{{admin->id(), owner.grantFor(admin->id())}};
    const Roster v2 = owner.signedRoster(v1.next(grant));
    ASSERT_TRUE(v2.trustedFor(owner.key()));
    // The admin signs this version, but it is checked against the owner's key: the owner's grant
    // links the two.
    EXPECT_TRUE(owner.signedRoster(v2.next({}), admin).trustedFor(owner.key()));

    // an admin's own "grant" for a second admin is not the owner's
    auto second = std::make_shared<KeysSigner>(NetKeys::generate());
    Roster::Changes forged;
    forged.assigned = std::map<QString, QString>{{admin->id(), "admin"}, {second->id(), "admin"}};
    // Starting from v2's grants keeps the first admin's valid one, so the second admin's grant is
    // the one bad part of this version.
    auto grants = v2.adminGrants;
    grants[second->id()] = NetCrypto::hex(NetCrypto::sign(admin->keys(), Roster::grantMessage(owner.key(), second->id())));
    forged.adminGrants = grants;
    EXPECT_FALSE(owner.signedRoster(v2.next(forged), admin).trustedFor(owner.key()));

    // The owner's own good signature is not enough: a roster that bans the owner, or that makes
    // newcomers admins, is refused for what it says.
    Roster::Changes banOwner;
    banOwner.banned = std::set<QString>{owner.keys->id()};
    EXPECT_FALSE(owner.signedRoster(v1.next(banOwner)).trustedFor(owner.key()));
    Roster::Changes adminNewcomers;
    adminNewcomers.newcomer = QStringLiteral("admin");
    EXPECT_FALSE(owner.signedRoster(v1.next(adminNewcomers)).trustedFor(owner.key()));

    // the JSON round trip keeps the signature good
    const auto back = Roster::fromJson(stelvane::parseJson(stelvane::dumpJson(v2.toJson())).value());
    // v2 is the version sent through JSON because it carries an assignment and a grant, which must
    // survive for the signature to hold.
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->trustedFor(owner.key()));
}

TEST(SpaceRoster, ReadsRolesAndRostersStrictlyButKeepsUnknownParts) {
    // The unknown key x is kept, the null is dropped, the doubled "speak" counts once, the unknown
    // "spin" goes to otherPerms and the colour becomes lower case.
    const Json role{{"x", 1}, {"gone", nullptr}, {"id", "dj"}, {"n", "DJ"}, {"p", {"speak", "spin", "speak"}},
                    {"r", 15}, {"c", "#AABBCC"}};
    const auto r = Role::fromJson(role);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->perms, (perms::Set{Perm::speak}));
    EXPECT_EQ(r->otherPerms, QStringList{"spin"});
    EXPECT_EQ(r->color, QStringLiteral("#aabbcc"));
    EXPECT_EQ(stelvane::dumpJson(r->toJson()),
              "{\"x\":1,\"id\":\"dj\",\"n\":\"DJ\",\"p\":[\"speak\",\"spin\"],\"r\":15,\"c\":\"#aabbcc\"}");
    // A rank given as a string refuses the whole role; it is not converted.
    EXPECT_FALSE(Role::fromJson(Json{{"id", "x"}, {"n", "X"}, {"p", Json::array()}, {"r", "1"}}));

    EXPECT_FALSE(Roster::fromJson(Json{{"o", ""}, {"v", 1}, {"b", "x"}}));
    EXPECT_FALSE(Roster::fromJson(Json{{"o", ""}, {"v", 1}, {"by", 3}}));
    // A newcomer role of the wrong type is forgiven and reads as member, while the wrong types in
    // b and by above refuse the whole roster.
    const auto plain = Roster::fromJson(Json{{"o", ""}, {"v", 1}, {"n", 3}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->newcomer, "member");
    EXPECT_TRUE(plain->roles.empty());
}

TEST(SpaceRoster, PermissionsPrintWithTheirKind) {
    for (Perm p : perms::all())
        EXPECT_EQ(toString(p), QStringLiteral("Perm.") + perms::nameOf(p));
    // The loop builds its expected text from nameOf itself, so one name is also pinned as a
    // literal.
    EXPECT_EQ(toString(Perm::manageMessages), QStringLiteral("Perm.manageMessages"));
}

TEST(SpaceRoster, DefaultRolesFollowTheKind) {
    const auto files = Role::defaultsFor(SpaceKind(SpaceKind::Files));
    // The roles below are read by position, so the test stops here if the list has another length
    // instead of indexing past its end.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(files[0].perms.count(Perm::manageFiles));
    EXPECT_FALSE(files[0].perms.count(Perm::comment)); // tidied away by chat
    EXPECT_TRUE(files[2].perms.count(Perm::uploadFiles));
    EXPECT_FALSE(files[2].perms.count(Perm::manageFiles));
    EXPECT_FALSE(Role::defaultsFor(SpaceKind(SpaceKind::Voice))[1].perms.count(Perm::uploadFiles));
}

} // namespace
} // namespace quorvel
