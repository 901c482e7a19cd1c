#pragma once

#include <QWidget>

namespace quorvel {
class AppState;
}

namespace stelvane::admin {

class ClientHost;

// Puts the console's root view into the window; client opens the client's
// own window from it.
void installAdminRoot(QWidget *window, quorvel::AppState *state, ClientHost *client = nullptr);

} // namespace stelvane::admin
