// Identity statements, checked here and by OpenSSL on its own.

#include "quorvel_messaging/me/handles.h"
#include "quorvel_messaging/me/proof.h"
#include "stelvane_base/testing/p256_check.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_crypto/net_crypto.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quorvel;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;

namespace {
// A statement signed with fresh keys. The keys are declared before the block because members are
// built in that order and signing needs them; waitFor runs the signing to its end, so the block is
// complete once the constructor returns.
struct Signed {
    NetKeys keys = NetKeys::generate();
    QString block;
    explicit Signed(const QString &text) {
        const NetKeys k = keys;
        block = waitFor(Proof::make(text, keys.publicKey(), [k](QByteArray bytes) -> QCoro::Task<QByteArray> {
            co_return NetCrypto::sign(k, bytes);
        }));
    }
    QString line(int i) const { return block.split(u'\n')[i]; }
};

TEST(IdentityStatement, VerifiesWithOpenSslAndOneLetterBreaksIt) {
    Signed s(QStringLiteral("  I am @alice on the network.\n\n  Second line.\t\n"));
    const QStringList lines = s.block.split(u'\n');
    // Four heading lines, one line between, three lines of statement (its blank middle line is
    // kept) and the END line: 4 + 1 + 3 + 1 = 9.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], Proof::kBegin);
    EXPECT_EQ(lines[1], QStringLiteral("Account: ") + Did::ofKey(s.keys.publicKey()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Signed: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(lines[2]).hasMatch());
    // The label "Signature: " has 11 characters. A P-256 signature is 64 bytes, or 512 bits, which
    // takes 86 base64url characters of 6 bits without padding.
    EXPECT_EQ(lines[3].size(), 11 + 86);
    EXPECT_EQ(lines.mid(5, 3).join(u'\n'), QStringLiteral("I am @alice on the network.\n\nSecond line."));

    const QString account = lines[1].mid(9);
    const QString time = lines[2].mid(8);
    const QString statement = QStringLiteral("I am @alice on the network.\n\nSecond line.");
    const QByteArray sig = QByteArray::fromBase64(lines[3].mid(11).toLatin1(), QByteArray::Base64UrlEncoding);
    const QByteArray key = Did::keyOf(account);
    // The signed bytes are put together by hand, with no newline at the end. Were make and check
    // to change this layout together, they would still agree with each other, but OpenSSL would
    // reject the signature here.
    const QByteArray message = QByteArray("quorvel-proof v1\n") + account.toUtf8() + '\n' + time.toUtf8() + '\n' +
                               statement.toUtf8();
    EXPECT_EQ(key, s.keys.publicKey());
    EXPECT_TRUE(stelvane::testing::opensslP256Verifies(key, message, sig));
    QByteArray changed = message;
    changed[changed.indexOf("alice")] = 'A';
    EXPECT_FALSE(stelvane::testing::opensslP256Verifies(key, changed, sig));

    EXPECT_TRUE(Proof::check(s.block).ok);
    QString tampered = s.block;
    tampered.replace(QStringLiteral("alice"), QStringLiteral("alicf"));
    EXPECT_EQ(Proof::check(tampered).why,
              QStringLiteral("The signature doesn't match: the words, the time or the account were changed, or it "
                             "was never signed by that account."));
}

TEST(IdentityStatement, SurvivesCopyingAndReportsEachKindOfDamage) {
    Signed s(QStringLiteral("hello"));
    QString copied = QStringLiteral("see below\r\n") + s.block;
    // Every line end gains spaces, a tab and a carriage return, as mail programs may add, and the
    // block has foreign text before and after it. None of this may count as a change.
    copied.replace(u'\n', QStringLiteral("  \t\r\n"));
    copied += QStringLiteral("\r\nthanks");
    EXPECT_TRUE(Proof::check(copied).ok) << Proof::check(copied).why.toStdString();

    QString standard = s.block;
    // Rewrites the signature from the URL alphabet to the standard one, so both spellings of the
    // same bytes have to pass.
    standard.replace(s.line(3), QStringLiteral("Signature: ") + s.line(3).mid(11).replace(u'-', u'+').replace(u'_', u'/'));
    EXPECT_TRUE(Proof::check(standard).ok);
    QString capitals = s.block;
    capitals.replace(QStringLiteral("Account: "), QStringLiteral("ACCOUNT : "));
    EXPECT_TRUE(Proof::check(capitals).ok);

    const QString missing = QStringLiteral("Part of the proof is missing or was changed.");
    // Each damage has its own sentence. A date without leading zeros counts as a missing part,
    // while a well-formed but different date gets as far as the signature and fails there. The
    // last block is 8193 characters, one over the limit: BEGIN, a newline, the filler and END.
    struct Case {
        QString block;
        QString why;
    } cases[] = {
        {QString(s.block).remove(s.line(3) + u'\n'), missing},
        {QString(s.block).replace(s.line(2), QStringLiteral("Signed: 2025-3-7T09:05:00Z")), missing},
        {QString(s.block).replace(s.line(2), QStringLiteral("Signed: 2025-03-07T09:05:00Z")),
         QStringLiteral("The signature doesn't match: the words, the time or the account were changed, or it was "
                        "never signed by that account.")},
        {QString(s.block).replace(s.line(1), QStringLiteral("Account: did:key:zQ3shokFTS3brHcDQrn82RUDfCZESWL1ZdCEJwekUDPQiYBme")),
         QStringLiteral("The account it names isn't one this app can read.")},
        {QString(s.block).replace(s.line(2), QStringLiteral("Signed 2025")),
         QStringLiteral("The proof's lines were changed: \"Signed 2025\" isn't one of them.")},
        {s.block.left(20), QStringLiteral("No proof found. Paste the whole block, from its BEGIN line to its END line.")},
        {Proof::kBegin + u'\n' + QString(8192 - Proof::kBegin.size() - Proof::kEnd.size() - 1 + 1, u'x') + Proof::kEnd,
         QStringLiteral("That is too long to be a proof.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Proof::check(c.block).why, c.why) << c.block.left(200).toStdString();
}

TEST(IdentityStatement, Limits) {
    EXPECT_EQ(Proof::refuse(QStringLiteral(" \n ")), QStringLiteral("Write what you want to say first."));
    EXPECT_FALSE(Proof::refuse(QString(280, u'a')).has_value());
    // Each of these characters takes two UTF-16 units, so the string's size is 562 while the
    // refusal counts 281. Cutting it to 560 units leaves 280 characters, which pass.
    QString wide;
    for (int i = 0; i < 281; ++i)
        wide += QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(Proof::refuse(wide), QStringLiteral("That is 281 characters. A statement is 280 at most."));
    EXPECT_FALSE(Proof::refuse(wide.left(560)).has_value());
    EXPECT_EQ(Proof::refuse(QStringLiteral("quote ") + Proof::kEnd),
              QStringLiteral("A statement can't hold the lines that start and end a proof."));
    EXPECT_THROW(waitFor(Proof::make(QString(), NetKeys::generate().publicKey(), {})), std::invalid_argument);
    bool ok = false;
    EXPECT_EQ(Base58::decode(QStringLiteral("1"), &ok), QByteArray(1, '\0'));
    EXPECT_TRUE(ok);
    // Base58 leaves these four out of its alphabet because they are easily confused.
    for (const char *badText : {"0", "O", "I", "l"}) {
        Base58::decode(QString::fromLatin1(badText), &ok);
        EXPECT_FALSE(ok) << badText;
    }
    // Exactly 8192 characters of block still pass the size rule.
    const QString block = Proof::kBegin + QString(8192 - Proof::kBegin.size() - Proof::kEnd.size(), u'x') + Proof::kEnd;
    // The block is still no valid proof, so the test rules out just the length sentence.
    EXPECT_NE(Proof::check(block).why, QStringLiteral("That is too long to be a proof."));
}

} // namespace
