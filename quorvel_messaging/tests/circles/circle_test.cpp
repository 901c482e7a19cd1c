// The circle record, its manifest, spaces, roles and permissions.

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/net/account_moves.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {

// A user with fresh keys. Two names for the same user are in play: key() is the public key in hex,
// which a manifest carries as its owner, and id() is what grants, roles, kicks and bans are listed
// under. Mixing them up makes a lookup miss.
struct Account {
    std::shared_ptr<KeysSigner> signer = std::make_shared<KeysSigner>(NetKeys::generate());
    QString id() const { return signer->id(); }
    QString key() const { return NetCrypto::hex(signer->publicKey()); }
    CircleManifest sign(const CircleManifest &m) const {
        // The callback holds its own share of the signer, so the keys live as long as the signing
        // needs them. The manifest passed in stays as it was; the signed one is returned.
        auto s = signer;
        return waitFor(m.signedBy(id(), signer->publicKey(), [s](QByteArray b) { return s->sign(b); }));
    }
    // The signed message names both the owner key and the receiving id, so a grant cannot be
    // carried over to another circle owner or another member.
    QString grant(const QString &ownerKey, const QString &to) const {
        return NetCrypto::hex(NetCrypto::sign(signer->keys(), CircleManifest::grantMessage(ownerKey, to)));
    }
    // Signs the list of grants as a whole together with its version, in addition to the signature
    // each grant has of its own.
    QString grants(const QString &ownerKey, qint64 gv, const std::map<QString, QString> &g) const {
        return NetCrypto::hex(NetCrypto::sign(signer->keys(), CircleManifest::grantsMessage(ownerKey, gv, g)));
    }
};

// The form a manifest has on the wire. The body travels as text and not as a nested object,
// because the signature is made over that exact text. Without a signer given, the manifest is
// unsigned.
Json wire(const QString &body, Json by = nullptr) { return Json{{"b", body.toStdString()}, {"by", by}, {"k", nullptr}, {"s", nullptr}}; }

const QString kSeed = QString(64, u'a');

} // namespace

TEST(CircleRecord, HueOfSeedExamples) {
    // The hue is worked out from the seed alone, so every device shows the same one without being
    // told. The last example shows that a text too short to be a seed still gets a hue.
    EXPECT_EQ(Circle::hueOfSeed(QString(64, u'0')), "amber");
    EXPECT_EQ(Circle::hueOfSeed(QString(64, u'f')), "blue");
    EXPECT_EQ(Circle::hueOfSeed(QStringLiteral("0123456789abcdef").repeated(4)), "rose");
    EXPECT_EQ(Circle::hueOfSeed(QStringLiteral("abc")), "orange");
}

TEST(CircleRecord, LinkWritesAndReadsNames) {
    Account owner;
    for (const auto &[name, part] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Tea club"), QStringLiteral("VGVhIGNsdWI")},
             {QStringLiteral("Café ☕"), QStringLiteral("Q2Fmw6kg4piV")}}) {
        Circle c;
        c.seed = kSeed;
        c.owner = owner.key();
        c.manifest = CircleManifest::make({.name = name, .owner = owner.key(), .version = 1});
        const QString link = c.link();
        // The name part is the UTF-8 text in base64 without padding: "Tea club" is 8 bytes and
        // gives 11 characters where the padded form has 12. The second name checks that letters
        // outside ASCII are counted in bytes.
        EXPECT_EQ(link, QStringLiteral("https://quorvel.net/join/#c.") + kSeed + u'.' + part + u'.' + owner.key());
        // A relay named after an @ at the end does not disturb the reading; the owner key is still
        // read whole.
        auto back = Circle::fromLink(link + QStringLiteral("@relay.example.org"));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->manifest.name, name);
        EXPECT_EQ(back->owner, owner.key());
        EXPECT_FALSE(back->manifest.isSigned());
        EXPECT_EQ(back->manifest.hue, Circle::hueOfSeed(kSeed));
    }
}

