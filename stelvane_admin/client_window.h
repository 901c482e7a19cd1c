#pragma once

// The client's own window, opened from the console: the client's root (its
// theme, text size, inks and toasts) around the shell.

#include "stelvane_admin/client_root.h"

#include "quorvel_messaging/shell/app_shell.h"

#include "stelvane_view/scope.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quorvel {
class AppState;
}

namespace stelvane::admin {

// What the client window stands on: the settings and the keyboard commands,
// made once at start-up and handed in.
class ClientHost : public QObject {
    Q_OBJECT
public:
    ClientHost(quorvel::AppState *state, quorvel::shell::Keys *keys, QObject *parent = nullptr,
               ClientServices services = {});

    // Opens the window, or brings the open one to the front. Its first frame
    // comes after its layout has run.
    QWidget *open();
    QWidget *window() const { return _window; }
    quorvel::shell::AppShellState *shell() const { return _shell; }

    // The screens the shell places; the stand-ins until each lands.
    quorvel::shell::ShellScreens screens;

private:
    QPointer<quorvel::AppState> _state;
    QPointer<quorvel::shell::Keys> _keys;
    ClientServices _services;
    QPointer<QWidget> _window;
    QPointer<quorvel::shell::AppShellState> _shell;
};

// The host as the console's screens find it.
struct ClientDoor {
    QPointer<ClientHost> host;
    bool operator==(const ClientDoor &) const = default;
};
using ClientDoorScope = stelvane::view::Scope<ClientDoor>;

} // namespace stelvane::admin
