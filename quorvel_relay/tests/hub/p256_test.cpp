#include "quorvel_relay/p256.h"

#include "quorvel_relay/tests/common/test_keys.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace quorvel::relay {
namespace {

using testing::TestKey;

const QByteArray kOrder = QByteArray::fromHex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
const QByteArray kPrime = QByteArray::fromHex("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");

QByteArray randomNonce()
{
    QByteArray n(32, '\0');
    for (auto &c : n)
        c = char(QRandomGenerator::global()->bounded(256));
    n[0] = char(uint8_t(n[0]) & 0x7f); // below n
    return n;
}

// n - s, 32 bytes big-endian.
QByteArray negated(const QByteArray &s)
{
    QByteArray out(32, '\0');
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
        int d = uint8_t(kOrder[i]) - uint8_t(s[i]) - borrow;
        borrow = d < 0;
        out[i] = char(d + (borrow ? 256 : 0));
    }
    return out;
}

TEST(P256, AgreesWithOpenSslBothWays)
{
    TestKey key;
    const QByteArray message = "quorvel-hub v1 challenge";
    EXPECT_EQ(P256::publicOf(key.secret()), key.publicKey());

    const QByteArray ours = P256::sign(key.secret(), message, randomNonce());
    ASSERT_EQ(ours.size(), 64);
    EXPECT_TRUE(key.verify(message, ours));
    EXPECT_TRUE(P256::verify(key.publicKey(), message, ours));

    const QByteArray theirs = key.sign(message);
    EXPECT_TRUE(P256::verify(key.publicKey(), message, theirs));
    EXPECT_FALSE(P256::verify(key.publicKey(), message + "x", theirs));
}

TEST(P256, AnyFlippedByteFails)
{
    TestKey key;
    const QByteArray message = "a message of some length";
    const QByteArray sig = P256::sign(key.secret(), message, randomNonce());
    for (int i = 0; i < 64; i += 7) {
        QByteArray bad = sig;
        bad[i] = char(bad[i] ^ 0x01);
        EXPECT_FALSE(P256::verify(key.publicKey(), message, bad)) << "signature byte " << i;
    }
    for (int i = 0; i < 33; i += 8) {
        QByteArray bad = key.publicKey();
        bad[i] = char(bad[i] ^ 0x01);
        EXPECT_FALSE(P256::verify(bad, message, sig)) << "key byte " << i;
    }
    QByteArray badMessage = message;
    badMessage[3] = char(badMessage[3] ^ 0x40);
    EXPECT_FALSE(P256::verify(key.publicKey(), badMessage, sig));
}

TEST(P256, HighSStillVerifiesAndSigningIsRepeatable)
{
    TestKey key;
    const QByteArray nonce = randomNonce();
    const QByteArray sig = P256::sign(key.secret(), "m", nonce);
    EXPECT_EQ(P256::sign(key.secret(), "m", nonce), sig);
    const QByteArray flipped = sig.left(32) + negated(sig.mid(32));
    EXPECT_TRUE(P256::verify(key.publicKey(), "m", flipped));
    EXPECT_TRUE(key.verify("m", flipped));
}

TEST(P256, NonceEdges)
{
    TestKey key;
    const QByteArray zero(32, '\0');
    for (const QByteArray &nonce : {zero, kOrder}) {
        try {
            P256::sign(key.secret(), "m", nonce);
            ADD_FAILURE() << "signed with a nonce of nothing";
        } catch (const P256Error &e) {
            EXPECT_EQ(e.sentence(), "a secret number of nothing");
        }
    }
    QByteArray one(32, '\0');
    one[31] = 1;
    QByteArray orderPlusOne = kOrder;
    orderPlusOne[31] = char(uint8_t(orderPlusOne[31]) + 1);
    EXPECT_EQ(P256::sign(key.secret(), "m", orderPlusOne), P256::sign(key.secret(), "m", one));
    EXPECT_THROW(P256::publicOf(kOrder), P256Error);
}

TEST(P256, MalformedKeysAndSignatures)
{
    TestKey key;
    const QByteArray sig = key.sign("m");
    EXPECT_FALSE(P256::isKey(key.publicKeyLong()));
    EXPECT_FALSE(P256::verify(key.publicKeyLong(), "m", sig));
    EXPECT_TRUE(P256::isKey(key.publicKey()));

    EXPECT_FALSE(P256::isKey(QByteArray(1, '\x02') + kPrime));
    // x = 5 is not on the curve (no square root), x = 1 neither; one of them must fail.
    QByteArray x(32, '\0');
    int offCurve = 0;
    for (int v = 1; v <= 6; ++v) {
        x[31] = char(v);
        offCurve += P256::isKey(QByteArray(1, '\x02') + x) ? 0 : 1;
    }
    EXPECT_GT(offCurve, 0);
    EXPECT_FALSE(P256::isKey(QByteArray(1, '\x04') + key.publicKey().mid(1)));

    const QByteArray zero(32, '\0');
    for (const QByteArray &bad : {zero + sig.mid(32), sig.left(32) + zero, kOrder + sig.mid(32), sig.left(32) + kOrder,
                                  sig.left(63), sig + "x"})
        EXPECT_FALSE(P256::verify(key.publicKey(), "m", bad));
}

} // namespace
} // namespace quorvel::relay
