/*
 * Finds which circles on this device host or join a blended space, and edits that state by
 * publishing new circle manifests. Lookups walk the held circles; with no circles object they come
 * back empty. Edits funnel through setSpace or straight into publish, and most then await queued()
 * so that a sync follows the new manifest. Taking a joined circle out, or sweeping lapsed places,
 * publishes a rotated host along with the shorter list. The chosen speaking circle and the list of
 * offers are local state, saved with keep() and announced through told().
 */
#include "quorvel_messaging/circles/blends.h"

#include "quorvel_messaging/circles/circles.h"
#include "stelvane_base/clock.h"
#include "stelvane_crypto/net_crypto.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;
using stelvane::crypto::NetCrypto;

namespace {

qint64 blendNow() { return stelvane::Clock::instance().nowMs(); }

const CircleSpace *spaceWith(const Circle &c, const QString &seed) { return c.space(seed); }

} // namespace

CircleBlends::CircleBlends(Circles *circles, QObject *parent) : QObject(parent), _circles(circles) {
    // Every change of the circles is followed by one sync; a sync already
    // waiting to start covers it.
    if (circles)
        connect(circles, &Circles::changed, this, [this] {
            // A change raised while told() is emitting comes from this object's own news and must
            // not start another sync. Before loading is done there is no full state to sync from
            // either.
            if (_telling || _syncWaiting || !_loaded)
                return;
            _syncWaiting = true;
            // The task starts running at the call and goes on after its handle is dropped, so
            // nothing here waits for the sync.
            auto t = queued();
            Q_UNUSED(t);
        });
}

Circle CircleBlends::current(const Circle &circle) const {
    // Callers may hold a copy of a circle from before an await or an earlier edit. Looking it up
    // by seed gives the held state, and the given copy serves only when the circle is not held.
    const Circle *held = _circles ? _circles->bySeed(circle.seed) : nullptr;
    return held ? *held : circle;
}

bool CircleBlends::manages(const Circle &circle) const { return _circles && _circles->can(circle, CirclePerm::spaces); }

QStringList CircleBlends::modsOf(const CircleManifest &m) {
    QStringList out;
    if (!m.owner.isEmpty())
        out << m.ownerId();
    QStringList admins;
    for (const auto &[id, _] : m.adminGrants)
        if (m.granted(id))
            admins << id;
    // The owner, if there is one, comes first and the admins follow in sorted order, so the same
    // set of grants gives the same list. A grant counts only when granted() confirms it.
    admins.sort();
    return out + admins;
}

// ---- queries ----

std::optional<BlendHostFind> CircleBlends::hostOf(const QString &seed) const {
    // The first circle whose space carries host state wins; guestsOf, by contrast, gathers one
    // entry for each circle, as several circles on one device can be guests in the same blend.
    if (!_circles)
        return std::nullopt;
    for (const Circle &c : _circles->circles())
        if (const CircleSpace *s = spaceWith(c, seed))
            if (auto h = SpaceBlend::hostOf(*s))
                return BlendHostFind{c, *h, *s};
    return std::nullopt;
}

std::vector<BlendGuestFind> CircleBlends::guestsOf(const QString &seed) const {
    std::vector<BlendGuestFind> out;
    if (!_circles)
        return out;
    for (const Circle &c : _circles->circles())
        if (const CircleSpace *s = spaceWith(c, seed))
            if (auto g = SpaceBlend::guestOf(*s))
                out.push_back({c, *g, *s});
    return out;
}

QString CircleBlends::hostOwnerOf(const QString &seed) const {
    // The host's own manifest is preferred. A device with only guests relies on the owner key
    // stored when the invite was accepted, and an empty string means the space is no blend here.
    if (auto h = hostOf(seed))
        return h->circle.owner;
    const auto guests = guestsOf(seed);
    return guests.empty() ? QString() : guests.front().guest.ho;
}

std::vector<Circle> CircleBlends::circlesHere(const QString &seed) const {
    std::vector<Circle> out;
    if (auto h = hostOf(seed))
        out.push_back(h->circle);
    for (const BlendGuestFind &g : guestsOf(seed))
        out.push_back(g.circle);
    return out;
}

