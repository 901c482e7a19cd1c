#pragma once

#include "quorvel_relay/store/linked_map.h"
#include "stelvane_base/json.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel::relay {

// Who is here: per account whether it is present, its mode ("busy",
// "invisible" or none), since when all its devices are away and when it was
// last seen; every watcher of an account is told each change. Members are
// the relay's signed-in sockets and guests from other relays, each named by
// a number the caller picks, with the function that sends it an object.
class Presence {
public:
    static constexpr int kMostWatched = 500;
    static constexpr int kMostSeen = 200000;

    using Id = quint64;
    using Tell = std::function<void(const stelvane::Json &)>;
    // Answers a "dir": "move" request for a member (account moves).
    using MoveSaid = std::function<stelvane::Json(Id, const stelvane::Json &)>;

    void setMoveSaid(MoveSaid said) { _moveSaid = std::move(said); }
    // Answers "dir" requests for the network's account and handle
    // directories where this relay keeps them; none: they are refused.
    using DirectorySaid = std::function<std::optional<stelvane::Json>(Id, const stelvane::Json &)>;
    void setDirectory(DirectorySaid said) { _directory = std::move(said); }

    // A shared request: "dir" a text, "watch" a list, "mode" a text or "away" a truth value.
    static bool isShared(const stelvane::Json &message);
    // Acts on a shared request of a member; the answer (if any) is sent to it.
    void said(Id id, const stelvane::Json &message);

    // A guest from another relay that has not said it is present yet: it may
    // watch and ask, and is told what it watches, but counts as no one here.
    void enter(Id id, const QString &account, Tell tell);
    // Once the new socket or guest is registered; mode: its sign-in's "mode".
    void arrive(Id id, const QString &account, const QString &mode, Tell tell);
    // When a socket ends or a guest leaves.
    void depart(Id id);

    stelvane::Json watch(Id id, const stelvane::Json &list);
    void setMode(const QString &account, const QString &text);
    void setAway(Id id, bool away);

    bool present(const QString &account) const { return _members.contains(account); }
    bool shown(const QString &account) const;
    bool allAway(const QString &account) const;
    bool knows(const QString &account, bool livesHere = false) const;
    std::optional<QString> modeOf(const QString &account) const;
    std::optional<qint64> awaySince(const QString &account) const;
    std::optional<qint64> lastSeen(const QString &account) const;
    int watching(Id id) const;

private:
    struct Member {
        QString account;
        Tell tell;
        bool away = false;
        QSet<QString> watching;
        bool present = true; // false for a guest that has only entered
    };
    void tellWatchers(const QString &account, const stelvane::Json &news);
    void keepSeen(const QString &account, qint64 t);
    void stillHereOrGone(const QString &account);
    static stelvane::Json dirRefusal(const QString &about, const char *err);

    QHash<Id, Member> _all;
    QHash<QString, std::vector<Id>> _members; // account -> its present members
    QHash<QString, QString> _modes;
    QHash<QString, qint64> _away;
    store::LinkedMap<qint64> _lastSeen;
    QHash<QString, QSet<Id>> _watchers;
    MoveSaid _moveSaid;
    DirectorySaid _directory;
};

} // namespace quorvel::relay
