/*
 * Checks key derivation, address text, message hashes and signatures against fixed answers, then
 * against each other. The known-answer tests pin exact bytes, so a change in any hashing or
 * encoding step shows at once. The round-trip test derives keys, signs with them and expects the
 * signer's address back. The last test takes a good signature and spoils one part at a time. The
 * tests share nothing but constants.
 */
#include "stelvane_crypto/account_crypto.h"

#include <gtest/gtest.h>

using namespace stelvane::crypto;

namespace {

constexpr uint32_t H = AccountCrypto::kHardened;

// One derivation from the seed: the steps to take, then the hex of the private key and of the
// compressed public key at the end. An empty path stands for the master key itself.
struct ChildCase {
    std::vector<uint32_t> path;
    const char *privateKey;
    const char *publicKey;
};

// BIP-32 test vector 1 (seed 000102...0f).
const ChildCase kVector1[] = {
    {{}, "e8f32e723decf4051aefac8e2c93c9c5b214313817cdb01a1494b917c8436b35",
     "0339a36013301597daef41fbe593a02cc513d0b55527ec2df1050e2e8ff49c85c2"},
    {{H | 0}, "edb2e14f9ee77d26dd93b4ecede8d16ed408ce149b6cd80b0715a2d911a0afea",
     "035a784662a4a20a65bf6aab9ae98a6c068a81c52e4b032c0fb5400c706cfccc56"},
    {{H | 0, 1}, "3c6cb8d0f6a264c91ea8b5030fadaa8e538b020f0a387421a12de9319dc93368",
     "03501e454bf00751f24b1b489aa925215d66af2234e3891c3b21a52bedb3cd711c"},
    {{H | 0, 1, H | 2}, "cbce0d719ecf7431d88e6a89fa1483e02e35092af60c042b1df2ff59fa424dca",
     "0357bfe1e341d01c69fe5654309956cbea516822fba8a601743a012a7896ee8dc2"},
    {{H | 0, 1, H | 2, 2}, "0f479245fb19a38a1954c5c7c0ebab2f9bdfd96a17563ef28a6a4b1a2a764ef4",
     "02e8445082a72f29b75ca48748a914df60622a609cacfce8ed0e35804560741d29"},
    {{H | 0, 1, H | 2, 2, 1000000000}, "471b76e389e528d6de6d816857e012c5455051cad6660850e58372a6c3e6e7c8",
     "022a471424da5e657499d1ff51cb43c47481a03b1e77f951fe64cec9f5a48f7011"},
};

// secp256k1 group order.
const QByteArray kN = QByteArray::fromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");

// The address and the signature over "Some data" that later tests expect belong to this key;
// changing it invalidates those answers.
const QByteArray kKey = QByteArray::fromHex("4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318");

} // namespace

TEST(WalletKeys, Bip32Vector1) {
    const QByteArray seed = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    // Each row starts again from the seed. The paths mix hardened and plain steps, so both ways of
    // building the HMAC input are run.
    for (const auto &c : kVector1) {
        SCOPED_TRACE(c.privateKey);
        const QByteArray k = AccountCrypto::derive(seed, c.path);
        EXPECT_EQ(k.toHex(), QByteArray(c.privateKey));
        EXPECT_EQ(AccountCrypto::publicOf(k, true).toHex(), QByteArray(c.publicKey));
    }
    // Left to its default, publicOf gives the uncompressed form: the byte 0x04, then x and y of 32
    // bytes each, 65 in all.
    const QByteArray full = AccountCrypto::publicOf(AccountCrypto::derive(seed, {}));
    EXPECT_EQ(full.size(), 65);
    EXPECT_EQ(uint8_t(full[0]), 0x04);
}

TEST(WalletKeys, Eip55Checksums) {
    for (const char *mixed : {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
                              "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb"}) {
        const QString m = QString::fromLatin1(mixed);
        // The case of the input and its prefix must not matter: all lower, all upper and bare hex
        // lead to the same mixed-case text.
        EXPECT_EQ(AccountCrypto::checksummed(m.toLower()), m);
        EXPECT_EQ(AccountCrypto::checksummed(QStringLiteral("0x") + m.mid(2).toUpper()), m);
        EXPECT_EQ(AccountCrypto::checksummed(m.mid(2).toLower()), m);
    }
}

