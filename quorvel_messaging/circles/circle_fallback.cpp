/*
 * Moves the device onto a circle's relay when the official relays are known to be silent, and back
 * once one answers. A timer calls look(), which asks _answering() what is up and then picks
 * _away(), _back() or waiting. The record _onCircle tells the two directions apart, and _keep()
 * writes it to the settings for restore() to read after a restart. _awaySince times the silence,
 * and _tried holds the addresses already attempted. The object may go while a call waits, so
 * members are used after a co_await only once a QPointer shows it is still there.
 */
#include "quorvel_messaging/circles/circle_fallback.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/net/net.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/json.h"

namespace quorvel {

using stelvane::Json;

std::optional<OnCircleRelays> OnCircleRelays::fromJson(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    const auto circle = stelvane::jsonText(value, "circle"), name = stelvane::jsonText(value, "name"),
               from = stelvane::jsonText(value, "from"), to = stelvane::jsonText(value, "to");
    // A record without a target is useless, since look() compares "to" with the relay in use.
    // "via" and "host" may be absent and then read as empty.
    if (!circle || !name || !from || !to || to->isEmpty())
        return std::nullopt;
    return OnCircleRelays{*circle, *name, *from, *to, stelvane::jsonText(value, "via").value_or(QString()),
                          stelvane::jsonText(value, "host").value_or(QString())};
}

Json OnCircleRelays::toJson() const {
    Json out = Json::object();
    out["circle"] = stelvane::toStd(circle);
    out["name"] = stelvane::toStd(name);
    out["from"] = stelvane::toStd(from);
    out["to"] = stelvane::toStd(to);
    if (!via.isEmpty())
        out["via"] = stelvane::toStd(via);
    if (!host.isEmpty())
        out["host"] = stelvane::toStd(host);
    return out;
}

CircleFallback::CircleFallback(RelaySeat seat, OfficialRelays *relays, QObject *parent)
    : QObject(parent), _seat(std::move(seat)), _relays(relays) {
    // Empty suppliers let plans() call both without a check; it finds nothing until they are
    // replaced.
    relaysOf = [](const Circle &) { return std::vector<CircleFallbackRelay>{}; };
    circles = [] { return std::vector<Circle>{}; };
}

// Defined here because the header only forward-declares Timer, and destroying the unique_ptr needs
// the full type.
CircleFallback::~CircleFallback() = default;

void CircleFallback::start(AppState *state, std::function<bool()> busy, bool timed) {
    if (_state)
        return;
    _busy = std::move(busy);
    restore(state);
    if (!timed)
        return;
    _timer.reset(stelvane::Clock::instance().createTimer(nullptr));
    connect(_timer.get(), &stelvane::Timer::timeout, this, [this] {
        // A QCoro task starts at once and runs on after its handle is gone, so dropping t does not
        // stop the look.
        auto t = look();
        Q_UNUSED(t);
    });
    _timer->start(everyMs);
}

void CircleFallback::restore(AppState *state) {
    _state = state;
    const QString text = state ? state->choice(QStringLiteral("net_circle_fallback"), QString()) : QString();
    std::optional<Json> json;
    if (!text.isEmpty())
        json = stelvane::parseJson(text.toUtf8());
    _onCircle.reset();
    if (json)
        _onCircle = OnCircleRelays::fromJson(*json);
    if (_onCircle)
        Q_EMIT changed();
}

bool CircleFallback::_isBusy() const { return _busy && _busy(); }

// Stores an empty text for no record, which restore() reads back as none. Without a state the
// change lives in memory only.
void CircleFallback::_keep(std::optional<OnCircleRelays> record) {
    _onCircle = std::move(record);
    if (_state) {
        QString text;
        if (_onCircle)
            text = QString::fromUtf8(stelvane::dumpJson(_onCircle->toJson()));
        _state->set(QStringLiteral("net_circle_fallback"), text);
    }
    Q_EMIT changed();
}

// None means the state is unknown, while an empty list means statuses are known and no relay is
// up. look() counts silence only for the empty list. When the hub in use is official and up, that
// one address is the answer and no refresh is needed.
QCoro::Task<std::optional<QStringList>> CircleFallback::_answering() {
    const QString url = _seat.hubUrl();
    if (_seat.hubState && _seat.hubState() == CarrierState::up && official_relays::officialRelayAt(url))
        co_return QStringList{url};
    if (!_relays)
        co_return std::nullopt;
    // The relays object can be destroyed during the refresh, hence the guarded copy; nothing after
    // the wait touches this.
    QPointer<OfficialRelays> relays = _relays;
    auto refreshing = relays->refresh();
    co_await std::move(refreshing);
    if (!relays)
        co_return std::nullopt;
    bool any = false;
    QStringList out;
    for (const OfficialRelay &r : official_relays::all()) {
        const auto s = relays->statusOf(r);
        if (!s)
            continue;
        any = true;
        // _back() looks for the recorded hub address among these strings, so they must have the
        // same form as hubUrl().
        if (s->up)
            out << QStringLiteral("wss://") + r.host() + QStringLiteral("/hub");
    }
    if (!any)
        co_return std::nullopt;
    co_return out;
}

QCoro::Task<std::vector<CircleFallbackPlan>> CircleFallback::plans() {
    std::vector<CircleFallbackPlan> out;
    for (const Circle &c : circles())
        for (const CircleFallbackRelay &r : relaysOf(c))
            if (!r.to.isEmpty() && !_tried.contains(r.to))
                out.push_back(CircleFallbackPlan{c.seed, c.manifest.name, r});
    co_return out;
}

QCoro::Task<std::optional<QString>> CircleFallback::_away() {
    QPointer<CircleFallback> self(this);
    // Read before the move, so that the record names the relay to return to.
    const QString from = _seat.hubUrl();
    auto planning = plans();
    const std::vector<CircleFallbackPlan> found = co_await std::move(planning);
    if (!self || found.empty())
        co_return std::nullopt;
    const CircleFallbackPlan &plan = found.front();
    // Marked before the move: if the move throws, the next look takes the following plan instead
    // of repeating this one.
    _tried.insert(plan.relay.to);
    auto moving = _move(plan.relay.to);
    co_await std::move(moving);
    if (!self)
        co_return std::nullopt;
    _keep(OnCircleRelays{plan.circle, plan.name, from, plan.relay.to, plan.relay.via, plan.relay.host});
    if (_seat.note)
        _seat.note(QStringLiteral("On ") + plan.name + QStringLiteral("'s relays while Stelvane's can't be reached"));
    QString to = plan.relay.to;
    co_return to;
}

QCoro::Task<QString> CircleFallback::_back(OnCircleRelays record, QStringList answering) {
    QPointer<CircleFallback> self(this);
    QString target = answering.value(0);
    // The relay left earlier wins if it answers, otherwise the first in the list. With A and B
    // answering, a record from B returns to B and one from C goes to A.
    if (answering.contains(record.from))
        target = record.from;
    auto moving = _move(target);
    co_await std::move(moving);
    if (!self)
        co_return target;
    _keep(std::nullopt);
    _awaySince.reset();
    _tried.clear();
    QString words = QStringLiteral("Back on Stelvane's relays");
    if (const auto relay = official_relays::officialRelayAt(target))
        words += QStringLiteral(", in ") + relay->city;
    if (_seat.note)
        _seat.note(words);
    co_return target;
}

QCoro::Task<void> CircleFallback::_move(QString address) {
    QString to = address;
    // The home hub is handed to setHub() as an empty address.
    if (address == Net::homeHub())
        to.clear();
    auto moving = _seat.setHub(to);
    co_await std::move(moving);
}

QCoro::Task<std::optional<QString>> CircleFallback::look() {
    // A look can wait longer than the 10 s between timer ticks; a second one running beside it
    // could start another move.
    if (_looking)
        co_return std::nullopt;
    _looking = true;
    QPointer<CircleFallback> self(this);
    std::optional<QString> out;
    // Exceptions end here so that _looking is cleared below; if it stayed set, every later look
    // would return at once.
    try {
        const QString inUse = _seat.hubUrl();
        // The hub was changed by other means since the move, so the record no longer holds and is
        // dropped without moving back.
        if (_onCircle && inUse != _onCircle->to) {
            _keep(std::nullopt);
        } else if (!_onCircle && !official_relays::officialRelayAt(inUse)) {
            // The device is on a relay that is not official, so silence of the official ones does
            // not count.
            _awaySince.reset();
        } else {
            auto asking = _answering();
            const std::optional<QStringList> answering = co_await std::move(asking);
            if (!self)
                co_return std::nullopt;
            // An unknown state neither starts nor resets the count of silence.
            if (answering) {
                if (!_onCircle) {
                    if (!answering->isEmpty()) {
                        _awaySince.reset();
                        _tried.clear();
                    } else {
                        const qint64 now = stelvane::Clock::instance().monotonicMs();
                        if (!_awaySince)
                            _awaySince = now;
                        // With silence first seen at 5000 ms, looks at 15000 and 25000 wait and
                        // the one at 35000 moves, as 30000 has passed. Being busy delays the move
                        // but not the count, so the first free look after that goes.
                        if (now - *_awaySince >= silentForMs && !_isBusy()) {
                            auto going = _away();
                            out = co_await std::move(going);
                        }
                    }
                } else if (!answering->isEmpty() && !_isBusy()) {
                    auto going = _back(*_onCircle, *answering);
                    out = co_await std::move(going);
                }
            }
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"relays", QStringLiteral("a circle fallback look failed: ") + QString::fromUtf8(e.what()));
        out.reset();
    }
    if (self)
        _looking = false;
    co_return out;
}

} // namespace quorvel
