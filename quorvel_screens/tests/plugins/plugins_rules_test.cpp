/*
 * Pins the plug-ins page's rules as plain calls with no widgets: pane widths, the width kept in
 * AppState, the wording of counts, search matching and what is listed when other developers'
 * plug-ins are off. Tables hold input beside expected output, so a new case is one more row. The
 * last test sets two InstalledPlugins side by side, one with its flags off and one with the
 * defaults.
 */
#include "quorvel_screens/plugins/plugins_rules.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/plugins/installed_plugins.h"
#include "quorvel_messaging/plugins/plugin_registry.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace quorvel::plugins_screens {
namespace {

class WordyPlugin : public QuorvelPlugin {
public:
    WordyPlugin(QString id, QString name, QStringList labels = {}) : _id(id), _name(name), _labels(labels) {}
    QString id() const override { return _id; }
    QString name() const override { return _name; }
    QStringList labels() const override { return _labels; }
    // The shelf takes part in search: "organ" matches cafe below, though neither its name nor its
    // labels hold that word.
    PluginShelf shelf() const override { return PluginShelf::organise; }

private:
    QString _id, _name;
    QStringList _labels;
};

TEST(PluginsRules, PaneWidthsFitTheBody)
{
    // With nothing kept the width is 42% of the body, 0.42 * 800 = 336, and stops at 440. A kept
    // 1000 in a body of 1200 is cut to 840, leaving 360; taking the same 360 from 600 gives 240,
    // so the floor of 300 wins.
    const struct {
        double body;
        std::optional<double> kept;
        double shown;
    } cases[] = {{800, std::nullopt, 336}, {2000, std::nullopt, 440}, {1200, 1000, 840},
                 {1200, 200, 300},         {720, std::nullopt, 302.4}, {600, 500, 300}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(PluginsRules::paneWidth(c.body, c.kept), c.shown) << c.body;
}

TEST(PluginsRules, PaneWidthsAreKeptAsWholeNumbers)
{
    AppState state;
    PaneWidth::keep(state, QStringLiteral("plugins"), 336.6);
    EXPECT_EQ(state.choice(QStringLiteral("pane_width_plugins"), QStringLiteral("?")), u"337");
    EXPECT_EQ(PaneWidth::of(state, QStringLiteral("plugins")), 337);
    // Forgetting a width stores an empty text; the "?" fallback would show if the key were absent.
    PaneWidth::keep(state, QStringLiteral("plugins"), std::nullopt);
    EXPECT_EQ(state.choice(QStringLiteral("pane_width_plugins"), QStringLiteral("?")), u"");
    EXPECT_FALSE(PaneWidth::of(state, QStringLiteral("plugins")));
    state.set(QStringLiteral("pane_width_plugins"), QStringLiteral("wide"));
    EXPECT_FALSE(PaneWidth::of(state, QStringLiteral("plugins")));
}

TEST(PluginsRules, CountsAndLines)
{
    EXPECT_EQ(PluginsRules::countText(1, 0), u"1 plugin · 0 added");
    EXPECT_EQ(PluginsRules::countText(2, 1), u"2 plugins · 1 added");
    EXPECT_EQ(PluginsRules::pluginsLine(),
              u"Extras for your messages, built in or from other developers, each on this computer alone.");
}

TEST(PluginsRules, SearchMatchesWordBeginnings)
{
    const WordyPlugin bills(QStringLiteral("b"), QStringLiteral("Paydays"), {QStringLiteral("bills")});
    const WordyPlugin cafe(QStringLiteral("c"), QStringLiteral("Café finder"));
    // Each word of the search must begin some word of the plug-in, so "bills money" fails on
    // "money". Case is ignored but accents aren't: "cafe" misses "Café" while "CAF" finds it. A
    // search with no letters, such as "?!", matches nothing.
    const struct {
        const QuorvelPlugin *plugin;
        const char *search;
        bool match;
    } cases[] = {
        {&bills, "bil", true},    {&bills, "bills money", false}, {&bills, "PAY", true},
        {&bills, "ays", false},   {&bills, "?!", false},          {&bills, "   ", false},
        {&cafe, "cafe", false},   {&cafe, "CAF", true},           {&cafe, "organ", true},
        {&cafe, "caf, find", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PluginsRules::matches(*c.plugin, QString::fromUtf8(c.search)), c.match) << c.search;
}

TEST(PluginsRules, ThisConsoleListsBuiltInsOnly)
{
    QTemporaryDir dir;
    PluginRegistry registry({std::make_shared<WordyPlugin>(QStringLiteral("b"), QStringLiteral("Bills"))});
    InstalledPlugins off(dir.filePath(QStringLiteral("plugins")), InstalledFlags{false, false});
    // A variable called market may sit beside the namespace, since lookup before :: considers
    // namespaces, types and templates alone.
    market::MarketState market(off, market::MarketSetup::builtIn());
    EXPECT_TRUE(PluginsRules::marketOnIphone(off));
    EXPECT_EQ(PluginsRules::marketPlugins(registry, off, &market).size(), 1);
    EXPECT_EQ(PluginsRules::catalogLine(off, &market), QStringLiteral("Plugins from other developers aren't on iPhone."));

    InstalledPlugins allowed(dir.filePath(QStringLiteral("other/plugins")), InstalledFlags{});
    market::MarketState idle(allowed, market::MarketSetup::builtIn());
    EXPECT_FALSE(PluginsRules::marketOnIphone(allowed));
    EXPECT_FALSE(PluginsRules::catalogLine(allowed, &idle));
}

} // namespace
} // namespace quorvel::plugins_screens
