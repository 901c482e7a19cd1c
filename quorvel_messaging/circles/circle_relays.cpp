/*
 * Checks signed relay records, keeps the newest offer, grant and withdrawal for each relay of a
 * circle, and derives the relay's standing from them. Heard, stored and locally signed records all
 * go through take, which tests them against the held manifest, stores them, notes a change of
 * standing and signals it. The standing itself is not stored: statusOf works it out on each call,
 * so it also shifts when a grant runs out or the manifest changes. The signing methods are
 * coroutines and check after the wait that the object still lives.
 */
#include "quorvel_messaging/circles/circle_relays.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circle.h"
#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/circles/circles.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_crypto/net_signer.h"

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

} // namespace

CircleRelays::CircleRelays(Circles *circles) : QObject(circles), _circles(circles) {}

qint64 CircleRelays::now() const { return stelvane::Clock::instance().nowMs(); }

// Rights are judged by the manifest that _circles holds now, since a caller's copy may have aged
// over a wait. The caller's own circle serves only when none with that seed is held.
const Circle *CircleRelays::held(const Circle &circle) const {
    const Circle *h = _circles ? _circles->bySeed(circle.seed) : nullptr;
    return h ? h : &circle;
}

// The pointer leads into the circle's vector, so it must not be kept over take, which may append
// to that vector, nor over a co_await.
const CircleRelays::Record *CircleRelays::recordOf(const QString &seed, const QString &relay) const {
    auto it = _records.find(seed);
    if (it == _records.end())
        return nullptr;
    for (const auto &[id, r] : it->second)
        if (id == relay)
            return &r;
    return nullptr;
}

int CircleRelays::recordsIn(const QString &seed) const {
    auto it = _records.find(seed);
    return it == _records.end() ? 0 : int(it->second.size());
}

// Tells whether a grant counts under the manifest held now. The owner it names must still be the
// owner, so a change of owner takes the force from earlier grants. A grant by the owner needs
// nothing more; one by another member needs that member granted in the manifest and named in the
// roster the grant carries.
bool CircleRelays::believe(const Circle &circle, const CircleRelayGrant &g) const {
    const CircleManifest &m = held(circle)->manifest;
    if (g.owner.isEmpty() || g.owner != m.ownerId())
        return false;
    // 7862400000 ms is 91 days, one more than grantLifeMs, so a granter's clock may run up to a
    // day ahead.
    if (g.until > now() + 7862400000LL)
        return false;
    if (g.by == g.owner)
        return true;
    return m.granted(g.by) && RelayCanon::rosterNames(g.roster, g.by, g.owner);
}

// The latest record decides, and an absent one counts as -1. A tie goes to the withdrawal first,
// then to the grant. With an offer at 1000, a grant starting at 2000 and a withdrawal at 2000, l
// is 2000 and the relay is withdrawn; a newer offer at 3000 makes it offered again.
CircleRelayStatus CircleRelays::statusOf(const Circle &circle, const Record &r) const {
    const bool believed = r.grant && believe(circle, *r.grant);
    const qint64 o = r.offer ? r.offer->at : -1;
    const qint64 g = believed ? r.grant->start() : -1;
    const qint64 w = r.withdrawal ? r.withdrawal->at : -1;
    const qint64 l = std::max({o, g, w});
    if (r.withdrawal && w == l) {
        // The offerer's own withdrawal gives withdrawn in any case. One by another member gives
        // withdrawn if a believed grant stood, and declined if there was none.
        if (r.offer && r.withdrawal->by == r.offer->by)
            return CircleRelayStatus::withdrawn;
        return believed ? CircleRelayStatus::withdrawn : CircleRelayStatus::declined;
    }
    // A grant that has run out falls back to offered, so a relay whose offer is held turns up in
    // waiting again.
    if (believed && g == l)
        return now() < r.grant->until ? CircleRelayStatus::accepted : CircleRelayStatus::offered;
    return CircleRelayStatus::offered;
}

