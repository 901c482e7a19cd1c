#pragma once

// The settings sections of the plug-ins that have a page: one per plug-in,
// keyed "plugin-" + id, in the page's hue, its summary "Off" while the
// plug-in is off, the lead at the head of its page, its switch and its own
// settings rows.

#include "quorvel_messaging/settings_screens/settings_tree.h"

namespace quorvel {
class PluginRegistry;
class PluginStore;
}

namespace quorvel::settings_screens {

QList<SettingsSection> pluginSections(PluginRegistry *registry, PluginStore *store);

} // namespace quorvel::settings_screens
