/*
 * Sorts phone conversations and chats into the sections plug-ins claim, decides which rows a tab
 * shows, and gives plug-ins a host that reaches the screen, the phone and the settings. bind()
 * comes first: until it has made the store, sort() gives an empty result and the menus and header
 * actions are empty. sort() replaces one shared result, which groups(), pick(), tabName() and the
 * counts read, so they answer as of the last sort. told() and settle() put their phone work in one
 * queue that runs a step at a time, and mutes are noted in the store so that a later sort can lift
 * them.
 */
#include "quorvel_screens/plugins/list_plugins.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/plugins/app_store.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include "stelvane_base/signal_wait.h"

namespace quorvel {

namespace {

// Comma-separated entries of the form thread:plugin:section, written by told() and taken out again
// by settle().
const QString kMuted = QStringLiteral("plugins_muted");
// Comma-separated entries of the form thread:section, written by fileThread().
const QString kFiled = QStringLiteral("plugins_filed");

// Depends on the order of the calls, so the same values mixed in another order give, in practice,
// another result. sort() relies on that to notice chats that changed places.
size_t mixHash(size_t seed, size_t v)
{
    return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

} // namespace

// ListHost

ListHost::ListHost(ListPlugins *list, std::shared_ptr<QuorvelPlugin> plugin, QWidget *context)
    : _list(list), _plugin(std::move(plugin)), _context(context)
{
}

// A host can outlive its list, since plug-ins' actions run asynchronously. The list is guarded,
// and this call does nothing once it is gone or the screen gave no such hook.
void ListHost::say(const QString &text)
{
    if (_list && _list->hooks().say)
        _list->hooks().say(text);
}

void ListHost::copy(const QString &text, const QString &toast)
{
    if (_list && _list->hooks().copy)
        _list->hooks().copy(text, toast);
}

void ListHost::write(const QString &text)
{
    if (_list && _list->hooks().write)
        _list->hooks().write(text);
}

QCoro::Task<void> ListHost::markRead(qint64 thread)
{
    if (!_list || !_list->phone())
        co_return;
    // The host itself may be destroyed during the wait, so what follows the await reads this local
    // guard and no member.
    QPointer<ListPlugins> list = _list;
    auto t = list->phone()->markRead(thread);
    co_await std::move(t);
    if (list && !list->disposed() && list->phone())
        list->phone()->reload();
}

qint64 ListChat::threadOf(const QString &key)
{
    // FNV-1a over the key's UTF-16 units, folded into 62 bits.
    quint64 h = 14695981039346656037ULL;
    for (const QChar ch : key) {
        h ^= ch.unicode();
        h *= 1099511628211ULL;
    }
    // Dropping two bits leaves at most 2^62 - 1, so the result runs from -1 down to -2^62 and is
    // always negative. A hash of 7 becomes 1 and then -2. That keeps chats apart from threads
    // numbered from zero up.
    return -qint64(h >> 2) - 1;
}

// Replaces the thread's entry and puts the new one last: "5:work,7:bank" with thread 5 and "home"
// becomes "7:bank,5:home". With no section the entry is still written, as "5:".
void fileThread(PluginStore *store, qint64 thread, const std::optional<QString> &sectionId)
{
    if (!store)
        return;
    QStringList kept;
    // The colon belongs to the prefix, so that thread 5 doesn't also match the entries of thread
    // 57.
    const QString prefix = QString::number(thread) + u':';
    for (const QString &e : store->read(kFiled).value_or(QString()).split(u',', Qt::SkipEmptyParts)) {
        if (!e.startsWith(prefix))
            kept << e;
    }
    kept << prefix + sectionId.value_or(QString());
    store->write(kFiled, kept.join(u','));
}

SmsListPhone::SmsListPhone(QPointer<Sms> phone, std::function<void()> reload) : _phone(phone), _reload(std::move(reload)) {}

bool SmsListPhone::ownChannel() const { return _phone && _phone->can(); }

QCoro::Task<void> SmsListPhone::threadFlag(QString name, qint64 thread, bool on)
{
    // Throws where markRead() below returns quietly: settle() must see that an unmute failed, or
    // it would strike the thread from the record while the phone still has it muted.
    if (!_phone)
        throw std::runtime_error("no phone link");
    auto t = _phone->threadFlag(std::move(name), thread, on);
    co_await std::move(t);
}

QCoro::Task<void> SmsListPhone::deleteThread(qint64 thread)
{
    // A deletion that can't be done is reported as an exception, so the caller doesn't take the
    // thread for deleted.
    if (!_phone)
        throw std::runtime_error("no phone link");
    auto t = _phone->deleteThreads({thread});
    co_await std::move(t);
}

QCoro::Task<void> SmsListPhone::markRead(qint64 thread)
{
    // Without a phone this ends as if done, so callers can't tell that nothing was marked.
    if (!_phone)
        co_return;
    auto t = _phone->markRead(thread);
    co_await std::move(t);
}

QCoro::Task<void> SmsListPhone::cancelNotification(qint64 thread)
{
    if (!_phone)
        co_return;
    auto t = _phone->cancelNotification(thread);
    co_await std::move(t);
}

void SmsListPhone::reload()
{
    if (_reload)
        _reload();
}

// Changes the stored filing and nothing on the phone; it doesn't start a new sort either.
void ListHost::move(qint64 thread, std::optional<QString> sectionId)
{
    if (!_list || !_list->store() || _list->disposed())
        return;
    fileThread(_list->store(), thread, sectionId);
}

QCoro::Task<void> ListHost::deleteThread(qint64 thread)
{
    if (!_list || !_list->phone())
        co_return;
    auto t = _list->phone()->deleteThread(thread);
    co_await std::move(t);
}

void ListHost::present(std::function<void()> sheet)
{
    if (_list && _list->hooks().present)
        _list->hooks().present(std::move(sheet));
}

QCoro::Task<void> ListHost::openLink(QString url)
{
    if (!_list || !_list->hooks().openLink)
        co_return;
    auto t = _list->hooks().openLink(std::move(url));
    co_await std::move(t);
}

QCoro::Task<void> ListHost::reload()
{
    if (_list && !_list->disposed() && _list->phone())
        _list->phone()->reload();
    co_return;
}

PluginPrefs ListHost::prefs()
{
    // Once the list is gone there is no store to read from, but callers still get a PluginPrefs
    // object, made without one.
    if (!_list)
        return PluginPrefs(nullptr, _plugin->id(), false);
    return _list->registry()->prefsOf(*_plugin, _list->store());
}

// ListPlugins

ListPlugins::ListPlugins(PluginRegistry *registry, ListPhone *phone, ListScreenHooks hooks, QObject *parent)
    : QObject(parent), _registry(registry), _phone(phone), _hooks(std::move(hooks)),
      _tags(new TagStore(
          registry, [this](const MessageFacts &facts, const TagSet &tags) { told(facts, tags); }, this)),
      _sorted(std::make_shared<Sorted>())
{
}

ListPlugins::~ListPlugins() = default;

// With no plug-ins or no settings the store stays null, and that null is what the other methods
// test to stay idle.
void ListPlugins::bind(AppState *settings)
{
    if (!_registry || _registry->plugins().isEmpty() || !settings)
        return;
    _settings = settings;
    // The store has to exist before the tag store is bound, since that gets a plain pointer to it.
    // This object goes on owning it.
    _store = std::make_unique<AppStore>(settings);
    // Texts that were there before are not "coming in".
    _boundAt = stelvane::Clock::instance().nowMs();
    _tags->bind(_store.get());
}

// Ends the work before the object is destroyed. Queued steps that are still waiting see the flag
// when they resume and leave the record alone.
void ListPlugins::dispose()
{
    _disposed = true;
    _tags->dispose();
}

void ListPlugins::take(const QList<Conversation> &conversations)
{
    if (_store && !_disposed)
        _tags->take(conversations);
}

// Returns early when nothing changes, because each step of the generation makes the next sort() do
// its full work.
void ListPlugins::setCodeWaiting(qint64 thread, bool waiting)
{
    if (waiting == _codeWaiting.contains(thread))
        return;
    if (waiting)
        _codeWaiting << thread;
    else
        _codeWaiting.remove(thread);
    ++_codeGeneration;
}

void ListPlugins::setCodePending(qint64 thread, bool pending)
{
    if (pending == _codePending.contains(thread))
        return;
    if (pending)
        _codePending << thread;
    else
        _codePending.remove(thread);
    ++_codeGeneration;
}

// A read conversation is never marked, even when its thread is still in one of the two sets.
bool ListPlugins::codeMarked(qint64 thread, bool unread) const
{
    return unread && (_codeWaiting.contains(thread) || _codePending.contains(thread));
}

// always is the gate and alwaysWhen an optional condition on top, asked anew each time through the
// registry with false passed along.
bool ListPlugins::alwaysNow(const PluginSection &s) const
{
    if (!s.section.always)
        return false;
    if (!s.section.alwaysWhen)
        return true;
    return _registry->ask(*s.plugin, false, [&] { return s.section.alwaysWhen(); });
}

// Returns a reference into the cache, so it has to be used before the next call, which may insert.
// The stamp covers the switches and the text: a chat that merely turns read keeps its tags.
const TagSet &ListPlugins::chatTagsOf(const ListChat &c, const QString &switches,
                                      std::optional<PluginRegistry::Tagging> &tagging)
{
    // The stamp is the switch text, a NUL and the chat's text; compared in
    // place, made only for a chat classified anew.
    const auto sameStamp = [&switches](const QString &stamp, const QString &text) {
        // With switches "ab" and text "hi" the stamp is five units long, the NUL at index 2. The
        // length is compared first, which also keeps at(n) within the string.
        const qsizetype n = switches.size();
        return stamp.size() == n + 1 + text.size() && stamp.at(n) == QChar(0) && QStringView(stamp).left(n) == switches &&
               QStringView(stamp).mid(n + 1) == text;
    };
    auto cached = _chatTags.find(c.key);
    if (cached == _chatTags.end() || !sameStamp(cached->first, c.facts.text)) {
        if (!tagging)
            tagging = _registry->tagging(_store.get());
        cached = _chatTags.insert(c.key, {switches + QChar(0) + c.facts.text, tagging->classify(c.facts)});
    }
    return cached->second;
}

// Returns the previous result when nothing it depends on has changed. Otherwise it sorts the
// phone's conversations, settles old mutes, sorts the chats and then picks the sections to show.
// The result is a new object, so holders of an earlier one keep theirs unchanged.
std::shared_ptr<const Sorted> ListPlugins::sort(const Conversations &conversations, const QList<ListChat> &chats)
{
    if (!_store || !conversations) {
        _chatSections.clear();
        _sorted = std::make_shared<Sorted>();
        return _sorted;
    }
    // A fingerprint of the chats' keys, texts and flags, since the chat list comes by value and
    // has no address to compare. Dates are not part of it, so a change of date alone doesn't cause
    // a new sort.
    size_t print = 0;
    for (const ListChat &c : chats) {
        size_t h = qHash(c.key);
        h = mixHash(h, qHash(c.facts.text));
        h = mixHash(h, c.facts.unread ? 1 : 0);
        h = mixHash(h, c.facts.contact ? 1 : 0);
        // Three states are kept apart: 0 for unknown, 1 for incoming, 2 for outgoing.
        h = mixHash(h, c.facts.outgoing ? (*c.facts.outgoing ? 2 : 1) : 0);
        print = mixHash(print, h);
    }
    const int settingsGen = _settings ? _settings->pluginGeneration() : 0;
    // Five things must all be as they were: the list's address, the tags' version, the settings'
    // generation, the chats' fingerprint and the code marks' generation.
    if (conversations.get() == _lastList && _tags->version() == _lastTags && settingsGen == _lastSettings
        && print == _lastChats && _codeGeneration == _lastCodes)
        return _sorted;
    _lastList = conversations.get();
    // Holds on to the list whose address was just noted. If it were freed, a new list could get
    // the same address and be mistaken for it.
    _lastHeld = conversations;
    _lastTags = _tags->version();
    _lastSettings = settingsGen;
    _lastChats = print;

    const QList<PluginSection> sections = _registry->sections(_store.get());
    // The short way out needs an empty mute record too. With no sections left but mutes still
    // noted, the full pass has to run so that settle() can lift them.
    if (sections.isEmpty() && _store->read(kMuted).value_or(QString()).isEmpty()) {
        _lastCodes = _codeGeneration;
        _chatSections.clear();
        _sorted = std::make_shared<Sorted>();
        return _sorted;
    }
    auto out = std::make_shared<Sorted>();
    // Threads whose facts were available in this pass. settle() leaves the others alone, because a
    // missing section says nothing about a thread that wasn't looked at.
    QSet<qint64> judged;
    int unarchived = 0;
    for (const Conversation &c : *conversations) {
        if (c.archived)
            continue;
        ++unarchived;
        std::optional<MessageFacts> facts = _tags->facts(c.thread);
        if (!facts)
            continue;
        judged << c.thread;
        // Reading a conversation uses up its waiting code. remove() is true just when the thread
        // was in the set, so the generation moves once and not at every sort.
        if (!c.unread && _codeWaiting.remove(c.thread))
            ++_codeGeneration;
        if (codeMarked(c.thread, c.unread))
            facts = facts->withCodeWaiting();
        const TagSet tags = _tags->of(c.thread);
        const auto section = _registry->sectionOf(*facts, tags, _store.get(), sections);
        if (!section)
            continue;
        out->byThread.insert(c.thread, *section);
        out->counts[section->section.key] += 1;
        if (c.unread) {
            out->unreadKeys << section->section.key;
            out->unreadCounts[section->section.key] += 1;
        }
    }
    // Noted after the loop, because the loop itself may raise the generation; noted earlier, the
    // next call would sort again for nothing.
    _lastCodes = _codeGeneration;
    // Runs before the chats are sorted, since the mutes are compared with the phone's threads
    // alone.
    settle(out->byThread, judged);
    // Counted by subtraction, so conversations without facts fall among the others too: 10
    // unarchived with 6 claimed leave 4. Unclaimed chats are added below.
    out->others = unarchived - int(out->byThread.size());

    const QString switches = _registry->switches(*_store);
    _chatFacts.clear();
    QHash<QString, std::optional<PluginSection>> chatSections;
    chatSections.reserve(chats.size());
    std::optional<PluginRegistry::Tagging> tagging; // switches read once a sort, when a chat needs it
    for (const ListChat &c : chats) {
        // Keyed by the chat's thread number, while the sections and tags of chats are keyed by the
        // chat's key.
        _chatFacts.insert(c.facts.thread, c.facts);
        const TagSet &tags = chatTagsOf(c, switches, tagging);
        const auto section = _registry->sectionOf(c.facts, tags, _store.get(), sections);
        chatSections.insert(c.key, section);
        if (!section) {
            ++out->others;
            continue;
        }
        out->counts[section->section.key] += 1;
        if (c.facts.unread) {
            out->unreadKeys << section->section.key;
            out->unreadCounts[section->section.key] += 1;
        }
    }
    _chatSections = std::move(chatSections);
    // Goes through the registry's list and not the counts, so the sections keep the registry's
    // order. An empty one stays in when it is always shown.
    for (const PluginSection &s : sections) {
        if (out->counts.contains(s.section.key) || alwaysNow(s))
            out->shown << s;
    }
    _sorted = out;
    return _sorted;
}

// "42:bills:money" gives thread 42, plug-in "bills" and section "money". "42:bills:" counts as
// well, with an empty section, while "42:bills" or a thread that is no number is skipped.
QList<ListPlugins::Mute> ListPlugins::mutesOf(const QString &stored)
{
    QList<Mute> out;
    for (const QString &entry : stored.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u':');
        if (parts.size() != 3)
            continue;
        bool ok = false;
        const qint64 thread = parts[0].toLongLong(&ok);
        if (ok)
            out << Mute{thread, parts[1], parts[2]};
    }
    return out;
}

// Finds the mutes whose reason has ended and queues their release. A mute noted for section
// "money" is lifted when the thread now sorts elsewhere or nowhere, or when the plug-in that asked
// for it is off.
void ListPlugins::settle(const QMap<qint64, PluginSection> &byThread, const QSet<qint64> &judged)
{
    if (!_store || !_phone || !_phone->ownChannel())
        return;
    const QList<Mute> mutes = mutesOf(_store->read(kMuted).value_or(QString()));
    if (mutes.isEmpty())
        return;
    QSet<QString> on;
    for (const auto &p : _registry->plugins()) {
        if (_registry->isOn(*p, *_store))
            on << p->id();
    }
    QList<Mute> released;
    for (const Mute &m : mutes) {
        if (!judged.contains(m.thread))
            continue;
        const auto it = byThread.constFind(m.thread);
        // No section is written as an empty key, the same way told() records it, so a thread muted
        // without a section stays muted while it still has none.
        const QString now = it == byThread.cend() ? QString() : it->section.key;
        if (!on.contains(m.plugin) || now != m.section)
            released << m;
    }
    if (released.isEmpty())
        return;
    QPointer<ListPlugins> self(this);
    // The closure owns its copy of the released entries and a guard for the list, as it may run
    // long after this sort has returned.
    queue([self, released]() -> QCoro::Task<void> {
        // Each thread is unmuted first; only the entries whose unmute went
        // through leave the record, so a failed one is tried again later.
        QList<Mute> done;
        for (const Mute &m : released) {
            if (!self || !self->_phone)
                co_return;
            bool ok = true;
            try {
                auto t = self->_phone->threadFlag(QStringLiteral("muted"), m.thread, false);
                co_await std::move(t);
            } catch (const std::exception &e) {
                ok = false;
                stelvane::logCaught(u"plugin", QString::fromUtf8(e.what()));
            }
            if (ok)
                done << m;
        }
        if (!self || self->_disposed || !self->_store || done.isEmpty())
            co_return;
        QStringList kept;
        // The record is read again because it may have changed during the awaits. Entries that
        // can't be parsed are written back untouched.
        for (const QString &entry : self->_store->read(kMuted).value_or(QString()).split(u',', Qt::SkipEmptyParts)) {
            const QList<Mute> one = mutesOf(entry);
            if (one.size() == 1 && done.contains(one.front()))
                continue;
            kept << entry;
        }
        self->_store->write(kMuted, kept.join(u','));
        if (self->_phone)
            self->_phone->reload();
    });
}

// Acts on a newly arrived message for the plug-ins that asked to. The checks run from cheap to
// costly, and the registry is asked last.
void ListPlugins::told(const MessageFacts &facts, const TagSet &tags)
{
    if (!_store || _disposed || !_phone || !_phone->ownChannel())
        return;
    // An unknown direction counts as incoming here. A message dated exactly at the moment of
    // binding is still taken as an old one.
    if (!facts.unread || facts.outgoing.value_or(false) || facts.date <= _boundAt)
        return;
    const auto last = _toldDates.constFind(facts.thread);
    if (last != _toldDates.cend() && *last >= facts.date)
        return;
    // Noted before the plug-ins are asked, so a message that none of them wants isn't judged again
    // either. After date 100, another report of 100 or earlier stops above, and 101 goes through.
    _toldDates.insert(facts.thread, facts.date);
    const QList<BoundIncoming> wanted = _registry->incoming(facts, tags, _store.get());
    if (wanted.isEmpty())
        return;
    const std::optional<PluginSection> section = _registry->sectionOf(facts, tags, _store.get());
    const Mute entry{facts.thread, QString(), section ? section->section.key : QString()};
    QPointer<ListPlugins> self(this);
    const qint64 thread = facts.thread;
    // However many plug-ins ask for the same thing, it is queued once. For muting, the first one
    // in the registry's order is the one recorded.
    bool read = false, silenced = false;
    for (const BoundIncoming &b : wanted) {
        if (b.action == IncomingAction::MarkRead && !read) {
            read = true;
            queue([self, thread]() -> QCoro::Task<void> {
                if (!self || !self->_phone)
                    co_return;
                auto t = self->_phone->markRead(thread);
                co_await std::move(t);
            });
        } else if (b.action == IncomingAction::MuteNotification && !silenced) {
            silenced = true;
            // Just a built-in plug-in gets the lasting mute that goes on record. For others this
            // one notification is cancelled and there is nothing to release later.
            const bool builtIn = b.plugin->source() == PluginSource::builtIn;
            Mute mute = entry;
            mute.plugin = b.plugin->id();
            queue([self, thread, builtIn, mute]() -> QCoro::Task<void> {
                if (!self || !self->_phone)
                    co_return;
                if (!builtIn) {
                    auto t = self->_phone->cancelNotification(thread);
                    co_await std::move(t);
                    co_return;
                }
                // Recorded only once the phone muted it, so the release finds it.
                auto t = self->_phone->threadFlag(QStringLiteral("muted"), thread, true);
                co_await std::move(t);
                if (!self || self->_disposed || !self->_store)
                    co_return;
                const QString stored = self->_store->read(kMuted).value_or(QString());
                // An equal entry would change nothing, and settle() takes out all equal ones
                // together, so it isn't added twice.
                if (mutesOf(stored).contains(mute))
                    co_return;
                const QString line = QString::number(mute.thread) + u':' + mute.plugin + u':' + mute.section;
                self->_store->write(kMuted, stored.isEmpty() ? line : stored + u',' + line);
            });
        }
    }
}

// Steps run in the order they were queued, one at a time, so two steps never have a read and a
// write of the mute record interleaved. A running chain picks up the new step by itself.
void ListPlugins::queue(std::function<QCoro::Task<void>()> step)
{
    _steps << std::move(step);
    if (_chainRunning)
        return;
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    auto t = runChain();
    Q_UNUSED(t);
}

QCoro::Task<void> ListPlugins::runChain()
{
    QPointer<ListPlugins> self(this);
    // Set before the first step can suspend, so that a queue() call made in the meantime adds its
    // step and doesn't start a second chain.
    _chainRunning = true;
    while (self && !self->_steps.isEmpty()) {
        // The step is moved into this frame and stays there through the await. A coroutine lambda
        // reads its captures from the closure, which therefore has to outlive it.
        auto step = self->_steps.takeFirst();
        try {
            auto t = step();
            co_await std::move(t);
        } catch (const std::exception &e) {
            // A failed step is logged and the loop goes on, so one phone error doesn't hold up the
            // steps behind it.
            stelvane::logCaught(u"plugin", QString::fromUtf8(e.what()));
        }
    }
    if (self) {
        self->_chainRunning = false;
        Q_EMIT self->chainEnded();
    }
}

// Waits until the queue has run dry. The loop looks again after each signal, because a listener of
// the same signal may have queued more work and started a new chain.
QCoro::Task<void> ListPlugins::settled()
{
    QPointer<ListPlugins> self(this);
    while (self && self->_chainRunning)
        co_await stelvane::untilSignal(self.data(), &ListPlugins::chainEnded);
}

// Splits the unarchived conversations by the last sort. Groups follow the order of the shown
// sections, with the unclaimed ones last, and each keeps the order of the list passed in.
QList<ListGroup> ListPlugins::groups(const QList<Conversation> &conversations) const
{
    QMap<QString, QList<qint64>> bySection;
    QList<qint64> others;
    for (const Conversation &c : conversations) {
        if (c.archived)
            continue;
        const auto it = _sorted->byThread.constFind(c.thread);
        if (it == _sorted->byThread.cend())
            others << c.thread;
        else
            bySection[it->section.key] << c.thread;
    }
    QList<ListGroup> out;
    for (const PluginSection &s : _sorted->shown) {
        // A section that is shown although nothing is in it gets no group, as it would be a bare
        // heading.
        const auto it = bySection.constFind(s.section.key);
        if (it != bySection.cend())
            out << ListGroup{s.section.key, s.section.label, s.section.icon, *it};
    }
    if (!others.isEmpty())
        out << ListGroup{otherKey, QStringLiteral("Personal & other"), QStringLiteral("message-circle"), others};
    return out;
}

QString ListPlugins::tabName(const std::optional<QString> &tab) const
{
    if (!tab)
        return QStringLiteral("Messages");
    if (*tab == hiddenTab)
        return QStringLiteral("Hidden");
    for (const PluginSection &s : _sorted->shown) {
        if (s.section.key == *tab)
            return s.section.label;
    }
    // The selected section may have dropped out of the last sort; the main list's name stands in
    // then.
    return QStringLiteral("Messages");
}

// Sections that work as filter kinds, the ones hidden by default first; within each half the
// registry's order is kept.
QList<PluginSection> ListPlugins::kinds() const
{
    if (!_store)
        return {};
    QList<PluginSection> first, rest;
    for (const PluginSection &s : _registry->sections(_store.get())) {
        if (!s.section.filterKind)
            continue;
        (s.section.hiddenByDefault ? first : rest) << s;
    }
    return first + rest;
}

std::optional<SectionTabsModel> ListPlugins::tabs(const std::optional<QString> &selected,
                                                  const QList<ListTabExtra> &extras) const
{
    QList<PluginSection> tabs;
    // Without a store the registry isn't asked and the last sort has to do. With one, its current
    // sections are asked for, so an always-shown section can appear before the next sort.
    if (!_store) {
        for (const PluginSection &s : _sorted->shown) {
            if (!s.section.filterKind)
                tabs << s;
        }
    } else {
        QSet<QString> shown;
        for (const PluginSection &s : _sorted->shown)
            shown << s.section.key;
        for (const PluginSection &s : _registry->sections(_store.get())) {
            if (!s.section.filterKind && (alwaysNow(s) || shown.contains(s.section.key)))
                tabs << s;
        }
    }
    if (tabs.isEmpty() && extras.isEmpty())
        return std::nullopt;
    SectionTabsModel m;
    m.extras = extras;
    m.sections = tabs;
    // These are the unread numbers; the totals per section stay in counts, which hiddenCount()
    // uses.
    m.counts = _sorted->unreadCounts;
    m.selected = selected;
    return m;
}

// The user's setting wins, and the section's own default is turned round to serve as the fallback.
// For the key "promo" the setting is "filter_promo".
bool ListPlugins::kindShown(const AppState &settings, const PluginSection &section)
{
    return settings.flag(QStringLiteral("filter_") + section.section.key, !section.section.hiddenByDefault);
}

bool ListPlugins::othersShownFor(const AppState &settings)
{
    return settings.flag(QStringLiteral("filter_other"), true);
}

// True when a section's conversations stay out of the main tab: a filter kind by whether it is
// shown now, another section by its own leavesMain.
bool ListPlugins::leaves(const PluginSection &section) const
{
    if (section.section.filterKind)
        return !(kindShownNow ? kindShownNow(section) : !section.section.hiddenByDefault);
    return section.section.leavesMain;
}

// True when the conversations belong under the Hidden tab; no section stands for the unclaimed
// ones. Unlike leaves(), it is false for a section with leavesMain, which has a tab of its own.
// Without the hooks, the unclaimed are shown and kinds go by their default.
bool ListPlugins::hidden(const std::optional<PluginSection> &section) const
{
    if (!section)
        return !(othersShownNow ? othersShownNow() : true);
    if (section->section.filterKind)
        return !(kindShownNow ? kindShownNow(*section) : !section->section.hiddenByDefault);
    return false;
}

QList<Conversation> ListPlugins::pick(const QList<Conversation> &conversations, const std::optional<QString> &tab,
                                      bool searching) const
{
    // With nothing claimed and no kinds, the main tab takes the whole list and any other tab is
    // empty. This is the answer showsThread() would give for each row, without the loop.
    if (_sorted->byThread.isEmpty() && kinds().isEmpty())
        return tab ? QList<Conversation>() : conversations;
    QList<Conversation> out;
    for (const Conversation &c : conversations) {
        if (showsThread(c.thread, tab, searching))
            out << c;
    }
    return out;
}

bool ListPlugins::showsThread(qint64 thread, const std::optional<QString> &tab, bool searching) const
{
    if (_sorted->byThread.isEmpty() && kinds().isEmpty())
        return !tab;
    const auto it = _sorted->byThread.constFind(thread);
    const std::optional<PluginSection> section =
        it == _sorted->byThread.cend() ? std::nullopt : std::optional<PluginSection>(*it);
    // A search in the main tab finds everything, including what is hidden or lives in another tab.
    // In the other tabs searching makes no difference.
    if (!tab)
        return searching || (section ? !leaves(*section) : !hidden(std::nullopt));
    if (*tab == hiddenTab)
        return hidden(section);
    return section && section->section.key == *tab;
}

// The test for "nothing claimed" uses the counts, as chats are not in byThread. The counts cover
// both, so one claimed phone conversation is enough to turn the filters on for chats.
bool ListPlugins::showsChat(const QString &chatKey, const std::optional<QString> &tab, bool searching) const
{
    // As for the phone's: with nothing claimed and no kinds, only the main tab.
    if (_sorted->counts.isEmpty() && kinds().isEmpty())
        return !tab;
    // A chat the last sort didn't see gives an empty value and is treated as unclaimed.
    const std::optional<PluginSection> section = _chatSections.value(chatKey);
    if (!tab)
        return searching || (section ? !leaves(*section) : !hidden(std::nullopt));
    if (*tab == hiddenTab)
        return hidden(section);
    return section && section->section.key == *tab;
}

// Adds up conversations and chats, read or not: a hidden kind with 3 and hidden others with 4 make
// 7.
int ListPlugins::hiddenCount() const
{
    int n = 0;
    for (const PluginSection &s : _sorted->shown) {
        if (s.section.filterKind && hidden(s))
            n += _sorted->counts.value(s.section.key);
    }
    if (hidden(std::nullopt))
        n += _sorted->others;
    return n;
}

// The row's look and a host for its plug-in, for conversations some section claimed in the last
// sort; for the rest there is none.
std::optional<std::pair<RowLook, std::shared_ptr<ListHost>>> ListPlugins::look(QWidget *context,
                                                                               const Conversation &c)
{
    if (!_store)
        return std::nullopt;
    const auto it = _sorted->byThread.constFind(c.thread);
    if (it == _sorted->byThread.cend())
        return std::nullopt;
    MessageFacts facts = Conversation::facts(c);
    // The code mark is put on again as in sort(), so the look is made from the same kind of facts
    // that chose the section.
    if (codeMarked(c.thread, c.unread))
        facts = facts.withCodeWaiting();
    const auto row = _registry->look(*it, facts, _tags->of(c.thread), _store.get());
    if (!row)
        return std::nullopt;
    return std::pair{*row, std::make_shared<ListHost>(this, it->plugin, context)};
}

// Null unless the list is bound and the plug-in is both known and switched on, so an open list
// can't act for one that was turned off.
std::shared_ptr<ListHost> ListPlugins::hostFor(QWidget *context, const QString &pluginId)
{
    if (!_store || !_registry)
        return nullptr;
    std::shared_ptr<QuorvelPlugin> plugin = _registry->byId(pluginId);
    if (!plugin || !_registry->isOn(*plugin, *_store))
        return nullptr;
    return std::make_shared<ListHost>(this, std::move(plugin), context);
}

ConversationPlace ListPlugins::place(const Conversation &c) const
{
    ConversationPlace p;
    p.facts = Conversation::facts(c);
    p.tags = _tags->of(c.thread);
    const auto it = _sorted->byThread.constFind(c.thread);
    if (it != _sorted->byThread.cend())
        p.sectionId = it->section.key;
    return p;
}

QList<stelvane::view::Element> ListPlugins::above(QWidget *context, const ListPlace &place)
{
    if (!_store)
        return {};
    return pluginSlotViews(*_registry, QStringLiteral("list.above"), context, place, _store.get());
}

QList<ListHeaderAction> ListPlugins::headerActions(QWidget *context, const ListPlace &place)
{
    QList<ListHeaderAction> out;
    if (!_store)
        return out;
    ConversationPlace at;
    at.sectionId = place.tab;
    QPointer<ListPlugins> self(this);
    QPointer<QWidget> where(context);
    const QString slot = QStringLiteral("list.header");
    // The slot is asked twice: for the list as a place, and for a conversation place that carries
    // just the open tab as its section. The actions of the first come before those of the second.
    const QList<BoundAction> all = _registry->actions(slot, place, _store.get()) + _registry->actions(slot, at, _store.get());
    for (const BoundAction &b : all) {
        ListHeaderAction a;
        a.icon = b.action.icon;
        a.label = b.action.label;
        a.quiet = b.action.quiet;
        // Through the guard: a press that throws is told for its plug-in.
        a.press = [self, where, b] {
            if (!self)
                return;
            // Made at each press and not with the button, so a button nobody presses costs no
            // host.
            auto host = std::make_shared<ListHost>(self.data(), b.plugin, where.data());
            // This coroutine lambda captures nothing. What it needs comes in as parameters, which
            // are copied into its frame and outlast the closure; the shared host pointer among
            // them keeps the host alive until the action ends.
            auto run = [](PluginRegistry *r, BoundAction bound, std::shared_ptr<ListHost> h) -> QCoro::Task<void> {
                auto t = PluginRegistry::runPluginAction(r, bound.plugin, bound.action, h.get());
                co_await std::move(t);
            };
            auto t = run(self->_registry, b, host);
            Q_UNUSED(t);
        };
        out << a;
    }
    return out;
}

QList<ListChoice> ListPlugins::menu(QWidget *context, const Conversation &c)
{
    QList<ListChoice> out;
    if (!_store)
        return out;
    QPointer<ListPlugins> self(this);
    QPointer<QWidget> where(context);
    // place() supplies the facts, the tags and the section of the last sort, so the choices
    // offered can differ from one conversation to another.
    for (const BoundAction &b : _registry->actions(QStringLiteral("list.conversation.menu"), place(c), _store.get())) {
        ListChoice choice;
        choice.label = b.action.label;
        choice.icon = b.action.icon;
        choice.danger = b.action.danger;
        choice.choose = [self, where, b] {
            // A menu can stay open while the list goes away; choosing then does nothing.
            if (!self)
                return;
            auto host = std::make_shared<ListHost>(self.data(), b.plugin, where.data());
            // Works like the header's press: nothing captured, and the host kept alive by the
            // parameter while the action runs.
            auto run = [](PluginRegistry *r, BoundAction bound, std::shared_ptr<ListHost> h) -> QCoro::Task<void> {
                auto t = PluginRegistry::runPluginAction(r, bound.plugin, bound.action, h.get());
                co_await std::move(t);
            };
            auto t = run(self->_registry, b, host);
            Q_UNUSED(t);
        };
        out << choice;
    }
    return out;
}

} // namespace quorvel
