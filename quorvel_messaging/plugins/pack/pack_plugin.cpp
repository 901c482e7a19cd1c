/*
 * Turns a checked pack, which is plain data, into a running plugin: it tags messages, fills list
 * sections and menus, and answers incoming messages by the pack's rules. Tagging goes from
 * classify() through passNeeded(), which asks the shared word index, to pass() and tagPass(). Each
 * pass is timed, and too many slow ones set _paused, after which the plugin gives no tags, rows,
 * buttons or incoming actions. Buttons run later through runButton() and a GatedHost, which checks
 * permissions, rates and targets before the real host is called.
 */
#include "quorvel_messaging/plugins/pack/pack_plugin.h"

#include "stelvane_plugin_kit/kit_ids.h"

#include <QVarLengthArray>

#include <chrono>
#include <stdexcept>

namespace quorvel {

using stelvane::plugin_kit::cutText;
using stelvane::plugin_kit::KitIds;
using stelvane::plugin_kit::Phrase;
using stelvane::plugin_kit::PhraseError;
using stelvane::plugin_kit::PhraseHit;
using stelvane::plugin_kit::PreparedText;

namespace {

// All in microseconds: a pass is slow from 20 ms, running time is summed over windows of one
// second, and a strike counts for ten minutes.
constexpr qint64 kSlowRunUs = 20'000;
constexpr qint64 kWindowUs = 1'000'000;
constexpr qint64 kStrikeKeepUs = 600'000'000;

// Plugin, button and copied text are taken by value, so the coroutine owns them while it is
// suspended; the host is a bare pointer and must outlive the run. Whatever is thrown ends here as
// a report, not in the caller.
QCoro::Task<void> runButton(std::shared_ptr<PackPlugin> plugin, PackAction button, PluginHost *host, qint64 thread,
                            QString copied)
{
    try {
        GatedHost gated(host, plugin, thread);
        if (button.verb == u"say") {
            gated.say(button.text);
        } else if (button.verb == u"copy") {
            gated.copy(copied, button.say.value_or(QStringLiteral("Copied")));
        } else if (button.verb == u"write") {
            gated.write(button.text);
        } else if (button.verb == u"markread") {
            auto marking = gated.markRead(thread);
            co_await std::move(marking);
        } else if (button.verb == u"move") {
            // An empty target stands for the main list, given both for "main" and for a button
            // without a target.
            std::optional<QString> to;
            if (button.to && *button.to != u"main")
                to = KitIds::sectionIdOf(plugin->pack().id, *button.to);
            gated.move(thread, to);
        } else if (button.verb == u"link") {
            auto opening = gated.openLink(button.url.value_or(QString()));
            co_await std::move(opening);
        }
    } catch (const std::exception &e) {
        plugin->reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        plugin->reportError(QStringLiteral("unknown error"));
    }
}

} // namespace

// Works out once what the calls for each message need: ids, full tag names, slots and setting
// rows. The callbacks stored here hold a bare "this", so they may not be called after the plugin
// is gone.
PackPlugin::PackPlugin(std::shared_ptr<const PluginPack> pack, PackPluginDeps deps)
    : _pack(std::move(pack)), _deps(std::move(deps))
{
    const PluginPack &p = *_pack;
    _registryId = p.registryId();
    if (!_deps.index)
        _deps.index = std::make_shared<PackTagIndex>();
    _index = _deps.index;
    _firstPhrase = _index->add(p);
    for (const PackTagRule &r : p.tagRules) {
        // Must come to as many phrases as the index numbered in add(), since the destructor hands
        // this count back to remove().
        _phraseCount += int(r.any.size() + r.all.size() + r.none.size());
        // A rule gives nothing unless one of its own phrases hits.
        const bool needsHit = (r.hadAny && !r.wordsFrom && r.atLeast > 0) || !r.all.isEmpty();
        _needsHit = _needsHit && needsHit;
    }
    for (const PackSetting &s : p.settings) {
        if (!s.key.isEmpty())
            _settingsByKey.insert(s.key, s);
    }
    for (const PackAction &a : p.buttons)
        _actionsById.insert(a.id, a);
    for (const PackTagRule &r : p.tagRules)
        _fullTagNames.insert(r.tag, KitIds::tagNameOf(p.id, r.tag));
    for (const PackSection &s : p.sections) {
        // Only tabs are noted, not filters: GatedHost::move() accepts no other section as a
        // target.
        if (s.kind == u"tab")
            _ownTabs << KitIds::sectionIdOf(p.id, s.key);
    }
    _tuned << [this](const MessageFacts &f, const PluginPrefs &prefs) { return classify(f, prefs); };
    for (const PackSection &s : p.sections)
        _sections << listSection(s);
    QSet<QString> named;
    for (const PackAction &a : p.buttons) {
        for (const QString &s : a.slotNames)
            named << s;
    }
    // A slot is filled only if some button names it. Here the section is known and passed on, so a
    // button may depend on it.
    for (const char *slot : {"list.conversation.menu", "conversation.header"}) {
        const QString name = QString::fromLatin1(slot);
        if (named.contains(name)) {
            _slots << SlotFill::fill(name, [this, name](const ConversationPlace &place, const PluginPrefs &prefs) {
                return offered(name, place.facts, place.tags, prefs, Known{true, place.sectionId});
            });
        }
    }
    if (named.contains(QStringLiteral("conversation.message.menu"))) {
        // A message's menu knows no section, so holds() turns down any button here whose condition
        // names one.
        _slots << SlotFill::fillMessage(QStringLiteral("conversation.message.menu"),
                                        [this](const MessagePlace &place, const PluginPrefs &prefs) {
                                            return offered(QStringLiteral("conversation.message.menu"), place.facts,
                                                           place.tags, prefs, Known{});
                                        });
    }
    if (!p.incoming.isEmpty()) {
        _incoming << [this](const MessageFacts &f, const TagSet &tags, const std::optional<QString> &section,
                            const PluginPrefs &prefs) { return incomingRule(f, tags, section, prefs); };
    }
    for (const PackSetting &s : p.settings) {
        PluginSetting row;
        row.label = s.label;
        row.hint = s.hint;
        if (s.type != u"heading")
            row.icon = s.icon;
        if (s.type == u"toggle") {
            row.key = s.key;
            row.defaultOn = s.defaultOn;
            // A toggle is ruled when an incoming rule names it. On a computer the note is then
            // added after the pack's own hint, or stands alone if there is none.
            bool ruled = false;
            for (const PackIncoming &in : p.incoming)
                ruled = ruled || in.setting == s.key;
            if (ruled && _deps.here == u"computer") {
                const QString note = QStringLiteral("Switch it on in Stelvane on your phone: it does nothing here.");
                row.hint = row.hint.isEmpty() ? note : row.hint + u' ' + note;
            }
        } else if (s.type == u"choice") {
            row.key = s.key;
            row.options = s.options;
            row.defaultOption = s.defaultOption;
        } else if (s.type == u"words") {
            row.key = s.key;
            row.placeholder = s.placeholder;
            row.words = true;
        } else if (s.type == u"heading") {
            row.heading = true;
        }
        _settings << row;
    }
    _adds = PackRules::packAdds(p, _deps.here);
    _reaches = PackRules::packReaches(p, _deps.here);
}

QString PackPlugin::toText() const
{
    return QStringLiteral("PackPlugin(") + id() + u' ' + _pack->version + QStringLiteral(", dev)");
}

void PackPlugin::reportError(const QString &error) const
{
    if (_deps.onError)
        _deps.onError(*this, error);
}

// The index is shared and outlives this plugin, so its phrases must be taken out or later texts
// would still be matched against them.
PackPlugin::~PackPlugin()
{
    _index->remove(_firstPhrase, _phraseCount);
}

// The steady clock does not jump when the wall clock is set, which the windows and strikes rely
// on.
qint64 PackPlugin::nowMicros() const
{
    if (_deps.nowMicros)
        return _deps.nowMicros();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// With no callback for contacts, they count as unreadable. The same holds in mayAct(), which also
// hands on the detector for sign-in codes.
bool PackPlugin::sees(const MessageFacts &f) const
{
    return PackRules::packSees(f, _deps.contactsReadable && _deps.contactsReadable());
}

bool PackPlugin::mayAct(const MessageFacts &f) const
{
    return PackRules::packMayAct(f, _deps.contactsReadable && _deps.contactsReadable(), _deps.signInCode);
}

ListSection PackPlugin::listSection(const PackSection &s)
{
    const PluginPack &p = *_pack;
    ListSection l;
    l.key = KitIds::sectionIdOf(p.id, s.key);
    l.label = s.label;
    l.icon = s.icon;
    // Asked of every conversation of the list by every section: the claim
    // first, which most conversations fail (by tags alone on the tags' full
    // names), then what the pack may act on.
    const bool byTags = s.takes.from.isEmpty() && s.takes.untagged.isEmpty() && !s.takes.setting;
    // The full names are made once here, not anew for every conversation asked about.
    QStringList fullTags;
    for (const QString &t : s.takes.tagged)
        fullTags << KitIds::tagNameOf(p.id, t);
    l.takes = [this, when = std::optional<PackWhen>(s.takes), byTags,
               fullTags](const MessageFacts &f, const TagSet &tags, const PluginPrefs &prefs) {
        // Read at each call, so a pause takes effect at once on sections already handed out.
        if (_paused || !_pack->may(PackPermission::sort))
            return false;
        if (byTags) {
            for (const QString &t : fullTags) {
                if (!tags.has(t))
                    return false;
            }
            return mayAct(f);
        }
        return holds(when, f, prefs, [&](const QString &t) { return hasTag(tags, t); }, Known{}) && mayAct(f);
    };
    l.leavesMain = s.leavesMain;
    if (s.row) {
        l.row = [this, s](const MessageFacts &f, const TagSet &tags, const PluginPrefs &prefs) {
            return row(s, f, tags, prefs);
        };
    }
    l.filterKind = s.kind == u"filter";
    return l;
}

// The table holds only tags some rule gives; for any other the full name is built on the spot.
bool PackPlugin::hasTag(const TagSet &tags, const QString &tag) const
{
    const auto it = _fullTagNames.constFind(tag);
    return tags.has(it != _fullTagNames.cend() ? *it : KitIds::tagNameOf(_pack->id, tag));
}

// A toggle without a value asks whether it is on; with one, "on" wants it on and anything else
// wants it off. A choice needs a value and uses its default while nothing is stored. An unknown
// key or another type never holds.
bool PackPlugin::settingHolds(const QString &key, const std::optional<QString> &value, const PluginPrefs &prefs) const
{
    const auto it = _settingsByKey.constFind(key);
    if (it == _settingsByKey.cend())
        return false;
    if (it->type == u"toggle") {
        const bool state = prefs.flag(key, it->defaultOn);
        return value ? state == (*value == u"on") : state;
    }
    if (it->type == u"choice")
        return value && prefs.get(key).value_or(it->defaultOption) == *value;
    return false;
}

// Every part given must hold, and no condition at all holds. One sender from the list is enough,
// but all "tagged" must be there and no "untagged". The callback decides which tags count:
// tagPass() asks those given so far, the others the finished set.
bool PackPlugin::holds(const std::optional<PackWhen> &when, const MessageFacts &facts, const PluginPrefs &prefs,
                       const std::function<bool(const QString &)> &tagged, const Known &known) const
{
    if (!when)
        return true;
    if (!when->from.isEmpty()) {
        bool found = false;
        for (const QString &s : facts.senders) {
            const QString f = stelvane::plugin_kit::packSenderOf(s);
            found = found || (!f.isEmpty() && when->from.contains(f));
        }
        if (!found)
            return false;
    }
    for (const QString &t : when->tagged) {
        if (!tagged(t))
            return false;
    }
    for (const QString &t : when->untagged) {
        if (tagged(t))
            return false;
    }
    if (when->setting && !settingHolds(*when->setting, when->is, prefs))
        return false;
    if (!when->section)
        return true;
    if (!known.sectionKnown)
        return false;
    // An empty wanted section means the main list, so it equals a known place that has no section
    // id.
    const std::optional<QString> wanted =
        *when->section == u"main" ? std::nullopt : std::optional(KitIds::sectionIdOf(_pack->id, *when->section));
    return wanted == known.sectionId;
}

// Fills "{tag:name}" with that tag's detail; "{{" and "}}" give single braces. A missing tag or
// detail fails the whole text, so nothing half filled is shown.
std::optional<QString> PackPlugin::expand(const QString &tmpl, const TagSet &tags, int max, bool ellipsis) const
{
    QString out;
    for (qsizetype i = 0; i < tmpl.size();) {
        const QChar c = tmpl[i];
        // Doubled braces must be tested first, or "{{" would be read as the start of a tag.
        if ((c == u'{' || c == u'}') && i + 1 < tmpl.size() && tmpl[i + 1] == c) {
            out += c;
            i += 2;
        } else if (c == u'{') {
            const qsizetype close = tmpl.indexOf(u'}', i + 1);
            if (close < 0 || !tmpl.mid(i + 1).startsWith(QStringLiteral("tag:")))
                return std::nullopt;
            // Five characters, "{tag:", are skipped: in "{tag:code}" the closing brace is at 9, so
            // 9 - 0 - 5 = 4 characters from 5 on give "code".
            const QString name = tmpl.mid(i + 5, close - i - 5);
            const auto detail = tags.detail(KitIds::tagNameOf(_pack->id, name));
            if (!tags.has(KitIds::tagNameOf(_pack->id, name)) || !detail)
                return std::nullopt;
            out += *detail;
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return cutText(out, max, ellipsis);
}

// Each part is filled on its own, so one that fails leaves the others standing. Only when all are
// missing is there no look at all.
std::optional<RowLook> PackPlugin::row(const PackSection &section, const MessageFacts &facts, const TagSet &tags,
                                       const PluginPrefs &prefs) const
{
    if (_paused || !mayAct(facts) || !_pack->may(PackPermission::sort) || !section.row)
        return std::nullopt;
    const PackRow &r = *section.row;
    RowLook look;
    if (r.value)
        look.value = expand(*r.value, tags, 24, true);
    if (r.caption)
        look.caption = expand(*r.caption, tags, 60, true);
    if (r.faceName && r.faceColour)
        look.face = RowFace{*r.faceName, *r.faceColour, {}};
    // A row's buttons are judged as standing in this section, whatever other section might hold
    // the conversation.
    const Known known{true, KitIds::sectionIdOf(_pack->id, section.key)};
    const auto buttonOf = [&](const std::optional<QString> &id) -> std::optional<PluginAction> {
        if (!id || !_actionsById.contains(*id))
            return std::nullopt;
        return action(_actionsById.value(*id), facts, tags, prefs, known);
    };
    look.end = buttonOf(r.end);
    look.word = buttonOf(r.word);
    look.tap = buttonOf(r.tap);
    if (!look.value && !look.caption && !look.face && !look.end && !look.word && !look.tap)
        return std::nullopt;
    return look;
}

// Asks sees() and not mayAct(), unlike row() and incomingRule(): here the user presses the button
// himself.
QList<PluginAction> PackPlugin::offered(const QString &slot, const MessageFacts &facts, const TagSet &tags,
                                        const PluginPrefs &prefs, const Known &known) const
{
    QList<PluginAction> out;
    if (_paused || !sees(facts))
        return out;
    for (const PackAction &b : _pack->buttons) {
        if (!b.slotNames.contains(slot))
            continue;
        if (auto a = action(b, facts, tags, prefs, known))
            out << *a;
    }
    return out;
}

// The text to copy is filled in now, from the tags at hand, and not at the press. If it cannot be
// filled, the button is not offered.
std::optional<PluginAction> PackPlugin::action(const PackAction &button, const MessageFacts &facts, const TagSet &tags,
                                               const PluginPrefs &prefs, const Known &known) const
{
    if (!holds(button.when, facts, prefs, [&](const QString &t) { return hasTag(tags, t); },
               known))
        return std::nullopt;
    QString copied;
    if (button.verb == u"copy") {
        const auto text = expand(button.text, tags, 200, false);
        if (!text)
            return std::nullopt;
        copied = *text;
    }
    // The action may outlive the plugin, so it holds it weakly. A press after that gets a task
    // that does nothing; otherwise the locked pointer keeps the plugin alive until the run ends.
    const std::weak_ptr<const PackPlugin> weak = weak_from_this();
    const qint64 thread = facts.thread;
    PluginAction a;
    a.label = button.label;
    a.icon = button.icon;
    // This lambda is no coroutine itself: it hands copies to runButton(), whose frame owns them,
    // so the action may be destroyed while the run is suspended.
    a.run = [weak, button, thread, copied](PluginHost *host) -> QCoro::Task<void> {
        auto self = std::const_pointer_cast<PackPlugin>(weak.lock());
        if (!self) {
            auto none = []() -> QCoro::Task<void> { co_return; };
            return none();
        }
        return runButton(self, button, host, thread, copied);
    };
    return a;
}

// Gathers the verbs of all rules that hold into a set, so each action comes at most once and
// marking read stands before muting, whatever the order of the rules.
QList<IncomingAction> PackPlugin::incomingRule(const MessageFacts &facts, const TagSet &tags,
                                               const std::optional<QString> &sectionId, const PluginPrefs &prefs) const
{
    QList<IncomingAction> out;
    if (_paused || !mayAct(facts))
        return out;
    QSet<QString> verbs;
    for (const PackIncoming &in : _pack->incoming) {
        // The stored value must be "on"; a toggle never touched does not fall back to its default
        // here.
        if (sectionId != KitIds::sectionIdOf(_pack->id, in.in) || prefs.get(in.setting) != QStringLiteral("on"))
            continue;
        if (!holds(in.when, facts, prefs, [&](const QString &t) { return hasTag(tags, t); },
                   Known{}))
            continue;
        for (const QString &v : in.verbs)
            verbs << v;
    }
    // Checked again here, whatever the checker let through.
    if (verbs.contains(QStringLiteral("markread")) && _pack->may(PackPermission::markRead))
        out << IncomingAction::MarkRead;
    if (verbs.contains(QStringLiteral("mute")) && _pack->may(PackPermission::mute))
        out << IncomingAction::MuteNotification;
    return out;
}

QList<Tag> PackPlugin::classify(const MessageFacts &facts, const PluginPrefs &prefs)
{
    if (_paused || !sees(facts) || !passNeeded(facts))
        return {};
    return pass(facts, prefs);
}

// Gives false both when the text may not be read and when the index shows that no rule could tag
// it. The second case spares the search but still counts as a run.
bool PackPlugin::passNeeded(const MessageFacts &facts)
{
    if (_paused || (facts.phoneText && !(_deps.contactsReadable && _deps.contactsReadable())))
        return false;
    _index->ready(facts.text); // made once for every pack of the index
    if (_needsHit && !_index->anyMayHit(_firstPhrase, _phraseCount)) {
        // No phrase of the pack could hit, and every rule needs one: an empty
        // pass, counted as taking no time at the text's time.
        if (_warm)
            count(_index->textTime([this] { return nowMicros(); }), 0);
        _warm = true;
        return false;
    }
    return true;
}

// Expects passNeeded() to have said yes. The clock starts after the text is ready, so the
// preparation shared by all packs is not charged to this one.
QList<Tag> PackPlugin::pass(const MessageFacts &facts, const PluginPrefs &prefs)
{
    const PreparedText &prepared = _index->ready(facts.text);
    const qint64 start = nowMicros();
    const auto tags = tagPass(prepared, facts, prefs, _index.get());
    const qint64 time = nowMicros() - start;
    if (_warm) {
        count(start, time);
        // A slow pass is run a second time, and only two slow ones in a row bring a strike here:
        // 25 ms and then 3 ms do not. Both times still go into the window.
        if (time >= kSlowRunUs && !_paused) {
            const qint64 again = nowMicros();
            tagPass(prepared, facts, prefs, _index.get());
            const qint64 againTime = nowMicros() - again;
            count(again, againTime);
            if (againTime >= kSlowRunUs)
                strike(start);
        }
    }
    _warm = true;
    // The counting above may have paused the plugin; the tags just found are then dropped too.
    if (_paused)
        return {};
    QList<Tag> out;
    out.reserve(tags.size());
    for (const auto &[name, detail] : tags)
        out << Tag{_fullTagNames.value(name), detail};
    return out;
}

// Takes the detail from the first phrase that hits, else the rule's fixed one. hitAt() searches on
// demand, so phrases that the test of "any" left out may be searched here. A blank detail becomes
// none.
std::optional<QString> PackPlugin::ruleDetail(const PackTagRule &rule, qsizetype phrases,
                                              const std::function<const std::optional<PhraseHit> &(qsizetype)> &hitAt,
                                              const std::function<bool(qsizetype)> &hasToken)
{
    std::optional<QString> detail = rule.detail;
    if (rule.detailFrom) {
        for (qsizetype i = 0; i < phrases; ++i) {
            // Asked before the search: a phrase without a token could give no detail, so its
            // search is spared.
            if (*rule.detailFrom == u"token" && !hasToken(i))
                continue;
            if (const auto &h = hitAt(i)) {
                detail = *rule.detailFrom == u"token" ? h->token : std::optional(h->whole);
                break;
            }
        }
    }
    if (detail) {
        detail = detail->trimmed();
        if (detail->isEmpty())
            detail.reset();
        else
            detail = cutText(*detail, 200);
    }
    return detail;
}

// Rules run in the pack's order, and a condition on tags sees only those given by earlier rules,
// so the order of the rules is part of their meaning.
QList<std::pair<QString, std::optional<QString>>> PackPlugin::tagPass(const PreparedText &text,
                                                                      const MessageFacts &facts,
                                                                      const PluginPrefs &prefs,
                                                                      const PackTagIndex *index)
{
    QList<std::pair<QString, std::optional<QString>>> given;
    const auto has = [&](const QString &t) {
        for (const auto &g : given) {
            if (g.first == t)
                return true;
        }
        return false;
    };
    int number = _firstPhrase; // the index's number of the rule's first "any" phrase
    for (const PackTagRule &rule : _pack->tagRules) {
        const int anyFirst = number;
        const int allFirst = anyFirst + int(rule.any.size());
        const int noneFirst = allFirst + int(rule.all.size());
        // Must move on before any "continue", or every later rule would read the marks of the
        // wrong phrases. The order any, all, none is that of PackTagIndex::add().
        number = noneFirst + int(rule.none.size());
        // A phrase the index rules out is no hit, unsearched.
        const auto may = [index](int n) { return !index || index->mayHit(n); };
        if (!holds(rule.when, facts, prefs, has, Known{}))
            continue;
        // Points into the cache, which a later rule's call may change, so it is used within this
        // rule only.
        const QList<Phrase> *own = rule.wordsFrom ? &wordsOfCached(*rule.wordsFrom, prefs) : nullptr;
        QVarLengthArray<const Phrase *, 64> phrases;
        for (const Phrase &p : rule.any)
            phrases.append(&p);
        if (own) {
            for (const Phrase &p : *own)
                phrases.append(&p);
        }
        // Each phrase is searched at most once a rule, and only when needed.
        QVarLengthArray<std::optional<PhraseHit>, 64> hits(phrases.size());
        QVarLengthArray<bool, 64> searched(phrases.size(), false);
        const auto hitAt = [&](qsizetype i) -> const std::optional<PhraseHit> & {
            if (!searched[i]) {
                searched[i] = true;
                // The user's own words come after the static phrases and have no number in the
                // index, so they are always searched.
                if (i >= rule.any.size() || may(anyFirst + int(i)))
                    hits[i] = phrases[i]->find(text);
            }
            return hits[i];
        };
        if (rule.hadAny || rule.wordsFrom) {
            int found = 0;
            // Stops as soon as enough are found: with atLeast 2, a third phrase is not searched
            // after two hits. An empty list of own words finds nothing and so gives no tag when
            // atLeast is 1 or more.
            for (qsizetype i = 0; i < phrases.size() && found < rule.atLeast; ++i)
                found += hitAt(i) ? 1 : 0;
            if (found < rule.atLeast)
                continue;
        }
        bool ok = true;
        for (qsizetype i = 0; ok && i < rule.all.size(); ++i)
            ok = may(allFirst + int(i)) && rule.all[i].matches(text);
        // A phrase the index rules out is surely absent, which is what "none" asks for, so it
        // passes unsearched.
        for (qsizetype i = 0; ok && i < rule.none.size(); ++i)
            ok = !(may(noneFirst + int(i)) && rule.none[i].matches(text));
        if (!ok)
            continue;
        const std::optional<QString> detail =
            ruleDetail(rule, phrases.size(), hitAt, [&](qsizetype i) { return phrases[i]->hasToken(); });
        bool written = false;
        // A tag is given once. The first detail stays, and a later rule for the same tag may only
        // fill in a missing one.
        for (auto &g : given) {
            if (g.first == rule.tag) {
                if (!g.second && detail)
                    g.second = detail;
                written = true;
            }
        }
        if (!written)
            given << std::pair{rule.tag, detail};
    }
    return given;
}

QList<Phrase> PackPlugin::wordsOf(const QString &key, const PluginPrefs &prefs)
{
    return wordsOfCached(key, prefs);
}

// Compiled phrases are kept for each setting with the text they came from, and made anew when that
// text differs. At most 50 words of 60 characters each are taken.
const QList<Phrase> &PackPlugin::wordsOfCached(const QString &key, const PluginPrefs &prefs)
{
    const QString stored = prefs.get(key).value_or(QString());
    const auto it = _wordsCache.constFind(key);
    if (it != _wordsCache.cend() && it->first == stored)
        return it->second;
    QList<Phrase> phrases;
    const QStringList words = stelvane::plugin_kit::wordsOfText(stored).mid(0, 50);
    for (const QString &w : words) {
        QString cut = cutText(w, 60).trimmed();
        // Doubled so that the user's braces are taken as characters and not as pack syntax. Done
        // after the cut, so the added braces do not use up the 60.
        cut.replace(QStringLiteral("{"), QStringLiteral("{{"));
        cut.replace(QStringLiteral("}"), QStringLiteral("}}"));
        try {
            phrases << Phrase::compile(cut);
        } catch (const PhraseError &e) {
            Q_UNUSED(e); // a word that is no phrase is left out; the others still count
        }
    }
    return _wordsCache.insert(key, {stored, phrases})->second;
}

// Sums the runs of a window that opens with the first run after the last window ended. It strikes
// at most once a window, when the sum passes 100 ms and the average is at least 1 ms, or the sum
// passes 500 ms. So 110 runs of 1 ms strike, while 150 runs of 0.8 ms, 120 ms in all, do not.
void PackPlugin::count(qint64 start, qint64 time)
{
    if (!_windowStart || start - *_windowStart >= kWindowUs) {
        _windowStart = start;
        _windowTime = 0;
        _windowCount = 0;
        _windowStruck = false;
    }
    _windowTime += time;
    ++_windowCount;
    if (!_windowStruck && _windowTime > 100'000 && (_windowTime >= qint64(_windowCount) * 1000 || _windowTime > 500'000)) {
        _windowStruck = true;
        strike(start);
    }
}

// Five strikes within ten minutes pause the plugin; older ones are dropped first. Nothing in these
// methods lifts the pause again.
void PackPlugin::strike(qint64 at)
{
    _strikes << at;
    _strikes.removeIf([at](qint64 s) { return at - s >= kStrikeKeepUs; });
    if (_strikes.size() >= 5)
        _paused = true;
}

// Reports and returns without throwing, so the button's run ends as usual.
void GatedHost::refuse(const QString &what) const
{
    _plugin->reportError(what + QStringLiteral(" refused for ") + _plugin->id());
}

// At least 1.5 seconds must lie between two notes. The time is kept on the plugin because each
// press makes a new GatedHost; a refused note does not move it.
void GatedHost::say(const QString &text)
{
    const qint64 now = _plugin->nowMicros() / 1000;
    if (_plugin->lastSayAt && now - *_plugin->lastSayAt < 1500) {
        refuse(QStringLiteral("say"));
        return;
    }
    _plugin->lastSayAt = now;
    _host->say(cutText(text, 80));
}

void GatedHost::copy(const QString &text, const QString &toast)
{
    const qint64 now = _plugin->nowMicros() / 1000;
    auto &copies = _plugin->copiesAt;
    // Times a minute old or more leave from the front, so the limit is ten copies in any 60
    // seconds and not per clock minute.
    while (!copies.empty() && now - copies.front() >= 60'000)
        copies.pop_front();
    if (!may(PackPermission::copy) || copies.size() >= 10) {
        refuse(QStringLiteral("copy"));
        return;
    }
    copies.push_back(now);
    _host->copy(cutText(text, 200), cutText(toast, 80));
}

void GatedHost::write(const QString &text)
{
    if (!may(PackPermission::write)) {
        refuse(QStringLiteral("write"));
        return;
    }
    _host->write(cutText(text, 300));
}

// Only the conversation the button was pressed in may be marked, even with the permission.
QCoro::Task<void> GatedHost::markRead(qint64 thread)
{
    if (!may(PackPermission::markRead) || thread != _thread) {
        refuse(QStringLiteral("markread"));
        co_return;
    }
    auto marking = _host->markRead(thread);
    co_await std::move(marking);
}

void GatedHost::move(qint64 thread, std::optional<QString> sectionId)
{
    // The target must be empty or one of the pack's own tabs; another plugin's section or a filter
    // is refused.
    if (!may(PackPermission::move) || thread != _thread || (sectionId && !_plugin->ownTabs().contains(*sectionId))) {
        refuse(QStringLiteral("move"));
        return;
    }
    _host->move(thread, sectionId);
}

// Refused whatever the pack's permissions are, as is present() below.
QCoro::Task<void> GatedHost::deleteThread(qint64)
{
    refuse(QStringLiteral("deleteThread"));
    co_return;
}

void GatedHost::present(std::function<void()>)
{
    refuse(QStringLiteral("present"));
}

// Of the pack's links only the first may be opened, and the address must equal it character for
// character.
QCoro::Task<void> GatedHost::openLink(QString url)
{
    const PluginPack &pack = _plugin->pack();
    if (!may(PackPermission::links) || pack.links.isEmpty() || url != pack.links.front()) {
        refuse(QStringLiteral("link"));
        co_return;
    }
    auto opening = _host->openLink(url);
    co_await std::move(opening);
}

QCoro::Task<void> GatedHost::reload()
{
    auto reloading = _host->reload();
    co_await std::move(reloading);
}

} // namespace quorvel
