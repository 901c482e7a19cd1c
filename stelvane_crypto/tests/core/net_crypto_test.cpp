/*
 * Checks the network crypto on P-256: hex, HMAC and key derivation, signatures, seals, key
 * agreement and the reading of keys. Results are held against published vectors, against OpenSSL
 * working from the same key bytes, or against the other party's side of the exchange. The
 * NetSignSecrets tests work differently: they mark secret bytes as undefined under valgrind and
 * count the errors memcheck adds while an operation runs. Signatures are deterministic, which lets
 * many tests compare them byte for byte.
 */
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/tests/core/test_util.h"

#include "stelvane_base/testing/wait.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

#include <memory>
#include <optional>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
// Set where valgrind's header is found. Without it the NetSignSecrets tests are still built, but
// just skip themselves.
#define STELVANE_SIGN_MEMCHECK 1
#endif

namespace stelvane::crypto {
namespace {

using testing::counting;
using testing::hexBytes;
using testing::hexOf;

// Two ids in the form NetKeys::id gives: 32 lower-case hex digits, that is 16 bytes.
const QString kA = QStringLiteral("000102030405060708090a0b0c0d0e0f");
const QString kB = QStringLiteral("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

// The key pair of RFC 6979's P-256 example.
NetKeys exampleKeys() {
    return NetKeys::fromScalar(hexBytes("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721"));
}

TEST(NetCrypto, Unhex) {
    // An odd last digit is dropped without an error: "abc" gives the single byte ab.
    EXPECT_EQ(NetCrypto::unhex("abc"), hexBytes("ab"));
    EXPECT_EQ(NetCrypto::unhex(""), QByteArray());
    EXPECT_EQ(NetCrypto::unhex("ABcd"), hexBytes("abcd"));
    EXPECT_EQ(NetCrypto::hex(hexBytes("00ff10")), "00ff10");
    // "ab-cd" is read in pairs, so it fails at its second pair, "-c". Neither spaces nor
    // separators are skipped.
    for (const char *bad : {"0G", " 0", "ab-cd"}) {
        try {
            NetCrypto::unhex(bad);
            FAIL() << bad;
        } catch (const CryptoFormatError &e) {
            EXPECT_EQ(e.sentence(), "not hex");
        }
    }
}

// The third key has 131 bytes, more than SHA-256's 64-byte block, so HMAC must hash it first; the
// other two are shorter than a block and are padded.
TEST(NetCrypto, HmacMatchesRfc4231) {
    const struct {
        QByteArray key, data;
        const char *mac;
    } cases[] = {
        {QByteArray(20, 0x0b), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {QByteArray(131, char(0xaa)), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hexOf(NetCrypto::hmac(c.key, c.data)), c.mac);
}

TEST(NetCrypto, HkdfMatchesRfc5869FirstBlock) {
    // The arguments go key, info, salt: in the RFC's first case f0 to f9 is the info and the 13
    // bytes are the salt. The RFC lists 42 bytes of output, and hkdf gives the first 32, one block
    // of SHA-256.
    EXPECT_EQ(hexOf(NetCrypto::hkdf(QByteArray(22, 0x0b), hexBytes("f0f1f2f3f4f5f6f7f8f9"), counting(13))),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
    EXPECT_EQ(hexOf(NetCrypto::hkdf(QByteArray(22, 0x0b), {}, {})),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
    // derive is the expand step with the system's prefix.
    const QByteArray key = counting(32);
    // The closing 01 is HKDF's block counter. A change to the prefix or to this byte would change
    // each key made by derive.
    EXPECT_EQ(NetCrypto::derive(key, "circle room"), NetCrypto::hmac(key, QByteArray("quorvel-net circle room\x01")));
}

// RFC 6979 A.2.5, and keys at the ends of the range and with zero top bytes
// or words, their signatures of "sample" worked out on the standard's steps
// by hand in big integers: s stays as it comes (above n/2 in most).
TEST(NetCrypto, DeterministicSignaturesOfRfc6979) {
    // The compressed form: 03 says that Y is odd, and the 32 bytes of X follow.
    EXPECT_EQ(hexOf(exampleKeys().publicKey()), "0360fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6");
    // A signature is r and then s, 32 bytes each, with no DER around them. The scalars include 1
    // and 2, and at the other end n - 1 and n - 2; between them are some with one zero byte, one
    // zero 64-bit word and three zero words on top.
    const struct {
        const char *scalar, *message, *signature;
    } cases[] = {
        {"c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721", "sample",
         "efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
         "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8"},
        {"c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721", "test",
         "f1abb023518351cd71d881567b1ea663ed3efcf6c5132b354f28d3b0b7d38367"
         "019f4113742a2b14bd25926b49c649155f267e60d3814b4c0cc84250e46f0083"},
        {"0000000000000000000000000000000000000000000000000000000000000001", "sample",
         "0466341174d59e93eb984c2a7c923a80ab99a9e91555bc73ebd8073d4c722121"
         "998f2b7bb63082e976215e6ae46344d66d2d4edea67d65d91595f21311df5030"},
        {"0000000000000000000000000000000000000000000000000000000000000002", "sample",
         "97569c6112a79ad900149760bc633fa7d0cfcc8c87d31bc4eef69faec8d6a206"
         "c72c3e8b4a182f53db2bc9b306e21932ecb52acd12d0c65ef27ac5967f4ae4f2"},
        {"00c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f67", "sample",
         "e4156446371f4708f4a46455fc859f8de7a5a2440e752f5ef0121e87af8f192e"
         "95bf73f804a2106bb324b0175ff8d82231222ed83956598c90d677bbe850f0b7"},
        {"0000000000000000c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b12", "sample",
         "5536442823776cc43e0d4a253e3ccd20572b5c818dfc230b094107939aa46a6d"
         "18edb6b6802ec6ccd3d86f3ee9869ea599be218760138d028bb3028779fb771a"},
        {"000000000000000000000000000000000000000000000000ffffffffffffffff", "sample",
         "8c1c420bb8ce42af80686334cc5532f9a7a8a39366f84608b06e757e529c69c1"
         "e15b0de4a614b9b1e70a3a8233148fe55e175f6055086a4d90fb65c30245a483"},
        {"7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "sample",
         "8c3fe5f5988f615d066bfb2e4d22f4155ff23e4d1332562dee1810b9c95f2e84"
         "ff51c785168f62fb0414f5feaf98b8779d652f62982fe71101acf836ce71bf25"},
        {"ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550", "sample",
         "a2e09df104aafc802a50c6684f6db83355a0a2588585a778b311e7e6c7c600ce"
         "b783aa569666ddbb05d0a5b9ce18b2757b27e2f6a4b4b1a3e4b4ced21f4174b2"},
        {"ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254f", "sample",
         "85716323458ededd330fb49aecac78a392e142526c02e0b48f69aa92dbfbb5d4"
         "e54d32868ff75de3e86e06b402241845dcf78d2358288e4745a19ebde86b4325"},
    };
    for (const auto &c : cases) {
        const NetKeys keys = NetKeys::fromScalar(hexBytes(c.scalar));
        const QByteArray sig = NetCrypto::sign(keys, c.message);
        EXPECT_EQ(hexOf(sig), c.signature) << c.scalar << " " << c.message;
        // The nonce is made from the key and the message, so signing again must give the same
        // bytes.
        EXPECT_EQ(NetCrypto::sign(keys, c.message), sig);
        EXPECT_TRUE(NetCrypto::verify(keys.publicKey(), c.message, sig));
    }
}

// OpenSSL, given only the public key, takes the signatures of many random
// keys and messages, and refuses them for another message.
bool opensslVerifies(const QByteArray &publicKey, const QByteArray &message, const QByteArray &sig) {
    // An array and not a literal, since the parameter takes a char pointer that is not const. The
    // parameters merely point at group and publicKey, which must therefore live until the key has
    // been made from them.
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
    // A key OpenSSL can't build gives false, just as a refused signature does. The tests therefore
    // pair each expected refusal with an acceptance under the same key.
    if (!made || EVP_PKEY_fromdata_init(made.get()) != 1 ||
        EVP_PKEY_fromdata(made.get(), &raw, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM *>(params)) != 1)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw, EVP_PKEY_free);
    // r and s as the DER the library reads.
    const auto integer = [](QByteArray v) {
        // DER integers are signed and as short as possible. Leading zeros go unless the next byte
        // has its top bit set, and a number with that bit set gets a zero in front: 00 00 7f
        // becomes 7f, 00 80 stays, and ff becomes 00 ff.
        while (v.size() > 1 && v[0] == 0 && (uint8_t(v[1]) & 0x80) == 0)
            v.remove(0, 1);
        if (uint8_t(v[0]) & 0x80)
            v.prepend('\0');
        return QByteArray(1, 0x02) + char(v.size()) + v;
    };
    // One length byte is enough: an integer has at most 33 bytes of value and 2 of header, so the
    // body has at most 70, below the 128 where DER's long form begins.
    const QByteArray body = integer(sig.left(32)) + integer(sig.mid(32));
    const QByteArray der = QByteArray(1, 0x30) + char(body.size()) + body;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The verifier hashes the message itself with SHA-256, so it is given the message and not its
    // digest.
    return md && EVP_DigestVerifyInit_ex(md.get(), nullptr, "SHA256", nullptr, nullptr, key.get(), nullptr) == 1 &&
           EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char *>(der.constData()), size_t(der.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size())) == 1;
}

TEST(NetCrypto, OpenSslTakesTheSignaturesOfManyKeys) {
    for (int i = 0; i < 200; ++i) {
        const NetKeys keys = NetKeys::generate();
        // From 0 to 299 bytes, as the upper bound is left out; the empty message can come up.
        QByteArray message(int(QRandomGenerator::global()->bounded(0, 300)), Qt::Uninitialized);
        for (char &c : message)
            c = char(QRandomGenerator::global()->bounded(256));
        const QByteArray sig = NetCrypto::sign(keys, message);
        ASSERT_EQ(sig.size(), 64);
        ASSERT_TRUE(opensslVerifies(keys.publicKey(), message, sig)) << i;
        // A changed message must fail, or the acceptance above would prove little.
        ASSERT_FALSE(opensslVerifies(keys.publicKey(), message + "!", sig)) << i;
    }
}

// Keys at the ends of the range and with zero top bytes or words sign as
// any other: OpenSSL, given only the public key, takes each signature.
TEST(NetCrypto, OpenSslTakesTheSignaturesOfKeysAtTheEdges) {
    const char *const scalars[] = {
        "0000000000000000000000000000000000000000000000000000000000000001",
        "0000000000000000000000000000000000000000000000000000000000000002",
        "00c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f67",
        "0000000000000000c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b12",
        "000000000000000000000000000000000000000000000000ffffffffffffffff",
        "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550",
        "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254f",
    };
    for (const char *scalar : scalars) {
        const NetKeys keys = NetKeys::fromScalar(hexBytes(scalar));
        // Nothing, part of one hash block, and many blocks.
        for (const QByteArray &message : {QByteArray(), QByteArray("sample"), QByteArray(1000, 'x')}) {
            const QByteArray sig = NetCrypto::sign(keys, message);
            EXPECT_TRUE(opensslVerifies(keys.publicKey(), message, sig)) << scalar << " " << message.size();
            EXPECT_FALSE(opensslVerifies(keys.publicKey(), message + "!", sig)) << scalar;
        }
    }
}

// Run by tools/net_sign_secret_check.sh under valgrind: the key is marked
// undefined, so memcheck reports any branch or memory index that depends on
// it, or on the nonce made from it, while a signature is made. Nothing is
// suppressed.
TEST(NetSignSecrets, KeyIsNeverABranchOrAnIndex) {
#ifdef STELVANE_SIGN_MEMCHECK
    // Outside valgrind the marks do nothing and the error count stays 0, so the test would pass
    // without having looked at anything.
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    const NetKeys example = exampleKeys();
    // Whatever is done on a first call alone is done here with a defined key, outside the stretch
    // that is counted.
    NetCrypto::sign(example, "warm up");
    for (const QByteArray &message : {QByteArray("sample"), QByteArray(1000, 'x')}) {
        const NetKeys keys = NetKeys::fromScalar(example.scalar());
        const QByteArray &secret = keys.scalar();
        // constData does not detach, so the mark falls on the very bytes that sign will read. A
        // detached copy would be marked to no effect.
        VALGRIND_MAKE_MEM_UNDEFINED(secret.constData(), secret.size());
        const unsigned before = VALGRIND_COUNT_ERRORS;
        QByteArray sig = NetCrypto::sign(keys, message);
        // Read before the signature is looked at, so that the comparisons below can't add to the
        // count.
        const unsigned after = VALGRIND_COUNT_ERRORS;
        // What is computed from undefined bytes is undefined itself. The signature is public, so
        // it is marked defined before the checks branch on it.
        VALGRIND_MAKE_MEM_DEFINED(sig.data(), sig.size());
        // The mark stays on the memory until it is lifted, and these bytes may be shared with
        // other copies of the key.
        VALGRIND_MAKE_MEM_DEFINED(secret.constData(), secret.size());
        // The difference counts, not the total, so errors reported earlier in the run are not
        // blamed on the signature.
        EXPECT_EQ(after - before, 0u) << message.size() << "-byte message";
        EXPECT_EQ(sig, NetCrypto::sign(example, message));
        EXPECT_TRUE(NetCrypto::verify(keys.publicKey(), message, sig));
    }
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
}

// The same while a stored key is read back, with its public key made or
// taken as kept: a key with zero top bytes included.
TEST(NetSignSecrets, KeyReadIsNeverABranchOrAnIndex) {
#ifdef STELVANE_SIGN_MEMCHECK
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    NetKeys::fromScalar(exampleKeys().scalar()); // warm up
    for (const QByteArray &stored :
         {exampleKeys().scalar(), hexBytes("0000c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f")}) {
        // Worked out while the scalar is still defined, as the value to compare with and as the
        // kept half for fromPair.
        const QByteArray publicKey = NetKeys::fromScalar(stored).publicKey();
        QByteArray secret = stored;
        // After the copy, secret shares its bytes with stored. With a buffer of its own, the mark
        // leaves stored defined for the message printed below.
        secret.detach();
        VALGRIND_MAKE_MEM_UNDEFINED(secret.data(), secret.size());
        const unsigned before = VALGRIND_COUNT_ERRORS;
        // Both ways of reading a key fall in the counted stretch: fromScalar has to work out the
        // public key, while fromPair is handed it.
        const NetKeys made = NetKeys::fromScalar(secret);
        const NetKeys kept = NetKeys::fromPair(secret, publicKey);
        const unsigned after = VALGRIND_COUNT_ERRORS;
        VALGRIND_MAKE_MEM_DEFINED(secret.data(), secret.size());
        EXPECT_EQ(after - before, 0u) << hexOf(stored).toStdString();
        EXPECT_EQ(made.publicKey(), publicKey);
        EXPECT_EQ(kept.publicKey(), publicKey);
    }
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
}

// The same from a stored key's text as its file holds it: the digits are
// marked undefined and read into a key, in either case, a key with zero top
// bytes included.
TEST(NetSignSecrets, KeyTextReadIsNeverABranchOrAnIndex) {
#ifdef STELVANE_SIGN_MEMCHECK
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    // The warm-up goes through unhex as well, so it covers the same steps as the counted reads.
    NetKeys::fromScalar(NetCrypto::unhex(hexOf(exampleKeys().scalar()))); // warm up
    for (const char *stored : {"c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721",
                               "0000C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F"}) {
        const QByteArray publicKey = NetKeys::fromScalar(hexBytes(stored)).publicKey();
        QString text = QString::fromLatin1(stored);
        // The size is in bytes: a QChar has two, so 64 digits are 128 bytes.
        VALGRIND_MAKE_MEM_UNDEFINED(text.data(), text.size() * qsizetype(sizeof(QChar)));
        const unsigned before = VALGRIND_COUNT_ERRORS;
        const NetKeys made = NetKeys::fromScalar(NetCrypto::unhex(text));
        const NetKeys kept = NetKeys::fromPair(NetCrypto::unhex(text), publicKey);
        const unsigned after = VALGRIND_COUNT_ERRORS;
        VALGRIND_MAKE_MEM_DEFINED(text.data(), text.size() * qsizetype(sizeof(QChar)));
        // Each scalar was made from marked digits and is undefined in its own buffer, so clearing
        // the text is not enough; hex reads made's scalar below.
        for (const NetKeys *keys : {&made, &kept})
            VALGRIND_MAKE_MEM_DEFINED(keys->scalar().constData(), keys->scalar().size());
        EXPECT_EQ(after - before, 0u) << stored;
        EXPECT_EQ(made.publicKey(), publicKey) << stored;
        EXPECT_EQ(kept.publicKey(), publicKey) << stored;
        // hex writes lower case, while the second text is in upper case.
        EXPECT_EQ(NetCrypto::hex(made.scalar()), text.toLower()) << stored;
    }
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
}

// The same while an agreement is made with the own key: keys with zero top
// bytes and words and at the ends of the range included, against peer keys
// of both signs.
TEST(NetSignSecrets, AgreementIsNeverABranchOrAnIndex) {
#ifdef STELVANE_SIGN_MEMCHECK
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    const NetKeys peerA = exampleKeys(), peerB = NetKeys::generate();
    NetCrypto::agree(peerB, peerA.publicKey()); // warm up
    for (const char *scalar : {"c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721",
                               "0000c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f",
                               "000000000000000000000000000000000000000000000000ffffffffffffffff",
                               "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550"})
        for (const NetKeys *peer : {&peerA, &peerB}) {
            const NetKeys own = NetKeys::fromScalar(hexBytes(scalar));
            // The same agreement made while the key is still defined, to show that the marked run
            // gave the right answer and not just a quiet one.
            const std::optional<QByteArray> expected = NetCrypto::agree(own, peer->publicKey());
            const QByteArray &secret = own.scalar();
            VALGRIND_MAKE_MEM_UNDEFINED(secret.constData(), secret.size());
            const unsigned before = VALGRIND_COUNT_ERRORS;
            std::optional<QByteArray> shared = NetCrypto::agree(own, peer->publicKey());
            const unsigned after = VALGRIND_COUNT_ERRORS;
            VALGRIND_MAKE_MEM_DEFINED(secret.constData(), secret.size());
            // The optionals are tested before they are dereferenced below; a refused agreement
            // would leave nothing to read.
            ASSERT_TRUE(shared && expected) << scalar;
            // The shared secret comes from the marked scalar, so it has to be marked defined
            // before it is compared.
            VALGRIND_MAKE_MEM_DEFINED(shared->data(), shared->size());
            EXPECT_EQ(after - before, 0u) << scalar;
            EXPECT_EQ(*shared, *expected) << scalar;
            // The peer's side must reach the same bytes from the own public key.
            EXPECT_EQ(*shared, *NetCrypto::agree(*peer, own.publicKey())) << scalar;
        }
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
}

TEST(NetCrypto, VerifyTakesBothFormsOfS) {
    const NetKeys keys = NetKeys::generate();
    const QByteArray sig = NetCrypto::sign(keys, "hello");
    // s' = n - s is the other valid form.
    const QByteArray n = hexBytes("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    QByteArray other = sig.left(32);
    QByteArray s(32, 0);
    int borrow = 0;
    // Byte by byte from the low end, as by hand. If the last byte of s is 0x60, 0x51 - 0x60 = -15,
    // which is kept as 0xF1 with 1 borrowed from the byte before.
    for (int i = 31; i >= 0; --i) {
        int v = uint8_t(n[i]) - uint8_t(sig[32 + i]) - borrow;
        borrow = v < 0;
        s[i] = char(v & 0xFF);
    }
    other += s;
    EXPECT_TRUE(NetCrypto::verify(keys.publicKey(), "hello", sig));
    // Changing the sign of s changes the sign of the point that verification works out, and r
    // depends on its X alone. A signature's bytes are thus not unique, and must not be used to
    // tell signatures apart.
    EXPECT_TRUE(NetCrypto::verify(keys.publicKey(), "hello", other));
    EXPECT_FALSE(NetCrypto::verify(keys.publicKey(), "hellO", sig));
    EXPECT_FALSE(NetCrypto::verify(keys.publicKey(), "hello", sig.left(63)));
    EXPECT_FALSE(NetCrypto::verify(keys.publicKey().left(32), "hello", sig));
    // 33 bytes of 02 have the length and the prefix of a compressed key, but are not the key that
    // signed.
    EXPECT_FALSE(NetCrypto::verify(QByteArray(33, 2), "hello", sig));
}

// An r or an s outside 1..n-1 is no signature, whatever the rest.
TEST(NetCrypto, VerifyRefusesNumbersOutOfRange) {
    const NetKeys keys = NetKeys::generate();
    const QByteArray sig = NetCrypto::sign(keys, "hello");
    const QByteArray n = hexBytes("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    // ones is greater than n, whose second word is zero where ones has all its bits set.
    const QByteArray zero(32, 0), ones(32, char(0xFF));
    const struct {
        const char *what;
        QByteArray r, s;
    } cases[] = {
        {"r zero", zero, sig.mid(32)},   {"s zero", sig.left(32), zero}, {"both zero", zero, zero},
        {"r is n", n, sig.mid(32)},      {"s is n", sig.left(32), n},    {"r above n", ones, sig.mid(32)},
        {"s above n", sig.left(32), ones},
    };
    // The untouched signature passes first, so each refusal below is due to the half that was
    // replaced.
    ASSERT_TRUE(NetCrypto::verify(keys.publicKey(), "hello", sig));
    for (const auto &c : cases)
        EXPECT_FALSE(NetCrypto::verify(keys.publicKey(), "hello", c.r + c.s)) << c.what;
}

TEST(NetCrypto, VerifyOnceForgetsOldestAfter2048) {
    const NetKeys keys = NetKeys::generate();
    const QByteArray good = NetCrypto::sign(keys, "first");
    EXPECT_TRUE(NetCrypto::verifyOnce(keys.publicKey(), "first", good));
    EXPECT_TRUE(NetCrypto::verifyOnce(keys.publicKey(), "first", good));
    // The memo is keyed by all three: a remembered yes covers nothing else.
    EXPECT_FALSE(NetCrypto::verifyOnce(keys.publicKey(), "firsT", good));
    QByteArray bad = good;
    bad[10] = char(bad[10] ^ 1);
    EXPECT_FALSE(NetCrypto::verifyOnce(keys.publicKey(), "first", bad));
    EXPECT_FALSE(NetCrypto::verifyOnce(keys.publicKey(), "first", good.left(63)));
    // Pushes 2048 other messages through, each with a signature that was not made for it. Whether
    // "first" is still remembered or has to be checked anew, its answer must not change.
    for (int i = 0; i < 2048; ++i)
        NetCrypto::verifyOnce(keys.publicKey(), QByteArray::number(i), bad);
    EXPECT_TRUE(NetCrypto::verifyOnce(keys.publicKey(), "first", good));
}

TEST(NetCrypto, SealsRoundTripAndRefuseShortInput) {
    const QByteArray key = counting(32);
    const QByteArray empty = NetCrypto::seal(key, {});
    // An empty text still takes 28 bytes, so that is what a seal adds and the shortest input that
    // can be one.
    ASSERT_EQ(empty.size(), 28);
    const auto opened = NetCrypto::open(key, empty);
    // An optional holding an empty text means the seal was opened; an optional without a value
    // means it was refused. Callers must keep the two apart.
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isEmpty());
    EXPECT_FALSE(NetCrypto::open(key, empty.left(27)));
    // A key of the wrong length is no error for open; 27 bytes never reach it.
    EXPECT_FALSE(NetCrypto::open(QByteArray(5, 0), empty));
    EXPECT_FALSE(NetCrypto::open(QByteArray(5, 0), empty.left(27)));
    EXPECT_EQ(NetCrypto::open(key, NetCrypto::seal(key, "hello")), QByteArray("hello"));
    // Something fresh goes into each seal, so equal texts can't be seen to be equal from outside.
    EXPECT_NE(NetCrypto::seal(key, "hello"), NetCrypto::seal(key, "hello"));
}

TEST(NetCrypto, DirectedSealsKeepTheirDirection) {
    const QByteArray key = counting(32);
    const QByteArray directed = NetCrypto::sealFrom(key, "to b", kA, kB);
    // The ids are not carried in the seal: its size is that of a plain one, 4 bytes of text and 28
    // added. The opener has to know both ends already.
    EXPECT_EQ(directed.size(), 4 + 28);
    EXPECT_EQ(NetCrypto::openFrom(key, directed, kA, kB), QByteArray("to b"));
    // The ids are read as hex, so their case makes no difference to the key.
    EXPECT_EQ(NetCrypto::openFrom(key, directed, kA.toUpper(), kB), QByteArray("to b"));
    EXPECT_FALSE(NetCrypto::openFrom(key, directed, kB, kA));
    // Plain and directed seals don't open as each other, though both start from the same key.
    EXPECT_FALSE(NetCrypto::open(key, directed));
    EXPECT_FALSE(NetCrypto::openFrom(key, NetCrypto::seal(key, "plain"), kA, kB));
    // Opening answers a direction that makes no sense, equal ends or an id that is not hex, with
    // no value. Sealing throws for the same mistakes, as the lines below show.
    EXPECT_FALSE(NetCrypto::openFrom(key, directed, kA, kA));
    EXPECT_FALSE(NetCrypto::openFrom(key, directed, "zz", kB));
    EXPECT_NE(NetCrypto::directedKey(key, kA, kB), NetCrypto::directedKey(key, kB, kA));
    try {
        NetCrypto::sealFrom(key, "x", kA, kA);
        FAIL();
    } catch (const CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), "a direction has two ends");
    }
    EXPECT_THROW(NetCrypto::sealFrom(key, "x", "0G", kA), CryptoFormatError);
}

TEST(NetCrypto, AgreementAndConversationKeys) {
    for (int round = 0; round < 4; ++round) {
        const NetKeys a = NetKeys::generate(), b = NetKeys::generate();
        const auto ab = NetCrypto::agree(a, b.publicKey()), ba = NetCrypto::agree(b, a.publicKey());
        ASSERT_TRUE(ab && ba);
        EXPECT_EQ(*ab, *ba);
        EXPECT_EQ(ab->size(), 32);
        const auto kab = NetCrypto::conversationKey(a, b.publicKey());
        ASSERT_TRUE(kab);
        EXPECT_EQ(kab, NetCrypto::conversationKey(b, a.publicKey()));
        // The conversation key is derived from the agreement and is not the shared secret itself,
        // though both sides still reach the same one.
        EXPECT_NE(*kab, *ab);
    }
    const NetKeys a = NetKeys::generate();
    // Each of these breaks one rule of the compressed form: 65 bytes instead of 33, a prefix other
    // than 02 or 03, an X outside the field, and a missing byte. They are refused without an
    // exception.
    QByteArray uncompressed(65, 4);
    QByteArray prefix4 = a.publicKey();
    prefix4[0] = 4;
    QByteArray beyondField(33, char(0xff)); // X above the field prime
    beyondField[0] = 2;
    for (const QByteArray &bad : {uncompressed, prefix4, beyondField, a.publicKey().left(32)}) {
        EXPECT_FALSE(NetCrypto::agree(a, bad));
        EXPECT_FALSE(NetCrypto::conversationKey(a, bad));
        EXPECT_FALSE(NetCrypto::isPoint(bad));
    }
    EXPECT_TRUE(NetCrypto::isPoint(a.publicKey()));
}

// OpenSSL's ECDH of a key pair and a peer's public key, from their bytes.
std::optional<QByteArray> opensslShared(const NetKeys &own, const QByteArray &peerPublic) {
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    // An empty scalar means that just the public half is known; the key is then built as a public
    // one. Gives a null pointer if OpenSSL refuses the parts.
    const auto keyOf = [](const QByteArray &publicKey, const QByteArray &scalar) {
        std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(),
                                                                            OSSL_PARAM_BLD_free);
        // Must live until OSSL_PARAM_BLD_to_param below: the builder holds on to the number until
        // then. BN_clear_free wipes it when it is freed.
        std::unique_ptr<BIGNUM, decltype(&BN_clear_free)> d(
            BN_bin2bn(reinterpret_cast<const unsigned char *>(scalar.constData()), int(scalar.size()), nullptr),
            BN_clear_free);
        OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
        OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, publicKey.constData(),
                                         size_t(publicKey.size()));
        if (!scalar.isEmpty())
            OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get());
        std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                       OSSL_PARAM_free);
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> made(
            EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY *raw = nullptr;
        // On failure raw is set to null, so that the pointer returned owns nothing and the
        // caller's test for a missing key works.
        if (!params || !made || EVP_PKEY_fromdata_init(made.get()) != 1 ||
            EVP_PKEY_fromdata(made.get(), &raw, scalar.isEmpty() ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR,
                              params.get()) != 1)
            raw = nullptr;
        return Key(raw, EVP_PKEY_free);
    };
    const Key mine = keyOf(own.publicKey(), own.scalar()), theirs = keyOf(peerPublic, QByteArray());
    if (!mine || !theirs)
        return std::nullopt;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(mine.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    QByteArray out(32, '\0');
    // Holds the room in the buffer going in and the bytes written coming out. The result is the X
    // of the shared point, so anything but 32 bytes is taken as a failure.
    size_t length = 32;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), theirs.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length) != 1 || length != 32)
        return std::nullopt;
    return out;
}

