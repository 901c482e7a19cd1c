#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <QCoro/QCoroTask>

#include "stelvane_base/testing/wait.h"
#include "stelvane_base/user_error.h"

#include <optional>

namespace stelvane::web::testing {

using stelvane::testing::pumpUntil;
using stelvane::testing::staysFalse;

// A task's value or the sentence of the error it threw (waiting on a task
// that throws would never return).
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;
};

template <typename T>
QCoro::Task<Outcome<T>> caught(QCoro::Task<T> task) {
    Outcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const UserError &e) {
        out.error = e.sentence();
        if (out.error.isEmpty())
            out.error = QStringLiteral("?");
    }
    co_return out;
}

} // namespace stelvane::web::testing
