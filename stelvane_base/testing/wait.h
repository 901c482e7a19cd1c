#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace stelvane::testing {

namespace detail {

template <typename T>
T runUntilDone(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runUntilDone(QCoro::Task<void> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

struct WaitFor {
    template <typename T>
    T operator()(QCoro::Task<T> task) const {
        return runUntilDone(std::move(task));
    }
};

} // namespace detail

// Runs the event loop until the coroutine finishes; returns its result or
// rethrows what it threw. (An object, so that unqualified calls never meet
// QCoro's own waitFor through argument lookup.)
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

// Folder for files that people may look at after a test (screenshots).
QString outputDir();

} // namespace stelvane::testing