TEST(CircleRecord, ReadingLinks) {
    // A compressed public key in hex: the prefix 02 and 64 lower-case digits. The rows below vary
    // the prefix and the letter case to show that both are checked.
    const QString key = QStringLiteral("02") + QString(64, u'b');
    struct Case {
        QString text;
        bool reads;
        QString name;
        QString owner;
    };
    // An empty name part reads as "Circle" and a missing key as no owner, but a part that is there
    // and malformed refuses the whole link. It is not passed over as if it were absent.
    const std::vector<Case> cases{
        {"c." + kSeed, true, "Circle", ""},
        {"c." + kSeed + ".." + key, true, "Circle", key},
        {"c." + kSeed.toUpper(), false, "", ""},
        {"c." + kSeed + "..04" + QString(64, u'b'), false, "", ""},
        {"c." + kSeed + "..02" + QString(64, u'B'), false, "", ""},
        {"c." + kSeed + ".!!!", false, "", ""},
        {"c." + kSeed + ".@@@", false, "", ""},
        {"https://quorvel.net/join/#c." + kSeed + ".%%", false, "", ""},
        // Seed and key without a name part: the key's hex is the name part.
        {"c." + kSeed + "." + key, true, "", ""},
        // A whole match: a line end after the seed or the key is no link.
        {"c." + kSeed + "\n", false, "", ""},
        {"c." + kSeed + ".." + key + "\n", false, "", ""},
    };
    for (const Case &c : cases) {
        auto circle = Circle::fromLink(c.text);
        EXPECT_EQ(bool(circle), c.reads) << c.text.toStdString();
        // A refused link gives no circle to look into, and a row expected to fail has no further
        // values to compare.
        if (!circle || !c.reads)
            continue;
        // An empty name in the table means that the name is not compared. It serves the row in
        // which the key's hex is read as the name part.
        if (!c.name.isEmpty()) {
            EXPECT_EQ(circle->manifest.name, c.name) << c.text.toStdString();
        }
        EXPECT_EQ(circle->owner, c.owner) << c.text.toStdString();
    }
}

TEST(CircleRecord, JsonForm) {
    Account owner;
    Circle c;
    c.seed = kSeed;
    c.owner = owner.key();
    c.manifest = CircleManifest::make({.name = QStringLiteral("A"), .owner = owner.key()});
    // The flag is written only when it is set, so a circle that is not the user's own has no such
    // key at all.
    EXPECT_FALSE(c.toJson().contains("mine"));
    Json j = c.toJson();
    // Only the number 1 counts as set. The JSON value true is another type and reads as not set,
    // without refusing the record.
    j["mine"] = true;
    EXPECT_FALSE(Circle::fromJson(j)->mine);
    j["mine"] = 1;
    EXPECT_TRUE(Circle::fromJson(j)->mine);
    j["s"] = kSeed.toUpper().toStdString();
    EXPECT_FALSE(Circle::fromJson(j));
    // A final line end is refused here as in links; a pattern ending in $ would commonly let it
    // through.
    j["s"] = (kSeed + u'\n').toStdString();
    EXPECT_FALSE(Circle::fromJson(j));
    // An owner key that is no key reads as "", which the manifest does not share.
    j = c.toJson();
    j["o"] = "04" + std::string(64, 'b');
    EXPECT_FALSE(Circle::fromJson(j));
}

