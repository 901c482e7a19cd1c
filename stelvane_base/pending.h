#pragma once

// An answer awaited by one or more coroutines: settled once, by a value or
// an error. The side that hears the answer completes it; a time-out fails it.

#include "stelvane_base/clock.h"
#include "stelvane_base/web/stream_reader.h"

#include <QPointer>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace stelvane {

template <typename T>
struct Pending {
    web::Latch latch;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;

    void complete(T v)
    {
        if (done)
            return;
        done = true;
        value = std::move(v);
        latch.wake();
    }
    void fail(std::exception_ptr e)
    {
        if (done)
            return;
        done = true;
        error = std::move(e);
        latch.wake();
    }
};

// The value once it comes, or the error rethrown.
template <typename T>
QCoro::Task<T> outcome(std::shared_ptr<Pending<T>> pending)
{
    auto waiting = pending->latch.wait();
    co_await std::move(waiting);
    if (pending->error)
        std::rethrow_exception(pending->error);
    // A copy: several callers may wait on one answer, and co_return may move.
    T value = *pending->value;
    co_return value;
}

// The outcome, after which the time-out timer goes, whichever came first.
template <typename T>
QCoro::Task<T> outcomeThenDrop(std::shared_ptr<Pending<T>> pending, QPointer<Timer> timer)
{
    std::exception_ptr error;
    std::optional<T> value;
    try {
        auto waiting = outcome<T>(std::move(pending));
        value = co_await std::move(waiting);
    } catch (...) {
        error = std::current_exception();
    }
    if (timer)
        timer->deleteLater();
    if (error)
        std::rethrow_exception(error);
    T answer = std::move(*value);
    co_return answer;
}

// The task's value, or none when ms pass on the process clock first. The
// task runs on after a time-out; its result is then dropped. Whatever it
// uses must outlive it: give it owned values, not pointers into the caller.
template <typename T>
QCoro::Task<std::optional<T>> within(qint64 ms, QCoro::Task<T> task)
{
    using Slot = Pending<std::optional<T>>;
    auto pending = std::make_shared<Slot>();
    auto run = [](std::shared_ptr<Slot> slot, QCoro::Task<T> work) -> QCoro::Task<void> {
        try {
            T value = co_await std::move(work);
            slot->complete(std::optional<T>(std::move(value)));
        } catch (...) {
            slot->fail(std::current_exception());
        }
    };
    auto running = run(pending, std::move(task));
    Clock::instance().singleShot(ms, nullptr, [weak = std::weak_ptr<Slot>(pending)] {
        if (auto slot = weak.lock())
            slot->complete(std::nullopt);
    });
    auto waiting = outcome<std::optional<T>>(pending);
    std::optional<T> out = co_await std::move(waiting);
    co_return out;
}

} // namespace stelvane