// The one way into _records; false means that nothing was stored. A record no newer than the held
// one of its kind is refused, so hearing the same one twice makes no second note or signal.
bool CircleRelays::take(const Circle &circle, const Json &m) {
    const Circle *c = held(circle);
    if (!m.is_object() || !RelayCanon::checks(m))
        return false;
    // The room hash ties a record to one circle, so a record signed for another circle fails here.
    if (stelvane::jsonText(m, "room") != CircleRoom::roomHashOf(*c))
        return false;
    auto v = m.find("v");
    if (v == m.end() || jsonInteger(*v) != 1)
        return false;
    auto relay = stelvane::jsonText(m, "relay");
    if (!relay || !RelayCanon::isName(*relay))
        return false;
    const QString t = stelvane::jsonText(m, "t").value_or(QString());
    if (t != u"relay-withdraw") {
        auto addr = stelvane::jsonText(m, "addr");
        if (!addr || !RelayCanon::isAddr(*addr, *relay))
            return false;
    }
    if (m.contains("direct")) {
        auto d = stelvane::jsonText(m, "direct");
        if (!d || !RelayCanon::isNode(*d))
            return false;
    }
    // This creates the list if the circle has none yet, which is why a refusal further down erases
    // an empty one.
    Records &list = _records[c->seed];
    auto found = std::find_if(list.begin(), list.end(), [&](const auto &e) { return e.first == *relay; });
    const bool isNew = found == list.end();
    if (isNew) {
        // Bounded: a circle keeps so many relays, one member offers so many.
        const QString by = stelvane::jsonText(m, "by").value_or(QString());
        int byOne = 0;
        for (const auto &[id, r] : list)
            if (r.offer && r.offer->by == by)
                ++byOne;
        // This return leaves no empty list, as either bound is met only by a list with entries. A
        // ninth relay from a member with eight offers is refused, while a newer offer for one of
        // the eight is not new and skips the test.
        if (int(list.size()) >= mostRelaysEach || byOne >= mostOffersByOne)
            return false;
    }
    // Changes go into a copy that is written back only once the record is accepted. The standing
    // before the change is read here too; without an offer there is none, so the first offer
    // always gets its note.
    Record r = isNew ? Record{} : found->second;
    const std::optional<CircleRelayStatus> was = r.offer ? std::optional(statusOf(*c, r)) : std::nullopt;
    bool ok = false;
    if (t == u"relay-offer") {
        auto o = CircleRelayOffer::of(m);
        // An offer must be newer than the held one and come from the same member: whoever first
        // offers a relay name in a circle keeps it.
        ok = o && !(r.offer && r.offer->at >= o->at) && !(r.offer && r.offer->by != o->by);
        if (ok)
            r.offer = o;
    } else if (t == u"relay-grant") {
        auto g = CircleRelayGrant::of(m);
        ok = g && believe(*c, *g) && !(r.grant && r.grant->until >= g->until);
        if (ok)
            r.grant = g;
    } else if (t == u"relay-withdraw") {
        auto w = CircleRelayWithdraw::of(m);
        // The offerer's withdrawal counts only once the offer is stored; a member who can sign the
        // manifest may withdraw without it.
        ok = w && !(r.withdrawal && r.withdrawal->at >= w->at) &&
             ((r.offer && w->by == r.offer->by) || c->manifest.canSign(w->by));
        if (ok)
            r.withdrawal = w;
    }
    // A refused record leaves nothing behind.
    if (!ok) {
        if (list.empty())
            _records.erase(c->seed);
        return false;
    }
    if (isNew)
        list.push_back({*relay, r});
    else
        found->second = r;
    noteChange(*c, *relay, r, was);
    changedNow();
    // A grant's arrival is the occasion to renew this account's own grants that near their end.
    // The task starts at once and runs on after t2 is dropped. The chain ends because a renewed
    // grant has 90 days left, beyond the 30 that renew looks for.
    if (t == u"relay-grant") {
        auto t2 = renew();
        Q_UNUSED(t2);
    }
    return true;
}

// Adds a note only when the standing differs from was. The switch may read the grant and the
// withdrawal unchecked, because statusOf gives accepted only with a grant, and declined or
// withdrawn only with a withdrawal. The note's time comes from a signed record, not from when it
// was heard.
void CircleRelays::noteChange(const Circle &circle, const QString &relay, const Record &r,
                              std::optional<CircleRelayStatus> was) {
    if (!r.offer || !_circles)
        return;
    const CircleRelayStatus s = statusOf(circle, r);
    if (was && *was == s)
        return;
    CircleSystemNote n;
    n.i = relay;
    n.n = _circles->nameIn(circle, r.offer->by);
    switch (s) {
    case CircleRelayStatus::offered:
        n.k = SystemNoteKind::relayOffered;
        n.at = r.offer->at;
        break;
    case CircleRelayStatus::accepted:
        n.k = SystemNoteKind::relayAccepted;
        n.at = r.grant->start();
        break;
    case CircleRelayStatus::declined:
        n.k = SystemNoteKind::relayDeclined;
        n.at = r.withdrawal->at;
        break;
    case CircleRelayStatus::withdrawn:
        n.k = SystemNoteKind::relayWithdrawn;
        n.at = r.withdrawal->at;
        break;
    }
    _circles->addNotes(circle.seed, {n});
}

