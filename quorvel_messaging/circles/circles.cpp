/*
 * Holds the circles of this device and runs one CircleRoom for each while there is a route.
 * start() loads the stored circles, then the key store, and only then listens to the network and
 * opens rooms. Manifest changes made here by publish() or heard from a room both pass through
 * merge() and put(). openRooms() brings the rooms in line with the circle list, and follow()
 * rebuilds them when the route changes. The service's coroutines keep a QPointer to it and look at
 * it again after waiting, since it may be destroyed meanwhile.
 */
#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_owner_moves.h"
#include "quorvel_messaging/circles/circle_relays.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/circles/hub_voice_route.h"
#include "quorvel_messaging/circles/invite_word.h"
#include "quorvel_messaging/circles/paid_access.h"
#include "quorvel_messaging/circles/secret_queue.h"
#include "quorvel_messaging/net/account_moves.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "quorvel_messaging/net/site_host.h"
#include "quorvel_messaging/standalone/sms.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/fs_store.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::FsStore;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetSigner;

namespace {

// Strips spaces and leading @ signs: "@@ann" and "@ ann" both give "ann". The last trim is for a
// space that stood behind the sign.
QString bare(const QString &name) {
    QString t = name.trimmed();
    while (t.startsWith(u'@'))
        t = t.mid(1);
    return t.trimmed();
}

// The phone link's secret store as a named-text store.
class SmsSecrets : public FsStore {
public:
    explicit SmsSecrets(Sms *phone) : _phone(phone) {}
    QCoro::Task<std::optional<QString>> read(QString name) override {
        if (!_phone)
            co_return std::nullopt;
        auto t = _phone->secretRead(name);
        co_return co_await std::move(t);
    }
    QCoro::Task<void> write(QString name, QString text) override {
        // A write must not seem to succeed when nothing was kept, so it throws. read() instead
        // answers as if no such secret were stored.
        if (!_phone)
            throw std::runtime_error("the phone link is gone");
        auto t = _phone->secretKeep(name, text);
        co_await std::move(t);
    }

private:
    QPointer<Sms> _phone;
};

// The key store's view: every name is the secret "circle_keys".
class KeySecrets : public FsStore {
public:
    explicit KeySecrets(std::shared_ptr<FsStore> inner) : _inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString) override {
        // The copy lives in the coroutine's frame and keeps the inner store alive even if this
        // object is destroyed while the read is pending.
        auto inner = _inner;
        auto t = inner->read(QStringLiteral("circle_keys"));
        co_return co_await std::move(t);
    }
    QCoro::Task<void> write(QString, QString text) override {
        auto inner = _inner;
        auto t = inner->write(QStringLiteral("circle_keys"), text);
        co_await std::move(t);
    }

private:
    std::shared_ptr<FsStore> _inner;
};

} // namespace

Json CircleInvite::toJson() const {
    Json j = Json::object();
    j["c"] = circle.toJson();
    j["f"] = toStd(from);
    j["at"] = at;
    if (later)
        j["l"] = 1;
    if (link)
        j["k"] = 1;
    return j;
}

std::optional<CircleInvite> CircleInvite::fromJson(const Json &v) {
    if (!v.is_object() || !v.contains("c"))
        return std::nullopt;
    // Only the circle itself is required. A missing sender becomes an empty text and a missing
    // time 0.
    auto c = Circle::fromJson(v["c"]);
    if (!c)
        return std::nullopt;
    CircleInvite in;
    in.circle = *c;
    in.from = stelvane::jsonText(v, "f").value_or(QString());
    if (auto at = v.find("at"); at != v.end())
        in.at = jsonInteger(*at).value_or(0);
    // Only the number 1 counts as set, the form toJson() writes. A missing key, true or the text
    // "1" reads as not set.
    auto one = [&](const char *key) {
        auto it = v.find(key);
        return it != v.end() && it->is_number() && !it->is_boolean() && it->get<double>() == 1;
    };
    in.later = one("l");
    in.link = one("k");
    return in;
}

