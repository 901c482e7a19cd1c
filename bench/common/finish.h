#pragma once
// A task run to its end on this thread's event loop, its failure thrown here.

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace bench_common {

// waitMs, where given, bounds each wait for events.
template <typename T> T finish(QCoro::Task<T> task, int waitMs = -1) {
    std::optional<T> out;
    std::exception_ptr failure;
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        try {
            out = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto running = body();
    while (!done)
        if (waitMs < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, waitMs);
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*out);
}

} // namespace bench_common