TEST(CircleManifestReading, Table) {
    // Left without its closing brace so that the padding can be added below.
    const QString base = R"({"o":"","v":1,"n":"X")";
    struct Case {
        Json value;
        bool reads;
    };
    // The padding key and its quotes take 8 characters and the closing quote and brace 2, which is
    // the 10 subtracted. The text therefore comes to exactly 60000 characters, the largest that is
    // read, and the next one to 60001.
    const QString big = base + R"(,"pad":")" + QString(60000 - base.size() - 10, u'x') + R"("})";
    const QString tooBig = base + R"(,"pad":")" + QString(60001 - base.size() - 10, u'x') + R"("})";
    // Checks the arithmetic above. If the base text changed and the sizes slipped, the two limit
    // cases would no longer stand on either side of the limit.
    ASSERT_EQ(big.size(), 60000);
    ASSERT_EQ(tooBig.size(), 60001);
    // The version must be a whole number: 1.0 is refused, and so is 9007199254740992, which is 2
    // to the 53rd, one past the largest integer that a double holds without ambiguity. A grants
    // version of the wrong type is passed over, while a negative one refuses the manifest. A
    // missing owner key is refused though an empty one is not.
    const std::vector<Case> cases{
        {wire(big), true},
        {wire(tooBig), false},
        {wire(R"({"o":"","v":1.0,"n":"X"})"), false},
        {wire(R"({"o":"","v":9007199254740992,"n":"X"})"), false},
        {wire(R"({"o":"","v":1,"n":"X","gv":"3"})"), true},
        {wire(R"({"o":"","v":1,"n":"X","gv":-1})"), false},
        {wire(R"({"o":"","v":1,"n":"X"})", 5), false},
        {wire(R"({"o":"","v":1,"n":"X"})", nullptr), true},
        {wire(R"([1])"), false},
        {wire(R"({"v":1,"n":"X"})"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bool(CircleManifest::fromJson(c.value)), c.reads) << c.value.dump().substr(0, 80);
    // One body with several faults that are mended and not refused: a blank name becomes "Circle",
    // the hue is not taken from the body, a grants version given as text counts as 0, and of two
    // spaces with the same seed the first stays.
    auto m = CircleManifest::fromJson(wire(R"({"o":"","v":1,"n":"  ","h":"teal","gv":"3","sp":[)"
                                           R"({"s":")" + kSeed + R"(","n":"One"},{"s":")" + kSeed + R"(","n":"Two"}]})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "Circle");
    EXPECT_EQ(m->hue, "indigo");
    EXPECT_EQ(m->grantsVersion, 0);
    ASSERT_EQ(m->spaces.size(), 1u);
    EXPECT_EQ(m->spaces[0].name, "One");
}

TEST(CircleManifestSigning, TrustGrantsAndNext) {
    Account owner, admin, other;
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("Tea"), .owner = owner.key(), .version = 1,
                                             .hue = QStringLiteral("teal")});
    const CircleManifest s = owner.sign(m);
    // Trust is always asked for a given owner key. The same signed manifest is good for its
    // owner's key and not for another's, nor when no key is known.
    EXPECT_TRUE(s.trustedFor(owner.key()));
    EXPECT_FALSE(s.trustedFor(admin.key()));
    EXPECT_FALSE(s.trustedFor(QString()));
    // Read back from the wire: the body text as signed, the hue dropped.
    auto back = CircleManifest::fromJson(s.toJson());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->trustedFor(owner.key()));
    EXPECT_EQ(back->hue, "indigo");
    // The raw text must come back unchanged, since it is what the signature covers. Writing the
    // body anew from the parsed fields could order or space it differently and break the
    // signature.
    EXPECT_EQ(back->raw, s.raw);
    CircleManifest tampered = *back;
    // Changes the text only and leaves the parsed fields alone. The check must therefore go over
    // the raw text and not over the fields.
    tampered.raw.replace("Tea", "Tee");
    EXPECT_FALSE(tampered.trustedFor(owner.key()));

    // A grant made under another owner key does not count.
    CircleManifest g = m.next({.adminGrants = std::map<QString, QString>{{admin.id(), other.grant(other.key(), admin.id())}}});
    // The admin's id is in the list, but the grant was signed by someone else for their own key.
    // Being listed is not enough; the signature must hold for this manifest's owner.
    EXPECT_FALSE(g.canSign(admin.id()));
    g = m.next({.adminGrants = std::map<QString, QString>{{admin.id(), owner.grant(owner.key(), admin.id())}}});
    EXPECT_TRUE(g.canSign(admin.id()));
    // With a grants version, the list must carry its own signature.
    CircleManifest v3 = g.next({.grantsVersion = 3});
    // The grants themselves are unchanged and still good one by one, yet they stop counting once a
    // version is set without a signature over the list.
    EXPECT_FALSE(v3.canSign(admin.id()));
    // Signed over the same version and the same list that the manifest carries; a difference in
    // either would make the signature fail.
    v3 = g.next({.grantsVersion = 3, .grantsSig = owner.grants(owner.key(), 3, g.adminGrants)});
    EXPECT_TRUE(v3.canSign(admin.id()));
    // A list signature passed without a grants version is not taken, so an ordinary change cannot
    // overwrite the one in place by accident.
    EXPECT_EQ(v3.next({.grantsSig = QStringLiteral("00")}).grantsSig, v3.grantsSig);
    // A restart begins the count at 1 again, where next() otherwise goes on from the version
    // before.
    EXPECT_EQ(v3.next({.restart = true}).version, 1);

    CircleManifest none = CircleManifest::make({.name = QStringLiteral("X"), .owner = QString()});
    // Without an owner there is no id to derive, and therefore nobody who may sign.
    EXPECT_EQ(none.ownerId(), QString());
    EXPECT_FALSE(none.canSign(owner.id()));
}

TEST(CircleManifestSigning, FitsAPacketCountsBytes) {
    // This sign is one UTF-16 unit but three bytes in UTF-8, so 19,990 of them come to 59,970
    // bytes before the rest of the body is added. A check on the number of characters would let
    // the manifest through.
    CircleManifest m = CircleManifest::make({.name = QString(19990, QChar(0x2615)), .owner = QString()});
    EXPECT_LT(m.raw.size(), 60000);
    EXPECT_FALSE(m.fitsAPacket());
    EXPECT_TRUE(CircleManifest::make({.name = QStringLiteral("x"), .owner = QString()}).fitsAPacket());
}

TEST(CirclePermissions, EveryoneRolesAndAdmins) {
    Account owner, admin, plain;
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("T"), .owner = owner.key(), .version = 1});
    m = m.next({.adminGrants = std::map<QString, QString>{{admin.id(), owner.grant(owner.key(), admin.id())}}});
    // What a plain member may do while the manifest says nothing about everyone.
    const CirclePerms defaults{CirclePerm::invite, CirclePerm::write, CirclePerm::voice, CirclePerm::files, CirclePerm::claude};
    EXPECT_EQ(m.permsOf(plain.id()), defaults);
    EXPECT_EQ(m.permsOf(admin.id()), CirclePerms::all());
    EXPECT_EQ(m.permsOf(owner.id()), CirclePerms::all());
    Json extra = m.extra;
    // An empty list is a statement of its own: everyone may do nothing. Only a missing "re" brings
    // back the defaults.
    extra["re"] = Json::array();
    EXPECT_TRUE(m.next({.extra = extra}).permsOf(plain.id()).empty());

    CircleRole writer = CircleRole::make(QStringLiteral("Writers"), QStringLiteral("mint"));
    // One ordinary permission and one for admins in the same role, given below to an admin and to
    // a plain member, so that the difference in what each gets out of it shows.
    writer.perms = {CirclePerm::write, CirclePerm::roles};
    CircleManifest r = m.next({.extra = m.withRoles({.roles = std::vector<CircleRole>{writer},
                                                     .assignments = std::map<QString, QStringList>{
                                                         {admin.id(), {writer.id}}, {plain.id(), {writer.id}}}})});
    // Roles never give a plain member the admin permissions.
    EXPECT_FALSE(r.permsOf(plain.id()).has(CirclePerm::roles));
    EXPECT_FALSE(r.mayManageRole(plain.id(), QStringLiteral("new")));
    // An admin with a role has everyone's and the role's permissions.
    EXPECT_EQ(r.permsOf(admin.id()), defaults | CirclePerms{CirclePerm::roles});
    // The right to sign comes from the grant and is not narrowed by holding a role.
    EXPECT_TRUE(r.canSign(admin.id()));
    // A lower number ranks higher: the owner stands before all roles, a member with a role has the
    // role's place in the list, here 0, and someone without a role comes after the last one, here
    // 1.
    EXPECT_EQ(r.rankOf(owner.id()), -2);
    EXPECT_EQ(r.rankOf(admin.id()), 0);
    EXPECT_EQ(r.rankOf(QString(32, u'9')), 1);
}

