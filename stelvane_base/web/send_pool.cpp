#include "stelvane_base/web/send_pool.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/tcp_link.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unordered_map>

#ifdef Q_OS_LINUX
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace stelvane::web {

struct SendPool::Worker {
    int ep = -1;
    int wake = -1;
    std::mutex lock;
    std::vector<std::shared_ptr<SendLane>> jobs; // under lock
    bool stop = false;                           // under lock
    bool sleeping = false;                       // under lock: waits in epoll, to be woken
    std::atomic<bool> hasJobs{false};
    // The send thread's own: lanes waiting in its epoll for room.
    std::unordered_map<SendLane *, std::shared_ptr<SendLane>> waitingRoom;
    std::thread thread;
};

int SendPool::defaultThreads()
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 1, 4);
}

#ifdef Q_OS_LINUX

SendPool::SendPool(int threads) : _home(new QObject)
{
    // Reports wake the pool's thread through a descriptor of its own: one
    // notifier in that thread's loop, and no event made per report.
    _homeWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_homeWake < 0) {
        devLog(u"web", QStringLiteral("send threads unavailable (errno %1); sockets send on their own thread").arg(errno));
        return;
    }
    auto *notifier = new QSocketNotifier(_homeWake, QSocketNotifier::Read, _home);
    QObject::connect(notifier, &QSocketNotifier::activated, _home, [this] {
        uint64_t count;
        [[maybe_unused]] const ssize_t r = ::read(_homeWake, &count, sizeof count);
        _report();
    });
    for (int i = 0; i < threads; ++i) {
        auto w = std::make_unique<Worker>();
        w->ep = epoll_create1(EPOLL_CLOEXEC);
        w->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (w->ep < 0 || w->wake < 0) {
            devLog(u"web", QStringLiteral("send threads unavailable (errno %1); sockets send on their own thread")
                               .arg(errno));
            if (w->ep >= 0)
                ::close(w->ep);
            if (w->wake >= 0)
                ::close(w->wake);
            break;
        }
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = nullptr;
        epoll_ctl(w->ep, EPOLL_CTL_ADD, w->wake, &ev);
        Worker *raw = w.get();
        w->thread = std::thread([this, raw] { _run(*raw); });
        _workers.push_back(std::move(w));
    }
}

SendPool::~SendPool()
{
    // No wake of this thread's batch may reach a descriptor closed here.
    std::erase_if(_dueWakes, [this](Worker *due) {
        return std::any_of(_workers.begin(), _workers.end(), [due](const auto &w) { return w.get() == due; });
    });
    for (auto &w : _workers) {
        {
            std::lock_guard g(w->lock);
            w->stop = true;
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(w->wake, &one, sizeof one);
    }
    for (auto &w : _workers) {
        w->thread.join();
        ::close(w->ep);
        ::close(w->wake);
    }
    delete _home;
    if (_homeWake >= 0)
        ::close(_homeWake);
}

std::shared_ptr<SendLane> SendPool::laneFor(int fd, TcpLink *owner)
{
    if (_workers.empty() || fd < 0)
        return {};
    const int worker = int(_next.fetch_add(1, std::memory_order_relaxed) % _workers.size());
    return std::make_shared<SendLane>(this, worker, fd, owner);
}

thread_local int SendPool::_batchDepth = 0;
thread_local std::vector<SendPool::Worker *> SendPool::_dueWakes;

SendPool::WakeBatch::WakeBatch() { ++_batchDepth; }

SendPool::WakeBatch::~WakeBatch()
{
    if (--_batchDepth > 0)
        return;
    std::vector<Worker *> due;
    due.swap(_dueWakes);
    for (Worker *w : due)
        _wake(*w);
}

void SendPool::_wake(Worker &w)
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(w.wake, &one, sizeof one);
}

void SendPool::push(const std::shared_ptr<SendLane> &lane, QByteArray bytes)
{
    if (bytes.isEmpty())
        return;
    bool schedule = false;
    {
        std::lock_guard g(lane->_lock);
        if (lane->_shut || lane->_failure)
            return;
        lane->_waiting.fetch_add(bytes.size(), std::memory_order_acq_rel);
        lane->_queue.push_back(std::move(bytes));
        if (!lane->_scheduled && !lane->_armed) {
            lane->_scheduled = true;
            schedule = true;
        }
    }
    if (schedule)
        _schedule(lane);
}

