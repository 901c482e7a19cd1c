#pragma once

#include "quorvel_messaging/wallet/known_chains.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorvel::wallet {

// A payment made in a chat: "I sent you …" and a marker line.
struct WalletPayment {
    WalletChain chain;
    WalletAsset asset;
    std::optional<QString> request;
    BigInt value;
    QString to;
    QString tx;
    QString note;

    static std::optional<WalletPayment> of(const QString &text);
    QString words() const;
    QString label() const { return asset.amount(value); }
    QString claim() const;
};

// A payment request: "I'm asking for …".
struct WalletRequest {
    WalletAsset asset;
    BigInt value;
    QString to;
    QString id;
    QString note;

    static std::optional<WalletRequest> of(const QString &text);
    QString words() const;
    QString label() const { return asset.amount(value); }
    static QString newId();
    static bool goodId(const QString &text);
};

// An own address shared in a chat, with the chains it is good on.
struct WalletAddress {
    QString address;
    std::vector<int64_t> chains;

    static std::optional<WalletAddress> of(const QString &text);
    static WalletAddress on(const WalletChain &chain, const QString &address);
    QString words() const;
    QStringList addresses() const { return {address}; }
    bool goodOn(const WalletChain &chain) const;
    std::optional<QString> addressOn(const WalletChain &chain) const;
    QString chainWords() const;
    QString receiveWords() const;
    bool operator==(const WalletAddress &o) const { return address == o.address && chains == o.chains; }
};

// Combines the address and its chains, as equality compares them.
size_t qHash(const WalletAddress &card, size_t seed = 0) noexcept;

namespace pay_card {
inline const QString kAddressAsk =
    QStringLiteral("What's your wallet address? I'd like to send you some coins.\nWallet ask: 1");
bool walletCardLike(const QString &text);
QString walletPreview(const QString &text);
// White space runs to one space, trimmed, at most 80 characters.
QString tidyNote(const QString &text);
} // namespace pay_card

} // namespace quorvel::wallet
