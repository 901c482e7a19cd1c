/*
 * Moves the device to the quickest official relay, on a timer. start arms a first look and then a
 * repeating one; each look asks _may whether moving is allowed, refreshes the relay statuses, lets
 * fasterRelay pick a target, and moves through the RelaySeat, a set of functions that stand
 * between this class and the network. Looks never overlap, because _busy is held across the
 * awaits. Anything these objects point to may vanish during an await, so pointers are guarded and
 * checked again afterwards.
 */
#include "quorvel_messaging/net/auto_relay.h"

#include "quorvel_messaging/net/choice_store.h"
#include "quorvel_messaging/net/hub_carrier.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

namespace quorvel {

// Each function holds a guarded pointer, so a seat may outlive the Net: it then gives no state,
// the home hub as address, and does nothing for moves and notes.
RelaySeat RelaySeat::of(Net &net) {
    QPointer<Net> n(&net);
    RelaySeat s;
    s.state = [n]() -> ChoiceStore * { return n ? n->state() : nullptr; };
    s.hubState = [n]() -> std::optional<CarrierState> {
        if (!n || !n->hub())
            return std::nullopt;
        return n->hub()->state();
    };
    s.hubUrl = [n] { return n ? n->hubUrl() : Net::homeHub(); };
    s.setHub = [n](QString address) -> QCoro::Task<void> {
        if (!n)
            co_return;
        auto moving = n->setHub(address, std::nullopt);
        co_await std::move(moving);
    };
    s.note = [n](const QString &text) {
        if (n)
            n->addNote(text);
    };
    return s;
}

AutoRelay::AutoRelay(RelaySeat seat, OfficialRelays *relays, QObject *parent)
    : QObject(parent), _seat(std::move(seat)), _relays(relays) {}

AutoRelay::~AutoRelay() = default;

// Without a store, or with the key unset, the automatic choice counts as on.
bool AutoRelay::onIn(const ChoiceStore *state) {
    if (!state)
        return true;
    return state->flag(QStringLiteral("net_hub_auto"), true);
}

// Only the first call has an effect; later ones do not replace state or held.
void AutoRelay::start(ChoiceStore *state, std::function<bool()> held) {
    if (_started)
        return;
    _started = true;
    _state = state;
    _held = std::move(held);
    _first.reset(stelvane::Clock::instance().createTimer(nullptr));
    _first->setSingleShot(true);
    connect(_first.get(), &stelvane::Timer::timeout, this, [this] {
        auto t = look();
        Q_UNUSED(t);
        // Created only now, so the period counts from the first look: looks fall at 8 s, 908 s,
        // 1808 s and so on. A tick that finds a look still running does nothing.
        _every.reset(stelvane::Clock::instance().createTimer(nullptr));
        connect(_every.get(), &stelvane::Timer::timeout, this, [this] {
            auto t = look();
            Q_UNUSED(t);
        });
        _every->start(everyMs);
    });
    _first->start(firstAfterMs);
}

bool AutoRelay::_may() const {
    // The store given to start comes first; if there is none or it has been destroyed, the seat's
    // is asked.
    const ChoiceStore *settings = _state ? _state.data() : (_seat.state ? _seat.state() : nullptr);
    if (!onIn(settings))
        return false;
    // Asks only that a hub carrier exists. One that is down passes too, so a dead relay can still
    // be left.
    if (!_seat.hubState || !_seat.hubState())
        return false;
    if (_held && _held())
        return false;
    return true;
}

// Picks the lowest answer time among usable relays, then demands a clear gain over the current one
// so that the device does not hop between near equals. None means stay.
std::optional<OfficialRelay> AutoRelay::fasterRelay(
    const QString &current, const std::function<std::optional<RelayStatus>(const OfficialRelay &)> &statusOf) {
    const auto cur = official_relays::officialRelayAt(current);
    if (!cur)
        return std::nullopt;
    const auto &all = official_relays::all();
    // Relies on the shared relay being first in the list, and on the list not being empty.
    const QString sharedCode = all.front().code;
    std::optional<OfficialRelay> best;
    int bestMs = 0;
    for (const OfficialRelay &r : all) {
        const auto s = statusOf(r);
        if (!s || !s->up || !s->ms)
            continue;
        // Any other relay counts only while its own link to the shared relay is up, however fast
        // it answers.
        if (!r.shared()) {
            auto link = s->links.find(sharedCode);
            if (link == s->links.end() || !link->second.up)
                continue;
        }
        if (!best || *s->ms < bestMs) {
            best = r;
            bestMs = *s->ms;
        }
    }
    if (!best || best->code == cur->code)
        return std::nullopt;
    // With no working measurement of the current relay there is nothing to compare, so any usable
    // one wins.
    const auto now = statusOf(*cur);
    if (!now || !now->up || !now->ms)
        return best;
    const int curMs = *now->ms;
    // The gain must exceed a quarter of the current time, and at least 25 ms. From 200 ms the
    // margin is 50, so 149 moves and 150 stays; from 60 ms it is 25, so 34 moves and 35 stays.
    if (bestMs + std::max(25, curMs / 4) < curMs)
        return best;
    return std::nullopt;
}

QCoro::Task<std::optional<OfficialRelay>> AutoRelay::look() {
    if (_busy || !_may() || !_relays)
        co_return std::nullopt;
    _busy = true;
    QPointer<AutoRelay> self(this);
    std::optional<OfficialRelay> out;
    try {
        QPointer<OfficialRelays> relays = _relays;
        auto refreshing = relays->refresh();
        co_await std::move(refreshing);
        if (!self)
            co_return std::nullopt;
        // Asked again, since the setting, the hub or the hold may have changed during the refresh.
        if (relays && _may()) {
            const QString current = _seat.hubUrl();
            const auto statusOf = [relays](const OfficialRelay &r) -> std::optional<RelayStatus> {
                if (!relays)
                    return std::nullopt;
                return relays->statusOf(r);
            };
            const auto best = fasterRelay(current, statusOf);
            if (best) {
                const auto from = official_relays::officialRelayAt(current);
                QString to = best->hub();
                if (best->shared())
                    to.clear();
                auto moving = _seat.setHub(to);
                co_await std::move(moving);
                // The move may have outlived this object; no member may be touched after that.
                if (!self)
                    co_return std::nullopt;
                QString words = QStringLiteral("Moved to the relay in ") + best->city +
                                QStringLiteral(", the fastest from here (") +
                                QString::number(*statusOf(*best)->ms) + QStringLiteral(" ms");
                if (from) {
                    const auto fromStatus = statusOf(*from);
                    QString ms = QStringLiteral("–");
                    if (fromStatus && fromStatus->ms)
                        ms = QString::number(*fromStatus->ms);
                    words += QStringLiteral(", ") + from->city + u' ' + ms + QStringLiteral(" ms");
                }
                words += u')';
                if (_seat.note)
                    _seat.note(words);
                out = best;
            }
        }
    } catch (const std::exception &e) {
        // A failed refresh or move ends only this look; the next tick tries again.
        stelvane::devLog(u"relays", QStringLiteral("the automatic relay choice failed: ") + QString::fromUtf8(e.what()));
        out.reset();
    }
    if (self)
        _busy = false;
    co_return out;
}

} // namespace quorvel
