#pragma once

// Whether this user shows as online in Stelvane, as the inbox's presence
// display reads it. It follows the network's presence mode.

#include "stelvane_view/view.h"

namespace quorvel {
class Net;
}

namespace quorvel::inbox {

stelvane::view::ValueNotifier<bool> &onlineInStelvane();
// The flag takes the network's state now, then what the network tells each
// time its mode is set.
void showOnlineOf(Net &net);

} // namespace quorvel::inbox
