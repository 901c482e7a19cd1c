#include "stelvane_admin/client_window.h"

#include "stelvane_admin/client_root.h"

#include "brisomar/src/tokens/token_assets.h"
#include "quorvel_messaging/app_state.h"
#include <QLayout>

namespace stelvane::admin {

ClientHost::ClientHost(quorvel::AppState *state, quorvel::shell::Keys *keys, QObject *parent, ClientServices services)
    : QObject(parent), _state(state), _keys(keys), _services(services) {}

QWidget *ClientHost::open() {
    if (_window) {
        _window->raise();
        _window->activateWindow();
        return _window;
    }
    auto *shellState = new quorvel::shell::AppShellState(_keys, screens);
    auto *shell = new quorvel::shell::AppShell(shellState);
    auto *window = new RovorirAdezizariApp(_state, brisomar::shippedSheet(), shell, nullptr, _services);
    shellState->setParent(window);
    window->setObjectName(QStringLiteral("client-window"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Stelvane"));
    window->resize(1100, 720);
    _window = window;
    _shell = shellState;
    // Laid out before it is first drawn.
    window->ensurePolished();
    if (window->layout())
        window->layout()->activate();
    shell->resize(window->size());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace stelvane::admin
