#pragma once

// The project's relay on 127.0.0.1 at a free port, for tests whose clients
// meet on it.

#include "quorvel_relay/hub/hub.h"
#include "quorvel_relay/hub/hub_listener.h"
#include "quorvel_relay/wire_budget.h"

#include <QHostAddress>
#include <QString>

#include <memory>

namespace quorvel::relay_testing {

struct LoopbackRelay {
    relay::WireBudget budget{nullptr, 16777216, 4194304};

} // namespace quorvel::relay_testing
