/*
 * Helpers for the store tests that block until a QFuture is done or list a directory's files by
 * prefix.
 */
#pragma once

#include "stelvane_base/testing/wait.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFuture>
#include <QStringList>
#include <QTemporaryDir>

namespace quorvel::relay::testing {

template <typename T>
T awaitFuture(QFuture<T> future) {
    // The future is passed as a parameter so that the coroutine frame keeps its own copy; a
    // capture would live in the lambda object instead.
    return stelvane::testing::waitFor([](QFuture<T> f) -> QCoro::Task<T> { co_return co_await f; }(future));
}

inline void awaitFuture(QFuture<void> future) {
    stelvane::testing::waitFor([](QFuture<void> f) -> QCoro::Task<> { co_await f; }(future));
}

// Files in dir whose names begin with prefix, sorted.
inline QStringList filesLike(const QString &dir, const QString &prefix) {
    QStringList out;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (name.startsWith(prefix))
            out.append(name);
    return out;
}

} // namespace quorvel::relay::testing
