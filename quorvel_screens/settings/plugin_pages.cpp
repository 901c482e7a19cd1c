/*
 * Turns the registered plug-ins into settings sections, and builds the rows their pages hold.
 * pluginSections makes each section up front, but its summary and pane are closures that read the
 * registry and store again whenever they are called, so they follow the current state. A pane puts
 * the on/off switch first, or after the connection card for a network plug-in without a page of
 * its own, and then the rows gathered by pageRows. The closures share ownership of their plug-in
 * but hold the registry and store as plain pointers, so both must outlive every section and row
 * made here.
 */
#include "quorvel_screens/settings/plugin_pages.h"

#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/plugins/cards/translate_pages.h"
#include "quorvel_screens/plugins/cards/words_field.h"
#include "quorvel_screens/plugins/builtin_plugins.h"
#include "quorvel_screens/plugins/plugin_tile.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include "stelvane_icons/src/icon_data.h"

#include <QHash>
#include <QLabel>
#include <QPointer>

namespace quorvel::settings_screens {

namespace {

using stelvane::icons::LucideIcon;
namespace lucide = stelvane::icons::lucide;

// Builds the row that turns the plug-in itself on or off. The switch takes its state from the
// registry once, at construction; a later change made elsewhere shows only when the row is built
// again.
QWidget *pluginSwitch(std::shared_ptr<QuorvelPlugin> plugin, PluginRegistry *registry, PluginStore *store,
                      SettingsModel &model)
{
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setValue(registry->isOn(*plugin, *store));
    sw->setSemanticLabel(plugin->name());
    // The switch's callback may run after the model is gone, so it holds a guarded pointer that
    // turns null then, and the refresh is skipped.
    QPointer<SettingsModel> kept(&model);
    sw->setOnChanged([plugin, registry, store, kept](bool on) {
        // The new state is stored before the refresh, so whatever the refresh reads again already
        // sees it.
        registry->setOn(*plugin, *store, on);
        if (kept)
            kept->refresh();
    });
    sw->setObjectName(QStringLiteral("plugin-") + plugin->id() + QStringLiteral("-switch"));
    auto *row = new kit::SettingRow(kit::SettingRowFields::titled(plugin->name()).with([&](auto &r) {
        r.icon = plugins_screens::pluginIcon(*plugin);
        r.subtitle = plugin->tagline();
        r.valueWidget = sw;
    }));
    row->setObjectName(QStringLiteral("plugin-") + plugin->id() + QStringLiteral("-on"));
    return row;
}

// The words rows of a page by name, kept while they live: the page makes its
// rows again on every change of the settings, each typed word among them, and
// the words go on in the same field.
using KeptWordRows = QHash<QString, QPointer<QWidget>>;

// A words setting: its label and hint over the field that edits its words.
QWidget *wordsRow(const QString &name, const PluginSetting &s, PluginPrefs prefs, KeptWordRows &kept)
{
    // A name never seen and a row since destroyed both give null here, so either way a new row is
    // built below. A living row is returned as it is, and the setting and prefs passed in this
    // time go unused.
    if (QWidget *row = kept.value(name))
        return row;
    kit::SettingRowFields f = kit::SettingRowFields::titled(s.label);
    f.subtitle = brisomar::words::t(s.hint);
    f.layout = kit::SettingRowLayout::stacked;
    f.extra = new plugin_cards::WordsField(std::move(prefs), s.key, s.label, s.placeholder);
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(name);
    // Inserting under the same name replaces an entry whose row has died, so the map holds one
    // entry per name.
    kept.insert(name, row);
    return row;
}

// The plug-in's own rows: toggles as switches, choices with their value,
// words in their field; headings and notes as plain rows.
QList<QWidget *> ownRows(std::shared_ptr<QuorvelPlugin> plugin, PluginRegistry *registry, PluginStore *store,
                         KeptWordRows &kept)
{
    QList<QWidget *> rows;
    for (const PluginSetting &s : registry->settingsOf(*plugin)) {
        PluginPrefs prefs = registry->prefsOf(*plugin, store);
        kit::SettingRowFields f = kit::SettingRowFields::titled(s.label);
        f.subtitle = s.hint;
        // A setting without a key has nowhere to store a value, so it is treated like a heading:
        // title and hint only, with no object name.
        if (s.heading || s.key.isEmpty()) {
            rows << new kit::SettingRow(std::move(f));
            continue;
        }
        // Tested before the options, so a setting that has both gets the words field. For plug-in
        // id "x" and key "from" the row's name is "plugin-x-from", which is also its key in the
        // kept map.
        if (s.words) {
            rows << wordsRow(QStringLiteral("plugin-") + plugin->id() + u'-' + s.key, s, std::move(prefs), kept);
            continue;
        }
        if (!s.options.isEmpty()) {
            // The stored value is matched against the options to show a label: with "b" stored and
            // an option of value "b" labelled "Bee", the row reads "Bee". With nothing stored the
            // default is looked up the same way, and a value matching no option leaves the row's
            // value unset.
            const QString value = prefs.get(s.key).value_or(s.defaultOption);
            for (const SettingOption &o : s.options) {
                if (o.value == value)
                    f.value = o.label;
            }
        } else {
            auto *sw = new brisomar::BrisomarSwitch;
            sw->setValue(prefs.flag(s.key, s.defaultOn));
            sw->setSemanticLabel(s.label);
            // The key is copied because the callback outlives this loop, and s refers into a list
            // that ends with it.
            const QString key = s.key;
            sw->setOnChanged([prefs, key](bool on) mutable { prefs.set(key, on ? QStringLiteral("on") : QStringLiteral("off")); });
            f.valueWidget = sw;
        }
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("plugin-") + plugin->id() + u'-' + s.key);
        rows << row;
    }
    return rows;
}

// What a plug-in's page shows under "Settings" besides the host's slot rows:
// the translate and voice changer rows, then its declared settings.
QList<QWidget *> pageRows(const std::shared_ptr<QuorvelPlugin> &plugin, PluginRegistry *registry, PluginStore *store,
                          KeptWordRows &kept)
{
    // The declared rows are built first and the special rows are put in front of them, so a
    // translate or voice changer plug-in shows its own rows above its settings.
    QList<QWidget *> own = ownRows(plugin, registry, store, kept);
    if (const auto *translate = dynamic_cast<const TranslatePlugin *>(plugin.get()))
        own = plugin_cards::translate_rows::rows(registry->prefsOf(*plugin, store), translate->host()) + own;
    if (const auto *changer = dynamic_cast<const VoiceChangerPlugin *>(plugin.get()))
        own = changer->rows() + own;
    return own;
}

} // namespace

