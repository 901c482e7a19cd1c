#pragma once

// The username's record on the Monad test network: the authorisation the
// device signs for the relay's claim, and reading the holder of a name from
// the names contract to compare it with what the relay says.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace quorvel {

namespace wallet {
class ChainRpc;
struct ChainAnswer;
struct WalletChain;
} // namespace wallet

enum class NameChainVerdict { same, notOnChain, moving, differs, unknown, off };

struct NameProof {
    QString holder;
    qint64 since = 0;
    std::optional<QString> tx;
    bool searched = false;
    QString page() const;
};

struct NameOnChain {
    NameChainVerdict verdict = NameChainVerdict::off;
    QString id;
    QString key;
};

class NameChain {
public:
    static constexpr qint64 kChainId = 10143;

    // The names contract's address; empty: the feature is off.
    static QString contract();
    static void setContract(const QString &address);

    static QByteArray signedBytes(qint64 chainId, qint64 deadline, const QByteArray &publicKey,
                                  const QByteArray &nameKey, quint64 nonce, int op);
    static QString holderOfCall(const QString &nameKey);
    // (id, base64 key) or none for no holder; throws std::runtime_error with
    // the format sentence on a malformed record.
    static std::optional<std::pair<QString, QString>> holderFrom(const QString &answer);
    static std::optional<qint64> sinceFrom(const QString &answer);
    static QCoro::Task<std::optional<std::pair<QString, QString>>> holder(QString nameKey);
    static QCoro::Task<NameOnChain> compare(QString nameKey, stelvane::Json move, QString id, QString key);

    // JSON-RPC over HTTPS with the certificate checked; plain HTTP only to
    // a loopback address.
    static QCoro::Task<wallet::ChainAnswer> straight(QUrl node, QString body);
    // The chain the name record lives on: the build's Monad testnet unless
    // another is set (tests point it at a fake), as with the contract.
    static wallet::WalletChain chain();
    static void setChain(wallet::WalletChain chain);
    static wallet::ChainRpc direct();
    static QCoro::Task<std::optional<NameProof>> lookUpProof(QString nameKey);
    static std::optional<QString> explorerPage();
    static QString txPage(const QString &hash);

    // The proof of a name on chain: holder, time and claim transaction.
    static QCoro::Task<std::optional<NameProof>> proof(QString nameKey);
    // How long a holder look-up and a claim search may take.
    static constexpr qint64 kHolderWaitMs = 6000;
    static constexpr qint64 kClaimSearchMs = 40000;
    static std::optional<NameProof> provenNow(const QString &nameKey);
    static QCoro::Task<std::optional<QString>> claimTx(QString nameKey, QString holderId, qint64 since, wallet::ChainRpc *rpc);
    static QCoro::Task<std::optional<qint64>> firstBlockAt(qint64 t, wallet::ChainRpc *rpc);
};

} // namespace quorvel
