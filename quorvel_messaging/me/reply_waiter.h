#pragma once

// A reply awaited by one or more coroutines: completed once, by a value or
// an error.

#include "stelvane_base/json.h"
#include "stelvane_base/web/stream_reader.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace quorvel {

struct ReplyWaiter {
    stelvane::web::Latch latch;
    std::optional<stelvane::Json> value;
    std::exception_ptr error;
    bool done = false;

    void complete(const stelvane::Json &v) {
        if (done)
            return;
        done = true;
        value = v;
        latch.wake();
    }
    void fail(std::exception_ptr e) {
        if (done)
            return;
        done = true;
        error = std::move(e);
        latch.wake();
    }
};

// The value once it comes, or the error rethrown.
QCoro::Task<stelvane::Json> outcomeOf(std::shared_ptr<ReplyWaiter> waiter);

} // namespace quorvel