TEST(CirclePermissions, RolesAreReadWithinBounds) {
    // The first entry has no name and cannot be read. With 30 good ones behind it there are 31,
    // and only the first 30 are looked at, so 29 roles come out. The bound counts entries as
    // listed, not roles as read.
    Json ro = Json::array();
    ro.push_back(Json{{"id", "bad"}});
    for (int i = 0; i < 30; ++i)
        ro.push_back(Json{{"id", "r" + std::to_string(i)}, {"n", "R"}, {"h", "teal"}, {"p", {"w", "x"}}});
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("T"), .owner = QString(), .extra = Json{{"ro", ro}}});
    EXPECT_EQ(m.roles().size(), 29u);
    // A hue that roles do not know becomes blue, and the unknown permission letter x is dropped
    // while w is kept. Neither refuses the role.
    EXPECT_EQ(m.roles()[0].hue, "blue");
    EXPECT_EQ(m.roles()[0].perms, CirclePerms{CirclePerm::write});
    ro.erase(ro.begin());
    // Now 31 good entries stand in the list, so the bound itself shows: the last one is left out.
    ro.push_back(Json{{"id", "r30"}, {"n", "R"}});
    m = CircleManifest::make({.name = QStringLiteral("T"), .owner = QString(), .extra = Json{{"ro", ro}}});
    EXPECT_EQ(m.roles().size(), 30u);
    EXPECT_FALSE(CircleRole::fromJson(Json{{"id", "x"}, {"n", std::string(41, 'n')}}));
    // The length is measured after trimming: 43 characters with the spaces, 40 without them.
    EXPECT_TRUE(CircleRole::fromJson(Json{{"id", "x"}, {"n", "  " + std::string(40, 'n') + " "}}));
}

