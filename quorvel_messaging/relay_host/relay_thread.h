#pragma once

// Where the hosted relay runs: a thread of its own with its own event loop
// (epoll on Linux), or the caller's thread. The caller meets it only through
// post() and run(): queued onto the relay's thread, the caller resumed on its
// own. On the caller's thread both run at once, as plain calls.

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace quorvel::relay_host {

class RelayThread {
public:
    // A thread of its own unless STELVANE_RELAY_THREAD is "ui", or a stepped
    // test clock is installed: its timers fire on the thread that steps it.
    static bool ownChosen();

    explicit RelayThread(bool own);
    // Ends the relay's event loop and joins it. Objects made there must be
    // gone first (posted deletes run before the loop ends).
    ~RelayThread();
    RelayThread(const RelayThread &) = delete;
    RelayThread &operator=(const RelayThread &) = delete;

    bool own() const { return _thread != nullptr; }
    // The thread the relay's objects live on.
    QThread *thread() const;
    // The caller's side, where answers the relay asks of it are handled.
    QObject *home() const { return _home; }

    // Runs fn on the relay's thread later, in order with every other post
    // and run; at once when that is the calling thread.
    void post(std::function<void()> fn) const;
    // Runs job there and resumes the caller when it has ended; an exception
    // it throws is rethrown here.
    QCoro::Task<void> run(std::function<void()> job) const;
    // The same for a job that awaits: the caller resumes when its task ends.
    QCoro::Task<void> runTask(std::function<QCoro::Task<void>()> job) const;

    // Runs fn on the caller's thread and waits for it, from the relay's
    // thread (a synchronous answer the relay core needs); at once when both
    // are one. Returns false when the caller's side is closing.
    bool askHome(const std::function<void()> &fn) const;

private:
    QThread *_thread = nullptr;
    QObject *_context = nullptr;
    QObject *_home = nullptr;
    std::shared_ptr<std::atomic<bool>> _closing;
};

} // namespace quorvel::relay_host
