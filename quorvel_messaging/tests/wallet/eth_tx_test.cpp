/*
 * Checks the bytes that the wallet signs and sends: RLP, hex, EIP-1559 transactions, and the
 * amounts and call data that go into them. The encoders are held against known byte strings. The
 * transaction tests take the signed bytes apart, or recover the signer from the signature, instead
 * of comparing with a stored transaction. The amount tests cover both directions, from chain
 * quantities to words for people and from typed text to the smallest unit.
 */
#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/eth_tx.h"

#include "stelvane_crypto/account_crypto.h"

#include <gtest/gtest.h>

namespace quorvel::wallet {
namespace {

using stelvane::crypto::AccountCrypto;

QString rlpHex(const RlpItem &item) { return QString::fromLatin1(eth_tx::rlp(item).toHex()); }

TEST(Rlp, EncodesTheKnownForms) {
    using L = std::vector<RlpItem>;
    // An empty list is c0, while an empty byte string is 80; the table holds both so that they
    // can't be confused.
    const RlpItem empty = RlpItem::list();
    const struct {
        RlpItem item;
        const char *hex;
    } cases[] = {
        {RlpItem("dog"), "83646f67"},
        {RlpItem::list({"cat", "dog"}), "c88363617483646f67"},
        {RlpItem::list({empty, RlpItem::list({empty}), RlpItem::list({empty, RlpItem::list({empty})})}),
         "c7c0c1c0c3c0c1c0"},
        {RlpItem(QByteArray()), "80"},
        {RlpItem(QByteArray(1, '\x7f')), "7f"},
        {RlpItem(QByteArray(1, '\x80')), "8180"},
        {empty, "c0"},
        {RlpItem(0), "80"},
        {RlpItem(1), "01"},
        {RlpItem(128), "8180"},
        {RlpItem(1024), "820400"},
    };
    // A single byte below 0x80 stands for itself, and from 0x80 on it needs a prefix: 7f stays 7f,
    // 80 becomes 8180. Numbers are written without leading zeros, so 0 has no bytes and gives 80,
    // and 1024 is 04 00 behind the prefix 82.
    for (const auto &c : cases)
        EXPECT_EQ(rlpHex(c.item), QString::fromLatin1(c.hex));
    // 55 bytes is the most the short form can hold. At 56 the prefix is b7 + 1 = b8, followed by
    // the length 0x38; a list does the same from f7, giving f8.
    const QByteArray long56(56, 'a');
    EXPECT_EQ(eth_tx::rlp(long56), QByteArray("\xb8\x38", 2) + long56);
    EXPECT_EQ(eth_tx::rlp(L(56, RlpItem(1))).left(2), QByteArray("\xf8\x38"));
    EXPECT_THROW(eth_tx::rlp(RlpItem(BigInt(-1))), EthArgumentError);
}

TEST(EthHex, ReadsAndWritesBytes) {
    // The explicit length is needed because the literal starts with a zero byte, where a plain C
    // string would end.
    EXPECT_EQ(eth_tx::hexOf(QByteArray("\x00\xff", 2)), QStringLiteral("0x00ff"));
    EXPECT_EQ(eth_tx::hexBytes(QStringLiteral("0x00FF")), QByteArray("\x00\xff", 2));
    EXPECT_EQ(eth_tx::hexBytes(QStringLiteral("abcd")), QByteArray("\xab\xcd"));
    try {
        eth_tx::hexBytes(QStringLiteral("0xabc"));
        FAIL();
    } catch (const EthArgumentError &e) {
        EXPECT_EQ(e.name(), QStringLiteral("hex"));
        EXPECT_EQ(e.given(), QStringLiteral("0xabc"));
    }
    // An odd number of digits is an argument error, but an even number with a wrong character is a
    // format error. "+1" is here because a number parser would take the sign.
    EXPECT_THROW(eth_tx::hexBytes(QStringLiteral("0xzz")), stelvane::crypto::CryptoFormatError);
    EXPECT_THROW(eth_tx::hexBytes(QStringLiteral("+1")), stelvane::crypto::CryptoFormatError);
}

// The key of the development mnemonic's second account.
const char *const kEthTxKey = "59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d";

TEST(Eip1559, SignsATypeTwoTransactionThatRecoversToTheKey) {
    const QByteArray key = QByteArray::fromHex(kEthTxKey);
    const Eip1559Tx tx(10143, 0, 2, 2 * 50 + 2, 21000, QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"),
                       BigInt("500000000000000000"));
    const QByteArray raw = tx.signedWith(key);
    ASSERT_EQ(uint8_t(raw[0]), 0x02);
    // Twelve items: nine of the payload, then y-parity, r, s.
    const QByteArray body = raw.mid(1);
    // f8 means that the list's length fits in one byte, so the items start at index 2. The walk
    // below relies on that.
    ASSERT_EQ(uint8_t(body[0]), 0xf8); // one length byte follows
    int items = 0;
    // Steps from prefix to prefix without decoding. The 20-byte address, for example, starts with
    // 0x94, so it takes 1 + 0x14 = 21 bytes. An empty list is the one byte c0 and counts as an
    // item.
    for (qsizetype at = 2; at < body.size(); ++items) {
        const uint8_t b = uint8_t(body[at]);
        if (b < 0x80)
            at += 1;
        else if (b < 0xb8)
            at += 1 + (b - 0x80);
        else if (b < 0xc0)
            at += 1 + (b - 0xb7) + uint8_t(body[at + 1]);
        else
            at += 1 + (b - 0xc0);
    }
    EXPECT_EQ(items, 12);
    const EcdsaSignature sig = eth_tx::signDigest(key, tx.signingHash());
    // The bound is half the order of secp256k1. For a valid s, the order minus s is valid too, and
    // Ethereum accepts just the lower one in transactions.
    EXPECT_LE(sig.s, BigInt("0x7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0"));
    // The transaction carries no sender: the address comes from the hash, r, s and the recovery
    // id, so a wrong id or hash would give another address.
    const auto pub = AccountCrypto::recover(tx.signingHash(), eth_tx::bigBytes(sig.r), eth_tx::bigBytes(sig.s),
                                            sig.recoveryId);
    ASSERT_TRUE(pub);
    EXPECT_EQ(AccountCrypto::checksummed(AccountCrypto::addressOf(*pub)),
              QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8"));
    // The hash covers the whole raw transaction, the type byte 02 included.
    EXPECT_EQ(eth_tx::txHashOf(raw), eth_tx::hexOf(AccountCrypto::keccak(raw)));
    // Gas limit times the highest fee per gas, 21000 * (2 * 50 + 2) = 2,142,000. The value sent
    // isn't part of it.
    EXPECT_EQ(tx.mostFee(), BigInt(21000 * 102));
    EXPECT_EQ(tx.signedWith(key), raw); // deterministic nonce
    EXPECT_THROW(eth_tx::signDigest(QByteArray(32, '\0'), tx.signingHash()), stelvane::crypto::CryptoStateError);
}

TEST(Eip1559, EncodesAZeroRecoveryIdAsTheEmptyNumber) {
    const QByteArray key = QByteArray::fromHex(kEthTxKey);
    // Another nonce gives another hash and so another signature; several are tried to meet
    // recovery id 0 as well as 1.
    for (int nonce = 0; nonce < 8; ++nonce) {
        const Eip1559Tx tx(1, nonce, 1, 2, 21000, QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC"), 0);
        const QByteArray raw = tx.signedWith(key);
        const EcdsaSignature sig = eth_tx::signDigest(key, tx.signingHash());
        // y-parity, then r and s of 32 bytes each (or shorter); y-parity 0 is 0x80.
        const QByteArray tail = eth_tx::rlp(sig.recoveryId) + eth_tx::rlp(sig.r) + eth_tx::rlp(sig.s);
        EXPECT_TRUE(raw.endsWith(tail));
        if (sig.recoveryId == 0) {
            EXPECT_EQ(uint8_t(tail[0]), 0x80);
        }
    }
}

TEST(ChainAmounts, ReadsQuantitiesAndWritesWords) {
    EXPECT_FALSE(chains::quantityOf(QStringLiteral("0x")));
    EXPECT_FALSE(chains::quantityOf(QStringLiteral("12")));
    EXPECT_FALSE(chains::quantityOf(QStringLiteral("0x") + QString(65, QLatin1Char('1'))));
    EXPECT_FALSE(chains::quantityOf(QStringLiteral("0xg1")));
    EXPECT_EQ(chains::quantityOf(QStringLiteral("0xFF")), BigInt(255));
    // 64 digits of f are the largest 256-bit number and still accepted; the 65 digits above are
    // not.
    EXPECT_EQ(chains::quantityOf(QStringLiteral("0x") + QString(64, QLatin1Char('f'))),
              (BigInt(1) << 256) - 1);
    EXPECT_EQ(chains::hexQuantity(0), QStringLiteral("0x0"));
    EXPECT_EQ(chains::hexQuantity(4096), QStringLiteral("0x1000"));

    EXPECT_EQ(chains::coinsWords(BigInt("1500000000000000000")), QStringLiteral("1.5"));
    EXPECT_EQ(chains::coinsWords(0), QStringLiteral("0"));
    EXPECT_EQ(chains::coinsWords(1, 6), QStringLiteral("0.000001"));
    EXPECT_EQ(chains::coinsWords(-2000000, 6), QStringLiteral("-2"));
    // Cuts and doesn't round: 1.23456789 to four places would round to 1.2346. The negative amount
    // is cut toward zero in the same way.
    EXPECT_EQ(chains::coinsAbout(BigInt("1234567890000000000"), 4, 18), QStringLiteral("1.2345"));
    EXPECT_EQ(chains::coinsAbout(BigInt("-1234567890000000000"), 4, 18), QStringLiteral("-1.2345"));
}

TEST(ChainAmounts, ParsesTypedAmounts) {
    const BigInt oneAndHalf("1500000000000000000");
    const struct {
        const char *text;
        int places;
        std::optional<BigInt> want;
    } cases[] = {
        {"1.5", 18, oneAndHalf},
        {"1,5", 18, oneAndHalf},
        {"  1.5 ", 18, oneAndHalf},
        {".5", 18, BigInt("500000000000000000")},
        {"5.", 18, BigInt("5000000000000000000")},
        {"010", 6, BigInt(10000000)},
        {"0.000001", 6, BigInt(1)},
        {".", 18, std::nullopt},
        {"", 18, std::nullopt},
        {"1.2.3", 18, std::nullopt},
        {"1 000", 18, std::nullopt},
        {"0.1234567", 6, std::nullopt},
        {"-1", 6, std::nullopt},
    };
    // Comma and point both mark decimals, and a leading zero doesn't mean octal: "010" at 6 places
    // is 10,000,000. More decimals than the coin has are refused, not cut, so "0.1234567" at 6
    // places gives nothing.
    for (const auto &c : cases)
        EXPECT_EQ(chains::parseCoins(QString::fromLatin1(c.text), c.places), c.want) << c.text;
}

TEST(ChainAmounts, WritesErc20CallData) {
    const QString owner = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");
    // An argument fills 32 bytes: 12 zero bytes, then the 20 of the address, in lower case
    // although the owner is given with a checksum.
    const QString word = QStringLiteral("00000000000000000000000070997970c51812dc3a010c7d01b50e0d17dc79c8");
    EXPECT_EQ(chains::erc20BalanceOf(owner), QStringLiteral("0x70a08231") + word);
    // The four-byte selector, the address word, then the amount as a word: 1,000,000 is 0xf4240,
    // padded on the left.
    EXPECT_EQ(chains::erc20Transfer(owner, 1000000),
              QStringLiteral("0xa9059cbb") + word + QStringLiteral("00000000000000000000000000000000000000000000000000000000000f4240"));
    EXPECT_EQ(chains::addressWord(owner), QStringLiteral("0x") + word);
}

} // namespace
} // namespace quorvel::wallet
