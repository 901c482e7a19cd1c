// The circles service: a circle's owner moving to new keys, and members'
// moves carried to their new ids (the records are the parts').

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle_owner_moves.h"
#include "quorvel_messaging/net/account_moves.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;

bool Circles::ownerContested(const QString &seed) const { return _ownerMoves->contested(seed); }

std::map<QString, bool> Circles::rivalOwners(const QString &seed) const { return _ownerMoves->rivals(seed); }

bool Circles::chooseOwner(const QString &seed, const QString &ownerKey) {
    const Circle *found = bySeed(seed);
    if (!found)
        return false;
    auto choice = _ownerMoves->choose(*found, ownerKey);
    if (!choice.made)
        return false;
    if (!choice.taken) {
        Q_EMIT changed();
        return true;
    }
    put(*choice.taken);
    auto f = foldMoves();
    Q_UNUSED(f);
    return true;
}

QCoro::Task<int> Circles::foldMoves() { return _fold->fold(); }

void Circles::movesNoticed(const std::vector<MemberMoveFold::Noted> &noted) {
    for (const MemberMoveFold::Noted &n : noted)
        _names->carry(n.seed, n.old, n.now);
    _names->save();
    for (const MemberMoveFold::Noted &n : noted)
        takeWas(n.old, n.now);
}

QCoro::Task<bool> Circles::carryMove(QString seed, QString old, QString now) {
    QPointer<Circles> self(this);
    const Circle *c = bySeed(seed);
    if (!c)
        co_return true;
    if (old == c->manifest.ownerId())
        co_return false;
    auto s = signer();
    if (!s || !c->manifest.isSigned() || !c->manifest.mayRemove(s->id(), old))
        co_return true;
    const Circle held = *c;
    const bool wasAdmin = held.manifest.granted(old);
    QStringList signing, movable;
    for (const CircleRole &r : held.manifest.rolesOf(old)) {
        if (r.signs())
            signing << r.id;
        else if (held.manifest.permsOf(s->id()).has(CirclePerm::roles) && held.manifest.mayManageRole(s->id(), r.id))
            movable << r.id;
    }
    const auto assigned = held.manifest.roleAssignments();
    if (!movable.isEmpty() && !assigned.count(now)) {
        auto t = publish(held, [old, now, movable](const CircleManifest &m) {
            auto a = m.roleAssignments();
            a.erase(old);
            a[now] = movable;
            return m.next({.extra = m.withRoles({.assignments = a})});
        });
        co_await std::move(t);
        if (!self)
            co_return false;
    }
    if (const Circle *cur = bySeed(seed); cur && !cur->manifest.removed().contains(old)) {
        auto t = removeMember(*cur, old);
        if (!co_await std::move(t))
            co_return false;
        if (!self)
            co_return false;
    }
    const Circle *cur = bySeed(seed);
    if ((wasAdmin || !signing.isEmpty()) && cur && s->id() == cur->manifest.ownerId() && !cur->manifest.granted(now)) {
        const CircleAdminAsk ask{seed, old, now, signing};
        if (std::find(_adminAsks.begin(), _adminAsks.end(), ask) == _adminAsks.end()) {
            _adminAsks.push_back(ask);
            saveAdminAsks();
            Q_EMIT changed();
        }
    }
    co_return true;
}

} // namespace quorvel
