#pragma once

// Which devices each friend's account was heard from, and the notes that a
// friend wrote from a new device. A device that says it replaces a known one
// is held: if the old one is heard again, the new one was added beside it
// and is noted; if not, it was a move and nothing is shown.

#include "stelvane_crypto/forward_secrecy.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

class MeStore;

struct NewDeviceNote {
    qint64 time = 0;
    int count = 0;
    bool operator==(const NewDeviceNote &) const = default;
};

class FriendDevices : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostFriends = 2000;
    static constexpr int kMostDevices = 24;
    static constexpr int kMostNotes = 10;
    static constexpr qint64 kDayMs = 86'400'000;
    static constexpr qint64 kHoldMs = 604'800'000;

    explicit FriendDevices(MeStore *store, QObject *parent = nullptr);

    // The account's own id: its devices are never noted.
    void setOwn(const QString &accountId) { _own = accountId; }

    std::optional<NewDeviceNote> heard(const QString &friendId, const QString &device,
                                       const std::optional<QString> &replaces, bool unnamedOld);
    std::optional<NewDeviceNote> sawUnnamedOld(const QString &friendId);
    QList<NewDeviceNote> notesFor(const QString &friendId) const;
    // Drops a friend whose account moved to new keys; true when known.
    bool forget(const QString &friendId);

Q_SIGNALS:
    void changed();

private:
    struct Held {
        qint64 time = 0;
        QString replaces;
    };
    struct Peer {
        qint64 first = 0;
        stelvane::crypto::InsertionMap<qint64> devices;
        stelvane::crypto::InsertionMap<Held> held;
        QList<NewDeviceNote> notes;
    };

    static bool dropHeld(Peer &peer, qint64 now);
    static NewDeviceNote note(Peer &peer, qint64 time);
    void read();
    void write();

    MeStore *_store;
    QString _own;
    stelvane::crypto::InsertionMap<Peer> _peers;
};

} // namespace quorvel
