#pragma once

// Settings › Plugins: the section whose page is the marketplace screen.

#include "quorvel_messaging/plugins_screens/marketplace_screen.h"
#include "quorvel_messaging/settings_screens/settings_tree.h"

namespace quorvel::plugins_screens {

// Its page is the marketplace screen.
settings_screens::SettingsSection pluginsSection(MarketplaceInputs inputs);
settings_screens::SettingsSection pluginsSection(PluginsPageInputs inputs);

} // namespace quorvel::plugins_screens
