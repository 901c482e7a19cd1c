#pragma once

#include "quorvel_messaging/wallet/wallet_service.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel::wallet_screens {

// A balance read a screen is given; empty reads through the wallet.
using BalanceRead =
    std::function<QCoro::Task<std::optional<wallet::BigInt>>(wallet::WalletChain, std::optional<wallet::WalletAsset>)>;

// One asset's balance, the token named only for a contract's asset. A
// failure is logged with where and reads as none, as does having neither.
QCoro::Task<std::optional<wallet::BigInt>> readBalance(BalanceRead read, QPointer<wallet::Wallet> wallet,
                                                       wallet::WalletAsset asset, QString where);

} // namespace quorvel::wallet_screens
