#pragma once

// What the last pass of a folder sync agreed for each path, kept in a small
// JSON file, and the outcome of one pass.

#include "stelvane_base/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

struct SyncEntry {
    qint64 z = -1;  // size at sync
    qint64 m = -1;  // local modified time (ms) at sync
    QString id;     // space file synced with this path
    QString h;      // SHA-256 at sync
    std::optional<QString> k; // space version kept beside after a conflict
    qint64 a = -1;  // the space file's added time at sync

    bool synced() const { return !id.isEmpty(); }
    static SyncEntry fromJson(const stelvane::Json &value); // throws on a wrong type
    stelvane::Json toJson() const;
    static SyncEntry tombstone(qint64 at);
};

// Paths in insertion order.
class SyncState {
public:
    explicit SyncState(QString file) : _file(std::move(file)) {}

    const QString &file() const { return _file; }
    // Empties the map, then reads the file; any failure leaves it empty.
    void load();
    // Written beside and renamed over; false when that failed.
    bool save(const QString &root) const;

    SyncEntry *find(const QString &path);
    const SyncEntry *find(const QString &path) const;
    bool contains(const QString &path) const { return _index.contains(path); }
    void put(const QString &path, const SyncEntry &entry);
    void remove(const QString &path);
    QStringList paths() const;
    qsizetype size() const { return _index.size(); }

private:
    void _reindex();

    QString _file;
    std::vector<std::pair<QString, SyncEntry>> _entries;
    QHash<QString, qsizetype> _index;
};

struct SyncReport {
    QStringList goneHere;  // removed here; removal there waits for the user
    QStringList goneThere; // removed there; removal here waits for the user
    std::vector<std::pair<QString, int>> skips;
    bool more = false;
    std::optional<QString> stop;

    int skip(const QString &reason);
    int skipped(const QString &reason) const;
    QString line() const;
};

} // namespace quorvel
