#pragma once

#include "quorvel_messaging/wallet/eth_tx.h"
#include "quorvel_messaging/wallet/known_chains.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <memory>
#include <optional>

namespace quorvel::wallet {

class ChainRpc;

// A priced transaction waiting for the user's approval.
struct OwnSendQuote {
    WalletAsset asset;
    QString to;
    BigInt amount;
    Eip1559Tx tx;
    BigInt fee;
    std::optional<QString> call;
    BigInt mostFee() const { return tx.mostFee(); }
};

// The wallet made on this device from the account's recovery words
// (m/44'/60'/0'/0/1); the key stays in memory only.
class OwnWallet {
public:
    static QCoro::Task<std::optional<std::shared_ptr<OwnWallet>>> fromWords(QStringList words);
    OwnWallet(QByteArray key, QString address);
    ~OwnWallet();
    OwnWallet(const OwnWallet &) = delete;
    OwnWallet &operator=(const OwnWallet &) = delete;

    const QString &address() const { return _address; }
    bool signedOut() const { return _signedOut; }
    void forget();

    QByteArray signDigest(const QByteArray &digest) const;
    QString signText(const QString &text) const;

    QCoro::Task<OwnSendQuote> quote(ChainRpc &reader, WalletAsset asset, QString to, BigInt amount);
    QCoro::Task<OwnSendQuote> quoteCall(ChainRpc &reader, QString call, QString contract, QString data, QString label,
                                        BigInt amount);
    QCoro::Task<QString> send(ChainRpc &reader, OwnSendQuote quote);

private:
    void refuseSignedOut() const;

    QByteArray _key;
    QString _address;
    bool _signedOut = false;
};

} // namespace quorvel::wallet
