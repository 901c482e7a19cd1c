/*
 * Keeps the names seen for ids in each circle, along with a record that maps an earlier id to the
 * one that followed it. The two restore methods fill these maps from stored JSON, and later
 * changes write a whole map back through the setup's store callback. Lookups by name use the id
 * record to reach a name held under a newer id. In memory circles are keyed by seed, while the
 * stored names are keyed by room.
 */
#include "quorvel_messaging/circles/circle_names.h"

#include "quorvel_messaging/circles/circle.h"

#include <QStringList>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

// Trims, drops the leading @ signs, then trims again: " @@ Ann " gives "Ann". It makes one pass
// only, so "@ @ann" gives "@ann".
QString cleanName(const QString &name) {
    QString t = name.trimmed();
    while (t.startsWith(u'@'))
        t = t.mid(1);
    return t.trimmed();
}

CircleNames::CircleNames(Setup setup) : _setup(std::move(setup)) {}

// The setup must already be able to turn rooms into seeds here: an entry without a seed is
// skipped, and the next save writes the map without it.
void CircleNames::restoreSeen(const Json &seen) {
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        const QString seed = _setup.seedOf(toQString(it.key()));
        if (seed.isEmpty() || !it.value().is_object())
            continue;
        // A value that is not a string is kept as its JSON text, so 5 becomes "5". Names go in
        // uncleaned.
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt)
            _seen[seed][toQString(jt.key())] = jt.value().is_string() ? toQString(jt.value().get<std::string>())
                                                                      : toQString(jt.value().dump());
    }
}

void CircleNames::restoreWas(const Json &was) {
    for (auto it = was.begin(); it != was.end(); ++it)
        if (it.value().is_string())
            _was[toQString(it.key())] = toQString(it.value().get<std::string>());
}

void CircleNames::note(const QString &seed, const std::map<QString, QString> &names) {
    auto &map = _seen[seed];
    bool touched = false;
    for (const auto &[id, name] : names) {
        if (id.isEmpty())
            continue;
        const QString c = cleanName(name);
        auto it = map.find(id);
        // A blank name never replaces one already held, but a new id is recorded even with a blank
        // name, so knows() then finds it.
        if (it != map.end() && (c.isEmpty() || c == it->second))
            continue;
        map[id] = c;
        touched = true;
    }
    if (touched)
        save();
}

std::map<QString, QString> CircleNames::in(const QString &seed) const {
    std::map<QString, QString> out;
    if (auto it = _seen.find(seed); it != _seen.end())
        for (const auto &[id, n] : it->second)
            out[id] = cleanName(n);
    return out;
}

QString CircleNames::of(const QString &seed, const QString &id) const {
    auto it = _seen.find(seed);
    if (it != _seen.end())
        if (auto jt = it->second.find(id); jt != it->second.end())
            return jt->second;
    return QString();
}

// Falls back to the newest id when the given one has no name or a blank one.
QString CircleNames::nameIn(const QString &seed, const QString &id) const {
    const QString seen = of(seed, id);
    return seen.isEmpty() ? of(seed, sameAs(id)) : seen;
}

bool CircleNames::knows(const QString &seed, const QString &id) const {
    auto seen = _seen.find(seed);
    return seen != _seen.end() && seen->second.count(id);
}

void CircleNames::idsIn(const QString &seed, QSet<QString> &out) const {
    if (auto it = _seen.find(seed); it != _seen.end())
        for (const auto &[id, _] : it->second)
            out.insert(id);
}

bool CircleNames::forget(const QString &seed, const QSet<QString> &ids,
                         const std::function<bool(const QString &id)> &mayGo) {
    auto it = _seen.find(seed);
    if (it == _seen.end())
        return false;
    bool removed = false;
    // Both the given id and its newest form are tried, and mayGo decides on each separately.
    for (const QString &given : ids)
        for (const QString &id : {given, sameAs(given)})
            if (mayGo(id))
                removed = it->second.erase(id) > 0 || removed;
    if (removed)
        save();
    return removed;
}

// Must run before takeWas for the same pair, which erases the old id's names. It does not write;
// the new entry is stored with the next save.
void CircleNames::carry(const QString &seed, const QString &old, const QString &now) {
    auto &names = _seen[seed];
    if (names[now].isEmpty()) {
        auto was = names.find(old);
        names[now] = was == names.end() ? QString() : was->second;
    }
}

void CircleNames::save() {
    Json j = Json::object();
    for (const auto &[seed, names] : _seen) {
        Json in = Json::object();
        for (const auto &[id, n] : names)
            in[toStd(id)] = toStd(n);
        j[toStd(Circle::roomOf(seed))] = in;
    }
    _setup.store(QStringLiteral("circles_seen"), j, false);
}

// Follows the record forward for at most 8 steps. With a→b and b→c, a gives c. With a→b and b→a, a
// gives b, because the walk stops before returning to its start.
QString CircleNames::sameAs(const QString &id) const {
    QString cur = id;
    for (int i = 0; i < 8; ++i) {
        auto it = _was.find(cur);
        if (it == _was.end() || it->second == cur || it->second == id)
            break;
        cur = it->second;
    }
    return cur;
}

// Its earlier ids and the ids it moved on to, as far as the earlier-id
// record and the move book go.
std::vector<std::pair<QString, QString>> CircleNames::chainOf(const QString &id) const {
    // A breadth-first walk in both directions; the seen set keeps loops from repeating. Each pair
    // holds a found id and the id asked about. The limit of 32 is tested only between steps, so
    // one step may go past it.
    QSet<QString> seen{id};
    std::vector<std::pair<QString, QString>> out{{id, id}};
    QStringList todo{id};
    while (!todo.isEmpty() && seen.size() < 32) {
        const QString cur = todo.takeFirst();
        auto add = [&](const QString &x) {
            if (!x.isEmpty() && !seen.contains(x)) {
                seen.insert(x);
                out.push_back({x, id});
                todo << x;
            }
        };
        if (auto it = _was.find(cur); it != _was.end())
            add(it->second);
        for (const auto &[old, later] : _was)
            if (later == cur)
                add(old);
        if (auto n = _setup.movedTo(cur))
            add(*n);
    }
    return out;
}

// Walks the record backwards, up to 8 steps: with a→b and b→c, c gives a. If several ids lead to
// the same one, the last in key order is taken.
QString CircleNames::earliest(const QString &id) const {
    QString cur = id;
    for (int i = 0; i < 8; ++i) {
        QString prev;
        for (const auto &[old, later] : _was)
            if (later == cur && old != id)
                prev = old;
        if (prev.isEmpty())
            break;
        cur = prev;
    }
    return cur;
}

// A full record still accepts an id it already holds, since that adds no entry.
bool CircleNames::roomForWas(const QString &old) const { return int(_was.size()) < mostWas || _was.count(old); }

// Returns true only if the record changed; blank, identical or already recorded pairs write
// nothing.
bool CircleNames::takeWas(const QString &old, const QString &later) {
    if (old.isEmpty() || later.isEmpty() || old == later)
        return false;
    if (auto it = _was.find(old); it != _was.end() && it->second == later)
        return false;
    _was[old] = later;
    bool removedName = false;
    for (auto &[seed, names] : _seen)
        removedName = names.erase(old) > 0 || removedName;
    Json j = Json::object();
    for (const auto &[a, b] : _was)
        j[toStd(a)] = toStd(b);
    _setup.store(QStringLiteral("circles_was"), j, true);
    if (removedName)
        save();
    return true;
}

} // namespace quorvel