// Stores first, so that whoever reacts to either signal finds the saved state in step with
// _records.
void CircleRelays::changedNow() {
    keep();
    Q_EMIT changed();
    if (_circles)
        Q_EMIT _circles->changed();
}

// Keep the order of offer, grant, withdrawal: load and heardIn feed such a list to take one by
// one, and an offerer's withdrawal is refused while the offer is unknown.
std::vector<Json> CircleRelays::wiresOf(const QString &seed) const {
    std::vector<Json> out;
    auto it = _records.find(seed);
    if (it == _records.end())
        return out;
    for (const auto &[id, r] : it->second) {
        if (r.offer)
            out.push_back(r.offer->wire);
        if (r.grant)
            out.push_back(r.grant->wire);
        if (r.withdrawal)
            out.push_back(r.withdrawal->wire);
    }
    return out;
}

void CircleRelays::keep() {
    if (!_circles || !_circles->state())
        return;
    Json j = Json::object();
    for (const auto &[seed, _] : _records) {
        Json l = Json::array();
        for (const Json &w : wiresOf(seed))
            l.push_back(w);
        j[toStd(Circle::roomOf(seed))] = l;
    }
    _circles->state()->set(QStringLiteral("circle_relays"), QString::fromUtf8(stelvane::dumpJson(j)));
}

// Stored records pass through take like heard ones, so their signatures and rights are tested
// again under the present manifest. Rooms for which no circle is held are skipped.
void CircleRelays::load() {
    if (!_circles || !_circles->state())
        return;
    auto j = stelvane::parseJson(_circles->state()->choice(QStringLiteral("circle_relays"), QStringLiteral("{}")).toUtf8());
    if (!j || !j->is_object())
        return;
    for (auto it = j->begin(); it != j->end(); ++it) {
        const QString room = toQString(it.key());
        const Circle *c = nullptr;
        for (const Circle &x : _circles->circles())
            if (x.room() == room)
                c = &x;
        if (!c)
            continue;
        if (!it.value().is_array())
            return;
        // A copy, since take adds notes and signals changes while the loop still needs the circle.
        const Circle copy = *c;
        for (const Json &w : it.value())
            if (w.is_object())
                take(copy, w);
    }
}

void CircleRelays::forget(const QString &seed) {
    if (_records.erase(seed))
        changedNow();
}

bool CircleRelays::mayGrant(const Circle &circle) const {
    auto s = _circles ? _circles->currentSigner() : nullptr;
    return s && held(circle)->manifest.canSign(s->id());
}

std::optional<CircleRelayOffer> CircleRelays::offerOf(const Circle &circle, const QString &relay) const {
    const Record *r = recordOf(circle.seed, relay);
    return r ? r->offer : std::nullopt;
}

std::vector<CircleRelayOffer> CircleRelays::waiting(const Circle &circle) const {
    std::vector<CircleRelayOffer> out;
    auto it = _records.find(circle.seed);
    if (it != _records.end())
        for (const auto &[id, r] : it->second)
            if (r.offer && statusOf(circle, r) == CircleRelayStatus::offered)
                out.push_back(*r.offer);
    // Oldest offer first; offers of equal time stay in the order in which their relays were
    // stored.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
    return out;
}

// Address and limits come from the grant, not the offer. The host is the offerer, and stays empty
// while only the grant is known.
std::vector<CircleRelay> CircleRelays::liveOf(const Circle &circle) const {
    std::vector<CircleRelay> out;
    auto it = _records.find(circle.seed);
    if (it != _records.end())
        for (const auto &[id, r] : it->second)
            if (r.grant && statusOf(circle, r) == CircleRelayStatus::accepted)
                out.push_back({id, r.grant->addr, r.offer ? r.offer->by : QString(), r.grant->disk, r.grant->up,
                               r.grant->down, r.grant->wire});
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.relay < b.relay; });
    return out;
}

std::optional<CircleRelayStatus> CircleRelays::statusIn(const Circle &circle, const QString &relay) const {
    const Record *r = recordOf(circle.seed, relay);
    if (!r)
        return std::nullopt;
    return statusOf(circle, *r);
}