TEST(CirclePermissions, OverridesInSpaces) {
    Account owner, member;
    // A text space and a voice space for admins only, to show that a permission works differently
    // by the kind of space.
    CircleSpace text = CircleSpace::make(QStringLiteral("General"), 0, SpaceKind(SpaceKind::Text));
    CircleSpace voice = CircleSpace::make(QStringLiteral("Lounge"), 1, SpaceKind(SpaceKind::Voice), std::nullopt,
                                          Json{{"adm", true}});
    CircleRole helper = CircleRole::make(QStringLiteral("Helpers"), QStringLiteral("none"));
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("T"), .owner = owner.key(), .spaces = {text, voice}});
    m = m.next({.extra = m.withRoles({.roles = std::vector<CircleRole>{helper},
                                      .assignments = std::map<QString, QStringList>{{member.id(), {helper.id}}}})});
    // Letters before the slash allow and those after it deny. Here w stands on both sides and the
    // deny wins, so only voice stays allowed. Text without a slash is no override.
    EXPECT_EQ(CircleOverride::fromWire(Json("wv/w")).allow, CirclePerms{CirclePerm::voice});
    EXPECT_EQ(CircleOverride::fromWire(Json("wv/w")).deny, CirclePerms{CirclePerm::write});
    EXPECT_TRUE(CircleOverride::fromWire(Json("wv")).isEmpty());

    std::map<QString, std::map<QString, CircleOverride>> po;
    // The key "@" stands for everyone; other keys are role ids.
    po[text.id]["@"] = CircleOverride::fromWire(Json("/wv"));
    CircleManifest o = m.next({.extra = m.withOverrides(po)});
    EXPECT_FALSE(o.permsIn(member.id(), text.id).has(CirclePerm::write));
    // A deny of voice is outside a text space's scope.
    EXPECT_TRUE(o.permsIn(member.id(), text.id).has(CirclePerm::voice));
    // The deny for everyone is still in place. The role's allow wins over it for a member who
    // holds the role.
    po[text.id][helper.id] = CircleOverride::fromWire(Json("w/"));
    o = m.next({.extra = m.withOverrides(po)});
    EXPECT_TRUE(o.permsIn(member.id(), text.id).has(CirclePerm::write));
    // The deny for everyone does not reach the owner.
    EXPECT_TRUE(o.permsIn(owner.id(), text.id).has(CirclePerm::write));
    // Admins-only voice: members keep writing but do not talk.
    EXPECT_FALSE(m.permsIn(member.id(), voice.id).has(CirclePerm::voice));
    EXPECT_TRUE(m.permsIn(member.id(), voice.id).has(CirclePerm::write));
    EXPECT_TRUE(m.permsIn(owner.id(), voice.id).has(CirclePerm::voice));
    // Overrides of a space that is gone stay until the next write.
    po[QString(64, u'c')]["@"] = CircleOverride::fromWire(Json("/w"));
    CircleManifest stale = m;
    // Written straight into the settings, since withOverrides() would not put it there: it leaves
    // out spaces that the manifest does not have.
    stale.extra["po"][QString(64, u'c').toStdString()] = Json{{"@", "/w"}};
    EXPECT_EQ(stale.overrides().count(QString(64, u'c')), 1u);
    // The map handed in still names the space that is gone, and the written form drops it all the
    // same.
    EXPECT_FALSE(stale.withOverrides(po).at("po").contains(QString(64, u'c').toStdString()));
}