std::optional<Circle> CircleBlends::speaksFrom(const QString &seed) const {
    const auto here = circlesHere(seed);
    if (here.empty())
        return std::nullopt;
    // The remembered choice counts only while that circle is still part of the blend. Otherwise
    // the first one here speaks, which is the host if this device holds it, then guests in circle
    // order.
    if (auto it = _speakFrom.find(seed); it != _speakFrom.end())
        for (const Circle &c : here)
            if (c.seed == it->second)
                return c;
    return here.front();
}

VoiceChannel CircleBlends::channelAs(const VoiceChannel &channel) const {
    if (!channel.blended)
        return channel;
    const auto from = speaksFrom(channel.seed);
    const CircleSpace *s = from ? from->space(channel.seed) : nullptr;
    return s ? from->channelOf(*s) : channel;
}

std::vector<BlendMember> CircleBlends::membersOf(const QString &seed) const {
    // A roster, once held, outranks what can be worked out locally. Without one, a host device
    // builds the list from its manifest and joined places, while a guest knows just the host's
    // name and hue, so the list has one entry with no moderators.
    if (auto r = rosters.find(seed); r != rosters.end())
        return r->second.members;
    std::vector<BlendMember> out;
    if (auto h = hostOf(seed)) {
        const CircleManifest &m = h->circle.manifest;
        out.push_back({QStringLiteral("h"), m.name, m.hue, modsOf(m), 0});
        for (const BlendCircle &c : h->host.joined())
            out.push_back({blendIdOf(c.x), c.n.isEmpty() ? QStringLiteral("Circle") : c.n, c.h, c.m, c.j});
        return out;
    }
    const auto guests = guestsOf(seed);
    if (!guests.empty())
        out.push_back({QStringLiteral("h"), guests.front().guest.hn, guests.front().guest.hh, {}, 0});
    return out;
}

bool CircleBlends::outOf(const QString &seed) const {
    auto r = rosters.find(seed);
    const auto guests = guestsOf(seed);
    // Being out can be told only by a guest device that holds a roster. A single box for one of
    // its places is enough to still be in.
    if (r == rosters.end() || hostOf(seed) || guests.empty())
        return false;
    for (const BlendGuestFind &g : guests)
        if (r->second.boxes.count(g.guest.id()))
            return false;
    // A roster older than the newest key held proves nothing: with a roster at epoch 2 and a key
    // at epoch 3, the missing box is ignored and the answer is false.
    return r->second.epoch >= keys->newest(seed);
}

bool CircleBlends::blended(const QString &seed) const {
    if (!guestsOf(seed).empty())
        return true;
    // A host space counts as blended only once a place has joined; invites still waiting do not
    // make it so. A guest space counts at once.
    const auto h = hostOf(seed);
    return h && !h->host.joined().empty();
}

std::optional<BlendTag> CircleBlends::tagFor(const VoiceChannel &channel) const {
    const Circle *c = _circles ? _circles->circleOf(channel) : nullptr;
    const CircleSpace *s = c ? c->space(channel.seed) : nullptr;
    if (!s)
        return std::nullopt;
    // The host's id is the fixed "h" and a guest's is its place id. These are the ids that
    // membersOf gives its entries, which lets mayModerate match a tag to a circle.
    if (SpaceBlend::hostOf(*s))
        return BlendTag{QStringLiteral("h"), c->manifest.name, c->manifest.hue};
    if (auto g = SpaceBlend::guestOf(*s))
        return BlendTag{g->id(), c->manifest.name, c->manifest.hue};
    return std::nullopt;
}

bool CircleBlends::mayModerate(const VoiceChannel &channel, const QString &actor, const QString &target,
                               const std::optional<BlendTag> &targetTag) const {
    if (!channel.blended || actor.isEmpty() || !_circles)
        return false;
    const auto members = membersOf(channel.seed);
    if (members.empty())
        return false;
    // A person may be known under an older id, so both the id given and the one sameAs returns are
    // tried against each list of moderators.
    const QString actorNow = _circles->sameAs(actor);
    auto holds = [&](const QStringList &mods) { return mods.contains(actor) || mods.contains(actorNow); };
    const QString owner = hostOwnerOf(channel.seed);
    // The host's owner is settled before any moderator list is read: nobody but the owner may act
    // on the owner, whatever rights a list gives them.
    if (auto ownerBytes = hexBytes(owner); ownerBytes && !owner.isEmpty()) {
        const QString ownerId = NetCrypto::idOf(*ownerBytes);
        if (target == ownerId || _circles->sameAs(target) == ownerId)
            return actor == ownerId || actorNow == ownerId;
    }
    // Moderators in the first entry, the host's in a locally built list, may act on people from
    // every circle. Others reach only their own circle: a moderator listed for place A may act on
    // a target tagged A, but not on one tagged B, on one tagged "h" or on one without a tag.
    if (holds(members.front().m))
        return true;
    if (!targetTag || targetTag->id == u"h")
        return false;
    for (const BlendMember &m : members)
        if (m.i == targetTag->id)
            return holds(m.m);
    return false;
}

