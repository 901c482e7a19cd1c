/*
 * Runs a Qt event loop on Linux epoll, holding socket notifiers, timers and a wake-up descriptor
 * in one State. Each processEvents turn sends posted events, waits in epoll_wait until a
 * descriptor is ready or the nearest timer is due, activates sockets, fires timers and sends
 * posted events again. Handlers may start nested loops or remove notifiers and timers, so the code
 * looks entries up again by descriptor or id around each activation instead of keeping iterators.
 * wakeUp and interrupt end a wait by writing to the eventfd. Without epoll, make returns nullptr.
 */
#include "stelvane_base/epoll_dispatcher.h"

#ifdef Q_OS_LINUX

#include "stelvane_base/dev_log.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>
#include <vector>

namespace stelvane {

namespace {

// The steady clock does not jump when the wall clock is set, so due times stay valid.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct TimerEntry {
    int id;
    qint64 intervalMs;
    Qt::TimerType type;
    QObject *object;
    qint64 dueNs;
    // True while the timer's event is being delivered, so a nested loop neither fires it again nor
    // counts it when working out how long to wait.
    bool firing = false;
};

// Notifiers of one descriptor, by type (Read, Write, Exception).
struct FdEntry {
    QSocketNotifier *byType[3] = {nullptr, nullptr, nullptr};
    uint32_t armed = 0; // the events epoll watches for it
};

} // namespace

struct EpollDispatcher::State {
    // Both descriptors start at -1 so that make can tell which of them were opened and close just
    // those.
    int ep = -1;
    int wake = -1;
    std::atomic<bool> interrupted{false};
    std::vector<TimerEntry> timers;
    std::unordered_map<int, FdEntry> fds;
    // The most events one epoll_wait call can return. Watching is level-triggered, so descriptors
    // beyond 256 stay ready and are reported by a later call.
    std::vector<epoll_event> ready = std::vector<epoll_event>(256);
};

EpollDispatcher *EpollDispatcher::make(QObject *parent)
{
    auto s = std::make_unique<State>();
    s->ep = epoll_create1(EPOLL_CLOEXEC);
    // Non-blocking, so reading a counter that a nested loop has already emptied returns at once
    // instead of hanging the loop.
    s->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->ep < 0 || s->wake < 0) {
        devLog(u"loop", QStringLiteral("epoll unavailable (errno %1); the default dispatcher stays").arg(errno));
        if (s->ep >= 0)
            close(s->ep);
        if (s->wake >= 0)
            close(s->wake);
        return nullptr;
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = s->wake;
    epoll_ctl(s->ep, EPOLL_CTL_ADD, s->wake, &ev);
    return new EpollDispatcher(std::move(s), parent);
}

EpollDispatcher::EpollDispatcher(std::unique_ptr<State> state, QObject *parent)
    : QAbstractEventDispatcher(parent), _s(std::move(state))
{
}

EpollDispatcher::~EpollDispatcher()
{
    close(_s->ep);
    close(_s->wake);
}

void EpollDispatcher::wakeUp()
{
    const uint64_t one = 1;
    // Full only after 2^64 - 2 wake-ups unread: the loop is awake then anyway.
    [[maybe_unused]] const ssize_t n = write(_s->wake, &one, sizeof one);
}

void EpollDispatcher::interrupt()
{
    // The flag is set before the wake-up, so a loop roused by the write is sure to see it.
    _s->interrupted = true;
    wakeUp();
}

// ---- timers ----

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    _s->timers.push_back({timerId, interval, timerType, object, nowNs() + interval * 1000000});
}

bool EpollDispatcher::unregisterTimer(int timerId)
{
    auto &t = _s->timers;
    const auto it = std::find_if(t.begin(), t.end(), [&](const TimerEntry &e) { return e.id == timerId; });
    if (it == t.end())
        return false;
    t.erase(it);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject *object)
{
    auto &t = _s->timers;
    const auto before = t.size();
    t.erase(std::remove_if(t.begin(), t.end(), [&](const TimerEntry &e) { return e.object == object; }), t.end());
    return t.size() != before;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> out;
    for (const TimerEntry &e : _s->timers)
        if (e.object == object)
            out.append(TimerInfo(e.id, int(e.intervalMs), e.type));
    return out;
}

int EpollDispatcher::remainingTime(int timerId)
{
    for (const TimerEntry &e : _s->timers)
        if (e.id == timerId)
            return int(std::max<qint64>(0, (e.dueNs - nowNs() + 999999) / 1000000));
    return -1;
}

