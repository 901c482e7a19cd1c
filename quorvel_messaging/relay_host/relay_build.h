#pragma once

// What one run of the hosted relay is made of: made by a start, dropped by a
// stop. Private to the hosted relay's own files.

#include "quorvel_messaging/relay_host/relay_turn.h"
#include "quorvel_messaging/relay_host/host_limits.h"
#include "quorvel_relay/accounts/traffic.h"
#include "quorvel_relay/federation/circle_store.h"
#include "quorvel_relay/federation/federation.h"
#include "quorvel_relay/files/files.h"
#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/store/home_book.h"
#include "quorvel_relay/wire_budget.h"

#include <memory>
#include <optional>

namespace quorvel::relay_host {

// "ws://<address>:<port>/hub", an IPv6 address in brackets.
QString lanUrl(const QString &address, quint16 port);

constexpr qint64 kBareHeld = 25165824;
constexpr qint64 kBareKept = 8388608;

// Everything one run of the relay is made of; made by a start, dropped by a stop.
struct RelayBuild {
    std::optional<QString> dataFolder;
    qint64 heldBudget = kBareHeld;
    qint64 keptBudget = kBareKept;
    bool heldOnDisk = false;
    std::unique_ptr<relay::Traffic> traffic;
    std::unique_ptr<relay::WireBudget> budget;
    std::shared_ptr<relay::HomeBook> book;
    std::unique_ptr<relay::fed::Federation> federation;
    std::unique_ptr<relay::Hub> hub;
    std::unique_ptr<relay::Files> files;
    std::unique_ptr<RelayTurn> turn;
    // The circles' chunks kept here, and the limits it reads as they change.
    std::unique_ptr<relay::CircleStore> circles;
    std::optional<HostLimits> limits;
    bool hubStarted = false;
    bool filesStarted = false;
    bool trafficStarted = false;

    // Stops what was started, in the order the relay needs, then drops it all.
    void close()
    {
        if (hub && hubStarted)
            hub->stop();
        if (files && filesStarted)
            files->stop();
        if (traffic && trafficStarted)
            traffic->close();
        // The TURN server goes once nobody is in a room to be given it.
        if (turn)
            turn->stop();
        turn.reset();
        if (federation)
            federation->setCircleStore(nullptr);
        circles.reset();
        files.reset();
        hub.reset();
        federation.reset();
        budget.reset();
        traffic.reset();
        book.reset();
    }
};

} // namespace quorvel::relay_host
