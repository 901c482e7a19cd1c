/*
 * Checks which signed rosters a space believes and whose files a role may remove. The fixture
 * makes a space owned by alice, builds roster text by hand, signs it, and hands it to `_rosterOf`
 * directly or inside a DELETE request. What the space learns from a roster (its version, hash and
 * admins) stays on the shared `space` object, so within a test each step depends on the ones
 * before it. The last test needs no server: it reads one roster and asks it directly who may
 * remove what.
 */
#include "quorvel_relay/files/files_roster.h"
#include "quorvel_relay/tests/files/files_fixture.h"

#include <openssl/bn.h>

namespace quorvel::relay::testing {
namespace {

// The accounts that rosterBytes gives roles to. mallory gets none and only signs a false grant.
struct RosterPeople {
    TestKey carol; // moderator
    TestKey dave;  // moderator
    TestKey erin;  // admin
    TestKey mallory;
};

class FilesRosters : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        startFiles();
        // Must be set before makeSpace, whose body names the owner by this key, and spaceOf can
        // find the space only once it has been made.
        ownerHex = alice.publicKey().toHex();
        ASSERT_EQ(makeSpace(alice, "{\"owner\":\"" + ownerHex + "\"}"), 201);
        space = files->spaceOf(spaceId);
    }

    // Signatures differ each time they are made: each grant is made once.
    QByteArray grantFor(const TestKey &person)
    {
        // The reference adds an empty entry for a new account, and the signature is then stored
        // through it. Later calls give the same bytes, which lets BadRostersAreNotBelieved find
        // the grant inside a finished roster and replace it.
        QByteArray &grant = grants[person.account()];
        if (grant.isEmpty())
            grant = alice.sign("quorvel-hangout admin|" + ownerHex + '|' + person.account().toLatin1()).toHex();
        return grant;
    }

    // The roster bytes with the usual roles; `extra` goes into the object.
    QByteArray rosterBytes(qint64 version, const TestKey &signer, const QByteArray &extra = {})
    {
        // Only erin is an admin here, so hers is the only account that needs a grant under "g".
        QByteArray assigned = "\"" + p.carol.account().toLatin1() + "\":\"moderator\",\"" + p.dave.account().toLatin1()
                            + "\":\"moderator\",\"" + p.erin.account().toLatin1() + "\":\"admin\"";
        // The words before the first brace are signed and hashed along with the JSON. `extra`
        // lands just before the closing brace, so it has to begin with its own comma.
        return "quorvel-hangout roster|{\"o\":\"" + ownerHex + "\",\"v\":" + QByteArray::number(version)
             + ",\"roles\":[{\"id\":\"admin\",\"r\":30,\"p\":[\"manageFiles\"]},{\"id\":\"moderator\",\"r\":20,\"p\":"
               "[\"manageFiles\"]},{\"id\":\"member\",\"r\":10,\"p\":[]}],\"a\":{"
             + assigned + "},\"g\":{\"" + p.erin.account().toLatin1() + "\":\"" + grantFor(p.erin) + "\"},\"by\":\""
             + signer.account().toLatin1() + "\",\"k\":\"" + signer.publicKey().toHex() + "\"" + extra + "}";
    }

    stelvane::Json given(const QByteArray &bytes, const QByteArray &sig) const
    {
        // The roster travels as base64 of its exact bytes, because the signature covers those
        // bytes and not the parsed JSON.
        return stelvane::Json{{"r", bytes.toBase64().toStdString()}, {"s", sig.toHex().toStdString()}};
    }

    // Signs with `signer`, which should be the person named in the roster's "by", and waits for
    // the asynchronous answer.
    Files::RosterOutcome check(const QByteArray &bytes, const TestKey &signer)
    {
        return stelvane::testing::waitFor(files->_rosterOf(space, given(bytes, signer.sign(bytes)), "8.8.8.8"));
    }

    QByteArray ownerHex;
    QHash<QString, QByteArray> grants;
    FilesSpacePtr space;
    RosterPeople p;
};

// carol is a moderator of rank 20. She may remove the file of bob, who has no role, but not that
// of dave, who has the same rank, nor the owner's.
TEST_F(FilesRosters, ModeratorsRemoveFilesOfLowerRanksOnly)
{
    const QString bobs = addFile(bob, 16);
    const QString daves = addFile(p.dave, 16);
    const QString alices = addFile(alice, 16);
    const QByteArray bytes = rosterBytes(1, alice);
    const QByteArray body = "{\"roster\":" + stelvane::dumpJson(given(bytes, alice.sign(bytes))) + "}";
    auto remove = [&](const QString &id) {
        return send({"DELETE", spacePath() + "/blobs/" + id.toLatin1(), body, &p.carol, {}, ++shift});
    };
    const auto refused = remove(daves);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errOf(refused), "This space's roles don't let you remove that file.");
    EXPECT_EQ(remove(alices).status, 403);
    EXPECT_EQ(remove(bobs).body, "{\"ok\":true}");
    // Carrying a roster in a DELETE is enough for the space to learn it. The hash is over the
    // whole text, prefix included, and moderators are not among the admins.
    EXPECT_EQ(space->rosterVersion, 1);
    EXPECT_EQ(*space->rosterHash, hexSha256(bytes));
    EXPECT_EQ(*space->admins, QSet<QString>{p.erin.account()});
    // dave's file is still there after the refusal above, so this answer is about the roster,
    // which is a number instead of an object.
    const auto noRoster = send({"DELETE", spacePath() + "/blobs/" + daves.toLatin1(), "{\"roster\":1}", &p.carol,
                                {}, ++shift});
    EXPECT_EQ(errOf(noRoster), "No roster.");
}