std::optional<BlendInvite> CircleBlends::inviteOf(const QString &seed, const QString &placeId) const {
    const auto h = hostOf(seed);
    const BlendCircle *place = h ? h->host.byId(placeId) : nullptr;
    if (!place)
        return std::nullopt;
    return BlendInvite{seed,
                       place->x,
                       h->circle.owner,
                       h->circle.manifest.name,
                       h->circle.manifest.hue,
                       h->space.name,
                       h->space.kind,
                       place->t};
}

std::optional<QString> CircleBlends::whyNot(const Circle &circle, const BlendInvite &invite) const {
    if (invite.lapsed(blendNow()))
        return QStringLiteral("This invite has lapsed. Ask ") + invite.hostName + QStringLiteral(" for a new one.");
    const auto h = hostOf(invite.space);
    // This must come before the check for the space below. The host circle holds the space too,
    // and would otherwise be told that it is already in its own blend.
    if (circle.owner == invite.hostOwner && h && h->circle.seed == circle.seed)
        return circle.manifest.name + QStringLiteral(" hosts this blend.");
    if (circle.space(invite.space))
        return invite.name + QStringLiteral(" is already in ") + circle.manifest.name + u'.';
    if (!manages(circle))
        return QStringLiteral("Only people who can manage ") + circle.manifest.name +
               QStringLiteral("'s spaces can add a blend to it.");
    return std::nullopt;
}

// ---- editing ----

QCoro::Task<bool> CircleBlends::setSpace(Circle circle, QString seed, SpaceEdit edit) {
    if (!_circles || !circle.space(seed))
        co_return false;
    // The edit runs on the manifest that publish hands over, not on the caller's copy, so the
    // other spaces keep whatever they hold by then. If the edit returns nothing, the space is
    // carried over as it was and the manifest is still published. The seed and edit are captured
    // by value since the lambda may outlive this call's arguments.
    auto t = _circles->publish(circle, [seed, edit](const CircleManifest &m) {
        std::vector<CircleSpace> spaces;
        for (const CircleSpace &s : m.spaces) {
            if (s.id == seed) {
                if (auto changed = edit(s)) {
                    spaces.push_back(*changed);
                    continue;
                }
            }
            spaces.push_back(s);
        }
        return m.next({.spaces = spaces});
    });
    co_return co_await std::move(t);
}

QCoro::Task<bool> CircleBlends::setHost(Circle circle, QString seed, HostEdit edit) {
    const Circle cur = current(circle);
    const CircleSpace *s = cur.space(seed);
    const auto host = s ? SpaceBlend::hostOf(*s) : std::nullopt;
    // A trial run on the current state avoids publishing a manifest for an edit that would refuse.
    // The edit therefore runs at least twice on success and must not have side effects of its own.
    if (!host || !edit(*host))
        co_return false;
    // Publishing can succeed although the edit refused the manifest it met there. The flag records
    // whether the edit took effect, and without it such a call would report true.
    auto noted = std::make_shared<bool>(false);
    auto t = setSpace(cur, seed, [edit, noted](const CircleSpace &space) -> std::optional<CircleSpace> {
        const auto h = SpaceBlend::hostOf(space);
        const auto next = h ? edit(*h) : std::nullopt;
        if (!next)
            return std::nullopt;
        *noted = true;
        return SpaceBlend::withBlendHost(space, *next);
    });
    const bool ok = co_await std::move(t);
    co_return ok && *noted;
}

QCoro::Task<bool> CircleBlends::enable(Circle circle, QString seed) {
    const Circle cur = current(circle);
    const CircleSpace *s = cur.space(seed);
    if (!s || SpaceBlend::isBlend(*s) || !manages(cur))
        co_return false;
    auto t = setSpace(cur, seed, [](const CircleSpace &space) -> std::optional<CircleSpace> {
        return SpaceBlend::withBlendHost(space, BlendHost::fresh());
    });
    // The object can be destroyed while the publish is awaited. The guarded pointer turns null
    // then, and must be checked before members are used again; the other edits follow the same
    // pattern.
    QPointer<CircleBlends> self(this);
    if (!co_await std::move(t) || !self)
        co_return false;
    auto q = queued();
    co_await std::move(q);
    co_return true;
}

