#include "quorvel_messaging/plugins/shown_store.h"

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
    if (!facts.id.isEmpty())
        return facts.id;
    return QString::number(facts.thread) + u'|' + facts.text;
}

void ShownStore::touch(const QString &key)
{
    _recent.remove(key);
    _recent.push_back(key);
    while (int(_recent.size()) > kMostEntries) {
        _entries.remove(_recent.front());
        _recent.pop_front();
    }
}

std::optional<ShownText> ShownStore::held(const QString &key)
{
    const auto it = _entries.constFind(key);
    if (it == _entries.cend())
        return std::nullopt;
    touch(key);
    return it->shown;
}

void ShownStore::put(const QString &key, const ShownText &shown)
{
    Entry &e = _entries[key];
    e.shown = shown;
    e.due = false;
    e.asking = false;
    touch(key);
    ++_counter;
    Q_EMIT changed();
}

void ShownStore::flip(const QString &key)
{
    if (!_flipped.remove(key))
        _flipped << key;
    ++_counter;
    Q_EMIT changed();
}

void ShownStore::again(const QString &key)
{
    const auto it = _entries.find(key);
    if (it != _entries.end()) {
        it->due = true;
        it->asking = false;
    }
    ++_counter;
    Q_EMIT changed();
}

bool ShownStore::due(const QString &key) const
{
    const auto it = _entries.constFind(key);
    return it != _entries.cend() && it->due;
}

} // namespace quorvel
