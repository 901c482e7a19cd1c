#pragma once

#include "quorvel_messaging/wallet/known_chains.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel::quintar {

// A bridge contract whose vouchers can be verified, with its EIP-712
// domain version.
struct QuintarBridgeAt {
    QString address;
    QString version;
    QString toString() const { return address + QStringLiteral(" (") + version + QLatin1Char(')'); }
};

// Where Quintar lives on chain.
struct QuintarChain {
    int64_t chainId = 0;
    QString network;
    std::optional<wallet::WalletChain> walletChain;
    QStringList rpcs;
    std::optional<QString> token;
    std::optional<QString> bridge;
    std::vector<QuintarBridgeAt> bridges;
    QString explorer;
    QString explorerName;

    static const QuintarChain &testnet();
    static std::optional<QuintarChain> of(int64_t chainId);
    static QuintarChain withContracts(const std::optional<QString> &bridge, const std::optional<QString> &token);
    // The bridge contract of version "2" on Monad testnet.
    static QString currentBridge();

    std::optional<QString> bridgeVersion(const QString &address) const;
    std::optional<QString> tokenPage() const;
    std::optional<QString> holdingsPage(const QString &address) const;
    QString addressPage(const QString &address) const { return explorer + QStringLiteral("/address/") + address; }
    QString txPage(const QString &hash) const { return explorer + QStringLiteral("/tx/") + hash; }
};

} // namespace quorvel::quintar
