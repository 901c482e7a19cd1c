/*
 * Decides whether levelling applies to a call, ruling out dead calls and null pointers before it
 * asks the registry.
 */
#include "quorvel_messaging/plugins/auto_leveler_plugin.h"

#include "quorvel_messaging/plugins/plugin_registry.h"

namespace quorvel {

bool AutoLevelerPlugin::onInCall(const PluginRegistry *registry, const PluginStore *store, const Call &call)
{
    if (!call.live || !registry || !store)
        return false;
    const auto plugin = registry->byId(QStringLiteral("autoleveler"));
    if (!plugin || !registry->isOn(*plugin, *store))
        return false;
    // Outside a circle circleOn is ignored; inside one, unset counts as off.
    return !call.inCircle || call.circleOn.value_or(false);
}

} // namespace quorvel
