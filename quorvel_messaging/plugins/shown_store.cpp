/*
 * Holds what plug-in text rules want shown per message and answers at once while the rules run as
 * a coroutine. of() returns the held answer or places a fresh entry and starts ask(), which walks
 * the rules and hands the outcome to answered() to store and signal. _order keeps the entries in
 * reading order and _index holds iterators into it, so the two must change together. Replacing an
 * entry disowns its run, since a result is matched by entry identity and not by key alone.
 */
#include "quorvel_messaging/plugins/shown_store.h"

#include "quorvel_messaging/plugins/plugin_registry.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"

namespace quorvel {

QByteArray ShownText::toJson() const
{
    return stelvane::dumpJson(stelvane::Json{{"text", stelvane::toStd(text)},
                                             {"original", stelvane::toStd(original)},
                                             {"note", stelvane::toStd(note)},
                                             {"busy", busy}});
}

QString ShownStore::keyOf(const MessageFacts &facts)
{
    // Without an id, thread and words form the key: thread 12 with text "hi" gives "12|hi", so
    // equal texts in one thread share an entry.
    if (!facts.id.isEmpty())
        return facts.id;
    return QString::number(facts.thread) + u'|' + facts.text;
}

ShownStore::ShownStore(PluginRegistry *registry, DeviceTextHost *textHost, QObject *parent)
    : QObject(parent), _registry(registry), _textHost(textHost)
{
}

ShownStore::~ShownStore()
{
    for (auto &[key, entry] : _order)
        cancel(*entry);
}

void ShownStore::cancel(Entry &entry)
{
    // deleteLater() and not delete, because the timeout handler in answered() gets here while that
    // very timer is still emitting.
    if (entry.timer) {
        entry.timer->stop();
        entry.timer->deleteLater();
        entry.timer = nullptr;
    }
}

void ShownStore::notify()
{
    ++_counter;
    Q_EMIT changed();
}

std::shared_ptr<ShownStore::Entry> ShownStore::touch(const QString &key)
{
    const auto it = _index.find(key);
    if (it == _index.end())
        return nullptr;
    // splice() relinks the node without invalidating its iterator, so _index needs no update.
    _order.splice(_order.end(), _order, *it);
    return _order.back().second;
}

void ShownStore::place(const QString &key, std::shared_ptr<Entry> entry)
{
    const auto it = _index.find(key);
    if (it != _index.end()) {
        cancel(*(*it)->second);
        _order.erase(*it);
    }
    _order.emplace_back(key, std::move(entry));
    _index.insert(key, std::prev(_order.end()));
    // The new entry sits at the back, so the 601st one pushes out the front entry and not itself.
    while (int(_order.size()) > kMostEntries)
        dropOldest();
}

void ShownStore::drop(const QString &key)
{
    const auto it = _index.find(key);
    if (it == _index.end())
        return;
    cancel(*(*it)->second);
    _order.erase(*it);
    _index.erase(it);
}

void ShownStore::dropOldest()
{
    const QString key = _order.front().first;
    drop(key);
    _flipped.remove(key);
}

std::optional<ShownText> ShownStore::held(const QString &key)
{
    const auto entry = touch(key);
    if (!entry)
        return std::nullopt;
    return entry->shown;
}

void ShownStore::put(const QString &key, const ShownText &shown)
{
    auto entry = touch(key);
    if (!entry) {
        entry = std::make_shared<Entry>();
        place(key, entry);
    }
    entry->shown = shown;
    entry->due = false;
    entry->asking = false;
    notify();
}

std::optional<ShownText> ShownStore::of(const MessageFacts &facts, PluginStore *store)
{
    if (facts.outgoing.value_or(false) || facts.text.trimmed().isEmpty() || !_registry || !store)
        return std::nullopt;
    const QString key = keyOf(facts);
    const QString mark = _registry->textMark(*store);
    const std::shared_ptr<Entry> was = touch(key);
    // A changed mark is tolerated while a run is under way; after its answer the entry still has
    // the old mark, so the next call starts over with the current rules.
    if (was && was->text == facts.text && !was->due && (was->mark == mark || was->asking))
        return was->shown;
    const QList<BoundText> rules = _registry->textRules(store);
    if (rules.isEmpty()) {
        drop(key);
        return std::nullopt;
    }
    auto entry = std::make_shared<Entry>();
    entry->text = facts.text;
    entry->mark = mark;
    if (was && was->text == facts.text)
        entry->shown = was->shown;
    entry->asking = true;
    place(key, entry); // cancels the previous entry's timer
    // Meanwhile the previous words of an unchanged text stay on screen.
    const std::optional<ShownText> kept = entry->shown;
    // The coroutine begins inside this call and can reach answered() before returning, so the
    // entry must be placed and kept copied beforehand.
    auto run = ask(QPointer<ShownStore>(this), key, entry, facts, rules);
    Q_UNUSED(run);
    return kept;
}

// Static and with arguments by value, as the store and the caller's variables may be gone after a
// suspension; self is tested again after the await. The first answer that is not a skip wins, and
// a rule that throws is reported and passed over.
QCoro::Task<void> ShownStore::ask(QPointer<ShownStore> self, QString key, std::weak_ptr<Entry> entry,
                                  MessageFacts facts, QList<BoundText> rules)
{
    std::optional<qint64> retry;
    std::optional<ShownText> answer;
    for (const BoundText &rule : rules) {
        if (!self)
            co_return;
        std::optional<ShownText> got;
        QString error;
        try {
            auto asking = rule.rule(facts, rule.prefs, self->_textHost);
            got = co_await std::move(asking);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        if (!self)
            co_return;
        if (!error.isEmpty() && self->_registry)
            self->_registry->tell(*rule.plugin, error);
        if (got && got->skip) {
            if (got->retryMs)
                retry = retry ? std::min(*retry, *got->retryMs) : *got->retryMs;
            got.reset();
        }
        if (got) {
            answer = std::move(got);
            break;
        }
    }
    const std::shared_ptr<Entry> mine = entry.lock();
    if (!self || !mine)
        co_return;
    // Skips of 5000 and 2000 ms leave a retry of 2000; a delay on the winning answer replaces
    // that, even when longer.
    if (answer && answer->retryMs)
        retry = answer->retryMs;
    self->answered(key, mine, std::move(answer), retry);
}

void ShownStore::answered(const QString &key, const std::shared_ptr<Entry> &entry, std::optional<ShownText> answer,
                          std::optional<qint64> retryMs)
{
    const auto it = _index.constFind(key);
    if (it == _index.cend() || (*it)->second != entry)
        return; // made again or dropped meanwhile
    entry->asking = false;
    // Compared before the move below empties answer. An answer that same() accepts is still
    // stored, because same() does not look at kind, showOriginal or swapBack.
    const bool changes = !(!answer && !entry->shown) && !(answer && answer->same(entry->shown));
    entry->shown = std::move(answer);
    // The timer runs no rules itself: it marks the entry due and signals, and the next of() asks
    // again. Its handler holds the entry weakly, so a replaced entry is neither kept alive nor
    // marked.
    if (retryMs) {
        cancel(*entry);
        entry->timer = stelvane::Clock::instance().createTimer(this);
        entry->timer->setSingleShot(true);
        std::weak_ptr<Entry> weak = entry;
        connect(entry->timer, &stelvane::Timer::timeout, this, [this, key, weak] {
            const auto found = _index.constFind(key);
            const auto still = weak.lock();
            if (!still || found == _index.cend() || (*found)->second != still)
                return;
            cancel(*still);
            still->due = true;
            notify();
        });
        entry->timer->start(std::max<qint64>(0, *retryMs));
    }
    if (changes)
        notify();
}

void ShownStore::flip(const QString &key)
{
    if (!_flipped.remove(key))
        _flipped << key;
    notify();
}

void ShownStore::again(const QString &key)
{
    const auto it = _index.constFind(key);
    if (it != _index.cend()) {
        Entry &e = *(*it)->second;
        cancel(e);
        e.due = true;
        e.asking = false;
    }
    notify();
}

bool ShownStore::due(const QString &key) const
{
    const auto it = _index.constFind(key);
    return it != _index.cend() && (*it)->second->due;
}

} // namespace quorvel
