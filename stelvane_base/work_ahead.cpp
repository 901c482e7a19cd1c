/*
 * Runs one job on a named QThread; wait() returns at once when the job has already finished.
 */
#include "stelvane_base/work_ahead.h"

namespace stelvane {

WorkAhead::WorkAhead(const QString &name, std::function<void()> work) : _thread(QThread::create(std::move(work))) {
    _thread->setObjectName(name);
    _thread->start();
}

WorkAhead::~WorkAhead() { wait(); }

void WorkAhead::wait() { _thread->wait(); }

} // namespace stelvane