// The agreement is OpenSSL's ECDH for own keys at the ends of the range and
// with zero top bytes and words, against peers of both signs, and for
// random pairs.
TEST(NetCrypto, AgreementIsOpenSslsEcdh) {
    std::vector<NetKeys> keys;
    for (const char *scalar : {"0000000000000000000000000000000000000000000000000000000000000001",
                               "0000000000000000000000000000000000000000000000000000000000000002",
                               "00c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f67",
                               "0000000000000000c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b12",
                               "000000000000000000000000000000000000000000000000ffffffffffffffff",
                               "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
                               "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63254f",
                               "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550"})
        keys.push_back(NetKeys::fromScalar(hexBytes(scalar)));
    // Each of the eight keys meets each of them, itself included: 64 ordered pairs.
    for (const NetKeys &own : keys)
        for (const NetKeys &peer : keys) {
            const std::optional<QByteArray> want = opensslShared(own, peer.publicKey());
            // Two optionals without a value compare as equal, so OpenSSL's must hold one before
            // the comparison means anything.
            ASSERT_TRUE(want) << hexOf(own.scalar()).toStdString();
            EXPECT_EQ(NetCrypto::agree(own, peer.publicKey()), want)
                << hexOf(own.scalar()).toStdString() << " " << hexOf(peer.publicKey()).toStdString();
        }
    for (int i = 0; i < 50; ++i) {
        const NetKeys own = NetKeys::generate(), peer = NetKeys::generate();
        ASSERT_EQ(NetCrypto::agree(own, peer.publicKey()), opensslShared(own, peer.publicKey()))
            << hexOf(own.scalar()).toStdString();
    }
}

