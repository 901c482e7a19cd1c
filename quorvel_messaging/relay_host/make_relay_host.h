#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace quorvel {
class Net;
}

namespace quorvel::relay_host {

class RelayHost;

// The app's hosted relay: settings through the network's settings store,
// the pass phrase in the phone link's secrets, its folder "relay" in the
// admin data folder (none without one), and the handover sealed for the
// current user.
std::unique_ptr<RelayHost> makeRelayHost(Net &net, std::optional<QString> adminFolder);

} // namespace quorvel::relay_host
