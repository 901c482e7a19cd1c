/*
 * Keeps the times of lookups made in the last window and the time of the last refusal, and works
 * out from them when the next lookup may go. Callers ask may() or nextFree(), then report took()
 * for a lookup and refused() when isRefusal() recognises the error. Times that a clock set back
 * has left in the future are dropped before use.
 */
#include "quorvel_messaging/net/lookup_budget.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

void LookupBudget::tidy(qint64 now) {
    _times.removeIf([now](qint64 t) { return now - t >= kWindowMs || t > now; });
    if (_refusedAt > now)
        _refusedAt = now; // the clock was set back
}

void LookupBudget::took() { _times.append(stelvane::Clock::instance().nowMs()); }

void LookupBudget::refused() { _refusedAt = stelvane::Clock::instance().nowMs(); }

bool LookupBudget::isRefusal(const std::exception &error) {
    return std::strstr(error.what(), "Too many lookups") != nullptr;
}

std::optional<qint64> LookupBudget::refusedUntil() {
    const qint64 now = stelvane::Clock::instance().nowMs();
    tidy(now);
    if (_refusedAt > 0 && now < _refusedAt + kWindowMs)
        return _refusedAt + kWindowMs;
    return std::nullopt;
}

std::optional<qint64> LookupBudget::freesBy() {
    const auto until = refusedUntil();
    if (!until)
        return std::nullopt;
    std::optional<qint64> least;
    // The oldest lookup counted at the refusal leaves the window first: lookups at minutes 10 and
    // 30 and a refusal at 40 give minute 70, not 100.
    for (qint64 t : std::as_const(_times))
        if (t > _refusedAt - kWindowMs && t <= _refusedAt && (!least || t < *least))
            least = t;
    if (least && *least + kWindowMs <= *until)
        return *least + kWindowMs;
    return until;
}

int LookupBudget::deviceCount() const {
    if (!devices)
        return 1;
    try {
        const auto n = devices();
        return n && *n >= 1 ? *n : 1;
    } catch (const std::exception &e) {
        stelvane::devLog(QStringLiteral("me"), QStringLiteral("device count for lookups failed: ") +
                                                   QString::fromUtf8(e.what()));
        return 1;
    }
}

int LookupBudget::perDevice() const { return std::max(2, kHourly / deviceCount()); }

int LookupBudget::forRequests() const {
    const int share = perDevice();
    // A third of the share, at least one, is held back: 30 leaves 20, 7 leaves 5 and 2 leaves 1.
    return share - std::max(1, share / 3);
}

qint64 LookupBudget::nextFree(bool wholeShare) {
    const qint64 now = stelvane::Clock::instance().nowMs();
    tidy(now);
    const int allowance = wholeShare ? perDevice() : forRequests();
    const qsizetype n = _times.size();
    // With 25 times and an allowance of 20, _times[5] must expire before 19 remain.
    qint64 free = n >= allowance ? _times[n - allowance] + kWindowMs : now;
    if (const auto until = refusedUntil(); until && *until > free)
        free = *until;
    return free;
}

bool LookupBudget::may(bool wholeShare) { return stelvane::Clock::instance().nowMs() >= nextFree(wholeShare); }

void LookupBudget::clear() {
    _times.clear();
    _refusedAt = 0;
}

} // namespace quorvel
