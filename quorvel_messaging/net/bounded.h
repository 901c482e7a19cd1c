#pragma once

// Awaiting a task with a time limit on the process clock. Included by the
// network's .cpp files only.

#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel::bounded {

struct TimedOut : std::exception {
    const char *what() const noexcept override { return "no answer in time"; }
};

namespace detail {
template <typename T>
struct Race {
    stelvane::web::Latch done;
    bool over = false;
    bool timedOut = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<void> settle(std::shared_ptr<Race<T>> r, QCoro::Task<T> t) {
    try {
        T v = co_await std::move(t);
        if (!r->over)
            r->value.emplace(std::move(v));
    } catch (...) {
        if (!r->over)
            r->error = std::current_exception();
    }
    if (!r->over) {
        r->over = true;
        r->done.wake();
    }
}

inline QCoro::Task<bool> unit(QCoro::Task<void> t) {
    co_await std::move(t);
    co_return true;
}
} // namespace detail

// The task's value; rethrows its failure; throws TimedOut after ms. The
// task itself runs on to its end, its result dropped.
template <typename T>
QCoro::Task<T> within(QCoro::Task<T> task, qint64 ms) {
    auto race = std::make_shared<detail::Race<T>>();
    auto running = detail::settle<T>(race, std::move(task));
    // Weak: the timer lives under the race's latch, and must not keep it.
    std::weak_ptr<detail::Race<T>> weak = race;
    stelvane::Clock::instance().singleShot(ms, &race->done, [weak] {
        auto race = weak.lock();
        if (race && !race->over) {
            race->over = true;
            race->timedOut = true;
            race->done.wake();
        }
    });
    co_await race->done.wait();
    if (race->timedOut)
        throw TimedOut();
    if (race->error)
        std::rethrow_exception(race->error);
    T out = std::move(*race->value);
    co_return out;
}

inline QCoro::Task<void> withinVoid(QCoro::Task<void> task, qint64 ms) {
    auto wrapped = detail::unit(std::move(task));
    auto bounded = within<bool>(std::move(wrapped), ms);
    co_await std::move(bounded);
}

// The task's value, or none when it fails or runs out of time.
template <typename T>
QCoro::Task<std::optional<T>> orNone(QCoro::Task<T> task, qint64 ms) {
    std::optional<T> out;
    try {
        auto bounded = within<T>(std::move(task), ms);
        out.emplace(co_await std::move(bounded));
    } catch (...) {
        out.reset();
    }
    co_return out;
}

} // namespace quorvel::bounded
