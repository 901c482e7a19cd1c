/*
 * Builds and signs EIP-1559 transactions: the fields become an RLP list, its Keccak digest is
 * signed, and the list is written again with the signature at its end. signedWith() runs that
 * whole path, and txHashOf() hashes the bytes it returns. Numbers travel as BigInt and become
 * bytes with no leading zeros, which is why r and s pass through bigOf().
 */
#include "quorvel_messaging/wallet/eth_tx.h"

#include "stelvane_crypto/account_crypto.h"

namespace quorvel::wallet {

using stelvane::crypto::AccountCrypto;

EthArgumentError::EthArgumentError(QString name, QString message, QString given)
    : CryptoArgumentError(name + QStringLiteral(": ") + message), _name(std::move(name)), _given(std::move(given)) {}

namespace eth_tx {

QString hexOf(const QByteArray &bytes) { return QStringLiteral("0x") + QString::fromLatin1(bytes.toHex()); }

QByteArray hexBytes(const QString &text) {
    QString digits = text.startsWith(QStringLiteral("0x")) ? text.mid(2) : text;
    if (digits.size() % 2 != 0)
        throw EthArgumentError(QStringLiteral("hex"), QStringLiteral("odd length"), text);
    QByteArray out;
    out.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        bool ok = false;
        const uint v = digits.mid(i, 2).toUInt(&ok, 16);
        // toUInt() would take a sign or a space, as in +5, so both characters are also checked one
        // by one.
        if (!ok || !isxdigit(digits.at(i).toLatin1()) || !isxdigit(digits.at(i + 1).toLatin1()))
            throw stelvane::crypto::CryptoFormatError(QStringLiteral("not hex"));
        out.append(char(v));
    }
    return out;
}

QString txHashOf(const QByteArray &signedBytes) { return hexOf(AccountCrypto::keccak(signedBytes)); }

QByteArray bigBytes(const BigInt &n) {
    if (n < 0)
        throw EthArgumentError(QStringLiteral("v"), QStringLiteral("negative"));
    // Zero gives no bytes at all, which RLP then writes as 80; 1024 gives 04 00.
    QByteArray out;
    BigInt rest = n;
    while (rest > 0) {
        out.prepend(char(static_cast<unsigned>(rest & 0xFF)));
        rest >>= 8;
    }
    return out;
}

BigInt bigOf(const QByteArray &bigEndian) {
    BigInt n = 0;
    // The cast keeps bytes from 0x80 up from being read as negative where char is signed.
    for (const char c : bigEndian)
        n = (n << 8) | uint8_t(c);
    return n;
}

namespace {

QByteArray lengthPrefix(qsizetype length, uint8_t offset) {
    if (length < 56)
        return QByteArray(1, char(offset + length));
    // From 56 bytes on, the first byte tells how long the length is: a string of 80 bytes starts
    // B8 50, as 0x80 + 55 + 1 is B8.
    const QByteArray k = bigBytes(BigInt(length));
    return QByteArray(1, char(offset + 55 + k.size())) + k;
}

QByteArray rlpBytes(const QByteArray &bytes) {
    // 7F stands for itself, while 80 becomes 81 80 and empty bytes become 80.
    if (bytes.size() == 1 && uint8_t(bytes[0]) < 0x80)
        return bytes;
    return lengthPrefix(bytes.size(), 0x80) + bytes;
}

} // namespace

QByteArray rlp(const RlpItem &item) {
    if (const auto *bytes = std::get_if<QByteArray>(&item.value))
        return rlpBytes(*bytes);
    if (const auto *n = std::get_if<BigInt>(&item.value))
        return rlpBytes(bigBytes(*n));
    QByteArray body;
    for (const RlpItem &inner : std::get<std::vector<RlpItem>>(item.value))
        body += rlp(inner);
    return lengthPrefix(body.size(), 0xC0) + body;
}

EcdsaSignature signDigest(const QByteArray &privateKey, const QByteArray &digest) {
    QByteArray sig;
    QByteArray pub;
    try {
        sig = AccountCrypto::signHash(privateKey, digest); // r | s (low) | 27 + id, RFC 6979
        pub = AccountCrypto::publicOf(privateKey);
    } catch (const stelvane::crypto::CryptoError &) {
        throw stelvane::crypto::CryptoStateError(QStringLiteral("no recovery id"));
    }
    const QByteArray r = sig.left(32);
    const QByteArray s = sig.mid(32, 32);
    // The id is found by trying both and keeping the one that gives back the key's own public key,
    // so a signature that fits neither is never handed out.
    for (int id = 0; id < 2; ++id) {
        const auto recovered = AccountCrypto::recover(digest, r, s, id);
        if (recovered && *recovered == pub)
            return {bigOf(r), bigOf(s), id};
    }
    throw stelvane::crypto::CryptoStateError(QStringLiteral("no recovery id"));
}

} // namespace eth_tx

Eip1559Tx::Eip1559Tx(int64_t chainId, BigInt nonce, BigInt priorityFee, BigInt maxFee, BigInt gas, QString to,
                     BigInt value, QByteArray data)
    : _chainId(chainId), _nonce(std::move(nonce)), _priorityFee(std::move(priorityFee)), _maxFee(std::move(maxFee)),
      _gas(std::move(gas)), _to(std::move(to)), _value(std::move(value)), _data(std::move(data)) {}

// The order of these nine fields is fixed by EIP-1559, with an empty access list last; signing and
// sending share it so that the signed digest matches what is sent.
std::vector<RlpItem> Eip1559Tx::payload() const {
    return {BigInt(_chainId), _nonce, _priorityFee, _maxFee, _gas, eth_tx::hexBytes(_to), _value, _data,
            RlpItem::list()};
}

QByteArray Eip1559Tx::signingHash() const {
    return AccountCrypto::keccak(QByteArray(1, '\x02') + eth_tx::rlp(RlpItem::list(payload())));
}

QByteArray Eip1559Tx::signedWith(const QByteArray &privateKey) const {
    const EcdsaSignature sig = eth_tx::signDigest(privateKey, signingHash());
    std::vector<RlpItem> items = payload();
    // The id goes in as 0 or 1, not as 27 or 28, and must come before r and s.
    items.emplace_back(BigInt(sig.recoveryId));
    items.emplace_back(sig.r);
    items.emplace_back(sig.s);
    return QByteArray(1, '\x02') + eth_tx::rlp(RlpItem::list(std::move(items)));
}

} // namespace quorvel::wallet
