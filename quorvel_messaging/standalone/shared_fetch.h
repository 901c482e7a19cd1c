#pragma once

// A fetch that several callers may await at once: the first asks, every
// caller gets the same result or the same failure. Single-threaded (UI loop).

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

template<typename T>
class SharedFetch {
public:
    SharedFetch() = default;

    // Starts the task at once and shares its outcome.
    static SharedFetch start(QCoro::Task<T> task) {
        SharedFetch f;
        f._state = std::make_shared<State>();
        drive(f._state, std::move(task));
        return f;
    }
    static SharedFetch ready(T value) {
        SharedFetch f;
        f._state = std::make_shared<State>();
        f._state->value = std::move(value);
        f._state->done = true;
        return f;
    }

    bool valid() const { return bool(_state); }
    bool done() const { return _state && _state->done; }
    bool failed() const { return _state && _state->error; }
    bool same(const SharedFetch &other) const { return _state == other._state; }
    // Only when done() and not failed().
    const T &value() const { return *_state->value; }

    QCoro::Task<T> wait() const {
        auto state = _state;
        if (!state->done) {
            // A named awaiter: g++ 12 destroys temporaries of co_await twice.
            Awaiter awaiter{state};
            co_await awaiter;
        }
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy: g++ 12 would move the kept value out to the first waiter.
        T value = *state->value;
        co_return value;
    }

    // Runs fn once the fetch has ended (at once when it has).
    template<typename Fn>
    void whenDone(Fn fn) const {
        if (_state->done) {
            fn();
            return;
        }
        _state->after.push_back(std::move(fn));
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        std::vector<std::function<void()>> after;

        void finish() {
            done = true;
            auto waiting = std::move(waiters);
            auto then = std::move(after);
            for (auto &fn : then)
                fn();
            for (auto h : waiting)
                h.resume();
        }
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<void> drive(std::shared_ptr<State> state, QCoro::Task<T> task) {
        try {
            state->value = co_await std::move(task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finish();
    }

    std::shared_ptr<State> _state;
};

} // namespace quorvel
