#pragma once

// Settings › Plugins: the section whose page is the plug-ins page.

#include "quorvel_messaging/plugins_screens/plugins_page.h"
#include "quorvel_messaging/settings_screens/settings_tree.h"

namespace quorvel::plugins_screens {

settings_screens::SettingsSection pluginsSection(PluginsPageInputs inputs);

} // namespace quorvel::plugins_screens
