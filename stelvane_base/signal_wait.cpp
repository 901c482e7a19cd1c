#include "stelvane_base/signal_wait.h"

#include "stelvane_base/clock.h"

namespace stelvane::detail {

SignalWaitCore::SignalWaitCore() : _anchor(new QObject) {}

SignalWaitCore::~SignalWaitCore()
{
    for (const auto &c : _connections)
        QObject::disconnect(c);
    // The last holder may be a call running on the anchor itself.
    _anchor->deleteLater();
}

void SignalWaitCore::end(bool fired)
{
    if (_over)
        return;
    _over = true;
    _fired = fired;
    for (const auto &c : _connections)
        QObject::disconnect(c);
    _connections.clear();
    if (_timer)
        _timer->stop();
    if (auto h = std::exchange(_waiter, {}))
        h.resume();
}

// Holds the core by plain pointer: the awaiting frame keeps it alive.
class SignalWaitAwaiter {
public:
    explicit SignalWaitAwaiter(SignalWaitCore *core) : _core(core) {}
    bool await_ready() const noexcept { return _core->_over; }
    void await_suspend(std::coroutine_handle<> h) noexcept { _core->_waiter = h; }
    bool await_resume() const noexcept { return _core->_fired; }

private:
    SignalWaitCore *_core;
};

QCoro::Task<bool> awaitSignalCore(std::shared_ptr<SignalWaitCore> core, QPointer<QObject> object, qint64 timeoutMs)
{
    if (!object)
        core->end(false);
    if (!core->_over) {
        std::weak_ptr<SignalWaitCore> weak = core;
        // Queued like the signal, so an emission just before the object's end
        // is delivered first.
        core->keep(QObject::connect(
            object.data(), &QObject::destroyed, core->anchor(),
            [weak] {
                if (const auto held = weak.lock())
                    held->end(false);
            },
            Qt::QueuedConnection));
        if (timeoutMs >= 0) {
            Timer *timer = Clock::instance().createTimer(core->anchor());
            core->_timer = timer;
            timer->setSingleShot(true);
            core->keep(QObject::connect(timer, &Timer::timeout, core->anchor(), [weak] {
                if (const auto held = weak.lock())
                    held->end(false);
            }));
            timer->start(timeoutMs);
        }
    }
    SignalWaitAwaiter awaiter(core.get());
    const bool fired = co_await awaiter;
    co_return fired;
}

} // namespace stelvane::detail
