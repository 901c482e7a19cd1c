// The circles' start-up read: what the secrets and the settings keep, in
// the order the steps below take it.

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_relays.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/fs_store.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;

namespace {

// One JSON secret; none when unread, empty or not JSON.
QCoro::Task<std::optional<Json>> readKeptJson(std::shared_ptr<stelvane::crypto::FsStore> secrets, QString name) {
    std::optional<QString> text;
    try {
        auto t = secrets->read(name);
        text = co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("secret %1 not read: %2").arg(name, QString::fromUtf8(e.what())));
    }
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return stelvane::parseJson(text->toUtf8());
}

std::optional<Json> keptSetting(const AppState &state, const char *key, const char *fallback) {
    return stelvane::parseJson(state.choice(QString::fromLatin1(key), QString::fromLatin1(fallback)).toUtf8());
}

} // namespace

QCoro::Task<void> Circles::load() {
    QPointer<Circles> self(this);
    auto secrets = _setup.secrets;
    auto rc = readKeptJson(secrets, QStringLiteral("circles"));
    const std::optional<Json> circles = co_await std::move(rc);
    auto rg = readKeptJson(secrets, QStringLiteral("circles_gone"));
    const std::optional<Json> gone = co_await std::move(rg);
    auto ri = readKeptJson(secrets, QStringLiteral("circle_invites"));
    const std::optional<Json> invites = co_await std::move(ri);
    auto rs = readKeptJson(secrets, QStringLiteral("circles_system"));
    std::optional<Json> system = co_await std::move(rs);
    std::optional<QString> blendsText;
    try {
        auto rb = secrets->read(QStringLiteral("circles_blends"));
        blendsText = co_await std::move(rb);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("secret circles_blends not read: %1").arg(QString::fromUtf8(e.what())));
    }
    if (self) {
        auto bk = blends()->keys->keepIn(secrets);
        co_await std::move(bk);
    }
    if (!self || !_state)
        co_return;
    restoreCircles(circles, gone);
    restoreJoins();
    restoreMovesAndAsks();
    relays()->load();
    blends()->load(blendsText.value_or(QString()));
    const bool plainLeft = plainSystemLeft();
    const bool fromPlain = plainLeft && takePlainSystem(system);
    restoreSystemNotes(system);
    if (plainLeft) {
        std::optional<Json> toSeal; // picked with if: no ?: of class values in a coroutine
        if (fromPlain)
            toSeal = system;
        auto sealing = sealPlainSystem(std::move(toSeal));
        co_await std::move(sealing);
        if (!self || !_state)
            co_return;
    }
    recordJoinTimes();
    restoreInvites(invites);
}

// In each step a record of the wrong shape ends the step: the records after
// it are not read.

// The circles, the ones left, the seen marks, the former ids and the last joins.
void Circles::restoreCircles(const std::optional<Json> &circles, const std::optional<Json> &gone) {
    if (circles && !circles->is_array())
        return;
    std::vector<Circle> list;
    if (circles)
        for (const Json &e : *circles)
            if (auto c = Circle::fromJson(e))
                list.push_back(*c);
    _circles = std::move(list);
    if (gone && !gone->is_array())
        return;
    if (gone)
        for (const Json &e : *gone)
            if (e.is_string())
                _gone << toQString(e.get<std::string>());
    auto seen = keptSetting(*_state, "circles_seen", "{}");
    if (!seen || !seen->is_object())
        return;
    for (auto it = seen->begin(); it != seen->end(); ++it) {
        const QString seed = seedOfStored(toQString(it.key()));
        if (seed.isEmpty() || !it.value().is_object())
            continue;
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt)
            _seen[seed][toQString(jt.key())] = jt.value().is_string() ? toQString(jt.value().get<std::string>())
                                                                      : toQString(jt.value().dump());
    }
    auto was = keptSetting(*_state, "circles_was", "{}");
    if (!was || !was->is_object())
        return;
    for (auto it = was->begin(); it != was->end(); ++it)
        if (it.value().is_string())
            _was[toQString(it.key())] = toQString(it.value().get<std::string>());
    auto last = keptSetting(*_state, "circles_last_join", "{}");
    if (!last || !last->is_object())
        return;
    for (auto it = last->begin(); it != last->end(); ++it) {
        const QString seed = seedOfStored(toQString(it.key()));
        if (seed.isEmpty() || !it.value().is_object())
            continue;
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt)
            if (auto t = jsonInteger(jt.value()))
                _lastJoin[seed][toQString(jt.key())] = *t;
    }
}

