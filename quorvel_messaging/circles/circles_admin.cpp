// The circles service: making circles and changing them.

#include "quorvel_messaging/circles/circles.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/automod/automod_rules.h"
#include "quorvel_messaging/circles/blends.h"
#include "quorvel_messaging/circles/circle_keys.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/circles/invite_word.h"
#include "quorvel_messaging/circles/role_name.h"
#include "quorvel_messaging/invites/invite_relay.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toStd;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetSigner;

std::optional<QString> Circles::capName(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    // The cut can end just after a space, so the shortened text is trimmed a second time.
    return t.size() <= mostName ? t : t.left(mostName).trimmed();
}

// Signs a first manifest, adds the circle to the list, and only then waits for its room. Without a
// signer, or when the service goes away during signing, nothing is added and the result is empty.
QCoro::Task<std::optional<Circle>> Circles::make(Make what) {
    QPointer<Circles> self(this);
    auto s = signer();
    if (!s)
        co_return std::nullopt;
    if (_setup.capture)
        _setup.capture(QStringLiteral("circle_created"),
                       Json{{"spaces", what.spaces ? int(what.spaces->size()) : 0}});
    const QString owner = NetCrypto::hex(s->publicKey());
    const QString seed = NetCrypto::hex(NetCrypto::randomBytes(32));
    QString name = capName(what.name).value_or(QString());
    if (name.isEmpty())
        name = QStringLiteral("Circle");
    const QString hue = what.hue && isCircleHue(*what.hue) ? *what.hue : Circle::hueOfSeed(seed);
    std::optional<QString> picture = what.picture;
    // An oversized picture is left out and the circle is still made, whereas edit refuses the
    // whole change.
    if (picture && picture->size() > 24000)
        picture.reset();
    std::vector<CircleSpace> spaces;
    // A list that is set but empty is kept as it is; the two default spaces come only when no list
    // was given.
    if (what.spaces) {
        spaces = *what.spaces;
    } else {
        spaces.push_back(CircleSpace::make(QStringLiteral("General"), 0, SpaceKind(SpaceKind::Text)));
        spaces.push_back(CircleSpace::make(QStringLiteral("Lounge"), 1, SpaceKind(SpaceKind::Voice)));
    }
    CircleManifest m = CircleManifest::make({.name = name, .owner = owner, .version = 1, .hue = hue,
                                             .icon = what.icon, .picture = picture, .spaces = spaces});
    auto signFn = [s](QByteArray b) { return s->sign(std::move(b)); };
    auto t = m.signedBy(s->id(), s->publicKey(), signFn);
    const CircleManifest signedM = co_await std::move(t);
    if (!self)
        co_return std::nullopt;
    Circle c;
    c.seed = seed;
    c.owner = owner;
    c.manifest = signedM;
    c.mine = true;
    _circles.push_back(c);
    _joins->joinedNow(seed);
    changedPass();
    toPhone(Json{{"op", "circle"}, {"c", c.toJson()}});
    // The first manifest is said in the room once it is joined: within the
    // half minute the form waits, or later, however long the relay takes.
    if (QPointer<CircleRoom> room = roomOf(seed)) {
        auto j = room->joinedWithin(30000);
        const bool joined = co_await std::move(j);
        // The circle may have been left or its room replaced during the wait, so the room must
        // still be the one held for this seed.
        if (self && room && roomOf(seed) == room.data()) {
            if (!joined) {
                // The task runs on by itself after its handle is dropped, so make returns without
                // waiting for the join.
                auto later = sayOnceJoined(room, seed);
                Q_UNUSED(later);
            } else if (const Circle *held = bySeed(seed)) {
                // The held manifest is said, not the first one, as an edit may have replaced it
                // during the wait.
                room->say(held->manifest);
            }
        }
    }
    co_return c;
}

// Waits with no time limit, then checks again as make does: if the service, room or circle went
// away meanwhile, nothing is said.
QCoro::Task<void> Circles::sayOnceJoined(QPointer<CircleRoom> room, QString seed) {
    QPointer<Circles> self(this);
    if (!room)
        co_return;
    auto j = room->joinedWithin(std::nullopt);
    const bool joined = co_await std::move(j);
    if (self && room && joined && roomOf(seed) == room.data())
        if (const Circle *held = bySeed(seed))
            room->say(held->manifest);
}

