/*
 * Checks through whois lookups whether friends' usernames, and the user's own, still belong to the
 * same ids, and remembers per relay what it found. One timer drives it: _plan() works out the
 * earliest permitted moment, _askDue() then starts one of _ownCheck(), _askRename() or
 * _askFriend(), and that coroutine files its answer, saves and plans again. _busy keeps a second
 * lookup from starting meanwhile. Differing holders become NameChange records, reported by
 * changed() and, for the own name and friends' notices, by notice(). restore() belongs before
 * start(), since a save writes the current state over the kept text.
 */
#include "quorvel_messaging/net/name_watch.h"

#include "quorvel_messaging/net/name_keys.h"
#include "quorvel_messaging/net/lookup_budget.h"
#include "quorvel_messaging/net/envelope.h"
#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>
#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

// These names are what the stored JSON holds, and both directions read this table; a renamed entry
// makes older stored changes unreadable, so restore() drops them.
const std::pair<NameKind, const char *> kKinds[] = {
    {NameKind::friendName, "friend"}, {NameKind::told, "told"},       {NameKind::old, "old"},
    {NameKind::contradicts, "contradicts"}, {NameKind::changed, "changed"}, {NameKind::none, "none"},
};

const char *kindName(NameKind kind)
{
    for (const auto &[k, name] : kKinds)
        if (k == kind)
            return name;
    return "friend";
}

std::optional<NameKind> kindOf(const std::string &name)
{
    for (const auto &[k, n] : kKinds)
        if (name == n)
            return k;
    return std::nullopt;
}

qint64 nowMs() { return stelvane::Clock::instance().nowMs(); }

// Floor division, for slot times before the base.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

Json timesJson(const QHash<QString, qint64> &times)
{
    Json out = Json::object();
    for (auto it = times.begin(); it != times.end(); ++it)
        out[stelvane::toStd(it.key())] = it.value();
    return out;
}

QHash<QString, qint64> timesFrom(const Json &value)
{
    QHash<QString, qint64> out;
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it.value().is_number_integer())
            out.insert(stelvane::toQString(it.key()), it.value().get<qint64>());
    return out;
}

} // namespace

Json NameChange::toJson() const
{
    // The order is fixed: name, holder, time, kind, teller. fromJson() reads by position.
    return Json::array({stelvane::toStd(name), stelvane::toStd(holder), at, kindName(kind),
                        teller ? Json(stelvane::toStd(*teller)) : Json(nullptr)});
}

std::optional<NameChange> NameChange::fromJson(const Json &v)
{
    if (!v.is_array() || v.size() < 4 || !v[0].is_string() || !v[1].is_string() || !v[2].is_number_integer() ||
        !v[3].is_string())
        return std::nullopt;
    const auto kind = kindOf(v[3].get<std::string>());
    if (!kind)
        return std::nullopt;
    NameChange c;
    c.name = stelvane::toQString(v[0].get<std::string>());
    c.holder = stelvane::toQString(v[1].get<std::string>());
    c.at = v[2].get<qint64>();
    c.kind = *kind;
    if (v.size() > 4 && v[4].is_string())
        c.teller = stelvane::toQString(v[4].get<std::string>());
    return c;
}

NameWatch::NameWatch(NameWatchSetup setup, QObject *parent) : QObject(parent), _setup(std::move(setup)) {}

NameWatch::~NameWatch() = default;

