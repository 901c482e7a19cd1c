#pragma once

// The Claude chat's port in the running app: the app settings and the
// account's own-devices route.

#include "quorvel_messaging/assistant/claude_dm.h"

#include <QPointer>

namespace quorvel {

class AppState;
class Net;

class AppClaudeDmPort : public ClaudeDmPort {
public:
    // Without settings it reads the empty text, writes and sends nothing;
    // without a network it sends nothing.
    explicit AppClaudeDmPort(AppState *state = nullptr, Net *net = nullptr);
    ~AppClaudeDmPort() override;

    QString read() override;
    void write(const QString &text) override;
    QCoro::Task<bool> send(stelvane::Json body, bool kept) override;

    // Hands what the account's other devices send to the store.
    void listen(ClaudeDm *dm);

private:
    QPointer<AppState> _state;
    QPointer<Net> _net;
    int _handler = 0;
};

} // namespace quorvel
