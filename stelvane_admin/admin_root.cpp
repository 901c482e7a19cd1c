/*
 * Fits the console's view into a window the caller supplies, with the opening function building on
 * the installing one so the view is in place before showing.
 */
#include "stelvane_admin/admin_root.h"

#include "stelvane_admin/admin_app.h"
#include "stelvane_admin/admin_home.h"
#include "stelvane_admin/client_window.h"
#include "stelvane_admin/panes/register_panes.h"

#include "brisomar/src/tokens/token_assets.h"
#include "stelvane_view/layout.h"

#include <QVBoxLayout>

namespace stelvane::admin {

void installAdminRoot(QWidget *window, quorvel::AppState *state, AdminHomeServices home, ClientHost *client) {
    window->setWindowTitle(QStringLiteral("Stelvane Admin"));
    registerConsolePanes();
    auto *app = new AdminApp(state, brisomar::shippedSheet(), std::move(home), window, client);
    app->setObjectName(QStringLiteral("admin-app"));
    // A window that already has a layout keeps it, margins included; only a new one gets zero
    // margins.
    if (!window->layout()) {
        auto *outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
    }
    // Adding to the layout also makes the window the view's parent, so it is deleted with the
    // window.
    window->layout()->addWidget(app);
}

void openAdminWindow(QWidget *window, quorvel::AppState *state, AdminHomeServices home, ClientHost *client) {
    installAdminRoot(window, state, std::move(home), client);
    stelvane::view::showLaidOut(window);
    window->raise();
    window->activateWindow();
}

} // namespace stelvane::admin
