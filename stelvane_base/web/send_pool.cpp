#include "stelvane_base/web/send_pool.h"

#include "stelvane_base/dev_log.h"
#include "stelvane_base/web/tcp_link.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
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
    // The send thread's own: lanes its epoll watches (for room, or bytes to read).
    std::unordered_map<SendLane *, std::shared_ptr<SendLane>> watched;
    std::thread thread;
};

thread_local bool SendPool::_threadBusy = false;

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

std::shared_ptr<SendLane> SendPool::laneFor(int fd, TcpLink *owner, bool reads)
{
    if (_workers.empty() || fd < 0)
        return {};
    const int worker = int(_next.fetch_add(1, std::memory_order_relaxed) % _workers.size());
    auto lane = std::make_shared<SendLane>(this, worker, fd, owner, reads);
    if (reads) {
        // Its thread starts watching the socket.
        lane->_readJob = true;
        _schedule(lane);
    }
    return lane;
}

QByteArray SendPool::take(const std::shared_ptr<SendLane> &lane, qint64 most, int *end)
{
    QByteArray got;
    bool resume = false;
    {
        std::lock_guard g(lane->_lock);
        const bool wasFull = lane->_inbox.size() >= kMostRead;
        // Copied into this thread's memory: each thread frees only what it
        // made, so neither waits for the other's heap.
        const qsizetype n = qsizetype(std::min<qint64>(most, lane->_inbox.size()));
        if (n > 0)
            got = QByteArray(lane->_inbox.constData(), n);
        if (n < lane->_inbox.size())
            lane->_inbox.remove(0, n);
        else if (lane->_inbox.capacity() <= kKeptRead)
            lane->_inbox.resize(0);
        else
            lane->_inbox = QByteArray();
        if (lane->_readEnded && lane->_inbox.isEmpty())
            *end = lane->_readError ? lane->_readError : -1;
        // Reading stopped at the bound goes on once there is room again.
        if (wasFull && lane->_inbox.size() < kMostRead && lane->_reads && !lane->_readEnded && !lane->_shut
            && !lane->_readJob) {
            lane->_readJob = true;
            resume = true;
        }
    }
    if (resume)
        _schedule(lane);
    return got;
}

qint64 SendPool::arrived(const std::shared_ptr<SendLane> &lane)
{
    std::lock_guard g(lane->_lock);
    return lane->_inbox.size();
}

void SendPool::trim(const std::shared_ptr<SendLane> &lane)
{
    QByteArray kept;
    std::lock_guard g(lane->_lock);
    if (lane->_inbox.isEmpty())
        kept.swap(lane->_inbox);
}

thread_local int SendPool::_batchDepth = 0;
thread_local std::vector<SendPool::Worker *> SendPool::_dueWakes;

bool SendPool::startReading(const std::shared_ptr<SendLane> &lane)
{
    {
        std::lock_guard s(lane->_sendLock);
        std::lock_guard g(lane->_lock);
        if (lane->_shut)
            return false;
        lane->_reads = true;
        if (lane->_readJob)
            return true;
        lane->_readJob = true;
    }
    _schedule(lane); // its thread starts watching the socket
    return true;
}

bool SendPool::stopReading(const std::shared_ptr<SendLane> &lane, QByteArray *rest)
{
    bool rewatch = false;
    {
        // No read is under way once the send lock is held.
        std::lock_guard s(lane->_sendLock);
        std::lock_guard g(lane->_lock);
        if (lane->_shut || lane->_readEnded || !lane->_reads)
            return false;
        lane->_reads = false;
        // Copied into this thread's memory (each thread frees only what it made).
        *rest = lane->_inbox.isEmpty() ? QByteArray() : QByteArray(lane->_inbox.constData(), lane->_inbox.size());
        lane->_inbox = QByteArray();
        lane->_readNew = false;
        // Its thread stops watching the socket for bytes at its next look.
        if ((lane->_events & EPOLLIN) && !lane->_readJob) {
            lane->_readJob = true;
            rewatch = true;
        }
    }
    if (rewatch)
        _schedule(lane);
    return true;
}

SendPool::WakeBatch::WakeBatch() { ++_batchDepth; }