TEST(NetCrypto, AgreementWithKeysSeenBeforeStaysRight) {
    // Peers' keys come back envelope after envelope; more of them than any
    // small set kept, in turns, each agreement checked from the other side.
    std::vector<NetKeys> peers;
    for (int i = 0; i < 40; ++i)
        peers.push_back(NetKeys::generate());
    const NetKeys own = NetKeys::generate();
    // Round 1 takes every third peer, 14 of the 40, so that the keys return in another order
    // before round 2 goes through all of them.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < peers.size(); i += (round == 1 ? 3 : 1)) {
            const auto mine = NetCrypto::agree(own, peers[i].publicKey());
            ASSERT_TRUE(mine);
            EXPECT_EQ(*mine, *NetCrypto::agree(peers[i], own.publicKey())) << round << " " << i;
        }
    // A key seen and the same key with its other sign (whose agreement has
    // the same x) are told apart by a signature; a key off the curve stays
    // refused however often it comes.
    QByteArray flipped = peers[0].publicKey();
    // 02 and 03 stand for the even and the odd Y, so changing one into the other gives the point
    // with the same X and the opposite sign.
    flipped[0] = char(flipped[0] == 2 ? 3 : 2);
    const QByteArray signature = NetCrypto::sign(peers[0], "hello");
    EXPECT_TRUE(NetCrypto::verify(peers[0].publicKey(), "hello", signature));
    EXPECT_FALSE(NetCrypto::verify(flipped, "hello", signature));
    // Asked again after the flipped key was refused: an answer for one sign must not stick to the
    // other.
    EXPECT_TRUE(NetCrypto::verify(peers[0].publicKey(), "hello", signature));
    QByteArray beyondField(33, char(0xff));
    beyondField[0] = 2;
    EXPECT_FALSE(NetCrypto::agree(own, beyondField));
    EXPECT_FALSE(NetCrypto::agree(own, beyondField));
}

