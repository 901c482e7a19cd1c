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

} // namespace stelvane
