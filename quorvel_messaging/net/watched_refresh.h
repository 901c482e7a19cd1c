#pragma once

// A record that refreshes itself while someone watches it: the first
// watcher refreshes at once and starts the timer, the last one stops it.

#include "stelvane_base/clock.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quorvel {

class WatchedRefresh {
public:
    WatchedRefresh(QObject *owner, qint64 everyMs, std::function<void()> refresh)
        : _owner(owner), _everyMs(everyMs), _refresh(std::move(refresh))
    {
    }

    void add()
    {
        if (++_watching != 1)
            return;
        _refresh();
        _timer.reset(stelvane::Clock::instance().createTimer(nullptr));
        QObject::connect(_timer.get(), &stelvane::Timer::timeout, _owner, [this] { _refresh(); });
        _timer->start(_everyMs);
    }
    void remove()
    {
        if (_watching <= 0)
            return;
        if (--_watching == 0)
            _timer.reset();
    }
    bool watched() const { return _timer != nullptr; }

private:
    QObject *_owner;
    qint64 _everyMs;
    std::function<void()> _refresh;
    std::unique_ptr<stelvane::Timer> _timer;
    int _watching = 0;
};

} // namespace quorvel