std::optional<int> CircleInvite::spaceCount() const {
    // An empty list tells something only in a signed manifest: signed with no spaces gives 0,
    // unsigned with three gives 3, unsigned with none gives no count at all.
    if (circle.manifest.isSigned() || !circle.manifest.spaces.empty())
        return int(circle.manifest.spaces.size());
    return std::nullopt;
}

// ---- the service ----

Circles::Circles(QObject *parent) : QObject(parent) { makeParts(); }

Circles::~Circles() {
    // The handler registered in start() captures this object, so it must be dropped before the
    // object is gone.
    if (_setup.net && _receiver)
        _setup.net->dropHandler(_receiver);
}

// Turns true as soon as start() has taken the state, which is before the circles and keys have
// loaded.
bool Circles::started() const { return _state != nullptr; }
AppState *Circles::state() const { return _state.data(); }

CircleRelays *Circles::relays() {
    if (!_relays)
        _relays = new CircleRelays(this);
    return _relays;
}
CircleKeys *Circles::keys() const { return _keys.data(); }

qint64 Circles::now() const { return stelvane::Clock::instance().nowMs(); }

std::shared_ptr<NetSigner> Circles::signer() const {
    // The signer hook goes before the network's own signer. With neither the result is null and
    // me() is empty, so callers have to test for both.
    if (_setup.signer)
        return _setup.signer();
    return _setup.net ? _setup.net->signer() : nullptr;
}

QString Circles::me() const {
    auto s = signer();
    return s ? s->id() : QString();
}

QCoro::Task<void> Circles::start(AppState *state, CirclesSetup setup) {
    if (_state)
        co_return;
    // Set before the first wait, so that a second call made while the first is still loading
    // returns at once.
    _state = state;
    _setup = std::move(setup);
    // The fallback has to be in place before startKeys(), which wraps this store in a KeySecrets.
    if (!_setup.secrets)
        _setup.secrets = std::make_shared<SmsSecrets>(state ? &state->phone() : nullptr);
    QPointer<Circles> self(this);
    auto l = load();
    co_await std::move(l);
    if (!self)
        co_return;
    // The keys come before the rooms because openRooms() hands _keys to each room it builds. When
    // no key store could be made, start() still goes on and the rooms get a null pointer.
    auto k = startKeys();
    co_await std::move(k);
    if (!self)
        co_return;
    // Space rooms compare accounts by their current ids.
    if (_setup.shareSameAs)
        _setup.shareSameAs([self](const QString &id) { return self ? self->sameAs(id) : id; });
    _fold->listen();
    connect(paid(), &PaidAccess::changed, this, &Circles::changed);
    loadPaidPosts();
    {
        auto f = foldMoves();
        Q_UNUSED(f);
    }
    if (_setup.net)
        _receiver = _setup.net->onReceived([this](const Received &r) { received(r); });
    if (_setup.onSpacesChanged)
        _setup.onSpacesChanged(this, [this] { follow(); });
    // The circles have just been read from the store, so this pass does not write them back.
    // follow() then picks the route that rooms need.
    changedPass(false);
    follow();
}

