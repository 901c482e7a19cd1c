#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace stelvane::testing {

// What a wait that ran out of time throws, after failing the test at the
// line that waited (the task has no result to give).
class WaitTimedOut : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long a wait without its own deadline may take.
inline constexpr int kWaitForMs = 60000;

namespace detail {

template <typename T>
struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    QEventLoop *loop = nullptr;
};

// Runs the task to its end into a shared outcome, which outlives a wait that
// gave up: a task that ends later writes there and nowhere else.
template <typename T>
QCoro::Task<void> settleInto(std::shared_ptr<Outcome<T>> out, QCoro::Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            out->result.emplace(co_await std::move(task));
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    if (out->loop)
        out->loop->quit();
}

template <typename T>
T runUntilDone(QCoro::Task<T> task, int limitMs, const std::source_location &where) {
    auto out = std::make_shared<Outcome<T>>();
    auto running = settleInto<T>(out, std::move(task));
    const QDeadlineTimer deadline(limitMs);
    while (!out->done && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(int(std::max<qint64>(1, deadline.remainingTime())));
        out->loop = &loop;
        loop.exec();
        out->loop = nullptr;
    }
    if (!out->done) {
        const std::string line = std::string(where.file_name()) + ":" + std::to_string(where.line());
        ADD_FAILURE_AT(where.file_name(), int(where.line())) << "the wait here ran out after " << limitMs << " ms";
        throw WaitTimedOut("the wait at " + line + " ran out after " + std::to_string(limitMs) + " ms");
    }
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->result);
}

struct WaitFor {
    template <typename T>
    T operator()(QCoro::Task<T> task, int limitMs = kWaitForMs,
                 std::source_location where = std::source_location::current()) const {
        return runUntilDone(std::move(task), limitMs, where);
    }
};

} // namespace detail

// Runs the event loop until the coroutine finishes, for at most limitMs;
// returns its result or rethrows what it threw. A wait that runs out fails
// the test at the line that waited and throws WaitTimedOut. (An object, so
// that unqualified calls never meet QCoro's own waitFor through argument
// lookup.)
inline constexpr detail::WaitFor waitFor{};

// Turns the event loop until pred holds or ms have passed (for real I/O on
// loopback, which needs the loop to run; never a sleep). Returns pred().
template <typename Pred>
bool pumpUntil(Pred pred, int limitMs = 10000) {
    QDeadlineTimer deadline(limitMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// For what must not happen: turns the event loop for ms (a bound of time,
// never a count of turns) and says whether pred stayed false all along.
template <typename Pred>
bool staysFalse(Pred pred, int ms = 200) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (pred())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return !pred();
}

// Folder for files that people may look at after a test (screenshots).
QString outputDir();

} // namespace stelvane::testing
