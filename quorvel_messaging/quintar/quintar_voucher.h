#pragma once

#include "quorvel_messaging/quintar/eip712.h"
#include "stelvane_base/json.h"

#include <QDateTime>

namespace quorvel::quintar {

// A withdrawal voucher issued and signed by the bridge.
class QuintarVoucher {
public:
    // Throws EthArgumentError for values out of shape; fromJson gives none.
    QuintarVoucher(QString to, BigInt amount, QString id, int64_t deadline, QString sig, int64_t chain, QString bridge);

    static std::optional<QuintarVoucher> fromJson(const stelvane::Json &value);
    stelvane::Json toJson() const;
    QString toString() const;

    const std::optional<QString> &version() const { return _version; }
    const QString &to() const { return _to; }
    const BigInt &amount() const { return _amount; }
    const QString &id() const { return _id; }
    int64_t deadline() const { return _deadline; }
    const QString &sig() const { return _sig; }
    int64_t chain() const { return _chain; }
    const QString &bridge() const { return _bridge; }

    bool isSigned() const { return !_sig.isEmpty(); }
    QByteArray idBytes() const;
    QByteArray sigBytes() const;
    std::optional<BigInt> whole() const;
    static QByteArray typeHash();
    std::optional<QByteArray> domainSeparator() const;
    QByteArray structHash() const;
    std::optional<QByteArray> digest() const;
    std::optional<QString> signer() const;
    bool signedBy(const QString &address) const;
    bool isFor() const;
    bool expiredAt(const QDateTime &now) const;
    // "chain", "signer", "wallet", "part", "expired" or none.
    std::optional<QString> problemFor(const QDateTime &now, const QString &bridgeSigner, const QString &wallet) const;
    // Call data of claim((address,uint256,bytes32,uint64),bytes).
    QString claimCall() const;

private:
    std::optional<QString> _version;
    QString _to;
    BigInt _amount;
    QString _id;
    int64_t _deadline;
    QString _sig;
    int64_t _chain;
    QString _bridge;
};

// Typed Spend or Transfer data the bridge asks the own wallet to sign.
struct QuintarTyped {
    QString name;
    QString version;
    int64_t chainId = 0;
    QString verifyingContract;
    bool isTransfer = false;
    QString from;
    std::optional<QString> to;
    BigInt amount;
    std::optional<QByteArray> what;
    BigInt nonce;
    int64_t deadline = 0;

    static std::optional<QuintarTyped> fromJson(const stelvane::Json &value);
    QByteArray domainSeparator() const;
    QByteArray structHash() const;
    QByteArray digest() const { return Eip712::digest(domainSeparator(), structHash()); }

    struct Expected {
        int64_t chainId = 0;
        int64_t whole = 0;
        QDateTime now;
        bool isSend = false;
        std::optional<QString> friendWallet;
        QString token;
        QString ownWallet;
        QString what;
    };
    // "domain", "from", "amount", "kind", "what", "to", "expired" or none.
    std::optional<QString> problemFor(const Expected &e) const;
};

namespace QuintarTypes {
QByteArray spendHash();
QByteArray transferHash();
} // namespace QuintarTypes

// What the user is told when a signature ask does not match the choice.
inline const char *const kNotWhatYouChose =
    "The relay asked for a signature that wasn't for what you chose. Nothing was signed.";

} // namespace quorvel::quintar