TEST(WalletKeys, AddressAndPersonalHash) {
    EXPECT_EQ(AccountCrypto::addressOf(AccountCrypto::publicOf(kKey)),
              QStringLiteral("0x2c7536E3605D9C16a7a3D7b1898e529396a65c23"));
    EXPECT_EQ(AccountCrypto::personalHash(QByteArrayLiteral("Hello World")).toHex(),
              QByteArray("a1de988600a42c4b4ab089b619297c17d53cffae5d5120d82d8a92d0bb3b78f2"));
    EXPECT_EQ(AccountCrypto::personalHash(QByteArrayLiteral("Some data")).toHex(),
              QByteArray("1da44b586eb0729ff70a73c326926f6ed5a25f5b056e7f47fbc6e58d86871655"));
}

TEST(WalletKeys, PersonalSignatureKnownAnswerAndRecovery) {
    const QByteArray sig = AccountCrypto::sign(kKey, QByteArrayLiteral("Some data"));
    EXPECT_EQ(sig.toHex(), QByteArray("b91467e570a6466aa9e9876cbcd013baba02900b8979d43fe208a4a4f339f5fd6007e74cd82e037b8"
                                      "00186422fc2da167c747ef045e5d18a5f5d4300f8e1a0291c"));
    // The nonce comes from the key and the hash, so signing again repeats every byte. With a
    // random nonce the fixed answer above could not hold either.
    EXPECT_EQ(AccountCrypto::sign(kKey, QByteArrayLiteral("Some data")), sig);

    const QString address = QStringLiteral("0x2c7536E3605D9C16a7a3D7b1898e529396a65c23");
    EXPECT_EQ(AccountCrypto::signer(QByteArrayLiteral("Some data"), sig), address);
    // The recovery byte may also be plain 0 or 1. This signature ends in 0x1c, which is 28, so the
    // bare form ends in 28 - 27 = 1.
    QByteArray bare = sig;
    bare[64] = char(uint8_t(sig[64]) - 27);
    EXPECT_EQ(AccountCrypto::signer(QByteArrayLiteral("Some data"), bare), address);
    // Recovery over another message may still find some key, so the test asks only that the result
    // is not this address.
    EXPECT_NE(AccountCrypto::signer(QByteArrayLiteral("Other data"), sig), address);
}

TEST(WalletKeys, SignaturesAreLowSAndRecoverable) {
    const QByteArray seed(64, '\x42');
    // Several keys and messages are tried, since a single signature shows just one of the two
    // recovery ids.
    for (uint32_t i = 0; i < 6; ++i) {
        const QByteArray k = AccountCrypto::derive(seed, AccountCrypto::walletPath(i));
        const QByteArray msg = QByteArray("message ") + QByteArray::number(i);
        const QByteArray sig = AccountCrypto::sign(k, msg);
        ASSERT_EQ(sig.size(), 65);
        EXPECT_TRUE(uint8_t(sig[64]) == 27 || uint8_t(sig[64]) == 28);
        // s at most n/2: its top byte is at most 0x7f.
        EXPECT_LE(uint8_t(sig[32]), 0x7f);
        EXPECT_EQ(AccountCrypto::signer(msg, sig), AccountCrypto::addressOf(AccountCrypto::publicOf(k)));
    }
}

TEST(WalletKeys, MalformedSignaturesGiveNone) {
    const QByteArray msg = QByteArrayLiteral("Some data");
    const QByteArray sig = AccountCrypto::sign(kKey, msg);
    QByteArray v29 = sig;
    // 29 - 27 = 2, one past the highest id that signer accepts.
    v29[64] = char(29);
    QByteArray r0 = sig;
    r0.replace(0, 32, QByteArray(32, '\0'));
    QByteArray sN = sig;
    // The order itself is the smallest s that is too large.
    sN.replace(32, 32, kN);
    for (const QByteArray &bad : {v29, r0, sN, sig.left(64)}) {
        SCOPED_TRACE(bad.toHex().toStdString());
        EXPECT_FALSE(AccountCrypto::signer(msg, bad));
    }
    // Called directly, because signer turns such an id away before recover can apply its own range
    // check.
    EXPECT_FALSE(AccountCrypto::recover(AccountCrypto::personalHash(msg), sig.left(32), sig.mid(32, 32), 2));
}
