#pragma once

// The hourly budget of background username lookups, shared by the friend
// list and the username watch so that together they stay within the relay's
// limit.

#include <QList>

#include <exception>
#include <functional>
#include <optional>

namespace quorvel {

class LookupBudget {
public:
    static constexpr qint64 kWindowMs = 3'600'000;
    static constexpr int kHourly = 30;

    // The account's number of devices; none: one.
    std::function<std::optional<int>()> devices;

    void took();
    void refused();
    static bool isRefusal(const std::exception &error);
    std::optional<qint64> refusedUntil();
    std::optional<qint64> freesBy();
    int perDevice() const;
    int forRequests() const;
    qint64 nextFree(bool wholeShare);
    bool may(bool wholeShare);
    void clear();

private:
    void tidy(qint64 now);
    int deviceCount() const;

    QList<qint64> _times;
    qint64 _refusedAt = 0;
};

} // namespace quorvel