QCoro::Task<void> Circles::startKeys() {
    QPointer<Circles> self(this);
    const QString device = _setup.net ? _setup.net->deviceId() : QString();
    auto secrets = std::make_shared<KeySecrets>(_setup.secrets);
    auto *keys = new CircleKeys(device, secrets, this);
    // The network is held by a QPointer because the key store may outlive it. Without a network
    // the answer is true.
    keys->postQuantum = [net = QPointer<Net>(_setup.net)] { return !net || net->postQuantumNow(); };
    bool ok = false;
    try {
        auto t = keys->load();
        co_await std::move(t);
        ok = true;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // The stored keys do not read: keep them aside for a later look,
        // start a fresh store and ask the members for the keys again.
        stelvane::devLog(u"circles", QStringLiteral("circle keys set aside, a new store is made: %1")
                                         .arg(QString::fromUtf8(e.what())));
        keys->deleteLater();
        keys = nullptr;
    }
    if (!self)
        co_return;
    // A catch block cannot co_await, so the handler above only logs and drops the failed store,
    // and the second attempt runs here.
    if (!ok) {
        try {
            auto inner = _setup.secrets;
            auto r = inner->read(QStringLiteral("circle_keys"));
            const std::optional<QString> bad = co_await std::move(r);
            // The unreadable text is copied before it is overwritten. If the copy throws, the
            // overwrite is never reached and the stored keys stay as they were.
            auto w = inner->write(QStringLiteral("circle_keys_bad"), bad.value_or(QString()));
            co_await std::move(w);
            auto w2 = inner->write(QStringLiteral("circle_keys"), QString());
            co_await std::move(w2);
            if (!self)
                co_return;
            keys = new CircleKeys(device, secrets, this);
            keys->postQuantum = [net = QPointer<Net>(_setup.net)] { return !net || net->postQuantumNow(); };
            auto t = keys->load();
            co_await std::move(t);
            ok = true;
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("no circle key store: %1").arg(QString::fromUtf8(e.what())));
            if (keys)
                keys->deleteLater();
            co_return;
        }
    }
    if (!self || !keys)
        co_return;
    wireKeys(keys);
    keys->renewInbox();
    // The timers are made once, even if this runs again. They look up _keys when they fire, so
    // they act on the store in use at that time. 21600000 ms is six hours and 1800000 ms is half
    // an hour.
    if (_timers.empty()) {
        auto every = [this](qint64 ms, std::function<void()> fn) {
            stelvane::Timer *t = stelvane::Clock::instance().createTimer(this);
            connect(t, &stelvane::Timer::timeout, this, std::move(fn));
            t->start(ms);
            _timers.push_back(t);
        };
        every(21600000, [this] {
            if (_keys)
                _keys->renewInbox();
        });
        every(1800000, [this] { lookRenewKeys(); });
        every(21600000, [this] {
            auto t = relays()->renew();
            Q_UNUSED(t);
        });
    }
}

void Circles::wireKeys(CircleKeys *keys) {
    _keys = keys;
    keys->onMissing = [this](const QString &seed) {
        // A missing key can only be asked for through an open room, otherwise the call is dropped
        // here. changedPass() also asks when the current key lags behind.
        if (CircleRoom *r = roomOf(seed); r && r->isOpen()) {
            auto t = r->askKey();
            Q_UNUSED(t);
        }
    };
    connect(keys, &CircleKeys::renewed, this, [this] {
        for (auto &[seed, r] : _rooms)
            if (r && r->isOpen()) {
                auto t = r->keysOnComing();
                Q_UNUSED(t);
            }
    });
}

CircleRoom *Circles::roomOf(const QString &seed) const {
    // The result is null both for a seed without an entry and for an entry whose room has been
    // destroyed.
    auto it = _rooms.find(seed);
    return it == _rooms.end() ? nullptr : it->second.data();
}

// ---- storage ----

void Circles::store(const QString &key, const Json &value, bool notify) {
    if (!_state)
        return;
    const QString text = QString::fromUtf8(stelvane::dumpJson(value));
    if (notify)
        _state->set(key, text);
    else
        _state->keep(key, text);
}

QString Circles::seedOfStored(const QString &key) const {
    // Invites are searched as well as held circles, so data stored under a room id can be traced
    // to its seed before the invite is accepted. An empty result means neither list knows the key.
    for (const Circle &c : _circles)
        if (c.room() == key)
            return c.seed;
    for (const CircleInvite &i : _invites)
        if (i.circle.room() == key)
            return i.circle.seed;
    return {};
}

void Circles::saveGone() {
    if (!_state)
        return;
    Json j = Json::array();
    for (const QString &s : _gone)
        j.push_back(toStd(s));
    _secretQueue->keep(QStringLiteral("circles_gone"), QString::fromUtf8(stelvane::dumpJson(j)));
}

