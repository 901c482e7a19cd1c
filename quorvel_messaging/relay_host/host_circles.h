#pragma once

// The user's circles as the hosting screens see them.

#include "quorvel_messaging/relay_host/hosting_records.h"

#include <vector>

namespace quorvel {
class Circles;
}

namespace quorvel::relay_host {

// One record per circle, in the order of the circle list, built fresh.
std::vector<HostCircle> hostCirclesOf(const Circles &circles);
// The same over the process's circles.
std::vector<HostCircle> hostCirclesNow();

} // namespace quorvel::relay_host
