/*
 * Describes the Plugins entry of the settings: its fixed labels, a summary line counted from the
 * registry, and a page made on request. Both callbacks hold copies of the inputs, so they outlive
 * the call that built the section.
 */
#include "quorvel_messaging/plugins_screens/plugins_section.h"

#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins_screens/plugins_rules.h"
#include "stelvane_icons/src/icon_data.h"

namespace quorvel::plugins_screens {

// Wraps the page's inputs and hands them to the other overload, which does the work.
settings_screens::SettingsSection pluginsSection(PluginsPageInputs inputs)
{
    MarketplaceInputs market;
    market.page = std::move(inputs);
    return pluginsSection(std::move(market));
}

settings_screens::SettingsSection pluginsSection(MarketplaceInputs market)
{
    const PluginsPageInputs inputs = market.page;
    settings_screens::SettingsSection section;
    section.id = QStringLiteral("plugins");
    section.title = QStringLiteral("Plugins");
    section.icon = stelvane::icons::lucide::puzzle;
    section.hue = QStringLiteral("purple");
    section.group = QStringLiteral("Stelvane");
    // Counts afresh at each call; without a registry or a store there is no summary.
    section.summary = [inputs](const settings_screens::SettingsModel &) -> std::optional<QString> {
        if (!inputs.registry || !inputs.store)
            return std::nullopt;
        int on = 0;
        const auto all = inputs.registry->plugins();
        for (const auto &p : all)
            on += inputs.registry->isOn(*p, *inputs.store) ? 1 : 0;
        return PluginsRules::countText(int(all.size()), on);
    };
    section.ownPage = [market](QWidget *, settings_screens::SettingsModel &) -> QWidget * {
        // Made without a parent, so the caller has to take ownership.
        return new MarketplaceScreen(market);
    };
    return section;
}

} // namespace quorvel::plugins_screens
