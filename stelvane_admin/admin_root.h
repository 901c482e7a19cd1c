#pragma once

#include "stelvane_admin/admin_home.h"

#include <QWidget>

namespace quorvel {
class AppState;
}

namespace stelvane::admin {

class ClientHost;

// Puts the console's root view into the window; home is what its home reads
// and hosts, client opens the client's own window from it.
void installAdminRoot(QWidget *window, quorvel::AppState *state, AdminHomeServices home, ClientHost *client = nullptr);

// Puts the root view into the window, then shows, raises and focuses the
// window with its layout run: its first frame is the laid-out console.
void openAdminWindow(QWidget *window, quorvel::AppState *state, AdminHomeServices home, ClientHost *client = nullptr);

} // namespace stelvane::admin
