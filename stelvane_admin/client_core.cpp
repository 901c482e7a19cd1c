#include "stelvane_admin/client_core.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_fallback.h"
#include "quorvel_messaging/net/auto_relay.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/net/name_watch.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/official_status.h"
#include "quorvel_messaging/net/relay_seat.h"
#include "quorvel_messaging/net/tunnel.h"

namespace stelvane::admin {

ClientCore::ClientCore() : lookups(std::make_unique<quorvel::LookupBudget>()) {}

ClientCore::~ClientCore() = default;

quorvel::Tunnel &ClientCore::makeTunnel() {
    if (!ownTunnel) {
        ownTunnel = std::make_unique<quorvel::Tunnel>();
        tunnel = ownTunnel.get();
    }
    return *ownTunnel;
}

quorvel::Net &ClientCore::makeNet() {
    if (!ownNet) {
        ownNet = std::make_unique<quorvel::Net>();
        net = ownNet.get();
    }
    return *ownNet;
}

void ClientCore::makeRelayChoice() {
    if (officials || !net)
        return;
    officials = std::make_unique<quorvel::OfficialRelays>();
    officials->wayOut = tunnel;
    autoRelay = std::make_unique<quorvel::AutoRelay>(quorvel::RelaySeat::of(*net), officials.get());
    fallback = std::make_unique<quorvel::CircleFallback>(quorvel::RelaySeat::of(*net), officials.get());
}

} // namespace stelvane::admin
