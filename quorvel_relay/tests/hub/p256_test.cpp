#include "quorvel_relay/p256.h"

#include "quorvel_relay/federation/relay_key_file.h"

#include "quorvel_relay/tests/common/test_keys.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>

#include <memory>
#include <set>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define QUORVEL_MEMCHECK 1
#endif

namespace quorvel::relay {
namespace {

using testing::TestKey;

const QByteArray kOrder = QByteArray::fromHex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
const QByteArray kPrime = QByteArray::fromHex("FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");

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

    const QByteArray ours = P256::sign(key.secret(), message);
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
    const QByteArray sig = P256::sign(key.secret(), message);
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

bool aboveHalf(const QByteArray &s)
{
    return negated(s) < s; // n - s < s, both 32 bytes big-endian
}

// The format as before: 64 bytes r then s, each signature with a fresh
// nonce, s left as it comes (either half), every one good to both verifiers.
TEST(P256, SignaturesAreFreshRawAndNotNormalised)
{
    TestKey key;
    std::set<QByteArray> seen;
    int high = 0;
    for (int i = 0; i < 64; ++i) {
        const QByteArray sig = P256::sign(key.secret(), "m");
        ASSERT_EQ(sig.size(), 64);
        ASSERT_TRUE(P256::verify(key.publicKey(), "m", sig)) << i;
        ASSERT_TRUE(key.verify("m", sig)) << i;
        seen.insert(sig);
        high += aboveHalf(sig.mid(32)) ? 1 : 0;
        const QByteArray flipped = sig.left(32) + negated(sig.mid(32));
        EXPECT_TRUE(P256::verify(key.publicKey(), "m", flipped));
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_GT(high, 0);
    EXPECT_LT(high, 64);
    EXPECT_THROW(P256::sign(key.secret().left(31), "m"), P256Error);
    EXPECT_THROW(P256::publicOf(kOrder), P256Error);
    EXPECT_THROW(P256::publicOf(QByteArray(32, '\0')), P256Error);
    // The secret is read mod n: 1, n + 1 and a short 1 are all G's.
    const QByteArray g = QByteArray::fromHex("036B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296");
    QByteArray nPlusOne = kOrder;
    nPlusOne[31] = char(uint8_t(nPlusOne[31]) + 1);
    for (const QByteArray &one : {QByteArray(31, '\0') + '\x01', nPlusOne, QByteArray(1, '\x01')})
        EXPECT_EQ(P256::publicOf(one), g) << one.toHex().toStdString();
}

// Whether OpenSSL, given only the compressed public key, takes a raw r‖s
// signature of the message.
bool opensslTakes(const QByteArray &publicKey, const QByteArray &message, const QByteArray &sig)
{
    char group[] = "prime256v1";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char *>(publicKey.constData()),
                                          size_t(publicKey.size())),
        OSSL_PARAM_construct_end(),
    };
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> made(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                     EVP_PKEY_CTX_free);
    EVP_PKEY *raw = nullptr;
    if (!made || EVP_PKEY_fromdata_init(made.get()) != 1 ||
        EVP_PKEY_fromdata(made.get(), &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM *>(params)) != 1)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> both(ECDSA_SIG_new(), ECDSA_SIG_free);
    const auto *bytes = reinterpret_cast<const unsigned char *>(sig.constData());
    if (!both || ECDSA_SIG_set0(both.get(), BN_bin2bn(bytes, 32, nullptr), BN_bin2bn(bytes + 32, 32, nullptr)) != 1)
        return false;
    unsigned char *der = nullptr;
    const int derLength = i2d_ECDSA_SIG(both.get(), &der);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const bool ok = derLength > 0 && md &&
                    EVP_DigestVerifyInit_ex(md.get(), nullptr, "SHA256", nullptr, nullptr, key.get(), nullptr) == 1 &&
                    EVP_DigestVerify(md.get(), der, size_t(derLength),
                                     reinterpret_cast<const unsigned char *>(message.constData()),
                                     size_t(message.size())) == 1;
    OPENSSL_free(der);
    return ok;
}

// Secrets at the ends of the range and with zero top bytes or words sign as
// any other: OpenSSL takes each signature, and not for another message.
TEST(P256, OpenSslTakesTheSignaturesOfSecretsAtTheEdges)
{
    const char *const secrets[] = {
        "0000000000000000000000000000000000000000000000000000000000000001",
        "0000000000000000000000000000000000000000000000000000000000000002",
        "00c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f67",
        "0000000000000000c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b12",
        "000000000000000000000000000000000000000000000000ffffffffffffffff",
        "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550",
    };
    for (const char *hex : secrets) {
        const QByteArray secret = QByteArray::fromHex(hex);
        const QByteArray publicKey = P256::publicOf(secret);
        for (const QByteArray &message : {QByteArray(), QByteArray("a challenge"), QByteArray(1000, 'x')}) {
            const QByteArray sig = P256::sign(secret, message);
            EXPECT_TRUE(opensslTakes(publicKey, message, sig)) << hex << " " << message.size();
            EXPECT_FALSE(opensslTakes(publicKey, message + "!", sig)) << hex;
        }
    }
}

// d·G through OpenSSL, compressed: the oracle for the relay's own k·G.
QByteArray opensslPublicOf(const QByteArray &secret)
{
    std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                              EC_GROUP_free);
    std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> point(EC_POINT_new(group.get()), EC_POINT_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> d(
        BN_bin2bn(reinterpret_cast<const unsigned char *>(secret.constData()), int(secret.size()), nullptr), BN_free);
    unsigned char out[33];
    if (EC_POINT_mul(group.get(), point.get(), d.get(), nullptr, nullptr, nullptr) != 1 ||
        EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_COMPRESSED, out, 33, nullptr) != 33)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), 33);
}

