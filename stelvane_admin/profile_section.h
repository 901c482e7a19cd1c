#pragma once

// The settings section "profile" ("Profile"): the profile's "Look", where the
// user dresses it with cosmetics. On a wide window its rows open the look
// aside beside it; else the picker page of their kind.

#include "quorvel_messaging/settings_screens/settings_tree.h"
#include "quorvel_messaging/ui/faces/wear.h"

namespace stelvane::admin {

quorvel::settings_screens::SettingsSection profileSection(quorvel::faces::WearPorts ports);

} // namespace stelvane::admin
