#pragma once

// The project's relay on 127.0.0.1 at a free port, for tests whose clients
// meet on it.

#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel::relay_testing {

struct LoopbackRelay {
    relay::WireBudget budget{nullptr, 16777216, 4194304};
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::HubListener> listener;
    QString url;
    // The account and handle directories the relay answers from, over any
    // the options give; none: the options', else it refuses as the relay does.
    std::function<std::optional<stelvane::Json>(const QString &account, const stelvane::Json &request)> directory;

    // False when it found no port to listen on. o: the relay's own options
    // (its directory, …); its id and budget are set here.
    bool start(relay::HubOptions o = {}) {
        o.relayId = QStringLiteral("00112233445566778899aabbccddeeff");
        o.wireBudget = &budget;
        if (directory)
            o.directory = directory;
        options = o;
        hub = std::make_unique<relay::Hub>(o);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        if (!listener->listen(QHostAddress::LocalHost, 0))
            return false;
        port = listener->port();
        url = QStringLiteral("ws://127.0.0.1:%1/hub").arg(port);
        return true;
    }
    // Stopped and started again on its port with the same options: without
    // a folder it comes back holding nothing it kept before. Also after stop.
    bool restart() {
        stop();
        listener.reset();
        hub.reset();
        hub = std::make_unique<relay::Hub>(options);
        hub->start();
        listener = std::make_unique<relay::HubListener>(hub.get());
        return listener->listen(QHostAddress::LocalHost, port);
    }
    relay::HubOptions options;
    quint16 port = 0; // the port start found
    void stop() {
        if (listener)
            listener->close();
        if (hub)
            hub->stop();
    }
};

} // namespace quorvel::relay_testing
