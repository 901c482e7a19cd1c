#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace stelvane {

class Timer;

namespace detail {

template <class>
struct SignalArgs;
template <class R, class T, class... Args>
struct SignalArgs<R (T::*)(Args...)> {
    using type = std::tuple<std::remove_cvref_t<Args>...>;
};
template <class R, class T, class Arg>
struct SignalArgs<R (T::*)(Arg)> {
    using type = std::remove_cvref_t<Arg>;
};

// What a wait and the calls that may end it share. Every call into it comes
// through the event loop and finds `over` once the first has ended the wait,
// so a second emission queued before the first was delivered, the object's
// end and the time limit each resume the waiter at most once, and a call that
// comes after the waiting frame is gone touches only this.
class SignalWaitCore {
public:
    SignalWaitCore();
    ~SignalWaitCore();
    SignalWaitCore(const SignalWaitCore &) = delete;
    SignalWaitCore &operator=(const SignalWaitCore &) = delete;

    // The context every connection of the wait is made with.
    QObject *anchor() const { return _anchor; }
    bool isOver() const { return _over; }
    // Ends the wait (the first call only) and resumes the waiter.
    void end(bool fired);
    void keep(QMetaObject::Connection connection) { _connections.push_back(connection); }

private:
    friend class SignalWaitAwaiter;
    friend QCoro::Task<bool> awaitSignalCore(std::shared_ptr<SignalWaitCore> core, QPointer<QObject> object,
                                             qint64 timeoutMs);
    QObject *_anchor;
    QPointer<Timer> _timer;
    std::vector<QMetaObject::Connection> _connections;
    std::coroutine_handle<> _waiter;
    bool _over = false;
    bool _fired = false;
};

// Resumes true when the signal came, false when the object went or the time
// limit (timeoutMs < 0: none) passed first.
QCoro::Task<bool> awaitSignalCore(std::shared_ptr<SignalWaitCore> core, QPointer<QObject> object, qint64 timeoutMs);

} // namespace detail

// Waits for one emission of `signal` from `object`: its arguments (an empty
// tuple for none, the value for one, a tuple for several), or none when the
// object is gone or timeoutMs (on the process clock; < 0: no limit) passed
// first. Later emissions, queued or not, are dropped. The object is never
// touched once it is gone.
template <class T, class Signal>
auto untilSignal(T *object, Signal signal, qint64 timeoutMs = -1)
    -> QCoro::Task<std::optional<typename detail::SignalArgs<Signal>::type>>
{
    using Args = typename detail::SignalArgs<Signal>::type;
    auto core = std::make_shared<detail::SignalWaitCore>();
    auto result = std::make_shared<std::optional<Args>>();
    QPointer<QObject> watched(object);
    if (object) {
        std::weak_ptr<detail::SignalWaitCore> weak = core;
        core->keep(QObject::connect(
            object, signal, core->anchor(),
            [weak, result](const auto &...args) {
                const auto held = weak.lock();
                if (!held || held->isOver())
                    return;
                result->emplace(args...);
                held->end(true);
            },
            Qt::QueuedConnection));
    }
    auto waiting = detail::awaitSignalCore(core, watched, timeoutMs);
    const bool fired = co_await std::move(waiting);
    std::optional<Args> out;
    if (fired)
        out = std::move(*result);
    co_return out;
}

} // namespace stelvane
