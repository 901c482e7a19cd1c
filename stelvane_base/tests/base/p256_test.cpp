/*
 * Checks P-256 signing, key agreement and number handling against the same sums done with
 * OpenSSL's big numbers and points. SignerOracle does those sums, and the tests compare its bytes
 * with what signDigest, publicOf, sharedX and keyNumberOf give. Signing draws its nonces from a
 * source the test supplies, so a signature is fully determined and can be compared exactly. Fixed
 * numbers at the ends of the range come first, then random ones. Throughout, n is the order of the
 * group and p the prime of its field.
 */
#include "stelvane_base/p256.h"
#include "stelvane_base/p256_order.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::p256 {
namespace {

// OpenSSL's own numbers and points, the independent oracle for the signer.
struct SignerOracle {
    // Each OpenSSL object is freed by its unique_ptr's deleter. The one ctx is scratch space that
    // the const methods write to as well, so an oracle must not be used from two threads at once.
    std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group{EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                              EC_GROUP_free};
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx{BN_CTX_new(), BN_CTX_free};
    using Number = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

    Number number(const QByteArray &bytes) const {
        return Number(BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), nullptr),
                      BN_free);
    }
    // Pads with zeros on the left, so a number with zero top bytes still gives 32 bytes and can be
    // compared byte for byte. The number must fit in 32 bytes.
    QByteArray bytes(const BIGNUM *v) const {
        QByteArray out(32, '\0');
        BN_bn2binpad(v, reinterpret_cast<unsigned char *>(out.data()), 32);
        return out;
    }
    Number order() const {
        Number n(BN_new(), BN_free);
        EC_GROUP_get_order(group.get(), n.get(), ctx.get());
        return n;
    }

    // r = x(k·G) mod n and s = k^-1 (e + r·d) mod n, on OpenSSL's numbers.
    QByteArray signature(const QByteArray &secret, const QByteArray &digest, const QByteArray &nonce) const {
        const Number n = order(), k = number(nonce), d = number(secret), e = number(digest);
        Number x(BN_new(), BN_free), r(BN_new(), BN_free), s(BN_new(), BN_free), t(BN_new(), BN_free);
        std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
        EC_POINT_mul(group.get(), point.get(), k.get(), nullptr, nullptr, ctx.get());
        EC_POINT_get_affine_coordinates(group.get(), point.get(), x.get(), nullptr, ctx.get());
        // x is a field element below p, and p is larger than n, so it may still need reducing.
        BN_nnmod(r.get(), x.get(), n.get(), ctx.get());
        BN_mod_mul(t.get(), r.get(), d.get(), n.get(), ctx.get());
        // The digest may be n or above, as the all-ones one in the tests is; the modular sum
        // reduces it.
        BN_mod_add(t.get(), t.get(), e.get(), n.get(), ctx.get());
        BN_mod_inverse(s.get(), k.get(), n.get(), ctx.get());
        BN_mod_mul(s.get(), s.get(), t.get(), n.get(), ctx.get());
        return bytes(r.get()) + bytes(s.get());
    }

    // OpenSSL's reading of a compressed key and its x of d·Q, or none for a
    // key it refuses or a product at infinity.
    std::optional<QByteArray> sharedX(const QByteArray &secret, const QByteArray &peerKey) const {
        using Point = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;
        Point q(EC_POINT_new(group.get()), EC_POINT_free), product(EC_POINT_new(group.get()), EC_POINT_free);
        if (EC_POINT_oct2point(group.get(), q.get(), reinterpret_cast<const unsigned char *>(peerKey.constData()),
                               size_t(peerKey.size()), ctx.get()) != 1 ||
            EC_POINT_is_on_curve(group.get(), q.get(), ctx.get()) != 1 || EC_POINT_is_at_infinity(group.get(), q.get()))
            return std::nullopt;
        const Number d = number(secret);
        Number x(BN_new(), BN_free);
        // The generator's factor is left null, so the product is d·Q alone.
        EC_POINT_mul(group.get(), product.get(), nullptr, q.get(), d.get(), ctx.get());
        // A secret of 0 or a multiple of n lands here; the point at infinity has no x to return.
        if (EC_POINT_is_at_infinity(group.get(), product.get()))
            return std::nullopt;
        EC_POINT_get_affine_coordinates(group.get(), product.get(), x.get(), nullptr, ctx.get());
        return bytes(x.get());
    }

    QByteArray publicOf(const QByteArray &secret) const {
        const Number d = number(secret);
        std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
        // The compressed form is one byte for the sign of y, then the 32 bytes of x.
        QByteArray out(33, '\0');
        EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, ctx.get());
        EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_COMPRESSED,
                           reinterpret_cast<unsigned char *>(out.data()), 33, ctx.get());
        return out;
    }
};

