/*
 * Turns a conversation's messages and people into facts for the plug-ins, and carries their
 * actions back to the screen. For a message or the header, the facts are built first, then tagged
 * through a cache, and both go to the registry, which answers with actions or views. An action
 * becomes a function that makes a ConversationHost when it is run; the host passes the plug-in's
 * calls on to its owner's hooks, phone and store. Without settings there is no store, and the
 * menu, header and view lists stay empty.
 */
#include "quorvel_screens/plugins/conversation_plugins.h"
#include "quorvel_screens/plugins/plugin_views.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/plugins/app_store.h"

namespace quorvel {

namespace {

bool named(const Person &p)
{
    return p.name && !p.name->isEmpty();
}

// An exact address match with a name that is not blank wins. Failing that, a lone participant's
// name serves for whatever address the message carries; in a group the bare address is left.
QString senderName(const QString &address, const QList<Person> &people)
{
    for (const Person &p : people) {
        if (p.address == address && p.name && !p.name->trimmed().isEmpty())
            return p.name->trimmed();
    }
    if (people.size() == 1 && people[0].name && !people[0].name->trimmed().isEmpty())
        return people[0].name->trimmed();
    return address;
}

} // namespace

MessageFacts messageFacts(const Message &message, const QList<Person> &people, qint64 thread)
{
    QList<Person> matched;
    if (!message.outgoing) {
        for (const Person &p : people) {
            if (p.address == message.address)
                matched << p;
        }
    }
    // An outgoing message matches nobody above, so in a conversation with one person that person
    // stands in, as they do when an incoming address differs from the one on record. In a group an
    // outgoing message leaves matched empty and contact false.
    if (matched.isEmpty() && people.size() == 1)
        matched << people[0];
    MessageFacts f;
    f.thread = thread;
    if (!message.outgoing && !message.address.isEmpty()) {
        f.senders = {message.address};
    } else {
        for (const Person &p : people)
            f.senders << p.address;
    }
    f.text = message.body;
    f.contact = std::any_of(matched.cbegin(), matched.cend(), named);
    f.group = people.size() > 1;
    f.date = message.date.isValid() ? message.date.toMSecsSinceEpoch() : 0;
    f.outgoing = message.outgoing;
    f.id = message.key();
    f.network = QStringLiteral("sms");
    f.encrypted = message.encrypted;
    f.phoneText = true;
    return f;
}

// Expects messages newest first and returns lines oldest first, so that back() is the latest,
// which stripKey and lastTextFor rely on. The limit counts kept lines: with 2 notices among the
// first 14 messages, the 12 others can still all come through.
QList<RecentLine> recentLines(const QList<Message> &messages, const QList<Person> &people)
{
    QList<RecentLine> out;
    for (const Message &m : messages) {
        if (out.size() >= 12)
            break;
        if (m.notice)
            continue;
        const QString text = m.body.trimmed();
        if (text.isEmpty())
            continue;
        RecentLine l;
        l.at = m.date.isValid() ? m.date.toMSecsSinceEpoch() : 0;
        l.mine = m.outgoing;
        l.text = text;
        l.who = m.outgoing ? QString() : senderName(m.address, people);
        out << l;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// ConversationHost

ConversationHost::ConversationHost(ConversationPlugins *owner, std::shared_ptr<QuorvelPlugin> plugin,
                                   QWidget *context, MessageFacts facts, TagSet tags)
    : _owner(owner), _plugin(std::move(plugin)), _context(context), _facts(std::move(facts)), _tags(std::move(tags))
{
}

// Like copy, write, present and openLink below, this quietly does nothing when the owner or the
// hook is missing, so a plug-in's action need not test for either.
void ConversationHost::say(const QString &text)
{
    if (_owner && _owner->hooks().say)
        _owner->hooks().say(text);
}

void ConversationHost::copy(const QString &text, const QString &toast)
{
    if (_owner && _owner->hooks().copy)
        _owner->hooks().copy(text, toast);
}

void ConversationHost::write(const QString &text)
{
    if (_owner && _owner->writeIn())
        _owner->writeIn()(text);
}

QCoro::Task<void> ConversationHost::markRead(qint64 thread)
{
    if (!_owner || !_owner->phone())
        co_return;
    auto t = _owner->phone()->markRead(thread);
    co_await std::move(t);
}

void ConversationHost::move(qint64 thread, std::optional<QString> sectionId)
{
    // Only the conversation's own thread, while its screen is shown.
    if (!_owner || thread != _owner->thread() || !_context || !_context->isVisible())
        return;
    fileThread(_owner->store(), thread, sectionId);
}

QCoro::Task<void> ConversationHost::deleteThread(qint64 thread)
{
    if (!_owner || !_owner->phone())
        co_return;
    auto t = _owner->phone()->deleteThread(thread);
    co_await std::move(t);
}

void ConversationHost::present(std::function<void()> sheet)
{
    if (_owner && _owner->hooks().present)
        _owner->hooks().present(std::move(sheet));
}

QCoro::Task<void> ConversationHost::openLink(QString url)
{
    if (!_owner || !_owner->hooks().openLink)
        co_return;
    auto t = _owner->hooks().openLink(std::move(url));
    co_await std::move(t);
}

PluginPrefs ConversationHost::prefs()
{
    if (!_owner)
        return PluginPrefs(nullptr, _plugin->id(), false);
    return _owner->registry()->prefsOf(*_plugin, _owner->store());
}

// ConversationPlugins

ConversationPlugins::ConversationPlugins(PluginRegistry *registry, AppState *settings, ListPhone *phone,
                                         std::function<QList<Person>()> people, qint64 thread,
                                         std::function<void(const QString &)> writeIn, ListScreenHooks hooks,
                                         QObject *parent)
    : QObject(parent), _registry(registry), _store(settings ? std::make_unique<AppStore>(settings) : nullptr),
      _phone(phone), _people(std::move(people)), _thread(thread), _writeIn(std::move(writeIn)),
      _hooks(std::move(hooks))
{
}

ConversationPlugins::~ConversationPlugins() = default;

TagSet ConversationPlugins::tagsOf(const QString &key, const MessageFacts &facts)
{
    if (!_store || !_registry)
        return {};
    // An entry holds only while its stamp does, so a changed switch or an edited text brings fresh
    // tags. The null character marks where the switches end and the text begins.
    const QString stamp = _registry->switches(*_store) + QChar(0) + facts.text;
    const auto it = _tagCache.constFind(key);
    if (it != _tagCache.cend()) {
        if (it->stamp == stamp)
            return it->tags;
        // The order entry goes first, since its position is read through the map iterator, which
        // the removal on the next line makes invalid.
        _order.erase(it->at);
        _tagCache.remove(key);
    }
    const TagSet tags = _registry->classify(facts, _store.get());
    _order.push_back(key);
    _tagCache.insert(key, Cached{stamp, tags, std::prev(_order.end())});
    // Eviction goes by insertion, not by use: a hit returns above without moving its key, while a
    // renewed entry has gone to the back.
    while (int(_order.size()) > kMostTags) {
        _tagCache.remove(_order.front());
        _order.pop_front();
    }
    return tags;
}

// Unlike messageFacts, this lists all participants as senders even for an incoming message, and
// contact is true once one of them has a name. Without a message, the text, date and direction
// keep their defaults.
MessageFacts ConversationPlugins::conversationFacts(const std::optional<Message> &message) const
{
    const QList<Person> people = _people ? _people() : QList<Person>();
    MessageFacts f;
    f.thread = _thread;
    for (const Person &p : people) {
        f.senders << p.address;
        f.contact = f.contact || named(p);
    }
    f.group = people.size() > 1;
    f.phoneText = true;
    if (message) {
        const MessageFacts m = messageFacts(*message, people, _thread);
        f.text = m.text;
        f.date = m.date;
        f.outgoing = m.outgoing;
        f.encrypted = message->encrypted;
    }
    return f;
}

// The returned function works on copies of the action, facts and tags from the time it was made,
// but holds the screen objects weakly: it does nothing once this object is gone, and a deleted
// context reaches the host as null, which makes move() refuse.
std::function<void()> ConversationPlugins::runner(const BoundAction &b, QWidget *context, const MessageFacts &facts,
                                                  const TagSet &tags)
{
    QPointer<ConversationPlugins> self(this);
    QPointer<QWidget> where(context);
    return [self, where, b, facts, tags] {
        if (!self)
            return;
        auto host = std::make_shared<ConversationHost>(self.data(), b.plugin, where.data(), facts, tags);
        // The coroutine lambda captures nothing and takes its data as parameters, which live in
        // the coroutine frame; captures would die with this function while the action is still
        // waiting. The frame's share of the host also keeps the raw pointer given to
        // runPluginAction valid.
        auto run = [](PluginRegistry *r, BoundAction bound, std::shared_ptr<ConversationHost> h) -> QCoro::Task<void> {
            auto t = PluginRegistry::runPluginAction(r, bound.plugin, bound.action, h.get());
            co_await std::move(t);
        };
        // QCoro tasks start at once and run on after the Task object is dropped, so nothing waits
        // for the result here.
        auto t = run(self->_registry, b, host);
        Q_UNUSED(t);
    };
}

QList<ListChoice> ConversationPlugins::message(QWidget *context, const Message &m)
{
    QList<ListChoice> out;
    if (!_store)
        return out;
    const MessageFacts facts = messageFacts(m, _people ? _people() : QList<Person>(), _thread);
    // under() uses the same key and facts, so a message's menu and its views share one cached
    // classification.
    const TagSet tags = tagsOf(m.key(), facts);
    for (const BoundAction &b :
         _registry->actions(QStringLiteral("conversation.message.menu"), MessagePlace{facts, tags}, _store.get()))
        out << ListChoice{b.action.label, b.action.icon, b.action.danger, runner(b, context, facts, tags)};
    return out;
}

QList<stelvane::view::Element> ConversationPlugins::under(QWidget *context, const Message &m)
{
    if (!_store)
        return {};
    const MessageFacts facts = messageFacts(m, _people ? _people() : QList<Person>(), _thread);
    const TagSet tags = tagsOf(m.key(), facts);
    return pluginSlotViews(*_registry, QStringLiteral("conversation.message.under"), context, MessagePlace{facts, tags},
                                _store.get());
}

QList<ConversationButton> ConversationPlugins::header(QWidget *context, const std::optional<Message> &m)
{
    QList<ConversationButton> out;
    if (!_store)
        return out;
    const MessageFacts facts = conversationFacts(m);
    // The "header:" prefix keeps these tags apart from the message's own entry: the text, and so
    // the stamp, can be equal while the senders differ, and under a shared key one would be served
    // for the other.
    const TagSet tags = tagsOf(QStringLiteral("header:") + (m ? m->key() : QString()), facts);
    ConversationPlace place{facts, tags, std::nullopt};
    if (const auto s = _registry->sectionOf(facts, tags, _store.get()))
        place.sectionId = s->section.key;
    for (const BoundAction &b : _registry->actions(QStringLiteral("conversation.header"), place, _store.get()))
        out << ConversationButton{b.action.icon, b.action.label, runner(b, context, facts, tags)};
    return out;
}

QList<stelvane::view::Element> ConversationPlugins::aboveComposer(QWidget *context,
                                                                  const std::optional<QString> &lastIn,
                                                                  const std::optional<QString> &lastOut,
                                                                  const QList<Message> &messages,
                                                                  const QString &draft, const QString &title)
{
    if (!_store)
        return {};
    const QList<Person> people = _people ? _people() : QList<Person>();
    ComposerPlace place;
    place.thread = _thread;
    for (const Person &p : people) {
        place.people << p.address;
        // One named participant is enough to make the place a contact, which keeps the stranger
        // line away.
        place.contact = place.contact || named(p);
    }
    place.draft = draft;
    place.lastIn = lastIn;
    place.lastOut = lastOut;
    place.title = title;
    place.group = people.size() > 1;
    place.recent = recentLines(messages, people);
    return pluginSlotViews(*_registry, QStringLiteral("conversation.composer.above"), context, place, _store.get());
}

std::optional<MessageFacts> ConversationPlugins::words(const Message &m, const QString &text) const
{
    // Facts are given only for a received message that is not pending, sending or waiting. The
    // blank test looks at the text passed in, not at the body, because that text is what goes into
    // the facts.
    if (m.outgoing || m.notice || m.kind == u"pending" || m.state == u"sending" || m.state == u"waiting"
        || text.trimmed().isEmpty())
        return std::nullopt;
    return messageFacts(m, _people ? _people() : QList<Person>(), _thread).withText(text);
}

} // namespace quorvel
