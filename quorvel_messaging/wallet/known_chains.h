/*
 * Describes the built-in chains and their coins and tokens as plain values, together with the
 * rules for addresses and hashes. An asset carries a full copy of its chain, so it can be labelled
 * and compared without another lookup. Equality goes by identity, not by every field: chains by
 * id, assets by chain id and contract.
 */
#pragma once

#include "quorvel_messaging/wallet/big_int.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel::wallet {

// A chain the wallet knows (built in).
struct WalletChain {
    int64_t id = 0;
    QString name;
    QStringList rpcs;
    QString explorer;
    QString explorerName;

    static const WalletChain &monad();
    static const WalletChain &monadTestnet();
    static std::vector<WalletChain> connectable();
    static std::vector<WalletChain> known();
    static std::optional<WalletChain> of(int64_t id);

    // The chain id in CAIP-2 form, for example "eip155:143".
    QString caip() const { return QStringLiteral("eip155:%1").arg(id); }
    static bool spendable(const QString &address);
    // The path is simply appended, so explorer must not end in a slash.
    QString txPage(const QString &hash) const { return explorer + QStringLiteral("/tx/") + hash; }
    QString addressPage(const QString &address) const { return explorer + QStringLiteral("/address/") + address; }
    bool operator==(const WalletChain &o) const { return id == o.id; }
};

// A coin or token on a known chain.
struct WalletAsset {
    WalletChain chain;
    QString symbol;
    QString name;
    // How many decimal digits one whole coin has in its smallest unit: with 6, an amount of
    // 2500000 is 2.5.
    int decimals = 18;
    // Empty for the chain's native coin; this is the test for native used throughout.
    std::optional<QString> contract;

    static std::vector<WalletAsset> connectable();
    static std::vector<WalletAsset> known();
    static std::vector<WalletAsset> builtIn();
    static WalletAsset nativeOf(const WalletChain &chain);
    static std::optional<WalletAsset> nativeOfAll(const WalletChain &chain);
    static std::optional<WalletAsset> ofId(const QString &id);
    static std::vector<WalletAsset> on(const WalletChain &chain);
    static std::optional<WalletAsset> token(int64_t chainId, const QString &address);

    QString id() const;
    QString label() const { return symbol + QStringLiteral(" on ") + chain.name; }
    QString amount(const BigInt &value) const;
    QString toString() const { return label(); }
    bool operator==(const WalletAsset &o) const { return id() == o.id(); }
};

// Rules for addresses and transaction hashes.
namespace EthAddress {
inline const QString kZero = QStringLiteral("0x0000000000000000000000000000000000000000");
// Empty when the text isn't an acceptable address.
std::optional<QString> tidy(const QString &text);
QString checksummed(const QString &address);
std::optional<QString> hash(const QString &text);
QString shortForm(const QString &address);
bool same(const QString &a, const QString &b);
} // namespace EthAddress

// The in-app token's contract on Monad testnet (build setting), checksummed.
QString quintarToken();

} // namespace quorvel::wallet