QCoro::Task<bool> CircleRelays::offerRelay(Circle circle, CircleRelayLimits limits, QString address,
                                           std::optional<QString> direct, QString relay) {
    QPointer<CircleRelays> self(this);
    auto s = _circles ? _circles->currentSigner() : nullptr;
    CircleRoom *room = _circles ? _circles->roomOf(circle.seed) : nullptr;
    if (!s || !room || !RelayCanon::isName(relay) || !RelayCanon::isAddr(address, relay))
        co_return false;
    // Dropped before the check below, so a malformed direct address stops the offer only when it
    // would be published.
    if (!limits.directWhenDown)
        direct.reset();
    if (direct && !RelayCanon::isNode(*direct))
        co_return false;
    Json m = Json::object();
    m["t"] = "relay-offer";
    m["v"] = 1;
    m["relay"] = toStd(relay);
    m["addr"] = toStd(address);
    if (direct)
        m["direct"] = toStd(*direct);
    m["room"] = toStd(CircleRoom::roomHashOf(*held(circle)));
    m["disk"] = limits.disk;
    m["up"] = limits.up;
    m["down"] = limits.down;
    m["at"] = now();
    auto t = RelayCanon::sign(m, s);
    const Json signedM = co_await std::move(t);
    if (!self)
        co_return false;
    take(circle, signedM);
    // Looked up anew, as the room may have gone while the record was being signed.
    if (CircleRoom *r = _circles->roomOf(circle.seed))
        r->sayRelay(signedM, true);
    co_return true;
}

// Signs a grant and stores it before saying it, so a grant that take refuses does not reach the
// room.
QCoro::Task<bool> CircleRelays::grantNow(Circle circle, QString relay, QString addr, std::optional<QString> direct,
                                         qint64 disk, qint64 up, qint64 down) {
    QPointer<CircleRelays> self(this);
    auto s = _circles ? _circles->currentSigner() : nullptr;
    const Circle c = *held(circle);
    if (!s || !_circles->roomOf(c.seed) || !c.manifest.canSign(s->id()))
        co_return false;
    Json m = Json::object();
    m["t"] = "relay-grant";
    m["v"] = 1;
    m["relay"] = toStd(relay);
    m["addr"] = toStd(addr);
    if (direct)
        m["direct"] = toStd(*direct);
    m["room"] = toStd(CircleRoom::roomHashOf(c));
    m["owner"] = toStd(c.manifest.ownerId());
    m["disk"] = disk;
    m["up"] = up;
    m["down"] = down;
    // start() takes the same life off again: a grant signed on day 10 runs until day 100 and
    // counts from day 10.
    m["until"] = now() + RelayCanon::grantLifeMs;
    // The owner's grant carries an empty roster, as believe accepts it without one.
    m["roster"] = s->id() == c.manifest.ownerId() ? std::string() : toStd(RelayCanon::rosterOf(c.manifest));
    auto t = RelayCanon::sign(m, s);
    const Json signedM = co_await std::move(t);
    if (!self || !take(c, signedM))
        co_return false;
    if (CircleRoom *r = _circles->roomOf(c.seed))
        r->sayRelay(signedM, true);
    co_return true;
}

// A declined offer can still be accepted: after an offer at 100 and a withdrawal at 200, a grant
// starting at 300 is the latest record and decides. The offer is copied because r points into
// _records, which the new grant rewrites.
QCoro::Task<bool> CircleRelays::accept(Circle circle, QString relay) {
    const Record *r = recordOf(circle.seed, relay);
    if (!r || !r->offer)
        co_return false;
    const CircleRelayOffer o = *r->offer;
    auto t = grantNow(circle, relay, o.addr, o.direct, o.disk, o.up, o.down);
    co_return co_await std::move(t);
}

QCoro::Task<bool> CircleRelays::withdraw(Circle circle, QString relay) {
    QPointer<CircleRelays> self(this);
    auto s = _circles ? _circles->currentSigner() : nullptr;
    if (!s || !_circles->roomOf(circle.seed))
        co_return false;
    const Record *r = recordOf(circle.seed, relay);
    // The same rule as in take: the offerer, or a member who can sign the manifest.
    if (!(r && r->offer && r->offer->by == s->id()) && !held(circle)->manifest.canSign(s->id()))
        co_return false;
    Json m = Json::object();
    m["t"] = "relay-withdraw";
    m["v"] = 1;
    m["relay"] = toStd(relay);
    m["room"] = toStd(CircleRoom::roomHashOf(*held(circle)));
    m["at"] = now();
    auto t = RelayCanon::sign(m, s);
    const Json signedM = co_await std::move(t);
    if (!self)
        co_return false;
    take(circle, signedM);
    if (CircleRoom *room = _circles->roomOf(circle.seed))
        room->sayRelay(signedM, true);
    co_return true;
}