// Refuses a bad hue or an oversized image before anything is published. A blank name is no error:
// it becomes an unset one, so the other changes still go through.
QCoro::Task<bool> Circles::edit(Circle circle, Edit what) {
    if (what.hue && !isCircleHue(*what.hue))
        co_return false;
    if ((what.picture && what.picture->size() > 24000) || (what.banner && what.banner->size() > 26000))
        co_return false;
    std::optional<QString> name = capName(what.name);
    if (name && name->isEmpty())
        name.reset();
    auto t = publish(circle, [what, name](const CircleManifest &m) {
        Json extra = m.extra;
        // The old banner's file entry goes with it, or a new banner without a file would keep the
        // file of the one before. A new banner given together with clearBanner still wins, as it
        // is written after the erase.
        if (what.clearBanner || what.banner) {
            extra.erase("bn");
            extra.erase("bf");
        }
        if (what.clearPicture || what.picture)
            extra.erase("pf");
        if (what.banner) {
            extra["bn"] = toStd(*what.banner);
            if (what.bannerFile)
                extra["bf"] = *what.bannerFile;
        }
        // When clearPicture is set too, no file entry is written. The mark ties the entry to the
        // picture it came with.
        if (what.picture && what.pictureFile && !what.clearPicture) {
            Json pf = *what.pictureFile;
            pf["of"] = toStd(CircleManifest::pictureMark(*what.picture));
            extra["pf"] = pf;
        }
        return m.next({.name = name, .hue = what.hue, .icon = what.icon, .picture = what.picture,
                       .clearPicture = what.clearPicture, .extra = extra});
    });
    co_return co_await std::move(t);
}

bool Circles::mayManageRole(const Circle &circle, const QString &roleId) const {
    const QString m = me();
    return !m.isEmpty() && heldManifest(circle).mayManageRole(m, roleId);
}

// A role with a known id is replaced in place, so its position stays; a new one goes to the end.
QCoro::Task<bool> Circles::saveRole(Circle circle, CircleRole role) {
    // The held circle goes before the caller's, which may be older. It is copied, since the list
    // can change while this waits.
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    const QString m = me();
    // A name every device would drop is refused, or the role would vanish.
    const qsizetype length = role.name.trimmed().size();
    if (!can(cur, CirclePerm::roles) || length == 0 || length > RoleName::most || !mayManageRole(cur, role.id))
        co_return false;
    role.name = role.name.trimmed();
    auto roles = cur.manifest.roles();
    const CircleRole *existing = nullptr;
    for (const CircleRole &r : roles)
        if (r.id == role.id)
            existing = &r;
    // Only the owner may turn a role into a signing one: its holders then need a grant, and
    // grantAdmin works only with the owner's signer.
    if (m != cur.manifest.ownerId() && role.signs() && !(existing && existing->signs()))
        co_return false;
    bool replaced = false;
    for (CircleRole &r : roles)
        if (r.id == role.id) {
            r = role;
            replaced = true;
        }
    if (!replaced)
        roles.push_back(role);
    // Checked after the role is put in: with 30 roles an edit stays at 30 and passes, while a new
    // one makes 31 and is refused.
    if (roles.size() > 30)
        co_return false;
    QStringList holders;
    for (const auto &[id, list] : cur.manifest.roleAssignments())
        if (list.contains(role.id))
            holders << id;
    auto t = publish(cur, [roles](const CircleManifest &man) {
        return man.next({.extra = man.withRoles({.roles = roles})});
    });
    const bool ok = co_await std::move(t);
    if (ok) {
        auto g = grantsFor(cur, holders);
        co_await std::move(g);
    }
    co_return ok;
}

