#pragma once

#include "quorvel_messaging/wallet/big_int.h"
#include "stelvane_crypto/crypto_errors.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace quorvel::wallet {

// A caller handed over something the encoders cannot take; `name` says
// which argument.
class EthArgumentError : public stelvane::crypto::CryptoArgumentError {
public:
    EthArgumentError(QString name, QString message, QString given = {});
    const QString &name() const { return _name; }
    const QString &given() const { return _given; }

private:
    QString _name;
    QString _given;
};

// An RLP item: bytes, a non-negative number, or a list of items.
struct RlpItem {
    std::variant<QByteArray, BigInt, std::vector<RlpItem>> value;

    RlpItem(QByteArray bytes) : value(std::move(bytes)) {}
    RlpItem(const char *text) : value(QByteArray(text)) {}
    RlpItem(BigInt n) : value(std::move(n)) {}
    RlpItem(int64_t n) : value(BigInt(n)) {}
    RlpItem(int n) : value(BigInt(n)) {}
    RlpItem(std::vector<RlpItem> items) : value(std::move(items)) {}
    static RlpItem list(std::vector<RlpItem> items = {}) { return RlpItem(std::move(items)); }
};

struct EcdsaSignature {
    BigInt r;
    BigInt s;
    int recoveryId = 0;
};

namespace eth_tx {

QString hexOf(const QByteArray &bytes);
// Optional "0x"; odd length -> EthArgumentError "hex"; a non-hex pair ->
// CryptoFormatError.
QByteArray hexBytes(const QString &text);
QString txHashOf(const QByteArray &signedBytes);
QByteArray rlp(const RlpItem &item);
QByteArray bigBytes(const BigInt &n);
BigInt bigOf(const QByteArray &bigEndian);
// The digest signed as it is, RFC 6979 nonce, low s; CryptoStateError
// "no recovery id" for a key that is not a usable secp256k1 key.
EcdsaSignature signDigest(const QByteArray &privateKey, const QByteArray &digest);

} // namespace eth_tx

// An EIP-1559 (type 2) transaction.
class Eip1559Tx {
public:
    Eip1559Tx(int64_t chainId, BigInt nonce, BigInt priorityFee, BigInt maxFee, BigInt gas, QString to, BigInt value,
              QByteArray data = {});

    int64_t chainId() const { return _chainId; }
    const BigInt &nonce() const { return _nonce; }
    const BigInt &priorityFee() const { return _priorityFee; }
    const BigInt &maxFee() const { return _maxFee; }
    const BigInt &gas() const { return _gas; }
    const QString &to() const { return _to; }
    const BigInt &value() const { return _value; }
    const QByteArray &data() const { return _data; }
    BigInt mostFee() const { return _gas * _maxFee; }

    QByteArray signingHash() const;
    QByteArray signedWith(const QByteArray &privateKey) const;

private:
    std::vector<RlpItem> payload() const;

    int64_t _chainId;
    BigInt _nonce;
    BigInt _priorityFee;
    BigInt _maxFee;
    BigInt _gas;
    QString _to;
    BigInt _value;
    QByteArray _data;
};

} // namespace quorvel::wallet
