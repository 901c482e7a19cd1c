/*
 * Makes, keeps and weighs signed vouches between accounts, for one loaded owner at a time. load()
 * fills the maps from storage; make(), hold(), takeGiven() and takeCarried() add to them, and
 * own() and carry() give out what is to be sent. Vouches the owner gave, vouches held about the
 * owner and vouches that friends carry about themselves stay in separate maps. Most changes end in
 * save(), which prunes, stores everything as one JSON text and emits changed(). Signatures are
 * verified when a vouch is weighed in counts() or ownCarried(), not when it is stored.
 */
#include "quorvel_messaging/friends/vouches.h"

#include "stelvane_base/bytes.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"


#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

namespace {

bool goodId(const QString &id) { return stelvane::isLowerHex(id, 32); }

std::optional<QByteArray> strictBase64(const QString &text) { return stelvane::base64Strict(text.toLatin1()); }

std::optional<QByteArray> keyBytes(const QString &text) {
    const auto b = strictBase64(text);
    // Empty text may decode to no bytes, which is no key either.
    if (!b || b->isEmpty())
        return std::nullopt;
    return b;
}

std::vector<Vouch> newestFirst(std::vector<Vouch> list) {
    // The stable sort leaves vouches with equal times in the order they came.
    std::stable_sort(list.begin(), list.end(), [](const Vouch &x, const Vouch &y) { return x.t > y.t; });
    return list;
}

Json idList(const QSet<QString> &ids) {
    // A set has no fixed order; sorting makes equal sets give equal stored text.
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    Json a = Json::array();
    for (const QString &s : sorted)
        a.push_back(toStd(s));
    return a;
}

} // namespace

bool Vouch::goodAt(qint64 nowMs) const {
    // The end is exclusive: a vouch is already over at the moment until() names. Below, one dated
    // slightly ahead is accepted up to kAheadMs, for clocks that disagree. Take-backs pass here as
    // well, as yes is not looked at.
    if (nowMs >= until())
        return false;
    return t <= nowMs + kAheadMs;
}

QByteArray Vouch::signedBytes(const QString &voucher, const QString &subject, const QString &subjectKey, bool yes,
                              qint64 t) {
    // Signer and verifier must build exactly these bytes, so a change in order, separators or
    // wording makes existing signatures fail. The subject's key goes in as text, so it must be
    // spelled the same on both sides.
    const QString text = QStringLiteral("quorvel-vouch v1\n") + voucher + QLatin1Char('\n') + subject +
                         QLatin1Char('\n') + subjectKey + QLatin1Char('\n') +
                         (yes ? QStringLiteral("yes") : QStringLiteral("no")) + QLatin1Char('\n') +
                         QString::number(t);
    return text.toUtf8();
}

