#pragma once

#include <QAbstractEventDispatcher>

#include <memory>

namespace stelvane {

// An event dispatcher on Linux epoll for a server thread with many sockets:
// each turn costs what is ready, not one poll entry per open socket. Timers,
// socket notifiers, posted events, wakeUp() from any thread and interrupt()
// behave as with Qt's own dispatchers. Install it before the thread's event
// loop first runs (QThread::setEventDispatcher, or
// QCoreApplication::setEventDispatcher before the application is made).
// Elsewhere than Linux, make() gives none and Qt's default stays.
class EpollDispatcher : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    // A dispatcher for this platform, or none where epoll is missing.
    static EpollDispatcher *make(QObject *parent = nullptr);
    ~EpollDispatcher() override;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;
    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;
    void wakeUp() override;
    void interrupt() override;

private:
    struct State;
    explicit EpollDispatcher(std::unique_ptr<State> state, QObject *parent);
    bool _fireTimers();
    bool _dispatchSockets(int ready);
    void _rearm(int fd);

    std::unique_ptr<State> _s;
};

} // namespace stelvane
