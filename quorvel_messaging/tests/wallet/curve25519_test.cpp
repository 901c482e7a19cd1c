/*
 * Compares the wallet's Ed25519 and X25519 with published vectors and then with libsodium on
 * random input. The fixed vectors pin the exact bytes, and the random rounds cover lengths and
 * values that the vectors don't reach. Wrong lengths and points that give no secret must end in a
 * CryptoArgumentError, whose sentence is checked too. The tests with random input call
 * sodium_init() first, since libsodium has to be ready before its other functions are used.
 */
#include "quorvel_messaging/wallet/wc/curve25519.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace quorvel::wallet {
namespace {

// QByteArray::fromHex skips characters that aren't hex digits instead of failing, so a mistyped
// vector comes out with other bytes or a shorter length.
QByteArray curveHex(const char *hex) { return QByteArray::fromHex(hex); }

TEST(Ed25519, ReproducesTheSignaturesOfTheRfc) {
    const struct {
        const char *seed, *pub, *message, *sig;
    } cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    };
    // Results are compared as hex, so a mismatch prints in the same form as the table.
    for (const auto &c : cases) {
        EXPECT_EQ(Ed25519::publicKey(curveHex(c.seed)).toHex(), QByteArray(c.pub));
        EXPECT_EQ(Ed25519::sign(curveHex(c.seed), curveHex(c.message)).toHex(), QByteArray(c.sig));
    }
    // 31 here and 33 below stand on either side of the one length allowed, so neither padding nor
    // cutting a seed would pass.
    EXPECT_THROW(Ed25519::sign(QByteArray(31, 'a'), {}), stelvane::crypto::CryptoArgumentError);
    try {
        Ed25519::publicKey(QByteArray(33, 'a'));
        FAIL();
    } catch (const stelvane::crypto::CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("An Ed25519 seed is 32 bytes"));
    }
}

TEST(Ed25519, AgreesWithLibsodiumOnRandomSeedsAndMessages) {
    // sodium_init() gives 0 the first time, 1 when it was already done and -1 on failure, so a
    // second test in the same process must accept 1.
    ASSERT_GE(sodium_init(), 0);
    for (int i = 0; i < 64; ++i) {
        QByteArray seed(32, '\0');
        randombytes_buf(seed.data(), 32);
        // Lengths run from 0 to 441 bytes in steps of 7, which takes the message across several
        // 128-byte blocks of SHA-512.
        QByteArray message(i * 7, '\0');
        randombytes_buf(message.data(), size_t(message.size()));
        unsigned char pk[32], sk[64], sig[64];
        crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char *>(seed.constData()));
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                             size_t(message.size()), sk);
        EXPECT_EQ(Ed25519::publicKey(seed), QByteArray(reinterpret_cast<char *>(pk), 32));
        const QByteArray ours = Ed25519::sign(seed, message);
        // Ed25519 derives its nonce from the seed and the message, not from chance, so two correct
        // implementations agree byte for byte.
        EXPECT_EQ(ours, QByteArray(reinterpret_cast<char *>(sig), 64));
        // Returns 0 for a valid signature, not a true value.
        EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(ours.constData()),
                                              reinterpret_cast<const unsigned char *>(message.constData()),
                                              size_t(message.size()), pk),
                  0);
    }
}

TEST(X25519, ReproducesTheRfcVectorsAndAgreement) {
    EXPECT_EQ(X25519::multiply(curveHex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                               curveHex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))
                  .toHex(),
              QByteArray("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"));
    // 9 is the u-coordinate of the base point, stored little-endian, so it goes in byte 0. Here it
    // serves as scalar and as point.
    QByteArray nine(32, '\0');
    nine[0] = 9;
    EXPECT_EQ(X25519::multiply(nine, nine).toHex(),
              QByteArray("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
    const QByteArray alice = curveHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bob = curveHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray aliceCopy = alice;
    EXPECT_EQ(X25519::publicKey(alice).toHex(),
              QByteArray("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
    EXPECT_EQ(alice, aliceCopy); // the caller's scalar is not clamped in place
    EXPECT_EQ(X25519::publicKey(bob).toHex(),
              QByteArray("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
    // Either side multiplies its own scalar by the other's public key; the last check below swaps
    // the roles and must reach the same secret.
    const QByteArray shared = X25519::multiply(alice, X25519::publicKey(bob));
    EXPECT_EQ(shared.toHex(), QByteArray("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"));
    EXPECT_EQ(X25519::multiply(bob, X25519::publicKey(alice)), shared);
}

TEST(X25519, IgnoresTheTopBitAndRefusesSmallOrderKeys) {
    const QByteArray k = curveHex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
    QByteArray u = curveHex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c");
    QByteArray high = u;
    // Keys are little-endian, so bit 255 is the top bit of the last byte: 0x4c becomes 0xcc.
    // X25519 masks that bit off, and both keys must give the same result. The cast keeps a signed
    // char out of the arithmetic.
    high[31] = char(uint8_t(high[31]) | 0x80);
    EXPECT_EQ(X25519::multiply(k, high), X25519::multiply(k, u));
    // u = 0, u = 1 and p (non-canonical zero) give an all-zero secret.
    QByteArray one(32, '\0');
    one[0] = 1;
    const QByteArray p = curveHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
    // These points have small order. Clamping makes the scalar a multiple of 8, which takes each
    // of them to zero whatever the scalar was, so the result would hold nothing secret.
    for (const QByteArray &bad : {QByteArray(32, '\0'), one, p}) {
        try {
            X25519::multiply(k, bad);
            ADD_FAILURE() << bad.toHex().constData();
        } catch (const stelvane::crypto::CryptoArgumentError &e) {
            EXPECT_EQ(e.sentence(), QStringLiteral("That key gives no shared secret."));
        }
    }
    try {
        // A wrong length has its own sentence, so a caller can tell a malformed key from a
        // well-formed one that gives no secret.
        X25519::multiply(k, QByteArray(31, '\1'));
        FAIL();
    } catch (const stelvane::crypto::CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), QStringLiteral("X25519 keys are 32 bytes"));
    }
}

TEST(X25519, AgreesWithLibsodiumOnRandomKeys) {
    ASSERT_GE(sodium_init(), 0);
    for (int i = 0; i < 64; ++i) {
        QByteArray k(32, '\0'), u(32, '\0');
        // The scalar is left unclamped on purpose: both implementations have to clamp it
        // themselves to agree.
        randombytes_buf(k.data(), 32);
        randombytes_buf(u.data(), 32);
        unsigned char out[32];
        // libsodium returns non-zero when the result is all zeros. A random u practically never
        // leads there, so a failure here points at the setup.
        ASSERT_EQ(crypto_scalarmult(out, reinterpret_cast<const unsigned char *>(k.constData()),
                                    reinterpret_cast<const unsigned char *>(u.constData())),
                  0);
        EXPECT_EQ(X25519::multiply(k, u), QByteArray(reinterpret_cast<char *>(out), 32));
        unsigned char pub[32];
        // The same as multiplying by the base point 9, which is what a public key is.
        crypto_scalarmult_base(pub, reinterpret_cast<const unsigned char *>(k.constData()));
        EXPECT_EQ(X25519::publicKey(k), QByteArray(reinterpret_cast<char *>(pub), 32));
    }
}

} // namespace
} // namespace quorvel::wallet
