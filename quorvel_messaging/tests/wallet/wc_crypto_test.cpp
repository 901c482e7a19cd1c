/*
 * Checks the wallet's crypto helpers by round trips, known answers and the exact sentence of a
 * refusal. Envelopes are sealed, opened, cut short or bent one byte at a time, and a small helper
 * turns a refusal into text that can be compared. Kind 0 opens with a shared symmetric key; kind 1
 * opens with the recipient's private key, combined with the sender key that travels in the
 * envelope. The relay token is taken apart and its signature checked with libsodium directly.
 */
#include "quorvel_messaging/wallet/wc/curve25519.h"
#include "quorvel_messaging/wallet/wc/wc_crypto.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sodium.h>

namespace quorvel::wallet {
namespace {

// Turns a refusal into its sentence, so a test can tell why an envelope stayed shut. Other
// exception types pass through and fail the calling test.
QString wcSealErrorOf(const QString &text, std::optional<QByteArray> priv, std::optional<QByteArray> sym) {
    try {
        WcCrypto::open(text, priv, sym);
    } catch (const WcSealError &e) {
        return e.sentence();
    }
    return QStringLiteral("(opened)");
}

TEST(WcCrypto, SealsAndOpensKindZeroEnvelopes) {
    const QByteArray key = WcCrypto::randomBytes(32);
    for (const QString &text : {QString(), QStringLiteral("{\"id\":1}"), QStringLiteral("grüße")}) {
        const QString sealed = WcCrypto::seal(key, text);
        EXPECT_EQ(WcCrypto::open(sealed, std::nullopt, key), text);
        EXPECT_NE(WcCrypto::seal(key, text), sealed); // fresh nonce
        QString url = sealed;
        // Rewrites the text as unpadded base64url. open() must take this form as well as the
        // standard one, even with whitespace around it.
        url.replace(QLatin1Char('+'), QLatin1Char('-')).replace(QLatin1Char('/'), QLatin1Char('_'));
        while (url.endsWith(QLatin1Char('=')))
            url.chop(1);
        EXPECT_EQ(WcCrypto::open(QStringLiteral("  ") + url + QStringLiteral("\n"), std::nullopt, key), text);
    }
    const QByteArray smallest = QByteArray::fromBase64(WcCrypto::seal(key, QString()).toLatin1());
    // An empty text still costs 29 bytes: 1 for the kind, 12 for the nonce and 16 for the tag.
    // With 28 the length check must refuse before any decryption.
    EXPECT_EQ(smallest.size(), 29);
    EXPECT_EQ(wcSealErrorOf(QString::fromLatin1(smallest.left(28).toBase64()), std::nullopt, key),
              QStringLiteral("too short"));
    const QByteArray full = QByteArray::fromBase64(WcCrypto::seal(key, QStringLiteral("hello")).toLatin1());
    // Index 13 is the first byte after kind and nonce. "hello" gives 13 + 5 + 16 = 34 bytes, so
    // the loop flips one bit in each ciphertext and tag byte, 13 to 33, and authentication must
    // fail each time.
    for (qsizetype i = 13; i < full.size(); ++i) {
        QByteArray bent = full;
        bent[i] = char(bent[i] ^ 1);
        EXPECT_EQ(wcSealErrorOf(QString::fromLatin1(bent.toBase64()), std::nullopt, key),
                  QStringLiteral("could not be opened"));
    }
    QByteArray two = full;
    // Byte 0 holds the kind, so an unknown one is named in the refusal instead of ending as a
    // failed decryption.
    two[0] = 2;
    EXPECT_EQ(wcSealErrorOf(QString::fromLatin1(two.toBase64()), std::nullopt, key),
              QStringLiteral("an envelope of kind 2"));
    EXPECT_EQ(wcSealErrorOf(QStringLiteral("   "), std::nullopt, key), QStringLiteral("empty"));
    EXPECT_EQ(wcSealErrorOf(QStringLiteral("ab*c"), std::nullopt, key), QStringLiteral("not base64"));
    EXPECT_EQ(wcSealErrorOf(QString::fromLatin1(full.toBase64()), std::nullopt, std::nullopt), QStringLiteral("no key"));
    EXPECT_THROW(WcCrypto::seal(QByteArray(16, 'k'), QStringLiteral("x")), stelvane::crypto::CryptoArgumentError);
}

TEST(WcCrypto, OpensKindOneEnvelopesWithTheRecipientKey) {
    const QByteArray recipient = WcCrypto::randomBytes(32);
    const QByteArray sender = WcCrypto::randomBytes(32);
    const QByteArray senderPublic = X25519::publicKey(sender);
    const QByteArray key = WcCrypto::deriveSymKey(sender, X25519::publicKey(recipient));
    EXPECT_EQ(key, WcCrypto::deriveSymKey(recipient, senderPublic)); // both sides agree
    const QString sealed = WcCrypto::sealKind1(key, senderPublic, QStringLiteral("proposal"));
    EXPECT_EQ(WcCrypto::open(sealed, recipient, std::nullopt), QStringLiteral("proposal"));
    // The right symmetric key alone does not open kind 1: the private key is required, even though
    // this key sealed the text.
    EXPECT_EQ(wcSealErrorOf(sealed, std::nullopt, key), QStringLiteral("no key for a kind-1 envelope"));
    // A small-order sender key gives a secret anyone knows: not opened.
    const QString zero = WcCrypto::sealKind1(key, QByteArray(32, '\0'), QStringLiteral("x"));
    // The text was sealed under a valid key, so "no key" shows that the sender key itself is
    // refused; a failed decryption would read "could not be opened".
    EXPECT_EQ(wcSealErrorOf(zero, recipient, std::nullopt), QStringLiteral("no key"));
    EXPECT_THROW(WcCrypto::deriveSymKey(recipient, QByteArray(32, '\0')), stelvane::crypto::CryptoArgumentError);
}

TEST(WcCrypto, WritesHexBase58AndDidKeys) {
    EXPECT_EQ(WcCrypto::unhex(QString()), QByteArray());
    EXPECT_EQ(WcCrypto::unhex(QStringLiteral("0aFF")), QByteArray("\x0a\xff"));
    // An odd number of digits and a non-hex letter are both format errors, while the empty string
    // above is valid and gives no bytes.
    EXPECT_THROW(WcCrypto::unhex(QStringLiteral("abc")), stelvane::crypto::CryptoFormatError);
    EXPECT_THROW(WcCrypto::unhex(QStringLiteral("zz")), stelvane::crypto::CryptoFormatError);
    EXPECT_EQ(WcCrypto::hex(QByteArray("\xAB")), QStringLiteral("ab"));
    EXPECT_EQ(WcCrypto::base58(QByteArray()), QString());
    EXPECT_EQ(WcCrypto::base58(QByteArray(3, '\0')), QStringLiteral("111"));
    // Each leading zero byte becomes one "1", and the value 1 is written "2", the second digit of
    // the alphabet. The explicit length keeps the zero bytes in the literal.
    EXPECT_EQ(WcCrypto::base58(QByteArray("\0\0\x01", 3)), QStringLiteral("112"));
    EXPECT_EQ(WcCrypto::base58(QByteArray("Hello World!")), QStringLiteral("2NEpo7TZRRrLZSi2U"));
    const QString did = WcCrypto::didKey(Ed25519::publicKey(QByteArray(32, '\7')));
    EXPECT_TRUE(did.startsWith(QStringLiteral("did:key:z6Mk"))) << did.toStdString();
    EXPECT_EQ(WcCrypto::topicOf(QByteArray("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(WcCrypto, SignsARelayTokenThatVerifies) {
    // sodium_init() returns 1 when the library is already set up, so only a negative result is a
    // failure.
    ASSERT_GE(sodium_init(), 0);
    const QByteArray seed = WcCrypto::randomBytes(32);
    // The extra 900 ms must be cut off, not rounded up: iat is 1700000000 - 60 = 1699999940, and
    // exp is one day later, 1700086340.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000).addMSecs(900);
    const QString token = WcCrypto::relayToken(now, seed);
    EXPECT_EQ(token.count(QLatin1Char('.')), 2);
    EXPECT_FALSE(token.contains(QLatin1Char('=')));
    const QStringList parts = token.split(QLatin1Char('.'));
    const auto part = [](const QString &p) {
        return QByteArray::fromBase64(p.toLatin1(), QByteArray::Base64UrlEncoding);
    };
    EXPECT_EQ(part(parts[0]), QByteArray(R"({"alg":"EdDSA","typ":"JWT"})"));
    const QJsonObject claims = QJsonDocument::fromJson(part(parts[1])).object();
    EXPECT_EQ(claims.keys().size(), 5);
    EXPECT_EQ(claims[QStringLiteral("iat")].toInteger(), 1'700'000'000 - 60);
    EXPECT_EQ(claims[QStringLiteral("exp")].toInteger() - claims[QStringLiteral("iat")].toInteger(), 86400);
    EXPECT_EQ(claims[QStringLiteral("iss")].toString(), WcCrypto::didKey(Ed25519::publicKey(seed)));
    EXPECT_EQ(claims[QStringLiteral("aud")].toString(), QStringLiteral("wss://relay.walletconnect.org"));
    const QByteArray sig = part(parts[2]);
    // The signature covers the two encoded parts with their dot, not the decoded JSON.
    const QByteArray signedPart = (parts[0] + QLatin1Char('.') + parts[1]).toLatin1();
    const QByteArray pub = Ed25519::publicKey(seed);
    EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                          reinterpret_cast<const unsigned char *>(signedPart.constData()),
                                          size_t(signedPart.size()),
                                          reinterpret_cast<const unsigned char *>(pub.constData())),
              0);
    // Same time and same seed, yet sub must differ, so two tokens are not interchangeable.
    const QString again = WcCrypto::relayToken(now, seed);
    EXPECT_NE(QJsonDocument::fromJson(part(again.split(QLatin1Char('.'))[1])).object()[QStringLiteral("sub")],
              claims[QStringLiteral("sub")]);
}

} // namespace
} // namespace quorvel::wallet
