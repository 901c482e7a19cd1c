#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QException>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

namespace stelvane {

// g++ 12 destroys temporaries of a co_await expression twice, and class
// temporaries of ?: inside coroutines too: make the task in its own statement
// (auto t = runAside(job); co_await std::move(t);) and pick values with if.
//
// Runs one self-contained job on a worker thread and resumes the awaiting
// coroutine on its own thread with the job's result. The job must not touch
// objects of the UI thread; an exception it throws is rethrown to the awaiter.
template <typename Fn>
auto runAside(Fn job) -> QCoro::Task<std::invoke_result_t<Fn>> {
    using R = std::invoke_result_t<Fn>;
    QFuture<R> future = QtConcurrent::run(std::move(job));
    // The future keeps a job's own exception wrapped, its words lost: the
    // awaiter gets the job's exception itself.
    try {
        if constexpr (std::is_void_v<R>) {
            co_await future;
            future.waitForFinished(); // rethrows a job's exception; already finished
        } else {
            co_return co_await future;
        }
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace stelvane