// The common tail of a change to the circles. It saves the list when asked to, tells the network
// whether circles are wanted, hands out the channels, brings the rooms in line, asks for keys that
// lag behind and finally emits changed().
void Circles::changedPass(bool keep) {
    if (keep && _state) {
        Json list = Json::array();
        for (const Circle &c : _circles)
            list.push_back(c.toJson());
        _secretQueue->keep(QStringLiteral("circles"), QString::fromUtf8(stelvane::dumpJson(list)));
    }
    if (_state && _setup.net && !_state->phone().followsPhone()) {
        auto t = _setup.net->want(QStringLiteral("circles"), !_circles.empty());
        Q_UNUSED(t);
    }
    if (_setup.setCircled) {
        std::vector<VoiceChannel> all;
        for (const Circle &c : _circles)
            for (VoiceChannel &v : c.channels())
                all.push_back(std::move(v));
        // This is the full list, not a difference, so it is also sent, empty, once the last circle
        // is gone.
        _setup.setCircled(all);
    }
    // Must run before the key check below, which finds its rooms through roomOf() and could not
    // ask for a newly added circle otherwise.
    openRooms();
    if (_keys)
        for (const Circle &c : _circles) {
            if (!c.manifest.isSigned())
                continue;
            const qint64 e = c.manifest.keyEpoch();
            // Example: when hint() agrees and the store knows of epoch 5 but its current key is of
            // epoch 3, or it has none, the room asks for the key. With a known epoch of 0 nothing
            // is asked.
            if (_keys->hint(c.seed, e) && _keys->known(c.seed) > 0) {
                const auto cur = _keys->current(c.seed);
                if (!cur || cur->e < _keys->known(c.seed))
                    if (CircleRoom *r = roomOf(c.seed)) {
                        auto t = r->askKey();
                        Q_UNUSED(t);
                    }
            }
        }
    Q_EMIT changed();
}

void Circles::follow() {
    std::shared_ptr<HubVoiceRoute> route;
    if (_setup.route) {
        route = _setup.route();
    } else if (_setup.net) {
        auto *hub = qobject_cast<HubCarrier *>(_setup.net->hub());
        // The route is made anew only when the hub is another one. Returning the same pointer
        // otherwise lets the comparison below see that nothing changed, so rooms are not torn down
        // on every call.
        if (hub && (!_defaultRoute || _defaultRoute->carrier() != hub))
            _defaultRoute = std::make_shared<HubVoiceRoute>(hub, _setup.net->signer());
        route = hub ? _defaultRoute : nullptr;
    }
    if (route == _route)
        return;
    _route = route;
    // A room keeps the route it was built with, so a new route means new rooms. The map is emptied
    // first because openRooms() passes over seeds that still have an entry.
    auto rooms = std::move(_rooms);
    _rooms.clear();
    for (auto &[seed, r] : rooms)
        if (r) {
            auto t = r->close();
            Q_UNUSED(t);
            // close() is started but not awaited, and deleteLater() leaves the deletion to the
            // event loop instead of doing it in the middle of this call.
            r->deleteLater();
        }
    openRooms();
    if (_route && _setup.carryOver)
        _setup.carryOver();
}

