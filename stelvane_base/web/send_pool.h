#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace stelvane::web {

class TcpLink;
class SendPool;

// The bytes one socket has handed to a send thread, in order, and for a
// socket that thread reads, the bytes it read for the socket's thread to
// take. The socket's own thread pushes, takes and shuts it; its send thread
// sends from it and reads into it. Pushing
// takes only the queue's short lock; the send thread holds the send lock
// while it hands bytes to the system, and shut() takes it too, so once
// shut() returns no send thread touches the descriptor again and it may be
// closed. Lock order: send lock, then queue lock.
class SendLane {
public:
    SendLane(SendPool *pool, int worker, int fd, TcpLink *owner, bool reads)
        : _pool(pool), _worker(worker), _fd(fd), _reads(reads), _owner(owner) {}

    // Bytes pushed and not yet taken by the system.
    qint64 waiting() const { return _waiting.load(std::memory_order_acquire); }

private:
    friend class SendPool;
    SendPool *_pool;
    const int _worker;
    const int _fd;
    std::mutex _sendLock;
    std::mutex _lock;
    bool _reads; // its thread reads the socket too (set under both locks)
    // Owner's thread only (read and cleared there).
    TcpLink *_owner;
    // Under _sendLock: bytes taken from the queue, sent up to _inHandAt and
    // _frontSent bytes of that one. (Vectors rather than deques: an empty
    // one holds no memory, and an idle socket keeps its lane.)
    std::vector<QByteArray> _inHand;
    size_t _inHandAt = 0;
    qsizetype _frontSent = 0;
    unsigned _events = 0; // what its thread's epoll watches on the descriptor
    // Under _lock:
    std::vector<QByteArray> _queue;
    qint64 _sentUntold = 0;
    int _failure = 0;     // errno of a send that failed
    bool _shut = false;   // set under both locks
    bool _scheduled = false; // in its send thread's job list, or being sent
    bool _readJob = false;   // in the job list for reading to start or go on
    bool _armed = false;     // waiting in its send thread's epoll for room (set under both locks)
    bool _told = false;      // in the pool's list of lanes to report
    QByteArray _inbox;       // read, not yet taken (its thread's memory, kept while small)
    std::vector<QByteArray> _spent; // sent, freed on the socket's thread that made them
    bool _readEnded = false; // the end or an error came after the inbox's bytes
    int _readError = 0;
    bool _readNew = false;   // bytes or the end came since the last report
    std::atomic<qint64> _waiting{0};
};

// A small fixed set of threads that hand sockets' bytes to the system, so
// that a server thread with many busy sockets does not spend its core in
// the kernel's send path. Each socket keeps one thread (its lane's), so its
// bytes go out in order; a full socket waits in that thread's epoll for
// room. A socket may also be read by its lane's thread, which spares the
// server's thread the kernel's receive path. What went out, what came, and
// a failed send, are told on the thread that made the pool, which is the
// thread of every socket using it.
class SendPool {
public:
    // A sensible number of send threads for this machine: half the cores, at most 4.
    static int defaultThreads();

    explicit SendPool(int threads);
    ~SendPool();
    SendPool(const SendPool &) = delete;
    SendPool &operator=(const SendPool &) = delete;

    int threads() const { return int(_workers.size()); }

    // How long a send thread that just had work looks for more before it sleeps.
    static constexpr int kSpinUs = 20;

    // At most this much read waits for the socket's thread to take it; then
    // reading stops, so a peer of a reader that holds back feels it.
    static constexpr qsizetype kMostRead = 256 * 1024;
    // A lane keeps its read buffer between reads up to this size (until trim()).
    static constexpr qsizetype kKeptRead = 4096;

    // For TcpLink: a lane for its descriptor, bytes in order on it, its end.
    // With reads, the lane's thread reads the socket from now on, until shut.
    std::shared_ptr<SendLane> laneFor(int fd, TcpLink *owner, bool reads = false);
    // What the lane's thread read, at most `most` bytes. Once none is left
    // behind the end, *end is set: -1 for the end, else the errno.
    QByteArray take(const std::shared_ptr<SendLane> &lane, qint64 most, int *end);
    // Bytes read and not yet taken.
    qint64 arrived(const std::shared_ptr<SendLane> &lane);
    // Lets the lane's kept read buffer go while nothing waits in it.
    void trim(const std::shared_ptr<SendLane> &lane);
    // The lane's thread reads the socket from now on (a lane made for
    // sending only); false once the lane is shut.
    bool startReading(const std::shared_ptr<SendLane> &lane);
    // The lane's thread reads no more: what it read and was not taken is
    // moved to *rest, to be read before the system's. False (reading goes
    // on) once it read the end, or the lane is shut.
    bool stopReading(const std::shared_ptr<SendLane> &lane, QByteArray *rest);
    // Whether this thread counts as busy: its sockets then read and send on
    // their lanes' threads; a calm thread does both itself, with no other
    // thread's wake-up in the way. Told by the thread's write gatherer.
    static bool threadBusy() { return _threadBusy; }
    static void setThreadBusy(bool busy) { _threadBusy = busy; }
    void push(const std::shared_ptr<SendLane> &lane, QByteArray bytes);
    // While one lives on a thread, the wakes of sleeping send threads that
    // its pushes need wait until the last one ends: one wake a thread for a
    // whole round of writes.
    class WakeBatch {
    public:
        WakeBatch();
        ~WakeBatch();
        WakeBatch(const WakeBatch &) = delete;
        WakeBatch &operator=(const WakeBatch &) = delete;
    };
    void shut(const std::shared_ptr<SendLane> &lane);
    // True when nothing waits on the lane and no thread holds it for work,
    // so the socket may let it go (an idle socket keeps none).
    bool idle(const std::shared_ptr<SendLane> &lane);

private:
    struct Worker;
    void _schedule(const std::shared_ptr<SendLane> &lane);
    static void _wake(Worker &w);
    static thread_local int _batchDepth;
    static thread_local bool _threadBusy;
    static thread_local std::vector<Worker *> _dueWakes;
    void _run(Worker &w);
    void _serve(Worker &w, const std::shared_ptr<SendLane> &lane, unsigned events);
    void _sendAll(SendLane &lane, qint64 &sent, std::vector<QByteArray> &spent);
    void _readAll(SendLane &lane);
    bool _watch(Worker &w, const std::shared_ptr<SendLane> &lane);
    void _tell(const std::shared_ptr<SendLane> &lane);
    void _report();

    std::vector<std::unique_ptr<Worker>> _workers;
    std::atomic<unsigned> _next{0};
    std::mutex _toldLock;
    std::vector<std::shared_ptr<SendLane>> _toldLanes;
    // The pool's thread's: the list _toldLanes takes turns with, so that
    // telling a lane allocates nothing once the lists have grown.
    std::vector<std::shared_ptr<SendLane>> _toldSpare;
    QObject *_home = nullptr; // on the pool's thread: reports are told there
    int _homeWake = -1;
};

} // namespace stelvane::web
