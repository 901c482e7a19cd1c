#pragma once

// The registry over one fixed list of plug-ins, and its guard: every call
// into a plug-in goes through `ask`, so a step that throws is reported for
// that plug-in and gives a fallback, and one plug-in never breaks a screen
// or another plug-in.

#include "quorvel_messaging/plugins/quorvel_plugin.h"

#include <QHash>

#include <exception>

namespace quorvel {

class PackPlugin;

struct PluginSection {
    std::shared_ptr<QuorvelPlugin> plugin;
    ListSection section;
};

struct BoundAction {
    std::shared_ptr<QuorvelPlugin> plugin;
    PluginAction action;
};

// A switched-on plug-in's text rule with its prefs.
struct BoundText {
    std::shared_ptr<QuorvelPlugin> plugin;
    TextFunction rule;
    PluginPrefs prefs;
};

struct BoundIncoming {
    std::shared_ptr<QuorvelPlugin> plugin;
    IncomingAction action;
};

class PluginRegistry {
    struct Parts;

public:
    using ErrorListener = std::function<void(const QString &pluginId, const QString &error)>;

    // Ids of plug-ins and sections are lower-case letters and digits and
    // unique; otherwise throws std::invalid_argument. With logErrors, errors
    // are written to the developer log under "plugin".
    PluginRegistry(QList<std::shared_ptr<QuorvelPlugin>> plugins, bool logErrors = false,
                   std::function<bool()> contactsReadable = {});

    QList<std::shared_ptr<QuorvelPlugin>> plugins() const { return _plugins; }
    std::shared_ptr<QuorvelPlugin> byId(const QString &id) const;
    bool logsErrors() const { return _log; }

    void addErrorListener(ErrorListener listener) { _listeners << std::move(listener); }
    void tell(const QuorvelPlugin &plugin, const QString &error);

    // Runs one plug-in step; on a throw reports it and gives the fallback.
    template <typename T, typename Step>
    T ask(const QuorvelPlugin &plugin, T fallback, Step &&step)
    {
        try {
            return step();
        } catch (const std::exception &e) {
            tell(plugin, QString::fromUtf8(e.what()));
        } catch (...) {
            tell(plugin, QStringLiteral("unknown error"));
        }
        return fallback;
    }

    static QString switchKey(const QuorvelPlugin &plugin) { return QStringLiteral("plugin_") + plugin.id(); }
    bool isOn(const QuorvelPlugin &plugin, const PluginStore &store) const;
    void setOn(QuorvelPlugin &plugin, PluginStore &store, bool on);
    PluginPrefs prefsOf(const QuorvelPlugin &plugin, PluginStore *store) const;
    QList<PluginSetting> settingsOf(const QuorvelPlugin &plugin) const;

    TagSet classify(const MessageFacts &facts, PluginStore *store);
    // Tags many texts with every switch and prefs read once: for one sort
    // or one slice of work, while the store is not changed.
    class Tagging {
    public:
        TagSet classify(const MessageFacts &facts);

    private:
        friend class PluginRegistry;
        struct On {
            std::shared_ptr<QuorvelPlugin> plugin;
            const Parts *parts;
            PluginPrefs prefs;
            PackPlugin *pack = nullptr; // a pack's one tag pass, taken in its two steps
        };
        PluginRegistry *_registry = nullptr;
        QList<On> _on;
    };
    Tagging tagging(PluginStore *store);
    QList<PluginSection> sections(PluginStore *store) const;
    // The person's filing ("plugins_filed"), else the first section that claims.
    std::optional<PluginSection> sectionOf(const MessageFacts &facts, const TagSet &tags, PluginStore *store,
                                           std::optional<QList<PluginSection>> among = std::nullopt);
    QList<BoundAction> actions(const QString &slot, const ConversationPlace &place, PluginStore *store);
    QList<BoundAction> actions(const QString &slot, const MessagePlace &place, PluginStore *store);
    QList<BoundAction> actions(const QString &slot, const ListPlace &place, PluginStore *store);
    // A space's header and a running call's controls. In a circle (inCircle)
    // a circle-scoped plug-in counts only when circleOn says the circle has
    // it on; otherwise the user's switch decides.
    QList<BoundAction> actionsIn(const QString &slot, const SpacePlace &place, PluginStore *store,
                                 const std::function<bool(const QString &)> &circleOn = {}, bool inCircle = false);
    QList<BoundAction> actionsIn(const QString &slot, const CallPlace &place, PluginStore *store,
                                 const std::function<bool(const QString &)> &circleOn = {}, bool inCircle = false);
    // A workspace chat's header and a workspace message's menu.
    QList<BoundAction> actionsIn(const QString &slot, const WorkspaceChatPlace &place, PluginStore *store);
    QList<BoundAction> actionsIn(const QString &slot, const WorkspaceMessagePlace &place, PluginStore *store);
    QList<BoundIncoming> incoming(const MessageFacts &facts, const TagSet &tags, PluginStore *store);
    std::optional<RowLook> look(const PluginSection &section, const MessageFacts &facts, const TagSet &tags,
                                PluginStore *store);

    // What every counting plug-in's fills make for a view slot at a place
    // type, unread (the screens read it: plugin_views.h). In a circle
    // (inCircle) a circle-scoped plug-in counts only when circleOn says the
    // circle has it on; otherwise the user's switch decides.
    QList<std::any> viewsIn(const QString &slot, QObject *context, std::type_index placeType, const void *place,
                            PluginStore *store, const std::function<bool(const QString &)> &circleOn = {},
                            bool inCircle = false);
    // The text rules of the switched-on plug-ins, in order.
    QList<BoundText> textRules(PluginStore *store) const;

    // "0", "c" or "n", one digit per plug-in, the "plugins_tuned" counter.
    QString switches(const PluginStore &store) const;
    // Per plug-in with text rules: id, on, its stored settings.
    QString textMark(const PluginStore &store) const;
    QList<std::shared_ptr<QuorvelPlugin>> circlePlugins() const;

    // Awaits the action's work; a failure is reported for the plug-in, never passed on.
    static QCoro::Task<void> runPluginAction(PluginRegistry *registry, std::shared_ptr<QuorvelPlugin> plugin,
                                             PluginAction action, PluginHost *host);

private:
    struct Parts {
        QList<TagFunction> classifiers;
        QList<TunedTagFunction> tuned;
        QList<ListSection> sections;
        QList<SlotFill> fills;
        QList<IncomingFunction> incoming;
        QList<PluginSetting> settings;
        QString switchKey;
        QList<ViewFill> views;
        QList<TextFunction> texts;
    };
    const Parts &partsOf(const QuorvelPlugin &plugin) const;
    bool counts(const QuorvelPlugin &plugin, const PluginStore &store,
                const std::function<bool(const QString &)> &circleOn, bool inCircle) const;
    template <typename Place, typename Pick>
    QList<BoundAction> actionsAt(const QString &slot, const Place &place, PluginStore *store,
                                 const std::function<bool(const QString &)> &circleOn, bool inCircle, Pick pick);
    QMap<qint64, QString> filed(const PluginStore &store);

    QList<std::shared_ptr<QuorvelPlugin>> _plugins;
    QHash<const QuorvelPlugin *, Parts> _parts;
    QList<ErrorListener> _listeners;
    bool _log;
    std::function<bool()> _contactsReadable;
    QString _filedText;
    QMap<qint64, QString> _filed;
};

} // namespace quorvel
