#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace quorvel {
class AppState;
}

namespace stelvane::admin {

// The application's entry. window is the runner's top-level window, still
// hidden; start-up shows it once it is ready. The arguments are ignored.
// Completes when the console is on screen; throws when a step fails.
QCoro::Task<void> adminMain(QPointer<QWidget> window, QStringList args);

// Starts the services in their order; returns at once. Failures are logged.
void startAdmin(quorvel::AppState *state);

// Hands an http, https or mailto link to the system; false for anything else.
QCoro::Task<bool> openInBrowser(QString link);

} // namespace stelvane::admin
