#pragma once

#include "quorvel_relay/store/kept_log.h"
#include "quorvel_relay/store/linked_map.h"
#include "quorvel_relay/store/move_statement.h"

#include "stelvane_base/json.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace stelvane {
class Timer;
}

namespace quorvel::relay {

// The moves store's record of one old account id.
struct MoveEntry {
    MoveStatement move;
    bool listed = false;
    qint64 at = 0;
    std::optional<MoveStatement> contest;
    bool contestListed = false;
    std::optional<qint64> contestAt;
    std::optional<QString> wasnt;
    std::optional<qint64> wasntAt;
    QStringList released;
    bool settled = false;
    bool far = false; // heard from another relay; not part of the JSON
    std::optional<QString> holder;

    QStringList claimants() const;
    std::vector<MoveStatement> claims() const;
    bool frozen() const;

    stelvane::Json toJson() const;
    static std::optional<MoveEntry> fromJson(const stelvane::Json &value);
};

enum class MoveTake { fresh, repeat, contested, taken, late, busy, bad };
enum class MoveChange { taken, contested, released, settled, changed };

QString moveTakeName(MoveTake take);

// The relay's record of accounts that moved to new keys. Near entries live
// in moves.json, entries heard from other relays in moves-far.json.
class Moves {
public:
    static constexpr int kMostFar = 20000;
    static constexpr int kFarPerRelay = 1000;
    static constexpr int kPerPlace = 100;
    static constexpr qint64 kDay = 86400000LL;
    static constexpr qint64 kFarLife = 15552000000LL;
    static constexpr qint64 kRecent = 2678400000LL;
    static constexpr int kFollowSteps = 8;
    static constexpr qint64 kFarDelayMs = 5000;

    using Listener = std::function<void(const MoveEntry &, MoveChange)>;

    explicit Moves(std::optional<QString> folder);
    ~Moves();
    Moves(const Moves &) = delete;
    Moves &operator=(const Moves &) = delete;

    void listen(Listener listener) { _listeners.push_back(std::move(listener)); }

    void load();
    void save();
    void flush();

    std::pair<MoveEntry *, MoveTake> take(const stelvane::Json &statement, bool far = false,
                                         const QString &from = {}, const QString &place = {});
    bool merge(const stelvane::Json &entry, const QString &from, bool trusted);
    std::vector<MoveEntry *> settle();
    QString follow(const QString &id) const;
    std::vector<const MoveEntry *> since() const;
    std::optional<stelvane::Json> statementOf(const QString &oldId) const;
    MoveEntry *of(const QString &oldId) { return _entries.find(oldId); }
    const MoveEntry *of(const QString &oldId) const { return _entries.find(oldId); }
    bool has(const QString &id) const { return _entries.contains(id); }
    int forgetOldFar();

    int farCount() const { return _farCount; }
    std::size_t size() const { return _entries.size(); }
    // True while a moves file that could not be read, nor copied aside,
    // holds back its writes.
    bool nearHeld() const { return _nearHeld; }
    bool farHeld() const { return _farHeld; }
    QString nearPath() const;
    QString farPath() const;
    // The delayed write of moves-far.json in flight, or a finished one.
    QFuture<bool> farWrite() const;
    // Records a new holder of the old account (written with the entry).
    void setHolder(const QString &oldId, const QString &holder);

private:
    // A peer that is not trusted: each statement checked as if heard first.
    bool mergeUntrusted(const stelvane::Json &heard, const QString &from);
    bool rate(const QString &key, int limit, qint64 now);
    void makeNear(MoveEntry &entry);
    void tell(MoveEntry &entry, MoveChange change);
    void farChanged();
    stelvane::Json document(bool far) const;
    // False when the file may not be written over (unreadable, no copy aside).
    bool loadFile(const QString &path, bool far);

    std::optional<QString> _folder;
    store::LinkedMap<MoveEntry> _entries;
    std::vector<Listener> _listeners;
    int _farCount = 0;
    QHash<QString, std::deque<qint64>> _rates;
    bool _nearChanged = false;
    bool _farChangedFlag = false;
    bool _nearHeld = false;
    bool _farHeld = false;
    std::unique_ptr<KeptWhole> _farWriter;
    std::unique_ptr<QObject> _ctx;
    stelvane::Timer *_farTimer = nullptr;
    std::optional<QFuture<bool>> _farWrite;
};

} // namespace quorvel::relay
