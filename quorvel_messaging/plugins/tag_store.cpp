/*
 * Turns phone conversations into message facts and classifies them through the registry without
 * holding up the event loop. take() and bind() put work in _pending, with _order giving its
 * sequence, and work() moves it to _judged slice by slice. A thread is in _order exactly when it
 * is in _pending, so both are filled and emptied together. Nothing is classified until a store is
 * bound.
 */
#include "quorvel_messaging/plugins/tag_store.h"

#include <QElapsedTimer>

namespace quorvel {

MessageFacts Conversation::facts(const Conversation &c)
{
    MessageFacts f;
    f.thread = c.thread;
    for (const ConversationPerson &p : c.people) {
        f.senders << p.address;
        f.contact = f.contact || !p.name.isEmpty();
    }
    f.text = c.lastHeard.value_or(c.snippet);
    f.group = c.people.size() > 1 || !c.name.isEmpty();
    f.date = c.date;
    f.unread = c.unread;
    f.muted = c.muted;
    // The last heard text is incoming by definition; a plain snippet may be from either side, so
    // outgoing stays unset.
    if (c.lastHeard)
        f.outgoing = false;
    f.encrypted = c.encrypted;
    f.phoneText = true;
    return f;
}

QString Conversation::peopleTitle(const QList<ConversationPerson> &people)
{
    QStringList names;
    for (const ConversationPerson &p : people)
        names << (p.name.isEmpty() ? p.address : p.name);
    return names.join(QStringLiteral(", "));
}

TagStore::TagStore(PluginRegistry *registry, Told told, QObject *parent)
    : QObject(parent), _registry(registry), _told(std::move(told))
{
    _timer.setSingleShot(true);
    _timer.setInterval(0);
    connect(&_timer, &QTimer::timeout, this, [this] { work(false); });
}

std::optional<MessageFacts> TagStore::facts(qint64 thread) const
{
    const auto it = _judged.constFind(thread);
    if (it == _judged.cend())
        return std::nullopt;
    return it->facts;
}

void TagStore::queue(qint64 thread, const Entry &entry)
{
    if (!_pending.contains(thread))
        _order << thread;
    _pending.insert(thread, entry);
}

void TagStore::bind(PluginStore *store)
{
    const bool had = _store != nullptr;
    _store = store;
    const QString now = _registry->switches(*store);
    if (now == _switches)
        return;
    _switches = now;
    if (had) {
        for (auto it = _judged.cbegin(); it != _judged.cend(); ++it) {
            // A thread already waiting may carry newer facts than its judged entry, so it is not
            // overwritten.
            if (!_pending.contains(it.key()))
                queue(it.key(), *it);
        }
    }
    work(true);
}

void TagStore::dispose()
{
    _disposed = true;
    _timer.stop();
    disconnect(this, &TagStore::changed, nullptr, nullptr);
}

void TagStore::take(const QList<Conversation> &conversations)
{
    for (const Conversation &c : conversations) {
        const MessageFacts f = Conversation::facts(c);
        const auto known = _judged.constFind(c.thread);
        // Same date, contact state and text keep the tags, and just the facts are refreshed. A
        // pending thread is excluded, since its queued facts would later overwrite these.
        if (known != _judged.cend() && !_pending.contains(c.thread) && known->facts.date == f.date
            && known->facts.contact == f.contact && known->facts.text == f.text) {
            _judged[c.thread].facts = f;
            continue;
        }
        queue(c.thread, Entry{f, known == _judged.cend() ? TagSet() : known->tags});
    }
    work(true);
}

void TagStore::work(bool immediate)
{
    if (!_store || _disposed)
        return;
    QElapsedTimer spent;
    spent.start();
    const int least = immediate ? 64 : 1;
    int done = 0;
    bool changedTags = false;
    // The switches and prefs are read once a slice.
    PluginRegistry::Tagging tagging = _registry->tagging(_store);
    // With 100 queued, an immediate call does at least 64 and goes on while under 2 ms; the timer
    // takes the rest.
    while (!_order.isEmpty() && (done < least || spent.nsecsElapsed() < 2'000'000)) {
        const qint64 thread = _order.takeFirst();
        const Entry entry = _pending.take(thread);
        const TagSet tags = tagging.classify(entry.facts);
        changedTags = changedTags || !(tags == entry.tags);
        _judged.insert(thread, Entry{entry.facts, tags});
        if (_told)
            _told(entry.facts, tags);
        ++done;
        // The callback above may have called dispose(), after which no timer may be started.
        if (_disposed)
            return;
    }
    if (!_order.isEmpty())
        _timer.start();
    // Immediate slices raise the version without a signal, so callers of take() and bind() have to
    // read version() themselves.
    if (changedTags) {
        ++_version;
        if (!immediate)
            Q_EMIT changed();
    }
}

} // namespace quorvel
