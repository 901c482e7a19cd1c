#pragma once

// Fire-and-forget work of the marketplace pages. A lambda coroutine reads
// its captures through the lambda, so the lambda is kept in this frame
// until its work ends, whatever happens to whoever started it.

#include <QCoro/QCoroTask>

#include <utility>

namespace quorvel::plugins_screens {

template <typename F>
QCoro::Task<void> keepRunning(F work)
{
    auto running = work();
    co_await std::move(running);
}

} // namespace quorvel::plugins_screens
