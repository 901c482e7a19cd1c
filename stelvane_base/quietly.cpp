/*
 * Turns a task's exception into a log entry; by-value parameters keep the inputs alive across
 * suspension.
 */
#include "stelvane_base/quietly.h"

#include "stelvane_base/dev_log.h"

namespace stelvane {

QCoro::Task<void> quietly(QString topic, QString what, QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        logCaught(topic, what);
    }
}

} // namespace stelvane
