#pragma once

// The least of the chain client the profile needs: JSON-RPC calls to the
// Monad test network, tried address after address.

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <utility>

namespace quorvel {

class RpcError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

struct WalletChain {
    qint64 chainId = 10143;
    QString network = QStringLiteral("Monad testnet");
    QStringList rpc;      // JSON-RPC addresses (a setting)
    QString explorer;     // block explorer address (a setting)
    QString explorerName = QStringLiteral("Monadscan");

    QString txPage(const QString &hash) const { return explorer + QStringLiteral("/tx/") + hash; }
    // The Monad test network with the build's settings.
    static WalletChain &monadTestnet();
};

class ChainRpc {
public:
    // (uri, body) -> (answer body, status).
    using Post = std::function<QCoro::Task<std::pair<QString, int>>(QString, QString)>;

    ChainRpc(WalletChain chain, Post post) : _chain(std::move(chain)), _post(std::move(post)) {}

    QCoro::Task<stelvane::Json> call(QString method, stelvane::Json params);
    const WalletChain &chain() const { return _chain; }

private:
    WalletChain _chain;
    Post _post;
    int _good = 0;
};

} // namespace quorvel
