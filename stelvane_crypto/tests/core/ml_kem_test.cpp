/*
 * Checks ML-KEM-768 from the bottom up. Reduction, compression, the NTT and the dot products are
 * compared with plain integer formulas, and the tuned routines with their portable twins. The key
 * and ciphertext operations are then held against digests computed by OpenSSL, against fixed
 * outputs, and against the exact sentences of their errors. The random polynomials come from
 * generators with fixed seeds, so a failing arithmetic case comes back on the next run.
 */
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/ml_kem.h"
#include "stelvane_crypto/ml_kem_internal.h"
#include "stelvane_crypto/tests/core/test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

namespace stelvane::crypto {
namespace {

using mlkem::kQ;
using mlkem::Poly;
using testing::counting;

// SHAKE has no output length of its own, so it is finished with the XOF call, which is told how
// many bytes to write. The other digests are written whole and then cut to length.
QByteArray opensslDigest(const char *name, const QByteArray &data, int length) {
    EVP_MD *md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    QByteArray out(length, '\0');
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data.constData(), size_t(data.size()));
    if (QByteArray(name).startsWith("SHAKE")) {
        EVP_DigestFinalXOF(ctx, reinterpret_cast<unsigned char *>(out.data()), size_t(length));
    } else {
        unsigned int n = 0;
        // 64 bytes hold the longest digest asked for here, SHA3-512. A shorter length takes its
        // front: SHA3-512 with length 32 gives the first half.
        QByteArray full(64, '\0');
        EVP_DigestFinal_ex(ctx, reinterpret_cast<unsigned char *>(full.data()), &n);
        out = full.left(length);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    return out;
}

// Coefficients are in 0..q-1. The tests compare a transformed and restored polynomial with its
// source value by value, which needs the source to be reduced already.
Poly randomPoly(std::mt19937 &rng) {
    Poly p;
    for (auto &c : p)
        c = uint16_t(rng() % kQ);
    return p;
}

// Catches CryptoArgumentError alone; an exception of another type passes through and fails the
// test in GoogleTest itself.
template <typename Fn>
void expectArgumentError(Fn fn, const QString &sentence) {
    try {
        fn();
        ADD_FAILURE() << "no error, wanted: " << sentence.toStdString();
    } catch (const CryptoArgumentError &e) {
        EXPECT_EQ(e.sentence(), sentence);
    }
}

TEST(MlKemArithmetic, ReductionAndCompressionAreExact) {
    std::mt19937 rng(1);
    for (int64_t x : {int64_t(0), int64_t(kQ - 1), int64_t(kQ), int64_t(2 * kQ), int64_t(kQ) * kQ * 2,
                      int64_t(0xFFFFFFFF)})
        EXPECT_EQ(mlkem::reduce(x), x % kQ) << x;
    for (int i = 0; i < 100000; ++i) {
        // Below 3q^2, which has room for a sum of three products of reduced coefficients, as many
        // as a dot product adds up here.
        const int64_t x = rng() % (int64_t(kQ) * kQ * 3);
        ASSERT_EQ(mlkem::reduce(x), x % kQ) << x;
    }
    // In ML-KEM-768 these are the widths of a message bit, of v and of u. With d = 1, x = 832
    // gives 6657 / 6658 = 0, x = 833 gives 6661 / 6658 = 1, and x = 2497 gives 13317 / 6658 = 2,
    // which wraps to 0.
    for (int d : {1, 4, 10}) {
        for (int x = 0; x < kQ; ++x) {
            // round(x * 2^d / q) mod 2^d, with halves rounded up
            const int rounded = int(((int64_t(x) << (d + 1)) + kQ) / (2 * kQ)) % (1 << d);
            ASSERT_EQ(mlkem::compress(uint16_t(x), d), rounded) << "d=" << d << " x=" << x;
        }
    }
}

// NTT(f) holds f modulo X^2 - gamma_i in its pair i; products in the NTT
// domain are products in Z_q[X]/(X^256 + 1).
TEST(MlKemArithmetic, NttIsTheRingTransform) {
    std::mt19937 rng(2);
    const Poly f = randomPoly(rng);
    Poly hat = f;
    mlkem::ntt(hat);
    for (int i = 0; i < 128; ++i) {
        // Putting gamma_i for X^2 turns f[2m] X^(2m) into f[2m] gamma_i^m, and the odd terms into
        // the same with a factor X. The two sums are thus the two coefficients of the remainder.
        int64_t even = 0, odd = 0, power = 1;
        for (int m = 0; m < 128; ++m) {
            even = (even + f[2 * m] * power) % kQ;
            odd = (odd + f[2 * m + 1] * power) % kQ;
            power = power * mlkem::gammas()[i] % kQ;
        }
        ASSERT_EQ(hat[2 * i], even) << i;
        ASSERT_EQ(hat[2 * i + 1], odd) << i;
    }
    Poly back = hat;
    mlkem::inverseNtt(back);
    EXPECT_EQ(back, f);

    const Poly g = randomPoly(rng);
    Poly product{};
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) {
            // Since X^256 = -1, a term of degree 256 or more comes back 256 places lower with its
            // sign changed: i = 200, j = 100 is subtracted at place 44. Adding q - term instead of
            // subtracting keeps the sum from going negative.
            const int64_t term = int64_t(f[i]) * g[j] % kQ;
            const int k = (i + j) % 256;
            product[k] = uint16_t((product[k] + (i + j < 256 ? term : kQ - term)) % kQ);
        }
    // viaNtt starts at zero because multiplyAdd adds to what its target holds.
    Poly gHat = g, viaNtt{};
    mlkem::ntt(gHat);
    mlkem::multiplyAdd(viaNtt, hat, gHat);
    mlkem::inverseNtt(viaNtt);
    EXPECT_EQ(viaNtt, product);
}

TEST(MlKemArithmetic, VectorAndPortablePathsAgree) {
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        Poly f = randomPoly(rng);
        // Round 0 has the largest reduced value in each place, which random polynomials would
        // hardly produce and which strains the sums inside the transforms.
        if (round == 0)
            f.fill(kQ - 1);
        Poly a = f, b = f;
        mlkem::ntt(a);
        mlkem::nttPortable(b);
        ASSERT_EQ(a, b);
        mlkem::inverseNtt(a);
        mlkem::inverseNttPortable(b);
        ASSERT_EQ(a, b);
        // Equal to f itself, not just modulo q: the inverse leaves no scale factor behind and
        // returns reduced values.
        ASSERT_EQ(a, f);

        const Poly fs[3] = {f, randomPoly(rng), randomPoly(rng)}, gs[3] = {randomPoly(rng), randomPoly(rng), f};
        // dot has to overwrite its target, since viaVector and portable are reused for each count.
        // summed is carried on instead: after step count it holds the first count products, which
        // is what dot must give.
        Poly viaVector, portable, summed{};
        for (int count = 1; count <= 3; ++count) {
            mlkem::dot(viaVector, fs, gs, count);
            mlkem::dotPortable(portable, fs, gs, count);
            mlkem::multiplyAdd(summed, fs[count - 1], gs[count - 1]);
            ASSERT_EQ(viaVector, portable);
            ASSERT_EQ(viaVector, summed);
        }
    }
}

