/*
 * Checks where the granted relays are and keeps the last known place of each by relay name. A
 * refresh reads the granted list, runs the checks side by side, waits for them together and then
 * folds the results into _places. Entries of relays no longer granted stay in _places, and
 * placed() filters them out when asked.
 */
#include "quorvel_messaging/circles/circle_relay_places.h"

#include "quorvel_messaging/circles/circle_relays.h"
#include "quorvel_messaging/circles/circles.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"

#include <QPointer>
#include <QSet>

namespace quorvel {

CircleRelayPlaces::CircleRelayPlaces(std::function<std::vector<GrantedRelay>()> granted, Check check, QObject *parent)
    : QObject(parent), _granted(std::move(granted)), _check(std::move(check)) {}

CircleRelayPlaces::~CircleRelayPlaces() = default;

std::vector<GrantedRelay> CircleRelayPlaces::grantedNow(Circles &circles) {
    std::vector<GrantedRelay> out;
    CircleRelays *relays = circles.relays();
    if (!relays)
        return out;
    QSet<QString> seen;
    // A copy: the list may change while the relays are read.
    const std::vector<Circle> list = circles.circles();
    for (const Circle &circle : list)
        for (const CircleRelay &r : relays->liveOf(circle)) {
            // A relay granted to several circles is listed once, under the first circle that has
            // it.
            if (seen.contains(r.relay))
                continue;
            seen.insert(r.relay);
            out.push_back(GrantedRelay{r.addr, circle.manifest.name, r.relay});
        }
    return out;
}

std::vector<CircleRelayPlace> CircleRelayPlaces::placed() const {
    QSet<QString> names;
    for (const GrantedRelay &g : _granted())
        names.insert(g.name);
    std::vector<CircleRelayPlace> out;
    for (const CircleRelayPlace &p : _places)
        if (names.contains(p.name))
            out.push_back(p);
    return out;
}

QCoro::Task<void> CircleRelayPlaces::refresh() {
    // A call made during a running refresh returns at once, without waiting for its results.
    if (_refreshing)
        co_return;
    _refreshing = true;
    // The object may be destroyed while the checks are awaited, so self is tested before any
    // member is touched again.
    QPointer<CircleRelayPlaces> self(this);
    std::vector<GrantedRelay> list;
    // Without resetting the flag, a throw here would block every later refresh.
    try {
        list = _granted();
    } catch (...) {
        _refreshing = false;
        throw;
    }
    auto checks = std::make_shared<std::vector<RelayCheck>>(list.size());
    // The extra one belongs to this function. With 3 relays the count starts at 4, so checks that
    // finish at once cannot wake the latch before all are started; with none it is 1, and the
    // decrement below wakes it.
    auto left = std::make_shared<int>(int(list.size()) + 1);
    auto done = std::make_shared<stelvane::web::Latch>();
    // Captures nothing: the parameters live in the coroutine's own frame, so a check can outlast
    // this object.
    auto one = [](Check check, QString url, std::shared_ptr<std::vector<RelayCheck>> checks, size_t i,
                  std::shared_ptr<int> left, std::shared_ptr<stelvane::web::Latch> done) -> QCoro::Task<void> {
        try {
            auto checking = check(url);
            (*checks)[i] = co_await std::move(checking);
        } catch (...) {
            // A failed check counts as a problem of its own.
            (*checks)[i] = RelayCheck::failed(QString());
        }
        if (--*left == 0)
            done->wake();
    };
    std::vector<QCoro::Task<void>> running;
    for (size_t i = 0; i < list.size(); ++i)
        running.push_back(one(_check, list[i].addr, checks, i, left, done));
    if (--*left == 0)
        done->wake();
    co_await done->wait();
    if (!self)
        co_return;
    bool changedAny = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const GrantedRelay &g = list[i];
        const RelayCheck &c = (*checks)[i];
        auto kept = std::find_if(_places.begin(), _places.end(), [&](const auto &p) { return p.name == g.name; });
        // A failed check falls back on the place kept before, marked as not answering. A check
        // without a problem that brings no place removes the entry.
        std::optional<RelayPlace> place;
        if (!c.problem)
            place = c.place;
        else if (kept != _places.end())
            place = kept->place;
        if (!place) {
            if (kept != _places.end()) {
                _places.erase(kept);
                changedAny = true;
            }
            continue;
        }
        CircleRelayPlace entry{g.name, g.circle, *place, !c.problem, std::nullopt, stelvane::Clock::instance().now()};
        if (!c.problem && c.tookMs)
            entry.ms = *c.tookMs;
        if (kept != _places.end())
            *kept = entry;
        else
            _places.push_back(entry);
        changedAny = true;
    }
    // Cleared before the signal, so a slot may start another refresh.
    _refreshing = false;
    if (changedAny)
        Q_EMIT changed();
}

void CircleRelayPlaces::addListener() { _watch.add(); }

void CircleRelayPlaces::removeListener() { _watch.remove(); }

} // namespace quorvel