void SendPool::shut(const std::shared_ptr<SendLane> &lane)
{
    bool reap = false;
    {
        // Waits for a send in progress: after this no send thread touches the descriptor.
        std::lock_guard s(lane->_sendLock);
        std::lock_guard g(lane->_lock);
        lane->_owner = nullptr;
        if (lane->_shut)
            return;
        lane->_shut = true;
        lane->_queue.clear();
        lane->_inHand.clear();
        lane->_frontSent = 0;
        lane->_waiting.store(0, std::memory_order_release);
        if (lane->_armed) {
            // Out of the set before the descriptor closes (a copy of it may stay open).
            epoll_ctl(_workers[size_t(lane->_worker)]->ep, EPOLL_CTL_DEL, lane->_fd, nullptr);
            lane->_armed = false;
            reap = !lane->_scheduled;
            lane->_scheduled = true;
        }
    }
    // Its thread lets go of it on the next look.
    if (reap)
        _schedule(lane);
}

bool SendPool::idle(const std::shared_ptr<SendLane> &lane)
{
    std::lock_guard g(lane->_lock);
    return lane->_queue.empty() && !lane->_scheduled && !lane->_armed && !lane->_told && lane->_sentUntold == 0;
}

void SendPool::_schedule(const std::shared_ptr<SendLane> &lane)
{
    Worker &w = *_workers[size_t(lane->_worker)];
    bool wake;
    {
        std::lock_guard g(w.lock);
        w.jobs.push_back(lane);
        w.hasJobs.store(true, std::memory_order_release);
        wake = w.sleeping;
        w.sleeping = false;
    }
    if (!wake)
        return;
    if (_batchDepth > 0)
        _dueWakes.push_back(&w);
    else
        _wake(w);
}

void SendPool::_run(Worker &w)
{
    epoll_event ready[64];
    std::vector<std::shared_ptr<SendLane>> jobs;
    bool idle = false;
    for (;;) {
        // A thread that just had work looks for more a short while before it
        // sleeps: a busy server then rarely pays for a wake-up.
        int timeout = 0;
        if (idle) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinUs);
            while (!w.hasJobs.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            std::lock_guard g(w.lock);
            if (w.jobs.empty() && !w.stop) {
                w.sleeping = true;
                timeout = -1;
            }
        }
        int n;
        do
            n = epoll_wait(w.ep, ready, 64, timeout);
        while (n < 0 && errno == EINTR);
        if (timeout < 0) {
            std::lock_guard g(w.lock);
            w.sleeping = false;
        }
        idle = true;
        for (int i = 0; i < n; ++i) {
            if (!ready[i].data.ptr) {
                uint64_t count;
                [[maybe_unused]] const ssize_t r = ::read(w.wake, &count, sizeof count);
                continue;
            }
            // Room on a full socket (a shut one is still in the map until seen here).
            auto it = w.waitingRoom.find(static_cast<SendLane *>(ready[i].data.ptr));
            if (it == w.waitingRoom.end())
                continue;
            const std::shared_ptr<SendLane> lane = it->second;
            _send(w, lane, true);
            idle = false;
        }
        {
            std::lock_guard g(w.lock);
            if (w.stop)
                return;
            jobs.swap(w.jobs);
            w.hasJobs.store(false, std::memory_order_release);
        }
        if (!jobs.empty())
            idle = false;
        for (const auto &lane : jobs)
            _send(w, lane, false);
        jobs.clear();
    }
}

