#pragma once

#include "quorvel_messaging/wallet/big_int.h"
#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QCoro/QCoroTask>

#include <QMap>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class Tunnel;
}

namespace quorvel::wallet {

// A chain question that failed; its sentence is the message.
class RpcError : public stelvane::UserError {
public:
    using UserError::UserError;
    const QString &message() const { return sentence(); }
};

struct ChainAnswer {
    QString body;
    int status = 0;
};

struct ChainLog {
    QString address;
    QString data;
    QStringList topics;
};

struct ChainReceipt {
    bool ok = false;
    int64_t block = 0;
    std::vector<ChainLog> logs;
};

struct ChainTx {
    std::optional<QString> to;
    BigInt value;
    std::optional<QString> from;
};

struct InnerMove {
    QString to;
    BigInt value;
};

// JSON-RPC 2.0 to the nodes of one chain, by default through the relay's
// "/chain" bridge so that lookups leave from the relay.
class ChainRpc {
public:
    using Post = std::function<QCoro::Task<ChainAnswer>(QUrl node, QString body)>;

    // Without a post function: through the relay in use (postThroughRelay).
    explicit ChainRpc(WalletChain chain, Post post = {});

    // The shared client of a chain.
    static ChainRpc &of(const WalletChain &chain);
    // Process-wide relay address (replaceable).
    static std::function<QString()> &relayHub();
    // The way out the relay is reached through (the wallet's client's, set
    // with the relay address); none: nothing is asked through the relay.
    static std::function<Tunnel *()> &wayOut();

    const WalletChain &chain() const { return _chain; }
    int lastGood() const { return *_lastGood; }

    QCoro::Task<stelvane::Json> call(QString method, stelvane::Json params);

    QCoro::Task<int64_t> head();
    QCoro::Task<BigInt> balance(QString address);
    QCoro::Task<BigInt> tokenBalance(QString token, QString owner);
    QCoro::Task<bool> hasCode(QString address);
    QCoro::Task<BigInt> estimateGas(stelvane::Json callObject);
    QCoro::Task<BigInt> priorityFee();
    QCoro::Task<BigInt> baseFee();
    QCoro::Task<BigInt> nonce(QString address);
    // The transfers of the address already in blocks (pending ones not counted).
    QCoro::Task<BigInt> minedCount(QString address);
    QCoro::Task<QString> sendRaw(QString signedHex);
    QCoro::Task<std::optional<ChainTx>> transaction(QString hash);
    QCoro::Task<std::optional<ChainReceipt>> receipt(QString hash);
    QCoro::Task<std::vector<InnerMove>> innerMoves(QString hash);

    // Pure readers of node answers (also used by tests).
    static std::optional<ChainReceipt> receiptOf(const stelvane::Json &result);
    static std::optional<ChainTx> transactionOf(const stelvane::Json &result);
    static std::vector<InnerMove> movesOf(const stelvane::Json &trace);

private:
    WalletChain _chain;
    Post _post;
    // Shared with calls in flight, which may outlive a moved client.
    std::shared_ptr<int> _lastGood = std::make_shared<int>(0);
};

// The default post: through the relay's "/chain" bridge, dialled through way.
QCoro::Task<ChainAnswer> postThroughRelay(Tunnel *way, QUrl node, QString body);

namespace relay_web {
// The HTTP address of a relay service; https for wss, and http for ws only
// when the relay is on this device (plain HTTP never leaves it).
std::optional<QUrl> relayHttpAt(const QString &relayAddress, const QString &path,
                                const QMap<QString, QString> &query = {});
} // namespace relay_web

} // namespace quorvel::wallet
