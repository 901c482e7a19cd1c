/*
 * Looks through the circles for members whose account has moved and carries each from the old id
 * to the new: roles first, then removal of the old id, then a request for the owner to restore
 * admin rights. fold lets one pass run at a time, foldNow collects the moves and carry does one of
 * them. Finished ones are kept in _done as "seed|old id" and stored, so restore has to run before
 * the first fold or they are tried again. Most steps suspend, hence the repeated checks that the
 * object and the circle still exist.
 */
#include "quorvel_messaging/circles/member_move_fold.h"

#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_admin_asks.h"
#include "quorvel_messaging/net/account_moves.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

MemberMoveFold::MemberMoveFold(Setup setup, QObject *parent) : QObject(parent), _setup(std::move(setup)) {}

void MemberMoveFold::restore(const Json &done) {
    for (const Json &e : done)
        if (e.is_string())
            _done << toQString(e.get<std::string>());
}

void MemberMoveFold::listen() {
    Moves *book = _setup.moves();
    // Calling again with the same book changes nothing, so the signal is never connected twice. A
    // null book just ends the following.
    if (_followed == book)
        return;
    if (_followed)
        disconnect(_followed, nullptr, this, nullptr);
    _followed = book;
    if (_followed)
        connect(_followed, &Moves::changedNow, this, [this] {
            // The task starts at once and runs on after the handle is dropped.
            auto t = fold();
            Q_UNUSED(t);
        });
}

QCoro::Task<int> MemberMoveFold::fold() {
    if (_folding) {
        // Any number of calls during a pass lead to a single further one: three calls each return
        // 0 at once, and the running fold loops once more.
        _again = true;
        co_return 0;
    }
    QPointer<MemberMoveFold> self(this);
    _folding = true;
    int total = 0;
    do {
        // Cleared before the pass, so that a request arriving during it is not lost.
        _again = false;
        try {
            auto t = foldNow();
            total += co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("member moves not carried: %1").arg(QString::fromUtf8(e.what())));
        }
    } while (self && _again);
    if (self)
        _folding = false;
    co_return total;
}

QCoro::Task<int> MemberMoveFold::foldNow() {
    QPointer<MemberMoveFold> self(this);
    Moves *book = _setup.moves();
    if (!book)
        co_return 0;
    // The moves are collected in full before any is carried, because carrying suspends and the
    // list of circles may change meanwhile.
    std::vector<Noted> noted;
    for (const Circle &c : _setup.circles())
        for (const QString &id : _setup.knownIn(c)) {
            if (book->claims(id).empty() || book->contested(id) || _done.contains(c.seed + u'|' + id))
                continue;
            const auto now = book->current(id);
            if (!now || *now == id)
                continue;
            noted.push_back({*now, id, c.seed});
        }
    if (noted.empty())
        co_return 0;
    _setup.noticed(noted);
    int count = 0;
    for (const Noted &n : noted) {
        auto t = carry(n.seed, n.old, n.now);
        const bool ok = co_await std::move(t);
        if (!self)
            co_return count;
        // A false leaves the move out of _done, so a later fold tries it again.
        if (ok) {
            _done << n.seed + u'|' + n.old;
            ++count;
        }
    }
    if (count > 0) {
        // The stored value is the full list, not only what this pass added.
        Json j = Json::array();
        for (const QString &d : _done)
            j.push_back(toStd(d));
        _setup.store(QStringLiteral("circles_moves_done"), j, true);
    }
    _setup.changed();
    co_return count;
}

// True means there is nothing further to do here, not that the member was moved: it is also the
// answer when the circle is gone or this signer may not remove the old id. False asks for another
// try.
QCoro::Task<bool> MemberMoveFold::carry(QString seed, QString old, QString now) {
    QPointer<MemberMoveFold> self(this);
    const Circle *c = _setup.bySeed(seed);
    if (!c)
        co_return true;
    if (old == c->manifest.ownerId())
        co_return false;
    auto s = _setup.signer();
    if (!s || !c->manifest.isSigned() || !c->manifest.mayRemove(s->id(), old))
        co_return true;
    // Copied because c may not stay valid across the awaits, and because the old id's rights must
    // be read before the steps below take them away.
    const Circle held = *c;
    const bool wasAdmin = held.manifest.granted(old);
    QStringList signing, movable;
    // Signing roles are set aside for the owner's request. Others move only if this signer may
    // manage them; a role it may not manage lands in neither list.
    for (const CircleRole &r : held.manifest.rolesOf(old)) {
        if (r.signs())
            signing << r.id;
        else if (held.manifest.permsOf(s->id()).has(CirclePerm::roles) && held.manifest.mayManageRole(s->id(), r.id))
            movable << r.id;
    }
    const auto assigned = held.manifest.roleAssignments();
    // A new id that already has assignments keeps them untouched.
    if (!movable.isEmpty() && !assigned.count(now)) {
        auto t = _setup.publish(held, [old, now, movable](const CircleManifest &m) {
            auto a = m.roleAssignments();
            a.erase(old);
            a[now] = movable;
            return m.next({.extra = m.withRoles({.assignments = a})});
        });
        co_await std::move(t);
        if (!self)
            co_return false;
    }
    // Looked up afresh after the publish. An old id already removed, perhaps by an earlier try
    // that stopped halfway, is not removed twice.
    if (const Circle *cur = _setup.bySeed(seed); cur && !cur->manifest.removed().contains(old)) {
        auto t = _setup.removeMember(*cur, old);
        if (!co_await std::move(t))
            co_return false;
        if (!self)
            co_return false;
    }
    const Circle *cur = _setup.bySeed(seed);
    // Only the owner's own device asks, and not when the new id already has a grant.
    if ((wasAdmin || !signing.isEmpty()) && cur && s->id() == cur->manifest.ownerId() && !cur->manifest.granted(now))
        _setup.askAdmin(CircleAdminAsk{seed, old, now, signing});
    co_return true;
}

} // namespace quorvel