// The public point of scalars whose digits take every value of the comb's
// rows, of small ones and of those next to n, and of random ones, as OpenSSL
// makes it.
TEST(P256, ThePublicPointIsOpenSslsForScalarsOfEveryShape)
{
    QStringList hexes = {
        "0000000000000000000000000000000000000000000000000000000000000001",
        "000000000000000000000000000000000000000000000000000000000000000f",
        "0000000000000000000000000000000000000000000000000000000000000010",
        "00000000000000000000000000000000000000000000000000000000000000ff",
        "0123456789abcdeffedcba98765432100123456789abcdeffedcba9876543210",
        "0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f",
        "f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0",
        "1000000000000000000000000000000000000000000000000000000000000000",
        "8000000000000000000000000000000000000000000000000000000000000000",
        "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550",
        "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254f",
        "7fffffff800000007fffffffffffffffde737d56d38bcf4279dce5617e3192a8",
    };
    for (int i = 0; i < 200; ++i) {
        QByteArray r(32, '\0');
        for (char &c : r)
            c = char(QRandomGenerator::global()->bounded(256));
        r[0] = char(uint8_t(r[0]) & 0x7f);
        hexes << QString::fromLatin1(r.toHex());
    }
    for (const QString &hex : hexes) {
        const QByteArray secret = QByteArray::fromHex(hex.toLatin1());
        EXPECT_EQ(P256::publicOf(secret).toHex(), opensslPublicOf(secret).toHex()) << hex.toStdString();
    }
}

// Run by tools/p256_secret_check.sh under valgrind: the secret is marked
// undefined, so memcheck reports any branch or memory index that depends on
// it (or on the nonce made from it) while a signature is made. Nothing is
// suppressed.
TEST(P256Secrets, KeyIsNeverABranchOrAnIndex)
{
#ifdef QUORVEL_MEMCHECK
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    TestKey key;
    P256::sign(key.secret(), "warm up"); // providers and the random source
    for (const QByteArray &message : {QByteArray("a challenge"), QByteArray(1000, 'x')}) {
        QByteArray secret = key.secret();
        secret.detach();
        VALGRIND_MAKE_MEM_UNDEFINED(secret.data(), secret.size());
        const unsigned before = VALGRIND_COUNT_ERRORS;
        QByteArray sig = P256::sign(secret, message);
        const unsigned after = VALGRIND_COUNT_ERRORS;
        VALGRIND_MAKE_MEM_DEFINED(sig.data(), sig.size());
        EXPECT_EQ(after - before, 0u) << message.size() << "-byte message";
        EXPECT_TRUE(key.verify(message, sig));
    }
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
}

