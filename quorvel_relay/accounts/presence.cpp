/*
 * Tracks which accounts are present and tells their watchers what they may see. said routes a
 * member's request to the directory handler, watch, setMode or setAway. Each member is held in
 * _all; arrive also lists it in _members, which is what present() tests, while enter leaves it
 * out. _watchers mirrors the members' watching sets in the other direction, so the two must change
 * together. Mode and away time are held only while the account is present: once its last member
 * departs, stillHereOrGone clears them and settles the last seen time.
 */
#include "quorvel_relay/accounts/presence.h"

#include "stelvane_base/clock.h"

#include <algorithm>

namespace quorvel::relay {

using stelvane::Json;

namespace {

using stelvane::nowMs;

bool isAccountId(const Json &v)
{
    if (!v.is_string())
        return false;
    const std::string &s = v.get_ref<const std::string &>();
    if (s.size() != 32)
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string std8(const QString &s) { return stelvane::toStd(s); }

} // namespace

bool Presence::isShared(const Json &m)
{
    if (!m.is_object())
        return false;
    auto has = [&](const char *k, auto test) {
        auto it = m.find(k);
        return it != m.end() && test(*it);
    };
    return has("dir", [](const Json &v) { return v.is_string(); })
           || has("watch", [](const Json &v) { return v.is_array(); })
           || has("mode", [](const Json &v) { return v.is_string(); })
           || has("away", [](const Json &v) { return v.is_boolean(); });
}

Json Presence::dirRefusal(const QString &about, const char *err)
{
    return Json{{"dir", "err"}, {"about", std8(about)}, {"err", err}};
}

// Only the first match is acted on, in the order dir, watch, mode, away; the others in the same
// message are ignored.
void Presence::said(Id id, const Json &m)
{
    auto member = _all.find(id);
    if (member == _all.end() || !m.is_object())
        return;
    // A copy stays usable even if a handler called below changes _all, which would invalidate the
    // iterator.
    const Tell tell = member->tell;
    auto dir = m.find("dir");
    if (dir != m.end() && dir->is_string()) {
        const QString d = stelvane::toQString(dir->get<std::string>());
        static const QSet<QString> accounts = {"acct-put",     "acct-find",  "acct-text",  "acct-get",
                                               "acct-seed",    "acct-devices", "acct-hello", "acct-leave",
                                               "acct-delete",  "acct-move",  "acct-wasnt"};
        static const QSet<QString> words = {"word-set", "word-drop", "word"};
        static const QSet<QString> invites = {"invite", "invites", "invites-drop"};
        if (_directory && d != QLatin1String("move")) {
            if (auto answer = _directory(id, m)) {
                tell(*answer);
                return;
            }
        }
        if (accounts.contains(d))
            tell(dirRefusal(d, "This server keeps no accounts."));
        else if (d == QLatin1String("move")) {
            if (_moveSaid)
                tell(_moveSaid(id, m));
        } else if (words.contains(d))
            tell(dirRefusal(d, "This server keeps no invite words."));
        else if (invites.contains(d))
            tell(dirRefusal(d, "This server keeps no invites."));
        else
            tell(dirRefusal(d, "This server keeps no handles."));
        return;
    }
    auto w = m.find("watch");
    if (w != m.end() && w->is_array()) {
        tell(watch(id, *w));
        return;
    }
    auto mode = m.find("mode");
    if (mode != m.end() && mode->is_string()) {
        setMode(member->account, stelvane::toQString(mode->get<std::string>()));
        return;
    }
    auto away = m.find("away");
    if (away != m.end() && away->is_boolean())
        setAway(id, away->get<bool>());
}

bool Presence::shown(const QString &a) const
{
    return present(a) && _modes.value(a) != QLatin1String("invisible");
}

bool Presence::allAway(const QString &a) const
{
    auto it = _members.constFind(a);
    if (it == _members.cend())
        return true;
    for (Id id : *it)
        if (!_all.value(id).away)
            return false;
    return true;
}

bool Presence::knows(const QString &a, bool livesHere) const
{
    return present(a) || _lastSeen.contains(a) || livesHere;
}

std::optional<QString> Presence::modeOf(const QString &a) const
{
    auto it = _modes.constFind(a);
    return it == _modes.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<qint64> Presence::awaySince(const QString &a) const
{
    auto it = _away.constFind(a);
    return it == _away.cend() ? std::nullopt : std::optional<qint64>(*it);
}

std::optional<qint64> Presence::lastSeen(const QString &a) const
{
    const qint64 *t = _lastSeen.find(a);
    return t ? std::optional<qint64>(*t) : std::nullopt;
}

int Presence::watching(Id id) const
{
    auto it = _all.constFind(id);
    return it == _all.cend() ? 0 : int(it->watching.size());
}

void Presence::tellWatchers(const QString &account, const Json &news)
{
    // Loops over a copy and looks each id up anew, so a tell that adds or removes watchers can't
    // disturb the loop, and a member gone meanwhile is skipped.
    const QSet<Id> copy = _watchers.value(account);
    for (Id w : copy) {
        auto it = _all.constFind(w);
        if (it != _all.cend() && it->tell)
            it->tell(news);
    }
}

void Presence::keepSeen(const QString &account, qint64 t)
{
    _lastSeen.putNewest(account, t);
    while (_lastSeen.size() > size_t(kMostSeen))
        _lastSeen.remove(_lastSeen.oldest().first);
}

// Adds to what the member watches and removes nothing; watches end with depart. Items that aren't
// account ids are skipped and don't use up the 500.
Json Presence::watch(Id id, const Json &list)
{
    auto member = _all.find(id);
    std::vector<QString> kept;
    for (const Json &item : list) {
        if (kept.size() >= size_t(kMostWatched))
            break;
        if (isAccountId(item))
            kept.push_back(stelvane::toQString(item.get<std::string>()));
    }
    if (member != _all.end()) {
        for (const QString &a : kept) {
            // The cap also holds across requests: with 499 watched and three new ids, the first is
            // added and the second ends the loop. The reply still covers all three.
            if (member->watching.size() >= kMostWatched && !member->watching.contains(a))
                break;
            member->watching.insert(a);
            _watchers[a].insert(id);
        }
    }
    Json here = Json::array(), away = Json::array(), busy = Json::array(), seen = Json::object();
    for (const QString &a : kept) {
        // An invisible account takes the same path as an absent one and shows at most a last seen
        // time; without one it is left out of the reply.
        if (shown(a)) {
            here.push_back(std8(a));
            if (_away.contains(a))
                away.push_back(std8(a));
            if (_modes.value(a) == QLatin1String("busy"))
                busy.push_back(std8(a));
        } else if (const qint64 *t = _lastSeen.find(a)) {
            seen[std8(a)] = *t;
        }
    }
    return Json{{"here", here}, {"away", away}, {"busy", busy}, {"seen", seen}};
}

// Any text but busy and invisible clears the mode.
void Presence::setMode(const QString &a, const QString &text)
{
    std::optional<QString> m;
    if (text == QLatin1String("busy") || text == QLatin1String("invisible"))
        m = text;
    const std::optional<QString> old = modeOf(a);
    if (m == old || !present(a))
        return;
    if (m)
        _modes.insert(a, *m);
    else
        _modes.remove(a);
    // To watchers, turning invisible looks just like leaving: the same went message, with the time
    // kept as last seen.
    if (m == QStringLiteral("invisible")) {
        const qint64 t0 = nowMs();
        keepSeen(a, t0);
        tellWatchers(a, Json{{"went", std8(a)}, {"at", t0}});
        return;
    }
    const bool wasInvisible = old == QStringLiteral("invisible");
    const bool wasBusy = old == QStringLiteral("busy");
    const bool isBusy = m == QStringLiteral("busy");
    const QSet<Id> copy = _watchers.value(a);
    for (Id w : copy) {
        auto it = _all.constFind(w);
        if (it == _all.cend() || !it->tell)
            continue;
        // Watchers took the account for gone, so came has to precede its away and busy state. From
        // invisible to busy they get came, then away if it applies, then busy; from invisible to
        // no mode there is no busy message.
        if (wasInvisible) {
            it->tell(Json{{"came", std8(a)}});
            if (auto since = awaySince(a))
                it->tell(Json{{"away", std8(a)}, {"is", true}, {"at", *since}});
        }
        if (wasBusy != isBusy)
            it->tell(Json{{"busy", std8(a)}, {"is", isBusy}});
    }
}

void Presence::setAway(Id id, bool v)
{
    auto member = _all.find(id);
    if (member == _all.end() || !member->present)
        return;
    member->away = v;
    const QString a = member->account;
    // The account turns away only when its last active device does. With two devices, the first
    // going away changes nothing; the second sets the time and tells the watchers. For an
    // invisible account the time is kept but not told.
    const bool all = allAway(a);
    if (all == _away.contains(a))
        return;
    const qint64 t = nowMs();
    if (all)
        _away.insert(a, t);
    else
        _away.remove(a);
    if (shown(a))
        tellWatchers(a, Json{{"away", std8(a)}, {"is", all}, {"at", t}});
}

// An id already known is left as it is. Being absent from _members, the guest neither makes the
// account present nor counts in allAway.
void Presence::enter(Id id, const QString &a, Tell tell)
{
    if (!_all.contains(id))
        _all.insert(id, Member{a, std::move(tell), false, {}, false});
}

void Presence::arrive(Id id, const QString &a, const QString &mode, Tell tell)
{
    // A guest that entered before keeps what it watches.
    QSet<QString> watching;
    // An id that is already present departs first, losing its watches. For one that only entered,
    // the watching set is moved over, because _watchers still lists the id and the two must agree.
    if (auto entered = _all.find(id); entered != _all.end()) {
        if (entered->present) {
            depart(id);
        } else {
            watching = std::move(entered->watching);
            _all.erase(entered);
        }
    }
    // Taken after a possible depart and before the id is listed, so it tells whether another
    // member of the account is here.
    const bool wasPresent = present(a);
    _all.insert(id, Member{a, std::move(tell), false, std::move(watching)});
    _members[a].push_back(id);
    // Only the first device's mode counts; a later one joins under the mode in force.
    if (!wasPresent && (mode == QLatin1String("busy") || mode == QLatin1String("invisible")))
        _modes.insert(a, mode);
    // A new device starts as not away, which ends the account's away state. The removal stands
    // first in the test so that it happens even when nobody is told.
    if (_away.remove(a) && wasPresent && shown(a))
        tellWatchers(a, Json{{"away", std8(a)}, {"is", false}, {"at", nowMs()}});
    if (!wasPresent && shown(a)) {
        tellWatchers(a, Json{{"came", std8(a)}});
        if (_modes.value(a) == QLatin1String("busy"))
            tellWatchers(a, Json{{"busy", std8(a)}, {"is", true}});
    }
}

void Presence::depart(Id id)
{
    auto member = _all.find(id);
    if (member == _all.end())
        return;
    const QString a = member->account;
    const bool wasPresent = member->present;
    for (const QString &w : std::as_const(member->watching)) {
        auto it = _watchers.find(w);
        if (it == _watchers.end())
            continue;
        it->remove(id);
        if (it->isEmpty())
            _watchers.erase(it);
    }
    // Erased before the account is judged again, so this member gets none of the resulting news. A
    // guest that only entered leaves without any.
    _all.erase(member);
    if (!wasPresent)
        return;
    auto list = _members.find(a);
    if (list != _members.end()) {
        // An emptied list has to go, since present() only asks whether the key exists.
        list->erase(std::remove(list->begin(), list->end(), id), list->end());
        if (list->empty())
            _members.erase(list);
    }
    stillHereOrGone(a);
}

void Presence::stillHereOrGone(const QString &a)
{
    // Others remain, yet the one that left may have been the last active device, which turns the
    // account away now.
    if (present(a)) {
        const bool all = allAway(a);
        if (all != _away.contains(a)) {
            const qint64 t = nowMs();
            if (all)
                _away.insert(a, t);
            else
                _away.remove(a);
            if (shown(a))
                tellWatchers(a, Json{{"away", std8(a)}, {"is", all}, {"at", t}});
        }
        return;
    }
    const std::optional<QString> mode = modeOf(a);
    _modes.remove(a);
    const std::optional<qint64> since = awaySince(a);
    _away.remove(a);
    if (mode == QStringLiteral("invisible"))
        return; // last seen stays the time it turned invisible
    // An account away since 10:00 whose last device disconnects at 12:00 is reported as last seen
    // at 10:00.
    const qint64 left = since ? *since : nowMs();
    keepSeen(a, left);
    tellWatchers(a, Json{{"went", std8(a)}, {"at", left}});
}

} // namespace quorvel::relay
