/*
 * Limits how many bytes its connections together keep in memory, and ends some of them when the
 * sum passes _most. Each WireHold counts one connection's unfinished input and waiting output; its
 * owner reports changes, and _changed carries them into the shared total, the set of active holds
 * and the timer. Growth can end this hold or others, so the caller must look at the returned bool.
 * Shrinking may wake holds that wait for room, and a sweep each second ends those stuck too long.
 */
#include "quorvel_relay/wire_budget.h"

#include "stelvane_base/clock.h"

#include <QMetaObject>

#include <algorithm>

namespace quorvel::relay {

namespace {
using stelvane::nowMs;
constexpr qint64 kInStep = 16384;
constexpr qint64 kOutStep = 65536;
} // namespace

WireHold::~WireHold()
{
    close();
}

void WireHold::_runSoon(std::function<void()> fn)
{
    QMetaObject::invokeMethod(budget, std::move(fn), Qt::QueuedConnection);
}

// overSince keeps the moment the output first went past _eachOut and is cleared once it is back
// within it; sweep ends the hold after 10 s on end.
void WireHold::_over(qint64 t)
{
    if (queuedBytes + behindBytes > budget->_eachOut) {
        if (overSince < 0)
            overSince = t;
    } else {
        overSince = -1;
    }
}

// `before` must be total() taken ahead of the change: _total moves by the difference, so a count
// altered without this call would leave the sum wrong.
void WireHold::_changed(qint64 before)
{
    WireBudget &b = *budget;
    const qint64 after = total();
    b._total += after - before;
    if (after <= b.bigMark())
        bigSince = -1;
    else if (bigSince < 0)
        bigSince = b._now();
    if (after == 0) {
        b._active.erase(this);
    } else {
        b._active.insert(this);
        if (!b._sweeper->isActive())
            b._sweeper->start(1000);
    }
    if (after < before)
        b._roomMade();
}

bool WireHold::incoming(qint64 n)
{
    if (closed)
        return false;
    const qint64 t = budget->_now();
    // Progress is counted in steps of kInStep: from a mark of 1000, a size of 17383 leaves
    // inProgressAt alone and 17384 renews it. A few bytes now and then therefore don't put off the
    // stall limit.
    if (n == 0 || inBytes == 0 || n >= inMark + kInStep || n < inMark) {
        inProgressAt = t;
        inMark = n;
    }
    if (inBytes == 0 || n < inBytes)
        messageSince = t;
    const qint64 before = total();
    const bool grew = n > inBytes;
    // Has to come before inBytes changes, because _inPlace works out the difference from the old
    // value.
    budget->_inPlace(this, n);
    inBytes = n;
    _changed(before);
    if (grew && !place.isEmpty() && budget->placeBytes(place) > budget->placeCap()) {
        budget->_end(this);
        return false;
    }
    if (!grew)
        return true;
    return budget->_fit(t, this);
}

bool WireHold::_grow(qint64 &count, qint64 n)
{
    if (closed)
        return false;
    const qint64 t = budget->_now();
    // Output starting from empty gets a fresh progress time; otherwise the idle time before it
    // would count as a stall.
    if (queuedBytes == 0 && behindBytes == 0) {
        outProgressAt = t;
        movedBytes = 0;
    }
    const qint64 before = total();
    count += n;
    _over(t);
    _changed(before);
    return budget->_fit(t, this);
}

bool WireHold::queued(qint64 n) { return _grow(queuedBytes, n); }

bool WireHold::behind(qint64 n) { return _grow(behindBytes, n); }

void WireHold::behindDone(qint64 n)
{
    if (closed)
        return;
    const qint64 before = total();
    behindBytes = std::max<qint64>(0, behindBytes - n);
    _over(budget->_now());
    _changed(before);
}

void WireHold::sent(qint64 n)
{
    if (closed)
        return;
    const qint64 t = budget->_now();
    const qint64 before = total();
    queuedBytes = std::max<qint64>(0, queuedBytes - n);
    movedBytes += n;
    // Small writes add up: four of 16384 bytes reach kOutStep and renew the progress time.
    if ((queuedBytes == 0 && behindBytes == 0) || movedBytes >= kOutStep) {
        outProgressAt = t;
        movedBytes = 0;
    }
    _over(t);
    _changed(before);
    if (closed)
        return;
    if (wantsRoom && queuedBytes < WireBudget::kRoomBelow) {
        wantsRoom = false;
        if (budget->_total < budget->_most) {
            auto fn = std::move(onRoom);
            onRoom = nullptr;
            if (fn)
                _runSoon(std::move(fn));
        } else {
            budget->_waiting.insert(this);
        }
    }
}

// Asks for fn to run once, when less than kRoomBelow is queued and the total is below _most. One
// callback is kept, so a second request replaces a pending one, and fn runs from the event loop,
// not inside this call.
void WireHold::whenRoom(std::function<void()> fn)
{
    if (closed)
        return;
    onRoom = std::move(fn);
    if (queuedBytes < WireBudget::kRoomBelow) {
        if (budget->_total < budget->_most) {
            auto run = std::move(onRoom);
            onRoom = nullptr;
            _runSoon(std::move(run));
        } else {
            budget->_waiting.insert(this);
        }
    } else {
        wantsRoom = true;
    }
}

qint64 WireHold::stalledFor(qint64 t) const
{
    qint64 stall = (queuedBytes > 0 || behindBytes > 0) ? t - outProgressAt : 0;
    if (inBytes > 0 && t - inProgressAt > stall)
        stall = t - inProgressAt;
    return stall;
}

void WireHold::close()
{
    if (budget)
        budget->_drop(this);
}

void WireHold::end()
{
    if (budget)
        budget->_end(this);
}

WireBudget::WireBudget(Traffic *traffic, qint64 most, qint64 eachOut, QObject *parent)
    : QObject(parent), _traffic(traffic), _most(most), _eachOut(eachOut)
{
    _sweeper = stelvane::Clock::instance().createTimer(this);
    connect(_sweeper, &stelvane::Timer::timeout, this, &WireBudget::sweep);
}

WireBudget::~WireBudget() = default;

bool WireBudget::sweeping() const
{
    return _sweeper->isActive();
}

std::unique_ptr<WireHold> WireBudget::open(std::function<void()> onDrop, const QString &place)
{
    std::unique_ptr<WireHold> hold(new WireHold());
    hold->budget = this;
    hold->place = place;
    hold->onDrop = std::move(onDrop);
    const qint64 t = nowMs();
    hold->inProgressAt = hold->outProgressAt = hold->messageSince = t;
    return hold;
}

void WireBudget::_inPlace(WireHold *hold, qint64 n)
{
    if (hold->place.isEmpty())
        return;
    const qint64 sum = _byPlace.value(hold->place, 0) + (n - hold->inBytes);
    if (sum <= 0)
        _byPlace.remove(hold->place);
    else
        _byPlace.insert(hold->place, sum);
}

void WireBudget::_drop(WireHold *hold)
{
    if (hold->closed)
        return;
    const qint64 before = hold->total();
    hold->closed = true;
    _inPlace(hold, 0);
    hold->inBytes = hold->queuedBytes = hold->behindBytes = 0;
    hold->bigSince = hold->overSince = -1;
    hold->onRoom = nullptr;
    hold->wantsRoom = false;
    _waiting.erase(hold);
    hold->_changed(before);
    _active.erase(hold);
}

void WireBudget::_end(WireHold *hold)
{
    if (hold->closed)
        return;
    _drop(hold);
    if (hold->onDrop) {
        // A copy, so the function stays alive even if running it destroys the hold.
        auto fn = hold->onDrop;
        fn();
    }
}

// Brings the total down towards _most by ending holds in two rounds: first those stalled or
// oversized for 2 s, then those whose message has been unfinished for 5 s. If neither frees
// enough, the total stays above. The result says whether the given hold is still open, not whether
// the total fits.
bool WireBudget::_fit(qint64 t, WireHold *hold)
{
    if (_total <= _most)
        return true;
    std::vector<WireHold *> first;
    for (WireHold *h : _active.snapshot())
        if (h->stalledFor(t) >= 2000 || (h->bigSince >= 0 && t - h->bigSince >= 2000))
            first.push_back(h);
    // Longest stall first, larger total on a tie: stalls of 4000, 3000 and 3000 ms with 10, 50 and
    // 80 bytes go in the order 10, 80, 50.
    std::stable_sort(first.begin(), first.end(), [t](WireHold *a, WireHold *b) {
        const qint64 sa = a->stalledFor(t), sb = b->stalledFor(t);
        if (sa != sb)
            return sa > sb;
        return a->total() > b->total();
    });
    for (WireHold *h : first) {
        if (_total <= _most)
            break;
        _end(h);
    }
    if (_total > _most) {
        std::vector<WireHold *> second;
        for (WireHold *h : _active.snapshot())
            if (h->inBytes > 0 && t - h->messageSince >= 5000)
                second.push_back(h);
        std::stable_sort(second.begin(), second.end(),
                         [](WireHold *a, WireHold *b) { return a->messageSince < b->messageSince; });
        for (WireHold *h : second) {
            if (_total <= _most)
                break;
            _end(h);
        }
    }
    return hold ? !hold->closed : true;
}

void WireBudget::sweep()
{
    const qint64 t = nowMs();
    for (WireHold *h : _active.snapshot()) {
        if (h->closed || !_active.contains(h))
            continue;
        if ((h->overSince >= 0 && t - h->overSince >= 10000)
            || (h->inBytes > 0 && t - h->inProgressAt >= 20000))
            _end(h);
    }
    _fit(t, nullptr);
    // _changed starts the timer again when a hold next has bytes.
    if (_active.empty())
        _sweeper->stop();
}

qint64 WireBudget::_now() const
{
    return _moments > 0 ? _momentAt : nowMs();
}

WireBudget::Moment::Moment(WireBudget *budget) : _budget(budget)
{
    // Only the outermost Moment reads the clock; while one lives, _now() keeps giving that same
    // time.
    if (budget && budget->_moments++ == 0)
        budget->_momentAt = nowMs();
}

WireBudget::Moment::~Moment()
{
    if (_budget)
        --_budget->_moments;
}

void WireBudget::_roomMade()
{
    if (_waiting.empty() || _roomScheduled || _total >= _most)
        return;
    _roomScheduled = true;
    QMetaObject::invokeMethod(this, [this] { _wake(); }, Qt::QueuedConnection);
}

void WireBudget::_wake()
{
    // Cleared before the callbacks run, so room made by them can schedule another round.
    _roomScheduled = false;
    while (!_waiting.empty() && _total < _most) {
        WireHold *h = _waiting.takeFirst();
        if (h->closed)
            continue;
        if (h->queuedBytes < kRoomBelow) {
            // Moved out first, so fn can call whenRoom again for its next turn.
            auto fn = std::move(h->onRoom);
            h->onRoom = nullptr;
            if (fn)
                fn();
        } else {
            // Its own queue has filled up meanwhile; sent() will pick it up once that drains.
            h->wantsRoom = true;
        }
    }
}

} // namespace quorvel::relay
