#pragma once

// A wallet kept nowhere, on the dev words, loaded: what the wallet's tests and
// benches start from when the vault and the account do not matter.

#include "quorvel_messaging/wallet/wallet_service.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace quorvel::wallet::testing {

inline std::unique_ptr<Wallet> loadedDevWallet() {
    WalletVault vault{[]() -> QCoro::Task<VaultRead> { co_return VaultRead{}; },
                      [](QString) -> QCoro::Task<void> { co_return; }};
    WalletAccount account{
        []() -> QCoro::Task<QStringList> {
            co_return QStringLiteral("test test test test test test test test test test test junk").split(u' ');
        },
        []() -> std::optional<QString> { return QStringLiteral("0xaccount"); }};
    auto w = std::make_unique<Wallet>(vault, account);
    auto loading = w->load();
    QCoro::waitFor(std::move(loading));
    return w;
}

} // namespace quorvel::wallet::testing