TEST_F(FilesRosters, VersionRules)
{
    ASSERT_TRUE(check(rosterBytes(3, alice), alice).roster);
    // An admin moves one step at a time.
    EXPECT_EQ(check(rosterBytes(5, p.erin), p.erin).why, "That roster skips ahead of what this space has seen.");
    // The refused version 5 left the space at 3, so 4 is still the next step.
    EXPECT_TRUE(check(rosterBytes(4, p.erin), p.erin).roster);
    // The owner by any step.
    EXPECT_TRUE(check(rosterBytes(9, alice), alice).roster);
    EXPECT_EQ(check(rosterBytes(8, alice), alice).why, "That roster is older than one this space has seen.");
    // Same version and signer, but the added "b" list changes the bytes and so the hash.
    const QByteArray other = rosterBytes(9, alice, ",\"b\":[\"" + bob.account().toLatin1() + "\"]");
    EXPECT_EQ(check(other, alice).why, "This space has seen another roster at that version.");
    // The bytes equal the accepted ones because the grant inside is reused. Only the outer
    // signature is new, and that does not make it another roster.
    EXPECT_TRUE(check(rosterBytes(9, alice), alice).roster);
    // Someone who is not an admin cannot sign one.
    EXPECT_EQ(check(rosterBytes(10, p.carol), p.carol).why,
              "That roster isn't signed by this space's owner or an admin.");
}

TEST_F(FilesRosters, BadRostersAreNotBelieved)
{
    const QString notSigned = QStringLiteral("That roster isn't signed by this space's owner or an admin.");
    // Signed over other bytes.
    const QByteArray bytes = rosterBytes(1, alice);
    EXPECT_EQ(stelvane::testing::waitFor(files->_rosterOf(space, given(bytes, alice.sign("x")), "8.8.8.8")).why,
              notSigned);
    // An admin without a grant.
    QByteArray noGrant = bytes;
    // erin's entry stays under "g" with an empty value. alice signs the changed bytes again in
    // check(), so the grant is the only thing wrong.
    noGrant.replace(grantFor(p.erin), "");
    EXPECT_EQ(check(noGrant, alice).why, notSigned);
    // A grant made by someone other than the owner.
    QByteArray forged = bytes;
    forged.replace(grantFor(p.erin),
                   p.mallory.sign("quorvel-hangout admin|" + ownerHex + '|' + p.erin.account().toLatin1()).toHex());
    EXPECT_EQ(check(forged, alice).why, notSigned);
    // 65 admins.
    QByteArray many = "quorvel-hangout roster|{\"o\":\"" + ownerHex + "\",\"v\":1,\"a\":{";
    // Hides the fixture's `grants` inside this test.
    QByteArray grants;
    for (int i = 0; i < 65; ++i) {
        // Pads the number to 32 characters, so 7 becomes 31 zeros and a 7, and the 65 accounts are
        // all distinct.
        const QByteArray id = QByteArray::number(i).rightJustified(32, '0');
        many += QByteArray(i ? "," : "") + "\"" + id + "\":\"admin\"";
        grants += QByteArray(i ? "," : "") + "\"" + id + "\":\"" + QByteArray(128, '1') + "\"";
    }
    many += "},\"g\":{" + grants + "},\"by\":\"" + alice.account().toLatin1() + "\",\"k\":\"" + ownerHex + "\"}";
    EXPECT_EQ(check(many, alice).why, notSigned);
    EXPECT_EQ(stelvane::testing::waitFor(files->_rosterOf(space, stelvane::Json{{"r", "!"}, {"s", "00"}}, "")).why,
              "Not a roster.");
    // A refused roster leaves the space's version where it was.
    EXPECT_EQ(space->rosterVersion, 0);
}

