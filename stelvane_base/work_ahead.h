#pragma once

// Work that a start-up needs soon but not now, done on a thread of its own
// from construction. The destructor waits for it.

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace stelvane {

class WorkAhead {
public:
    WorkAhead(const QString &name, std::function<void()> work);
    ~WorkAhead();
    WorkAhead(const WorkAhead &) = delete;
    WorkAhead &operator=(const WorkAhead &) = delete;

    void wait();

private:
    std::unique_ptr<QThread> _thread;
};

} // namespace stelvane