// The role list, the assignments and the space overrides change in one publish, not in separate
// steps that could fail halfway.
QCoro::Task<bool> Circles::deleteRole(Circle circle, QString roleId) {
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    if (!can(cur, CirclePerm::roles) || !mayManageRole(cur, roleId))
        co_return false;
    QStringList holders;
    for (const auto &[id, list] : cur.manifest.roleAssignments())
        if (list.contains(roleId))
            holders << id;
    auto t = publish(cur, [roleId](const CircleManifest &man) {
        std::vector<CircleRole> roles;
        for (const CircleRole &r : man.roles())
            if (r.id != roleId)
                roles.push_back(r);
        auto assignments = man.roleAssignments();
        for (auto &[id, list] : assignments)
            list.removeAll(roleId);
        Json extra = man.withRoles({.roles = roles, .assignments = assignments});
        bool named = false;
        for (const auto &[space, inner] : man.overrides())
            named = named || inner.count(roleId);
        if (named) {
            // The overrides are written on a copy that already carries the new role data. Called
            // on man itself, withOverrides would start from the extra that still has the role.
            CircleManifest tmp = man;
            tmp.extra = extra;
            extra = tmp.withOverrides(man.overrides(), roles);
        }
        return man.next({.extra = extra});
    });
    const bool ok = co_await std::move(t);
    if (ok) {
        auto g = grantsFor(cur, holders);
        co_await std::move(g);
    }
    co_return ok;
}

// Sets the account's full role list: a role missing from roleIds is taken away. The owner's own
// roles can't be set.
QCoro::Task<bool> Circles::setRolesOf(Circle circle, QString account, QStringList roleIds) {
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    const CircleManifest &man = cur.manifest;
    if (!can(cur, CirclePerm::roles) || account == man.ownerId())
        co_return false;
    QStringList next;
    bool newSigns = false;
    // Follows the manifest's order and ignores unknown ids: with roles a, b, c and the request c,
    // x, a, the result is a, c.
    for (const CircleRole &r : man.roles())
        if (roleIds.contains(r.id)) {
            next << r.id;
            newSigns = newSigns || r.signs();
        }
    QStringList old;
    bool oldSigns = false;
    for (const CircleRole &r : man.rolesOf(account)) {
        old << r.id;
        oldSigns = oldSigns || r.signs();
    }
    // Only the difference needs the right to manage a role. Going from a, b to a, c checks c here
    // and b below; a stays as it is and isn't checked.
    for (const QString &id : next)
        if (!old.contains(id) && !mayManageRole(cur, id))
            co_return false;
    for (const QString &id : old)
        if (!next.contains(id) && !mayManageRole(cur, id))
            co_return false;
    // When the account starts or stops signing, its grant must change too, and grantsFor does that
    // only for the owner.
    if (me() != man.ownerId() && newSigns != oldSigns)
        co_return false;
    auto t = publish(cur, [account, next](const CircleManifest &m) {
        auto a = m.roleAssignments();
        if (next.isEmpty())
            a.erase(account);
        else
            a[account] = next;
        return m.next({.extra = m.withRoles({.assignments = a})});
    });
    const bool ok = co_await std::move(t);
    if (ok) {
        auto g = grantsFor(cur, {account});
        co_await std::move(g);
    }
    co_return ok;
}