// The byte layout of the keys, against OpenSSL's SHA-3.
TEST(MlKem768, KeyLayoutFollowsTheSeed) {
    const QByteArray seed = counting(64, 11);
    const MlKemKeyPair pair = MlKem768::keyPairFromSeed(seed);
    const QByteArray &ek = pair.encapsulationKey, &dk = pair.decapsulationKey;
    ASSERT_EQ(ek.size(), 1184);
    ASSERT_EQ(dk.size(), 2400);
    // Key generation hashes the first half of the seed followed by one byte of value 3, the rank
    // of ML-KEM-768. The first 32 bytes of the result, rho, close the encapsulation key.
    const QByteArray rhoSigma = opensslDigest("SHA3-512", seed.left(32) + QByteArray(1, 3), 64);
    EXPECT_EQ(ek.mid(1152), rhoSigma.left(32));
    // The decapsulation key is 1152 bytes of s-hat, then the 1184-byte encapsulation key, its
    // 32-byte hash at 2336 and the seed's second half at 2368: 2400 in all.
    EXPECT_EQ(dk.mid(1152, 1184), ek);
    EXPECT_EQ(dk.mid(2336, 32), opensslDigest("SHA3-256", ek, 32));
    EXPECT_EQ(dk.mid(2368), seed.mid(32));
    EXPECT_EQ(MlKem768::keyPairFromSeed(seed).encapsulationKey, ek);
    EXPECT_NE(MlKem768::keyPairFromSeed(counting(64, 12)).encapsulationKey, ek);
    // Every coefficient of t-hat and s-hat is reduced.
    for (const QByteArray *part : {&ek, &dk})
        for (int o = 0; o < 1152; o += 3) {
            // Three bytes carry two 12-bit coefficients, the middle byte giving its low half to
            // the first and its high half to the second. The 384 groups make 768 coefficients,
            // three polynomials.
            const auto *p = reinterpret_cast<const uint8_t *>(part->constData()) + o;
            ASSERT_LT(p[0] | (p[1] & 0x0F) << 8, kQ);
            ASSERT_LT(p[1] >> 4 | p[2] << 4, kQ);
        }
    const MlKemGenerated fresh = MlKem768::generate();
    EXPECT_EQ(fresh.seed.size(), 64);
    EXPECT_EQ(MlKem768::keyPairFromSeed(fresh.seed).decapsulationKey, fresh.keyPair.decapsulationKey);
}

