/*
 * Checks Quintar claim vouchers, the EIP-712 signature recovery beneath them, the contract calls
 * built from them and the typed requests a wallet is asked to sign. Voucher tests sign a digest
 * with a fixed key, put the signature into JSON and read it back through QuintarVoucher::fromJson.
 * Reading judges only the shape and yields an empty optional on a bad field. problemFor then
 * judges a well-formed object against what the caller expects, and names the problem by a short
 * code or returns nullopt. The typed requests follow the same two steps, with their expectations
 * gathered in one struct.
 */
#include "quorvel_messaging/quintar/quintar_chain.h"
#include "quorvel_messaging/quintar/quintar_voucher.h"
#include "quorvel_messaging/wallet/eth_tx.h"
#include "stelvane_crypto/account_crypto.h"

#include <gtest/gtest.h>

namespace quorvel::quintar {
namespace {

using stelvane::Json;
using stelvane::crypto::AccountCrypto;

// kVoucherSigner is the address of this key, so a signature made with it must recover to that
// address.
const QByteArray kVoucherSignerKey =
    QByteArray::fromHex("ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80");
const QString kVoucherSigner = QStringLiteral("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
const QString kVoucherWallet = QStringLiteral("0x70997970C51812dc3A010C7d01b50e0d17dc79C8");

// A voucher of the current bridge, signed by `key` (v as 27/28).
Json signedVoucherJson(const BigInt &amount, int64_t deadline, const QByteArray &key = kVoucherSignerKey) {
    // The id, like the signature below, is written in upper-case hex and the address in lower
    // case, so that reading has to normalise all three.
    const QString id = QStringLiteral("0x") + QString(64, QLatin1Char('A'));
    // The signature is left empty here because this object serves only to compute the digest that
    // gets signed.
    const QuintarVoucher unsignedOne(kVoucherWallet, amount, id, deadline, QString(), 10143,
                                     QuintarChain::currentBridge());
    // digest() gives an optional that is dereferenced unchecked, so the helper must be given
    // values that have a digest.
    const QByteArray sig = AccountCrypto::signHash(key, *unsignedOne.digest());
    return Json{{"to", kVoucherWallet.toLower().toStdString()},
                {"amount", amount.str()},
                {"id", id.toStdString()},
                {"deadline", deadline},
                {"sig", ("0x" + sig.toHex().toUpper()).toStdString()},
                {"chain", 10143},
                {"bridge", QuintarChain::currentBridge().toStdString()}};
}

TEST(QuintarVoucher, ReadsChecksAndClaimsAVoucher) {
    // The clock stands exactly on the voucher's deadline, which makes the checks below test the
    // boundary second.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    const auto v = QuintarVoucher::fromJson(signedVoucherJson(QuintarUnits::of(3), 1'800'000'000));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->to(), kVoucherWallet); // checksummed
    EXPECT_EQ(v->id(), QStringLiteral("0x") + QString(64, QLatin1Char('a')));
    EXPECT_EQ(v->sig(), v->sig().toLower());
    // The JSON carries no version field, yet a voucher of the current bridge reads as version 2.
    EXPECT_EQ(v->version(), QStringLiteral("2"));
    EXPECT_EQ(v->signer(), kVoucherSigner);
    EXPECT_EQ(v->whole(), BigInt(3));
    EXPECT_EQ(QuintarVoucher::fromJson(v->toJson())->toJson(), v->toJson());
    EXPECT_EQ(v->toJson()["to"], kVoucherWallet.toStdString());
    // Deadline equal to the current second is not yet expired.
    EXPECT_EQ(v->problemFor(now, kVoucherSigner, kVoucherWallet), std::nullopt);
    EXPECT_EQ(v->problemFor(now.addSecs(1), kVoucherSigner, kVoucherWallet), QStringLiteral("expired"));
    // The second argument is the signer expected and the third the wallet that claims. Swapping in
    // the wrong address for one of them at a time shows which code belongs to which.
    EXPECT_EQ(v->problemFor(now, kVoucherWallet, kVoucherWallet), QStringLiteral("signer"));
    EXPECT_EQ(v->problemFor(now, kVoucherSigner, kVoucherSigner), QStringLiteral("wallet"));
    // One and a half quintar, properly signed: it parses, because a fraction is not a fault of
    // shape, and only problemFor turns it down.
    const auto part = QuintarVoucher::fromJson(signedVoucherJson(QuintarUnits::one() * 3 / 2, 1'800'000'000));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->problemFor(now, kVoucherSigner, kVoucherWallet), QStringLiteral("part"));
    Json old = signedVoucherJson(QuintarUnits::of(1), 1'800'000'000);
    // The bridge is replaced after signing and the signature left as it was. The reported problem
    // must still be the chain.
    old["bridge"] = QuintarChain::testnet().bridges[1].address.toStdString();
    EXPECT_EQ(QuintarVoucher::fromJson(old)->problemFor(now, kVoucherSigner, kVoucherWallet), QStringLiteral("chain"));

    const QString call = v->claimCall();
    // After "0x" come 584 hex digits, or 292 bytes: a 4-byte selector and nine 32-byte words. The
    // 65-byte signature takes four of them, one for its length and three for its data.
    EXPECT_EQ(call.size(), 2 + 584);
    // Three words hold 96 bytes, so the 65-byte signature is followed by 31 zero bytes, which are
    // 62 digits.
    EXPECT_TRUE(call.endsWith(QString(62, QLatin1Char('0'))));
    EXPECT_TRUE(call.startsWith(QuintarCalls::hexOf(QuintarCalls::claim())));
}

TEST(QuintarVoucher, RefusesVouchersOutOfShape) {
    const Json good = signedVoucherJson(QuintarUnits::of(1), 1'800'000'000);
    // Each entry spoils one field of a good voucher. The amount of 79 digits exceeds a uint256,
    // whose largest value has 78, and the amount 1 is refused for being a number where a voucher
    // needs text.
    const std::vector<std::pair<const char *, Json>> bents = {
        {"amount", "0"},       {"amount", std::string(79, '1')}, {"amount", 1},
        {"sig", ""},           {"to", " " + good["to"].get<std::string>()},
        {"id", "0x12"},        {"deadline", -1},                  {"chain", 0},
        {"to", "0x0000000000000000000000000000000000000000"},
    };
    // The untouched voucher has to parse first, otherwise the refusals below would prove nothing
    // about the changed field.
    ASSERT_TRUE(QuintarVoucher::fromJson(good));
    for (const auto &[key, value] : bents) {
        Json bent = good;
        bent[key] = value;
        EXPECT_FALSE(QuintarVoucher::fromJson(bent)) << key << " " << value.dump();
    }
}

TEST(Eip712Signer, TakesLowSWithAnyRecoveryFormOnly) {
    const QByteArray digest = AccountCrypto::keccak("anything");
    const QByteArray sig = AccountCrypto::signHash(kVoucherSignerKey, digest);
    // The signature is r (32 bytes), s (32 bytes) and v. The last byte is 27 or 28, so this gives
    // a recovery bit of 0 or 1.
    const int bit = uint8_t(sig[64]) - 27;
    QByteArray raw = sig;
    raw[64] = char(bit);
    EXPECT_EQ(Eip712::signer(digest, sig), kVoucherSigner);
    EXPECT_EQ(Eip712::signer(digest, raw), kVoucherSigner);
    // These are the nearest values outside 27 and 28, and they are not 0 or 1 either.
    for (const int v : {26, 29}) {
        QByteArray bad = sig;
        bad[64] = char(v);
        EXPECT_FALSE(Eip712::signer(digest, bad));
    }
    // The high-s twin is a valid curve signature, but refused.
    const BigInt n("0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    // Replacing s by n - s and flipping the recovery bit gives a second signature that recovers to
    // the same key.
    const BigInt highS = n - wallet::eth_tx::bigOf(sig.mid(32, 32));
    QByteArray high = sig.left(32) + Eip712::uint(highS) + QByteArray(1, char(27 + (1 - bit)));
    // The plain recovery accepts the twin, so the refusal on the next line comes from the low-s
    // rule and not from a malformed signature.
    EXPECT_TRUE(AccountCrypto::recover(digest, high.left(32), high.mid(32, 32), 1 - bit));
    EXPECT_FALSE(Eip712::signer(digest, high));
}

TEST(QuintarCalls, EncodesDepositsOfWholeQuintarOnly) {
    const QByteArray code(32, '\x11');
    // Three refusals: an amount of zero, one smallest unit above a whole quintar, and a code of 31
    // bytes instead of 32.
    EXPECT_THROW(QuintarCalls::sendToAppCall(code, 0), wallet::EthArgumentError);
    EXPECT_THROW(QuintarCalls::sendToAppCall(code, QuintarUnits::one() + 1), wallet::EthArgumentError);
    EXPECT_THROW(QuintarCalls::sendToAppCall(QByteArray(31, '\x11'), QuintarUnits::one()), wallet::EthArgumentError);
    // The call is "0x" and 68 bytes in hex: a 4-byte selector and two 32-byte words.
    EXPECT_EQ(QuintarCalls::sendToAppCall(code, QuintarUnits::one()).size(), 2 + 2 * 68);
    // 2^256 is the first value that no longer fits a 32-byte word; one less fills it with ff
    // bytes.
    EXPECT_THROW(Eip712::uint(BigInt(1) << 256), wallet::EthArgumentError);
    EXPECT_EQ(Eip712::uint((BigInt(1) << 256) - 1), QByteArray(32, '\xff'));
    EXPECT_THROW(QuintarUnits::of(-1), wallet::EthArgumentError);
    EXPECT_EQ(QuintarUnits::words(QuintarUnits::one() * 5 / 2), QStringLiteral("2.5"));
}

// Builds matching pairs of a signing request and the user's choice, so that each test can change
// one side and see which code comes back.
class QuintarTypedTest : public ::testing::Test {
protected:
    // A Transfer names the recipient in `to`, while a Spend carries the keccak hash of its purpose
    // in `what`. The amount equals 5 whole quintar.
    Json ask(bool transfer, const QString &to = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC")) const {
        Json message{{"from", kVoucherWallet.toStdString()}, {"amount", "5000000000000000000"}, {"nonce", 7},
                     {"deadline", 1'800'000'000}};
        if (transfer)
            message["to"] = to.toStdString();
        else
            message["what"] = QuintarCalls::hexOf(AccountCrypto::keccak("vpn:10GB")).toStdString();
        return Json{{"domain",
                     {{"name", "Quintar"},
                      {"version", "2"},
                      {"chainId", 10143},
                      {"verifyingContract", wallet::quintarToken().toStdString()}}},
                    {"primaryType", transfer ? "Transfer" : "Spend"},
                    {"message", message}};
    }
    // The clock is one second before the request's deadline. The purpose is given as plain text
    // here, although the message holds only its hash.
    QuintarTyped::Expected expected(bool send, std::optional<QString> friendWallet) const {
        return {10143, 5, QDateTime::fromSecsSinceEpoch(1'799'999'999), send, std::move(friendWallet),
                wallet::quintarToken(), kVoucherWallet, QStringLiteral("vpn:10GB")};
    }
};

TEST_F(QuintarTypedTest, SignsOnlyWhatTheUserChose) {
    const QString friendWallet = QStringLiteral("0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC");
    const auto spend = QuintarTyped::fromJson(ask(false));
    const auto transfer = QuintarTyped::fromJson(ask(true));
    ASSERT_TRUE(spend && transfer);
    EXPECT_EQ(spend->problemFor(expected(false, std::nullopt)), std::nullopt);
    EXPECT_EQ(transfer->problemFor(expected(true, friendWallet)), std::nullopt);
    EXPECT_EQ(transfer->problemFor(expected(false, std::nullopt)), QStringLiteral("kind"));
    // Being ready to send does not rule out a Spend as long as no friend's wallet is known. Once
    // one is given, the same Spend fails with "to".
    EXPECT_EQ(spend->problemFor(expected(true, std::nullopt)), std::nullopt);
    EXPECT_EQ(spend->problemFor(expected(true, friendWallet)), QStringLiteral("to"));
    // Nobody vouches for `to` without the friend's wallet: a transfer is refused.
    EXPECT_EQ(transfer->problemFor(expected(true, std::nullopt)), QStringLiteral("to"));
    const auto elsewhere = QuintarTyped::fromJson(ask(true, kVoucherSigner));
    EXPECT_EQ(elsewhere->problemFor(expected(true, friendWallet)), QStringLiteral("to"));
    auto more = expected(false, std::nullopt);
    more.whole = 4; // asked for 5, chose 4
    EXPECT_EQ(spend->problemFor(more), QStringLiteral("amount"));
    auto other = expected(false, std::nullopt);
    other.what = QStringLiteral("shop:hat");
    EXPECT_EQ(spend->problemFor(other), QStringLiteral("what"));
    auto late = expected(false, std::nullopt);
    // One second past the deadline of 1'800'000'000.
    late.now = QDateTime::fromSecsSinceEpoch(1'800'000'001);
    EXPECT_EQ(spend->problemFor(late), QStringLiteral("expired"));
    auto chain = expected(false, std::nullopt);
    chain.chainId = 143;
    EXPECT_EQ(spend->problemFor(chain), QStringLiteral("domain"));
    auto from = expected(false, std::nullopt);
    from.ownWallet = kVoucherSigner;
    EXPECT_EQ(spend->problemFor(from), QStringLiteral("from"));
    EXPECT_EQ(spend->digest().size(), 32);
}

TEST_F(QuintarTypedTest, ReadsAmountsAsIntegersOrDigitTexts) {
    Json number = ask(false);
    // A bare 5 means five of the smallest units, not five quintar, and must equal the text "5".
    number["message"]["amount"] = 5;
    Json text = ask(false);
    text["message"]["amount"] = "5";
    EXPECT_EQ(QuintarTyped::fromJson(number)->amount, QuintarTyped::fromJson(text)->amount);
    // A sign, a decimal point, 2^256 and a negative number are each refused on reading, before any
    // comparison with the user's choice.
    for (const Json &bad : {Json("+5"), Json("5.0"), Json((BigInt(1) << 256).str()), Json(-5)}) {
        Json j = ask(false);
        j["message"]["amount"] = bad;
        EXPECT_FALSE(QuintarTyped::fromJson(j)) << bad.dump();
    }
    Json wrongType = ask(false);
    wrongType["primaryType"] = "Mail";
    EXPECT_FALSE(QuintarTyped::fromJson(wrongType));
}

} // namespace
} // namespace quorvel::quintar
