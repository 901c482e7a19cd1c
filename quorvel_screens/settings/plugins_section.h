#pragma once

// Settings › Plugins: the section whose page is the marketplace screen.

#include "quorvel_screens/plugins/marketplace_screen.h"
#include "quorvel_screens/settings/settings_tree.h"

namespace quorvel::plugins_screens {

// Its page is the marketplace screen.
settings_screens::SettingsSection pluginsSection(MarketplaceInputs inputs);
settings_screens::SettingsSection pluginsSection(PluginsPageInputs inputs);

// What the developer page reaches beyond the marketplace: the docs opener
// (a page name such as "plugin-testing") and the picker of one pack file,
// which gives its bytes, none when cancelled, and throws when it cannot read.
struct DeveloperInputs {
    MarketplaceInputs market;
    std::function<void(QString topic)> openDocs;
    std::function<QCoro::Task<std::optional<QByteArray>>()> pickFile;
};

// Settings › Developer: its section "Plugins in development", while
// developer packs are allowed on this device.
settings_screens::SettingsSection developerSection(DeveloperInputs inputs);
// The rows of that section as the page shows them; none when not allowed.
QWidget *devPluginsPane(QWidget *context, const DeveloperInputs &inputs);

} // namespace quorvel::plugins_screens
