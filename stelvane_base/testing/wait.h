#pragma once

#include <QCoro/QCoroTask>

namespace stelvane::testing {

// Runs the event loop until the coroutine finishes; returns its result.
template <typename T>
T waitFor(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

inline void waitFor(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// Folder for files that people may look at after a test (screenshots).
QString outputDir();

} // namespace stelvane::testing