TEST(CirclePermissions, OrderingAndRemoving) {
    Account owner, admin, other, plain;
    CircleRole a = CircleRole::make(QStringLiteral("A"), QStringLiteral("blue"));
    CircleRole b = CircleRole::make(QStringLiteral("B"), QStringLiteral("blue"));
    CircleRole c = CircleRole::make(QStringLiteral("C"), QStringLiteral("blue"));
    // Only the first role may manage roles, and the admin below holds it. Their own place is
    // therefore 0, and roles after it are theirs to arrange.
    a.perms = {CirclePerm::roles};
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("T"), .owner = owner.key()});
    m = m.next({.adminGrants = std::map<QString, QString>{{admin.id(), owner.grant(owner.key(), admin.id())},
                                                         {other.id(), owner.grant(owner.key(), other.id())}}});
    m = m.next({.extra = m.withRoles({.roles = std::vector<CircleRole>{a, b, c},
                                      .assignments = std::map<QString, QStringList>{{admin.id(), {a.id}}}})});
    // An order must name every role. Leaving one out is refused even to the owner, as it would not
    // say where that role goes.
    EXPECT_FALSE(m.mayOrder(owner.id(), {a.id, b.id}));
    EXPECT_TRUE(m.mayOrder(owner.id(), {c.id, b.id, a.id}));
    // Swaps the two roles below the admin's own, which is allowed; the next line would lift one of
    // them above it, which is not.
    EXPECT_TRUE(m.mayOrder(admin.id(), {a.id, c.id, b.id}));
    EXPECT_FALSE(m.mayOrder(admin.id(), {b.id, a.id, c.id}));
    // An admin may remove plain members, but neither themselves nor the owner nor another admin.
    // Only the owner may remove an admin.
    EXPECT_FALSE(m.mayRemove(admin.id(), admin.id()));
    EXPECT_FALSE(m.mayRemove(admin.id(), owner.id()));
    EXPECT_FALSE(m.mayRemove(admin.id(), other.id()));
    EXPECT_TRUE(m.mayRemove(admin.id(), plain.id()));
    EXPECT_TRUE(m.mayRemove(owner.id(), other.id()));
    EXPECT_FALSE(m.mayRemove(plain.id(), admin.id()));
}

// A manifest signed by an admin is taken only when the change is one an
// admin may make.
TEST(CircleManifestFollows, AdminChangesAreCheckedOnReceipt) {
    Account owner, admin, other, plain;
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("T"), .owner = owner.key(), .version = 1});
    // The starting point has to be signed by the owner, as follows() weighs each later manifest
    // against it. Two admins are granted so that one can try to act on the other.
    m = owner.sign(m.next({.adminGrants = std::map<QString, QString>{{admin.id(), owner.grant(owner.key(), admin.id())},
                                                                    {other.id(), owner.grant(owner.key(), other.id())}}}));
    // Each attempt is a proper next version with a proper signature by an admin. If one is
    // refused, the reason is what it changes and not how it is made.
    auto byAdmin = [&](const Json &extra) { return admin.sign(m.next({.extra = extra})); };
    EXPECT_TRUE(byAdmin(m.withRemoved(plain.id(), false)).follows(m, owner.key()));
    EXPECT_TRUE(byAdmin(m.withKicked(plain.id(), 5)).follows(m, owner.key()));
    // Same changes as the two accepted above, now aimed at another admin. The receiving side
    // applies the removal rules itself and does not rely on the sender having kept to them.
    EXPECT_FALSE(byAdmin(m.withRemoved(other.id(), false)).follows(m, owner.key()));
    EXPECT_FALSE(byAdmin(m.withKicked(other.id(), 5)).follows(m, owner.key()));
    Json terms = m.extra;
    // An admin may not touch this entry, however well the manifest is signed.
    terms["pay"] = Json{{"p", "1"}};
    EXPECT_FALSE(byAdmin(terms).follows(m, owner.key()));
    CircleRole boss = CircleRole::make(QStringLiteral("Boss"), QStringLiteral("blue"));
    // Handing out a permission meant for admins is not an admin's to do; the same role with only
    // the write permission passes below.
    boss.perms = {CirclePerm::spaces};
    EXPECT_FALSE(byAdmin(m.withRoles({.roles = std::vector<CircleRole>{boss}})).follows(m, owner.key()));
    boss.perms = {CirclePerm::write};
    EXPECT_TRUE(byAdmin(m.withRoles({.roles = std::vector<CircleRole>{boss}})).follows(m, owner.key()));
    // The owner may do all of it; nobody may go back in version.
    EXPECT_TRUE(owner.sign(m.next({.extra = m.withRemoved(other.id(), false)})).follows(m, owner.key()));
    // A manifest does not follow itself, because the version has to rise. The same one arriving
    // twice is therefore not taken twice.
    EXPECT_FALSE(m.follows(m, owner.key()));
}

