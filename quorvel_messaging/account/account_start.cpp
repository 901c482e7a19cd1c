#include "quorvel_messaging/account/account_start.h"

#include "stelvane_crypto/secret_bytes.h"

#include "quorvel_messaging/account/account.h"

#include <QPointer>

namespace quorvel {

QCoro::Task<bool> signInWithPassword(QPointer<Account> account, QString username, QString password,
                                     std::optional<QString> code) {
    if (!account)
        co_return false;
    auto finding = account->signInWithPassword(username, password, code);
    AccountRestore restore = co_await std::move(finding);
    if (!account)
        co_return false;
    auto finishing = account->finish(std::move(restore));
    const bool restarting = co_await std::move(finishing);
    co_return restarting;
}

QCoro::Task<bool> signInWithWords(QPointer<Account> account, QString words, std::optional<QString> password) {
    if (!account)
        co_return false;
    QStringList tidy = stelvane::crypto::AccountCrypto::tidyWords(words);
    stelvane::crypto::wipe(words);
    auto finding = account->signInWithWords(tidy);
    AccountRestore restore = co_await std::move(finding);
    stelvane::crypto::wipe(tidy);
    if (!account)
        co_return false;
    auto finishing = account->finish(std::move(restore), password);
    const bool restarting = co_await std::move(finishing);
    co_return restarting;
}

} // namespace quorvel