TEST(MlKem768, EncapsulationAgreesAndRejectsImplicitly) {
    const MlKemKeyPair pair = MlKem768::keyPairFromSeed(counting(64, 40));
    const QByteArray m = counting(32, 90);
    const MlKemEncapsulation e = MlKem768::encapsulateWith(pair.encapsulationKey, m);
    ASSERT_EQ(e.ciphertext.size(), 1088);
    // K is the first half of G(m | H(ek)).
    const QByteArray hek = opensslDigest("SHA3-256", pair.encapsulationKey, 32);
    EXPECT_EQ(e.sharedSecret, opensslDigest("SHA3-512", m + hek, 32));
    EXPECT_EQ(MlKem768::encapsulateWith(pair.encapsulationKey, m).ciphertext, e.ciphertext);
    EXPECT_EQ(MlKem768::decapsulate(pair.decapsulationKey, e.ciphertext), e.sharedSecret);

    // A changed ciphertext gives J(z | c'), without error.
    const QByteArray z = pair.decapsulationKey.right(32);
    // Bytes 0 and 500 lie in u, which fills the first 960 bytes, and 1087 is the last byte of v.
    for (int at : {0, 500, 1087}) {
        QByteArray tampered = e.ciphertext;
        tampered[at] = char(tampered[at] ^ 0x01);
        const QByteArray k = MlKem768::decapsulate(pair.decapsulationKey, tampered);
        EXPECT_NE(k, e.sharedSecret);
        EXPECT_EQ(k, opensslDigest("SHAKE256", z + tampered, 32)) << at;
    }

    for (int round = 0; round < 5; ++round) {
        const MlKemGenerated g = MlKem768::generate();
        const MlKemEncapsulation r = MlKem768::encapsulate(g.keyPair.encapsulationKey);
        EXPECT_EQ(MlKem768::decapsulate(g.keyPair.decapsulationKey, r.ciphertext), r.sharedSecret);
    }
}

// Senders encapsulate to the same keys again and again; more keys than a
// few, in turns, keep agreeing and keep their ciphertexts.
TEST(MlKem768, KeysInTurnsKeepAgreeing) {
    std::vector<MlKemKeyPair> pairs;
    for (int i = 0; i < 7; ++i)
        pairs.push_back(MlKem768::keyPairFromSeed(counting(64, 100 + i)));
    const QByteArray m = counting(32, 7);
    std::vector<QByteArray> first;
    // Round 0 visits the keys in order, so first[i] belongs to pairs[i]. Round 1 takes keys 0, 2,
    // 4 and 6, which changes the order of use before round 2 takes all seven again.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < pairs.size(); i += (round == 1 ? 2 : 1)) {
            const MlKemEncapsulation e = MlKem768::encapsulateWith(pairs[i].encapsulationKey, m);
            EXPECT_EQ(MlKem768::decapsulate(pairs[i].decapsulationKey, e.ciphertext), e.sharedSecret) << i;
            if (round == 0)
                first.push_back(e.ciphertext);
            else
                EXPECT_EQ(e.ciphertext, first[i]) << round << " " << i;
        }
    EXPECT_NE(first[0], first[1]);
}

