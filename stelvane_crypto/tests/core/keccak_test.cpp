/*
 * Checks the Keccak sponge against fixed digests and against OpenSSL, then checks its own forms
 * against each other: input in pieces against one call, and four permutations at once against
 * single ones. sponge() maps a function's name to a ready sponge, and openssl() computes the same
 * function by that name. A sponge runs one way, absorbing first and reading afterwards, so each
 * case builds a new one.
 */
#include "stelvane_crypto/crypto_errors.h"
#include "stelvane_crypto/keccak.h"
#include "stelvane_crypto/tests/core/test_util.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace stelvane::crypto {
namespace {

using testing::counting;
using testing::hexOf;

// The same digest or XOF output from OpenSSL.
QByteArray openssl(const char *name, const QByteArray &data, int outLength) {
    // Fetched by name, so the algorithm is looked up at run time; the fetched object is owned here
    // and must be freed.
    EVP_MD *md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    QByteArray out(outLength, '\0');
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data.constData(), size_t(data.size()));
    // A SHAKE output has no fixed length and needs the call that takes one. The SHA3 call writes
    // its full digest whatever outLength says, so outLength must not be smaller than that.
    const bool xof = QByteArray(name).startsWith("SHAKE");
    if (xof) {
        EVP_DigestFinalXOF(ctx, reinterpret_cast<unsigned char *>(out.data()), size_t(outLength));
    } else {
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()), &n);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    return out;
}

// The length of the hex digest also decides how much is read: 64 digits ask for 32 bytes.
struct Known {
    const char *function;
    const char *input;
    const char *digest;
};

Keccak sponge(const QByteArray &name) {
    if (name == "SHA3-256")
        return Keccak::sha3_256();
    if (name == "SHA3-512")
        return Keccak::sha3_512();
    if (name == "SHAKE128")
        return Keccak::shake128();
    if (name == "SHAKE256")
        return Keccak::shake256();
    // Any unlisted name ends up here. The rate is that of SHA3-256, but the domain byte is 0x01
    // where SHA-3 uses 0x06, so the two give different digests for the same input.
    return Keccak(136, 0x01); // Keccak-256
}

TEST(Keccak, KnownAnswers) {
    const Known cases[] = {
        {"SHA3-256", "", "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
        {"SHA3-256", "abc", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
        {"SHA3-512", "",
         "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f5001"
         "99d95b6d3e301758586281dcd26"},
        {"SHA3-512", "abc",
         "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340"
         "b4cf408d5a56592f8274eec53f0"},
        {"SHAKE128", "", "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26"},
        {"SHAKE128", "abc", "5881092dd818bf5cf8a3ddb793fbcba74097d5c526a6d35f97b83351940f2cc8"},
        {"SHAKE256", "",
         "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762fd75dc4ddd8c0f200cb05019d67b592f6fc821"
         "c49479ab48640292eacb3b7c4be"},
        {"SHAKE256", "abc",
         "483366601360a8771c6863080cc4114d8db44530f8f1e1ee4f94ea37e78b5739d5a15bef186a5386c75744c0527e1faa9f872"
         "6e462a12a4feb06bd8801e751e4"},
        {"Keccak-256", "", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
        {"Keccak-256", "abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
    };
    for (const Known &k : cases) {
        Keccak s = sponge(k.function);
        s.absorb(QByteArray(k.input));
        const QString want = QString::fromLatin1(k.digest);
        EXPECT_EQ(hexOf(s.read(want.size() / 2)), want) << k.function << " of \"" << k.input << "\"";
    }
    EXPECT_EQ(hexOf(Keccak::sha3_256Of("abc")), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
    EXPECT_EQ(hexOf(Keccak::keccak256Of("")), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
}

// Lengths around the rate boundaries of each function: a full block permuted
// while absorbing, padding in a block of its own, domain byte and 0x80 in one.
TEST(Keccak, MatchesOpenSslAroundBlockBoundaries) {
    // The SHAKE outputs are longer than two blocks (400 over a rate of 168, 300 over 136), so
    // reading has to permute again between blocks.
    const struct {
        const char *name;
        int rate;
        int out;
    } functions[] = {{"SHA3-256", 136, 32}, {"SHA3-512", 72, 64}, {"SHAKE128", 168, 400}, {"SHAKE256", 136, 300}};
    for (const auto &f : functions) {
        for (int length : {0, 1, f.rate - 1, f.rate, f.rate + 1, 2 * f.rate, 200, 1000}) {
            QByteArray data = counting(length, 7);
            if (length == 200)
                data.fill(char(0xA3));
            Keccak s = sponge(f.name);
            s.absorb(data);
            EXPECT_EQ(hexOf(s.read(f.out)), hexOf(openssl(f.name, data, f.out))) << f.name << " of " << length;
        }
    }
}

TEST(Keccak, PiecesEqualOneCall) {
    const QByteArray data = counting(500);
    Keccak whole = Keccak::shake128();
    whole.absorb(data);
    // 505 bytes at a rate of 168. The piecewise reads below stop inside the first block, at its
    // end, at the end of the second, and one byte into the fourth.
    const QByteArray expected = whole.read(1 + 167 + 168 + 169);

    Keccak byBytes = Keccak::shake128();
    for (char c : data)
        byBytes.absorbByte(uint8_t(c));
    Keccak byPieces = Keccak::shake128();
    byPieces.absorb(data.left(3));
    // Runs from byte 3 to byte 203, across the block boundary at 168.
    byPieces.absorb(data.mid(3, 200));
    byPieces.absorb(data.mid(203));

    for (Keccak *s : {&byBytes, &byPieces}) {
        QByteArray out;
        for (int n : {1, 167, 168, 169})
            out += s->read(n);
        EXPECT_EQ(out, expected);
    }
}

TEST(Keccak, FourStatesAtOnceEqualOneByOne) {
    uint64_t four[25][4];
    uint64_t single[4][25];
    // The two arrays hold the same states with their indexes swapped: lane then state for
    // permute4, state then lane for permute. An odd multiplier and factors 1 to 100 make all the
    // values differ, so a mixed-up lane or state can't go unnoticed.
    for (int i = 0; i < 25; ++i)
        for (int s = 0; s < 4; ++s)
            four[i][s] = single[s][i] = 0x9E3779B97F4A7C15ULL * uint64_t(i * 4 + s + 1);
    Keccak::permute4(four);
    for (int s = 0; s < 4; ++s) {
        Keccak::permute(single[s]);
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(four[i][s], single[s][i]) << "state " << s << " lane " << i;
    }
}

TEST(Keccak, AbsorbAfterReadIsRefused) {
    Keccak s = Keccak::sha3_256();
    s.absorb("abc");
    // Reading a single byte is enough to close the sponge for input, through absorbByte as well as
    // absorb.
    s.read(1);
    try {
        s.absorbByte(1);
        FAIL() << "absorbed after read";
    } catch (const CryptoStateError &e) {
        EXPECT_EQ(e.sentence(), "a Keccak sponge takes nothing in once read");
    }
    EXPECT_THROW(s.absorb("x"), CryptoStateError);
}

} // namespace
} // namespace stelvane::crypto