// The same for the public key made from the secret when a key is loaded.
TEST(P256Secrets, PublicKeyOfTheSecretIsNeverABranchOrAnIndex)
{
#ifdef QUORVEL_MEMCHECK
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    TestKey key;
    P256::publicOf(key.secret()); // warm up
    QByteArray secret = key.secret();
    secret.detach();
    VALGRIND_MAKE_MEM_UNDEFINED(secret.data(), secret.size());
    const unsigned before = VALGRIND_COUNT_ERRORS;
    QByteArray made = P256::publicOf(secret);
    const unsigned after = VALGRIND_COUNT_ERRORS;
    VALGRIND_MAKE_MEM_DEFINED(made.data(), made.size());
    EXPECT_EQ(after - before, 0u);
    EXPECT_EQ(made, key.publicKey());
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
}

// The same from the relay key's text as its file holds it: the 64 digits
// are marked undefined, read into the scalar and its public key made, as the
// relay does when it starts. A key with zero top bytes included.
TEST(P256Secrets, KeyTextReadIsNeverABranchOrAnIndex)
{
#ifdef QUORVEL_MEMCHECK
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    TestKey key;
    const std::string stored = key.secret().toHex().toStdString();
    fed::relayScalarOfText(stored); // warm up
    for (std::string text : {stored, std::string("0000c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f")}) {
        const QByteArray expected = QByteArray::fromHex(QByteArray::fromStdString(text));
        VALGRIND_MAKE_MEM_UNDEFINED(text.data(), text.size());
        const unsigned before = VALGRIND_COUNT_ERRORS;
        std::optional<QByteArray> scalar = fed::relayScalarOfText(text);
        QByteArray made = scalar ? P256::publicOf(*scalar) : QByteArray();
        const unsigned after = VALGRIND_COUNT_ERRORS;
        VALGRIND_MAKE_MEM_DEFINED(text.data(), text.size());
        ASSERT_TRUE(scalar) << text;
        VALGRIND_MAKE_MEM_DEFINED(scalar->data(), scalar->size());
        VALGRIND_MAKE_MEM_DEFINED(made.data(), made.size());
        EXPECT_EQ(after - before, 0u) << text;
        EXPECT_EQ(*scalar, expected) << text;
        EXPECT_EQ(made, P256::publicOf(expected)) << text;
    }
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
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

// Many independent keys and messages: OpenSSL's signatures verify, and the
// same with a changed message or another key do not.
TEST(P256, VerifiesOpenSslSignaturesOfManyKeys)
{
    TestKey other;
    for (int i = 0; i < 100; ++i) {
        TestKey key;
        const QByteArray message = QByteArray::number(i) + " a sign-in challenge";
        const QByteArray sig = key.sign(message);
        ASSERT_TRUE(P256::verify(key.publicKey(), message, sig)) << i;
        ASSERT_FALSE(P256::verify(key.publicKey(), message + "!", sig)) << i;
        ASSERT_FALSE(P256::verify(other.publicKey(), message, sig)) << i;
    }
}

struct P256TestGroup {
    std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group{EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1),
                                                              EC_GROUP_free};
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx{BN_CTX_new(), BN_CTX_free};
};