void NameWatch::restore(const QString &stored)
{
    const auto parsed = stored.isEmpty() ? std::nullopt : stelvane::parseJson(stored.toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    const Json &j = *parsed;
    // Compared with the current own id in _save(), which clears the records when the account
    // differs.
    if (const auto me = stelvane::jsonText(j, "me"))
        _storedMe = *me;
    if (auto r = j.find("r"); r != j.end() && r->is_object()) {
        for (auto it = r->begin(); it != r->end(); ++it) {
            if (!it.value().is_object())
                continue;
            const Json &v = it.value();
            // How the fields are used: c holds the time of a friend's last answered or confirmed
            // check, s when a friend still unchecked was first scheduled, b when the key last
            // matched, t when the friend was last told, x the change found, n a confirmed new name
            // and o the change to the own name.
            Relay rec;
            rec.c = timesFrom(v.value("c", Json()));
            rec.s = timesFrom(v.value("s", Json()));
            rec.b = timesFrom(v.value("b", Json()));
            rec.t = timesFrom(v.value("t", Json()));
            if (auto x = v.find("x"); x != v.end() && x->is_object())
                for (auto c = x->begin(); c != x->end(); ++c)
                    if (auto change = NameChange::fromJson(c.value()))
                        rec.x.insert(stelvane::toQString(c.key()), *change);
            if (auto n = v.find("n"); n != v.end() && n->is_object())
                for (auto c = n->begin(); c != n->end(); ++c)
                    if (c.value().is_string())
                        rec.n.insert(stelvane::toQString(c.key()), stelvane::toQString(c.value().get<std::string>()));
            if (auto o = v.find("o"); o != v.end())
                rec.o = NameChange::fromJson(*o);
            _relays.insert(stelvane::toQString(it.key()), rec);
        }
    }
    if (auto m = j.find("m"); m != j.end() && m->is_array())
        for (const auto &n : *m)
            if (auto change = NameChange::fromJson(n))
                _notices.push_back(*change);
    _said = timesFrom(j.value("s", Json()));
    // Stored as name, id, relay, time, which isn't the order OwnName is built in; toJson() writes
    // the same four.
    if (auto h = j.find("h"); h != j.end() && h->is_array())
        for (const auto &e : *h)
            if (e.is_array() && e.size() == 4 && e[0].is_string() && e[1].is_string() && e[2].is_string() &&
                e[3].is_number_integer())
                _ownNames.push_back(OwnName{e[3].get<qint64>(), stelvane::toQString(e[1].get<std::string>()),
                                            stelvane::toQString(e[2].get<std::string>()),
                                            stelvane::toQString(e[0].get<std::string>())});
}

Json NameWatch::toJson() const
{
    Json r = Json::object();
    for (auto it = _relays.begin(); it != _relays.end(); ++it) {
        const Relay &rec = it.value();
        Json x = Json::object();
        for (auto c = rec.x.begin(); c != rec.x.end(); ++c)
            x[stelvane::toStd(c.key())] = c.value().toJson();
        Json n = Json::object();
        for (auto c = rec.n.begin(); c != rec.n.end(); ++c)
            n[stelvane::toStd(c.key())] = stelvane::toStd(c.value());
        r[stelvane::toStd(it.key())] = Json{{"c", timesJson(rec.c)}, {"s", timesJson(rec.s)}, {"b", timesJson(rec.b)},
                                           {"x", x}, {"t", timesJson(rec.t)}, {"n", n},
                                           {"o", rec.o ? rec.o->toJson() : Json(nullptr)}};
    }
    Json m = Json::array();
    for (const auto &n : _notices)
        m.push_back(n.toJson());
    Json h = Json::array();
    for (const auto &o : _ownNames)
        h.push_back(Json::array({stelvane::toStd(o.name), stelvane::toStd(o.id), stelvane::toStd(o.relay), o.at}));
    Json out = Json::object();
    out["me"] = _storedMe ? Json(stelvane::toStd(*_storedMe)) : Json(nullptr);
    out["r"] = r;
    out["m"] = m;
    out["s"] = timesJson(_said);
    out["h"] = h;
    return out;
}

// --- the functions given, with failures counted as empty ---

QString NameWatch::_relayNow() const
{
    try {
        return _setup.relay ? _setup.relay() : QString();
    } catch (const std::exception &e) {
        stelvane::devLog(u"names", QStringLiteral("the relay in use could not be read: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

std::optional<QString> NameWatch::_ownIdNow() const
{
    try {
        auto id = _setup.ownId ? _setup.ownId() : std::nullopt;
        if (id && id->isEmpty())
            return std::nullopt;
        return id;
    } catch (const std::exception &e) {
        stelvane::devLog(u"names", QStringLiteral("the own id could not be read: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QString NameWatch::_ownNameNow() const
{
    try {
        const auto name = _setup.ownName ? _setup.ownName() : std::nullopt;
        return name ? me::tidyHandle(*name) : QString();
    } catch (const std::exception &e) {
        stelvane::devLog(u"names", QStringLiteral("the own username could not be read: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

std::vector<WatchedName> NameWatch::_friendsNow() const
{
    try {
        return _setup.friends ? _setup.friends() : std::vector<WatchedName>{};
    } catch (const std::exception &e) {
        stelvane::devLog(u"names", QStringLiteral("the friends could not be read: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

std::pair<int, int> NameWatch::_shareNow() const
{
    try {
        if (_setup.share) {
            const auto [index, count] = _setup.share();
            // turnAfter() divides by count and relies on index lying within it; anything else
            // falls back to {0, 1}, a single device taking every turn.
            if (count > 0 && index >= 0 && index < count)
                return {index, count};
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"names", QStringLiteral("the device share could not be read: ") + QString::fromUtf8(e.what()));
    }
    return {0, 1};
}

LookupBudget &NameWatch::_budget() const { return _setup.budget ? *_setup.budget : _ownBudget; }

// --- records ---

NameWatch::Relay &NameWatch::_here() { return _relays[_relayNow()]; }

const NameWatch::Relay *NameWatch::_hereNow() const
{
    // Looks up without creating; _here() would insert an empty record for the relay.
    auto it = _relays.find(_relayNow());
    return it == _relays.end() ? nullptr : &it.value();
}

std::vector<std::pair<NameChange, QString>> NameWatch::changes() const
{
    std::vector<std::pair<NameChange, QString>> out;
    if (const Relay *rec = _hereNow())
        for (auto it = rec->x.begin(); it != rec->x.end(); ++it)
            out.emplace_back(it.value(), it.key());
    return out;
}

std::optional<NameChange> NameWatch::changeFor(const QString &friendId) const
{
    const Relay *rec = _hereNow();
    if (!rec || !rec->x.contains(friendId))
        return std::nullopt;
    return rec->x.value(friendId);
}

std::optional<NameChange> NameWatch::own() const
{
    const QString name = _ownNameNow();
    const Relay *rec = _hereNow();
    if (name.isEmpty() || !rec || !rec->o || rec->o->name != name)
        return std::nullopt;
    return rec->o;
}

std::vector<NameChange> NameWatch::toldMe() const
{
    std::vector<NameChange> out;
    const QString name = _ownNameNow();
    if (name.isEmpty())
        return out;
    const qint64 now = nowMs();
    for (const auto &n : _notices)
        if (now - n.at < noticesLifeMs && n.name == name)
            out.push_back(n);
    return out;
}

qint64 NameWatch::lastAsked() const
{
    qint64 latest = 0;
    if (const Relay *rec = _hereNow())
        for (qint64 t : rec->c)
            latest = std::max(latest, t);
    return latest;
}

int NameWatch::watching() const { return int(_friendsNow().size()); }

// --- the schedule ---

std::pair<qint64, quint32> NameWatch::spread(const QString &friendId) const
{
    // The digest depends only on the own id and the friend's id, so a friend keeps the same slot
    // across restarts while different friends spread over the day.
    const QByteArray digest = NetCrypto::sha256(
        (QStringLiteral("quorvel name watch ") + _ownIdNow().value_or(QString()) + u' ' + friendId).toUtf8());
    const quint32 first = qFromBigEndian<quint32>(digest.constData()) & 0x7fffffffu;
    const quint32 day = qFromBigEndian<quint32>(digest.constData() + 4);
    return {qint64(first) % dayMs, day};
}

// Gives the first slot strictly after the given time. With day 5 and three devices, index 0 gets
// turn 2, index 1 turn 0 and index 2 turn 1, so devices sharing an own id ask on different days of
// a three-day cycle. A time equal to base gives base + period; one millisecond earlier gives base,
// since floorDiv(-1, period) is -1 where plain division would give 0 and skip that slot.
qint64 NameWatch::turnAfter(const QString &friendId, qint64 after) const
{
    const auto [offset, day] = spread(friendId);
    const auto [index, count] = _shareNow();
    const qint64 turn = (qint64(day) + index) % count;
    const qint64 period = count * dayMs;
    const qint64 base = turn * dayMs + offset;
    return base + (floorDiv(after - base, period) + 1) * period;
}

// Works out when a friend is next due. One never checked is scheduled from the moment first seen,
// kept in rec.s so that replanning doesn't push the slot on; if the clock now stands before that
// moment, it is stamped afresh.
qint64 NameWatch::_dueAt(const WatchedName &f, qint64 now, Relay &rec)
{
    if (!rec.c.contains(f.id)) {
        if (rec.s.contains(f.id) && now >= rec.s.value(f.id))
            return turnAfter(f.id, rec.s.value(f.id));
        rec.s.insert(f.id, now);
        _dirty = true;
        return turnAfter(f.id, now);
    }
    const qint64 last = std::min(rec.c.value(f.id), now);
    // A held change is looked at again after dayMs whichever device's turn it is, so its end is
    // noticed without waiting for the turn.
    if (rec.x.contains(f.id))
        return last + dayMs;
    // Waits for both: a check one hour after its slot has the next slot dayMs less an hour away
    // with a single device, so last + dayMs decides.
    return std::max(last + dayMs, turnAfter(f.id, last));
}

// Asks for room in the budget, lookupGapMs since the last lookup and no hold still running. It
// also repairs both stored times when the clock was set back, and _nextSlot() calls it for that
// alone.
bool NameWatch::_mayAsk(qint64 now)
{
    if (now < _lastLookup)
        _lastLookup = now;
    // A hold is set at most holdMs ahead, so one further off can only come from a clock set back.
    if (_holdUntil > now + holdMs)
        _holdUntil = now;
    return _budget().may(true) && now - _lastLookup >= lookupGapMs && now >= _holdUntil;
}

qint64 NameWatch::_nextSlot(qint64 now)
{
    _mayAsk(now); // mends a clock set back
    return std::max({_lastLookup + lookupGapMs, _budget().nextFree(true), _holdUntil});
}

// Called before the request goes out, so a lookup that fails uses up budget too.
void NameWatch::_count(qint64 now)
{
    _budget().took();
    _lastLookup = now;
}

// Replaces a pending timer with one for the next lookup. It arms nothing while a lookup runs, as
// that lookup plans again when it ends, nor when there is nothing to ask.
void NameWatch::_plan()
{
    _timer.reset();
    _plannedAt.reset();
    if (!_started || _wiped || _busy)
        return;
    const auto friends = _friendsNow();
    if (friends.empty() && _renames.empty() && !_ownDue)
        return;
    const qint64 now = nowMs();
    qint64 due = now;
    if (_renames.empty() && !_ownDue) {
        Relay &rec = _here();
        std::optional<qint64> first;
        for (const auto &f : friends) {
            const qint64 at = _dueAt(f, now, rec);
            first = first ? std::min(*first, at) : at;
        }
        // first is set here: with no renames and no own check due, an empty friend list has
        // already returned above.
        due = *first;
    }
    // _dueAt() may have stamped a first sight, which has to outlast a restart.
    if (_dirty)
        _save();
    const qint64 at = std::max({due, _nextSlot(now), now});
    _plannedAt = at;
    _timer.reset(stelvane::Clock::instance().createTimer(nullptr));
    _timer->setSingleShot(true);
    connect(_timer.get(), &stelvane::Timer::timeout, this, [this] {
        // The timer is still emitting its signal, so it is given up to the event loop before
        // _askDue() can reach the reset in _plan() and destroy it.
        _timer.release()->deleteLater();
        _plannedAt.reset();
        _askDue();
    });
    _timer->start(at - now);
}

// Starts at most one lookup, in this order: own check, oldest queued rename, most overdue friend.
// Each branch that starts one returns, since the coroutine plans by itself; otherwise _plan() sets
// the next timer.
void NameWatch::_askDue()
{
    if (!_started || _wiped || _busy)
        return;
    const qint64 now = nowMs();
    if (_mayAsk(now)) {
        if (_ownDue) {
            // Cleared first, because _ownCheck() sets it again when it can't ask yet.
            _ownDue = false;
            auto t = _ownCheck();
            Q_UNUSED(t);
            return;
        }
        if (_renames.empty()) {
            Relay &rec = _here();
            std::vector<std::pair<qint64, WatchedName>> due;
            for (const auto &f : _friendsNow()) {
                const qint64 at = _dueAt(f, now, rec);
                if (at <= now)
                    due.emplace_back(at, f);
            }
            std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            if (!due.empty()) {
                auto t = _askFriend(due.front().second);
                Q_UNUSED(t);
                return;
            }
        } else {
            const auto [id, name] = _renames.front();
            _renames.erase(_renames.begin());
            auto t = _askRename(id, name);
            Q_UNUSED(t);
            return;
        }
    }
    _plan();
}

void NameWatch::_failed(const std::exception &e, qint64 now)
{
    // A refusal closes the budget for its window, for all who share it; other failures pause just
    // this watch for holdMs.
    if (LookupBudget::isRefusal(e)) {
        _budget().refused();
    } else {
        stelvane::devLog(u"names", QStringLiteral("a username lookup failed: ") + QString::fromUtf8(e.what()));
        _holdUntil = now + holdMs;
    }
}

// The id alone isn't enough: the answer's key must decode and yield that same id through idOf().
bool NameWatch::_sameKey(const std::pair<QString, QString> &answer, const QString &id) const
{
    if (answer.first != id)
        return false;
    const auto key = stelvane::base64Strict(answer.second.toLatin1());
    return key && NetCrypto::idOf(*key) == id;
}

QCoro::Task<void> NameWatch::_askFriend(WatchedName f)
{
    QPointer<NameWatch> self(this);
    // Set before the first await, while control is still with the caller, so no other lookup can
    // start.
    _busy = true;
    const qint64 started = nowMs();
    _count(started);
    // The answer is filed under the relay in use when the question was put, even if another is in
    // use by the time it comes.
    const QString relay = _relayNow();
    const QString added = me::tidyHandle(f.name);
    {
        Relay &rec = _relays[relay];
        if (rec.n.value(f.id) == added)
            rec.n.remove(f.id);
    }
    const QString name = _relays[relay].n.value(f.id, added);
    try {
        auto asking = _setup.whois(name);
        const auto answer = co_await std::move(asking);
        if (!self)
            co_return;
        const qint64 now = nowMs();
        _holdUntil = 0;
        // Fetched anew, since a reference into the hash may not outlive changes made during the
        // await.
        Relay &rec = _relays[relay];
        rec.c.insert(f.id, now);
        // A name nobody holds is no conflict and clears a held change, but only a matching key
        // stamps rec.b.
        if (!answer || _sameKey(*answer, f.id)) {
            if (answer)
                rec.b.insert(f.id, now);
            if (rec.x.remove(f.id) > 0) {
                rec.t.remove(f.id);
                Q_EMIT changed();
            }
        } else if (rec.b.contains(f.id)) {
            // Reached only if the friend's key matched here before; otherwise a differing holder
            // just stamps rec.c, as the name may never have been theirs.
            const auto held = rec.x.find(f.id);
            NameChange change{name, answer->first, now, NameKind::friendName, std::nullopt};
            bool fresh = true;
            if (held != rec.x.end() && held->holder == answer->first && held->name == name) {
                change = *held;
                fresh = false;
            }
            rec.x.insert(f.id, change);
            if (fresh)
                Q_EMIT changed();
            // The friend is told once per dayMs; > dayMs - 1 means a check exactly dayMs after the
            // last still counts. The stamp is set before sending, so a failed send also waits.
            if (!rec.t.contains(f.id) || now - rec.t.value(f.id) > dayMs - 1) {
                rec.t.insert(f.id, now);
                if (_setup.send) {
                    EnvelopeInit init;
                    init.body = Json{{"u", stelvane::toStd(change.name)},
                                     {"i", stelvane::toStd(change.holder)},
                                     {"at", change.at}};
                    // Caught here, or the outer handler would treat the unsent message as a failed
                    // lookup and start a hold.
                    try {
                        auto sending = _setup.send(f.id, Envelope::make(QStringLiteral("name"), init));
                        co_await std::move(sending);
                    } catch (const std::exception &e) {
                        stelvane::devLog(u"names", QStringLiteral("a friend could not be told: ") +
                                                       QString::fromUtf8(e.what()));
                    }
                    if (!self)
                        co_return;
                }
            }
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _failed(e, nowMs());
    }
    // Has to precede _plan(), which does nothing while _busy is set.
    _busy = false;
    _save();
    _plan();
}

// Tries a new name for a friend and adopts it only if its holder has the friend's key. Any other
// answer leaves the records alone, and _askFriend() goes on with the name it had.
QCoro::Task<void> NameWatch::_askRename(QString friendId, QString name)
{
    QPointer<NameWatch> self(this);
    _busy = true;
    _count(nowMs());
    const QString relay = _relayNow();
    try {
        auto asking = _setup.whois(name);
        const auto answer = co_await std::move(asking);
        if (!self)
            co_return;
        const qint64 now = nowMs();
        _holdUntil = 0;
        if (answer && _sameKey(*answer, friendId)) {
            Relay &rec = _relays[relay];
            rec.n.insert(friendId, name);
            rec.b.insert(friendId, now);
            rec.c.insert(friendId, now);
            rec.t.remove(friendId);
            if (rec.x.remove(friendId) > 0)
                Q_EMIT changed();
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _failed(e, nowMs());
    }
    _busy = false;
    _save();
    _plan();
}

// Checks the own username. It first settles what needs no lookup: a missing name or id, a finding
// for an earlier name, a check made less than ownCheckGapMs ago. Then it compares the name with
// the held record and the remembered names, and asks the relay only if one of them says the name
// is the user's.
QCoro::Task<void> NameWatch::_ownCheck()
{
    QPointer<NameWatch> self(this);
    const QString name = _ownNameNow();
    const auto id = _ownIdNow();
    const QString relay = _relayNow();
    if (name.isEmpty() || !id) {
        Relay &rec = _relays[relay];
        if (rec.o) {
            rec.o.reset();
            _save();
            Q_EMIT changed();
        }
        _plan();
        co_return;
    }
    if (Relay &rec = _relays[relay]; rec.o && rec.o->name != name)
        rec.o.reset();
    const qint64 startedAt = nowMs();
    if (_lastOwnCheck && startedAt - _lastOwnCheck < ownCheckGapMs) {
        _plan();
        co_return;
    }
    if (!_mayAsk(startedAt)) {
        _ownDue = true;
        _plan();
        co_return;
    }
    _lastOwnCheck = startedAt;
    _busy = true;
    try {
        std::optional<QString> held;
        bool readOk = true;
        try {
            if (_setup.heldName) {
                auto reading = _setup.heldName();
                held = co_await std::move(reading);
            }
        } catch (const std::exception &e) {
            // A failed read isn't the end: remembered names can still justify the lookup, and the
            // kind chosen below takes it into account.
            readOk = false;
            stelvane::devLog(u"names", QStringLiteral("the held name could not be read: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        const bool recordHolds = readOk && held && *held == me::nameKeyOf(name);
        // Without a holder this asks whether the name is remembered as the user's on this relay;
        // with one, whether that holder was the own id then.
        const auto remembered = [&](const std::optional<QString> &holder) {
            return std::any_of(_ownNames.begin(), _ownNames.end(), [&](const OwnName &o) {
                return o.name == name && o.relay == relay && (!holder || o.id == *holder);
            });
        };
        if (!recordHolds && !remembered(std::nullopt)) {
            Relay &rec = _relays[relay];
            if (rec.o) {
                rec.o.reset();
                Q_EMIT changed();
            }
        } else {
            _count(nowMs());
            auto asking = _setup.whois(name);
            const auto answer = co_await std::move(asking);
            if (!self)
                co_return;
            _holdUntil = 0;
            Relay &rec = _relays[relay];
            if (answer && !_sameKey(*answer, *id)) {
                // In order: the holder is an id remembered as the user's own (old); the held
                // record names this very name (contradicts); no record could be read or found
                // (none); the record holds some other name (changed). Say the record holds "bo"
                // while "ana" is remembered: a stranger holding "ana" gives changed.
                NameKind kind = NameKind::changed;
                if (remembered(answer->first))
                    kind = NameKind::old;
                else if (recordHolds)
                    kind = NameKind::contradicts;
                else if (!readOk || !held)
                    kind = NameKind::none;
                NameChange change{name, answer->first, nowMs(), kind, std::nullopt};
                bool fresh = true;
                if (rec.o && rec.o->holder == change.holder && rec.o->kind == kind) {
                    change = *rec.o;
                    fresh = false;
                }
                rec.o = change;
                _say(change);
                if (fresh)
                    Q_EMIT changed();
            } else {
                if (answer)
                    _remember(name, *id, relay);
                // rec can't be relied on past this point: _remember() may save, and saving can
                // remove relay records.
                Relay &now = _relays[relay];
                if (now.o) {
                    now.o.reset();
                    Q_EMIT changed();
                }
            }
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        _failed(e, nowMs());
    }
    _busy = false;
    _save();
    _plan();
}

void NameWatch::_remember(const QString &name, const QString &id, const QString &relay)
{
    for (const auto &o : _ownNames)
        if (o.name == name && o.id == id && o.relay == relay)
            return;
    _ownNames.push_back(OwnName{nowMs(), id, relay, name});
    while (int(_ownNames.size()) > mostOwnNames)
        _ownNames.erase(_ownNames.begin());
    _save();
}

// Announces a change unless the same name and holder were announced within sayWindowMs. Kinds from
// own checks share one key ending in o, so a shift from none to changed isn't announced again,
// while a friend's notice ends in t and counts separately.
void NameWatch::_say(const NameChange &change)
{
    const QString key = change.name + u'|' + change.holder + u'|' + (change.kind == NameKind::told ? u't' : u'o');
    const qint64 now = nowMs();
    _said.removeIf([now](const QHash<QString, qint64>::iterator &it) {
        return now - it.value() >= sayWindowMs || it.value() > now;
    });
    if (_said.contains(key) && now - _said.value(key) < sayWindowMs)
        return;
    _said.insert(key, now);
    while (_said.size() > mostSaid) {
        auto oldest = std::min_element(_said.begin(), _said.end());
        _said.erase(oldest);
    }
    _lastNotice = change;
    if (_telling)
        Q_EMIT notice(change);
}

void NameWatch::_save()
{
    // A lookup that ends after wipe() must not write back what was emptied.
    if (_wiped)
        return;
    _dirty = false;
    const auto me = _ownIdNow();
    // _ownNames is left in place: _ownCheck() uses it to recognise an earlier own id.
    if (_storedMe && me && *_storedMe != *me) {
        // Another account: nothing learned for the last one holds.
        _relays.clear();
        _notices.clear();
        _said.clear();
    }
    if (me)
        _storedMe = me;
    QSet<QString> friends;
    for (const auto &f : _friendsNow())
        friends.insert(f.id);
    const qint64 now = nowMs();
    for (auto &rec : _relays) {
        // Goes first, because stray() below consults rec.b: a former friend's times and name stay
        // until seenLifeMs after the last key match, while a held change goes at once.
        rec.b.removeIf([&](const QHash<QString, qint64>::iterator &it) {
            return !friends.contains(it.key()) && now - it.value() >= seenLifeMs;
        });
        const auto stray = [&](const QString &id) { return !friends.contains(id) && !rec.b.contains(id); };
        for (auto *times : {&rec.c, &rec.s, &rec.t})
            times->removeIf([&](const QHash<QString, qint64>::iterator &it) { return stray(it.key()); });
        rec.n.removeIf([&](const QHash<QString, QString>::iterator &it) { return stray(it.key()); });
        rec.x.removeIf([&](const QHash<QString, NameChange>::iterator &it) { return !friends.contains(it.key()); });
    }
    const QString current = _relayNow();
    // Drops the relay whose latest check is oldest, one with no checks first, and never the one in
    // use.
    while (_relays.size() > mostRelays) {
        auto oldest = _relays.end();
        qint64 oldestAt = 0;
        for (auto it = _relays.begin(); it != _relays.end(); ++it) {
            if (it.key() == current)
                continue;
            qint64 latest = 0;
            for (qint64 t : it->c)
                latest = std::max(latest, t);
            if (oldest == _relays.end() || latest < oldestAt) {
                oldest = it;
                oldestAt = latest;
            }
        }
        if (oldest == _relays.end())
            break;
        _relays.erase(oldest);
    }
    std::erase_if(_notices, [now](const NameChange &n) { return now - n.at >= noticesLifeMs; });
    if (!_setup.keep)
        return;
    try {
        _setup.keep(QStringLiteral("name_watch"), QString::fromUtf8(stelvane::dumpJson(toJson())));
    } catch (const std::exception &e) {
        stelvane::devLog(u"names", QStringLiteral("the name watch could not be kept: ") + QString::fromUtf8(e.what()));
    }
}

// --- the interface ---

void NameWatch::start()
{
    if (_wiped || _started)
        return;
    _started = true;
    _plan();
}

// A lookup already under way isn't cancelled; it files its answer, and its _plan() then finds
// _started false.
void NameWatch::stop()
{
    _started = false;
    _timer.reset();
    _plannedAt.reset();
}

void NameWatch::wipe()
{
    _wiped = true;
    stop();
    _relays.clear();
    _notices.clear();
    _said.clear();
    _ownNames.clear();
    _renames.clear();
    _lastNotice.reset();
    // _save() refuses once _wiped is set, so the stored text is emptied directly.
    if (_setup.keep) {
        try {
            _setup.keep(QStringLiteral("name_watch"), QString());
        } catch (const std::exception &e) {
            stelvane::devLog(u"names", QStringLiteral("the name watch could not be emptied: ") +
                                           QString::fromUtf8(e.what()));
        }
    }
    Q_EMIT changed();
}

void NameWatch::ownCheckDue()
{
    if (_wiped)
        return;
    // Only flagged, so a call before start() isn't lost; start() plans with it.
    _ownDue = true;
    _plan();
}

void NameWatch::renamed(const QString &friendId, const QString &name)
{
    if (_wiped)
        return;
    // A newer rename replaces one still waiting for the same friend.
    std::erase_if(_renames, [&](const auto &r) { return r.first == friendId; });
    _renames.emplace_back(friendId, me::tidyHandle(name));
    _plan();
}

void NameWatch::told(const NameChange &notice)
{
    if (_wiped)
        return;
    NameChange n = notice;
    // Whatever kind the caller gave, it is stored as told, which also sets the key used in _say().
    n.kind = NameKind::told;
    if (std::find(_notices.begin(), _notices.end(), n) == _notices.end())
        _notices.push_back(n);
    _say(n);
    _save();
    Q_EMIT changed();
}

bool NameWatch::heardFrom(const QString &friendId, const Envelope &envelope)
{
    if (envelope.kind() != u"name")
        return false;
    const Json &b = envelope.body();
    const auto name = stelvane::jsonText(b, "u"), holder = stelvane::jsonText(b, "i");
    auto at = b.find("at");
    // The body must carry a name, a holder id of 32 lower-case hex digits and an integer time,
    // under the keys _askFriend() sends.
    if (!name || !holder || at == b.end() || !at->is_number_integer() || !stelvane::isLowerHex(*holder, 32))
        return false;
    told(NameChange{me::tidyHandle(*name), *holder, at->get<qint64>(), NameKind::told, friendId});
    return true;
}

// Counts as a matching answer without spending a lookup: the next check moves on, and later
// changes for this friend can be recorded.
void NameWatch::confirmed(const QString &friendId)
{
    if (_wiped)
        return;
    const qint64 now = nowMs();
    Relay &rec = _here();
    rec.b.insert(friendId, now);
    rec.c.insert(friendId, now);
    const bool had = rec.x.remove(friendId) > 0;
    _save();
    if (had)
        Q_EMIT changed();
    if (_started)
        _plan();
}

} // namespace quorvel
