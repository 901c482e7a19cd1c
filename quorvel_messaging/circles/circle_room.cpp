/*
 * Runs a circle's control room over a hub route: it joins, tracks the other members, and trades
 * sealed JSON messages whose "t" picks the handler in heard. Manifests, joins, bans and relay
 * records go out through hooks, while epoch keys are asked for and handed on here with CircleKeys.
 * Where several members could answer, each sets a named timer by rank and cancels it on hearing
 * another's answer. Whatever needs a missing key is held in bounded lists until keyCame replays
 * it. Coroutines check after each wait that the room still lives.
 */
#include "quorvel_messaging/circles/circle_room.h"

#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QRandomGenerator>

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetSigner;

namespace {

using stelvane::nowMs;

// A missing key gives nullopt, so each caller picks its own default or refuses the message.
std::optional<qint64> intAt(const Json &m, const char *key) {
    auto it = m.find(key);
    if (it == m.end())
        return std::nullopt;
    return jsonInteger(*it);
}

// Kinds that a stale packet may still carry.
bool passesStale(const QString &t) {
    // The list covers key traffic, manifests, joins, bans and relay records, which have to get
    // through to or from a member whose epoch key is behind. Other kinds, such as "was", are
    // dropped when stale.
    static const QSet<QString> kinds{"ik", "rk", "kb", "k?", "sync?", "circle", "joined", "out",
                                     "relay-offer", "relay-grant", "relay-withdraw", "relays"};
    return kinds.contains(t);
}

// The colon matters: keepInbox and the "joined" branch look for an account's devices by the prefix
// account plus colon, so account "ab" does not match "abc:1".
QString slot(const QString &account, const QString &device) { return account + u':' + device; }

} // namespace

// _hasKeys remembers that the circle works with epoch keys even when _keys has since become null;
// ask then still reports epoch 0.
CircleRoom::CircleRoom(Circle circle, std::shared_ptr<HubVoiceRoute> route, CircleKeys *keys, Hooks hooks,
                       QObject *parent)
    : QObject(parent), _circle(std::move(circle)), _route(std::move(route)), _keys(keys), _hasKeys(keys != nullptr),
      _hooks(std::move(hooks)) {}

CircleRoom::~CircleRoom() {
    for (auto &c : _subs)
        QObject::disconnect(c);
}

// The bytes that sendOut signs and heardOut verifies, so both must build them alike. Seed "s",
// member "b" and time 5 give "quorvel-circle out v1|s|b|5"; a signature made for another circle,
// member or time does not fit.
QByteArray CircleRoom::outMessage(const QString &seed, const QString &to, qint64 at) {
    return (QStringLiteral("quorvel-circle out v1|") + seed + u'|' + to + u'|' + QString::number(at)).toUtf8();
}

// Signed by a member's earlier key to vouch for the id now in use. The wording differs from
// outMessage, so neither signature can pass for the other.
QByteArray CircleRoom::wasMessage(const QString &seed, const QString &id) {
    return (QStringLiteral("quorvel-circle was|") + seed + u'|' + id).toUtf8();
}

// Names the circle in relay records without giving the room name itself.
QString CircleRoom::roomHashOf(const Circle &circle) {
    return NetCrypto::hex(NetCrypto::sha256(circle.room().toUtf8()));
}

QString CircleRoom::me() const { return _route ? _route->me() : QString(); }

std::shared_ptr<NetSigner> CircleRoom::signer() const {
    return _hooks.currentSigner ? _hooks.currentSigner() : nullptr;
}

// Lists the inboxes from the least to the most recently heard, the order that keepInbox maintains.
std::vector<CircleInbox> CircleRoom::inboxList() const {
    std::vector<CircleInbox> out;
    for (const QString &k : _inboxOrder)
        if (auto it = _inboxes.find(k); it != _inboxes.end())
            out.push_back(it->second);
    return out;
}

// Spreads out answers to one member without any agreement: all sort the same ids, leave out the
// member concerned, and wait by their own place. If c and d are present besides the asker b, c
// answers at once and d after one rankStepMs. The rank is capped at mostRanks, so beyond that
// members share the same delay.
qint64 CircleRoom::rankDelay(const QString &concerned) const {
    const QString self = me();
    QStringList ids{self};
    for (const QString &m : _members)
        if (m != concerned && m != self)
            ids << m;
    ids.sort();
    const int rank = std::min<int>(int(ids.indexOf(self)), mostRanks);
    return rankStepMs * std::max(rank, 0);
}

