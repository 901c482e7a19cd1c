/*
 * Works out what the plug-ins page lists and says, as plain functions over the state passed in; no
 * widget is made here. marketPlugins gathers the plug-ins, matches tests one of them against the
 * search words, and catalogLine puts the market's condition into a sentence. marketOnIphone
 * decides for both marketPlugins and catalogLine whether the market counts at all, so the list and
 * the line agree. PaneWidth reads and writes a pane's width as text in AppState, and paneWidth
 * turns that kept value, or a default, into one that fits the body.
 */
#include "quorvel_screens/plugins/plugins_rules.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/settings_match.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include <QCoreApplication>

#include <cmath>

namespace quorvel::plugins_screens {

namespace {

// A label missing from the table comes back as it stands, so matches can still find it by its raw
// name.
QString labelWord(const QString &label)
{
    static const QHash<QString, QString> words{
        {"bills", "Bills"},       {"codes", "Codes"},       {"deliveries", "Deliveries"}, {"events", "Events"},
        {"filters", "Filters"},   {"health", "Health"},     {"language", "Language"},     {"money", "Money"},
        {"quiet", "Quiet"},       {"replies", "Replies"},   {"safety", "Safety"},         {"school", "School"},
        {"shopping", "Shopping"}, {"sorting", "Sorting"},   {"travel", "Travel"},         {"work", "Work"},
    };
    return words.value(label, label);
}

} // namespace

std::optional<double> PaneWidth::of(const AppState &state, const QString &id)
{
    const QString text = state.choice(QStringLiteral("pane_width_") + id, QString());
    bool ok = false;
    const double width = text.toDouble(&ok);
    if (!ok || !std::isfinite(width))
        return std::nullopt;
    return width;
}

void PaneWidth::keep(AppState &state, const QString &id, std::optional<double> width)
{
    // 412.6 is kept as "413". No width writes empty text, which of() reads back as none.
    state.set(QStringLiteral("pane_width_") + id, width ? QString::number(qint64(std::llround(*width))) : QString());
}

double PluginsRules::fitPane(double bodyWidth, double width)
{
    // The inner max keeps the upper bound from falling below 300, as std::clamp is undefined when
    // its bounds cross. A body of 1000 allows 300 to 640; a body of 600 would give 240, so the
    // pane stays at 300.
    return std::clamp(width, 300.0, std::max(300.0, bodyWidth - 360));
}

double PluginsRules::paneWidth(double bodyWidth, std::optional<double> kept)
{
    // With nothing kept, a body of 900 gives 378 and one of 1200 gives 440, not 504. A kept width
    // is fitted for showing but not written back, so it returns when the body widens.
    return fitPane(bodyWidth, kept ? *kept : std::min(0.42 * bodyWidth, 440.0));
}

QString PluginsRules::pluginsLine()
{
    return QStringLiteral("Extras for your messages, built in or from other developers, each on this computer alone.");
}

QString PluginsRules::countText(int shown, int added)
{
    return QString::number(shown) + (shown == 1 ? QStringLiteral(" plugin") : QStringLiteral(" plugins")) +
           QStringLiteral(" · ") + QString::number(added) + QStringLiteral(" added");
}

QString PluginsRules::shelfLabel(PluginShelf shelf)
{
    switch (shelf) {
    case PluginShelf::organise: return QStringLiteral("Organise");
    case PluginShelf::safety: return QStringLiteral("Safety");
    case PluginShelf::messages: return QStringLiteral("Messages");
    case PluginShelf::tools: return QStringLiteral("Tools");
    case PluginShelf::networks: return QStringLiteral("Networks");
    }
    // Reached by a value outside the enumerators; shelfName falls back to the same shelf.
    return QStringLiteral("Tools");
}

QString PluginsRules::shelfName(PluginShelf shelf)
{
    switch (shelf) {
    case PluginShelf::organise: return QStringLiteral("organise");
    case PluginShelf::safety: return QStringLiteral("safety");
    case PluginShelf::messages: return QStringLiteral("messages");
    case PluginShelf::tools: return QStringLiteral("tools");
    case PluginShelf::networks: return QStringLiteral("networks");
    }
    return QStringLiteral("tools");
}

bool PluginsRules::matches(const QuorvelPlugin &plugin, const QString &search)
{
    // Joined by spaces below, so the end of one part and the start of the next don't run into one
    // word.
    QStringList parts{plugin.name(), plugin.tagline(), plugin.description(), shelfLabel(plugin.shelf())};
    parts += plugin.adds();
    if (const auto dev = plugin.developer())
        parts << *dev;
    for (const QString &label : plugin.labels())
        parts << labelWord(label);
    return settings::settingsMatch(search, parts.join(u' '));
}


// Rests on the store setting alone: no platform is checked here.
bool PluginsRules::marketOnIphone(const InstalledPlugins &installed) { return !installed.storeAllowed(); }

QList<std::shared_ptr<QuorvelPlugin>> PluginsRules::marketPlugins(const PluginRegistry &registry,
                                                                  const InstalledPlugins &installed,
                                                                  const market::MarketState *market)
{
    QList<std::shared_ptr<QuorvelPlugin>> out = registry.plugins();
    if (marketOnIphone(installed) || !market)
        return out;
    for (const auto &listing : market->listings()) {
        const QString packId = listing->entry().id;
        // A pack installed either way, from a developer or from the store, is left out so that it
        // isn't offered again as a listing.
        if (installed.devOf(packId) || installed.storeOf(packId))
            continue;
        out << listing;
    }
    return out;
}

std::optional<QString> PluginsRules::catalogLine(const InstalledPlugins &installed, const market::MarketState *market)
{
    // Through the app's word table, as the rest of the page.
    const auto said = [](const char *english) { return QCoreApplication::translate("PluginsPage", english); };
    // Asked before the null check, so this sentence shows even when there is no market state.
    if (marketOnIphone(installed))
        return said("Plugins from other developers aren't on iPhone.");
    if (!market)
        return std::nullopt;
    if (const auto problem = market->problem()) {
        if (problem->reason == u"unreachable")
            return said("Plugins from other developers couldn't be loaded.");
        if (problem->reason == u"off")
            return said("The Marketplace isn't open just now.");
        // Any reason other than the two above ends here, so a new reason needs its own branch to
        // read differently.
        return said("This version of Stelvane can't check plugins from other developers. Update it to see them.");
    }
    // A problem hides this count, having returned above. Zero plug-ins being checked gives no
    // line.
    if (const int n = market->checking(); n > 0)
        return (n == 1 ? said("Checking %1 plugin from other developers…") : said("Checking %1 plugins from other developers…"))
            .arg(n);
    return std::nullopt;
}

} // namespace quorvel::plugins_screens
