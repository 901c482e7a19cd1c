#pragma once

#include <QString>

namespace stelvane {

// Fault injection for file operations. Every durable write, append, sync,
// folder sync and rename asks check() first; tests arm a plan so that the n-th such
// operation fails. Unarmed, check() is one relaxed atomic load.
enum class FileOp { Write, Append, Sync, Rename, Truncate, SyncDir };

class FileFaults {
public:
    // The n-th operation of that kind from now (1 = the next) fails, and so
    // does every later one when sticky is set.
    static void failNth(FileOp op, int n, bool sticky = false);
    // Only operations on paths containing this text are counted (empty: all).
    static void onlyPaths(const QString &part);
    static void clear();

    // True when the operation must fail; counts it.
    static bool check(FileOp op, const QString &path);
    static int seen(FileOp op);

    // A disk of `bytes` under folder (every file below it counts): appends
    // that ask room() take only what is left, as on a full disk. Raising the
    // limit frees space; clear() lifts it.
    static void limitSpace(const QString &folder, qint64 bytes);
    // How many of `wanted` bytes fit now when written to path.
    static qint64 room(const QString &path, qint64 wanted);
};

// Clears every armed fault when the test scope ends.
class FileFaultScope {
public:
    FileFaultScope() { FileFaults::clear(); }
    ~FileFaultScope() { FileFaults::clear(); }
};

} // namespace stelvane
