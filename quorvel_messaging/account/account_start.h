#pragma once

// Signing in on an account that may go while it waits: by password or by
// the recovery words.

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel {

class Account;

// Signs this device in with a username and password (a texted code when
// the account asks for one); true when the app is restarting.
QCoro::Task<bool> signInWithPassword(QPointer<Account> account, QString username, QString password,
                                     std::optional<QString> code = std::nullopt);
// Signs in with the recovery words; a password is needed when the account
// keeps no password backup yet. The words' text is wiped where it lies once
// read, as are the words made of it: hand over a copy of your own.
QCoro::Task<bool> signInWithWords(QPointer<Account> account, QString words, std::optional<QString> password = std::nullopt);

} // namespace quorvel
