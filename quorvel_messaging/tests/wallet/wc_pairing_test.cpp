/*
 * Tests both ends of a wallet pairing: the link that is offered, and the session key derived from
 * the public key in the answer. Expected values are recomputed with the crypto helpers, from the
 * link's own text or from the other side's private key.
 */
#include "quorvel_messaging/wallet/wc/curve25519.h"
#include "quorvel_messaging/wallet/wc/wc_crypto.h"
#include "quorvel_messaging/wallet/wc/wc_pairing.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

TEST(WcPairing, OffersAWcLinkWhoseTopicIsTheKeysHash) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const WcPairingOffer offer = WcPairingOffer::fresh(now);
    const QString uri = offer.uri();
    // The pattern is anchored and fixes the order of the query pairs, so an added or moved pair
    // fails the match.
    const QRegularExpression shape(QStringLiteral(
        "^wc:([0-9a-f]{64})@2\\?expiryTimestamp=(\\d+)&relay-protocol=irn&symKey=([0-9a-f]{64})$"));
    const auto m = shape.match(uri);
    ASSERT_TRUE(m.hasMatch()) << uri.toStdString();
    EXPECT_EQ(m.captured(1), WcCrypto::topicOf(WcCrypto::unhex(m.captured(3))));
    // The offer runs for 300 seconds from the given time.
    EXPECT_EQ(m.captured(2).toLongLong(), 1'700'000'300);
    EXPECT_NE(WcPairingOffer::fresh(now).symKey, offer.symKey);
}

TEST(WcPairing, RefusesAnswerKeysWithoutASecret) {
    const QByteArray ours = WcCrypto::randomBytes(32);
    const QByteArray theirs = WcCrypto::randomBytes(32);
    const auto key = wc_pairing::sessionKeyFor(ours, WcCrypto::hex(X25519::publicKey(theirs)));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, WcCrypto::deriveSymKey(theirs, X25519::publicKey(ours)));
    EXPECT_EQ(key->topic, WcCrypto::topicOf(key->key));
    // Small-order points: the all-zero key and the point of order 8 below.
    EXPECT_FALSE(wc_pairing::sessionKeyFor(ours, QString(64, QLatin1Char('0'))));
    EXPECT_FALSE(wc_pairing::sessionKeyFor(
        ours, QStringLiteral("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800")));
    // Valid hex of 2 bytes, then text that is not hex: both come back as an empty result, not as
    // an exception.
    EXPECT_FALSE(wc_pairing::sessionKeyFor(ours, QStringLiteral("abcd")));
    EXPECT_FALSE(wc_pairing::sessionKeyFor(ours, QStringLiteral("zz")));
}

} // namespace
} // namespace quorvel::wallet
