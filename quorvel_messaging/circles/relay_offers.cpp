/*
 * Brings the circles' records of one of the user's relays in line with the circles chosen for it.
 * sync lets one pass run per relay and syncNow does the pass: it walks a copy of the circles,
 * withdraws, offers or accepts as the relay's status in each one asks, then hands the relay the
 * grants in force. This object may go and the circles may change during an await, so liveness is
 * checked and statuses are read again afterwards.
 */
#include "quorvel_messaging/circles/relay_offers.h"

#include "quorvel_messaging/circles/circle_room.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/home_record.h"
#include "stelvane_crypto/net_signer.h"

#include <cmath>

namespace quorvel {

using stelvane::Json;

RelayOffers &RelayOffers::of(Circles &circles) {
    if (auto *made = circles.findChild<RelayOffers *>(QString(), Qt::FindDirectChildrenOnly))
        return *made;
    return *new RelayOffers(&circles, &circles);
}

RelayOffers::RelayOffers(Circles *circles, QObject *parent) : QObject(parent), _circles(circles) {}

// Gives nothing unless the id is well formed and the via reduces to a canonical hub ending in
// "/hub". syncNow then does nothing, and stateOf answers chosen.
std::optional<QuorvelRelayAddress> RelayOffers::addressOf(const ManagedRelay &relay) {
    const auto id = relay.relayId();
    const auto via = relay.via();
    if (!id || !RelayCanon::isName(*id) || !via)
        return std::nullopt;
    auto canon = home_record::canonicalHub(*via);
    if (!canon || !canon->endsWith(u"/hub"))
        return std::nullopt;
    return QuorvelRelayAddress{*id, std::nullopt, *canon};
}

HostCircleState RelayOffers::stateOf(const ManagedRelay &relay, const QString &roomHash) const {
    const auto a = addressOf(relay);
    if (!a || !_circles)
        return HostCircleState::chosen;
    for (const Circle &c : _circles->circles())
        if (CircleRoom::roomHashOf(c) == roomHash) {
            const auto s = _circles->relays()->statusIn(c, a->relay);
            if (!s || *s == CircleRelayStatus::withdrawn)
                return HostCircleState::chosen;
            if (*s == CircleRelayStatus::offered)
                return HostCircleState::waiting;
            return *s == CircleRelayStatus::accepted ? HostCircleState::accepted : HostCircleState::declined;
        }
    return HostCircleState::chosen;
}

CircleRelayLimits RelayOffers::limitsFor(const ManagedRelay &relay, const QString &roomHash) {
    const HostLimits l = relay.limits().value_or(HostLimits{});
    QStringList keys(relay.circlesChosen().begin(), relay.circlesChosen().end());
    if (l.isPublic)
        keys << QStringLiteral("public");
    qint64 total = 0;
    for (const QString &k : keys)
        total += l.weightOf(k);
    CircleRelayLimits out;
    // A disk of 100 with a weight of 1 out of a total of 4 gives 25, rounded down. When the
    // weights add up to 0 there is nothing to divide by, and the full disk is given.
    out.disk = total != 0 ? qint64(std::floor(double(l.disk * l.weightOf(roomHash)) / double(total))) : l.disk;
    out.up = l.up;
    out.down = l.down;
    out.directWhenDown = l.directWhenDown;
    return out;
}

QString RelayOffers::keyOf(const ManagedRelay &relay) {
    if (const auto id = relay.relayId(); id && !id->isEmpty())
        return *id;
    return QStringLiteral("@") + QString::number(quintptr(&relay), 16);
}

QCoro::Task<int> RelayOffers::sync(ManagedRelay *relay) {
    const QString key = keyOf(*relay);
    if (_running.contains(key)) {
        // A pass is already running and may be past the circle that changed, so it is told to go
        // round once more. This caller gets 0, and the work is counted in the running call's
        // total.
        _again.insert(key);
        co_return 0;
    }
    QPointer<RelayOffers> self(this);
    _running.insert(key);
    int total = 0;
    try {
        do {
            _again.remove(key);
            auto t = syncNow(relay);
            total += co_await std::move(t);
        } while (self && _again.contains(key));
    } catch (...) {
        if (self)
            _running.remove(key);
        throw;
    }
    if (self)
        _running.remove(key);
    co_return total;
}

// Returns how many withdrawals, offers and acceptances succeeded. The relay pointer is used after
// awaits, so the relay has to outlive the task.
QCoro::Task<int> RelayOffers::syncNow(ManagedRelay *relay) {
    QPointer<RelayOffers> self(this);
    const auto address = addressOf(*relay);
    auto signer = _circles ? _circles->currentSigner() : nullptr;
    if (!address || !signer || !relay->limits())
        co_return 0;
    const QString text = address->text();
    const QString id = address->relay;
    CircleRelays *relays = _circles->relays();
    int count = 0;
    const std::vector<Circle> snapshot = _circles->circles();
    for (const Circle &c : snapshot) {
        if (!self)
            co_return count;
        const QString hash = CircleRoom::roomHashOf(c);
        const auto status = relays->statusIn(c, id);
        const auto held = relays->offerOf(c, id);
        // An offer made under another identity is left as it is, even if the circle is no longer
        // chosen.
        if (held && held->by != signer->id())
            continue;
        if (!relay->circlesChosen().contains(hash)) {
            if (status == CircleRelayStatus::offered || status == CircleRelayStatus::accepted) {
                auto t = relays->withdraw(c, id);
                count += co_await std::move(t) ? 1 : 0;
            }
            continue;
        }
        if (status == CircleRelayStatus::declined)
            continue;
        const CircleRelayLimits limits = limitsFor(*relay, hash);
        const bool current = held && held->addr == text && held->disk == limits.disk && held->up == limits.up &&
                             held->down == limits.down;
        // A waiting offer is renewed when its address or limits differ, an accepted one only when
        // the address does. New limits alone therefore leave an accepted relay untouched.
        const bool offerAgain = !status || *status == CircleRelayStatus::withdrawn ||
                                (*status == CircleRelayStatus::offered && !current) ||
                                (*status == CircleRelayStatus::accepted && (!held || held->addr != text));
        if (offerAgain) {
            auto t = relays->offerRelay(c, limits, text, std::nullopt, id);
            count += co_await std::move(t) ? 1 : 0;
            if (!self)
                co_return count;
        }
        // Looked up afresh because c is a copy from before the awaits: the circle may be gone or
        // the right to sign lost by now.
        const Circle *now = _circles->bySeed(c.seed);
        if (relays->statusIn(c, id) == CircleRelayStatus::offered && now && now->manifest.canSign(signer->id())) {
            auto t = relays->accept(c, id);
            count += co_await std::move(t) ? 1 : 0;
        }
    }
    if (!self)
        co_return count;
    // Collected over the current circles, not the copy, and handed over even when empty.
    std::vector<Json> grants;
    for (const Circle &c : _circles->circles())
        for (const CircleRelay &r : relays->liveOf(c))
            if (r.relay == id)
                grants.push_back(r.grant);
    auto t = relay->setGrants(grants);
    co_await std::move(t);
    co_return count;
}

} // namespace quorvel
