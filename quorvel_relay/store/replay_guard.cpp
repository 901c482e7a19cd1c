/*
 * Remembers accepted request ids for a time window and counts failed signature checks per minute.
 * Replays holds an id in _order by age, in _seen for lookup and in its place's queue, and the
 * three must stay in step. add() prunes first, then makes room, then stores. BadSignatures stands
 * apart: mayCheck() reads the count that failed() raises.
 */
#include "quorvel_relay/store/replay_guard.h"

#include <algorithm>

namespace quorvel::relay {

Replays::Replays(qint64 windowMs) : _window(windowMs) {}

bool Replays::has(const QString &id) const { return _seen.count(id) != 0; }

std::size_t Replays::heldBy(const QString &place) const {
    auto it = _byPlace.find(place);
    return it == _byPlace.end() ? 0 : it->second->ids.size();
}

void Replays::takeFromPlace(const QString &place, const QString &id) {
    auto it = _byPlace.find(place);
    if (it == _byPlace.end())
        return;
    std::deque<QString> &q = it->second->ids;
    if (!q.empty() && q.front() == id) {
        q.pop_front();
    } else {
        auto at = std::find(q.begin(), q.end(), id);
        if (at != q.end())
            q.erase(at);
    }
    // An emptied place is dropped, which makes iterators to it invalid.
    if (q.empty()) {
        _placeOrder.erase(it->second);
        _byPlace.erase(it);
    }
}

// Leaves the place's queue alone; the caller must take the id out there.
void Replays::forget(const QString &id) {
    auto it = _seen.find(id);
    if (it == _seen.end())
        return;
    _order.erase(it->second);
    _seen.erase(it);
}

void Replays::prune(qint64 nowMs) {
    const qint64 floor = nowMs - _window;
    while (!_order.empty()) {
        const Seen &oldest = _order.front();
        // Stopping at the first id inside the window relies on add() being given times that do not
        // go back. With a window of 1000 and now 5000, 3999 goes and 4000 stays.
        if (oldest.at >= floor)
            break;
        // Copied, because pop_front() destroys what oldest refers to.
        const QString id = oldest.id;
        const QString place = oldest.place;
        _seen.erase(id);
        _order.pop_front();
        takeFromPlace(place, id);
    }
}

void Replays::add(const QString &id, const QString &place, qint64 nowMs) {
    if (has(id))
        return;
    prune(nowMs);
    auto pit = _byPlace.find(place);
    if (pit == _byPlace.end()) {
        _placeOrder.push_back(Place{place, {}});
        pit = _byPlace.emplace(place, std::prev(_placeOrder.end())).first;
    }
    std::deque<QString> &own = pit->second->ids;
    if (own.size() >= kPerPlace) {
        const QString oldest = own.front();
        own.pop_front();
        forget(oldest);
    } else if (_seen.size() >= kMost) {
        // The longest queue gives up its oldest; the adding place wins ties.
        Place *longest = &*pit->second;
        for (Place &p : _placeOrder)
            if (p.ids.size() > longest->ids.size())
                longest = &p;
        if (!longest->ids.empty()) {
            const QString oldest = longest->ids.front();
            const QString from = longest->place;
            forget(oldest);
            takeFromPlace(from, oldest);
            // Looked up again, since the call above may have dropped this very place.
            pit = _byPlace.find(place);
            if (pit == _byPlace.end()) {
                _placeOrder.push_back(Place{place, {}});
                pit = _byPlace.emplace(place, std::prev(_placeOrder.end())).first;
            }
        }
    }
    _order.push_back(Seen{id, nowMs, place});
    _seen.emplace(id, std::prev(_order.end()));
    pit->second->ids.push_back(id);
}

void BadSignatures::_turn(qint64 nowMs) {
    // 119999 is minute 1 and 120000 is minute 2, where the counts start afresh.
    const qint64 t = nowMs / 60000;
    if (t != _turnNo) {
        _turnNo = t;
        _counts.clear();
    }
}

bool BadSignatures::_unknown(const QString &place) { return place.isEmpty() || place.endsWith(QLatin1Char('|')); }

bool BadSignatures::mayCheck(const QString &place, qint64 nowMs) {
    _turn(nowMs);
    // Unknown places share one count, kept under the empty key, with a higher limit.
    if (_unknown(place))
        return _counts.value(QString()) < kUnknownPerTurn;
    return _counts.value(place) < _perTurn;
}

void BadSignatures::failed(const QString &place, qint64 nowMs) {
    _turn(nowMs);
    _counts[_unknown(place) ? QString() : place] += 1;
}

} // namespace quorvel::relay
