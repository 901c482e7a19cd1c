/*
 * Checks FastGcm against published GCM vectors and against OpenSSL, which opensslSeal drives
 * directly to give the expected bytes. Sealed data is laid out as the ciphertext followed by a
 * 16-byte tag throughout. Tests that name a GHASH path take it from paths(), so a machine without
 * carry-less multiplication still runs the library one. Further tests cover tampering, refused
 * lengths and, under valgrind, whether the key steers a branch or a memory index.
 */
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/tests/core/test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define STELVANE_MEMCHECK 1
#endif

namespace stelvane::crypto {
namespace {

using testing::counting;
using testing::hexBytes;
using testing::hexOf;

// The paths this machine can run; both must give the same bytes.
std::vector<FastGcm::Ghash> paths() {
    std::vector<FastGcm::Ghash> out{FastGcm::Ghash::Library};
    if (FastGcm::hasCarryless())
        out.push_back(FastGcm::Ghash::Carryless);
    return out;
}

// Gives the bytes FastGcm::seal is expected to return. Any key size other than 16 or 24 selects
// AES-256, and the nonce must be 12 bytes, the GCM default that is left unchanged here. Return
// codes are not looked at, so a failed call shows up as a mismatch in the comparing test.
QByteArray opensslSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad, const QByteArray &pt) {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const EVP_CIPHER *cipher =
        key.size() == 16 ? EVP_aes_128_gcm() : key.size() == 24 ? EVP_aes_192_gcm() : EVP_aes_256_gcm();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(nonce.constData()));
    int n = 0;
    // A null output pointer marks the bytes as AAD, which must go in before any text.
    if (!aad.isEmpty())
        EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size()));
    QByteArray out(pt.size() + 16, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (!pt.isEmpty())
        EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char *>(pt.constData()), int(pt.size()));
    // GCM has no padding, so this writes no bytes; it completes the tag, which can only be fetched
    // afterwards.
    EVP_EncryptFinal_ex(ctx, o + pt.size(), &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, o + pt.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The 256-bit key, 96-bit IV cases of the GCM definition (13 to 16).
TEST(FastGcm, PublishedTestCases) {
    const QByteArray k15 = hexBytes("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray iv15 = hexBytes("cafebabefacedbaddecaf888");
    const QByteArray p15 = hexBytes(
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const QByteArray c15 = hexBytes(
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
    // In order: no text at all, one zero block, four full blocks, and 60 bytes of text with 20
    // bytes of AAD, so the last case ends in a partial block.
    const struct {
        QByteArray key, iv, aad, plain, sealed;
    } cases[] = {
        {QByteArray(32, 0), QByteArray(12, 0), {}, {}, hexBytes("530f8afbc74536b9a963b4f1c4cb738b")},
        {QByteArray(32, 0), QByteArray(12, 0), {}, QByteArray(16, 0),
         hexBytes("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919")},
        {k15, iv15, {}, p15, c15 + hexBytes("b094dac5d93471bdec1a502270e3cc6c")},
        {k15, iv15, hexBytes("feedfacedeadbeeffeedfacedeadbeefabaddad2"), p15.left(60),
         c15.left(60) + hexBytes("76fc6ece0f4e1768cddf8853bb2d551b")},
    };
    for (FastGcm::Ghash path : paths()) {
        // Only labels failures with the case's number in the GCM definition.
        int number = 13;
        for (const auto &c : cases) {
            FastGcm gcm(c.key, path);
            EXPECT_EQ(hexOf(gcm.seal(c.iv, c.aad, c.plain)), hexOf(c.sealed)) << "case " << number;
            EXPECT_EQ(gcm.open(c.iv, c.aad, c.sealed), c.plain) << "case " << number;
            ++number;
        }
    }
}

// Seals made while the crypto set-up runs behind them, and after it, are
// the published ones (case 13 of the GCM definition).
TEST(FastGcm, SealsAlikeWhileTheSetUpRunsBehind) {
    const QByteArray key(32, 0), nonce(12, 0);
    {
        // Lives for the inner block only, so the last seal below is made after its destructor has
        // run.
        CipherAhead ahead;
        EXPECT_EQ(hexOf(opensslSeal(key, nonce, {}, {})), QStringLiteral("530f8afbc74536b9a963b4f1c4cb738b"));
        EXPECT_EQ(hexOf(FastGcm(key).seal(nonce, {}, {})), QStringLiteral("530f8afbc74536b9a963b4f1c4cb738b"));
    }
    EXPECT_EQ(hexOf(opensslSeal(key, nonce, {}, {})), QStringLiteral("530f8afbc74536b9a963b4f1c4cb738b"));
}

// Partial blocks in the AAD and the text, and lengths past the eight-block
// strides and the counter batch, against OpenSSL, for every key size.
TEST(FastGcm, MatchesOpenSslForAllShapes) {
    const QByteArray nonce = counting(12, 200);
    for (int keyLength : {32, 16, 24})
    for (FastGcm::Ghash path : paths()) {
        const QByteArray key = counting(keyLength, 100);
        // One instance serves all shapes of a key and path, so state left over from an earlier
        // seal or open would show as a mismatch.
        FastGcm gcm(key, path);
        for (int aadLength : {0, 1, 15, 16, 17, 33, 130}) {
            // 15, 16 and 17 stand around one block, and 127, 128 and 129 around eight blocks of 16
            // bytes.
            for (int length : {0, 1, 15, 16, 17, 33, 127, 128, 129, 4096, 4097, 70000}) {
                const QByteArray aad = counting(aadLength, 3);
                const QByteArray plain = counting(length, 9);
                const QByteArray sealed = gcm.seal(nonce, aad, plain);
                ASSERT_EQ(sealed.size(), length + 16);
                ASSERT_EQ(sealed, opensslSeal(key, nonce, aad, plain)) << keyLength << ": " << aadLength << "/" << length;
                ASSERT_EQ(gcm.open(nonce, aad, sealed), plain);
            }
        }
    }
}

// Random keys, nonces, AAD and texts at every length up to 300 bytes (each
// block and stride boundary) and around 64 KiB, against OpenSSL, with the
// 256-bit strides and without.
TEST(FastGcm, RandomInputsMatchOpenSsl) {
    // The fixed seed gives the same inputs on every run, so a failing length can be reproduced.
    std::mt19937 random(29);
    const auto randomBytes = [&](int length) {
        QByteArray out(length, '\0');
        for (char &c : out)
            c = char(random());
        return out;
    };
    std::vector<int> lengths;
    for (int length = 0; length <= 300; ++length)
        lengths.push_back(length);
    for (int length : {65535, 65536, 65537})
        lengths.push_back(length);
    for (bool wide : {true, false}) {
        // Set before each instance is built. The switch is static and outlives this test, hence
        // the call that turns it on again at the end.
        FastGcm::allowWideVectors(wide);
        for (int length : lengths) {
            const QByteArray key = randomBytes(32), nonce = randomBytes(12);
            const QByteArray aad = randomBytes(int(random() % 40)), plain = randomBytes(length);
            FastGcm gcm(key);
            const QByteArray sealed = gcm.seal(nonce, aad, plain);
            ASSERT_EQ(sealed, opensslSeal(key, nonce, aad, plain)) << "wide " << wide << ", length " << length;
            ASSERT_EQ(gcm.open(nonce, aad, sealed), plain) << "wide " << wide << ", length " << length;
            QByteArray bad = sealed;
            // The tag makes sealed at least 16 bytes long, so the modulus is never zero, and XOR
            // with a single set bit always changes the byte.
            bad[int(random() % uint32_t(bad.size()))] ^= char(1 << (random() % 8));
            ASSERT_FALSE(gcm.open(nonce, aad, bad)) << "wide " << wide << ", length " << length;
        }
    }
    FastGcm::allowWideVectors(true);
}

TEST(FastGcm, BothGhashPathsAgree) {
    if (!FastGcm::hasCarryless())
        GTEST_SKIP() << "no carry-less multiplication here";
    const QByteArray key = counting(32, 1);
    FastGcm table(key, FastGcm::Ghash::Library), clmul(key, FastGcm::Ghash::Carryless);
    // Without these two checks, the comparison below could pass with both instances running the
    // same path.
    EXPECT_EQ(table.ghash(), FastGcm::Ghash::Library);
    EXPECT_EQ(clmul.ghash(), FastGcm::Ghash::Carryless);
    // Steps of 7 reach 294 and hit many different remainders modulo 16. The AAD length wraps at
    // 41, so at 49 bytes of text it is 8 and the two lengths don't simply grow together.
    for (int length = 0; length < 300; length += 7) {
        const QByteArray nonce = counting(12, length);
        const QByteArray aad = counting(length % 41, 5);
        const QByteArray plain = counting(length, 77);
        EXPECT_EQ(table.seal(nonce, aad, plain), clmul.seal(nonce, aad, plain)) << length;
    }
}

TEST(FastGcm, AnyFlippedBitFailsToOpen) {
    const QByteArray key = counting(32), nonce = counting(12), aad = counting(20);
    for (FastGcm::Ghash path : paths()) {
        FastGcm gcm(key, path);
        const QByteArray sealed = gcm.seal(nonce, aad, counting(33));
        // 33 bytes of text seal to 49, so indexes 0 to 32 flip ciphertext and 33 to 48 flip the
        // tag. The flipped bit moves along with the index: byte 0 loses or gains bit 0, byte 9 bit
        // 1.
        for (int i = 0; i < sealed.size(); ++i) {
            QByteArray bad = sealed;
            bad[i] = char(bad[i] ^ (1 << (i % 8)));
            EXPECT_FALSE(gcm.open(nonce, aad, bad)) << "sealed byte " << i;
        }
        for (int i = 0; i < aad.size(); ++i) {
            QByteArray bad = aad;
            bad[i] = char(bad[i] ^ 0x80);
            EXPECT_FALSE(gcm.open(nonce, bad, sealed)) << "aad byte " << i;
        }
        for (int i = 0; i < nonce.size(); ++i) {
            QByteArray bad = nonce;
            bad[i] = char(bad[i] ^ 1);
            EXPECT_FALSE(gcm.open(bad, aad, sealed)) << "nonce byte " << i;
        }
        // With one byte cut off, the last 16 bytes are no longer the tag that was written.
        EXPECT_FALSE(gcm.open(nonce, aad, sealed.left(sealed.size() - 1)));
    }
}

TEST(FastGcm, NonceLengthAndShortInput) {
    FastGcm gcm(QByteArray(32, 1));
    for (int n : {11, 13}) {
        try {
            gcm.seal(QByteArray(n, 0), {}, "x");
            FAIL() << "sealed with a nonce of " << n;
        } catch (const CryptoArgumentError &e) {
            EXPECT_EQ(e.sentence(), "a 96-bit nonce");
        }
        // Pins the order of the checks in open: input too short to hold a tag gives an empty
        // result even with a wrong nonce length, while 16 bytes get as far as the nonce check and
        // throw.
        EXPECT_THROW(gcm.open(QByteArray(n, 0), {}, QByteArray(16, 0)), CryptoArgumentError);
        EXPECT_FALSE(gcm.open(QByteArray(n, 0), {}, QByteArray(15, 0)));
    }
    // An empty text seals to the tag alone and opens back to empty.
    const QByteArray tagOnly = gcm.seal(QByteArray(12, 0), {}, {});
    ASSERT_EQ(tagOnly.size(), 16);
    const auto opened = gcm.open(QByteArray(12, 0), {}, tagOnly);
    // Separates a successful open of an empty text from a failed one, which holds no value.
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isEmpty());
    EXPECT_THROW(FastGcm(QByteArray(31, 0)), CryptoArgumentError);
}

// Run by tools/gcm_secret_check.sh under valgrind: the key is marked
// undefined, so memcheck reports any branch or memory index that depends on
// it while the instance is set up and seals.
TEST(FastGcmSecrets, KeyIsNeverABranchOrAnIndex) {
#ifdef STELVANE_MEMCHECK
    // Memory marking has no effect outside valgrind, so the test would pass there without checking
    // anything.
    if (!RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "only under valgrind";
    const QByteArray nonce = counting(12, 3), aad = counting(21, 4), plain = counting(300, 5);
    for (int keySize : {16, 32}) {
        for (FastGcm::Ghash path : paths()) {
            QByteArray key = counting(keySize, 9);
            // The marking applies to memory, not to the object, so the key needs a buffer that no
            // other QByteArray shares.
            key.detach();
            VALGRIND_MAKE_MEM_UNDEFINED(key.data(), key.size());
            // The counter covers the whole valgrind run, so only the difference across the block
            // below belongs to this key and path.
            const unsigned before = VALGRIND_COUNT_ERRORS;
            QByteArray sealed;
            {
                // The scope ends before the second count, so the destructor is measured along with
                // set-up and sealing.
                FastGcm gcm(key, path);
                sealed = gcm.seal(nonce, aad, plain);
            }
            const unsigned after = VALGRIND_COUNT_ERRORS;
            // Output computed from an undefined key is itself undefined, and comparing it would be
            // reported as a branch on undefined data.
            VALGRIND_MAKE_MEM_DEFINED(sealed.data(), sealed.size());
            EXPECT_EQ(after - before, 0u) << "key of " << keySize << " bytes, path " << int(path);
            // OpenSSL gets the same key next; it is made defined first so that its use of the key
            // raises no reports.
            VALGRIND_MAKE_MEM_DEFINED(key.data(), key.size());
            EXPECT_EQ(sealed, opensslSeal(key, nonce, aad, plain));
        }
    }
#else
    GTEST_SKIP() << "built without valgrind's headers";
#endif
}

} // namespace
} // namespace stelvane::crypto
