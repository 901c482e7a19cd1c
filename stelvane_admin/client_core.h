#pragma once

// The client's services, made once by start-up in their order and handed
// on to whatever needs them: nothing reaches a service through the process.
// A test can make two, each on its own folder.

#include <QPointer>
#include <QString>

namespace quorvel {
class AppState;
}

namespace stelvane::admin {

struct ClientCore {
    // The data folder everything below keeps its files in.
    QString folder;
    // The settings, loaded at start.
    QPointer<quorvel::AppState> state;
    // Each service follows here, in the order start-up makes them.
};

} // namespace stelvane::admin
