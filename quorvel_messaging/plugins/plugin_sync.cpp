/*
 * Keeps syncs to one loop at a time. The first sync() starts _runs and waits on a shared outcome;
 * a call made meanwhile sets _again and waits on that same outcome. After a run the loop goes
 * round once more or leaves _running null, so three calls during one run cost a single extra run.
 */
#include "quorvel_messaging/plugins/plugin_sync.h"

#include "stelvane_base/pending.h"

#include <exception>

namespace quorvel {

using stelvane::Pending;

PluginSync::PluginSync() {
    run = []() -> QCoro::Task<void> { co_return; };
}

PluginSync::~PluginSync() = default;

QCoro::Task<void> PluginSync::sync() {
    std::shared_ptr<Pending<bool>> running = _running;
    if (running) {
        _again = true;
    } else {
        running = std::make_shared<Pending<bool>>();
        _running = running;
        // _running must be set before this: a run that ends without suspending clears it inside
        // the call.
        auto runs = _runs(running);
        Q_UNUSED(runs);
    }
    auto waiting = stelvane::outcome<bool>(running);
    co_await std::move(waiting);
}

QCoro::Task<void> PluginSync::_runs(std::shared_ptr<Pending<bool>> first) {
    std::shared_ptr<Pending<bool>> current = std::move(first);
    const std::weak_ptr<bool> alive = _alive;
    while (current) {
        std::exception_ptr error;
        try {
            if (run) {
                auto work = run();
                co_await std::move(work);
            }
        } catch (...) {
            error = std::current_exception();
        }
        // The owner may have been destroyed during the await, so no member is touched before this
        // check.
        if (alive.expired()) {
            current->complete(true); // its owner went while it ran
            co_return;
        }
        // The next run is settled before this one's waiters wake, so an ask
        // they make at once is folded into it.
        std::shared_ptr<Pending<bool>> next;
        if (_again)
            next = std::make_shared<Pending<bool>>();
        _again = false;
        _running = next;
        if (error)
            current->fail(error);
        else
            current->complete(true);
        current = std::move(next);
    }
}

} // namespace quorvel