QCoro::Task<std::optional<BlendInvite>> CircleBlends::invite(Circle circle, QString seed, QString to) {
    QPointer<CircleBlends> self(this);
    const auto h = hostOf(seed);
    if (!h || h->circle.seed != circle.seed || !h->host.roomForMore() || !manages(h->circle))
        co_return std::nullopt;
    // The place is made once, outside the edit. Making it inside would give a new one on each run,
    // and the invite returned could carry a key that was never published.
    const BlendCircle place = BlendCircle::invite(to);
    auto t = setHost(h->circle, seed, [place](const BlendHost &host) -> std::optional<BlendHost> {
        // Room was checked above, but the host may have gained places since, so the limit is
        // tested again on the manifest being published.
        if (int(host.c.size()) >= kMostBlendCircles)
            return std::nullopt;
        std::vector<BlendCircle> list = host.c;
        list.push_back(place);
        return host.withCircles(list);
    });
    if (!co_await std::move(t) || !self)
        co_return std::nullopt;
    auto q = queued();
    co_await std::move(q);
    if (!self)
        co_return std::nullopt;
    const Circle cur = current(h->circle);
    co_return BlendInvite{seed, place.x, cur.owner, cur.manifest.name, cur.manifest.hue, h->space.name, h->space.kind,
                          place.t};
}

QCoro::Task<void> CircleBlends::dropInvite(Circle circle, QString seed, QString placeId) {
    auto t = setHost(circle, seed, [placeId](const BlendHost &host) -> std::optional<BlendHost> {
        const BlendCircle *p = host.byId(placeId);
        // Only a place whose j is still 0 may be dropped this way, because the key is not rotated
        // here. Other places go through removeCircle.
        if (!p || p->j != 0)
            return std::nullopt;
        std::vector<BlendCircle> rest;
        for (const BlendCircle &c : host.c)
            if (blendIdOf(c.x) != placeId)
                rest.push_back(c);
        return host.withCircles(rest);
    });
    QPointer<CircleBlends> self(this);
    if (co_await std::move(t) && self) {
        auto q = queued();
        co_await std::move(q);
    }
}

QCoro::Task<bool> CircleBlends::removeCircle(Circle circle, QString seed, QString placeId) {
    const auto h = hostOf(seed);
    if (!h || h->circle.seed != circle.seed || !h->host.byId(placeId) || !manages(h->circle))
        co_return false;
    // A new key, so the circle taken out cannot open what follows.
    auto t = setSpace(h->circle, seed, [placeId](const CircleSpace &space) -> std::optional<CircleSpace> {
        const auto host = SpaceBlend::hostOf(space);
        if (!host)
            return std::nullopt;
        std::vector<BlendCircle> rest;
        for (const BlendCircle &c : host->c)
            if (blendIdOf(c.x) != placeId)
                rest.push_back(c);
        return SpaceBlend::withBlendHost(space, host->rotated(rest));
    });
    QPointer<CircleBlends> self(this);
    if (!co_await std::move(t) || !self)
        co_return false;
    auto q = queued();
    co_await std::move(q);
    co_return true;
}

QCoro::Task<bool> CircleBlends::disable(Circle circle, QString seed) {
    QPointer<CircleBlends> self(this);
    const auto h = hostOf(seed);
    if (!h || h->circle.seed != circle.seed || !manages(h->circle))
        co_return false;
    // With places still listed, the emptied and rotated list is published and synced while the
    // space is still a host. Only then is the host state taken off, since afterwards hostOf no
    // longer finds it.
    if (!h->host.c.empty()) {
        auto t = setSpace(h->circle, seed, [](const CircleSpace &space) -> std::optional<CircleSpace> {
            const auto host = SpaceBlend::hostOf(space);
            return host ? std::optional(SpaceBlend::withBlendHost(space, host->rotated({}))) : std::nullopt;
        });
        if (!co_await std::move(t) || !self)
            co_return false;
        auto q = queued();
        co_await std::move(q);
        if (!self)
            co_return false;
    }
    auto t2 = setSpace(current(h->circle), seed, [](const CircleSpace &space) -> std::optional<CircleSpace> {
        return SpaceBlend::withBlendHost(space, std::nullopt);
    });
    const bool ok = co_await std::move(t2);
    // The local state for the space is dropped only when no circle on this device is still a guest
    // in it, as a guest goes on needing it.
    if (ok && self && guestsOf(seed).empty())
        forget(seed);
    co_return ok;
}