TEST(CircleSpaces, ReadingWritingAndOrder) {
    auto read = [](Json j) { return CircleSpace::fromJson(j); };
    const std::string id(64, 'd');
    // A kind this code does not know is treated as a text space, but its own word is kept and
    // written back, so that editing the circle here does not erase it. Setting a kind on purpose
    // replaces the word.
    auto foreign = read(Json{{"s", id}, {"n", "F"}, {"k", "stage"}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->kind, SpaceKind(SpaceKind::Text));
    EXPECT_EQ(foreign->toJson()["k"], "stage");
    EXPECT_EQ(foreign->copyWith({.kind = SpaceKind(SpaceKind::Files)}).toJson()["k"], "files");
    // Voice is the kind assumed when none is written, so it is left out.
    EXPECT_FALSE(read(Json{{"s", id}, {"n", "V"}, {"k", "voice"}})->toJson().contains("k"));
    // The admins-only mark counts for voice; on a text space it has no effect.
    EXPECT_FALSE(read(Json{{"s", id}, {"n", "T"}, {"k", "text"}, {"adm", true}})->adminsOnly());
    // A name that is too long is cut to 100 characters, while one with nothing in it refuses the
    // space.
    EXPECT_EQ(read(Json{{"s", id}, {"n", std::string(150, 'n')}})->name.size(), 100);
    EXPECT_FALSE(read(Json{{"s", id}, {"n", "   "}}));
    EXPECT_FALSE(read(Json{{"s", id + "\n"}, {"n", "N"}}));

    // Two spaces share the order 0, so the name settles which comes first. They are handed over in
    // another order to show that the list is sorted on reading.
    CircleSpace b = CircleSpace::make("b", 0), A = CircleSpace::make("A", 0), c = CircleSpace::make("c", 1, SpaceKind(SpaceKind::Text), QStringLiteral("Games"));
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("T"), .owner = QString(), .spaces = {c, b, A},
                                             .extra = Json{{"gp", {" ", "Talk", "Talk", 3}}}});
    QStringList names;
    for (const CircleSpace &s : m.ordered())
        names << s.name;
    EXPECT_EQ(names, QStringList({"A", "b", "c"}));
    // From the stored list the blank, the repeated and the non-text entry fall away. Then come the
    // sections that spaces name but the list does not, here "Games".
    EXPECT_EQ(m.groupings(), QStringList({"Talk", "Games"}));
}

TEST(CircleSettings, RemovedKickedPluginsAndTexts) {
    Account owner;
    // Settings with good and bad entries mixed. The owner's id among the removed ones is passed
    // over, so a circle cannot shut out its owner. Of the kicks only the whole number counts. A
    // banner or invite word over its length reads as none.
    CircleManifest m = CircleManifest::make(
        {.name = QStringLiteral("T"), .owner = owner.key(),
         .extra = Json{{"rm", {owner.id().toStdString(), "x"}},
                       {"kk", {{"a", 5}, {"b", "6"}, {"c", 7.5}}},
                       {"pl", {{"p", {{"x", 1}}}}},
                       {"bn", std::string(26001, 'b')},
                       {"iw", std::string(33, 'w')}}});
    EXPECT_EQ(m.removed(), QSet<QString>({"x"}));
    EXPECT_EQ(m.kicked().size(), 1u);
    // A plugin that is listed but not switched on is off, whereas one not listed has no answer,
    // which leaves the choice to the caller.
    EXPECT_EQ(m.pluginOn("p"), false);
    EXPECT_EQ(m.pluginOn("q"), std::nullopt);
    // Switching a plugin with no new settings keeps the ones it had.
    EXPECT_EQ(m.withPlugin("p", Json::object(), false)["pl"]["p"]["x"], 1);
    EXPECT_FALSE(m.banner());
    EXPECT_FALSE(m.inviteWord());
}

