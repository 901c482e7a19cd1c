/*
 * Checks the safety number that two people compare: 60 digits from two halves of 30, each made
 * from one side's id and key. Both sides must reach the same digits, whoever asks. The number can
 * also be scanned as a prefixed code, and a verified mark is kept in AppState for one id and one
 * key together.
 */
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/friends/safety_number.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::crypto::NetKeys;

TEST(SafetyNumberTest, BothSidesGetTheSameSixtyDigitsFromEitherKeyForm) {
    const NetKeys a = NetKeys::generate(), b = NetKeys::generate();
    // Hex in upper case must count as the same key as its base64 form, or the numbers would differ
    // over spelling alone.
    const QString aHex = QString::fromLatin1(a.publicKey().toHex()).toUpper();
    const QString aB64 = QString::fromLatin1(a.publicKey().toBase64());
    const QString bB64 = QString::fromLatin1(b.publicKey().toBase64());
    const auto mine = SafetyNumber::of(a.id(), aB64, b.id(), bB64);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->size(), 60);
    EXPECT_EQ(SafetyNumber::of(b.id(), bB64, a.id(), aB64), mine);
    EXPECT_EQ(SafetyNumber::of(a.id(), aHex, b.id(), bB64), mine);
    const QStringList groups = SafetyNumber::groups(*mine);
    EXPECT_EQ(groups.size(), 12);
    EXPECT_EQ(groups.join(QString()), *mine);
    // 58 digits hold eleven full groups of five; the three left over make no twelfth group.
    EXPECT_EQ(SafetyNumber::groups(mine->left(58)).size(), 11);
}

TEST(SafetyNumberTest, AHalfIsFixedByTheVersionKeyAndId) {
    // Worked out apart from this code: the key 02 then 32 bytes of 0x11, the id "ab".
    const QString key = QStringLiteral("02") + QString(64, QLatin1Char('1'));
    const QString h = SafetyNumber::half(QStringLiteral("ab"), key);
    EXPECT_EQ(h, "569649313130672275595734941441");
    EXPECT_EQ(SafetyNumber::half(QStringLiteral("ab"), key), h);
    // The id goes into the half as well, so the same key under another id gives other digits.
    EXPECT_NE(SafetyNumber::half(QStringLiteral("ac"), key), h);
}

TEST(SafetyNumberTest, RefusesWhatIsNoIdentityKey) {
    // This one has the right length of 33 bytes but starts with 04. The next starts with 02 but
    // has 65 bytes, so neither the length nor the first byte is enough alone.
    QByteArray four(33, '\x11');
    four[0] = 4;
    for (const QString &bad : {QString::fromLatin1(four.toBase64()), QString::fromLatin1(QByteArray(65, '\x02').toBase64()),
                               QStringLiteral("not a key"), QStringLiteral("04") + QString(64, QLatin1Char('1'))}) {
        EXPECT_FALSE(SafetyNumber::keyBytes(bad)) << bad.toStdString();
        // A bad key makes half throw, while of, below, returns nothing.
        EXPECT_THROW(SafetyNumber::half(QStringLiteral("x"), bad), std::invalid_argument);
    }
    const QString good = QString::fromLatin1(NetKeys::generate().publicKey().toBase64());
    EXPECT_FALSE(SafetyNumber::of(QStringLiteral("a"), QStringLiteral("nope"), QStringLiteral("b"), good));
}

TEST(SafetyNumberTest, ScannedCodesCompare) {
    const QString n(60, QLatin1Char('7'));
    EXPECT_EQ(SafetyNumber::code(n), QStringLiteral("stelvane-safety:1:") + n);
    EXPECT_EQ(SafetyNumber::compare(QStringLiteral("  ") + SafetyNumber::code(n) + QStringLiteral("\n"), n), SafetyScan::same);
    // The right prefix with other digits is a real mismatch; a foreign prefix is no safety code at
    // all. The two results must stay apart, as only the first says anything about the keys.
    EXPECT_EQ(SafetyNumber::compare(QStringLiteral("stelvane-safety:1:") + QString(60, QLatin1Char('8')), n), SafetyScan::other);
    EXPECT_EQ(SafetyNumber::compare(QStringLiteral("other:1:") + n, n), SafetyScan::notOne);
}

TEST(SafetyNumberTest, AVerifiedMarkLapsesWhenTheKeyChanges) {
    AppState state;
    const QString id(32, QLatin1Char('a'));
    SafetyNumber::setVerified(state, id, QStringLiteral("key1"), true);
    EXPECT_TRUE(SafetyNumber::verified(state, id, QStringLiteral("key1")));
    EXPECT_FALSE(SafetyNumber::verified(state, id, QStringLiteral("key2")));
    SafetyNumber::setVerified(state, id, QStringLiteral("key1"), false);
    EXPECT_FALSE(SafetyNumber::verified(state, id, QStringLiteral("key1")));
    // Taking the mark away removes its entry instead of storing a false, so the map is empty
    // again.
    EXPECT_EQ(state.choice(QStringLiteral("safety_verified"), QString()), "{}");
}

} // namespace
} // namespace quorvel