QCoro::Task<void> CircleBlends::sweepLapsed(QString seed) {
    QPointer<CircleBlends> self(this);
    if (!_circles)
        co_return;
    const qint64 now = blendNow();
    // A copy of the list is walked, because each publish below can change the circles held.
    const std::vector<Circle> list = _circles->circles();
    for (const Circle &c : list) {
        if (!self)
            co_return;
        if (!_circles->myPerms(c).has(CirclePerm::spaces))
            continue;
        const CircleSpace *s = c.space(seed);
        const auto host = s ? SpaceBlend::hostOf(*s) : std::nullopt;
        if (!host)
            continue;
        auto t = setHost(current(c), seed, [now](const BlendHost &h) -> std::optional<BlendHost> {
            std::vector<BlendCircle> kept;
            for (const BlendCircle &x : h.c)
                if (!x.lapsed(now))
                    kept.push_back(x);
            // An equal count means nothing lapsed, and returning nothing makes setHost stop before
            // publishing. Otherwise the key would rotate on each sweep.
            if (kept.size() == h.c.size())
                return std::nullopt;
            return h.rotated(kept);
        });
        if (co_await std::move(t) && self) {
            auto q = queued();
            co_await std::move(q);
        }
    }
}

QCoro::Task<bool> CircleBlends::accept(Circle circle, BlendInvite invite, std::optional<QString> section) {
    QPointer<CircleBlends> self(this);
    const Circle cur = current(circle);
    if (whyNot(cur, invite) || !_circles)
        co_return false;
    if (_circles->_setup.capture)
        _circles->_setup.capture(QStringLiteral("circle_joined"), Json{{"via", "blend"}});
    // The new space goes after all others: orders 0 and 3 give 4, and starting from -1 gives a
    // circle without spaces an order of 0.
    qint64 order = -1;
    for (const CircleSpace &s : cur.manifest.spaces)
        order = std::max(order, s.order);
    CircleSpace space;
    space.id = invite.space;
    space.name = invite.name;
    space.kind = invite.kind;
    space.order = order + 1;
    space.section = section;
    space = SpaceBlend::withBlendGuest(space, BlendGuest{invite.key, invite.hostOwner, invite.hostName, invite.hostHue});
    auto t = _circles->publish(cur, [space](const CircleManifest &m) {
        std::vector<CircleSpace> spaces = m.spaces;
        spaces.push_back(space);
        return m.next({.spaces = spaces});
    });
    const bool ok = co_await std::move(t);
    // The offer is used up once its place is taken, but only after the publish has succeeded, so a
    // failed attempt leaves it to be tried again.
    if (ok && self && offerOf(invite.id())) {
        std::vector<BlendOffer> rest;
        for (const BlendOffer &o : _offers)
            if (o.id() != invite.id())
                rest.push_back(o);
        setOffers(rest);
    }
    if (ok && self) {
        auto q = queued();
        co_await std::move(q);
    }
    co_return ok;
}

QCoro::Task<bool> CircleBlends::bringIn(Circle host, QString seed, Circle guest) {
    QPointer<CircleBlends> self(this);
    const Circle g = current(guest);
    // The guest is checked before the host publishes a place for it, so that a hopeless attempt
    // does not add an invite to the host's manifest.
    if (host.seed == guest.seed || g.space(seed) || !manages(g))
        co_return false;
    auto i = invite(current(host), seed, g.manifest.name);
    const auto made = co_await std::move(i);
    if (!made || !self)
        co_return false;
    auto a = accept(current(guest), *made);
    if (co_await std::move(a))
        co_return true;
    // The host side is already published when accepting fails, so the unused invite is taken back
    // rather than left to fill one of the limited places.
    if (self) {
        auto d = dropInvite(current(host), seed, made->id());
        co_await std::move(d);
    }
    co_return false;
}