// Signs anew the grants this account gave that are still accepted but end within 30 days, and
// returns how many went through. A grant given on day 0 ends on day 90 and is renewed once day 60
// has passed. Other members' grants are left to them.
QCoro::Task<int> CircleRelays::renew() {
    QPointer<CircleRelays> self(this);
    auto s = _circles ? _circles->currentSigner() : nullptr;
    if (!s || s->id().isEmpty())
        co_return 0;
    int count = 0;
    // grantNow changes _records and signals while this loop waits, so both circles and records are
    // walked as copies.
    const std::vector<Circle> snapshot = _circles->circles();
    for (const Circle &c : snapshot) {
        if (!self)
            co_return count;
        if (!(s->id() == c.manifest.ownerId() || c.manifest.granted(s->id())) || !_circles->roomOf(c.seed))
            continue;
        auto it = _records.find(c.seed);
        if (it == _records.end())
            continue;
        const Records records = it->second;
        for (const auto &[id, r] : records)
            if (r.grant && r.grant->by == s->id() && statusOf(c, r) == CircleRelayStatus::accepted &&
                r.grant->until < now() + 2592000000LL) {
                auto t = grantNow(c, id, r.grant->addr, r.grant->direct, r.grant->disk, r.grant->up, r.grant->down);
                if (co_await std::move(t))
                    ++count;
                if (!self)
                    co_return count;
            }
    }
    co_return count;
}

// Sends the circle's records to a member who asked, after a wait set by rank. Members who see the
// same room sort the same ids and so get different ranks: the first waits 250 ms, the third 750,
// and from the thirteenth on all wait 3250.
void CircleRelays::asked(const Circle &circle, CircleRoom *room, const QString &from) {
    const std::vector<Json> m = wiresOf(circle.seed);
    if (m.empty() || !room)
        return;
    QStringList ids{room->me()};
    for (const QString &x : room->members())
        if (x != from && x != room->me())
            ids << x;
    ids.sort();
    const int rank = std::min<int>(int(ids.indexOf(room->me())), 12);
    const QString key = circle.seed + u'|' + from;
    if (auto it = _answerTimers.find(key); it != _answerTimers.end()) {
        it->second->stop();
        it->second->deleteLater();
        _answerTimers.erase(it);
    }
    stelvane::Timer *t = stelvane::Clock::instance().createTimer(this);
    t->setSingleShot(true);
    _answerTimers[key] = t;
    QPointer<CircleRoom> r(room);
    // The list is fixed at the time of asking; records taken during the wait are not in it.
    Json list = Json::array();
    for (size_t i = 0; i < m.size() && i < size_t(mostInAnswer); ++i)
        list.push_back(m[i]);
    connect(t, &stelvane::Timer::timeout, this, [this, key, t, r, from, list] {
        // Removes the entry only if it is still this timer's, as a later ask may have put another
        // under the same key.
        if (auto it = _answerTimers.find(key); it != _answerTimers.end() && it->second == t)
            _answerTimers.erase(it);
        t->deleteLater();
        if (r)
            r->sayRelay(Json{{"t", "relays"}, {"to", toStd(from)}, {"m", list}}, false);
    });
    t->start(250 * (rank + 1));
}

void CircleRelays::heardIn(const Circle &circle, const Json &message) {
    if (stelvane::jsonText(message, "t") != u"relays") {
        take(circle, message);
        return;
    }
    // Another member has answered this asker, so the answer still waiting here is dropped.
    if (auto to = stelvane::jsonText(message, "to")) {
        const QString key = circle.seed + u'|' + *to;
        if (auto it = _answerTimers.find(key); it != _answerTimers.end()) {
            it->second->stop();
            it->second->deleteLater();
            _answerTimers.erase(it);
        }
    }
    auto m = message.find("m");
    if (m == message.end() || !m->is_array())
        return;
    int n = 0;
    for (const Json &w : *m) {
        if (n++ >= mostInAnswer)
            break;
        if (w.is_object())
            take(circle, w);
    }
}

} // namespace quorvel
