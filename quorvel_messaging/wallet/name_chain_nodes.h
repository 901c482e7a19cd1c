#pragma once

// The chain the username's record lives on, read straight from its nodes
// rather than through the relay: the relay's answer is what the chain is
// compared with, so it must not be the one to answer for it.

#include "quorvel_messaging/me/name_chain.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/known_chains.h"

#include <QUrl>

namespace quorvel::wallet {

class NameChainNodes : public NameChainReads {
public:
    // The build's Monad testnet unless another is given (tests give a fake).
    explicit NameChainNodes(WalletChain chain = WalletChain::monadTestnet());

    // JSON-RPC over HTTPS with the certificate checked; plain HTTP only to
    // a loopback address.
    static QCoro::Task<ChainAnswer> straight(QUrl node, QString body);

    QCoro::Task<stelvane::Json> call(QString method, stelvane::Json params) override;
    QString txPage(const QString &hash) const override;
    QString addressPage(const QString &address) const override;
    ChainRpc &rpc() { return _rpc; }

private:
    ChainRpc _rpc;
};

} // namespace quorvel::wallet
