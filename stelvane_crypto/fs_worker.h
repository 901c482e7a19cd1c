#pragma once

#include "stelvane_crypto/forward_secrecy.h"

#include <QByteArray>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace stelvane {
class Timer;
}

template <typename T>
class QPromise;

namespace stelvane::crypto {

// The worker's answer to one job.
struct FsAnswer {
    enum class Kind { bytes, none, failed };
    Kind kind = Kind::failed;
    QByteArray bytes;
};

// The one sealing thread of the process. A job gets 5 seconds; a job not
// answered by then answers "failed" and the worker is dropped with every
// job it still holds. A thread cannot be killed: a dropped one is left to
// end by itself, and whatever it answers later is ignored. The next job
// starts a fresh thread.
class FsWorker : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kJobMs = 5000;

    // Lives on the thread that first asks for it (the UI thread).
    static FsWorker &instance();

    QCoro::Task<FsAnswer> run(FsJob job);

    // Whether a worker thread is up; how many were started so far.
    bool running() const { return bool(_core); }
    int started() const { return _generation; }

    // Replaces ForwardSecrecy::work on worker threads (nullptr restores it).
    using Runner = std::function<std::optional<QByteArray>(const FsJob &)>;
    static void setRunnerForTesting(Runner runner);

private:
    FsWorker() = default;
    struct Core;
    struct Pending {
        std::shared_ptr<QPromise<FsAnswer>> promise;
        Timer *timer = nullptr;
    };

    void start();
    void stop();
    void complete(int job, FsAnswer answer);
    void reply(int generation, int job, std::optional<QByteArray> result);

    std::shared_ptr<Core> _core;
    int _generation = 0;
    int _nextJob = 0;
    std::map<int, Pending> _pending;
};

} // namespace stelvane::crypto
