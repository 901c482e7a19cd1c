/*
 * Encodes and hashes EIP-712 typed data, recovers the address behind a signature, converts between
 * whole Quintar and base units, and builds contract call data as hex. Field words go through
 * hashStruct and, with domainSeparator, into digest; signer takes such a digest back with its
 * signature. The encoders throw EthArgumentError on input that can't fill one 32-byte word, while
 * signer answers nullopt for a signature it won't accept.
 */
#include "quorvel_messaging/quintar/eip712.h"

#include "quorvel_messaging/wallet/amounts.h"
#include "quorvel_messaging/wallet/eth_tx.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_crypto/account_crypto.h"

namespace quorvel::quintar {

using stelvane::crypto::AccountCrypto;
using wallet::EthArgumentError;

namespace Eip712 {

QByteArray bytes32(const QByteArray &bytes) {
    if (bytes.size() != 32)
        throw EthArgumentError(QStringLiteral("bytes"), QStringLiteral("not 32 bytes"), QString::number(bytes.size()));
    return bytes;
}

// Left-padded as a number would be: 12 zero bytes and the 20 address bytes make 32.
QByteArray address(const QString &text) {
    const auto tidied = wallet::EthAddress::tidy(text);
    if (!tidied)
        throw EthArgumentError(QStringLiteral("address"), QStringLiteral("not an address"), text);
    return QByteArray(12, '\0') + QByteArray::fromHex(tidied->mid(2).toLatin1());
}

QByteArray uint(const BigInt &v) {
    // Must come before the padding, since a value of 33 bytes would make 32 - b.size() negative.
    // 256 is the two bytes 01 00, so it gets 30 zeros in front.
    if (v < 0 || v >= (BigInt(1) << 256))
        throw EthArgumentError(QStringLiteral("v"), QStringLiteral("not a uint256"));
    const QByteArray b = wallet::eth_tx::bigBytes(v);
    return QByteArray(32 - b.size(), '\0') + b;
}

QByteArray typeHash(const QString &text) { return AccountCrypto::keccak(text.toUtf8()); }

// Words are joined with no separator or length check, so the caller passes 32-byte words in the
// order the type string lists its fields, with strings already hashed.
QByteArray hashStruct(const QByteArray &type, const std::vector<QByteArray> &words) {
    QByteArray all = type;
    for (const QByteArray &w : words)
        all += w;
    return AccountCrypto::keccak(all);
}

QByteArray domainTypeHash() {
    static const QByteArray h =
        typeHash(QStringLiteral("EIP712Domain(string name,string version,uint256 chainId,address verifyingContract)"));
    return h;
}

QByteArray domainSeparator(int64_t chainId, const QString &name, const QString &verifyingContract,
                           const QString &version) {
    // The words follow the order in domainTypeHash, version second, though version is the last
    // parameter here.
    return hashStruct(domainTypeHash(),
                      {typeHash(name), typeHash(version), uint(BigInt(chainId)), address(verifyingContract)});
}

QByteArray digest(const QByteArray &separator, const QByteArray &structHash) {
    return AccountCrypto::keccak(QByteArray("\x19\x01", 2) + separator + structHash);
}

const BigInt &halfN() {
    static const BigInt n("0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    static const BigInt half = n >> 1;
    return half;
}

std::optional<QString> signer(const QByteArray &dig, const QByteArray &signature) {
    if (dig.size() != 32 || signature.size() != 65)
        return std::nullopt;
    const QByteArray r = signature.left(32), s = signature.mid(32, 32);
    const int v = uint8_t(signature[64]);
    // 27 and 28 become 0 and 1, and 0 and 1 stay as they are; 35 becomes 8 and is refused.
    const int bit = v < 27 ? v : v - 27;
    if (bit != 0 && bit != 1)
        return std::nullopt;
    // For a valid s, n - s passes too, so taking the lower half alone leaves one accepted form per
    // signature.
    if (wallet::eth_tx::bigOf(s) > halfN())
        return std::nullopt;
    const auto pub = AccountCrypto::recover(dig, r, s, bit);
    if (!pub)
        return std::nullopt;
    return AccountCrypto::checksummed(AccountCrypto::addressOf(*pub));
}

} // namespace Eip712

namespace QuintarUnits {

const BigInt &one() {
    static const BigInt v("1000000000000000000");
    return v;
}

BigInt ofWhole(const BigInt &whole) {
    if (whole < 0)
        throw EthArgumentError(QStringLiteral("whole"), QStringLiteral("a count of Quintar is never negative"));
    return whole * one();
}

BigInt of(int64_t whole) { return ofWhole(BigInt(whole)); }

bool isWhole(const BigInt &amount) { return amount >= 0 && amount % one() == 0; }

std::optional<BigInt> wholeOf(const BigInt &amount) {
    if (!isWhole(amount))
        return std::nullopt;
    return BigInt(amount / one());
}

QString words(const BigInt &amount) { return wallet::chains::coinsWords(amount, 18); }

} // namespace QuintarUnits

namespace QuintarCalls {

// The text must be the canonical signature, types only and no spaces, or the four bytes name
// another function.
QByteArray selector(const QString &signature) { return AccountCrypto::keccak(signature.toLatin1()).left(4); }

QString hexOf(const QByteArray &bytes) { return wallet::eth_tx::hexOf(bytes); }

QByteArray claim() {
    static const QByteArray s = selector(QStringLiteral("claim((address,uint256,bytes32,uint64),bytes)"));
    return s;
}

QByteArray sendToApp() {
    static const QByteArray s = selector(QStringLiteral("sendToApp(bytes32,uint256)"));
    return s;
}

QString sendToAppCall(const QByteArray &accountCode, const BigInt &amount) {
    // Zero counts as whole in isWhole, so it is refused separately. The call is 4 + 32 + 32 = 68
    // bytes before hex.
    if (amount <= 0 || !QuintarUnits::isWhole(amount))
        throw EthArgumentError(QStringLiteral("amount"), QStringLiteral("not a whole number of Quintar"));
    return hexOf(sendToApp() + Eip712::bytes32(accountCode) + Eip712::uint(amount));
}

} // namespace QuintarCalls

} // namespace quorvel::quintar
