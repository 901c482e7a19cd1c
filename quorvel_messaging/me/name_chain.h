#pragma once

// The username's record on the Monad test network: the authorisation the
// device signs for the relay's claim, and reading the holder of a name from
// the names contract to compare it with what the relay says.

#include "stelvane_base/json.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace quorvel {

// The chain the name record lives on, as the names code reads it: its nodes'
// JSON-RPC and its explorer's pages. The wallet gives the real one
// (wallet/name_chain_nodes.h).
class NameChainReads {
public:
    virtual ~NameChainReads() = default;
    // Throws when the nodes give no answer.
    virtual QCoro::Task<stelvane::Json> call(QString method, stelvane::Json params) = 0;
    virtual QString txPage(const QString &hash) const = 0;
    virtual QString addressPage(const QString &address) const = 0;
};

enum class NameChainVerdict { same, notOnChain, moving, differs, unknown, off };

struct NameProof {
    QString holder;
    qint64 since = 0;
    std::optional<QString> tx;
    bool searched = false;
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
    using Reads = std::shared_ptr<NameChainReads>;
    static QCoro::Task<std::optional<std::pair<QString, QString>>> holder(QString nameKey, Reads chain);
    static QCoro::Task<NameOnChain> compare(QString nameKey, stelvane::Json move, QString id, QString key, Reads chain);

    static QCoro::Task<std::optional<NameProof>> lookUpProof(QString nameKey, Reads chain);
    // The contract's page on the chain's explorer; none while the feature is off.
    static std::optional<QString> explorerPage(const NameChainReads &chain);

    // The proof of a name on chain: holder, time and claim transaction.
    static QCoro::Task<std::optional<NameProof>> proof(QString nameKey, Reads chain);
    // How long a holder look-up and a claim search may take.
    static constexpr qint64 kHolderWaitMs = 6000;
    static constexpr qint64 kClaimSearchMs = 40000;
    static std::optional<NameProof> provenNow(const QString &nameKey);
    static QCoro::Task<std::optional<QString>> claimTx(QString nameKey, QString holderId, qint64 since, NameChainReads *chain);
    static QCoro::Task<std::optional<qint64>> firstBlockAt(qint64 t, NameChainReads *chain);
};

} // namespace quorvel
