/*
 * Reads one asset's balance through the given reader, or else the wallet, and turns a thrown
 * exception into a logged nothing, so one failed read does not break the awaiting caller.
 */
#include "quorvel_screens/wallet/balance_read.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"

namespace quorvel::wallet_screens {

QCoro::Task<std::optional<wallet::BigInt>> readBalance(BalanceRead read, QPointer<wallet::Wallet> wallet,
                                                       wallet::WalletAsset asset, QString where) {
    // Without a contract token stays empty, and the read is told only the chain.
    std::optional<wallet::WalletAsset> token;
    if (asset.contract)
        token = asset;
    std::optional<wallet::BigInt> got;
    try {
        if (read) {
            auto t = read(asset.chain, token);
            got = co_await std::move(t);
        } else if (QPointer<wallet::Wallet> w = wallet) {
            auto t = w->balance(asset.chain, token);
            got = co_await std::move(t);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"wallet", where + stelvane::errorText(e));
    }
    co_return got;
}

} // namespace quorvel::wallet_screens