// Fires the timers due now, each at most once; a timer started or stopped by
// another's event is seen by id, never through a stale entry.
bool EpollDispatcher::_fireTimers()
{
    const qint64 now = nowNs();
    // Ids are gathered first because a handler may add or remove timers, which invalidates
    // iterators into the vector. A timer started by a handler waits for a later turn.
    std::vector<int> due;
    for (const TimerEntry &e : _s->timers)
        if (e.dueNs <= now && !e.firing)
            due.push_back(e.id);
    for (int id : due) {
        auto &t = _s->timers;
        auto it = std::find_if(t.begin(), t.end(), [&](const TimerEntry &e) { return e.id == id; });
        if (it == t.end() || it->firing)
            continue;
        // The next time on the timer's own beat; after a long stall, once and on from now.
        const qint64 step = std::max<qint64>(it->intervalMs, 0) * 1000000;
        it->dueNs += step;
        if (it->dueNs <= now)
            it->dueNs = now + step;
        it->firing = true;
        QObject *object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        // The handler may have removed this timer or made the vector reallocate, so the old
        // iterator cannot be used to clear the flag.
        auto again = std::find_if(t.begin(), t.end(), [&](const TimerEntry &e) { return e.id == id; });
        if (again != t.end())
            again->firing = false;
    }
    return !due.empty();
}

// ---- sockets ----

namespace {

uint32_t eventsOf(const FdEntry &e)
{
    uint32_t events = 0;
    if (e.byType[QSocketNotifier::Read])
        events |= EPOLLIN;
    if (e.byType[QSocketNotifier::Write])
        events |= EPOLLOUT;
    if (e.byType[QSocketNotifier::Exception])
        events |= EPOLLPRI;
    return events;
}

} // namespace

