/*
 * Runs jobs one after another on a detached thread and brings each answer back to the UI thread.
 * run queues a job and awaits its promise; the thread posts to reply, and complete finishes the
 * promise. If an answer takes too long, the thread is abandoned and the next run starts a new one.
 * The queue and stop flag are shared under the Core mutex, while the pending jobs and generation
 * are handled outside the worker thread.
 */
#include "stelvane_crypto/fs_worker.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"

#include <QPromise>

#include <QCoro/QCoroFuture>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace stelvane::crypto {

namespace {

std::mutex runnerMutex;
FsWorker::Runner testRunner;

// The runner is copied under the lock and called outside it, so a long job does not block
// setRunnerForTesting.
std::optional<QByteArray> runJob(const FsJob &job) {
    FsWorker::Runner runner;
    {
        std::lock_guard lock(runnerMutex);
        runner = testRunner;
    }
    return runner ? runner(job) : ForwardSecrecy::work(job);
}

} // namespace

// What one worker thread shares with the UI thread: its queue and whether it
// was dropped.
struct FsWorker::Core {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<int, FsJob>> queue;
    bool stopped = false;
};

FsWorker &FsWorker::instance() {
    // Never deleted: a dropped thread may still post its late answer here.
    static FsWorker *worker = new FsWorker;
    return *worker;
}

void FsWorker::setRunnerForTesting(Runner runner) {
    std::lock_guard lock(runnerMutex);
    testRunner = std::move(runner);
}

// The thread holds its own reference to the core, which therefore outlives stop(). _core is set
// last, so it stays empty if the thread cannot be created.
void FsWorker::start() {
    auto core = std::make_shared<Core>();
    const int generation = ++_generation;
    FsWorker *self = this;
    std::thread([core, generation, self] {
        for (;;) {
            std::pair<int, FsJob> item;
            {
                std::unique_lock lock(core->mutex);
                core->wake.wait(lock, [&] { return core->stopped || !core->queue.empty(); });
                if (core->stopped)
                    return;
                item = std::move(core->queue.front());
                core->queue.pop_front();
            }
            std::optional<QByteArray> result;
            try {
                // An exception leaving a thread would end the process, so it becomes an empty
                // result here.
                result = runJob(item.second);
            } catch (...) {
                result.reset();
            }
            {
                std::lock_guard lock(core->mutex);
                if (core->stopped)
                    return; // dropped while working: nobody waits for this answer
            }
            const int job = item.first;
            // The queued call runs reply in the thread that self lives in. A stop() just after the
            // check above is still caught by reply.
            QMetaObject::invokeMethod(
                self, [self, generation, job, result] { self->reply(generation, job, result); },
                Qt::QueuedConnection);
        }
    }).detach();
    _core = std::move(core);
}

void FsWorker::stop() {
    if (_core) {
        {
            std::lock_guard lock(_core->mutex);
            _core->stopped = true;
            _core->queue.clear();
        }
        _core->wake.notify_all();
        _core.reset();
    }
    // Every waiting caller gets a default answer, not just the one whose job timed out. complete
    // erases the entry, which ends the loop.
    while (!_pending.empty())
        complete(_pending.begin()->first, FsAnswer{});
}

void FsWorker::complete(int job, FsAnswer answer) {
    const auto it = _pending.find(job);
    if (it == _pending.end())
        return;
    // The entry leaves the map before the promise finishes, so a second answer for the same job
    // finds nothing.
    Pending pending = it->second;
    _pending.erase(it);
    if (pending.timer) {
        pending.timer->stop();
        pending.timer->deleteLater();
    }
    pending.promise->addResult(std::move(answer));
    pending.promise->finish();
}

void FsWorker::reply(int generation, int job, std::optional<QByteArray> result) {
    // After a stop _core is empty; after a restart the generation differs, as when thread 1
    // answers while thread 2 runs.
    if (generation != _generation || !_core)
        return; // a dropped worker's late answer
    complete(job, result ? FsAnswer{FsAnswer::Kind::bytes, *result} : FsAnswer{FsAnswer::Kind::none, {}});
}

QCoro::Task<FsAnswer> FsWorker::run(FsJob job) {
    if (!_core) {
        try {
            start();
        } catch (const std::exception &e) {
            devLog(u"fs", QStringLiteral("the sealing worker did not start: %1").arg(QString::fromUtf8(e.what())));
            stop();
            co_return FsAnswer{};
        }
    }
    const int number = _nextJob++;
    auto promise = std::make_shared<QPromise<FsAnswer>>();
    promise->start();
    QFuture<FsAnswer> future = promise->future();

    Timer *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &Timer::timeout, this, [this, number] {
        if (!_pending.count(number))
            return;
        devLog(u"fs", QStringLiteral("the sealing worker did not answer in time; the job runs here"));
        complete(number, FsAnswer{});
        stop();
    });
    _pending.emplace(number, Pending{promise, timer});
    {
        std::lock_guard lock(_core->mutex);
        _core->queue.emplace_back(number, std::move(job));
    }
    _core->wake.notify_one();
    // The time counts from queueing, so waiting behind other jobs uses it up too.
    timer->start(kJobMs);

    co_return co_await future;
}

} // namespace stelvane::crypto