// In ECDSA, when (r, s) is a valid signature, (r, n - s) is valid for the same bytes too, n being
// the order of the curve's group. Both forms must lead to one roster.
TEST_F(FilesRosters, TheHighSTwinIsTheSameRoster)
{
    const QByteArray bytes = rosterBytes(1, alice);
    const QByteArray sig = alice.sign(bytes);
    BIGNUM *n = nullptr;
    BN_hex2bn(&n, "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    // The signature is r and then s, 32 big-endian bytes each, so s starts at byte 32.
    BIGNUM *s = BN_bin2bn(reinterpret_cast<const unsigned char *>(sig.constData() + 32), 32, nullptr);
    BN_sub(s, n, s);
    QByteArray twinS(32, '\0');
    // Pads on the left to 32 bytes. A shorter s would otherwise lose its leading zeros and be read
    // as another number.
    BN_bn2binpad(s, reinterpret_cast<unsigned char *>(twinS.data()), 32);
    BN_free(n);
    BN_free(s);
    const QByteArray twin = sig.left(32) + twinS;
    EXPECT_EQ(Files::_lowS(sig), Files::_lowS(twin));
    ASSERT_TRUE(stelvane::testing::waitFor(files->_rosterOf(space, given(bytes, sig), "8.8.8.8")).roster);
    const auto again = stelvane::testing::waitFor(files->_rosterOf(space, given(bytes, twin), "8.8.8.8"));
    EXPECT_TRUE(again.roster);
    // The twin is answered with the roster the space already holds.
    EXPECT_EQ(again.roster, space->cachedRoster);
}

TEST_F(FilesRosters, LearnedVersions)
{
    // Sends a bare note of a version, without the roster itself. The object is left open so that
    // the grant can be added, and "}}" closes it.
    auto note = [&](qint64 v, const TestKey &who, bool withGrant) {
        QByteArray body = "{\"rv\":{\"v\":" + QByteArray::number(v) + ",\"h\":\"" + QByteArray(64, 'a')
                        + "\",\"ad\":[\"" + who.account().toLatin1() + "\"]";
        if (withGrant)
            body += ",\"g\":\"" + grantFor(who) + "\"";
        return send({"PUT", spacePath(), body + "}}", &who, {}, ++shift});
    };
    // Going from 0 to 2 skips a version, so even an admin with a grant is not believed. The next
    // note has the right step but lacks the grant.
    note(2, p.erin, true);
    EXPECT_EQ(space->rosterVersion, 0);
    note(1, p.erin, false);
    EXPECT_EQ(space->rosterVersion, 0);
    note(1, p.erin, true);
    EXPECT_EQ(space->rosterVersion, 1);
    EXPECT_EQ(*space->admins, QSet<QString>{p.erin.account()});
    // The owner's note is taken whatever its version.
    note(0, alice, false);
    EXPECT_EQ(space->rosterVersion, 0);
}

TEST(FilesRosterRules, WhoMayRemove)
{
    TestKey owner, mod, member, banned;
    const QByteArray ownerHex = owner.publicKey().toHex();
    const QByteArray bytes = "quorvel-hangout roster|{\"o\":\"" + ownerHex
                           + "\",\"v\":1,\"roles\":[{\"id\":\"admin\",\"r\":30,\"p\":[]},{\"id\":\"moderator\",\"r\":"
                             "20,\"p\":[\"manageFiles\"]},{\"id\":\"member\",\"r\":10,\"p\":[]}],\"a\":{\""
                           + mod.account().toLatin1() + "\":\"moderator\",\"" + banned.account().toLatin1()
                           + "\":\"moderator\"},\"b\":[\"" + banned.account().toLatin1() + "\"],\"by\":\""
                           + owner.account().toLatin1() + "\",\"k\":\"" + ownerHex + "\"}";
    const auto draft = FilesRoster::read(QString::fromLatin1(ownerHex), owner.sign(bytes), bytes);
    ASSERT_TRUE(draft);
    // Refers into `draft`, which has to outlive it.
    const FilesRoster &r = draft->roster;
    // The first account is the one removing, the second the one whose file it is. A ban outweighs
    // both the moderator role and owning the file, while a plain member may remove their own
    // without "manageFiles".
    EXPECT_FALSE(r.mayRemove(banned.account(), banned.account()));
    EXPECT_TRUE(r.mayRemove(member.account(), member.account()));
    EXPECT_TRUE(r.mayRemove(owner.account(), mod.account()));
    EXPECT_TRUE(r.mayRemove(mod.account(), member.account()));
    EXPECT_FALSE(r.mayRemove(mod.account(), banned.account())); // same rank
    EXPECT_FALSE(r.mayRemove(mod.account(), owner.account()));
    EXPECT_FALSE(r.mayRemove(member.account(), mod.account()));
    // An odd number of digits is refused, and so are upper-case digits, which leaves one spelling
    // for each value.
    EXPECT_THROW(FilesRoster::_unhex("abc"), std::invalid_argument);
    EXPECT_THROW(FilesRoster::_unhex("AB"), std::invalid_argument);
}

} // namespace
} // namespace quorvel::relay::testing