// Without a hook nobody may have the key.
bool CircleRoom::mayHave(const QString &account) const {
    return _hooks.mayHaveKey ? _hooks.mayHaveKey(account) : false;
}

// Runs fire once after ms, under a name that cancel and other messages can refer to. Setting the
// same key again replaces the earlier timer and starts the wait over.
void CircleRoom::timer(const QString &key, qint64 ms, std::function<void()> fire) {
    cancel(key);
    stelvane::Timer *t = stelvane::Clock::instance().createTimer(this);
    t->setSingleShot(true);
    _timers[key] = t;
    QPointer<stelvane::Timer> guard(t);
    connect(t, &stelvane::Timer::timeout, this, [this, key, guard, fire = std::move(fire)] {
        // A timer that was replaced or cancelled must not act, so it checks that it is still the
        // one under its key. The entry goes before fire runs, which lets fire set the same key
        // again.
        auto it = _timers.find(key);
        if (it == _timers.end() || it->second != guard.data())
            return;
        _timers.erase(it);
        guard->deleteLater();
        fire();
    });
    t->start(ms);
}

void CircleRoom::cancel(const QString &key) {
    auto it = _timers.find(key);
    if (it == _timers.end())
        return;
    it->second->stop();
    it->second->deleteLater();
    _timers.erase(it);
}

// Settled once: later calls neither change the value nor signal. The false from close therefore
// reaches only those still waiting for a first join.
void CircleRoom::setJoined(bool on) {
    if (_joined)
        return;
    _joined = on;
    Q_EMIT joinedChanged();
}

// Waits for the first outcome of joining, or without limit if ms is empty; a time-out gives false.
// Destruction of the room also ends the wait, and after it only locals are used, so no check for a
// living room is needed.
QCoro::Task<bool> CircleRoom::joinedWithin(std::optional<qint64> ms) {
    if (_joined)
        co_return *_joined;
    auto joined = std::make_shared<stelvane::Pending<bool>>();
    const auto heard = connect(this, &CircleRoom::joinedChanged, this, [this, joined] {
        if (_joined)
            joined->complete(*_joined);
    });
    connect(this, &QObject::destroyed, this, [joined] { joined->complete(false); });
    auto answered = stelvane::outcome<bool>(joined);
    std::optional<bool> got;
    if (ms) {
        auto waiting = stelvane::within<bool>(*ms, std::move(answered));
        got = co_await std::move(waiting);
    } else {
        got = co_await std::move(answered);
    }
    // Ends the wait left running after a time-out.
    joined->complete(false);
    QObject::disconnect(heard);
    co_return got.value_or(false);
}

// Joins the room once, and does nothing if already open. If the join fails the room stays open
// with _rejoining set, and the next event that lists the members completes the join in its place.
QCoro::Task<void> CircleRoom::open() {
    if (_open)
        co_return;
    _open = true;
    QPointer<CircleRoom> self(this);
    if (_keys)
        _subs.push_back(connect(_keys.data(), &CircleKeys::taken, this, [this](const QString &seed) {
            if (seed == _circle.seed)
                keyCame();
        }));
    // Subscribed before the join, so that packets and events arriving while it is under way are
    // not lost.
    HubCarrier *carrier = _route ? _route->carrier() : nullptr;
    if (carrier) {
        const QString room = _circle.room();
        _subs.push_back(connect(carrier, &HubCarrier::roomPacket, this, [this, room](const RoomPacket &p) {
            if (p.room == room)
                heard(p.from, p.bytes);
        }));
        _subs.push_back(connect(carrier, &HubCarrier::roomEvent, this, [this, room](const RoomEvent &e) {
            if (e.room == room)
                event(e);
        }));
    }
    QStringList members;
    try {
        auto route = _route;
        auto t = route->join(_circle.room(), _circle.token());
        members = co_await std::move(t);
    } catch (const std::exception &e) {
        if (self) {
            stelvane::devLog(u"circles", QStringLiteral("control room not joined yet: %1").arg(QString::fromUtf8(e.what())));
            _rejoining = true;
        }
        co_return;
    }
    // The room may have been closed during the wait, and must then not count as joined.
    if (!self || !_open)
        co_return;
    // _members holds the others only. It is filled before anything is asked, since rankDelay
    // counts on it.
    for (const QString &m : members)
        if (m != me())
            _members.insert(m);
    _joinedAt = nowMs();
    setJoined(true);
    ask();
    auto k = keysOnComing();
    co_await std::move(k);
}