// Outputs of a fixed seed and message, taken from the plain, step-by-step
// form of these routines; the tuned form must keep every byte.
TEST(MlKem768, FixedInputsKeepTheirOutputs) {
    QByteArray seed(64, 0), m(32, 0);
    // The cast keeps the low byte: the seed runs 1, 8, 15 and so on, and at i = 63 the value 442
    // becomes 186.
    for (int i = 0; i < 64; ++i)
        seed[i] = char(i * 7 + 1);
    for (int i = 0; i < 32; ++i)
        m[i] = char(255 - i);
    // The long outputs are compared by their SHA-256; the shared secrets are short enough to be
    // written out.
    auto digest = [](const QByteArray &b) { return testing::hexOf(opensslDigest("SHA2-256", b, 32)); };
    const MlKemKeyPair pair = MlKem768::keyPairFromSeed(seed);
    EXPECT_EQ(digest(pair.encapsulationKey), "7e15f7c17db9bc5ad298e8e9d4c4b6829a3f76c1dd0b4c00032fdefb00a66226");
    EXPECT_EQ(digest(pair.decapsulationKey), "16c0fa6415fde971e0de666aa85f554a92d9717b8eb923e43ee0b775abedfdd9");
    const MlKemEncapsulation e = MlKem768::encapsulateWith(pair.encapsulationKey, m);
    EXPECT_EQ(digest(e.ciphertext), "f556bc50403d415d219d4dbe3abdd90ebb7df4321925a68d09ee16d66fa2159b");
    EXPECT_EQ(testing::hexOf(e.sharedSecret), "079f50245bcfae39794cec2047e5ea90d6eb2290d15b5dca63e970a3b13da8c9");
    QByteArray bad = e.ciphertext;
    bad[7] = char(bad[7] ^ 4);
    EXPECT_EQ(testing::hexOf(MlKem768::decapsulate(pair.decapsulationKey, bad)),
              "1688b80b99d9c8b09fb43103005e5bdbf5b8eed482a6de30f3ebbd702453b29c");
}

TEST(MlKem768, BadInputsAreNamed) {
    const MlKemKeyPair pair = MlKem768::keyPairFromSeed(counting(64));
    expectArgumentError([] { MlKem768::keyPairFromSeed(QByteArray(63, 0)); }, "an ML-KEM-768 seed is 64 bytes, not 63");
    expectArgumentError([] { MlKem768::encapsulate(QByteArray(1183, 0)); },
                        "an ML-KEM-768 encapsulation key is 1184 bytes, not 1183");

    QByteArray badEk = pair.encapsulationKey;
    badEk[3] = char(0x01); // coefficient 2 = 0xD01 = 3329
    // Byte 3 is the low part of coefficient 2 and the low half of byte 4 its top four bits. The
    // high half belongs to coefficient 3 and is kept. The value is q itself, the smallest one to
    // be refused.
    badEk[4] = char((uint8_t(badEk[4]) & 0xF0) | 0x0D);
    const QString notBelowQ = "not an ML-KEM-768 encapsulation key: a coefficient near byte 3 is not below q";
    expectArgumentError([&] { MlKem768::encapsulate(badEk); }, notBelowQ);
    expectArgumentError([&] { MlKem768::encapsulateWith(badEk, QByteArray(32, 0)); }, notBelowQ);
    QByteArray lastEk = pair.encapsulationKey;
    // Bytes 1149 to 1151 are the last group, and 0xFF on top makes its second coefficient at least
    // 0xFF0 = 4080. A check that stopped a group early would miss it; from byte 1152 on comes rho,
    // which has no such limit.
    lastEk[1151] = char(0xFF); // the high coefficient of the last group
    expectArgumentError([&] { MlKem768::encapsulate(lastEk); },
                        "not an ML-KEM-768 encapsulation key: a coefficient near byte 1149 is not below q");

    const QByteArray c = MlKem768::encapsulate(pair.encapsulationKey).ciphertext;
    // The key is of a wrong length too, so this also pins the order: the ciphertext's length is
    // checked first.
    expectArgumentError([&] { MlKem768::decapsulate(QByteArray(5, 0), c.left(1087)); },
                        "an ML-KEM-768 ciphertext is 1088 bytes, not 1087");
    expectArgumentError([&] { MlKem768::decapsulate(pair.decapsulationKey.left(2399), c); },
                        "an ML-KEM-768 decapsulation key is 2400 bytes, not 2399");
    QByteArray badDk = pair.decapsulationKey;
    // Byte 2340 lies within the stored hash (2336 to 2367), so the length is right and the
    // comparison of hashes has to catch it.
    badDk[2340] = char(badDk[2340] ^ 0x10);
    expectArgumentError([&] { MlKem768::decapsulate(badDk, c); },
                        "not an ML-KEM-768 decapsulation key: its H(ek) is not its encapsulation key's");
}

} // namespace
} // namespace stelvane::crypto