QByteArray hex32(const char *hex) { return QByteArray::fromHex(hex); }

QByteArray digestOf(const QByteArray &message) {
    QByteArray out(32, '\0');
    SHA256(reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
           reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// Borrows the array's own bytes: the pointer holds only while the array lives unchanged, so pass a
// named array that outlasts the call.
const uint8_t *raw(const QByteArray &b) { return reinterpret_cast<const uint8_t *>(b.constData()); }

// A source that hands out the given candidates in turn, then runs dry.
struct GivenNonces {
    std::vector<QByteArray> candidates;
    size_t taken = 0;
    // The returned source points back to this struct, which must outlive it. taken moves on with
    // each candidate, so a test can tell how many were drawn; once the list is used up the source
    // returns false.
    NonceSource source() {
        return [this](uint8_t k[32]) {
            if (taken == candidates.size())
                return false;
            // Copies 32 bytes whatever the candidate's length, so each candidate must have that
            // many.
            std::memcpy(k, candidates[taken++].constData(), 32);
            return true;
        };
    }
};

// Other tests pick entries by index, so the order must stay: index 0 is the number 1, index 3 has
// eight zero top bytes, index 6 is n-2 and index 7 is n-1.
const char *const kEdgeScalars[] = {
    "0000000000000000000000000000000000000000000000000000000000000001",
    "0000000000000000000000000000000000000000000000000000000000000002",
    "00c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f67",
    "0000000000000000c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b12",
    "000000000000000000000000000000000000000000000000ffffffffffffffff",
    "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254f",
    "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550",
};

// Every pair of a secret and a nonce at the ends of the range or with zero
// top bytes and words gives exactly the bytes OpenSSL's numbers make, and
// the public key is OpenSSL's d·G.
TEST(P256Signer, EdgeSecretsAndNoncesGiveOpenSslsNumbers) {
    const SignerOracle oracle;
    // The all-ones digest is above n, so it also shows that the signer reduces the digest. Eight
    // secrets, eight nonces and three digests make 192 signatures.
    const QByteArray digests[] = {digestOf("sample"), digestOf(QByteArray(1000, 'x')),
                                  hex32("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff")};
    for (const char *secretHex : kEdgeScalars) {
        const QByteArray secret = hex32(secretHex);
        EXPECT_EQ(publicOf(secret).toHex(), oracle.publicOf(secret).toHex()) << secretHex;
        for (const char *nonceHex : kEdgeScalars)
            for (const QByteArray &digest : digests) {
                GivenNonces given{{hex32(nonceHex)}};
                const QByteArray sig = signDigest(secret, raw(digest), given.source());
                EXPECT_EQ(sig.toHex(), oracle.signature(secret, digest, hex32(nonceHex)).toHex())
                    << secretHex << " " << nonceHex << " " << digest.toHex().constData();
                EXPECT_TRUE(verifyDigest(publicOf(secret), raw(digest), sig));
            }
    }
}

QByteArray randomBelowOrder() {
    for (;;) {
        // Draws again instead of reducing, which keeps the numbers evenly spread. Both sides of
        // the comparison below are 32 bytes, so byte order is also number order. n begins with 32
        // one bits, so a draw at or above it comes about once in 2^32.
        QByteArray v(32, '\0');
        for (char &c : v)
            c = char(QRandomGenerator::global()->bounded(256));
        if (v < hex32("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551") && v != QByteArray(32, '\0'))
            return v;
    }
}

// The same for random secrets, nonces and digests.
TEST(P256Signer, RandomSecretsAndNoncesGiveOpenSslsNumbers) {
    const SignerOracle oracle;
    for (int i = 0; i < 200; ++i) {
        const QByteArray secret = randomBelowOrder(), nonce = randomBelowOrder();
        const QByteArray digest = digestOf(QByteArray::number(i));
        GivenNonces given{{nonce}};
        ASSERT_EQ(signDigest(secret, raw(digest), given.source()).toHex(),
                  oracle.signature(secret, digest, nonce).toHex())
            << secret.toHex().constData() << " " << nonce.toHex().constData();
    }
}

// Candidates of 0, n and above are thrown away and the next one signs; a
// source that runs dry, or a secret of another length, signs nothing.
TEST(P256Signer, CandidatesOutOfRangeTakeTheNextAndADrySourceThrows) {
    const QByteArray secret = hex32(kEdgeScalars[2]);
    const QByteArray digest = digestOf("m");
    const QByteArray k = hex32(kEdgeScalars[3]);
    GivenNonces alone{{k}};
    // This is the signature k gives on its own; the longer list must give the same once its
    // unusable candidates are passed over.
    const QByteArray expected = signDigest(secret, raw(digest), alone.source());

    // The first four are 0, n, n+1 and 2^256-1. k comes fifth, so five are taken and the last one
    // stays in the list.
    GivenNonces given{{QByteArray(32, '\0'), hex32("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"),
                       hex32("fff603eea93472b913cbc50af7ee8c5906b5bfc2c138f4f57d5bd189fd6e92d1"),
                       QByteArray(32, '\xff'), k, hex32(kEdgeScalars[0])}};
    EXPECT_EQ(signDigest(secret, raw(digest), given.source()).toHex(), expected.toHex());
    EXPECT_EQ(given.taken, 5u);

    // An empty string means nothing was thrown, which fails the comparisons below.
    const auto sentenceOf = [&](const QByteArray &key, GivenNonces &nonces) {
        try {
            signDigest(key, raw(digest), nonces.source());
        } catch (const P256Error &e) {
            return e.sentence();
        }
        return QString();
    };
    GivenNonces none{{QByteArray(32, '\0')}};
    EXPECT_EQ(sentenceOf(secret, none).toStdString(), "a secret number that signs nothing");
    EXPECT_EQ(none.taken, 1u);
    GivenNonces unused{{k}};
    EXPECT_EQ(sentenceOf(secret.left(31), unused).toStdString(), "a secret number that signs nothing");
    EXPECT_EQ(sentenceOf(secret + '\x01', unused).toStdString(), "a secret number that signs nothing");
    // The length is checked before a nonce is asked for, so neither key drew one.
    EXPECT_EQ(unused.taken, 0u);
}

// Any length is read as a big-endian number and kept as 32 bytes when it
// lies in 1..n-1.
TEST(P256Signer, ScalarsOfAnyLengthInRange) {
    const QByteArray n = hex32("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    const QByteArray nLess1 = hex32(kEdgeScalars[7]);
    // Length alone does not decide: leading zeros are skipped, so the 35 bytes of three zeros and
    // n-1 are taken. The 33 bytes that spell 2^256 + 7 are refused; keeping just their low 32
    // bytes would pass them off as 7.
    const struct {
        QByteArray bytes;
        std::optional<QByteArray> want;
    } cases[] = {
        {QByteArray(1, '\x07'), QByteArray(31, '\0') + '\x07'},
        {QByteArray(), std::nullopt},
        {QByteArray(32, '\0'), std::nullopt},
        {QByteArray(40, '\0'), std::nullopt},
        {nLess1, nLess1},
        {n, std::nullopt},
        {QByteArray(32, '\xff'), std::nullopt},
        {QByteArray(3, '\0') + nLess1, nLess1},
        {QByteArray(1, '\x01') + QByteArray(31, '\0') + '\x07', std::nullopt},
        {QByteArray(1, '\x80') + QByteArray(32, '\0') + '\x07', std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scalarOf(c.bytes), c.want) << c.bytes.toHex().constData();
}

// Every secret at the ends of the range, with zero top bytes and words, or
// at n and beyond, with peer keys of both signs (G and -G among them) gives
// OpenSSL's x of d·Q; 0 and n give the point at infinity and no x.
TEST(P256Agreement, EdgeSecretsAndPeersGiveOpenSslsX) {
    const SignerOracle oracle;
    std::vector<QByteArray> secrets;
    for (const char *secretHex : kEdgeScalars)
        secrets.push_back(hex32(secretHex));
    const QByteArray n = hex32("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    secrets.push_back(QByteArray(32, '\0'));
    secrets.push_back(n);
    // Secrets above n are not refused here but act modulo n: n+1 behaves as 1 and gives the peer's
    // own x.
    secrets.push_back(hex32("fff603eea93472b913cbc50af7ee8c5906b5bfc2c138f4f57d5bd189fd6e92d1"));
    secrets.push_back(QByteArray(32, '\xff'));
    secrets.push_back(hex32("0000000000000000000000000000000000000000000000000000000000000010"));
    secrets.push_back(hex32("f000000000000000000000000000000000000000000000000000000000000000"));
    std::vector<QByteArray> peers;
    // The secrets 1 and n-1 make G and -G, which share their x and differ in the first byte.
    for (const char *secretHex : kEdgeScalars)
        peers.push_back(oracle.publicOf(hex32(secretHex)));
    for (const QByteArray &secret : secrets)
        for (const QByteArray &peer : peers) {
            const std::optional<QByteArray> want = oracle.sharedX(secret, peer);
            const std::optional<QByteArray> got = sharedX(secret, peer);
            ASSERT_EQ(got.has_value(), want.has_value()) << secret.toHex().constData() << " " << peer.toHex().constData();
            if (want) {
                EXPECT_EQ(got->toHex(), want->toHex()) << secret.toHex().constData() << " " << peer.toHex().constData();
            }
        }
    // Checked outright as well, so these two results do not rest on the oracle's answer.
    EXPECT_FALSE(sharedX(QByteArray(32, '\0'), peers[0]));
    EXPECT_FALSE(sharedX(n, peers[2]));
}

// Random secrets against random peers, and the agreement the same from both
// sides.
TEST(P256Agreement, RandomSecretsAndPeersGiveOpenSslsX) {
    const SignerOracle oracle;
    for (int i = 0; i < 100; ++i) {
        const QByteArray secret = randomBelowOrder(), other = randomBelowOrder();
        const QByteArray peer = oracle.publicOf(other);
        const std::optional<QByteArray> got = sharedX(secret, peer);
        ASSERT_TRUE(got) << secret.toHex().constData();
        ASSERT_EQ(got->toHex(), oracle.sharedX(secret, peer)->toHex()) << secret.toHex().constData();
        // d1·(d2·G) equals d2·(d1·G), so each side reaches the same x from its own secret and the
        // other's key.
        ASSERT_EQ(got, sharedX(other, publicOf(secret)));
    }
}

// A peer key is taken exactly when OpenSSL takes it as a compressed point:
// x at and above p, x with no point, other lengths and other first bytes
// are refused; a secret of another length agrees nothing.
TEST(P256Agreement, PeerKeysAreTakenAsOpenSslTakesThem) {
    const SignerOracle oracle;
    const QByteArray secret = hex32(kEdgeScalars[2]);
    const QByteArray p = hex32("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
    const QByteArray good = oracle.publicOf(hex32(kEdgeScalars[3]));
    // p and the all-ones value are too large for an x and must be refused, not reduced modulo p.
    // The last key holds p-1, the largest x in range.
    std::vector<QByteArray> keys = {good, good.left(32), good + '\0', QByteArray(), QByteArray(33, '\0'),
                                    QByteArray(1, '\x02') + p, QByteArray(1, '\x03') + p,
                                    QByteArray(1, '\x02') + QByteArray(32, '\xff'),
                                    QByteArray(1, '\x03') + hex32("ffffffff00000001000000000000000000000000fffffffffffffffffffffffe")};
    for (char first : {'\x00', '\x01', '\x04', '\x05', '\x06', '\x07'}) {
        // The length and x stay good here, so the first byte alone decides.
        QByteArray other = good;
        other[0] = first;
        keys.push_back(other);
    }
    // Small x: some lie on the curve, some have no point.
    for (int x = 0; x < 24; ++x)
        for (char first : {'\x02', '\x03'})
            keys.push_back(QByteArray(1, first) + QByteArray(31, '\0') + char(x));
    int taken = 0, refused = 0;
    for (const QByteArray &key : keys) {
        const std::optional<QByteArray> want = oracle.sharedX(secret, key);
        const std::optional<QByteArray> got = sharedX(secret, key);
        EXPECT_EQ(got, want) << key.toHex().constData();
        // The secret lies in 1..n-1 and the group has prime order, so its product with a point of
        // the curve other than infinity is never infinity. An empty want therefore means a refused
        // key, and isKey can be held against it.
        EXPECT_EQ(isKey(key), want.has_value()) << key.toHex().constData();
        (want ? taken : refused) += 1;
    }
    // Guards against a list in which nearly every key falls on one side, where the matches would
    // show little.
    EXPECT_GT(taken, 4);
    EXPECT_GT(refused, 4);
    for (const QByteArray &bad : {secret.left(31), secret + '\x01', QByteArray()}) {
        try {
            sharedX(bad, good);
            // Reached if sharedX returned instead of throwing; the size printed tells which secret
            // it was, 31, 33 or 0 bytes.
            ADD_FAILURE() << bad.size();
        } catch (const P256Error &e) {
            EXPECT_EQ(e.sentence().toStdString(), "a secret number that agrees nothing");
        }
    }
}

// Any 32 bytes make a key in 1..n-1 as OpenSSL's numbers do: their number
// mod (n-1), plus one; at n-2, n-1, n and the top of the range too.
TEST(P256Order, KeyNumbersOfAny32BytesAreOpenSslsModNLessOnePlusOne) {
    const SignerOracle oracle;
    const SignerOracle::Number nLess1 = oracle.order();
    BN_sub_word(nLess1.get(), 1);
    // The result wraps near n: n-2 gives n-1, n-1 gives 0 + 1 = 1, and n gives 2. Zero gives 1, so
    // no input leads to 0.
    std::vector<QByteArray> inputs = {
        QByteArray(32, '\0'),
        hex32(kEdgeScalars[0]),
        hex32("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254e"),
        hex32(kEdgeScalars[6]),
        hex32(kEdgeScalars[7]),
        hex32("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"),
        hex32("fff603eea93472b913cbc50af7ee8c5906b5bfc2c138f4f57d5bd189fd6e92d1"),
        QByteArray(32, '\xff'),
    };
    for (int i = 0; i < 200; ++i) {
        QByteArray r(32, '\0');
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(r.data()), 8);
        inputs.push_back(r);
    }
    for (const QByteArray &in : inputs) {
        const SignerOracle::Number v = oracle.number(in);
        SignerOracle::Number want(BN_new(), BN_free);
        BN_mod(want.get(), v.get(), nLess1.get(), oracle.ctx.get());
        BN_add_word(want.get(), 1);
        QByteArray got(32, '\0');
        // The number is written out through orderNumberBytes, so the check covers both the
        // reduction and the 32 big-endian bytes.
        orderNumberBytes(keyNumberOf(reinterpret_cast<const uint8_t *>(in.constData())),
                         reinterpret_cast<uint8_t *>(got.data()));
        EXPECT_EQ(got.toHex(), oracle.bytes(want.get()).toHex()) << in.toHex().constData();
    }
}

} // namespace
} // namespace stelvane::p256
