#pragma once

// The settings sections of the plug-ins that have a page: one per plug-in,
// keyed "plugin-" + id, in the page's hue, its summary "Off" while the
// plug-in is off, the lead at the head of its page, its switch and its own
// settings rows; a network plug-in's page opens with its connection card.

#include "quorvel_screens/settings/settings_tree.h"

#include <functional>
#include <memory>
#include <optional>

namespace quorvel {
class PluginRegistry;
class PluginStore;
class QuorvelPlugin;
}

namespace quorvel::settings_screens {

// The card a network plug-in's page shows first (its connection), by the
// network's id; none when the network is unknown.
using NetworkCard = std::function<QWidget *(const QString &networkId)>;

// Network plug-ins get a page only when networkCard is given.
// The rows a host puts in a plug-in's own slot of its page, by plug-in id.
using PluginSlotRows = std::function<QList<QWidget *>(const QString &pluginId)>;
QList<SettingsSection> pluginSections(PluginRegistry *registry, PluginStore *store, NetworkCard networkCard = {},
                                      PluginSlotRows slotRows = {});

// The plug-in's page summary over the settings, on or off; none without a page.
std::optional<QString> pluginSummary(PluginRegistry *registry, PluginStore *store, const QuorvelPlugin &plugin);
// The rows its page shows under "Settings" besides the host's slot rows.
QList<QWidget *> pluginOwnRows(std::shared_ptr<QuorvelPlugin> plugin, PluginRegistry *registry, PluginStore *store);

} // namespace quorvel::settings_screens
