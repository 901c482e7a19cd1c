/*
 * Runs jobs on a thread of their own, or in place when there is none. Work is queued to _context,
 * which lives on the relay's thread, and its end is queued back through the latch in a shared
 * Done, so the waiting coroutine resumes on its own side. askHome goes the other way and blocks
 * the relay's thread until the home side has dealt with the call. Closing raises a shared flag,
 * then ends the loop behind the work already posted.
 */
#include "quorvel_messaging/relay_host/relay_thread.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/epoll_dispatcher.h"
#include "stelvane_base/pending.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <exception>

namespace quorvel::relay_host {

namespace {

using Done = stelvane::Pending<bool>;

// Settles a caller's wait on the caller's own thread, where its latch lives.
void settle(const std::shared_ptr<Done> &done, std::exception_ptr error)
{
    // The lambda shares ownership of done, so the latch outlives the queued call even if nothing
    // else holds it.
    QMetaObject::invokeMethod(
        &done->latch,
        [done, error] {
            if (error)
                done->fail(error);
            else
                done->complete(true);
        },
        Qt::QueuedConnection);
}

// Runs the task of a job on the relay's thread; the caller hears its end.
QCoro::Task<void> runThere(std::function<QCoro::Task<void>()> job, std::shared_ptr<Done> done)
{
    std::exception_ptr error;
    try {
        auto t = job();
        co_await std::move(t);
    } catch (...) {
        error = std::current_exception();
    }
    // Success and failure both end here; a path that skipped it would leave the caller waiting
    // forever.
    settle(done, error);
}

} // namespace

bool RelayThread::ownChosen()
{
    if (qgetenv("STELVANE_RELAY_THREAD") == "ui")
        return false;
    return dynamic_cast<const stelvane::FakeClock *>(&stelvane::Clock::instance()) == nullptr;
}

// _home belongs to the thread that runs this constructor, and that makes it the side askHome calls
// back to.
RelayThread::RelayThread(bool own) : _home(new QObject), _closing(std::make_shared<std::atomic<bool>>(false))
{
    if (!own) {
        // Both names now mean one object, which is why the destructor deletes only _home in this
        // mode.
        _context = _home;
        return;
    }
    _thread = new QThread;
    _thread->setObjectName(QStringLiteral("hosted relay"));
    // The relay's loop waits on epoll where the platform has it.
    if (auto *dispatcher = stelvane::EpollDispatcher::make())
        _thread->setEventDispatcher(dispatcher);
    _context = new QObject;
    _context->moveToThread(_thread);
    // Started last, because an event dispatcher can't be replaced once the thread has one running.
    _thread->start();
}

RelayThread::~RelayThread()
{
    // Raised before anything else, so that askHome calls still queued return without running their
    // function.
    _closing->store(true);
    if (_thread) {
        // The context goes on its own thread, after everything posted before;
        // then the loop ends.
        QObject *context = _context;
        QMetaObject::invokeMethod(
            context,
            [context] {
                delete context;
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
        // An answer the relay waits for from this side is let go meanwhile.
        while (!_thread->wait(QDeadlineTimer(20)))
            QCoreApplication::sendPostedEvents(_home, QEvent::MetaCall);
        delete _thread;
    }
    delete _home;
}

QThread *RelayThread::thread() const
{
    return _thread ? _thread : _home->thread();
}

// Unlike run(), this carries no exception back, so a queued fn must deal with its own.
void RelayThread::post(std::function<void()> fn) const
{
    if (!_thread || QThread::currentThread() == _thread) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(_context, std::move(fn), Qt::QueuedConnection);
}

QCoro::Task<void> RelayThread::run(std::function<void()> job) const
{
    if (!_thread || QThread::currentThread() == _thread) {
        job();
        co_return;
    }
    // Made on the calling thread so that its latch lives there; settle() relies on that to resume
    // the caller on the right side.
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        _context,
        [job = std::move(job), done] {
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            settle(done, error);
        },
        Qt::QueuedConnection);
    auto waiting = stelvane::outcome(done);
    co_await std::move(waiting);
}

QCoro::Task<void> RelayThread::runTask(std::function<QCoro::Task<void>()> job) const
{
    if (!_thread || QThread::currentThread() == _thread) {
        auto t = job();
        co_await std::move(t);
        co_return;
    }
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        _context,
        [job = std::move(job), done] {
            // job and done are passed by value, so the coroutine's frame keeps its own copies
            // after this lambda returns at the first suspension.
            auto running = runThere(job, done);
            Q_UNUSED(running);
        },
        Qt::QueuedConnection);
    auto waiting = stelvane::outcome(done);
    co_await std::move(waiting);
}

bool RelayThread::askHome(const std::function<void()> &fn) const
{
    // A blocking queued call to one's own thread would deadlock, so on the home thread fn is
    // called directly.
    if (!_thread || QThread::currentThread() == _home->thread()) {
        fn();
        return true;
    }
    if (_closing->load())
        return false;
    bool done = false;
    auto closing = _closing;
    // Capturing fn and done by reference works because this thread stays blocked until the lambda
    // has finished. The flag is looked at again inside, as closing may begin while the call is
    // queued.
    QMetaObject::invokeMethod(
        _home,
        [&fn, &done, closing] {
            if (closing->load())
                return;
            fn();
            done = true;
        },
        Qt::BlockingQueuedConnection);
    return done;
}

} // namespace quorvel::relay_host