// Brings epoll's registration in line with the notifiers now present. With none left, the
// descriptor leaves the set and its entry is erased, so callers must not use a reference to the
// entry afterwards.
void EpollDispatcher::_rearm(int fd)
{
    auto it = _s->fds.find(fd);
    if (it == _s->fds.end())
        return;
    FdEntry &e = it->second;
    const uint32_t want = eventsOf(e);
    epoll_event ev{};
    ev.events = want;
    ev.data.fd = fd;
    if (want == 0) {
        // A descriptor closed before its notifier went is already out of the set.
        if (epoll_ctl(_s->ep, EPOLL_CTL_DEL, fd, nullptr) != 0 && errno != EBADF && errno != ENOENT)
            devLog(u"loop", QStringLiteral("epoll: could not drop descriptor %1 (errno %2)").arg(fd).arg(errno));
        _s->fds.erase(it);
        return;
    }
    // armed is a record of the last successful call and can be out of date: closing a descriptor
    // drops it from epoll silently. The answers ENOENT and EEXIST correct a wrong guess between
    // MOD and ADD.
    int r = epoll_ctl(_s->ep, e.armed ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
    if (r != 0 && errno == ENOENT)
        r = epoll_ctl(_s->ep, EPOLL_CTL_ADD, fd, &ev); // closed and reopened under the same number
    else if (r != 0 && errno == EEXIST)
        r = epoll_ctl(_s->ep, EPOLL_CTL_MOD, fd, &ev);
    if (r != 0)
        devLog(u"loop", QStringLiteral("epoll: could not watch descriptor %1 (errno %2)").arg(fd).arg(errno));
    // Zero after a failure makes the next call begin with ADD.
    e.armed = r == 0 ? want : 0;
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    if (fd < 0 || type < 0 || type > 2)
        return;
    FdEntry &e = _s->fds[fd];
    if (e.byType[type] && e.byType[type] != notifier)
        devLog(u"loop", QStringLiteral("epoll: a second notifier of one kind for descriptor %1").arg(fd));
    e.byType[type] = notifier;
    _rearm(fd);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    auto it = _s->fds.find(fd);
    // The identity test matters when a second notifier has taken the slot: removing the displaced
    // one must not switch off its successor.
    if (it == _s->fds.end() || type < 0 || type > 2 || it->second.byType[type] != notifier)
        return;
    it->second.byType[type] = nullptr;
    _rearm(fd);
}

// Activates the notifiers of what epoll found ready. A notifier that an
// earlier activation disabled or deleted is looked up afresh and skipped.
bool EpollDispatcher::_dispatchSockets(int ready)
{
    bool any = false;
    // Copied: a nested loop inside an activation reuses the buffer.
    std::vector<epoll_event> found(_s->ready.begin(), _s->ready.begin() + ready);
    for (const epoll_event &ev : found) {
        if (ev.data.fd == _s->wake)
            continue;
        // epoll reports errors and hang-ups unasked. Passing them to both the read and write
        // notifiers lets their owner meet the failure on its next read or write.
        const bool broken = ev.events & (EPOLLERR | EPOLLHUP);
        const std::pair<int, bool> order[] = {
            {QSocketNotifier::Read, (ev.events & EPOLLIN) || broken},
            {QSocketNotifier::Write, (ev.events & EPOLLOUT) || broken},
            {QSocketNotifier::Exception, (ev.events & EPOLLPRI) != 0},
        };
        for (const auto &[type, fire] : order) {
            if (!fire)
                continue;
            // Looked up for each type, since the read handler may have removed the write notifier
            // or the whole entry.
            auto it = _s->fds.find(ev.data.fd);
            if (it == _s->fds.end() || !it->second.byType[type])
                continue;
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(it->second.byType[type], &event);
            any = true;
        }
    }
    return any;
}

// ---- the turn ----

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    _s->interrupted = false;
    Q_EMIT awake();
    QCoreApplication::sendPostedEvents();
    // A posted event may have asked to stop, so this has to be tested before a wait. An interrupt
    // arriving after the test leaves the eventfd readable, and epoll_wait then returns at once.
    if (_s->interrupted)
        return false;

    int timeoutMs = 0;
    if (flags & QEventLoop::WaitForMoreEvents) {
        // -1 waits without limit and remains when no timer is waiting; otherwise the smallest
        // remaining time wins. Rounding up avoids waking just before the due time and spinning
        // through empty turns.
        timeoutMs = -1;
        const qint64 now = nowNs();
        for (const TimerEntry &e : _s->timers)
            if (!e.firing) {
                const qint64 ms = std::max<qint64>(0, (e.dueNs - now + 999999) / 1000000);
                timeoutMs = timeoutMs < 0 ? int(ms) : std::min(timeoutMs, int(ms));
            }
    }
    if (timeoutMs != 0)
        Q_EMIT aboutToBlock();
    int n;
    do
        n = epoll_wait(_s->ep, _s->ready.data(), int(_s->ready.size()), timeoutMs);
    while (n < 0 && errno == EINTR);
    if (timeoutMs != 0)
        Q_EMIT awake();
    bool any = false;
    for (int i = 0; i < n; ++i)
        if (_s->ready[size_t(i)].data.fd == _s->wake) {
            uint64_t count;
            // One read resets the counter to zero, so many wake-ups collapse into one. Left
            // unread, it would make each later wait return immediately.
            [[maybe_unused]] const ssize_t r = read(_s->wake, &count, sizeof count);
            any = true;
        }
    if (n > 0 && !(flags & QEventLoop::ExcludeSocketNotifiers))
        any = _dispatchSockets(n) || any;
    // A socket handler that interrupts the loop stops the turn here; due timers keep their due
    // times and fire in a later turn.
    if (_s->interrupted)
        return any;
    if (!(flags & QEventLoop::X11ExcludeTimers))
        any = _fireTimers() || any;
    // What the activations posted goes in this turn, as Qt's own dispatchers do.
    QCoreApplication::sendPostedEvents();
    return any;
}

} // namespace stelvane

#else // no epoll: make() gives none, and Qt's own dispatcher stays

namespace stelvane {

struct EpollDispatcher::State {};

// The null result tells the caller to keep Qt's own dispatcher, as it does on Linux when epoll
// cannot be set up. The empty bodies below only complete the class.
EpollDispatcher *EpollDispatcher::make(QObject *) { return nullptr; }
EpollDispatcher::EpollDispatcher(std::unique_ptr<State> state, QObject *parent)
    : QAbstractEventDispatcher(parent), _s(std::move(state)) {}
EpollDispatcher::~EpollDispatcher() = default;
bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags) { return false; }
void EpollDispatcher::registerSocketNotifier(QSocketNotifier *) {}
void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier *) {}
void EpollDispatcher::registerTimer(int, qint64, Qt::TimerType, QObject *) {}
bool EpollDispatcher::unregisterTimer(int) { return false; }
bool EpollDispatcher::unregisterTimers(QObject *) { return false; }
QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject *) const { return {}; }
int EpollDispatcher::remainingTime(int) { return -1; }
void EpollDispatcher::wakeUp() {}
void EpollDispatcher::interrupt() {}
bool EpollDispatcher::_fireTimers() { return false; }
bool EpollDispatcher::_dispatchSockets(int) { return false; }
void EpollDispatcher::_rearm(int) {}

} // namespace stelvane

#endif
