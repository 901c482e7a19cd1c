#include "quorvel_messaging/account/account_start.h"

#include "quorvel_messaging/account/account.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/me/me.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"

#include <memory>

namespace quorvel {

void startAccountServices(AppState &state) {
    static std::unique_ptr<AppMeStore> meStore;
    static std::unique_ptr<AppMeStore> accountStore;
    if (meStore)
        return;
    meStore = std::make_unique<AppMeStore>(state);
    accountStore = std::make_unique<AppMeStore>(state);
    Me::instance().start(
        meStore.get(), &Net::instance(), [] { return qobject_cast<HubCarrier *>(Net::instance().hub()); },
        [](bool on) {
            auto t = Net::instance().want(QStringLiteral("me"), on);
            Q_UNUSED(t);
        });
    Account::instance().start(accountStore.get());
}

QCoro::Task<bool> signInWithPassword(QString username, QString password, std::optional<QString> code) {
    Account &account = Account::instance();
    auto finding = account.signInWithPassword(username, password, code);
    AccountRestore restore = co_await std::move(finding);
    auto finishing = account.finish(std::move(restore));
    const bool restarting = co_await std::move(finishing);
    co_return restarting;
}

QCoro::Task<bool> signInWithWords(QString words, std::optional<QString> password) {
    Account &account = Account::instance();
    auto finding = account.signInWithWords(stelvane::crypto::AccountCrypto::tidyWords(words));
    AccountRestore restore = co_await std::move(finding);
    auto finishing = account.finish(std::move(restore), password);
    const bool restarting = co_await std::move(finishing);
    co_return restarting;
}

} // namespace quorvel
