/*
 * Remembers join times per circle: the user's own, the first and latest ones heard from others,
 * and which circles still need announcing. Maps in memory are keyed by seed, but the settings are
 * keyed by the room derived from it, the seed being the circle's secret. Loading therefore turns
 * each key back through seedOf(), and each save rewrites its whole setting from memory.
 * restoreLast() and restore() must run before the first change, or a save would replace stored
 * entries not yet loaded. The "circles_joined" times work apart from this, through setJoined() and
 * joinedAt().
 */
#include "quorvel_messaging/circles/circle_join_book.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/net/choice_store.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

// The fallback is the text of an empty container, so a missing setting reads as empty and none is
// left for text that does not parse.
std::optional<Json> kept(const ChoiceStore &settings, const char *key, const char *fallback) {
    return stelvane::parseJson(settings.choice(QString::fromLatin1(key), QString::fromLatin1(fallback)).toUtf8());
}

} // namespace

CircleJoinBook::CircleJoinBook(Setup setup) : _setup(std::move(setup)) {}

void CircleJoinBook::restoreLast() {
    auto last = kept(*_setup.settings(), "circles_last_join", "{}");
    if (!last || !last->is_object())
        return;
    for (auto it = last->begin(); it != last->end(); ++it) {
        const QString seed = _setup.seedOf(toQString(it.key()));
        // A room that gives no seed is skipped, and so disappears from the setting at the next
        // save.
        if (seed.isEmpty() || !it.value().is_object())
            continue;
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt)
            if (auto t = jsonInteger(jt.value()))
                _last[seed][toQString(jt.key())] = *t;
    }
}

// When the user joined each circle, the joins heard, and the circles to announce.
void CircleJoinBook::restore() {
    const ChoiceStore &settings = *_setup.settings();
    auto at = kept(settings, "circles_joined_at", "{}");
    if (!at || !at->is_object())
        return;
    for (auto it = at->begin(); it != at->end(); ++it)
        if (const QString seed = _setup.seedOf(toQString(it.key())); !seed.isEmpty())
            _mine[seed] = jsonInteger(it.value()).value_or(0);
    auto joins = kept(settings, "circles_joins", "{}");
    if (!joins || !joins->is_object())
        return;
    for (auto it = joins->begin(); it != joins->end(); ++it) {
        const QString seed = _setup.seedOf(toQString(it.key()));
        if (seed.isEmpty() || !it.value().is_object())
            continue;
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt)
            _first[seed].push_back({toQString(jt.key()), jsonInteger(jt.value()).value_or(0)});
    }
    auto announce = kept(settings, "circles_announce", "[]");
    if (!announce || !announce->is_array())
        return;
    for (const Json &e : *announce)
        if (e.is_string())
            if (const QString seed = _setup.seedOf(toQString(e.get<std::string>())); !seed.isEmpty())
                _announce.insert(seed);
}

// Gives circles without a time the present one and leaves known times alone; the setting is
// written once, after the loop.
void CircleJoinBook::recordTimes(const std::vector<Circle> &circles) {
    bool recorded = false;
    for (const Circle &c : circles)
        if (!_mine.count(c.seed)) {
            _mine[c.seed] = _setup.now();
            recorded = true;
        }
    if (recorded)
        saveMine();
}