void Circles::openRooms() {
    // Rooms of circles no longer held are closed first, and this happens without a route too. New
    // rooms need one, so follow() calls again when it has found it.
    for (auto it = _rooms.begin(); it != _rooms.end();) {
        if (!bySeed(it->first)) {
            if (it->second) {
                auto t = it->second->close();
                Q_UNUSED(t);
                it->second->deleteLater();
            }
            it = _rooms.erase(it);
        } else {
            ++it;
        }
    }
    if (!_route)
        return;
    for (const Circle &c : _circles) {
        if (_rooms.count(c.seed))
            continue;
        // The hooks capture the seed and not the circle, because the list changes while the room
        // lives. Where they need the circle they look it up by seed, and do nothing when it has
        // been left.
        const QString seed = c.seed;
        CircleRoom::Hooks h;
        h.epochsAfter = [this, seed](const QString &id) { return epochsAfter(seed, id); };
        h.rotateKey = [this, seed] {
            auto t = rotateQuietly(seed);
            Q_UNUSED(t);
        };
        h.mayHaveKey = [this, seed](const QString &id) { return mayHaveKey(seed, id); };
        h.bannedFrom = [this, seed] { bannedFrom(seed); };
        h.heardManifest = [this, seed](const Circle &, const CircleManifest &m) { heardManifest(seed, m); };
        h.heardJoined = [this, seed](const QString &from, const QString &name, qint64 at) {
            heardJoined(seed, from, name, at);
        };
        h.heardWas = [this, seed](const QString &old, const QString &now) { heardWas(seed, old, now); };
        h.heardMove = [this, seed](const Json &move) {
            // A member's own move statement: taken into the move book when
            // the old id is known in the circle.
            const Circle *c = bySeed(seed);
            auto st = MoveStatement::check(move);
            if (c && st && _setup.moves && knownIn(*c).contains(st->oldId))
                _setup.moves->take(*st);
        };
        h.currentSigner = [this] { return signer(); };
        h.relaysHeard = [this, seed](const QString &, const Json &m) {
            if (const Circle *c = bySeed(seed))
                relays()->heardIn(*c, m);
        };
        h.relaysAsked = [this, seed](CircleRoom *room, const QString &from) {
            if (const Circle *c = bySeed(seed))
                relays()->asked(*c, room, from);
        };
        auto *room = new CircleRoom(c, _route, _keys, std::move(h), this);
        _rooms[seed] = room;
        // The coroutines below can still be waiting when the room is deleted, so they get a
        // guarded pointer.
        QPointer<CircleRoom> guard(room);
        auto t = openAndRenew(guard);
        Q_UNUSED(t);
        // The mark stays until the join has really been said, so a room rebuilt after a change of
        // route tries again.
        if (_joins->toAnnounce(seed)) {
            auto s = sayJoinedIn(guard, seed);
            Q_UNUSED(s);
        }
    }
}