TEST(NetKeys, ScalarsRoundTripAndOutOfRangeIsRefused) {
    // An id is 16 bytes as lower-case hex, with nothing before or after.
    const QRegularExpression idForm("^[0-9a-f]{32}$");
    for (int round = 0; round < 3; ++round) {
        const NetKeys k = NetKeys::generate();
        EXPECT_EQ(k.scalar().size(), 32);
        EXPECT_EQ(k.publicKey().size(), 33);
        EXPECT_EQ(NetKeys::fromScalar(k.scalar()).publicKey(), k.publicKey());
        EXPECT_TRUE(idForm.match(k.id()).hasMatch());
        EXPECT_EQ(k.id(), NetCrypto::idOf(k.publicKey()));
    }
    // A scalar with leading zero bytes keeps its width.
    const NetKeys small = NetKeys::fromScalar(QByteArray(31, 0) + QByteArray(1, 7));
    // 31 zero bytes and a 7 come back as 62 zeros and "07", the full 64 digits and not the
    // number's shortest form.
    EXPECT_EQ(hexOf(small.scalar()), QString(62, '0') + "07");
    EXPECT_EQ(NetKeys::fromScalar(small.scalar()).publicKey(), small.publicKey());

    const QByteArray n = hexBytes("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    QByteArray nPlus1 = n;
    // n ends in 0x51, so its neighbours differ from it in the last byte alone, without a carry or
    // a borrow.
    nPlus1[31] = char(0x52);
    QByteArray nMinus1 = n;
    nMinus1[31] = char(0x50);
    // n - 1 is the largest scalar allowed; the list below has zero, n and values above it, and an
    // empty array, which has the wrong length.
    EXPECT_NO_THROW(NetKeys::fromScalar(nMinus1));
    for (const QByteArray &bad : {QByteArray(32, 0), n, nPlus1, QByteArray(32, char(0xff)), QByteArray()}) {
        try {
            NetKeys::fromScalar(bad);
            FAIL() << hexOf(bad).toStdString();
        } catch (const CryptoArgumentError &e) {
            EXPECT_EQ(e.sentence(), "That key can't be used.");
        }
        // The public key given here is a good one, so fromPair must check the scalar itself and
        // not rely on its other half.
        EXPECT_THROW(NetKeys::fromPair(bad, small.publicKey()), CryptoArgumentError);
    }
    // A kept pair comes back as it was; a public key of the wrong size is refused.
    const NetKeys kept = NetKeys::fromPair(small.scalar(), small.publicKey());
    EXPECT_EQ(kept.scalar(), small.scalar());
    EXPECT_EQ(kept.publicKey(), small.publicKey());
    EXPECT_THROW(NetKeys::fromPair(small.scalar(), small.publicKey().left(32)), CryptoArgumentError);
}

TEST(KeysSigner, SignsWithItsKeys) {
    const NetKeys keys = exampleKeys();
    KeysSigner signer(keys);
    EXPECT_EQ(signer.id(), keys.id());
    EXPECT_EQ(signer.publicKey(), keys.publicKey());
    const QByteArray sig = stelvane::testing::waitFor(signer.sign("sample"));
    // sign gives a result to wait for and not the bytes themselves. Since signatures are
    // deterministic, it can be compared with one made directly.
    EXPECT_EQ(sig, NetCrypto::sign(keys, "sample"));
}

} // namespace
} // namespace stelvane::crypto