QCoro::Task<bool> CircleBlends::renewKeys(Circle circle) {
    const Circle cur = current(circle);
    bool any = false;
    for (const CircleSpace &s : cur.manifest.spaces)
        any = any || SpaceBlend::hostOf(s).has_value();
    if (!any || !manages(cur) || !_circles)
        co_return false;
    // All host spaces are rotated in a single publish, each keeping its list of circles; spaces
    // that host no blend pass through unchanged.
    auto t = _circles->publish(cur, [](const CircleManifest &m) {
        std::vector<CircleSpace> spaces;
        for (const CircleSpace &s : m.spaces) {
            const auto host = SpaceBlend::hostOf(s);
            spaces.push_back(host ? SpaceBlend::withBlendHost(s, host->rotated(host->c)) : s);
        }
        return m.next({.spaces = spaces});
    });
    co_return co_await std::move(t);
}

void CircleBlends::speakFrom(const Circle &circle, const QString &seed) {
    const CircleSpace *s = circle.space(seed);
    if (!s || !SpaceBlend::isBlend(*s))
        return;
    // Choosing the same circle again ends here, without a save, a handover or a signal. This
    // matters because cameBy calls in whenever someone arrives by a blended channel.
    if (auto it = _speakFrom.find(seed); it != _speakFrom.end() && it->second == circle.seed)
        return;
    _speakFrom[seed] = circle.seed;
    keep();
    if (roomHanded)
        roomHanded(circle.channelOf(*s));
    told();
}

void CircleBlends::cameBy(const VoiceChannel &channel) {
    if (!channel.blended || !_circles)
        return;
    if (const Circle *c = _circles->circleOf(channel))
        speakFrom(*c, channel.seed);
}

// ---- offers ----

std::optional<BlendOffer> CircleBlends::offer(const QString &text, const QString &from) {
    auto invite = BlendInvite::parse(text);
    if (!invite)
        return std::nullopt;
    // An invite whose place a circle here already holds is not offered again.
    for (const BlendGuestFind &g : guestsOf(invite->space))
        if (g.guest.id() == invite->id())
            return std::nullopt;
    const auto kept = offerOf(invite->id());
    BlendOffer o;
    o.l = BlendInvite::linkIn(text).value_or(text.trimmed());
    o.invite = *invite;
    // The same invite can arrive twice. It then replaces the earlier offer, and a sender already
    // known is kept if this time none is given.
    o.f = from.isEmpty() && kept ? kept->f : from;
    o.at = blendNow();
    o.fresh = true;
    std::vector<BlendOffer> list{o};
    // The new offer leads the list and counts towards the limit, so at most mostOffers - 1 earlier
    // ones stay, and those at the end fall off first.
    for (const BlendOffer &x : _offers)
        if (x.id() != o.id() && int(list.size()) < mostOffers)
            list.push_back(x);
    setOffers(list);
    return o;
}

std::optional<BlendOffer> CircleBlends::offerOf(const QString &placeId) const {
    for (const BlendOffer &o : _offers)
        if (o.id() == placeId)
            return o;
    return std::nullopt;
}

void CircleBlends::seenOffer(const QString &placeId) {
    const auto o = offerOf(placeId);
    // An offer already seen returns early, which spares a save and a change signal each time it is
    // shown again.
    if (!o || !o->fresh)
        return;
    std::vector<BlendOffer> list = _offers;
    for (BlendOffer &x : list)
        if (x.id() == placeId)
            x.fresh = false;
    setOffers(list);
}

void CircleBlends::laterOffer(const QString &placeId) {
    if (!offerOf(placeId))
        return;
    std::vector<BlendOffer> list = _offers;
    for (BlendOffer &x : list)
        if (x.id() == placeId) {
            // Putting an offer off also marks it as seen; it stays in the list until it is
            // accepted, dismissed or pushed out by newer ones.
            x.later = true;
            x.fresh = false;
        }
    setOffers(list);
}

void CircleBlends::dismissOffer(const QString &placeId) {
    if (!offerOf(placeId))
        return;
    std::vector<BlendOffer> list;
    for (const BlendOffer &x : _offers)
        if (x.id() != placeId)
            list.push_back(x);
    setOffers(list);
}

void CircleBlends::setOffers(std::vector<BlendOffer> list) {
    // Every change to the offers in this code passes through here, so the list is saved before
    // listeners hear of it.
    _offers = std::move(list);
    keep();
    told();
}

void CircleBlends::told() {
    // The flag is up only during the emit. Listeners called directly may touch the circles, and
    // the constructor's handler then skips the sync that would otherwise follow.
    _telling = true;
    Q_EMIT changed();
    _telling = false;
}

} // namespace quorvel