SendPool::WakeBatch::~WakeBatch()
{
    if (--_batchDepth > 0)
        return;
    std::vector<Worker *> due;
    due.swap(_dueWakes);
    for (Worker *w : due)
        _wake(*w);
    due.clear();
    if (_dueWakes.empty())
        _dueWakes.swap(due); // its room is kept for the next batch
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
        // Waits for a send or read in progress: after this no thread of the
        // pool touches the descriptor.
        std::lock_guard s(lane->_sendLock);
        std::lock_guard g(lane->_lock);
        lane->_owner = nullptr;
        if (lane->_shut)
            return;
        lane->_shut = true;
        lane->_queue = {};
        lane->_inHand = {};
        lane->_inHandAt = 0;
        lane->_frontSent = 0;
        lane->_inbox = QByteArray();
        lane->_spent.clear();
        lane->_waiting.store(0, std::memory_order_release);
        if (lane->_events) {
            // Out of the set before the descriptor closes (a copy of it may stay open).
            epoll_ctl(_workers[size_t(lane->_worker)]->ep, EPOLL_CTL_DEL, lane->_fd, nullptr);
            lane->_events = 0;
            lane->_armed = false;
            reap = !lane->_scheduled && !lane->_readJob;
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
            // Room or bytes on a socket (a shut one stays in the map until seen here).
            auto it = w.watched.find(static_cast<SendLane *>(ready[i].data.ptr));
            if (it == w.watched.end())
                continue;
            const std::shared_ptr<SendLane> lane = it->second;
            _serve(w, lane, ready[i].events);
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
            _serve(w, lane, 0);
        jobs.clear();
    }
}

// A job (no events) or what the epoll saw on the socket: reads what came,
// sends what waits, watches the socket for what is still wanted, and tells
// the socket's thread what happened.
void SendPool::_serve(Worker &w, const std::shared_ptr<SendLane> &lane, unsigned events)
{
    std::lock_guard s(lane->_sendLock);
    {
        std::lock_guard g(lane->_lock);
        if (lane->_shut) {
            w.watched.erase(lane.get());
            return;
        }
        if (!events)
            lane->_readJob = false;
        // Bytes in hand keep the lane from counting as idle while they go.
        if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) && lane->_armed) {
            lane->_armed = false;
            lane->_scheduled = true;
        }
    }
    if (lane->_reads && (events & (EPOLLIN | EPOLLRDHUP | EPOLLERR | EPOLLHUP)))
        _readAll(*lane);
    qint64 sent = 0;
    std::vector<QByteArray> spent;
    for (;;) {
        _sendAll(*lane, sent, spent);
        if (!_watch(w, lane)) {
            // A socket that cannot be watched ends the lane.
            lane->_inHand.clear();
            lane->_inHandAt = 0;
            lane->_frontSent = 0;
            std::lock_guard g(lane->_lock);
            lane->_failure = EIO;
            lane->_queue.clear();
            lane->_armed = false;
            lane->_waiting.store(0, std::memory_order_release);
        }
        bool tell = false;
        {
            // What went out is counted before the lane counts as idle.
            std::lock_guard g(lane->_lock);
            lane->_sentUntold += sent;
            sent = 0;
            if (lane->_spent.empty())
                lane->_spent.swap(spent);
            else
                std::move(spent.begin(), spent.end(), std::back_inserter(lane->_spent));
            spent.clear();
            if (!lane->_armed && !lane->_failure && !lane->_queue.empty())
                continue; // pushed while this sent
            if (!lane->_armed)
                lane->_scheduled = false;
            if ((lane->_sentUntold > 0 || lane->_failure || lane->_readNew) && !lane->_told) {
                lane->_told = true;
                tell = true;
            }
        }
        if (tell)
            _tell(lane);
        return;
    }
}

