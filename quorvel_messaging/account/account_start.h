#pragma once

// What the console's start-up and the client root call: starting the
// profile and the account over the app's settings, and the sign-in step.

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel {

class Account;
class AppState;
class Me;
class Net;

// Starts the profile service, then the account model, each with its own
// view of the settings; the account then checks or resumes in the
// background; both on the network given. Once per run.
void startAccountServices(AppState &state, Net &net, Me &me, Account &account);

// Signs this device in with a username and password (a texted code when
// the account asks for one); true when the app is restarting.
QCoro::Task<bool> signInWithPassword(QPointer<Account> account, QString username, QString password,
                                     std::optional<QString> code = std::nullopt);
// Signs in with the recovery words; a password is needed when the account
// keeps no password backup yet. The words' text is wiped where it lies once
// read, as are the words made of it: hand over a copy of your own.
QCoro::Task<bool> signInWithWords(QPointer<Account> account, QString words, std::optional<QString> password = std::nullopt);

} // namespace quorvel
