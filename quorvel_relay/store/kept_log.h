#pragma once

#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel::relay {

// Raised by the synchronous whole-file writer; the stores themselves never
// pass write failures on, they report them on the developer log.
class StoreError : public stelvane::UserError {
public:
    using stelvane::UserError::UserError;
};

// Key to JSON value in last-set order: setting a key moves it to the end.
class KeptMap {
public:
    using Entry = std::pair<QString, stelvane::Json>;
    using const_iterator = std::list<Entry>::const_iterator;

    KeptMap() = default;
    // A copy indexes its own entries, not the original's.
    KeptMap(const KeptMap &other) : _entries(other._entries) { reindex(); }
    KeptMap &operator=(const KeptMap &other) {
        if (this != &other) {
            _entries = other._entries;
            reindex();
        }
        return *this;
    }
    KeptMap(KeptMap &&) noexcept = default;
    KeptMap &operator=(KeptMap &&) noexcept = default;

    void set(const QString &key, stelvane::Json value);
    bool remove(const QString &key);
    const stelvane::Json *find(const QString &key) const;
    bool contains(const QString &key) const { return _at.count(key) != 0; }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

private:
    void reindex() {
        _at.clear();
        for (auto it = _entries.begin(); it != _entries.end(); ++it)
            _at[it->first] = it;
    }

    std::list<Entry> _entries;
    std::unordered_map<QString, std::list<Entry>::iterator> _at;
};

// Creates the file empty (with its folders, readable and writable by its
// owner only) when it does not exist; failures are ignored. Gives the file.
QString ownerOnly(const QString &file);

// An append-only log of JSON lines over a key/value table:
//   {"s":key,"x":value} sets a key, {"d":key} deletes it.
// Set and remove only queue a line; flush writes them with one append, and
// the file is compacted on a worker once it holds 10000 lines past its live
// keys. Writes of one log reach the file one at a time, in order.
class KeptLog {
public:
    static constexpr int kSlack = 10000;

    using WholeReader = std::function<std::vector<KeptMap::Entry>(const stelvane::Json &)>;
    using AllSource = std::function<KeptMap()>;

    explicit KeptLog(QString file);
    ~KeptLog();
    KeptLog(const KeptLog &) = delete;
    KeptLog &operator=(const KeptLog &) = delete;

    const QString &file() const;

    // Reads the file now. A damaged file keeps what can be read; the file
    // is set aside before anything rewrites it.
    KeptMap load(const WholeReader &whole = {});

    void set(const QString &key, const stelvane::Json &value);
    void remove(const QString &key);
    bool dirty() const;

    // Completes (true) once what it queued is on disk; false when the write
    // failed, in which case a whole rewrite is due.
    QFuture<bool> flush(int live, const AllSource &all = {});
    // The same, synchronous, for shutdown; also writes what earlier flushes
    // left queued. False when a write failed.
    bool flushNow(const AllSource &all, int live);

    // Applies the replay rule to map; gives the number of damaged lines
    // (not JSON objects that set or drop a key, or failing their check).
    static int replay(const QByteArray &text, KeptMap &map);
    static QByteArray setLine(const QString &key, const stelvane::Json &value);
    static QByteArray dropLine(const QString &key);

    qint64 lines() const;
    int live() const;
    bool wholeWanted() const;
    bool compacting() const;
    // True when the file could not be set aside after damage: nothing is
    // written to it from then on.
    bool blocked() const;

    struct State;

private:
    std::shared_ptr<State> _s;
};

// One JSON document written as a whole file. soon() coalesces a burst of
// requests into one write of the latest state; now() writes at once.
class KeptWhole {
public:
    using Producer = std::function<stelvane::Json()>;

    explicit KeptWhole(QString file);
    ~KeptWhole();
    KeptWhole(const KeptWhole &) = delete;
    KeptWhole &operator=(const KeptWhole &) = delete;

    const QString &file() const;
    QFuture<bool> soon(Producer produce);
    bool now(const stelvane::Json &document);

    // Writes text as the whole file, owner-only, through a synced temporary.
    // Throws StoreError on failure.
    static void writeOwnerOnly(const QString &file, const QByteArray &text);

    struct State;

private:
    std::shared_ptr<State> _s;
};

} // namespace quorvel::relay
