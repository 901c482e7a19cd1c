#pragma once

#include <QWidget>

namespace quorvel {
class AppState;
}

namespace stelvane::admin {

// Puts the console's root view into the window.
void installAdminRoot(QWidget *window, quorvel::AppState *state);

} // namespace stelvane::admin
