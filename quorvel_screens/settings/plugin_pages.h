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

// What a switched-on plug-in's page holds below its switch: its declared
// settings (and the translate and voice changer rows), made afresh at each
// call; a words field is kept across calls so typing goes on in it.
using PluginOwnRows = std::function<QList<QWidget *>(const std::shared_ptr<QuorvelPlugin> &plugin)>;
PluginOwnRows pluginOwnRowsOf(PluginRegistry *registry, PluginStore *store);
// The one line on a plug-in's settings that its page gives; none without a page.
std::optional<QString> pluginSettingsSummary(const QuorvelPlugin &plugin, PluginRegistry *registry,
                                             PluginStore *store);

} // namespace quorvel::settings_screens