// The index counts in the list without the moved role. Moving a to 2 in a, b, c first leaves b, c
// and then gives b, c, a; an index of 9 is clamped to the same place. The right to do it is
// checked in orderRoles.
QCoro::Task<bool> Circles::moveRole(Circle circle, QString roleId, int index) {
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    QStringList ids;
    for (const CircleRole &r : cur.manifest.roles())
        ids << r.id;
    if (!ids.contains(roleId))
        co_return false;
    ids.removeAll(roleId);
    ids.insert(std::clamp<qsizetype>(index, 0, ids.size()), roleId);
    auto t = orderRoles(cur, ids);
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::orderRoles(Circle circle, QStringList ids) {
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    const QString m = me();
    if (m.isEmpty() || !cur.manifest.mayOrder(m, ids))
        co_return false;
    const auto roles = cur.manifest.roles();
    QStringList now;
    for (const CircleRole &r : roles)
        now << r.id;
    if (now == ids)
        co_return true;
    std::vector<CircleRole> ordered;
    for (const QString &id : ids)
        for (const CircleRole &r : roles)
            if (r.id == id)
                ordered.push_back(r);
    auto t = publish(cur, [ordered](const CircleManifest &man) {
        return man.next({.extra = man.withRoles({.roles = ordered})});
    });
    co_return co_await std::move(t);
}

QCoro::Task<bool> Circles::setEveryone(Circle circle, CirclePerms perms) {
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    if (!can(cur, CirclePerm::roles))
        co_return false;
    // Admin permissions are taken out without an error, and the rest is still saved.
    const CirclePerms set = perms.without(CirclePerms::admin());
    auto t = publish(cur, [set](const CircleManifest &m) { return m.next({.extra = m.withRoles({.everyone = set})}); });
    co_return co_await std::move(t);
}

// Changes one permission of one role key in one space. A permission that doesn't apply to the
// space's kind is refused.
QCoro::Task<bool> Circles::setOverride(Circle circle, QString spaceId, QString roleKey, CirclePerm perm,
                                       PermOverride state) {
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    const CircleSpace *space = cur.space(spaceId);
    if (!space || !can(cur, CirclePerm::spaces) || !CirclePerms::inSpace(space->kind).has(perm))
        co_return false;
    // The key @ is no role id, so it skips the lookup and the role check; the right over spaces is
    // enough.
    if (roleKey != u"@") {
        bool found = false;
        for (const CircleRole &r : cur.manifest.roles())
            found = found || r.id == roleKey;
        if (!found || !mayManageRole(cur, roleKey))
            co_return false;
    }
    if (cur.manifest.overrideOf(spaceId, roleKey).of(perm) == state)
        co_return true;
    auto t = publish(cur, [spaceId, roleKey, perm, state](const CircleManifest &m) {
        auto all = m.overrides();
        all[spaceId][roleKey] = m.overrideOf(spaceId, roleKey).withState(perm, state);
        return m.next({.extra = m.withOverrides(all)});
    });
    co_return co_await std::move(t);
}

// Drops a role key's overrides in one space at once. Nothing to drop counts as success and
// publishes nothing.
QCoro::Task<bool> Circles::clearOverrides(Circle circle, QString spaceId, QString roleKey) {
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    if (!cur.space(spaceId) || !can(cur, CirclePerm::spaces))
        co_return false;
    if (roleKey != u"@" && !mayManageRole(cur, roleKey))
        co_return false;
    if (cur.manifest.overrideOf(spaceId, roleKey).isEmpty())
        co_return true;
    auto t = publish(cur, [spaceId, roleKey](const CircleManifest &m) {
        auto all = m.overrides();
        all[spaceId].erase(roleKey);
        return m.next({.extra = m.withOverrides(all)});
    });
    co_return co_await std::move(t);
}

// Makes the signed grants follow the roles: an account with a signing role and no grant gets one,
// an account with a grant and no signing role loses it, and a match is skipped. For anyone but the
// owner it ends without a change.
QCoro::Task<void> Circles::grantsFor(Circle circle, QStringList accounts) {
    QPointer<Circles> self(this);
    for (const QString &id : accounts) {
        if (!self)
            co_return;
        // Looked up again in each round, as the grant before may have published a new manifest.
        const Circle *cur = bySeed(circle.seed);
        const Circle c = cur ? *cur : circle;
        if (me() != c.manifest.ownerId())
            co_return;
        bool signs = false;
        for (const CircleRole &r : c.manifest.rolesOf(id))
            signs = signs || r.signs();
        const bool has = c.manifest.granted(id);
        if (signs != has) {
            auto t = grantAdmin(c, id, signs);
            co_await std::move(t);
        }
    }
}

// Needs the owner's signer, either the one passed in or the service's own; with another it returns
// false before signing anything.
QCoro::Task<bool> Circles::grantAdmin(Circle circle, QString account, bool on, std::shared_ptr<NetSigner> as) {
    QPointer<Circles> self(this);
    auto s = as ? as : signer();
    if (!s || s->id() != circle.manifest.ownerId())
        co_return false;
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    auto grants = cur.manifest.adminGrants;
    if (on) {
        // This signature covers the owner and the one account; the later one covers the whole set
        // with its version.
        auto t = s->sign(CircleManifest::grantMessage(cur.owner, account));
        const QByteArray sig = co_await std::move(t);
        if (!self)
            co_return false;
        grants[account] = NetCrypto::hex(sig);
    } else {
        grants.erase(account);
    }
    // The version is part of the signed message, so the manifest must carry this same number and
    // set. From version 4, the new set is signed and published as 5.
    const qint64 gv = cur.manifest.grantsVersion + 1;
    auto t = s->sign(CircleManifest::grantsMessage(cur.owner, gv, grants));
    const QByteArray gs = co_await std::move(t);
    if (!self)
        co_return false;
    const QString gsHex = NetCrypto::hex(gs);
    auto p = publish(cur, [grants, gv, gsHex](const CircleManifest &m) {
        return m.next({.adminGrants = grants, .grantsVersion = gv, .grantsSig = gsHex, .restart = true});
    }, s);
    const bool ok = co_await std::move(p);
    if (!self)
        co_return ok;
    // If the account that lost its grant made the newest key, the key is changed too. A key by
    // someone else stays.
    if (ok && !on && _keys)
        if (auto newest = _keys->newest(circle.seed); newest && newest->by == account) {
            auto r = rotateQuietly(circle.seed);
            co_await std::move(r);
        }
    co_return ok;
}

// The order matters: a grant is withdrawn first, then the kick is published with its time, and
// only after that are the keys changed. A failed publish leaves the circle's key and the blends
// alone.
QCoro::Task<bool> Circles::kickMember(Circle circle, QString account) {
    QPointer<Circles> self(this);
    const QString m = me();
    if (m.isEmpty())
        co_return false;
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    if (!cur.manifest.mayRemove(m, account))
        co_return false;
    // If the grant can't be withdrawn, the kick stops here. As grantAdmin needs the owner's
    // signer, only the owner gets past this for an account with a grant.
    if (cur.manifest.granted(account)) {
        auto g = grantAdmin(cur, account, false);
        if (!co_await std::move(g))
            co_return false;
    }
    if (!self)
        co_return false;
    const qint64 at = now();
    auto t = publish(cur, [account, at](const CircleManifest &man) {
        return man.next({.extra = man.withKicked(account, at)});
    });
    const bool ok = co_await std::move(t);
    if (ok && self) {
        auto r = rotateQuietly(cur.seed);
        co_await std::move(r);
    }
    if (ok && self && bySeed(cur.seed)) {
        auto b = blends()->renewKeys(*bySeed(cur.seed));
        co_await std::move(b);
    }
    co_return ok;
}

// With back set, it asks for canSign instead of mayRemove and leaves grants and keys alone.
// Without it, the steps are those of kickMember, but no time is passed to the manifest.
QCoro::Task<bool> Circles::removeMember(Circle circle, QString account, bool back) {
    QPointer<Circles> self(this);
    const QString m = me();
    if (m.isEmpty())
        co_return false;
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    if (back ? !cur.manifest.canSign(m) : !cur.manifest.mayRemove(m, account))
        co_return false;
    if (!back && cur.manifest.granted(account)) {
        auto g = grantAdmin(cur, account, false);
        if (!co_await std::move(g))
            co_return false;
    }
    if (!self)
        co_return false;
    auto t = publish(cur, [account, back](const CircleManifest &man) {
        return man.next({.extra = man.withRemoved(account, back)});
    });
    const bool ok = co_await std::move(t);
    if (ok && !back && self) {
        auto r = rotateQuietly(cur.seed);
        co_await std::move(r);
    }
    if (ok && !back && self && bySeed(cur.seed)) {
        auto b = blends()->renewKeys(*bySeed(cur.seed));
        co_await std::move(b);
    }
    co_return ok;
}

// Only the owner gets the asks, as only they can sign a grant; for others, or a circle no longer
// held, the list is empty.
std::vector<CircleAdminAsk> Circles::adminAsksIn(const Circle &circle) const {
    const Circle *cur = bySeed(circle.seed);
    if (!cur || me() != cur->manifest.ownerId())
        return {};
    return _adminAsks->in(circle.seed);
}

void Circles::dismissAdminAsk(const CircleAdminAsk &ask) {
    _adminAsks->drop(ask);
    Q_EMIT changed();
}

// The name seen for the new account comes first. When it is missing or blank, the old account's
// name is used.
QString Circles::adminAskName(const CircleAdminAsk &ask) const {
    const Circle *c = bySeed(ask.seed);
    if (!c)
        return {};
    const auto seen = seenIn(*c);
    if (auto it = seen.find(ask.newId); it != seen.end() && !it->second.isEmpty())
        return it->second;
    if (auto it = seen.find(ask.oldId); it != seen.end())
        return it->second;
    return {};
}

// Gives the new account those asked roles that still exist, or goes straight to grantAdmin when
// none is left.
QCoro::Task<bool> Circles::giveAdminRole(CircleAdminAsk ask) {
    const Circle *c = bySeed(ask.seed);
    if (!c || me() != c->manifest.ownerId())
        co_return false;
    const Circle circle = *c;
    QStringList give;
    for (const CircleRole &r : circle.manifest.roles())
        if (ask.roles.contains(r.id))
            give << r.id;
    bool ok = false;
    if (!give.isEmpty()) {
        // setRolesOf replaces the full list, so roles held already must be included. An account
        // with x that asks for a and b, where b was deleted, is set to x and a.
        QStringList ids;
        for (const CircleRole &r : circle.manifest.rolesOf(ask.newId))
            ids << r.id;
        for (const QString &g : give)
            if (!ids.contains(g))
                ids << g;
        auto t = setRolesOf(circle, ask.newId, ids);
        ok = co_await std::move(t);
    } else {
        auto t = grantAdmin(circle, ask.newId);
        ok = co_await std::move(t);
    }
    // The roles given may not be signing ones, and then setRolesOf brought no grant, so it is
    // asked for here.
    if (ok)
        if (const Circle *now = bySeed(ask.seed); now && !now->manifest.granted(ask.newId)) {
            auto t = grantAdmin(*now, ask.newId);
            co_await std::move(t);
        }
    // After a failure the ask stays in the list and can be answered again.
    if (ok) {
        _adminAsks->drop(ask);
        Q_EMIT changed();
    }
    co_return ok;
}

namespace {

// A directory request on the relay link of the given network; without one
// the relay is out of reach.
QCoro::Task<Json> askRelayOf(QPointer<Net> net, Json request) {
    auto t = invite_relay::askHub(net ? qobject_cast<HubCarrier *>(net->hub()) : nullptr, std::move(request));
    co_return co_await std::move(t);
}

} // namespace

std::function<QCoro::Task<Json>(Json)> Circles::directory() const {
    if (askDirectory)
        return askDirectory;
    QPointer<Net> net(_setup.net);
    // The lambda isn't a coroutine itself: it passes net on by value, so the running request
    // doesn't depend on the lambda staying alive.
    return [net](Json request) { return askRelayOf(net, std::move(request)); };
}

// Claims the new word, publishes it, and drops the old one last, so a failed step doesn't cost the
// circle the word it has. Going from a to b, a failed publish drops b and a good one drops a. An
// unset word claims nothing and only takes the old one away.
QCoro::Task<bool> Circles::setInviteWord(Circle circle, std::optional<QString> word) {
    QPointer<Circles> self(this);
    const Circle cur = bySeed(circle.seed) ? *bySeed(circle.seed) : circle;
    if (!can(cur, CirclePerm::circle))
        throw stelvane::UserError(QStringLiteral("Your role in %1 can't change it.").arg(cur.manifest.name));
    const InviteWords::Ask ask = directory();
    const std::optional<QString> old = cur.manifest.inviteWord();
    if (word) {
        auto t = InviteWords::claim(ask, *word, linkOf(cur));
        co_await std::move(t);
        if (!self)
            co_return false;
    }
    auto p = publish(cur, [word](const CircleManifest &m) {
        Json extra = m.extra;
        extra.erase("iw");
        if (word)
            extra["iw"] = toStd(*word);
        return m.next({.extra = extra});
    });
    const bool ok = co_await std::move(p);
    if (!self)
        co_return ok;
    if (!ok) {
        // The circle keeps its word: the new claim is taken back.
        if (word && word != old) {
            // Reached only for a word that differs from the old one, which the circle still uses.
            try {
                auto d = InviteWords::drop(ask, *word);
                co_await std::move(d);
            } catch (const std::exception &e) {
                stelvane::devLog(u"circles", QStringLiteral("new invite word not dropped: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        throw stelvane::UserError(QStringLiteral("The circle couldn't be changed."));
    }
    if (old && old != word) {
        // The circle has changed by now, so a failed drop is only logged and the call still
        // succeeds.
        try {
            auto d = InviteWords::drop(ask, *old);
            co_await std::move(d);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("old invite word not dropped: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    co_return true;
}

} // namespace quorvel
