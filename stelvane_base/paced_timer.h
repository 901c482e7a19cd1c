#pragma once

// A periodic tick at one pace while the app is seen and at another, or not
// at all, while it is not; it ticks at once when the app comes back.

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace stelvane {

class Timer;

// Whether the app's window is seen, and word of each change.
struct Visibility {
    std::function<bool()> now = {};
    // Calls changed with each new value until the handle goes.
    std::function<std::shared_ptr<void>(std::function<void(bool)> changed)> follow = {};
};

class PacedTimer {
public:
    PacedTimer(qint64 seenMs, std::optional<qint64> unseenMs, std::function<void()> tick, Visibility seen);
    ~PacedTimer();
    PacedTimer(const PacedTimer &) = delete;
    PacedTimer &operator=(const PacedTimer &) = delete;

    // Stops it for good.
    void cancel();

private:
    void arm();
    void changed(bool seen);

    qint64 _seenMs;
    std::optional<qint64> _unseenMs;
    std::function<void()> _tick;
    Visibility _visibility;
    QObject _context;
    QPointer<Timer> _timer;
    std::shared_ptr<void> _following;
    bool _seen = true;
    bool _cancelled = false;
};

} // namespace stelvane
