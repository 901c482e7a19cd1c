#pragma once

// A wallet kept nowhere, on the dev words, loaded: what the wallet's tests and
// benches start from when the vault and the account do not matter.

#include "quorvel_messaging/wallet/wallet_service.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <memory>
#include <optional>

namespace quorvel::wallet::testing {

inline QStringList devWords() {
    return QStringLiteral("test test test test test test test test test test test junk").split(u' ');
}

// A wallet kept nowhere on the words and the account, not loaded yet.
inline std::unique_ptr<Wallet> keptNowhere(QStringList words = devWords(),
                                           std::optional<QString> account = QStringLiteral("0xaccount")) {
    WalletVault vault{[]() -> QCoro::Task<VaultRead> { co_return VaultRead{}; },
                      [](QString) -> QCoro::Task<void> { co_return; }};
    WalletAccount own{[words]() -> QCoro::Task<QStringList> { co_return words; },
                      [account]() -> std::optional<QString> { return account; }};
    return std::make_unique<Wallet>(vault, own);
}

inline std::unique_ptr<Wallet> loadedDevWallet() {
    auto w = keptNowhere();
    auto loading = w->load();
    QCoro::waitFor(std::move(loading));
    return w;
}

} // namespace quorvel::wallet::testing
