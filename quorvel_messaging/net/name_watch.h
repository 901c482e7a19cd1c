#pragma once

// Re-asks the relay in use, once a day for each friend, who holds the
// username the friend was added by, and tells the user (and, sealed, the
// friend) when the name went to another account; checks the user's own
// username the same way. Records are kept per relay address in the setting
// "name_watch".

#include "quorvel_messaging/net/lookup_budget.h"
#include "stelvane_base/json.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace stelvane {
class Timer;
}

namespace quorvel {

class Envelope;
class LookupBudget;

// Stored by name.
enum class NameKind { friendName, told, old, contradicts, changed, none };

struct NameChange {
    QString name;   // tidied
    QString holder; // the account id that holds it now
    qint64 at = 0;
    NameKind kind = NameKind::friendName;
    std::optional<QString> teller; // told only

    // [name, holder, at, kind, teller or null]
    stelvane::Json toJson() const;
    static std::optional<NameChange> fromJson(const stelvane::Json &value);
    bool operator==(const NameChange &) const = default;
};

struct WatchedName {
    QString name; // as the friend was added by
    QString id;
};

// What the watch asks of the rest of the app; each is called when needed.
struct NameWatchSetup {
    std::function<std::optional<QString>()> ownId;
    std::function<std::optional<QString>()> ownName;
    std::function<std::vector<WatchedName>()> friends;
    // The holder of a username at the relay: (id, key in base64), or none.
    std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>(QString name)> whois;
    std::function<QCoro::Task<void>(QString friendId, Envelope envelope)> send;
    std::function<void(const QString &key, const QString &text)> keep;
    std::function<QString()> relay;
    // The name key the user's name record holds, or none.
    std::function<QCoro::Task<std::optional<QString>>()> heldName;
    // This device's share of the watch: (index, count).
    std::function<std::pair<int, int>()> share;
    LookupBudget *budget = nullptr; // none: the watch's own
};

class NameWatch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 dayMs = 86400000;
    static constexpr qint64 lookupGapMs = 60000;
    static constexpr qint64 holdMs = 600000;
    static constexpr qint64 ownCheckGapMs = 600000;
    static constexpr qint64 noticesLifeMs = 604800000;
    static constexpr qint64 sayWindowMs = 2592000000LL;
    static constexpr qint64 seenLifeMs = 2592000000LL;
    static constexpr int mostRelays = 4;
    static constexpr int mostSaid = 64;
    static constexpr int mostOwnNames = 16;

    // Whether changes are told through notice (the app's watch does).
    void setTelling(bool on) { _telling = on; }

    explicit NameWatch(NameWatchSetup setup, QObject *parent = nullptr);
    ~NameWatch() override;

    // Reads the stored record (the setting's text).
    void restore(const QString &stored);
    void start();
    void stop();
    void wipe();
    bool started() const { return _started; }
    bool wiped() const { return _wiped; }
    bool busy() const { return _busy; }
    // The own username is checked at the next chance (the device connected).
    void ownCheckDue();
    // A friend's new username, to verify before it is watched.
    void renamed(const QString &friendId, const QString &name);
    // A friend's app told the user the relay gave the user's name away.
    void told(const NameChange &notice);
    // A "name" envelope from a friend: kept as a told notice; false for
    // anything else.
    bool heardFrom(const QString &friendId, const Envelope &envelope);

    void confirmed(const QString &friendId);
    std::vector<std::pair<NameChange, QString>> changes() const;
    std::optional<NameChange> changeFor(const QString &friendId) const;
    std::optional<NameChange> own() const;
    std::vector<NameChange> toldMe() const;
    qint64 lastAsked() const;
    int watching() const;
    const std::optional<NameChange> &lastNotice() const { return _lastNotice; }
    // When the plan timer fires next (wall ms), none when unset.
    std::optional<qint64> plannedAt() const { return _plannedAt; }

    // The record as stored.
    stelvane::Json toJson() const;

    // The time of day a friend is asked, and the day hash.
    std::pair<qint64, quint32> spread(const QString &friendId) const;
    qint64 turnAfter(const QString &friendId, qint64 after) const;

Q_SIGNALS:
    void changed();
    void notice(const quorvel::NameChange &change);

private:
    struct Relay {
        QHash<QString, qint64> c, s, b, t;
        QHash<QString, NameChange> x;
        QHash<QString, QString> n;
        std::optional<NameChange> o;
    };
    struct OwnName {
        qint64 at = 0;
        QString id, relay, name;
    };

    Relay &_here();
    const Relay *_hereNow() const;
    QString _relayNow() const;
    std::optional<QString> _ownIdNow() const;
    QString _ownNameNow() const;
    std::vector<WatchedName> _friendsNow() const;
    std::pair<int, int> _shareNow() const;
    LookupBudget &_budget() const;
    qint64 _dueAt(const WatchedName &f, qint64 now, Relay &rec);
    bool _mayAsk(qint64 now);
    qint64 _nextSlot(qint64 now);
    void _count(qint64 now);
    void _plan();
    void _askDue();
    QCoro::Task<void> _askFriend(WatchedName f);
    QCoro::Task<void> _askRename(QString friendId, QString name);
    QCoro::Task<void> _ownCheck();
    void _failed(const std::exception &e, qint64 now);
    bool _sameKey(const std::pair<QString, QString> &answer, const QString &id) const;
    void _remember(const QString &name, const QString &id, const QString &relay);
    void _say(const NameChange &change);
    void _save();

    NameWatchSetup _setup;
    QHash<QString, Relay> _relays;
    std::vector<NameChange> _notices;
    QHash<QString, qint64> _said;
    std::vector<OwnName> _ownNames;
    std::vector<std::pair<QString, QString>> _renames; // friend id, new name, in arrival order
    std::optional<QString> _storedMe;
    qint64 _lastOwnCheck = 0, _lastLookup = 0, _holdUntil = 0;
    std::unique_ptr<stelvane::Timer> _timer;
    std::optional<qint64> _plannedAt;
    bool _started = false, _busy = false, _wiped = false, _ownDue = false, _dirty = false;
    bool _telling = false;
    mutable LookupBudget _ownBudget;
    std::optional<NameChange> _lastNotice;
};

} // namespace quorvel
