#pragma once

#include <QWidget>

namespace quorvel {
class AppState;
}

namespace stelvane::admin {

// Puts the console's root view into the window.
void installAdminRoot(QWidget *window, quorvel::AppState *state);

// Puts the root view into the window, then shows, raises and focuses the
// window with its layout run: its first frame is the laid-out console.
void openAdminWindow(QWidget *window, quorvel::AppState *state);

} // namespace stelvane::admin
