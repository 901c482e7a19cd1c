#include "quorvel_messaging/wallet/wallet_start.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/tunnel.h"
#include "quorvel_messaging/wallet/chain_rpc.h"
#include "quorvel_messaging/wallet/wallet_service.h"

#include <QPointer>

namespace quorvel::wallet {

namespace {

// A free coroutine: the hook that calls it may be replaced while it waits.
QCoro::Task<QStringList> keptWordsOf(QPointer<Account> account) {
    if (!account)
        co_return QStringList();
    auto reading = account->wordsForNewDevice();
    const std::optional<QStringList> words = co_await std::move(reading);
    co_return words.value_or(QStringList());
}

} // namespace

WalletAccount accountHooks(Account &account) {
    QPointer<Account> kept(&account);
    return {[kept]() { return keptWordsOf(kept); },
            [kept]() -> std::optional<QString> {
                if (!kept)
                    return std::nullopt;
                return kept->address();
            }};
}

void startWallet(Wallet &wallet, Account &account, Net &net) {
    // The relay in use answers "/chain"; asked at every question, so a move
    // to another relay is followed at once.
    QPointer<Net> relay(&net);
    ChainRpc::relayHub() = [relay] { return relay ? relay->hubUrl() : QString(); };
    // The way out it was started on, also while it is stopped (signing in
    // again restarts it).
    ChainRpc::wayOut() = [relay, startedOn = QPointer<Tunnel>(net.wayOut())]() -> Tunnel * {
        Tunnel *now = relay ? relay->wayOut() : nullptr;
        return now ? now : startedOn.data();
    };
    wallet.useAccount(accountHooks(account));
    QObject::connect(&account, &Account::changed, &wallet, &Wallet::accountChanged, Qt::UniqueConnection);
    auto loading = wallet.load();
    Q_UNUSED(loading);
}

} // namespace quorvel::wallet