// Whether x (with either sign byte) is a key, as OpenSSL decodes it, for
// random x and for x near 0 and p.
TEST(P256, KeyCheckAgreesWithOpenSsl)
{
    P256TestGroup g;
    std::vector<QByteArray> xs;
    for (int i = 0; i < 200; ++i) {
        QByteArray x(32, '\0');
        for (auto &c : x)
            c = char(QRandomGenerator::global()->bounded(256));
        xs.push_back(x);
    }
    QByteArray nearP = kPrime;
    for (int down = 1; down <= 8; ++down) {
        nearP[31] = char(uint8_t(kPrime[31]) - down);
        xs.push_back(nearP);
    }
    QByteArray small(32, '\0');
    for (int v = 0; v <= 8; ++v) {
        small[31] = char(v);
        xs.push_back(small);
    }
    int keys = 0;
    for (const QByteArray &x : xs) {
        for (char sign : {'\x02', '\x03'}) {
            const QByteArray key = QByteArray(1, sign) + x;
            std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> pt(EC_POINT_new(g.group.get()), EC_POINT_free);
            const bool theirs = EC_POINT_oct2point(g.group.get(), pt.get(),
                                                   reinterpret_cast<const unsigned char *>(key.constData()),
                                                   size_t(key.size()), g.ctx.get()) == 1;
            ASSERT_EQ(P256::isKey(key), theirs) << key.toHex().constData();
            keys += theirs;
        }
    }
    EXPECT_GT(keys, 100); // about half of all x are on the curve
}

// R's x can lie between n and p, so that r = x - n: the check must then
// compare against r + n. Such an R is made by choosing the key:
// Q = (R - e·G) / r with s = 1 makes u1 = e and u2 = r.
TEST(P256, SignatureWhoseXIsAboveTheOrder)
{
    P256TestGroup g;
    BIGNUM *n = BN_new(), *p = BN_new(), *x = BN_new(), *r = BN_new(), *e = BN_new(), *rInv = BN_new();
    EC_GROUP_get_order(g.group.get(), n, g.ctx.get());
    EC_GROUP_get_curve(g.group.get(), p, nullptr, nullptr, g.ctx.get());
    auto point = [&] { return std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>(EC_POINT_new(g.group.get()), EC_POINT_free); };
    auto R = point();
    BN_sub(x, p, BN_value_one());
    while (!EC_POINT_set_compressed_coordinates(g.group.get(), R.get(), x, 0, g.ctx.get()))
        BN_sub_word(x, 1);
    ASSERT_GE(BN_cmp(x, n), 0);
    BN_sub(r, x, n);

    const QByteArray message = "above the order";
    // e is SHA-256 of the message, as the verifier computes it.
    unsigned char md[32];
    unsigned int mdLength = 0;
    EVP_Digest(message.constData(), size_t(message.size()), md, &mdLength, EVP_sha256(), nullptr);
    BN_bin2bn(md, 32, e);

    auto eG = point(), q = point();
    EC_POINT_mul(g.group.get(), eG.get(), e, nullptr, nullptr, g.ctx.get());
    EC_POINT_invert(g.group.get(), eG.get(), g.ctx.get());
    EC_POINT_add(g.group.get(), q.get(), R.get(), eG.get(), g.ctx.get());
    BN_mod_inverse(rInv, r, n, g.ctx.get());
    EC_POINT_mul(g.group.get(), q.get(), nullptr, q.get(), rInv, g.ctx.get());
    QByteArray key(33, '\0');
    EC_POINT_point2oct(g.group.get(), q.get(), POINT_CONVERSION_COMPRESSED, reinterpret_cast<unsigned char *>(key.data()),
                       33, g.ctx.get());

    QByteArray rBytes(32, '\0'), one(32, '\0');
    BN_bn2binpad(r, reinterpret_cast<unsigned char *>(rBytes.data()), 32);
    one[31] = 1;
    EXPECT_TRUE(P256::verify(key, message, rBytes + one));
    QByteArray rPlusOne = rBytes;
    rPlusOne[31] = char(uint8_t(rPlusOne[31]) + 1);
    EXPECT_FALSE(P256::verify(key, message, rPlusOne + one));
    for (BIGNUM *b : {n, p, x, r, e, rInv})
        BN_free(b);
}

} // namespace
} // namespace quorvel::relay