TEST(CircleOwnerMoves, ChainCarriesTheCircleToTheNewKey) {
    Account before, after;
    Circle c;
    c.seed = kSeed;
    c.owner = before.key();
    // Held at version 7, while the new owner's manifest below starts at 1. It is taken
    // nevertheless, because the versions of two owners are not compared with each other.
    c.manifest = before.sign(CircleManifest::make({.name = QStringLiteral("T"), .owner = before.key(), .version = 7}));
    const MoveStatement st = MoveStatement::make(before.signer->keys(), after.signer->keys(), 1'700'000'000'000LL);
    // A link has two parts: the account's statement that it moved to new keys, and the old key's
    // signature over this circle's seed with the new key. The first alone would fit any circle of
    // that account; the second ties it to one.
    auto linkFor = [&](const QString &seed) {
        return Json{{"mv", st.toJson()},
                    {"s", NetCrypto::hex(NetCrypto::sign(before.signer->keys(),
                                                         CircleManifest::ownerText(seed, after.signer->publicKey())))
                              .toStdString()}};
    };
    auto moved = [&](const Json &om) {
        // Signed by the new key and carrying the chain in its "om" entry, so whoever holds the old
        // owner key can check the way from one to the other.
        return after.sign(CircleManifest::make({.name = QStringLiteral("T"), .owner = after.key(), .version = 1,
                                                .extra = Json{{"om", om}}}));
    };
    const CircleManifest good = moved(linkFor(kSeed));
    EXPECT_TRUE(good.hasOwnerMove());
    ASSERT_TRUE(good.ownerMoves(kSeed));
    // The chain is counted from the key the reader holds: one step from the old key, none for a
    // reader already on the new one. With no key held there is no starting point and so no answer,
    // which differs from an empty chain.
    EXPECT_EQ(good.ownerChainFrom(before.key(), kSeed)->size(), 1u);
    EXPECT_EQ(good.ownerChainFrom(after.key(), kSeed)->size(), 0u);
    EXPECT_FALSE(good.ownerChainFrom(QString(), kSeed));
    auto taken = c.merged(good);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->owner, after.key());
    // A link signed for another circle does not carry this one.
    EXPECT_FALSE(c.merged(moved(linkFor(QString(64, u'b')))));
    // With an empty chain nothing links the new key to the held one, so a good signature by the
    // new key is not enough.
    EXPECT_FALSE(c.merged(moved(Json::array())));
}

TEST(CirclePermissions, ParsedIndexAgreesWithTheManifest) {
    Account owner, admin, a, b;
    CircleSpace text = CircleSpace::make(QStringLiteral("General"), 0, SpaceKind(SpaceKind::Text));
    CircleSpace voice = CircleSpace::make(QStringLiteral("Lounge"), 1, SpaceKind(SpaceKind::Voice), std::nullopt,
                                          Json{{"adm", true}});
    CircleRole r1 = CircleRole::make(QStringLiteral("One"), QStringLiteral("blue"));
    CircleRole r2 = CircleRole::make(QStringLiteral("Two"), QStringLiteral("blue"));
    // The two roles differ in what they allow, and member a holds both, listed against their order
    // in the manifest.
    r1.perms = {CirclePerm::files, CirclePerm::roles};
    CircleManifest m = CircleManifest::make({.name = QStringLiteral("T"), .owner = owner.key(), .spaces = {text, voice}});
    // Everyone is narrowed to write and voice, and b is on the removed list, so the comparison
    // also covers a member who has been put out.
    m = m.next({.adminGrants = std::map<QString, QString>{{admin.id(), owner.grant(owner.key(), admin.id())}},
                .extra = Json{{"re", {"w", "v"}}, {"rm", {b.id().toStdString()}}}});
    m = m.next({.extra = m.withRoles({.roles = std::vector<CircleRole>{r1, r2},
                                      .assignments = std::map<QString, QStringList>{{a.id(), {r2.id, r1.id}},
                                                                                    {admin.id(), {r2.id}}}})});
    std::map<QString, std::map<QString, CircleOverride>> po;
    // In the text space everyone is denied write while the second role allows it and denies files;
    // in the voice space the first role is denied voice. Several rules then meet in one member.
    po[text.id]["@"] = CircleOverride::fromWire(Json("/w"));
    po[text.id][r2.id] = CircleOverride::fromWire(Json("w/f"));
    po[voice.id][r1.id] = CircleOverride::fromWire(Json("/v"));
    m = m.next({.extra = m.withOverrides(po)});
    // Parsed once from the manifest and then asked many times. It is a second way to the same
    // answers, so a change to the rules has to be made in both places.
    const CirclePermsIndex index(m);
    // Besides the owner, an admin, a member with roles and a removed one, this asks for an unknown
    // id, an empty id and a space that does not exist, where two implementations are most likely
    // to part.
    for (const QString &id : {owner.id(), admin.id(), a.id(), b.id(), QString(32, u'e'), QString()})
        for (const QString &space : {text.id, voice.id, QString(64, u'f')}) {
            EXPECT_EQ(index.permsIn(id, space), m.permsIn(id, space)) << id.toStdString();
            EXPECT_EQ(index.permsOf(id), m.permsOf(id));
        }
}
