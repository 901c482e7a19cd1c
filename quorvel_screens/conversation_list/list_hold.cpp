/*
 * Decides which read rows still sort as lit. readHere() stamps a key, and the next follow() pass
 * turns that stamp into a hold if the row was lit in the pass before and is read now. touch(),
 * down() and up() push the end of all holds back together, since there is one shared last-touch
 * time.
 */
#include "quorvel_screens/conversation_list/list_hold.h"

#include "stelvane_base/clock.h"

namespace quorvel::conversation_list {

ListHold::ListHold(stelvane::Clock *clock) : _clock(clock) {}

qint64 ListHold::now() const { return _clock ? _clock->nowMs() : stelvane::nowMs(); }

std::optional<qint64> ListHold::due() const {
    if (_held.isEmpty())
        return std::nullopt;
    return _lastTouch.value_or(0) + holdForMs;
}

QSet<QString> ListHold::follow(const QList<ListEntry> &entries) {
    const qint64 t = now();
    for (auto it = _readAt.begin(); it != _readAt.end();) {
        if (t - it.value() > readWindowMs)
            it = _readAt.erase(it);
        else
            ++it;
    }
    // With the last touch at 10,000 ms the holds end at 130,000 ms, but a pointer still down keeps
    // them past that.
    if (const auto d = due(); d && _pointers == 0 && t >= *d)
        _held.clear();

    QSet<QString> lit;
    for (const ListEntry &e : entries) {
        if (e.unread) {
            _held.remove(e.key);
            lit.insert(e.key);
        } else if (_held.contains(e.key)) {
            lit.insert(e.key);
        } else if (inFront && _litBefore.contains(e.key) && _readAt.contains(e.key)) {
            _held.insert(e.key);
            _readAt.remove(e.key);
            lit.insert(e.key);
        }
    }
    // The keys of this pass, needed only while something is held.
    QSet<QString> seen;
    if (!_held.isEmpty() || !_moved.isEmpty()) {
        seen.reserve(entries.size());
        for (const ListEntry &e : entries)
            seen.insert(e.key);
    }
    for (auto it = _held.begin(); it != _held.end();) {
        if (!seen.contains(*it))
            it = _held.erase(it);
        else
            ++it;
    }
    if (_held.isEmpty()) {
        _moved.clear();
    } else {
        // While something is held, a read row whose time has grown since the last pass joins the
        // lit rows too, so it is not sorted below the held ones merely for being read.
        for (const ListEntry &e : entries) {
            if (e.unread || _held.contains(e.key))
                continue;
            const auto before = _seenAt.constFind(e.key);
            if (before != _seenAt.constEnd() && e.at > before.value())
                _moved.insert(e.key);
        }
        for (auto it = _moved.begin(); it != _moved.end();) {
            if (!seen.contains(*it) || _held.contains(*it))
                it = _moved.erase(it);
            else
                ++it;
        }
    }
    // Stored only after the comparison above, which needs the previous pass's times.
    _seenAt.clear();
    _seenAt.reserve(entries.size());
    for (const ListEntry &e : entries)
        _seenAt.insert(e.key, e.at);
    _litBefore = lit;
    if (_moved.isEmpty())
        return _held;
    return _held + _moved;
}

bool ListHold::settle() {
    const bool was = !_held.isEmpty();
    _held.clear();
    _moved.clear();
    // Without clearing these, a recent read could start a new hold on the next pass.
    _litBefore.clear();
    _readAt.clear();
    return was;
}

void ListHold::readHere(const QString &key) {
    const qint64 t = now();
    _readAt.insert(key, t);
    _lastTouch = t;
}

qint64 ListHold::touch() {
    const qint64 t = now();
    _lastTouch = t;
    return t;
}

void ListHold::down() {
    ++_pointers;
    touch();
}

void ListHold::up() {
    // An up without its down must not push the count below zero.
    _pointers = std::max(0, _pointers - 1);
    touch();
}

} // namespace quorvel::conversation_list
