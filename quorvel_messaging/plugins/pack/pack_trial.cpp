/*
 * Puts one text through steps that build on each other: tagging first, then the section chosen
 * from the tags, then the look, buttons and incoming actions. The results are gathered into a
 * PackTrial as plain names and labels. A last step puts the same facts to the built-in plug-ins,
 * over the caller's store, to find one that would take the text too.
 */
#include "quorvel_messaging/plugins/pack/pack_trial.h"

#include "quorvel_messaging/plugins/message_sense.h"
#include "stelvane_base/dev_log.h"

#include <QElapsedTimer>

namespace quorvel {

PackTrial tryPack(std::shared_ptr<const PluginPack> pack, const QString &sender, const QString &text, const PackTry &how)
{
    // The plug-in must exist before the registry that holds it, so the error callback reads this
    // pointer by reference. It is null until the registry is built, and an error reported before
    // then is dropped.
    PluginRegistry *trialRegistry = nullptr;
    PackPluginDeps deps;
    deps.onError = [&trialRegistry](const PackPlugin &p, const QString &e) {
        if (trialRegistry)
            trialRegistry->tell(p, e);
    };
    deps.contactsReadable = [] { return true; };
    // A text holding a sign-in code is never acted on, as in the app.
    deps.signInCode = [](const QString &t) { return codes::signInCode(t).has_value(); };
    auto plugin = std::make_shared<PackPlugin>(pack, deps);
    PluginRegistry registry({plugin});
    trialRegistry = &registry;

    const QString id = pack->registryId();
    // For an id "x7" with a toggle "quiet", switchesOn stores both "plugin_x7" and
    // "plugin_x7_quiet" as "on"; without it only the first is stored.
    QMap<QString, QString> settings{{QStringLiteral("plugin_") + id, QStringLiteral("on")}};
    if (how.switchesOn) {
        for (const PackSetting &s : pack->settings) {
            if (s.type == u"toggle" && !s.key.isEmpty())
                settings.insert(QStringLiteral("plugin_") + id + u'_' + s.key, QStringLiteral("on"));
        }
    }
    MemoryStore memory(settings);

    MessageFacts facts;
    facts.thread = 1;
    facts.senders = {sender};
    facts.text = text;
    facts.unread = true;
    facts.outgoing = false;

    PackTrial trial;
    QElapsedTimer watch;
    watch.start();
    // Only tagging is timed. The division drops the fraction, so 1,999 ns counts as 1 µs.
    const TagSet tags = registry.classify(facts, &memory);
    trial.timeUs = watch.nsecsElapsed() / 1000;

    const auto section = registry.sectionOf(facts, tags, &memory);
    if (section)
        trial.look = registry.look(*section, facts, tags, &memory);
    QStringList row;
    if (trial.look) {
        for (const auto *a : {&trial.look->end, &trial.look->word, &trial.look->tap}) {
            if (*a)
                row << (*a)->label;
        }
    }
    const auto labels = [](const QList<BoundAction> &actions) {
        QStringList out;
        for (const BoundAction &a : actions)
            out << a.action.label;
        return out;
    };
    // With no section the place carries nullopt, and the menus and header are still asked.
    const ConversationPlace place{facts, tags, section ? std::optional(section->section.key) : std::nullopt};
    const QList<std::pair<QString, QStringList>> places = {
        {QStringLiteral("row"), row},
        {QStringLiteral("list.conversation.menu"), labels(registry.actions(QStringLiteral("list.conversation.menu"), place, &memory))},
        {QStringLiteral("conversation.header"), labels(registry.actions(QStringLiteral("conversation.header"), place, &memory))},
        {QStringLiteral("conversation.message.menu"),
         labels(registry.actions(QStringLiteral("conversation.message.menu"), MessagePlace{facts, tags}, &memory))},
    };
    for (const auto &p : places) {
        if (!p.second.isEmpty())
            trial.buttons << p;
    }
    for (const BoundIncoming &in : registry.incoming(facts, tags, &memory)) {
        trial.incoming << (in.action == IncomingAction::MarkRead ? std::optional(QStringLiteral("markread"))
                           : in.action == IncomingAction::MuteNotification ? std::optional(QStringLiteral("mute"))
                                                                          : std::nullopt);
    }
    // For pack "x7" a tag "x7.bill" is kept as "bill"; names without the prefix are skipped.
    const QString tagPrefix = id + u'.';
    for (const QString &name : tags.names()) {
        if (name.startsWith(tagPrefix))
            trial.tags << std::pair{name.mid(tagPrefix.size()), tags.detail(name)};
    }
    // Cut by length alone: with the id "x7" the first three characters of the key go.
    if (section)
        trial.section = section->section.key.mid(id.size() + 1);
    // Asked only when the pack took the text itself, so an empty answer can also mean the question
    // was never put.
    if (section && how.store && how.appRegistry)
        trial.shadowedBy = shadowedBy(facts, *how.appRegistry, how.store);
    // The true here has to agree with contactsReadable above.
    trial.sees = PackRules::packSees(facts, true);
    return trial;
}

// The built-ins are tagged in a registry of their own, so no pack's tags sway the answer. The
// first section that takes the text wins, in the order the registry lists them.
std::optional<QString> shadowedBy(const MessageFacts &facts, PluginRegistry &registry, PluginStore *store)
{
    try {
        QList<std::shared_ptr<QuorvelPlugin>> builtIns;
        for (const auto &p : registry.plugins()) {
            if (p->source() == PluginSource::builtIn)
                builtIns << p;
        }
        PluginRegistry own(builtIns);
        const TagSet tags = own.classify(facts, store);
        for (const PluginSection &s : own.sections(store)) {
            if (s.section.takes && s.section.takes(facts, tags, own.prefsOf(*s.plugin, store)))
                return s.plugin->name() + QStringLiteral(" › ") + s.section.label;
        }
    } catch (...) {
        // Whatever a built-in throws, there is no answer here.
        stelvane::logCaught(u"plugins", QStringLiteral("which built-in takes a tried text"));
    }
    return std::nullopt;
}

} // namespace quorvel
