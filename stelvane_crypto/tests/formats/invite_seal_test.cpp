/*
 * Checks how invites are sealed to a phone number: the scrypt function underneath, the message
 * text, the number rules and the sealed format itself. openInvite plays the recipient, who takes
 * the salt from the sealed bytes, derives the key from it and the number, and decrypts the JSON.
 * The seal tests rely on it to show that the right number opens an invite and another does not.
 */
#include "stelvane_crypto/invite_seal.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

using namespace stelvane;
using namespace stelvane::crypto;

namespace {

// The order of insertion matters, because a test below compares the order of the keys after
// opening.
Json waiting() {
    Json j = Json::object();
    j["v"] = 1;
    j["k"] = "circle";
    j["l"] = "link-1";
    j["n"] = "Hikers";
    j["by"] = "ana";
    return j;
}

// Opens a sealed invite the way the invited person does.
std::optional<Json> openInvite(const QString &sealed, const QString &number) {
    const QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());
    // The layout is a byte of 2, a 16-byte salt and then the encrypted body. The size is tested
    // first, so raw[0] is not read from an empty array.
    if (raw.size() < 17 || raw[0] != char(2))
        return std::nullopt;
    // The salt travels in the open; only the number is needed besides it. A wrong number gives
    // another key, and open then returns nothing.
    const auto body = NetCrypto::open(InviteSeal::sealKey(number, raw.mid(1, 16)), raw.mid(17));
    if (!body)
        return std::nullopt;
    return parseJson(*body);
}

} // namespace

// After password and salt come N, r, p and the output length. Scrypt's large table takes 128 * N *
// r bytes, so the last case needs 128 * 16384 * 8, or 16 MiB.
TEST(Scrypt, Rfc7914Vectors) {
    EXPECT_EQ(InviteSeal::scrypt({}, {}, 16, 1, 1, 64).toHex(),
              QByteArray("77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc8"
                         "1f17e8d3e0fb2e0d3628cf35e20c38d18906"));
    EXPECT_EQ(InviteSeal::scrypt("password", "NaCl", 1024, 8, 16, 64).toHex(),
              QByteArray("fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d98"
                         "30dac727afb94a83ee6d8360cbdfa2cc0640"));
    EXPECT_EQ(InviteSeal::scrypt("pleaseletmein", "SodiumChloride", 16384, 8, 1, 64).toHex(),
              QByteArray("7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d4970524"
                         "2a9af9e61e85dc0d651e40dfcf017b45575887"));
}

TEST(InviteSeal, Texts) {
    const QString link = QStringLiteral("https://example.invalid/i/abc");
    // The name is trimmed before use, and one that is only spaces counts as none and selects the
    // other sentence.
    EXPECT_EQ(InviteSeal::inviteText(link, QStringLiteral("  Ana "), QStringLiteral("Hikers")),
              QStringLiteral("Ana invited you to join Hikers on Stelvane: https://example.invalid/i/abc"));
    EXPECT_EQ(InviteSeal::inviteText(link, QStringLiteral("   "), QStringLiteral("Hikers")),
              QStringLiteral("You're invited to join Hikers on Stelvane: https://example.invalid/i/abc"));
}

TEST(InviteSeal, Numbers) {
    // Ten digits get +1 in front, and eleven starting with 1 get just the plus. An area code
    // starting with 1 is refused, and one letter spoils the whole text instead of being skipped.
    struct {
        const char *text;
        const char *number; // nullptr: none
    } cases[] = {
        {"(415) 555-0123", "+14155550123"}, {"1 415 555 0123", "+14155550123"}, {"+44 20 7946 0958", "+442079460958"},
        {"+1 115 555 0123", nullptr},       {"415-555-01x3", nullptr},         {"12345", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto n = InviteSeal::inviteNumber(QString::fromLatin1(c.text));
        if (c.number)
            EXPECT_EQ(n, QString::fromLatin1(c.number));
        else
            EXPECT_FALSE(n);
    }
}

TEST(InviteSeal, NumberFitsOnlyTheWholeText) {
    const struct {
        const char *text;
        bool fits;
    } cases[] = {
        {"+14155550123", true},    {"+14155550123\n", false}, {"+442079460958", true},
        {"+442079460958\n", false}, {"+11155550123", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InviteSeal::numberFits(QString::fromLatin1(c.text)), c.fits) << c.text;
}

TEST(InviteSeal, SealsOpenWithTheNumberAndDiffer) {
    const QString number = QStringLiteral("+14155550123");
    // Filler bytes of the usual sizes for a compressed key and a signature. Sealing carries them
    // as given and does not verify them.
    const QByteArray pk(33, '\x02'), sig(64, '\x05');
    const QString a = InviteSeal::sealInvite(number, waiting(), pk, sig);
    const QString b = InviteSeal::sealInvite(number, waiting(), pk, sig);
    EXPECT_NE(a, b);
    const QByteArray ra = QByteArray::fromBase64(a.toLatin1()), rb = QByteArray::fromBase64(b.toLatin1());
    // A fresh salt for each seal gives equal invites different keys, so two of them cannot be
    // matched by their bytes.
    EXPECT_NE(ra.mid(1, 16), rb.mid(1, 16));

    const auto body = openInvite(a, number);
    ASSERT_TRUE(body);
    std::vector<std::string> keys;
    for (auto it = body->begin(); it != body->end(); ++it)
        keys.push_back(it.key());
    // The waiting fields come first, in their own order, and pk and sig are appended.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "k", "l", "n", "by", "pk", "sig"}));
    EXPECT_EQ((*body)["pk"], pk.toBase64().toStdString());
    EXPECT_FALSE(openInvite(a, QStringLiteral("+14155550124")));

    // Without a signature the key is left out as well, so a body has both or neither.
    const auto unsignedBody = openInvite(InviteSeal::sealInvite(number, waiting(), pk, std::nullopt), number);
    ASSERT_TRUE(unsignedBody);
    EXPECT_FALSE(unsignedBody->contains("pk"));
    EXPECT_FALSE(unsignedBody->contains("sig"));
}

TEST(InviteSeal, BatchKeepsOrder) {
    std::vector<InviteTarget> targets = {{QStringLiteral("+14155550123"), std::nullopt, std::nullopt},
                                         {QStringLiteral("+442079460958"), std::nullopt, std::nullopt}};
    const QStringList sealed = stelvane::testing::waitFor(InviteSeal::sealInvites(targets, waiting()));
    ASSERT_EQ(sealed.size(), 2);
    EXPECT_TRUE(openInvite(sealed[0], targets[0].number));
    EXPECT_TRUE(openInvite(sealed[1], targets[1].number));
    // Opening with the other target's number must fail, which proves that each result stands at
    // its own target's index.
    EXPECT_FALSE(openInvite(sealed[0], targets[1].number));

    const QByteArray tag = InviteSeal::tagKey(targets[0].number);
    // Spells out the derivation: hash the prefix and the number, then derive under a label.
    // Nothing random goes in, so one number always gives the same tag, and a change to either
    // string would change every tag.
    EXPECT_EQ(tag, NetCrypto::derive(NetCrypto::sha256("quorvel-invite v1|+14155550123"), QStringLiteral("invite seal")));
}