QCoro::Task<void> Circles::openAndRenew(QPointer<CircleRoom> room) {
    QPointer<Circles> self(this);
    if (!room)
        co_return;
    auto t = room->open();
    co_await std::move(t);
    if (!self)
        co_return;
    // openRooms() drops this task without awaiting it, so a failed renewal is logged here. The
    // room stays open regardless.
    try {
        auto r = relays()->renew();
        co_await std::move(r);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("relay grants not renewed: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> Circles::sayJoinedIn(QPointer<CircleRoom> room, QString seed) {
    QPointer<Circles> self(this);
    if (!room)
        co_return;
    // Waits at most 30 seconds. On a time-out nothing is marked as announced, which leaves the
    // join to be said by a later room.
    auto t = room->joinedWithin(30000);
    const bool joined = co_await std::move(t);
    // The mark is tested again because another room for the same seed may have announced the join
    // during the wait.
    if (!self || !room || !joined || !_joins->toAnnounce(seed))
        co_return;
    _joins->announced(seed);
    const QString name = _setup.myName ? bare(_setup.myName()) : QString();
    room->sayJoined(name, _joins->mineOr(seed, now()));
    _joins->saveAnnounce();
}

const CircleManifest &Circles::heldManifest(const Circle &circle) const {
    // The caller's circle may be an older copy, so the held one is preferred. For a circle not
    // held, as with an invite, the caller's own manifest is used.
    const Circle *held = bySeed(circle.seed);
    return held ? held->manifest : circle.manifest;
}

QCoro::Task<bool> Circles::publish(Circle circle, ChangeFn change, std::shared_ptr<NetSigner> as) {
    QPointer<Circles> self(this);
    auto s = as ? as : signer();
    const Circle *found = bySeed(circle.seed);
    // A copy, since the list may change during the waits below. The change is applied to the held
    // manifest rather than to the caller's possibly older one.
    const Circle held = found ? *found : circle;
    if (!s || !held.manifest.isSigned() || !held.manifest.canSign(s->id()))
        co_return false;
    CircleManifest next = change(held.manifest);
    // At the version limit only the owner can go on: the admin grants are signed again under the
    // next grants version, 5 after 4 for example, and next() is asked for a restart. Any other
    // signer gets false.
    if (next.version >= kVersionLimit) {
        if (s->id() != held.manifest.ownerId())
            co_return false;
        const qint64 g = held.manifest.grantsVersion + 1;
        auto t = s->sign(CircleManifest::grantsMessage(held.owner, g, next.adminGrants));
        const QByteArray gs = co_await std::move(t);
        if (!self)
            co_return false;
        next = next.next({.grantsVersion = g, .grantsSig = NetCrypto::hex(gs), .restart = true});
    }
    // The lambda owns a share of the signer, which keeps it alive until the signature is made.
    auto signFn = [s](QByteArray b) { return s->sign(std::move(b)); };
    auto t = next.signedBy(s->id(), s->publicKey(), signFn);
    const CircleManifest signedM = co_await std::move(t);
    if (!self)
        co_return false;
    // Tested on the signed manifest, as that is the form to be sent, and before anything is
    // stored, so one that is too large leaves the circle as it was.
    if (!signedM.fitsAPacket())
        co_return false;
    // While signing was under way the circle may have been left or a newer manifest heard. The
    // result is therefore merged into what is held now, and an empty merge ends in false with
    // nothing stored or said.
    const Circle *now = bySeed(circle.seed);
    if (!now)
        co_return false;
    auto merged = merge(*now, signedM);
    if (!merged)
        co_return false;
    put(*merged);
    // The merged manifest is said, not the one just signed. Without a room the change is kept on
    // this device only, and the result is still true.
    if (CircleRoom *r = roomOf(circle.seed))
        r->say(merged->manifest);
    co_return true;
}

void Circles::heardManifest(const QString &seed, const CircleManifest &manifest) {
    const Circle *held = bySeed(seed);
    if (!held)
        return;
    // A heard manifest is never stored as it came: merge() weighs it against the held one, and an
    // empty result leaves the circle untouched.
    if (auto m = merge(*held, manifest))
        put(*m);
}

void Circles::heardJoined(const QString &seed, const QString &from, const QString &name, qint64 at) {
    const Circle *held = bySeed(seed);
    if (!held)
        return;
    const QString id = sameAs(from);
    // The sender's own time, never later than when it arrived here.
    const qint64 t = std::min(at, now());
    // Recorded before the tests below, so the last join time also covers own, removed and repeated
    // joins.
    _joins->heardLast(seed, id, t);
    const QString mine = me();
    const QString routeMe = _route ? _route->me() : QString();
    // This device can appear under its signer's id or the route's id, and its own join gets no
    // note under either.
    for (const QString &own : {mine, routeMe})
        if (!own.isEmpty() && (from == own || id == own))
            return;
    const QSet<QString> removed = held->manifest.removed();
    // A removal may name the id the member speaks with or the one sameAs() gives, so both are
    // looked for.
    if (removed.contains(from) || removed.contains(id))
        return;
    const QString clean = bare(name);
    // Done before the test for repeats, so a member who joins again under another name still has
    // it noted.
    if (!clean.isEmpty())
        noteSeen(*held, {{id, clean}});
    // Only the first join heard from an account leaves a note. addFirst() below comes with that
    // note.
    if (_joins->heard(seed, id))
        return;
    _notes->add(seed, {CircleSystemNote{SystemNoteKind::joined, id, clean, t, {}}});
    _joins->addFirst(seed, id, t);
    const qint64 n = now();
    const qint64 myJoin = _joins->mineOr(seed, n);
    // The note is kept either way, and this only decides whether the join is announced. It must be
    // later than this device's own join, at most 259200000 ms (three days) old, and not the
    // owner's. A join at the same millisecond as the own one is not announced.
    if (!(myJoin < t) || n - t > 259200000 || id == held->manifest.ownerId())
        return;
    Q_EMIT changed();
    Q_EMIT joinHeard(CircleJoin{*held, clean});
}

std::vector<CircleSystemNote> Circles::notesOf(const QString &seed) const { return _notes->of(seed); }

std::optional<qint64> Circles::lastJoinOf(const QString &seed, const QString &id) const {
    return _joins->lastOf(seed, id);
}

void Circles::heardWas(const QString &seed, const QString &old, const QString &now) {
    if (_setup.moves && _setup.moves->retired(old))
        return;
    // A change of id is taken only for an account the circle knows: one with a name seen here, its
    // owner, or an id with a valid grant. Others are ignored, so that strangers' ids do not fill
    // the name book.
    if (!_names->knows(seed, old)) {
        const Circle *held = bySeed(seed);
        if (!held || !(old == held->manifest.ownerId() || held->manifest.granted(old)))
            return;
    }
    if (!_names->roomForWas(old))
        return;
    takeWas(old, now);
}

void Circles::takeWas(const QString &old, const QString &later) {
    if (!_names->takeWas(old, later))
        return;
    // A ban follows the account to its new id: here at once, and in the
    // manifest where this device may sign it.
    for (const Circle &c : _circles) {
        const QSet<QString> rm = c.manifest.removed();
        // The carried set lets a ban follow several changes. With A banned and A now B, B is put
        // in the set; when B becomes C, the manifest may still list only A, but B is found in the
        // set. An id the manifest already removes needs nothing more.
        if (!(rm.contains(old) || _bansCarried[c.seed].contains(old)) || rm.contains(later))
            continue;
        _bansCarried[c.seed].insert(later);
        auto s = signer();
        if (s && c.manifest.canSign(s->id())) {
            // The lambda works on the manifest publish() finds held, so it adds the removal to the
            // newest list and not to the one looked at here.
            auto t = publish(c, [later](const CircleManifest &m) {
                return m.next({.extra = m.withRemoved(later, false)});
            });
            Q_UNUSED(t);
        }
    }
    Q_EMIT changed();
}

// Gathers the ids from names seen, joins heard, grants, roles and the owner. A grant entry counts
// only while granted() confirms it. The heardMove hook uses the set to refuse move statements
// about accounts the circle has never met.
QSet<QString> Circles::knownIn(const Circle &circle) const {
    QSet<QString> out;
    _names->idsIn(circle.seed, out);
    _joins->idsIn(circle.seed, out);
    const CircleManifest &m = heldManifest(circle);
    for (const auto &[id, _] : m.adminGrants)
        if (m.granted(id))
            out.insert(id);
    for (const auto &[id, _] : m.roleAssignments())
        out.insert(id);
    if (!m.owner.isEmpty())
        out.insert(m.ownerId());
    return out;
}

void Circles::received(const Received &r) {
    if (r.envelope.kind() != u"voice")
        return;
    const Json &body = r.envelope.body();
    const auto kind = stelvane::jsonText(body, "t");
    // A body without a text under "t" compares unequal to both words and is dropped here.
    if (kind != u"circle" && kind != u"blend-invite")
        return;
    // Without the lookup no sender can be shown to be a friend, so nothing is taken.
    if (!_setup.friendById)
        return;
    auto f = _setup.friendById(r.peer.id);
    if (!f || !f->accepted)
        return;
    if (kind == u"blend-invite") {
        // Only from an accepted friend, and only a link of sane length.
        if (auto link = stelvane::jsonText(body, "l"); link && link->size() <= 2000)
            blends()->offer(*link, f->shown);
        return;
    }
    auto c = fromInvite(body);
    if (!c)
        return;
    // The name passed on comes from the friend's record on this device, not from the message, so a
    // sender cannot choose how the invite is labelled.
    offer(*c, f->shown);
}

} // namespace quorvel
