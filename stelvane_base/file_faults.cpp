#include "stelvane_base/file_faults.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace stelvane {
namespace {

constexpr int kOps = 6;

struct Plan {
    QMutex mutex;
    int failAt[kOps] = {};
    bool sticky[kOps] = {};
    int count[kOps] = {};
    QString only;
};

Plan &plan() {
    static Plan p;
    return p;
}

std::atomic<bool> armed{false};

} // namespace

void FileFaults::failNth(FileOp op, int n, bool sticky) {
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    const int i = int(op);
    p.failAt[i] = p.count[i] + std::max(n, 1);
    p.sticky[i] = sticky;
    armed = true;
}

void FileFaults::onlyPaths(const QString &part) {
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    p.only = part;
}

void FileFaults::clear() {
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    for (int i = 0; i < kOps; ++i) {
        p.failAt[i] = 0;
        p.sticky[i] = false;
        p.count[i] = 0;
    }
    p.only.clear();
    armed = false;
}

bool FileFaults::check(FileOp op, const QString &path) {
    if (!armed.load(std::memory_order_relaxed))
        return false;
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    if (!p.only.isEmpty() && !path.contains(p.only))
        return false;
    const int i = int(op);
    const int n = ++p.count[i];
    if (p.failAt[i] == 0)
        return false;
    return n == p.failAt[i] || (p.sticky[i] && n > p.failAt[i]);
}

int FileFaults::seen(FileOp op) {
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    return p.count[int(op)];
}

} // namespace stelvane
