#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

namespace stelvane {

// Runs one self-contained job on a worker thread and resumes the awaiting
// coroutine on its own thread with the job's result. The job must not touch
// objects of the UI thread; an exception it throws is rethrown to the awaiter.
template <typename Fn>
auto runAside(Fn job) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using R = std::invoke_result_t<Fn>;
    QFuture<R> future = QtConcurrent::run(std::move(job));
    if constexpr (std::is_void_v<R>) {
        co_await future;
        future.waitForFinished(); // rethrows a job's exception; already finished
    } else {
        co_return co_await future;
    }
}

} // namespace stelvane