// Sends what the lane holds until it is out, the socket is full or a send
// fails; what went out is told to the socket's thread. Bytes pushed while
// this sends are taken in the same call, in as few system calls as the
// socket allows.
void SendPool::_send(Worker &w, const std::shared_ptr<SendLane> &lane, bool room)
{
    constexpr int kMostPieces = 64;
    std::lock_guard s(lane->_sendLock);
    {
        std::lock_guard g(lane->_lock);
        if (lane->_shut) {
            w.waitingRoom.erase(lane.get());
            return;
        }
        if (room) {
            if (!lane->_armed)
                return;
            epoll_ctl(w.ep, EPOLL_CTL_DEL, lane->_fd, nullptr);
            lane->_armed = false;
            lane->_scheduled = true;
            w.waitingRoom.erase(lane.get());
        } else if (lane->_armed) {
            return; // room is awaited; the epoll event goes on
        }
    }
    qint64 sent = 0;
    int failure = 0;
    for (;;) {
        if (lane->_inHand.empty()) {
            std::lock_guard g(lane->_lock);
            if (lane->_queue.empty()) {
                lane->_scheduled = false;
                break;
            }
            lane->_inHand.swap(lane->_queue);
        }
        iovec pieces[kMostPieces];
        int count = 0;
        for (auto it = lane->_inHand.begin(); it != lane->_inHand.end() && count < kMostPieces; ++it, ++count) {
            const qsizetype skip = count == 0 ? lane->_frontSent : 0;
            pieces[count].iov_base = const_cast<char *>(it->constData() + skip);
            pieces[count].iov_len = size_t(it->size() - skip);
        }
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        const ssize_t n = ::sendmsg(lane->_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            lane->_waiting.fetch_sub(n, std::memory_order_acq_rel);
            qint64 left = n;
            while (left > 0) {
                const qsizetype rest = lane->_inHand.front().size() - lane->_frontSent;
                if (left < rest) {
                    lane->_frontSent += qsizetype(left);
                    break;
                }
                left -= rest;
                lane->_inHand.pop_front();
                lane->_frontSent = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            epoll_event ev{};
            ev.events = EPOLLOUT | EPOLLONESHOT;
            ev.data.ptr = lane.get();
            if (epoll_ctl(w.ep, EPOLL_CTL_ADD, lane->_fd, &ev) == 0) {
                w.waitingRoom[lane.get()] = lane;
                std::lock_guard g(lane->_lock);
                lane->_armed = true;
                lane->_scheduled = false;
                break;
            }
        }
        // A send that failed (or a socket that cannot be watched) ends the lane.
        failure = n < 0 ? errno : EIO;
        lane->_inHand.clear();
        lane->_frontSent = 0;
        std::lock_guard g(lane->_lock);
        lane->_failure = failure;
        lane->_queue.clear();
        lane->_scheduled = false;
        lane->_waiting.store(0, std::memory_order_release);
        break;
    }
    bool tell = false;
    {
        std::lock_guard g(lane->_lock);
        lane->_sentUntold += sent;
        if ((sent > 0 || lane->_failure) && !lane->_told) {
            lane->_told = true;
            tell = true;
        }
    }
    if (tell)
        _tell(lane);
}

void SendPool::_tell(const std::shared_ptr<SendLane> &lane)
{
    bool first;
    {
        std::lock_guard g(_toldLock);
        first = _toldLanes.empty();
        _toldLanes.push_back(lane);
    }
    if (first) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(_homeWake, &one, sizeof one);
    }
}

// On the pool's thread: each socket hears what went out, or that a send failed.
void SendPool::_report()
{
    std::vector<std::shared_ptr<SendLane>> lanes;
    {
        std::lock_guard g(_toldLock);
        lanes.swap(_toldLanes);
    }
    for (const auto &lane : lanes) {
        qint64 sent;
        int failure;
        TcpLink *owner;
        {
            std::lock_guard g(lane->_lock);
            sent = lane->_sentUntold;
            lane->_sentUntold = 0;
            failure = lane->_failure;
            lane->_told = false;
            owner = lane->_owner;
        }
        // A socket told here may close others: a shut lane has no owner.
        if (owner)
            owner->laneTold(sent, failure);
    }
}

#else

SendPool::SendPool(int) {}
SendPool::~SendPool() = default;
std::shared_ptr<SendLane> SendPool::laneFor(int, TcpLink *) { return {}; }
void SendPool::push(const std::shared_ptr<SendLane> &, QByteArray) {}
void SendPool::shut(const std::shared_ptr<SendLane> &) {}
bool SendPool::idle(const std::shared_ptr<SendLane> &) { return true; }
void SendPool::_schedule(const std::shared_ptr<SendLane> &) {}
void SendPool::_run(Worker &) {}
void SendPool::_send(Worker &, const std::shared_ptr<SendLane> &, bool) {}
SendPool::WakeBatch::WakeBatch() {}
SendPool::WakeBatch::~WakeBatch() {}
void SendPool::_wake(Worker &) {}
void SendPool::_tell(const std::shared_ptr<SendLane> &) {}
void SendPool::_report() {}

#endif

} // namespace stelvane::web
