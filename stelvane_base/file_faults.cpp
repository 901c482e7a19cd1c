/*
 * Keeps one process-wide plan of which file operations must fail and how many bytes a folder may
 * hold. failNth() and limitSpace() set it; check() and room() return at once while their flag is
 * unset and otherwise read the plan under its mutex. clear() resets the plan, the counts and both
 * flags.
 */
#include "stelvane_base/file_faults.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace stelvane {
namespace {

// One slot per FileOp value, indexed by the enum's number; a further kind needs a larger kOps.
constexpr int kOps = 6;

struct Plan {
    QMutex mutex;
    int failAt[kOps] = {};
    bool sticky[kOps] = {};
    int count[kOps] = {};
    QString only;
    QString spaceFolder;
    qint64 space = 0;
};

Plan &plan() {
    static Plan p;
    return p;
}

std::atomic<bool> armed{false};
std::atomic<bool> spaceArmed{false};

} // namespace

void FileFaults::failNth(FileOp op, int n, bool sticky) {
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    const int i = int(op);
    // Counted on from the operations already seen: with 3 counted, n = 2 fails the fifth. A zero
    // or negative n acts as 1.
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
    p.spaceFolder.clear();
    p.space = 0;
    armed = false;
    spaceArmed = false;
}

bool FileFaults::check(FileOp op, const QString &path) {
    if (!armed.load(std::memory_order_relaxed))
        return false;
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    if (!p.only.isEmpty() && !path.contains(p.only))
        return false;
    const int i = int(op);
    // Counted before looking for a planned fault, so seen() also covers kinds without one, but
    // only while armed and for matching paths.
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

void FileFaults::limitSpace(const QString &folder, qint64 bytes) {
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    p.spaceFolder = QFileInfo(folder).absoluteFilePath();
    p.space = std::max<qint64>(bytes, 0);
    spaceArmed = true;
}

qint64 FileFaults::room(const QString &path, qint64 wanted) {
    if (!spaceArmed.load(std::memory_order_relaxed))
        return wanted;
    Plan &p = plan();
    QMutexLocker lock(&p.mutex);
    const QString full = QFileInfo(path).absoluteFilePath();
    // The added slash keeps a limit on /t/a from catching /t/ab.
    if (p.spaceFolder.isEmpty() || !full.startsWith(p.spaceFolder + QLatin1Char('/')))
        return wanted;
    qint64 used = 0;
    QDirIterator it(p.spaceFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        used += it.fileInfo().size();
    }
    // With a limit of 100 and 70 used, a wanted 50 gets 30; files already past the limit leave 0.
    return std::clamp<qint64>(p.space - used, 0, wanted);
}

} // namespace stelvane
