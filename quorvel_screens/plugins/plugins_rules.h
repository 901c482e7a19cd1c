#pragma once

// What the plug-ins page lists and how it reads: its plug-ins, the search
// rule, the band's count, the catalogue line, and the kept widths of side
// panes.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel {
class AppState;
class InstalledPlugins;
class PluginRegistry;
} // namespace quorvel

namespace quorvel::market {
class MarketState;
}

namespace quorvel::plugins_screens {

// Widths of resizable side panes, kept as "pane_width_" + id in whole pixels.
struct PaneWidth {
    static std::optional<double> of(const AppState &state, const QString &id);
    static void keep(AppState &state, const QString &id, std::optional<double> width);
};

struct PluginsRules {
    static constexpr int kWideFrom = 720;

    // The shown width of the side pane for a body W wide.
    static double paneWidth(double bodyWidth, std::optional<double> kept);
    static double fitPane(double bodyWidth, double width);

    static QString pluginsLine();
    // "1 plugin · 0 added".
    static QString countText(int shown, int added);
    static QString shelfLabel(PluginShelf shelf);
    static QString shelfName(PluginShelf shelf);
    static bool matches(const QuorvelPlugin &plugin, const QString &search);
    // The registry's plug-ins, then the listings not installed, unless store
    // installs are off here.
    static QList<std::shared_ptr<QuorvelPlugin>> marketPlugins(const PluginRegistry &registry,
                                                               const InstalledPlugins &installed,
                                                               const market::MarketState *market);
    static bool marketOnIphone(const InstalledPlugins &installed);
    // The line under the chips, or none.
    static std::optional<QString> catalogLine(const InstalledPlugins &installed, const market::MarketState *market);
};

} // namespace quorvel::plugins_screens