// Sends what the lane holds until it is out, the socket is full or a send
// fails. Bytes pushed while this sends are taken in the same call, in as
// few system calls as the socket allows.
void SendPool::_sendAll(SendLane &lane, qint64 &sent, std::vector<QByteArray> &spent)
{
    constexpr int kMostPieces = 64;
    constexpr size_t kKeptPieces = 16;
    for (;;) {
        if (lane._inHandAt == lane._inHand.size()) {
            // The emptied vector goes back as the queue: the two take turns,
            // so a busy lane allocates neither; a large one is let go.
            lane._inHand.clear();
            lane._inHandAt = 0;
            if (lane._inHand.capacity() > kKeptPieces)
                lane._inHand = {};
            std::lock_guard g(lane._lock);
            if (lane._queue.empty() || lane._failure || lane._armed)
                return;
            lane._inHand.swap(lane._queue);
        }
        iovec pieces[kMostPieces];
        int count = 0;
        for (size_t i = lane._inHandAt; i < lane._inHand.size() && count < kMostPieces; ++i, ++count) {
            const QByteArray &piece = lane._inHand[i];
            const qsizetype skip = count == 0 ? lane._frontSent : 0;
            pieces[count].iov_base = const_cast<char *>(piece.constData() + skip);
            pieces[count].iov_len = size_t(piece.size() - skip);
        }
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        const ssize_t n = ::sendmsg(lane._fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            lane._waiting.fetch_sub(n, std::memory_order_acq_rel);
            qint64 left = n;
            while (left > 0) {
                QByteArray &front = lane._inHand[lane._inHandAt];
                const qsizetype rest = front.size() - lane._frontSent;
                if (left < rest) {
                    lane._frontSent += qsizetype(left);
                    break;
                }
                left -= rest;
                spent.push_back(std::move(front));
                ++lane._inHandAt;
                lane._frontSent = 0;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Room is awaited in the epoll (see _watch()).
            std::lock_guard g(lane._lock);
            lane._armed = true;
            lane._scheduled = false;
            return;
        }
        // A send that failed ends the lane's sending.
        const int failure = n < 0 ? errno : EIO;
        lane._inHand.clear();
        lane._inHandAt = 0;
        lane._frontSent = 0;
        std::lock_guard g(lane._lock);
        lane._failure = failure;
        lane._queue.clear();
        lane._waiting.store(0, std::memory_order_release);
        return;
    }
}

// Reads what the system holds into the inbox, up to its bound; the end or
// an error is kept behind the bytes.
void SendPool::_readAll(SendLane &lane)
{
    thread_local char landing[65536];
    for (;;) {
        {
            std::lock_guard g(lane._lock);
            if (lane._readEnded || lane._inbox.size() >= kMostRead)
                return;
        }
        const ssize_t n = ::recv(lane._fd, landing, sizeof landing, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        std::lock_guard g(lane._lock);
        lane._readNew = true;
        if (n > 0) {
            lane._inbox.append(landing, qsizetype(n));
            if (size_t(n) < sizeof landing)
                return; // most likely all there was; the epoll tells of more
            continue;
        }
        lane._readEnded = true;
        lane._readError = n < 0 && errno != ECONNRESET ? errno : 0;
        return;
    }
}

// Watches the socket for what the lane still wants: room while bytes wait,
// bytes while reading goes on and the inbox has room.
bool SendPool::_watch(Worker &w, const std::shared_ptr<SendLane> &lane)
{
    unsigned want = 0;
    {
        std::lock_guard g(lane->_lock);
        if (lane->_armed)
            want |= EPOLLOUT;
        if (lane->_reads && !lane->_readEnded && lane->_inbox.size() < kMostRead)
            want |= EPOLLIN | EPOLLRDHUP;
    }
    if (want == lane->_events)
        return true;
    epoll_event ev{};
    ev.events = want;
    ev.data.ptr = lane.get();
    const int op = !lane->_events ? EPOLL_CTL_ADD : !want ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (epoll_ctl(w.ep, op, lane->_fd, &ev) != 0 && op != EPOLL_CTL_DEL)
        return false;
    lane->_events = want;
    if (want)
        w.watched[lane.get()] = lane;
    else
        w.watched.erase(lane.get());
    return true;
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
    std::vector<std::shared_ptr<SendLane>> lanes = std::move(_toldSpare);
    lanes.clear();
    {
        std::lock_guard g(_toldLock);
        lanes.swap(_toldLanes);
    }
    for (const auto &lane : lanes) {
        qint64 sent;
        int failure;
        bool came;
        TcpLink *owner;
        std::vector<QByteArray> spent;
        {
            std::lock_guard g(lane->_lock);
            spent.swap(lane->_spent);
            sent = lane->_sentUntold;
            lane->_sentUntold = 0;
            failure = lane->_failure;
            came = lane->_readNew;
            lane->_readNew = false;
            lane->_told = false;
            owner = lane->_owner;
        }
        // A socket told here may close others: a shut lane has no owner.
        if (owner)
            owner->laneTold(sent, failure, came);
    }
    lanes.clear();
    if (lanes.capacity() > _toldSpare.capacity())
        _toldSpare = std::move(lanes);
}

#else

SendPool::SendPool(int) {}
SendPool::~SendPool() = default;
std::shared_ptr<SendLane> SendPool::laneFor(int, TcpLink *, bool) { return {}; }
QByteArray SendPool::take(const std::shared_ptr<SendLane> &, qint64, int *) { return {}; }
qint64 SendPool::arrived(const std::shared_ptr<SendLane> &) { return 0; }
void SendPool::trim(const std::shared_ptr<SendLane> &) {}
bool SendPool::startReading(const std::shared_ptr<SendLane> &) { return false; }
bool SendPool::stopReading(const std::shared_ptr<SendLane> &, QByteArray *) { return false; }
void SendPool::push(const std::shared_ptr<SendLane> &, QByteArray) {}
void SendPool::shut(const std::shared_ptr<SendLane> &) {}
bool SendPool::idle(const std::shared_ptr<SendLane> &) { return true; }
void SendPool::_schedule(const std::shared_ptr<SendLane> &) {}
void SendPool::_run(Worker &) {}
void SendPool::_serve(Worker &, const std::shared_ptr<SendLane> &, unsigned) {}
void SendPool::_sendAll(SendLane &, qint64 &, std::vector<QByteArray> &) {}
void SendPool::_readAll(SendLane &) {}
bool SendPool::_watch(Worker &, const std::shared_ptr<SendLane> &) { return true; }
SendPool::WakeBatch::WakeBatch() {}
SendPool::WakeBatch::~WakeBatch() {}
void SendPool::_wake(Worker &) {}
void SendPool::_tell(const std::shared_ptr<SendLane> &) {}
void SendPool::_report() {}

#endif

} // namespace stelvane::web