// When the user joined each circle, the joins heard, and the circles to announce.
void Circles::restoreJoins() {
    auto at = keptSetting(*_state, "circles_joined_at", "{}");
    if (!at || !at->is_object())
        return;
    for (auto it = at->begin(); it != at->end(); ++it)
        if (const QString seed = seedOfStored(toQString(it.key())); !seed.isEmpty())
            _joinedAt[seed] = jsonInteger(it.value()).value_or(0);
    auto joins = keptSetting(*_state, "circles_joins", "{}");
    if (!joins || !joins->is_object())
        return;
    for (auto it = joins->begin(); it != joins->end(); ++it) {
        const QString seed = seedOfStored(toQString(it.key()));
        if (seed.isEmpty() || !it.value().is_object())
            continue;
        for (auto jt = it.value().begin(); jt != it.value().end(); ++jt)
            _joins[seed].push_back({toQString(jt.key()), jsonInteger(jt.value()).value_or(0)});
    }
    auto announce = keptSetting(*_state, "circles_announce", "[]");
    if (!announce || !announce->is_array())
        return;
    for (const Json &e : *announce)
        if (e.is_string())
            if (const QString seed = seedOfStored(toQString(e.get<std::string>())); !seed.isEmpty())
                _announce.insert(seed);
}

// The account moves already carried, the admins' asks and the owners' moves.
void Circles::restoreMovesAndAsks() {
    auto done = keptSetting(*_state, "circles_moves_done", "[]");
    if (!done || !done->is_array())
        return;
    for (const Json &e : *done)
        if (e.is_string())
            _movesDone << toQString(e.get<std::string>());
    auto asks = keptSetting(*_state, "circles_admin_asks", "[]");
    if (!asks || !asks->is_array())
        return;
    for (const Json &e : *asks)
        if (auto a = CircleAdminAsk::fromJson(e))
            _adminAsks.push_back(*a);
    auto om = keptSetting(*_state, "circles_owner_moves", "{}");
    if (!om || !om->is_object())
        return;
    for (auto it = om->begin(); it != om->end(); ++it)
        if (const QString seed = seedOfStored(toQString(it.key())); !seed.isEmpty())
            _ownerMoves[seed] = OwnerMoves::fromJson(it.value());
}

// Notes kept in the plain settings by earlier versions are read there once,
// sealed, and cleared from the settings.
bool Circles::plainSystemLeft() const {
    const QString plain = _state->choice(QStringLiteral("circles_system"), QString());
    return !plain.isEmpty() && plain != QLatin1String("{}");
}

// The plain notes of circles the sealed ones lack join them; true when any did.
bool Circles::takePlainSystem(std::optional<Json> &system) const {
    const auto plain = stelvane::parseJson(_state->choice(QStringLiteral("circles_system"), QString()).toUtf8());
    if (!plain || !plain->is_object())
        return false;
    if (!system || !system->is_object())
        system = Json::object();
    bool took = false;
    for (auto it = plain->begin(); it != plain->end(); ++it)
        if (!system->contains(it.key())) {
            (*system)[it.key()] = it.value();
            took = true;
        }
    return took;
}

void Circles::restoreSystemNotes(const std::optional<Json> &system) {
    if (!system || !system->is_object())
        return;
    for (auto it = system->begin(); it != system->end(); ++it) {
        const QString seed = seedOfStored(toQString(it.key()));
        if (seed.isEmpty())
            continue;
        std::vector<CircleSystemNote> notes;
        if (it.value().is_array())
            for (const Json &e : it.value())
                if (auto n = CircleSystemNote::fromJson(e))
                    notes.push_back(*n);
        _system[seed] = std::move(notes);
    }
}

// Seals the notes taken from the plain settings (none: nothing new to
// seal), then clears them there.
QCoro::Task<void> Circles::sealPlainSystem(std::optional<Json> system) {
    QPointer<Circles> self(this);
    try {
        if (system) {
            auto w = _setup.secrets->write(QStringLiteral("circles_system"), QString::fromUtf8(stelvane::dumpJson(*system)));
            co_await std::move(w);
        }
        if (self && _state)
            _state->set(QStringLiteral("circles_system"), QStringLiteral("{}"));
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("system notes not sealed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Circles without a join time count as joined now.
void Circles::recordJoinTimes() {
    bool recorded = false;
    for (const Circle &c : _circles)
        if (!_joinedAt.count(c.seed)) {
            _joinedAt[c.seed] = now();
            recorded = true;
        }
    if (recorded)
        saveJoinedAt();
}

// The invitations kept, but none to a circle the user is in.
void Circles::restoreInvites(const std::optional<Json> &invites) {
    if (!invites || !invites->is_array())
        return;
    std::vector<CircleInvite> list;
    for (const Json &e : *invites)
        if (auto in = CircleInvite::fromJson(e); in && !bySeed(in->circle.seed))
            list.push_back(*in);
    _invites = std::move(list);
}

} // namespace quorvel
