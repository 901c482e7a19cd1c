#pragma once

// Whether this user shows as online in Stelvane, as the inbox's presence
// display reads it. The network sets it whenever the presence mode is set.

#include "stelvane_view/view.h"

namespace quorvel::inbox {

stelvane::view::ValueNotifier<bool> &onlineInStelvane();

} // namespace quorvel::inbox
