/*
 * Keeps a fixed list of plug-ins, asks each one for its parts once at construction, and answers
 * questions about messages and places from those stored parts. Most questions walk the plug-ins in
 * list order, skip those that are switched off, and run the plug-in's own function through ask()
 * with an empty result at hand. Tags come first: classify() makes a TagSet, sectionOf() uses it to
 * choose a section, and incoming() uses both. The switches, settings and filed threads live in the
 * PluginStore handed to each call, so list order and store contents together decide the outcome.
 */
#include "quorvel_messaging/plugins/plugin_registry.h"
#include "quorvel_messaging/plugins/pack/pack_plugin.h"

#include "stelvane_base/dev_log.h"

#include <stdexcept>

namespace quorvel {

namespace {

// Plain ASCII only: "ab1" passes, while "", "Ab" and "a_b" fail. Other code relies on this:
// textMark() looks up stored keys by "plugin_" + id + "_", so with an id "a_b" allowed, the prefix
// for "a" would also match that plug-in's keys. Section keys must likewise be free of the ',' and
// ':' that filed() splits on.
bool lowerId(const QString &id)
{
    if (id.isEmpty())
        return false;
    for (QChar c : id) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

[[noreturn]] void refuse(const char *lead, const QString &id)
{
    throw std::invalid_argument((QString::fromLatin1(lead) + u'"' + id + u'"').toStdString());
}

} // namespace

// Throws std::invalid_argument on a bad or repeated id, so a registry that exists has passed these
// checks. Section keys must be unique across all plug-ins, not just within one, because a filed
// thread names its section by key alone.
PluginRegistry::PluginRegistry(QList<std::shared_ptr<QuorvelPlugin>> plugins, bool logErrors,
                               std::function<bool()> contactsReadable)
    : _plugins(std::move(plugins)), _log(logErrors), _contactsReadable(std::move(contactsReadable))
{
    QSet<QString> ids, sectionIds;
    for (const auto &p : _plugins) {
        const QString id = p->id();
        if (!lowerId(id))
            refuse("A plugin's id is lower-case letters and digits: ", id);
        if (ids.contains(id))
            refuse("Two plugins are called ", id);
        ids << id;
        // The values must stand in the order of the fields of Parts. The methods below read this
        // stored copy, so a plug-in that later returns other sections or classifiers is not
        // noticed.
        Parts parts{p->classifiers(), p->tuned(), p->sections(), p->slotFills(), p->incoming(), p->settings(),
                    switchKey(*p), p->viewFills(), p->textFunctions()};
        for (const ListSection &s : parts.sections) {
            if (!lowerId(s.key))
                refuse("A section's id is lower-case letters and digits: ", s.key);
            if (sectionIds.contains(s.key))
                refuse("Two sections are called ", s.key);
            sectionIds << s.key;
        }
        // Keyed by the plug-in's address, which stays valid because _plugins shares ownership of
        // it.
        _parts.insert(p.get(), std::move(parts));
    }
}

std::shared_ptr<QuorvelPlugin> PluginRegistry::byId(const QString &id) const
{
    for (const auto &p : _plugins) {
        if (p->id() == id)
            return p;
    }
    return nullptr;
}

// A plug-in that is not in this registry gets empty parts instead of a failure. The reference
// points into _parts, which is filled only in the constructor, so Tagging can keep a pointer to
// it.
const PluginRegistry::Parts &PluginRegistry::partsOf(const QuorvelPlugin &plugin) const
{
    static const Parts none;
    const auto it = _parts.constFind(&plugin);
    return it == _parts.cend() ? none : *it;
}

// Listeners get the full error text, while the log gets only its first line. An exception from the
// log or from one listener is caught on the spot, so the remaining listeners are still told.
void PluginRegistry::tell(const QuorvelPlugin &plugin, const QString &error)
{
    const QString id = plugin.id();
    if (_log) {
        try {
            stelvane::devLog(u"plugin", id + QStringLiteral(": ") + error.section(u'\n', 0, 0));
        } catch (const std::exception &e) {
            stelvane::logCaught(u"plugin", QString::fromUtf8(e.what()));
        }
    }
    // Walks a copy, so a listener that adds or removes listeners while being called does not
    // disturb the loop.
    const auto listeners = _listeners;
    for (const auto &l : listeners) {
        try {
            l(id, error);
        } catch (const std::exception &e) {
            stelvane::logCaught(u"plugin", QString::fromUtf8(e.what()));
        }
    }
}

// The network's answer wins when there is one, then the stored value, then the plug-in's default.
// A stored value other than "on" counts as off; the default applies only when nothing is stored.
bool PluginRegistry::isOn(const QuorvelPlugin &plugin, const PluginStore &store) const
{
    if (const auto net = plugin.networkOn())
        return *net;
    // The stored key is empty for a plug-in outside this registry, so the key is then worked out
    // afresh.
    const QString &key = partsOf(plugin).switchKey;
    const auto v = store.read(key.isEmpty() ? switchKey(plugin) : key);
    return v ? *v == u"on" : plugin.onByDefault();
}

// Follows the same split as isOn(): a plug-in switched by the network never has its store entry
// written here, since isOn() would not read it.
void PluginRegistry::setOn(QuorvelPlugin &plugin, PluginStore &store, bool on)
{
    if (plugin.networkOn()) {
        plugin.setNetworkOn(on);
        return;
    }
    store.write(switchKey(plugin), on ? QStringLiteral("on") : QStringLiteral("off"));
}

PluginPrefs PluginRegistry::prefsOf(const QuorvelPlugin &plugin, PluginStore *store) const
{
    return PluginPrefs(store, plugin.id(), !partsOf(plugin).tuned.isEmpty());
}

QList<PluginSetting> PluginRegistry::settingsOf(const QuorvelPlugin &plugin) const
{
    return partsOf(plugin).settings;
}

TagSet PluginRegistry::classify(const MessageFacts &facts, PluginStore *store)
{
    return tagging(store).classify(facts);
}

// Settles switches, parts and prefs once, so many texts can be classified without repeating that
// work. A switch changed afterwards shows only in a new Tagging. The result holds raw pointers to
// this registry and its parts, so it must not outlive the registry; store must not be null.
PluginRegistry::Tagging PluginRegistry::tagging(PluginStore *store)
{
    Tagging t;
    t._registry = this;
    for (const auto &p : _plugins) {
        if (!isOn(*p, *store))
            continue;
        const Parts &parts = partsOf(*p);
        if (parts.classifiers.isEmpty() && parts.tuned.isEmpty())
            continue;
        auto *pack = dynamic_cast<PackPlugin *>(p.get());
        // The single pass stands in for the whole pack, so it is used only where there is exactly
        // one tuned classifier and no plain one. With one of each, the pointer stays null and
        // classify() runs both lists in the ordinary way.
        const bool onePass = pack && parts.classifiers.isEmpty() && parts.tuned.size() == 1;
        t._on << Tagging::On{p, &parts, prefsOf(*p, store), onePass ? pack : nullptr};
    }
    return t;
}

TagSet PluginRegistry::Tagging::classify(const MessageFacts &facts)
{
    QList<Tag> all;
    // What packs may see differs between them only by the contacts switch:
    // the rest is asked once a text, and a pack whose pass is surely empty
    // is not asked at all.
    int packsSee = -1;
    for (const On &on : _on) {
        if (on.pack) {
            if (packsSee < 0)
                packsSee = PackRules::packSees(facts, true) ? 1 : 0;
            if (packsSee && on.pack->passNeeded(facts))
                all += _registry->ask(*on.plugin, QList<Tag>(), [&] { return on.pack->pass(facts, on.prefs); });
            continue;
        }
        for (const auto &f : on.parts->classifiers)
            all += _registry->ask(*on.plugin, QList<Tag>(), [&] { return f(facts); });
        for (const auto &f : on.parts->tuned)
            all += _registry->ask(*on.plugin, QList<Tag>(), [&] { return f(facts, on.prefs); });
    }
    return TagSet(all);
}

QList<PluginSection> PluginRegistry::sections(PluginStore *store) const
{
    QList<PluginSection> out;
    for (const auto &p : _plugins) {
        if (!isOn(*p, *store))
            continue;
        for (const ListSection &s : partsOf(*p).sections)
            out << PluginSection{p, s};
    }
    return out;
}

// Reads "thread:section" entries parted by commas. "12:work,15:,x:y" gives 12 the key "work" and
// 15 an empty key, and drops the last entry because "x" is not a number. If a thread appears
// twice, the later entry wins. The text is parsed again only when it differs from the one parsed
// last.
QMap<qint64, QString> PluginRegistry::filed(const PluginStore &store)
{
    const QString text = store.read(QStringLiteral("plugins_filed")).value_or(QString());
    if (text != _filedText) {
        _filedText = text;
        _filed.clear();
        for (const QString &entry : text.split(u',', Qt::SkipEmptyParts)) {
            const qsizetype colon = entry.indexOf(u':');
            if (colon < 0)
                continue;
            bool ok = false;
            const qint64 thread = entry.left(colon).toLongLong(&ok);
            if (ok)
                _filed.insert(thread, entry.mid(colon + 1));
        }
    }
    return _filed;
}

// A thread's filing is looked at before any section's own rule. A caller with many messages can
// pass the section list in `among` to save building it each time.
std::optional<PluginSection> PluginRegistry::sectionOf(const MessageFacts &facts, const TagSet &tags,
                                                        PluginStore *store, std::optional<QList<PluginSection>> among)
{
    const QList<PluginSection> list = among ? *among : sections(store);
    if (list.isEmpty())
        return std::nullopt;
    const QMap<qint64, QString> filing = filed(*store);
    const auto it = filing.constFind(facts.thread);
    if (it != filing.cend()) {
        // An empty key means the thread is filed under no section, so the rules below must not get
        // a chance to claim it.
        if (it->isEmpty())
            return std::nullopt;
        for (const PluginSection &s : list) {
            if (s.section.key != *it)
                continue;
            const QuorvelPlugin &p = *s.plugin;
            const bool builtIn = p.source() == PluginSource::builtIn;
            // A section from a plug-in that is not built in keeps a filed thread only while that
            // plug-in may act on the message and is not paused.
            if (builtIn || (p.mayActOn(facts) && !p.paused()))
                return s;
            // Keys are unique, so no later section can match. The search goes on with the rules
            // below, as it does when the filed key belongs to a section not in the list.
            break;
        }
    }
    // The first section to accept wins, so plug-in order, and then section order within a plug-in,
    // settles overlaps.
    for (const PluginSection &s : list) {
        if (!s.section.takes)
            continue;
        const PluginPrefs prefs = prefsOf(*s.plugin, store);
        if (ask(*s.plugin, false, [&] { return s.section.takes(facts, tags, prefs); }))
            return s;
    }
    return std::nullopt;
}

QList<BoundAction> PluginRegistry::actions(const QString &slot, const ConversationPlace &place, PluginStore *store)
{
    QList<BoundAction> out;
    for (const auto &p : _plugins) {
        if (!isOn(*p, *store))
            continue;
        for (const SlotFill &f : partsOf(*p).fills) {
            if (f.slot != slot || !f.atConversation)
                continue;
            const PluginPrefs prefs = prefsOf(*p, store);
            for (const PluginAction &a : ask(*p, QList<PluginAction>(), [&] { return f.atConversation(place, prefs); }))
                out << BoundAction{p, a};
        }
    }
    return out;
}

QList<BoundAction> PluginRegistry::actions(const QString &slot, const MessagePlace &place, PluginStore *store)
{
    QList<BoundAction> out;
    for (const auto &p : _plugins) {
        if (!isOn(*p, *store))
            continue;
        for (const SlotFill &f : partsOf(*p).fills) {
            if (f.slot != slot || !f.atMessage)
                continue;
            const PluginPrefs prefs = prefsOf(*p, store);
            for (const PluginAction &a : ask(*p, QList<PluginAction>(), [&] { return f.atMessage(place, prefs); }))
                out << BoundAction{p, a};
        }
    }
    return out;
}

QList<BoundIncoming> PluginRegistry::incoming(const MessageFacts &facts, const TagSet &tags, PluginStore *store)
{
    QList<BoundIncoming> out;
    // A separate flag is needed because an empty sectionId is also a valid answer, "in no
    // section". The section is worked out only once a switched-on plug-in with incoming rules
    // turns up, and then shared by the rest.
    bool sectionKnown = false;
    std::optional<QString> sectionId;
    for (const auto &p : _plugins) {
        const Parts &parts = partsOf(*p);
        if (parts.incoming.isEmpty() || !isOn(*p, *store))
            continue;
        if (!sectionKnown) {
            if (const auto s = sectionOf(facts, tags, store))
                sectionId = s->section.key;
            sectionKnown = true;
        }
        const PluginPrefs prefs = prefsOf(*p, store);
        for (const auto &f : parts.incoming) {
            for (IncomingAction a : ask(*p, QList<IncomingAction>(), [&] { return f(facts, tags, sectionId, prefs); }))
                out << BoundIncoming{p, a};
        }
    }
    return out;
}

std::optional<RowLook> PluginRegistry::look(const PluginSection &section, const MessageFacts &facts,
                                            const TagSet &tags, PluginStore *store)
{
    if (!section.section.row)
        return std::nullopt;
    const PluginPrefs prefs = prefsOf(*section.plugin, store);
    return ask(*section.plugin, std::optional<RowLook>(), [&] { return section.section.row(facts, tags, prefs); });
}

// Packs several states into one text that differs when one of them does. With three plug-ins on,
// off and on, contacts readable and "7" stored under plugins_tuned, it is "0:c:101:7". Digits
// follow plug-in order, and a missing contacts function counts as not readable.
QString PluginRegistry::switches(const PluginStore &store) const
{
    QString digits;
    for (const auto &p : _plugins)
        digits += isOn(*p, store) ? u'1' : u'0';
    const bool readable = _contactsReadable && _contactsReadable();
    return QStringLiteral("0:") + (readable ? u'c' : u'n') + u':' + digits + u':'
           + store.read(QStringLiteral("plugins_tuned")).value_or(QString());
}

QList<BoundAction> PluginRegistry::actions(const QString &slot, const ListPlace &place, PluginStore *store)
{
    QList<BoundAction> out;
    for (const auto &p : _plugins) {
        if (!isOn(*p, *store))
            continue;
        for (const SlotFill &f : partsOf(*p).fills) {
            if (f.slot != slot || !f.atList)
                continue;
            const PluginPrefs prefs = prefsOf(*p, store);
            for (const PluginAction &a : ask(*p, QList<PluginAction>(), [&] { return f.atList(place, prefs); }))
                out << BoundAction{p, a};
        }
    }
    return out;
}

// Inside a circle, a plug-in with the circle scope follows circleOn alone: its own switch is
// ignored, and an empty circleOn means off. In every other case isOn() decides.
bool PluginRegistry::counts(const QuorvelPlugin &plugin, const PluginStore &store,
                            const std::function<bool(const QString &)> &circleOn, bool inCircle) const
{
    return inCircle && plugin.scopes().contains(PluginScope::circle) ? circleOn && circleOn(plugin.id())
                                                                     : isOn(plugin, store);
}

// Shared body of the actionsIn() overloads; `pick` names the SlotFill member that suits the kind
// of place. It must return a reference, hence the "const auto &" on the lambdas, or each fill's
// function would be copied. Unlike actions(), this accepts a null store and then returns an empty
// list.
template <typename Place, typename Pick>
QList<BoundAction> PluginRegistry::actionsAt(const QString &slot, const Place &place, PluginStore *store,
                                             const std::function<bool(const QString &)> &circleOn, bool inCircle,
                                             Pick pick)
{
    QList<BoundAction> out;
    if (!store)
        return out;
    for (const auto &p : _plugins) {
        if (!counts(*p, *store, circleOn, inCircle))
            continue;
        for (const SlotFill &f : partsOf(*p).fills) {
            const auto &at = pick(f);
            if (f.slot != slot || !at)
                continue;
            const PluginPrefs prefs = prefsOf(*p, store);
            for (const PluginAction &a : ask(*p, QList<PluginAction>(), [&] { return at(place, prefs); }))
                out << BoundAction{p, a};
        }
    }
    return out;
}

QList<BoundAction> PluginRegistry::actionsIn(const QString &slot, const SpacePlace &place, PluginStore *store,
                                             const std::function<bool(const QString &)> &circleOn, bool inCircle)
{
    return actionsAt(slot, place, store, circleOn, inCircle, [](const SlotFill &f) -> const auto & { return f.atSpace; });
}

QList<BoundAction> PluginRegistry::actionsIn(const QString &slot, const CallPlace &place, PluginStore *store,
                                             const std::function<bool(const QString &)> &circleOn, bool inCircle)
{
    return actionsAt(slot, place, store, circleOn, inCircle, [](const SlotFill &f) -> const auto & { return f.atCall; });
}

QList<BoundAction> PluginRegistry::actionsIn(const QString &slot, const WorkspaceChatPlace &place, PluginStore *store)
{
    // With no circle in play, counts() comes down to isOn().
    return actionsAt(slot, place, store, {}, false, [](const SlotFill &f) -> const auto & { return f.atWorkspaceChat; });
}

QList<BoundAction> PluginRegistry::actionsIn(const QString &slot, const WorkspaceMessagePlace &place, PluginStore *store)
{
    return actionsAt(slot, place, store, {}, false,
                     [](const SlotFill &f) -> const auto & { return f.atWorkspaceMessage; });
}

// The place travels as an untyped pointer, so placeType must name the type it really points to;
// comparing it with f.place is what keeps a view function from reading the wrong type. Each
// matching fill adds one entry, even an empty std::any, so callers must check for a value.
QList<std::any> PluginRegistry::viewsIn(const QString &slot, QObject *context, std::type_index placeType,
                                        const void *place, PluginStore *store,
                                        const std::function<bool(const QString &)> &circleOn, bool inCircle)
{
    QList<std::any> out;
    if (!store)
        return out;
    for (const auto &p : _plugins) {
        if (!counts(*p, *store, circleOn, inCircle))
            continue;
        for (const ViewFill &f : partsOf(*p).views) {
            if (f.slot != slot || f.place != placeType || !f.views)
                continue;
            const PluginPrefs prefs = prefsOf(*p, store);
            out << ask(*p, std::any(), [&] { return f.views(context, place, prefs); });
        }
    }
    return out;
}

QList<BoundText> PluginRegistry::textRules(PluginStore *store) const
{
    QList<BoundText> out;
    if (!store)
        return out;
    for (const auto &p : _plugins) {
        if (!isOn(*p, *store))
            continue;
        for (const TextFunction &f : partsOf(*p).texts)
            out << BoundText{p, f, prefsOf(*p, store)};
    }
    return out;
}

// Covers plug-ins with text rules, including those switched off. One with id "abc", switched on,
// with stored pairs k=1 and m=2, gives "abc:true:k=1&m=2". QMap iterates in key order, so equal
// settings give equal text.
QString PluginRegistry::textMark(const PluginStore &store) const
{
    QStringList entries;
    for (const auto &p : _plugins) {
        if (!p->hasTextRules())
            continue;
        QStringList pairs;
        const QMap<QString, QString> stored = store.withPrefix(QStringLiteral("plugin_") + p->id() + u'_');
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            pairs << it.key() + u'=' + it.value();
        entries << p->id() + u':' + (isOn(*p, store) ? QStringLiteral("true") : QStringLiteral("false")) + u':'
                       + pairs.join(u'&');
    }
    return entries.join(u'|');
}

QList<std::shared_ptr<QuorvelPlugin>> PluginRegistry::circlePlugins() const
{
    QList<std::shared_ptr<QuorvelPlugin>> out;
    for (const auto &p : _plugins) {
        if (p->scopes().contains(PluginScope::circle))
            out << p;
    }
    return out;
}

// The plug-in and action are taken by value so that they live in the coroutine's frame while it is
// suspended, along with anything action.run has captured. The registry and host are plain pointers
// and must stay valid until the task ends; a null registry only means that a failure is not told.
QCoro::Task<void> PluginRegistry::runPluginAction(PluginRegistry *registry, std::shared_ptr<QuorvelPlugin> plugin,
                                                  PluginAction action, PluginHost *host)
{
    QString failure;
    try {
        // run() is called inside the try as well, so a throw before its task exists is handled
        // like one from the awaited work.
        if (action.run) {
            auto work = action.run(host);
            co_await std::move(work);
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty() && registry)
        registry->tell(*plugin, failure);
}

} // namespace quorvel