// Does not look at whether the plug-in is on, unlike the summary in pluginSections, which answers
// "Off" first. Gives nothing when the registry, the store, the page or its summary function is
// absent.
std::optional<QString> pluginSummary(PluginRegistry *registry, PluginStore *store, const QuorvelPlugin &plugin)
{
    const auto page = plugin.settingsPage();
    if (!registry || !store || !page || !page->summary)
        return std::nullopt;
    return registry->ask(plugin, QString(), [&] { return page->summary(registry->prefsOf(plugin, store)); });
}

QList<QWidget *> pluginOwnRows(std::shared_ptr<QuorvelPlugin> plugin, PluginRegistry *registry, PluginStore *store)
{
    if (!plugin || !registry || !store)
        return {};
    KeptWordRows kept;
    return pageRows(plugin, registry, store, kept);
}

// Sections come in the registry's order. A null registry or store gives an empty list.
QList<SettingsSection> pluginSections(PluginRegistry *registry, PluginStore *store, NetworkCard networkCard,
                                      PluginSlotRows slotRows)
{
    QList<SettingsSection> out;
    if (!registry || !store)
        return out;
    for (const auto &plugin : registry->plugins()) {
        const auto page = plugin->settingsPage();
        // Only a network plug-in without a settings page takes this branch; one that has a page is
        // handled below like the others, without a card.
        if (const auto *net = dynamic_cast<const NetworkPlugin *>(plugin.get()); net && !page) {
            if (!networkCard)
                continue;
            SettingsSection s;
            s.id = QStringLiteral("plugin-") + plugin->id();
            s.title = plugin->name();
            s.icon = lucide::messageSquare;
            s.hue = plugin->hue();
            s.group = QStringLiteral("Plugins");
            s.summary = [plugin, registry, store](const SettingsModel &) -> std::optional<QString> {
                if (!registry->isOn(*plugin, *store))
                    return QStringLiteral("Off");
                // While on, the plug-in has no summary line, since there is no page to ask for
                // one.
                return std::nullopt;
            };
            const QString networkId = net->networkId();
            s.pane = [plugin, registry, store, networkCard, networkId](QWidget *, SettingsModel &model) -> QList<QWidget *> {
                QList<QWidget *> parts;
                // An unknown network gives a null card, which is left out; the switch is still
                // shown.
                if (QWidget *card = networkCard(networkId))
                    parts << card;
                auto *head = new kit::PaneSection(QString(), {pluginSwitch(plugin, registry, store, model)});
                head->setObjectName(QStringLiteral("plugin-") + plugin->id() + QStringLiteral("-lead"));
                parts << head;
                return parts;
            };
            out << s;
            continue;
        }
        if (!page)
            continue;
        SettingsSection s;
        s.id = QStringLiteral("plugin-") + plugin->id();
        s.title = plugin->name();
        s.icon = plugins_screens::pluginIcon(*plugin);
        s.hue = page->hue;
        s.group = QStringLiteral("Plugins");
        s.summary = [plugin, registry, store, summary = page->summary](const SettingsModel &) -> std::optional<QString> {
            if (!registry->isOn(*plugin, *store))
                return QStringLiteral("Off");
            return registry->ask(*plugin, QString(), [&] { return summary(registry->prefsOf(*plugin, store)); });
        };
        // The map of words rows is held by shared pointer, so copies of this section's pane use
        // the same one and a field lasts from one build of the page to the next. Another call of
        // pluginSections starts with an empty map.
        s.pane = [plugin, registry, store, lead = page->lead, slotRows,
                  kept = std::make_shared<KeptWordRows>()](QWidget *, SettingsModel &model) -> QList<QWidget *> {
            QList<QWidget *> parts;
            // The section shows its about words as given: the lead is looked up here.
            auto *head = new kit::PaneSection(QString(), {pluginSwitch(plugin, registry, store, model)},
                                              brisomar::words::t(lead));
            head->setObjectName(QStringLiteral("plugin-") + plugin->id() + QStringLiteral("-lead"));
            parts << head;
            QList<QWidget *> own = pageRows(plugin, registry, store, *kept);
            // The host's slot rows go above the plug-in's, giving the order slot rows, special
            // rows, declared settings.
            if (slotRows)
                own = slotRows(plugin->id()) + own;
            // With no rows at all the "Settings" part is left out, so no heading stands over
            // nothing.
            if (!own.isEmpty())
                parts << new kit::PaneSection(QStringLiteral("Settings"), own);
            return parts;
        };
        out << s;
    }
    return out;
}

} // namespace quorvel::settings_screens
