#pragma once

#include "quorvel_messaging/wallet/known_chains.h"
#include "stelvane_base/json.h"

#include <QString>

#include <optional>

namespace quorvel::wallet {

// A send handed to the connected wallet whose answer may still come, even
// after a restart; a late answer still puts the card into the chat.
struct PendingSend {
    std::optional<QString> request; // the payment request it answers
    qint64 id = 0;                  // the WalletConnect request id
    WalletChain chain;
    WalletAsset asset;
    QString to;
    BigInt value;
    QString chat; // whose chat gets the card; may be empty
    QString note;
    qint64 at = 0; // handed over, ms since the epoch

    stelvane::Json toJson() const;
    static std::optional<PendingSend> fromJson(const stelvane::Json &value);
};

} // namespace quorvel::wallet