// Clearing _open first makes send drop whatever is still tried and lets an open that is still
// waiting give up. Pending answers are stopped with their timers.
QCoro::Task<void> CircleRoom::close() {
    if (!_open)
        co_return;
    _open = false;
    setJoined(false);
    if (_route)
        _route->leave(_circle.room());
    for (auto &[k, t] : _timers) {
        t->stop();
        t->deleteLater();
    }
    _timers.clear();
    for (auto &c : _subs)
        QObject::disconnect(c);
    _subs.clear();
    _members.clear();
}

// After a drop the member list is empty until an event brings a full one, and only a room that is
// rejoining accepts that list. It then repeats the last steps of open, because manifests and keys
// may have changed in the meantime.
void CircleRoom::event(const RoomEvent &e) {
    if (e.dropped) {
        _rejoining = true;
        _members.clear();
        return;
    }
    if (e.came) {
        if (*e.came != me())
            _members.insert(*e.came);
        // Without a signed manifest the newcomer may be the first who can supply one, so the
        // question is put again.
        if (!_circle.manifest.isSigned())
            ask();
        return;
    }
    if (e.went) {
        _members.remove(*e.went);
        // The timer under the bare account is the manifest answer for that member, which is
        // pointless once they have left.
        cancel(*e.went);
        return;
    }
    if (e.members && _rejoining) {
        _rejoining = false;
        _members.clear();
        for (const QString &m : *e.members)
            if (m != me())
                _members.insert(m);
        setJoined(true);
        _joinedAt = nowMs();
        ask();
        auto t = keysOnComing();
        Q_UNUSED(t);
    }
}

// Does nothing while the room is closed; callers get no sign of it.
void CircleRoom::send(const QByteArray &bytes, bool keep) {
    if (!_open || !_route)
        return;
    try {
        _route->post(_circle.room(), bytes, keep);
    } catch (const std::exception &) {
        // The control room asks again at its next join.
        stelvane::logCaught(u"circles", QStringLiteral("control room message dropped"));
    }
}

// Sealed with the circle key, which a member who has no epoch key yet can open as well.
void CircleRoom::sayPlain(const Json &message, bool keep) {
    send(NetCrypto::seal(_circle.key(), stelvane::dumpJson(message)), keep);
}

// Sealed with the current epoch key, or with the circle key in a circle without epoch keys. If
// there is no key to seal with, the message is queued, the oldest giving way, and keyCame says it
// again once the key is there.
void CircleRoom::sayEpoch(const Json &message, bool keep) {
    const QByteArray plain = stelvane::dumpJson(message);
    if (!_keys) {
        send(NetCrypto::seal(_circle.key(), plain), keep);
        return;
    }
    auto sealed = _keys->seal(_circle.seed, _circle.key(), QStringLiteral("circle"), plain);
    if (!sealed) {
        _queuedSays.push_back({keep, message});
        while (int(_queuedSays.size()) > mostQueuedSays)
            _queuedSays.pop_front();
        auto t = askKey();
        Q_UNUSED(t);
        return;
    }
    send(*sealed, keep);
}

// Tells the others what this member holds: manifest version, grants version, owner and newest
// epoch. heardSync compares these with its own and answers only if something is behind. The epoch,
// 0 for none, is sent only in circles with epoch keys.
void CircleRoom::ask() {
    Json m = Json::object();
    m["t"] = "sync?";
    m["v"] = _circle.manifest.version;
    m["gv"] = _circle.manifest.grantsVersion;
    m["o"] = toStd(_circle.owner);
    if (_hasKeys) {
        const auto cur = _keys ? _keys->current(_circle.seed) : std::nullopt;
        m["ke"] = cur ? cur->e : 0;
    }
    sayPlain(m);
}

