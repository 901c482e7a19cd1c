#pragma once

// The console's start-up share of the phone link: the store over the account
// folder, loaded (3 attempts, 400 ms apart; the third failure is thrown),
// given its two actions, installed as the given phone link's call target,
// and its standalone switch turned on.

#include "quorvel_messaging/standalone/standalone_calls.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace quorvel {

// restart and openLink default to relaunching this program and the app's
// one link opener (stelvane::platform::openInBrowser);
// seal defaults to the current user's (tests pass their own).
QCoro::Task<std::shared_ptr<StandaloneCalls>> startStandalone(QPointer<Sms> phone, QString accountDir,
                                                              StandaloneCalls::Restart restart = {},
                                                              StandaloneCalls::OpenLink openLink = {},
                                                              std::shared_ptr<SecretSeal> seal = nullptr);

} // namespace quorvel
