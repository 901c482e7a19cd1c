/*
 * Decides what people may do in a space and carries out moderation through a signed, versioned
 * roster. A change builds the next roster from the current one; it is then signed, tested, taken
 * locally and sent to the others, whose _heardRoster() accepts it if it is newer and trusted.
 * Mutes and kicks also travel as messages of their own, judged by the roster the receiver holds.
 * The room may be gone after an awaited step or a hook, which a QPointer taken beforehand reveals.
 */
#include "quorvel_messaging/spaces/hangout_moderation.h"

#include "quorvel_messaging/spaces/hangout_parts.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

#include <QPointer>
#include <algorithm>

namespace quorvel {

using namespace hangout;
using stelvane::Json;
using stelvane::crypto::NetCrypto;

bool HangoutModeration::_mayPost(const QString &person) const {
    return !_room.hooks.mayPost || _room.hooks.mayPost(person);
}

bool HangoutModeration::_writes(const HangoutMessage &m) const { return _roster.can(m.from, perms::toWrite(m.thread)); }

bool HangoutModeration::mayWriteIn(const std::optional<QString> &thread) const {
    return thread ? mayComment() : mayWrite();
}

// These conditions hold whatever the user's role says. A hook that is not set forbids nothing.
bool HangoutModeration::_mayAtAll() const {
    if (_removedNote)
        return false;
    if (_room.outOfBlend())
        return false;
    if (!_mayPost(_room.me()))
        return false;
    return !_room.hooks.mayPostPaid || _room.hooks.mayPostPaid();
}

// A role alone is not enough: roster changes must be signed, so without a signer the user cannot
// manage.
bool HangoutModeration::canManage() const { return _room._signer && _roster.canManage(_room.me()); }

bool HangoutModeration::_moderator(const QString &person) const {
    return _roster.isOwner(person) || _roster.can(person, Perm::manageMessages) ||
           (_room.hooks.circleModerates && _room.hooks.circleModerates(person));
}

void HangoutModeration::_heardRoster(const Json &m) {
    auto r = m.find("r");
    if (r == m.end())
        return;
    auto roster = Roster::fromJson(*r);
    // The version must be strictly higher: while holding 7, a repeated 7 or a late 6 is ignored,
    // and 8 still has to pass the owner-key test.
    if (!roster || roster->version <= _roster.version || !roster->trustedFor(_room._channel.ownerKey))
        return;
    _take(*roster);
}

void HangoutModeration::_heardKick(const QString &from, const Json &m, bool forSomeoneElse) {
    const bool remover = _roster.can(from, Perm::removeMembers);
    if (forSomeoneElse) {
        const QString target = textForm(m, "to");
        if (!(remover && _roster.outranks(from, target)) && !_room._blendMod(from, target))
            return;
        std::erase_if(_room._presence->_people, [&](const HangoutPerson &p) { return p.id == target; });
        Q_EMIT _room.changed();
        return;
    }
    if (!(remover && _roster.outranks(from, _room.me())) && !_room._blendMod(from, _room.me()))
        return;
    // _mayAtAll() reads this note, so setting it also ends the user's posting. ban() publishes the
    // roster before it sends the kick, which lets the ban show in the words chosen here.
    _removedNote = _roster.banned.count(_room.me()) ? QStringLiteral("You were banned from this space.")
                                                    : QStringLiteral("You were removed from this space.");
    if (_room.hooks.onRoster)
        _room.hooks.onRoster(_roster);
    Q_EMIT _room.changed();
}

// Nothing is tested here, so callers must have checked trust before. The new roster is in place
// before documents and automod are told to judge again.
void HangoutModeration::_take(const Roster &roster) {
    _roster = roster;
    _room._store->keepRoster(_room.roomId(), _roster);
    _room._documents->_recheckDocuments();
    _room._automod->_rulesForRoster();
    _room._automod->_rulesApplied.reset(); // a new roster changes who is exempt: judge the held again
    _room._automod->automodChanged();
    if (_roster.banned.count(_room.me()))
        _removedNote = QStringLiteral("You were banned from this space.");
    QPointer<HangoutRoom> self(&_room);
    if (_room.hooks.onRoster)
        _room.hooks.onRoster(_roster);
    if (self)
        Q_EMIT _room.changed();
}

// True once the signed roster is taken locally. False, with nothing changed, if there is no
// signer, the room went away during signing, or the result is not trusted.
QCoro::Task<bool> HangoutModeration::publish(Roster roster) {
    auto signer = _room._signer;
    if (!signer)
        co_return false;
    QPointer<HangoutRoom> self(&_room);
    auto signing = roster.signedBy(_room.me(), signer->publicKey(),
                                   [signer](QByteArray bytes) { return signer->sign(std::move(bytes)); });
    Roster signedRoster = co_await std::move(signing);
    // Our own roster meets the same test as a heard one, so a signer without the right to make it
    // changes nothing and sends nothing.
    if (!self || !signedRoster.trustedFor(_room._channel.ownerKey))
        co_return false;
    _take(signedRoster);
    // The hook in _take() may end the room. The roster is already taken by then, hence true,
    // though it was not sent.
    if (!self)
        co_return true;
    _room._courier->_say(Json{{"t", "roster"}, {"r", signedRoster.toJson()}}, true);
    co_return true;
}

bool HangoutModeration::listens(const QString &person) const {
    return stage() && !_roster.can(person, Perm::speak) && !_roster.can(person, Perm::video);
}

// There are two sources: mutes in the signed roster, and those made by message, which live in
// _mutedHere. Lifting one does not lift the other.
bool HangoutModeration::mutedForAll(const QString &person) const {
    return _roster.muted.count(person) || _mutedHere.contains(person);
}

bool HangoutModeration::canMuteForAll(const QString &person) const {
    return (can(Perm::muteOthers) && _roster.outranks(_room.me(), person)) || _room._blendMod(_room.me(), person);
}

std::optional<QString> HangoutModeration::micLockedWhy() const {
    if (_room._presence->heard(_room.me()))
        return std::nullopt;
    if (mutedForAll(_room.me()))
        return QStringLiteral("A moderator muted you for everyone. Only a moderator can unmute you.");
    if (listens(_room.me()))
        return QStringLiteral("You're listening. Raise your hand to ask to speak.");
    return QStringLiteral("Your role can't speak in this space.");
}

QCoro::Task<bool> HangoutModeration::setRole(QString person, QString roleId) {
    const auto role = _roster.roleById(roleId);
    if (!canManage() || !_roster.outranks(_room.me(), person) || !role)
        co_return false;
    QPointer<HangoutRoom> self(&_room);
    auto grants = _roster.adminGrants;
    if (roleId == u"admin") {
        if (!_roster.isOwner(_room.me()))
            co_return false;
        auto signing = grantSigned(_room._signer, _room._channel.ownerKey, person);
        const QString grant = co_await std::move(signing);
        if (!self)
            co_return false;
        grants[person] = grant;
    } else {
        // Any other role takes back an earlier admin grant in the same roster. A manager who is
        // not the owner may give only ranks below their own: rank 20 can give 19 but not 20.
        grants.erase(person);
        if (!_roster.isOwner(_room.me()) && role->rank >= _roster.roleOf(_room.me()).rank)
            co_return false;
    }
    auto assigned = _roster.assigned;
    assigned[person] = roleId;
    Roster::Changes c;
    c.assigned = std::move(assigned);
    c.adminGrants = std::move(grants);
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutModeration::setSpeaker(QString person, bool on) {
    auto t = setRole(person, on ? QStringLiteral("member") : QStringLiteral("listener"));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutModeration::saveRole(Role role) {
    if (!canManage())
        co_return false;
    const perms::Set existing = perms::of(_room._channel.kind);
    if (role.id == u"admin") {
        // Admin cannot be weakened: whatever was passed in, it gets the full set for this kind of
        // space and rank 30.
        role.perms = perms::tidy(existing);
        role.rank = 30;
    } else {
        perms::Set kept;
        for (Perm p : role.perms)
            if (existing.count(p))
                kept.insert(p);
        role.perms = perms::tidy(kept);
        // Keeps other roles below admin: a rank of 50 becomes 29, and 0 becomes 1.
        role.rank = std::clamp<qint64>(role.rank, 1, 29);
    }
    std::vector<Role> roles = _roster.ranked();
    auto it = std::find_if(roles.begin(), roles.end(), [&](const Role &r) { return r.id == role.id; });
    if (it != roles.end()) {
        Role saved = *it;
        saved.name = role.name;
        saved.color = role.color;
        saved.perms = role.perms;
        saved.rank = role.rank;
        *it = saved;
    } else {
        roles.push_back(role);
    }
    Roster::Changes c;
    c.roles = std::move(roles);
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutModeration::deleteRole(QString roleId) {
    // The newcomer role can go only after setNewcomer() has named another. Assignments to the
    // deleted role leave in the same roster, so none points at a role that is gone.
    if (!canManage() || roleId == u"admin" || roleId == _roster.newcomer)
        co_return false;
    std::vector<Role> roles = _roster.ranked();
    std::erase_if(roles, [&](const Role &r) { return r.id == roleId; });
    auto assigned = _roster.assigned;
    std::erase_if(assigned, [&](const auto &e) { return e.second == roleId; });
    Roster::Changes c;
    c.roles = std::move(roles);
    c.assigned = std::move(assigned);
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutModeration::setNewcomer(QString roleId) {
    if (!canManage() || roleId == u"admin" || !_roster.roleById(roleId))
        co_return false;
    Roster::Changes c;
    c.newcomer = roleId;
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutModeration::setStage(bool on) {
    if (!canManage() || on == stage())
        co_return false;
    std::vector<Role> roles = _roster.ranked();
    // The role is made on first use and stays after the stage ends, so changes to it carry over to
    // the next one. With chat alone it makes listens() true.
    if (std::none_of(roles.begin(), roles.end(), [](const Role &r) { return r.id == u"listener"; })) {
        Role listener;
        listener.id = QStringLiteral("listener");
        listener.name = QStringLiteral("Listener");
        listener.rank = 5;
        listener.perms = {Perm::chat};
        roles.push_back(listener);
    }
    Roster::Changes c;
    c.roles = std::move(roles);
    c.newcomer = on ? QStringLiteral("listener") : QStringLiteral("member");
    // Ending the stage drops listener assignments, or those people would keep the chat-only role.
    // Starting one leaves assignments as they are, so people with a role of their own keep it.
    if (!on) {
        auto assigned = _roster.assigned;
        std::erase_if(assigned, [](const auto &e) { return e.second == u"listener"; });
        c.assigned = std::move(assigned);
    }
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

QCoro::Task<bool> HangoutModeration::ban(QString person, bool on) {
    if (!can(Perm::ban) || !_roster.outranks(_room.me(), person) || !canManage())
        co_return false;
    QPointer<HangoutRoom> self(&_room);
    auto banned = _roster.banned;
    if (on)
        banned.insert(person);
    else
        banned.erase(person);
    Roster::Changes c;
    c.banned = std::move(banned);
    auto t = publish(_roster.next(c));
    const bool done = co_await std::move(t);
    if (!self || !done)
        co_return done;
    if (on) {
        _room._courier->_say(Json{{"t", "kick"}, {"to", stelvane::toStd(person)}});
        std::erase_if(_room._presence->_people, [&](const HangoutPerson &p) { return p.id == person; });
        Q_EMIT _room.changed();
    }
    co_return true;
}

// Needs no signature and leaves the roster alone, so unlike ban() it records nothing that lasts.
// Receivers test the same right in _heardKick().
bool HangoutModeration::remove(const QString &person) {
    if (!(can(Perm::removeMembers) && _roster.outranks(_room.me(), person)) && !_room._blendMod(_room.me(), person))
        return false;
    _room._courier->_say(Json{{"t", "kick"}, {"to", stelvane::toStd(person)}});
    std::erase_if(_room._presence->_people, [&](const HangoutPerson &p) { return p.id == person; });
    Q_EMIT _room.changed();
    return true;
}

QCoro::Task<bool> HangoutModeration::muteForAll(QString person, bool on) {
    if (!canMuteForAll(person))
        co_return false;
    // Someone who may mute but not sign a roster sends a plain message; receivers check it in
    // _heardMute() and keep it in _mutedHere.
    if (!canManage()) {
        _room._courier->_say(Json{{"t", "mute"}, {"who", stelvane::toStd(person)}, {"on", on}});
        _applyMute(person, on);
        co_return true;
    }
    // A mute made by message is not in the roster, so it is lifted by message. Only if the roster
    // lists the person too does the method go on to publish.
    if (!on && _mutedHere.contains(person)) {
        _room._courier->_say(Json{{"t", "mute"}, {"who", stelvane::toStd(person)}, {"on", false}});
        _applyMute(person, false);
        if (!_roster.muted.count(person))
            co_return true;
    }
    auto muted = _roster.muted;
    if (on)
        muted.insert(person);
    else
        muted.erase(person);
    Roster::Changes c;
    c.muted = std::move(muted);
    auto t = publish(_roster.next(c));
    co_return co_await std::move(t);
}

void HangoutModeration::_applyMute(const QString &person, bool on) {
    if (on)
        _mutedHere.insert(person);
    else
        _mutedHere.remove(person);
    QPointer<HangoutRoom> self(&_room);
    // The roster is unchanged, but the hook is called because mutedForAll() may now answer
    // differently.
    if (_room.hooks.onRoster)
        _room.hooks.onRoster(_roster);
    if (self)
        Q_EMIT _room.changed();
}

void HangoutModeration::_heardMute(const QString &from, const Json &m) {
    const QString who = textForm(m, "who");
    if (!(_roster.can(from, Perm::muteOthers) && _roster.outranks(from, who)) && !_room._blendMod(from, who))
        return;
    auto on = m.find("on");
    _applyMute(who, on != m.end() && on->is_boolean() && on->get<bool>());
}

// The roster does not carry these mutes, so a newcomer could not learn of them from it. Only
// people the user outranks are named, as _heardMute() at the other end asks for that rank.
void HangoutModeration::_tellMutes(const QString &newcomer) {
    if (!can(Perm::muteOthers))
        return;
    for (const QString &person : std::as_const(_mutedHere))
        if (_roster.outranks(_room.me(), person))
            _room._courier->_say(
                Json{{"t", "mute"}, {"to", stelvane::toStd(newcomer)}, {"who", stelvane::toStd(person)}, {"on", true}});
}

QCoro::Task<bool> HangoutModeration::grantAdminAs(std::shared_ptr<stelvane::crypto::NetSigner> ownerSigner,
                                                  QString person) {
    // True here means there is nothing to do: no signer, a signer that is not the owner's, or a
    // person who already manages.
    if (!ownerSigner || NetCrypto::idOf(ownerSigner->publicKey()) != _roster.ownerId() || _roster.canManage(person))
        co_return true;
    if (!_room._isOpen || _room._lost)
        co_return false;
    QPointer<HangoutRoom> self(&_room);
    auto signing = grantSigned(ownerSigner, _room._channel.ownerKey, person);
    const QString grant = co_await std::move(signing);
    if (!self)
        co_return false;
    // Read after the wait, so a roster taken meanwhile is built upon and not undone.
    auto grants = _roster.adminGrants;
    grants[person] = grant;
    auto assigned = _roster.assigned;
    assigned[person] = QStringLiteral("admin");
    Roster::Changes c;
    c.adminGrants = std::move(grants);
    c.assigned = std::move(assigned);
    // publish() signs with the room's signer, but this roster needs the owner's, so its steps are
    // done here: sign, test, take, send.
    auto resigning = _roster.next(c).signedBy(ownerSigner->id(), ownerSigner->publicKey(),
                                              [ownerSigner](QByteArray b) { return ownerSigner->sign(std::move(b)); });
    const Roster next = co_await std::move(resigning);
    if (!self || !next.trustedFor(_room._channel.ownerKey))
        co_return false;
    _take(next);
    _room._courier->_say(Json{{"t", "roster"}, {"r", next.toJson()}}, true);
    co_return true;
}

QCoro::Task<void> HangoutModeration::setReadOnly(std::optional<ReadOnlyRoom> grant) {
    if (grant == _readOnly)
        co_return;
    const QString before = _room.hubRoom();
    _readOnly = std::move(grant);
    const bool moved = _room.hubRoom() != before;
    QPointer<HangoutRoom> self(&_room);
    if (_room._isOpen) {
        // A different hub room needs a close and a reopen, and the room may end during either
        // wait. With the same hub room, the route only gets the new grants.
        if (moved) {
            auto c = _room.close();
            co_await std::move(c);
            if (!self)
                co_return;
            auto o = _room.open();
            co_await std::move(o);
            if (!self)
                co_return;
        } else if (_readOnly && _room._route) {
            _room._route->anchor(_readOnly->room, _readOnly->grantsJson());
        }
    }
    Q_EMIT _room.changed();
}

} // namespace quorvel