void CircleRoom::say(const CircleManifest &manifest) {
    Json m = Json::object();
    m["t"] = "circle";
    m["m"] = manifest.toJson();
    // Sealed with the circle key, not the epoch key: a newcomer who holds
    // no epoch key yet (a paid circle, a member put out while away) still
    // reads the manifest that says what the circle is and who is out.
    sayPlain(m, true);
}

void CircleRoom::sayJoined(const QString &name, qint64 at) {
    Json m = Json::object();
    m["t"] = "joined";
    m["n"] = toStd(name);
    m["at"] = at;
    sayPlain(m, true);
}

void CircleRoom::sayRelay(const Json &message, bool keep) { sayPlain(message, keep); }

// Opens a packet and hands it on by kind. If the epoch key for it is missing, the sealed bytes are
// kept and a key is asked for; keyCame passes them through here again. What cannot be opened or is
// no JSON object is dropped without a word.
void CircleRoom::heard(const QString &from, const QByteArray &bytes) {
    std::optional<QByteArray> plain;
    bool stale = false;
    if (_keys) {
        const CircleOpened o = _keys->open(_circle.seed, _circle.key(), QStringLiteral("circle"), bytes);
        if (!o.bytes) {
            if (o.wanted) {
                _heldPackets.push_back({bytes, from});
                while (int(_heldPackets.size()) > mostHeldPackets)
                    _heldPackets.pop_front();
                auto t = askKey();
                Q_UNUSED(t);
            }
            return;
        }
        plain = o.bytes;
        stale = o.stale;
    } else {
        plain = NetCrypto::open(_circle.key(), bytes);
        if (!plain)
            return;
    }
    auto m = stelvane::parseJson(*plain);
    if (!m || !m->is_object())
        return;
    const QString t = stelvane::jsonText(*m, "t").value_or(QString());
    if (stale && !passesStale(t))
        return;
    if (t == u"ik") {
        if (!_keys)
            return;
        if (auto in = CircleKeys::inboxOf(_circle.seed, from, *m))
            keepInbox(*in);
    } else if (t == u"k?") {
        if (_keys)
            heardKeyAsk(from, bytes, *m);
    } else if (t == u"kb" || t == u"rk") {
        if (_keys)
            heardKeyBoxes(from, *m);
    } else if (t == u"out") {
        if (_keys)
            heardOut(from, *m);
    } else if (t == u"relay-offer" || t == u"relay-grant" || t == u"relay-withdraw" || t == u"relays") {
        if (_hooks.relaysHeard)
            _hooks.relaysHeard(from, *m);
    } else if (t == u"sync?") {
        heardSync(from, *m);
    } else if (t == u"circle") {
        auto mIt = m->find("m");
        if (mIt == m->end())
            return;
        auto manifest = CircleManifest::fromJson(*mIt);
        if (!manifest)
            return;
        const CircleManifest &held = _circle.manifest;
        // Someone else has answered the member in "to". The answer waiting here is dropped if
        // theirs is at least as new. Holding grants version 2 and version 5, a heard 2/5 or 3/1
        // cancels ours, while 2/4 leaves it to go out.
        if (auto to = stelvane::jsonText(*m, "to"); to && *to != me()) {
            const bool notOlder = (manifest->grantsVersion == held.grantsVersion && manifest->version >= held.version) ||
                                  manifest->grantsVersion > held.grantsVersion;
            if (notOlder)
                cancel(*to);
        }
        // Only a manifest that follows the held one, or one under another owner that carries an
        // owner move, is passed on. The room does not replace its own copy here.
        if (manifest->follows(held, _circle.owner) || (manifest->owner != _circle.owner && manifest->hasOwnerMove()))
            if (_hooks.heardManifest)
                _hooks.heardManifest(_circle, *manifest);
    } else if (t == u"joined") {
        const qint64 at = intAt(*m, "at").value_or(0);
        const QString name = stelvane::jsonText(*m, "n").value_or(QString());
        if (_hooks.heardJoined)
            _hooks.heardJoined(from, name, at);
        // Comes after the heardJoined hook, as hintMember asks whether the member may have the
        // key. Zero stands for no epoch at all, so any epoch held here is worth a hint.
        hintMember(from, 0);
        // Key asks held for this sender are heard again.
        std::vector<std::pair<QString, QByteArray>> again;
        // The asks are taken out of _heldAsks before they are heard again, because heardKeyAsk may
        // put them back. Their _askSeen entry has to go too, or the ten-second limit would swallow
        // the replay.
        for (auto it = _heldAsks.begin(); it != _heldAsks.end();) {
            if (it->first.startsWith(from + u':')) {
                again.push_back(*it);
                _askSeen.remove(it->first);
                it = _heldAsks.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto &[k, raw] : again)
            heard(from, raw);
    } else if (t == u"was") {
        heardWasMessage(from, *m);
    }
}

// Acts on a ban only if it names this member, is timed within outWithinMs either way, and is
// signed by a key whose id is the sender's and who can sign for the circle. The signed text is
// rebuilt with me(), so a notice for someone else fails.
void CircleRoom::heardOut(const QString &from, const Json &m) {
    auto to = stelvane::jsonText(m, "to");
    auto k = stelvane::jsonText(m, "k");
    auto sig = stelvane::jsonText(m, "sig");
    auto at = intAt(m, "at");
    if (!to || *to != me() || !k || !sig || !at || std::abs(nowMs() - *at) > outWithinMs)
        return;
    auto key = hexBytes(*k);
    auto s = hexBytes(*sig);
    if (!key || !s || NetCrypto::idOf(*key) != from || !_circle.manifest.canSign(from))
        return;
    if (!NetCrypto::verify(*key, outMessage(_circle.seed, me(), *at), *s))
        return;
    if (_hooks.bannedFrom)
        _hooks.bannedFrom();
}

// Signs a notice to one removed member. The time is taken once, before signing, because the same
// value has to stand in both the signed text and the message.
QCoro::Task<void> CircleRoom::sendOut(QString to) {
    QPointer<CircleRoom> self(this);
    auto signer = this->signer();
    if (!signer)
        co_return;
    const qint64 at = nowMs();
    try {
        auto t = signer->sign(outMessage(_circle.seed, to, at));
        const QByteArray sig = co_await std::move(t);
        if (!self)
            co_return;
        Json m = Json::object();
        m["t"] = "out";
        m["to"] = toStd(to);
        m["at"] = at;
        m["k"] = toStd(NetCrypto::hex(signer->publicKey()));
        m["sig"] = toStd(NetCrypto::hex(sig));
        sayPlain(m);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("out not signed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Answers a member's state report. Relay records are asked for on each report; a removed member is
// sent the signed notice, a member with an older epoch gets a hint, and one with an older manifest
// gets the held one.
void CircleRoom::heardSync(const QString &from, const Json &m) {
    if (_hooks.relaysAsked)
        _hooks.relaysAsked(this, from);
    const CircleManifest &held = _circle.manifest;
    if (_keys) {
        auto s = signer();
        // Only a member who can sign sends the notice, and at most once a minute for each removed
        // member, however often that one reports.
        if (s && s->id() == me() && held.removed().contains(from) && held.canSign(s->id())) {
            auto last = _outSent.find(from);
            if (last == _outSent.end() || nowMs() - *last > 60000) {
                _outSent[from] = nowMs();
                auto t = sendOut(from);
                Q_UNUSED(t);
            }
        }
    }
    if (auto ke = intAt(m, "ke"))
        hintMember(from, *ke);
    const qint64 v = intAt(m, "v").value_or(0);
    // A report without a grants version is taken to have the held one, so the manifest version
    // alone decides.
    const qint64 gv = intAt(m, "gv").value_or(held.grantsVersion);
    const auto o = stelvane::jsonText(m, "o");
    if (!held.isSigned())
        return;
    // An asker who still names an earlier owner from the held chain needs the manifest even if its
    // numbers look current.
    const bool moved = o && *o != _circle.owner && held.ownerChainFrom(*o, _circle.seed);
    // Grants version counts before version. With 3 and 7 held, an asker at 3 and 6 or at 2 and 9
    // is behind, and one at 3 and 7 is not.
    const bool behind = (gv == held.grantsVersion && v < held.version) || gv < held.grantsVersion;
    if (!moved && !behind)
        return;
    // Keyed by the bare account, the name under which heard and event cancel it. The manifest is
    // read when the timer fires, so a change during the wait goes out as well.
    timer(from, rankDelay(from), [this, from] {
        Json a = Json::object();
        a["t"] = "circle";
        a["to"] = toStd(from);
        a["m"] = _circle.manifest.toJson();
        sayPlain(a, false);
    });
}

void CircleRoom::heardWasMessage(const QString &from, const Json &m) {
    // A move statement counts only when it holds and moves to the sender;
    // otherwise the earlier key's own signature may still say it.
    if (auto mv = m.find("mv"); mv != m.end())
        if (auto st = MoveStatement::check(*mv); st && st->newId == from) {
            if (_hooks.heardMove)
                _hooks.heardMove(*mv);
            return;
        }
    // Here the earlier key signs the sender's present id. The key's own id is then the account
    // that the sender used to be.
    auto k = stelvane::jsonText(m, "k");
    auto sig = stelvane::jsonText(m, "sig");
    if (!k || !sig)
        return;
    auto key = hexBytes(*k);
    auto s = hexBytes(*sig);
    if (!key || !s || !NetCrypto::verify(*key, wasMessage(_circle.seed, from), *s))
        return;
    if (_hooks.heardWas)
        _hooks.heardWas(NetCrypto::idOf(*key), from);
}

// ---- key traffic ----

QCoro::Task<void> CircleRoom::keysOnComing() {
    QPointer<CircleRoom> self(this);
    auto s = signer();
    if (!_keys || !s || s->id() != me())
        co_return;
    try {
        QPointer<CircleKeys> keys = _keys;
        const bool due = keys->keepInboxNow(_circle.seed);
        auto t = keys->inboxSaid(_circle.seed, s);
        const Json said = co_await std::move(t);
        if (!self || !keys)
            co_return;
        sayPlain(said, due);
        // Marked only after the inbox was said, so a failed signing leaves it due for the next
        // join.
        if (due)
            keys->keptInbox(_circle.seed);
        if (keys->lacking(_circle.seed)) {
            auto a = askKey();
            co_await std::move(a);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("inbox not announced: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Asks the room for epoch keys and sends the device's inbox along, so that a holder can answer
// without a further exchange.
QCoro::Task<void> CircleRoom::askKey() {
    QPointer<CircleRoom> self(this);
    auto s = signer();
    if (!_keys || !s || s->id() != me())
        co_return;
    const qint64 known = _keys->known(_circle.seed);
    const qint64 now = nowMs();
    // One ask in 30 seconds is enough unless a newer epoch has become known since. After an ask
    // with epoch 4 known, a call ten seconds later does nothing, but goes out if 5 is known by
    // then.
    if (_lastKeyAsk && _knownAtAsk >= known && now - *_lastKeyAsk < 30000)
        co_return;
    // Set before the wait for the signature, so that a second call in the meantime is held back.
    _lastKeyAsk = now;
    _knownAtAsk = known;
    try {
        QPointer<CircleKeys> keys = _keys;
        const auto cur = keys->current(_circle.seed);
        auto t = keys->inboxSaid(_circle.seed, s);
        const Json said = co_await std::move(t);
        if (!self)
            co_return;
        Json m = Json::object();
        m["t"] = "k?";
        m["ke"] = cur ? cur->e : 0;
        m["ik"] = said;
        sayPlain(m);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("key ask not sent: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Forgets the last ask, so the 30-second limit does not apply to this one.
void CircleRoom::askKeyNow() {
    _lastKeyAsk.reset();
    auto t = askKey();
    Q_UNUSED(t);
}

// Keeps the newest inbox of each device and at most mostInboxesEach for one account.
void CircleRoom::keepInbox(const CircleInbox &inbox) {
    const QString key = slot(inbox.account, inbox.device);
    // A device's newer inbox is never replaced by an older one heard again.
    if (auto held = _inboxes.find(key); held != _inboxes.end() && held->second.made &&
                                        (!inbox.made || *inbox.made < *held->second.made))
        return;
    _inboxes[key] = inbox;
    // Moved to the end, so the order runs by when a device was last heard and the loop below drops
    // the one silent longest.
    _inboxOrder.erase(std::remove(_inboxOrder.begin(), _inboxOrder.end(), key), _inboxOrder.end());
    _inboxOrder.push_back(key);
    int count = 0;
    for (auto it = _inboxOrder.rbegin(); it != _inboxOrder.rend(); ++it)
        if (it->startsWith(inbox.account + u':'))
            ++count;
    while (count > mostInboxesEach) {
        for (auto it = _inboxOrder.begin(); it != _inboxOrder.end(); ++it)
            if (it->startsWith(inbox.account + u':')) {
                // The map entry goes first, as the key is read from the list element that the next
                // line erases. The break is needed because that erase ends the iterator.
                _inboxes.erase(*it);
                _inboxOrder.erase(it);
                break;
            }
        --count;
    }
}

// Tells a member that a newer epoch exists by sending its header with no key boxes; the member
// then finds itself lacking and asks. The timer is named by epoch, so hints to several members
// become one message.
void CircleRoom::hintMember(const QString &member, qint64 ke) {
    if (!_keys)
        return;
    const auto cur = _keys->current(_circle.seed);
    if (!cur || cur->e <= ke || !mayHave(member))
        return;
    const CircleEpoch ep = *cur;
    timer(QStringLiteral("h:") + QString::number(ep.e), rankDelay(member), [this, ep] {
        Json m = Json::object();
        m["t"] = "kb";
        m["h"] = ep.toJson();
        m["x"] = Json::array();
        sayPlain(m);
    });
}

// Takes in keys or a hint, and first drops the answers that this message makes needless. That is
// done only for a sender who may have the key, so that others cannot silence an answer still owed.
void CircleRoom::heardKeyBoxes(const QString &from, const Json &m) {
    const bool allowed = mayHave(from);
    auto x = m.find("x");
    auto h = m.find("h");
    const auto newest = _keys->newest(_circle.seed);
    if (allowed && x != m.end() && x->is_array())
        for (const Json &b : *x) {
            if (!b.is_object())
                continue;
            const QString k = slot(stelvane::jsonText(b, "i").value_or(QString()), stelvane::jsonText(b, "d").value_or(QString()));
            // The box is for this device, so the key answer waiting for it here is no longer
            // needed. A deferred ask is dropped only if the epoch sent is at least the newest
            // known here.
            cancel(QStringLiteral("k:") + k);
            if (h != m.end() && h->is_object())
                if (auto e = intAt(*h, "e"); e && *e >= (newest ? newest->e : 0))
                    _deferredAsks.erase(std::remove_if(_deferredAsks.begin(), _deferredAsks.end(),
                                                       [&](const auto &d) { return d.first == k; }),
                                        _deferredAsks.end());
        }
    if (h != m.end())
        if (auto ep = CircleEpoch::fromJson(*h); allowed && ep && ep->trusted(_circle.manifest))
            for (auto it = _timers.begin(); it != _timers.end();) {
                const QString &key = it->first;
                bool ok = false;
                const qint64 n = key.startsWith(u"h:") ? key.mid(2).toLongLong(&ok) : 0;
                if (ok && n <= ep->e) {
                    it->second->stop();
                    it->second->deleteLater();
                    it = _timers.erase(it);
                } else {
                    ++it;
                }
            }
    _keys->take(_circle, me(), m);
    if (_keys && _keys->lacking(_circle.seed)) {
        auto t = askKey();
        Q_UNUSED(t);
    }
    changeAgainAfterSplit();
}

void CircleRoom::changeAgainAfterSplit() {
    // Two renewers made the same number at once: the maker of the losing
    // epoch replaces both with the next number, unless someone did first.
    if (!_keys || !_keys->shouldChangeAgain(_circle.seed))
        return;
    auto s = signer();
    const auto newest = _keys->newest(_circle.seed);
    if (!s || !newest || !_circle.manifest.canSign(s->id()))
        return;
    const qint64 n = newest->e;
    const QString key = QStringLiteral("split:") + QString::number(n);
    // Left to run if already set, since timer would start the wait over with each message heard.
    if (_timers.count(key))
        return;
    // The wait of 300 to 2299 ms gives another member's newer epoch time to arrive. The state is
    // read again afterwards, and nothing is done if the number has moved on.
    timer(key, 300 + QRandomGenerator::global()->bounded(2000), [this, n] {
        const auto now = _keys ? _keys->newest(_circle.seed) : std::nullopt;
        if (!now || now->e != n || !_keys->shouldChangeAgain(_circle.seed))
            return;
        _keys->changingAgain(_circle.seed);
        if (_hooks.rotateKey)
            _hooks.rotateKey();
    });
}

// Answers a device's request for keys in one of three ways: held back if the sender may not have
// the key, deferred if this member lacks it too, or answered after the rank delay.
void CircleRoom::heardKeyAsk(const QString &from, const QByteArray &raw, const Json &m) {
    auto ikIt = m.find("ik");
    if (ikIt == m.end())
        return;
    auto inbox = CircleKeys::inboxOf(_circle.seed, from, *ikIt);
    if (!inbox)
        return;
    const QString k = slot(inbox->account, inbox->device);
    const qint64 now = nowMs();
    // A device is heard once in ten seconds, and the time is set even if the ask is then held or
    // deferred.
    if (auto seen = _askSeen.find(k); seen != _askSeen.end() && now - *seen < 10000)
        return;
    _askSeen[k] = now;
    keepInbox(*inbox);
    if (!mayHave(from)) {
        _heldAsks.erase(std::remove_if(_heldAsks.begin(), _heldAsks.end(), [&](const auto &e) { return e.first == k; }),
                        _heldAsks.end());
        // The sealed bytes are kept, not the parsed message, as "joined" sends them through heard
        // again. Each device has one held ask, the latest.
        _heldAsks.push_back({k, raw});
        while (int(_heldAsks.size()) > mostAsks)
            _heldAsks.erase(_heldAsks.begin());
        return;
    }
    const qint64 since = intAt(m, "ke").value_or(0);
    const qint64 after = _hooks.epochsAfter ? _hooks.epochsAfter(from) : 0;
    // Without the newest key this member has nothing complete to hand on. The ask waits for
    // keyCame, again one for each device with the oldest giving way.
    if (!_keys->current(_circle.seed) || _keys->lacking(_circle.seed)) {
        _deferredAsks.erase(std::remove_if(_deferredAsks.begin(), _deferredAsks.end(),
                                           [&](const auto &d) { return d.first == k; }),
                            _deferredAsks.end());
        _deferredAsks.push_back({k, Deferred{after, *inbox, since}});
        while (int(_deferredAsks.size()) > mostAsks)
            _deferredAsks.erase(_deferredAsks.begin());
        return;
    }
    const CircleInbox in = *inbox;
    timer(QStringLiteral("k:") + k, rankDelay(from), [this, in, since, after] {
        if (!_keys)
            return;
        const auto msgs = _keys->handOnSince(_circle, in, since, after);
        for (const Json &msg : msgs)
            sayPlain(msg);
        auto s = signer();
        // Nothing could be handed on to a member who is limited by after, so a holder who can sign
        // has a new epoch made instead.
        if (msgs.empty() && after > 0 && s && _circle.manifest.canSign(s->id()) && _hooks.rotateKey)
            _hooks.rotateKey();
    });
}

// Replays what waited for a key, once none is lacking: first the queued messages, then the held
// packets, then the deferred asks. Each list is moved out and cleared before its loop, because the
// replay can add to it again.
void CircleRoom::keyCame() {
    if (!_keys || _keys->lacking(_circle.seed))
        return;
    auto says = std::move(_queuedSays);
    _queuedSays.clear();
    for (const QueuedSay &q : says)
        sayEpoch(q.what, q.keep);
    auto held = std::move(_heldPackets);
    _heldPackets.clear();
    for (const HeldPacket &p : held)
        heard(p.from, p.bytes);
    auto deferred = std::move(_deferredAsks);
    _deferredAsks.clear();
    for (const auto &[k, d] : deferred) {
        // Checked again, as the member may have lost the right to the key while the ask was
        // waiting.
        if (!mayHave(d.inbox.account))
            continue;
        const Deferred copy = d;
        // Several members may get the key from the same message, so up to 199 ms of chance is
        // added to the rank delay.
        timer(QStringLiteral("k:") + k, rankDelay(d.inbox.account) + QRandomGenerator::global()->bounded(200),
              [this, copy] {
                  if (!_keys)
                      return;
                  for (const Json &msg : _keys->handOnSince(_circle, copy.inbox, copy.since, copy.after))
                      sayPlain(msg);
              });
    }
}

} // namespace quorvel