void CircleJoinBook::heardLast(const QString &seed, const QString &id, qint64 t) {
    auto &last = _last[seed];
    // Only a later time counts, and a first one must be above 0. With 500 held, 400 and 500 change
    // nothing and 600 replaces it; nothing is saved without a change.
    if (last.count(id) ? last[id] < t : 0 < t) {
        last[id] = t;
        // The smallest time goes first, which can be the entry just added when all the others are
        // later.
        while (int(last.size()) > mostEach) {
            auto oldest = std::min_element(last.begin(), last.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
            last.erase(oldest);
        }
        saveLast();
    }
}

std::optional<qint64> CircleJoinBook::lastOf(const QString &seed, const QString &id) const {
    auto it = _last.find(seed);
    if (it == _last.end())
        return std::nullopt;
    auto jt = it->second.find(id);
    if (jt == it->second.end())
        return std::nullopt;
    return jt->second;
}

bool CircleJoinBook::heard(const QString &seed, const QString &id) const {
    auto it = _first.find(seed);
    if (it == _first.end())
        return false;
    for (const auto &[j, _] : it->second)
        if (j == id)
            return true;
    return false;
}

// Does not look for an id already in the list; heard() answers that. Above the limit the entry at
// the front goes, whatever its time, unlike in heardLast().
void CircleJoinBook::addFirst(const QString &seed, const QString &id, qint64 at) {
    auto &joins = _first[seed];
    joins.push_back({id, at});
    while (int(joins.size()) > mostEach)
        joins.erase(joins.begin());
    saveFirst();
}

// Adds to what the caller already has in out, without clearing it; an id found in both lists
// counts once.
void CircleJoinBook::idsIn(const QString &seed, QSet<QString> &out) const {
    if (auto it = _first.find(seed); it != _first.end())
        for (const auto &[id, _] : it->second)
            out.insert(id);
    if (auto it = _last.find(seed); it != _last.end())
        for (const auto &[id, _] : it->second)
            out.insert(id);
}

qint64 CircleJoinBook::mineOr(const QString &seed, qint64 fallback) const {
    auto it = _mine.find(seed);
    // The fallback serves only circles with no entry; a stored 0 is returned as 0.
    return it == _mine.end() ? fallback : it->second;
}

void CircleJoinBook::joinedNow(const QString &seed) {
    _mine[seed] = _setup.now();
    saveMine();
}

// Like joinedNow(), but also puts the circle on the list to announce and saves that list, so it
// survives a restart.
void CircleJoinBook::cameInto(const QString &seed) {
    _mine[seed] = _setup.now();
    _announce.insert(seed);
    saveMine();
    saveAnnounce();
}

void CircleJoinBook::announced(const QString &seed) { _announce.remove(seed); }

void CircleJoinBook::setJoined(const QString &seed) {
    const qint64 t = _setup.now();
    // Cached before the settings are looked at, so joinedAt() answers even when there are none.
    _joinedCache[seed] = t;
    const ChoiceStore *settings = _setup.settings();
    if (!settings)
        return;
    auto j = stelvane::parseJson(settings->choice(QStringLiteral("circles_joined"), QStringLiteral("{}")).toUtf8());
    // Starts from the stored object so that the other circles' times are kept; anything but an
    // object is replaced by a new one.
    Json obj = j && j->is_object() ? *j : Json::object();
    obj[toStd(Circle::roomOf(seed))] = t;
    _setup.store(QStringLiteral("circles_joined"), obj, true);
}

// 0 stands for no known time: no settings, unreadable text, no entry or a value that is not an
// integer. The cache is not filled here, so a circle not set in this run is parsed from the
// settings on each call.
qint64 CircleJoinBook::joinedAt(const QString &seed) const {
    if (auto it = _joinedCache.find(seed); it != _joinedCache.end())
        return it->second;
    const ChoiceStore *settings = _setup.settings();
    if (!settings)
        return 0;
    auto j = stelvane::parseJson(settings->choice(QStringLiteral("circles_joined"), QStringLiteral("{}")).toUtf8());
    if (!j || !j->is_object())
        return 0;
    auto it = j->find(toStd(Circle::roomOf(seed)));
    return it == j->end() ? 0 : jsonInteger(*it).value_or(0);
}

void CircleJoinBook::saveLast() {
    Json j = Json::object();
    for (const auto &[seed, m] : _last) {
        Json in = Json::object();
        for (const auto &[id, t] : m)
            in[toStd(id)] = t;
        j[toStd(Circle::roomOf(seed))] = in;
    }
    _setup.store(QStringLiteral("circles_last_join"), j, false);
}

void CircleJoinBook::saveFirst() {
    Json j = Json::object();
    for (const auto &[seed, list] : _first) {
        Json in = Json::object();
        // Object keys are unique, so if an id is in the list twice, the later entry's time is the
        // one stored.
        for (const auto &[id, t] : list)
            in[toStd(id)] = t;
        j[toStd(Circle::roomOf(seed))] = in;
    }
    _setup.store(QStringLiteral("circles_joins"), j, true);
}

void CircleJoinBook::saveMine() {
    Json j = Json::object();
    for (const auto &[seed, t] : _mine)
        j[toStd(Circle::roomOf(seed))] = t;
    _setup.store(QStringLiteral("circles_joined_at"), j, true);
}

void CircleJoinBook::saveAnnounce() {
    Json j = Json::array();
    // Stored as a plain array of rooms, which restore() maps back to seeds.
    for (const QString &seed : _announce)
        j.push_back(toStd(Circle::roomOf(seed)));
    _setup.store(QStringLiteral("circles_announce"), j, true);
}

} // namespace quorvel
