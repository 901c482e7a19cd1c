#pragma once

// A reply awaited by one or more coroutines: completed once, by a value or
// an error.

#include "stelvane_base/json.h"
#include "stelvane_base/pending.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace quorvel {

struct ReplyWaiter : stelvane::Pending<stelvane::Json> {};

// The value once it comes, or the error rethrown.
inline QCoro::Task<stelvane::Json> outcomeOf(std::shared_ptr<ReplyWaiter> waiter)
{
    return stelvane::outcome<stelvane::Json>(std::move(waiter));
}

// The same, after which the time-out timer goes.
inline QCoro::Task<stelvane::Json> outcomeThenDrop(std::shared_ptr<ReplyWaiter> waiter,
                                                   QPointer<stelvane::Timer> timer)
{
    return stelvane::outcomeThenDrop<stelvane::Json>(std::move(waiter), std::move(timer));
}

} // namespace quorvel
