#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class HostedRelay;
class Net;
class Sms;
}

namespace quorvel::relay_host {

class RelayHost;

// The app's hosted relay: settings through the network's settings store,
// the pass phrase in the phone link's secrets, its folder "relay" in the
// admin data folder (none without one), and the handover sealed for the
// current user.
std::unique_ptr<RelayHost> makeRelayHost(Net &net, Sms &phone, std::optional<QString> adminFolder);
// The same as the network's maker of its hosted relay (NetSetup::hostedRelay).
std::function<std::unique_ptr<HostedRelay>(Net &)> hostedRelayMaker(Sms &phone, std::optional<QString> adminFolder);
// The relay the network hosts, made by that maker; none before it is made.
RelayHost *hostedBy(const Net &net);

} // namespace quorvel::relay_host