bool Vouch::checks(const QString &voucherKey, const QString &subjectKey) const {
    // An exception from the key or signature code counts as a vouch that does not check.
    try {
        const auto vk = keyBytes(voucherKey);
        const auto sk = keyBytes(subjectKey);
        if (!vk || !sk)
            return false;
        // Ties the ids to the keys. Without this, a signature made with some other key could pass
        // under the voucher's id.
        if (NetCrypto::idOf(*vk) != voucher || NetCrypto::idOf(*sk) != subject)
            return false;
        return NetCrypto::verifyOnce(*vk, signedBytes(voucher, subject, subjectKey, yes, t), sig);
    } catch (const std::exception &e) {
        stelvane::devLog(u"vouches", QStringLiteral("a vouch did not check: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// Leaves the subject out, because the place it is stored under already names it; fromJson() then
// needs that id as forId.
Json Vouch::carried() const {
    Json m = Json::object();
    m["b"] = toStd(voucher);
    m["t"] = t;
    m["s"] = sig.toBase64().toStdString();
    if (!yes)
        m["x"] = 1;
    return m;
}

Json Vouch::toJson() const {
    Json m = Json::object();
    m["b"] = toStd(voucher);
    m["f"] = toStd(subject);
    m["t"] = t;
    m["s"] = sig.toBase64().toStdString();
    // Written only for a take-back, so a vouch without "x" reads as yes.
    if (!yes)
        m["x"] = 1;
    return m;
}

std::optional<Vouch> Vouch::fromJson(const Json &v, const std::optional<QString> &forId) {
    if (!v.is_object())
        return std::nullopt;
    const auto b = stelvane::jsonText(v, "b");
    // A given forId replaces any "f" in the object, so an entry cannot claim another subject than
    // the one it was found under.
    const auto f = forId ? forId : stelvane::jsonText(v, "f");
    const auto s = stelvane::jsonText(v, "s");
    if (!b || !f || !s || !v.contains("t") || !v["t"].is_number_integer())
        return std::nullopt;
    const auto t = stelvane::jsonInteger(v["t"]);
    // The length limit comes before decoding; the 64 signature bytes need only 88 base64
    // characters.
    if (!t || *t <= 0 || !goodId(*b) || !goodId(*f) || s->size() > 100)
        return std::nullopt;
    const auto sig = strictBase64(*s);
    if (!sig || sig->size() != 64)
        return std::nullopt;
    Vouch out;
    out.voucher = *b;
    out.subject = *f;
    out.t = *t;
    out.sig = *sig;
    out.yes = !(v.contains("x") && v["x"].is_number() && v["x"] == 1);
    return out;
}

Vouches::Vouches(Recall recall, Remember remember, QObject *parent)
    : QObject(parent), _recall(std::move(recall)), _remember(std::move(remember)) {}

qint64 Vouches::now() const { return stelvane::Clock::instance().nowMs(); }

void Vouches::load(const QString &owner, const std::optional<QString> &ownKey) {
    // Taken before the early return, so a later call for the same owner can still supply the key.
    if (ownKey)
        _ownKey = ownKey;
    // Reading again would lose marks that carryUntil() and carriedTo() have so far put only in
    // memory.
    if (_owner == owner)
        return;
    _owner = owner;
    // read() only adds entries, so whatever belonged to the previous owner must go first.
    _given.clear();
    _held.clear();
    _carried.clear();
    _hidden = false;
    _carryUntil.clear();
    _dropped.clear();
    _sentTo.clear();
    _droppedTo.clear();
    _lastCarried.clear();
    _floors.clear();
    read();
    // save() emits changed() itself, so each path signals once.
    if (prune())
        save();
    else
        Q_EMIT changed();
}

void Vouches::read() {
    const auto parsed = stelvane::parseJson(_recall(storageKey(*_owner)).toUtf8());
    if (!parsed || !parsed->is_object())
        return;
    const Json &m = *parsed;
    // Entries that do not parse are skipped one by one; an exception ends the reading but keeps
    // what was read before it.
    try {
        if (m.contains("given") && m["given"].is_array())
            for (const Json &e : m["given"])
                if (auto v = Vouch::fromJson(e))
                    _given.set(v->subject, *v);
        if (m.contains("held") && m["held"].is_array())
            for (const Json &e : m["held"])
                if (auto v = Vouch::fromJson(e, _owner))
                    _held.set(v->voucher, *v);
        if (m.contains("carried") && m["carried"].is_object())
            for (auto it = m["carried"].begin(); it != m["carried"].end(); ++it) {
                if (!it.value().is_array())
                    continue;
                const QString friendId = toQString(it.key());
                VouchMap<Vouch> by;
                for (const Json &e : it.value())
                    if (auto v = Vouch::fromJson(e, friendId))
                        by.set(v->voucher, *v);
                _carried.set(friendId, by);
            }
        _hidden = m.contains("hide") && m["hide"].is_boolean() && m["hide"].get<bool>();
        auto ints = [&](const char *key, VouchMap<qint64> &into) {
            if (!m.contains(key) || !m[key].is_object())
                return;
            for (auto it = m[key].begin(); it != m[key].end(); ++it)
                if (it.value().is_number_integer())
                    into.set(toQString(it.key()), it.value().get<qint64>());
        };
        auto sets = [&](const char *key, VouchMap<QSet<QString>> &into) {
            if (!m.contains(key) || !m[key].is_object())
                return;
            for (auto it = m[key].begin(); it != m[key].end(); ++it) {
                if (!it.value().is_array())
                    continue;
                QSet<QString> s;
                for (const Json &e : it.value())
                    if (e.is_string())
                        s.insert(toQString(e.get<std::string>()));
                into.set(toQString(it.key()), s);
            }
        };
        ints("dr", _dropped);
        sets("st", _sentTo);
        sets("dt", _droppedTo);
        if (m.contains("lc") && m["lc"].is_string())
            _lastCarried = toQString(m["lc"].get<std::string>());
        if (m.contains("fl") && m["fl"].is_object())
            for (auto it = m["fl"].begin(); it != m["fl"].end(); ++it) {
                if (!it.value().is_object())
                    continue;
                VouchMap<qint64> inner;
                for (auto jt = it.value().begin(); jt != it.value().end(); ++jt)
                    if (jt.value().is_number_integer())
                        inner.set(toQString(jt.key()), jt.value().get<qint64>());
                _floors.set(toQString(it.key()), inner);
            }
        // Read into a temporary map and filtered after the held vouches are in, since an end time
        // matters only for a held take-back.
        VouchMap<qint64> cu;
        ints("cu", cu);
        for (const auto &[voucher, until] : cu) {
            const Vouch *h = _held.find(voucher);
            if (h && !h->yes)
                _carryUntil.set(voucher, until);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"vouches", QStringLiteral("stored vouches read in part: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Drops what has run out and tells load() whether storage needs rewriting. The vouches and the old
// drop records go first, because the later steps look them up to decide which side records still
// have a purpose. Removing only such side records is not reported as a change.
bool Vouches::prune() {
    const qint64 t = now();
    bool changedAny = false;
    auto expired = [t](const QString &, const Vouch &v) { return v.until() <= t; };
    changedAny |= _given.removeIf(expired);
    changedAny |= _held.removeIf(expired);
    // The |= runs each removal even when an earlier one already set the flag, which || would skip.
    for (auto &[friendId, by] : _carried)
        changedAny |= by.removeIf(expired);
    _carried.removeIf([](const QString &, const VouchMap<Vouch> &by) { return by.empty(); });
    _carryUntil.removeIf([&](const QString &voucher, qint64 until) {
        const Vouch *h = _held.find(voucher);
        return until <= t || !h || h->yes;
    });
    auto old = [t](const QString &, qint64 at) { return t >= at + kKeepMs; };
    changedAny |= _dropped.removeIf(old);
    // The list of friends to tell is useless once the drop record itself is gone.
    _droppedTo.removeIf([&](const QString &voucher, const QSet<QString> &) { return !_dropped.contains(voucher); });
    // Who received a vouch matters only while it is held as a yes; a take-back or a missing vouch
    // clears the list.
    _sentTo.removeIf([&](const QString &voucher, const QSet<QString> &) {
        const Vouch *h = _held.find(voucher);
        return !h || !h->yes;
    });
    for (auto &[friendId, inner] : _floors)
        changedAny |= inner.removeIf(old);
    _floors.removeIf([](const QString &, const VouchMap<qint64> &inner) { return inner.empty(); });
    return changedAny;
}

void Vouches::save() {
    // Nothing expired is written this way. Pruning happens even without an owner, and so does the
    // signal at the end.
    prune();
    if (_owner) {
        Json m = Json::object();
        Json given = Json::array();
        for (const auto &[k, v] : _given)
            given.push_back(v.toJson());
        m["given"] = given;
        Json held = Json::array();
        for (const auto &[k, v] : _held)
            held.push_back(v.carried());
        m["held"] = held;
        Json carried = Json::object();
        for (const auto &[friendId, by] : _carried) {
            Json list = Json::array();
            for (const auto &[k, v] : by)
                list.push_back(v.carried());
            carried[toStd(friendId)] = list;
        }
        m["carried"] = carried;
        // This and the fields below are left out when empty or false, which read() takes to mean
        // the same.
        if (_hidden)
            m["hide"] = true;
        auto ints = [&](const char *key, const VouchMap<qint64> &from) {
            if (from.empty())
                return;
            Json o = Json::object();
            for (const auto &[k, v] : from)
                o[toStd(k)] = v;
            m[key] = o;
        };
        auto sets = [&](const char *key, const VouchMap<QSet<QString>> &from) {
            if (from.empty())
                return;
            Json o = Json::object();
            for (const auto &[k, v] : from)
                o[toStd(k)] = idList(v);
            m[key] = o;
        };
        ints("cu", _carryUntil);
        ints("dr", _dropped);
        sets("st", _sentTo);
        sets("dt", _droppedTo);
        if (!_lastCarried.isEmpty())
            m["lc"] = toStd(_lastCarried);
        if (!_floors.empty()) {
            Json fl = Json::object();
            for (const auto &[friendId, inner] : _floors) {
                Json o = Json::object();
                for (const auto &[k, v] : inner)
                    o[toStd(k)] = v;
                fl[toStd(friendId)] = o;
            }
            m["fl"] = fl;
        }
        _remember(storageKey(*_owner), QString::fromUtf8(stelvane::dumpJson(m)));
    }
    Q_EMIT changed();
}

// Finds the owner's own vouch among those the subject carries, so it is known even when _given
// lacks it. It came in from the friend, so it counts only after its signature checks against both
// keys.
std::optional<Vouch> Vouches::ownCarried(const QString &subject, const QString &subjectKey) const {
    if (!_ownKey || !_owner)
        return std::nullopt;
    const VouchMap<Vouch> *by = _carried.find(subject);
    if (!by)
        return std::nullopt;
    const Vouch *v = by->find(*_owner);
    if (!v || !v->checks(*_ownKey, subjectKey))
        return std::nullopt;
    return *v;
}

// The arguments are taken by value because the coroutine still needs them after waiting for the
// signer, when references might no longer be valid.
QCoro::Task<Vouch> Vouches::make(QString subject, QString subjectKey, QString owner, bool yes, Signer signer) {
    load(owner);
    qint64 latest = 0;
    if (const Vouch *g = _given.find(subject))
        latest = g->t;
    if (const auto c = ownCarried(subject, subjectKey))
        latest = std::max(latest, c->t);
    const qint64 t0 = now();
    // The new time must exceed every earlier one for this subject, as hold() and takeGiven()
    // ignore a vouch that is not newer. With the latest at 1000, a clock at 900 gives 1001 and a
    // clock at 1500 gives 1500.
    const qint64 t = latest < t0 ? t0 : latest + 1;
    Vouch v;
    v.voucher = owner;
    v.subject = subject;
    v.yes = yes;
    v.t = t;
    auto signing = signer(Vouch::signedBytes(owner, subject, subjectKey, yes, t));
    v.sig = co_await std::move(signing);
    if (_owner != owner) // another account was loaded meanwhile: keep nothing of this one
        throw stelvane::UserError(QStringLiteral("The account changed while vouching."));
    _given.set(subject, v);
    save();
    co_return v;
}

std::optional<Vouch> Vouches::givenFor(const QString &subject, const QString &subjectKey,
                                       const std::optional<QString> &ownKey) {
    if (ownKey)
        _ownKey = ownKey;
    std::optional<Vouch> pick;
    if (const Vouch *g = _given.find(subject))
        pick = *g;
    if (const auto c = ownCarried(subject, subjectKey))
        if (!pick || c->t > pick->t)
            pick = c;
    if (!pick || !pick->liveAt(now()))
        return std::nullopt;
    return pick;
}

std::vector<Json> Vouches::own() const {
    const qint64 t = now();
    std::vector<Vouch> good;
    for (const auto &[k, v] : _given)
        if (v.goodAt(t))
            good.push_back(v);
    std::vector<Json> out;
    for (const Vouch &v : newestFirst(good)) {
        // The limit applies after sorting, so the oldest are the ones left out.
        if (int(out.size()) >= kMostOwn)
            break;
        out.push_back(v.toJson());
    }
    return out;
}

std::vector<Json> Vouches::carry() const {
    if (_hidden)
        return {};
    const qint64 t = now();
    std::vector<Vouch> good;
    for (const auto &[voucher, v] : _held) {
        if (!v.goodAt(t))
            continue;
        // A held take-back goes along only while its end time lies ahead; without a recorded one
        // the 0 keeps it out. A yes needs no such time.
        const qint64 *until = _carryUntil.find(voucher);
        if (v.yes || (until ? *until : 0) > t)
            good.push_back(v);
    }
    std::vector<Json> out;
    for (const Vouch &v : newestFirst(good))
        out.push_back(v.carried());
    return out;
}

void Vouches::hold(const Vouch &vouch) {
    if (!_owner || vouch.subject != *_owner)
        return;
    const Vouch *before = _held.find(vouch.voucher);
    // Receiving the same or an older vouch again changes nothing and writes nothing, so an old yes
    // cannot undo a newer take-back.
    if (before && before->t >= vouch.t)
        return;
    _held.set(vouch.voucher, vouch);
    save();
}

void Vouches::takeGiven(const Vouch &vouch) {
    // The mirror of hold(): here the owner must be the voucher, and the subject is the map key.
    if (!_owner || vouch.voucher != *_owner)
        return;
    const Vouch *before = _given.find(vouch.subject);
    if (before && before->t >= vouch.t)
        return;
    _given.set(vouch.subject, vouch);
    save();
}

void Vouches::takeCarried(const QString &friendId, const std::vector<Vouch> &vouches) {
    VouchMap<Vouch> by;
    for (const Vouch &v : vouches)
        if (v.subject == friendId)
            by.set(v.voucher, v);
    // The new list replaces the friend's earlier one whole, so an empty list, or one with only
    // other subjects, removes the friend's entry.
    _carried.remove(friendId);
    if (!by.empty())
        _carried.set(friendId, by);
    save();
}

void Vouches::carryUntil(const QString &voucher, qint64 untilMs) {
    const Vouch *h = _held.find(voucher);
    // Changes memory only; the next save() writes it.
    if (h && !h->yes)
        _carryUntil.set(voucher, untilMs);
}

void Vouches::carriedTo(const QString &friendId) {
    const qint64 t = now();
    for (const auto &[voucher, v] : _held) {
        // Remembers which friends got each live vouch, so that forget() can later say who should
        // hear that it was dropped. Like carryUntil(), this does not save.
        if (!v.liveAt(t))
            continue;
        QSet<QString> s = _sentTo.find(voucher) ? *_sentTo.find(voucher) : QSet<QString>();
        s.insert(friendId);
        _sentTo.set(voucher, s);
    }
}

VouchMap<qint64> Vouches::droppedFor(const QString &friendId) const {
    VouchMap<qint64> out;
    for (const auto &[voucher, at] : _dropped) {
        const QSet<QString> *to = _droppedTo.find(voucher);
        // Only friends who once received the vouch are told of its drop.
        if (to && to->contains(friendId))
            out.set(voucher, at);
    }
    return out;
}

// Removes an id from all the maps, but first turns a held yes into a drop record with the friends
// who received it. That must come before the removals, which delete both the vouch and the list of
// receivers it reads.
void Vouches::forget(const QString &id) {
    _carryUntil.remove(id);
    const Vouch *h = _held.find(id);
    if (h && h->yes) {
        _dropped.set(id, now());
        _droppedTo.set(id, _sentTo.find(id) ? *_sentTo.find(id) : QSet<QString>());
    }
    _sentTo.remove(id);
    bool removed = _held.remove(id);
    removed |= _given.remove(id);
    removed |= _carried.remove(id);
    _floors.remove(id);
    // Saves only if a vouch went away; a new drop record implies that, as it needs a held one.
    if (removed)
        save();
}

void Vouches::markCarried(const QString &hash) {
    _lastCarried = hash;
    save();
}

bool Vouches::setHidden(bool hidden) {
    // An unchanged setting returns false without saving or signalling.
    if (_hidden == hidden)
        return false;
    _hidden = hidden;
    save();
    return true;
}

bool Vouches::counts(const QString &id, const QString &key, const QString &voucherId,
                     const QString &voucherKey) const {
    const VouchMap<Vouch> *pool = nullptr;
    // For the owner the held vouches count; for anyone else, those that person carries.
    if (_owner && id == *_owner)
        pool = &_held;
    else
        pool = _carried.find(id);
    // Nobody can vouch for themselves.
    if (!pool || voucherId == id)
        return false;
    const Vouch *v = pool->find(voucherId);
    if (!v || !v->liveAt(now()))
        return false;
    qint64 floor = 0;
    if (const VouchMap<qint64> *f = _floors.find(id))
        if (const qint64 *x = f->find(voucherId))
            floor = *x;
    // A vouch older than the stored floor for this pair is refused: with a floor of 500, a time of
    // 499 fails and 500 passes. Without a floor, 0 lets all through.
    if (v->t < floor)
        return false;
    // The signature comes last, after the cheap lookups have ruled out the rest.
    return v->checks(voucherKey, key);
}

} // namespace quorvel
