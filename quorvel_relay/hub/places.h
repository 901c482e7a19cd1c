#pragma once

#include "quorvel_relay/hub/hub_records.h"

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <optional>
#include <vector>

namespace quorvel::relay {

// Who is where: the client place of an address, the attached sockets counted
// by place, and the signed-in sockets of each account.
class Places {
public:
    static constexpr int kMostOpen = 200;
    static constexpr int kMostPerPlace = 50;
    static constexpr int kMostEndsPerAccount = 8;

    // Client places (addresses as counted for limits).
    static QString clientOf(const std::optional<QHostAddress> &peer, const std::optional<QString> &forwarded);
    static QString placeOf(const QString &address);
    static bool _privateAddress(const QHostAddress &address);
    static bool _placeKnown(const QString &place);
    static quint64 _placeNo(const QString &place);

    // Attached sockets: signing in, signed in, or handed to the federation.
    int open() const { return _open; }
    bool full() const { return _open >= kMostOpen; }
    bool mayAttach(const QString &place, bool known) const;
    void attached(const QString &place, bool known);
    void detached(const QString &place, bool known);

    // Signed-in sockets, oldest first per account. Signing in numbers the
    // socket and gives those it replaces: the account's socket of the same
    // device, and its oldest when it has too many.
    quint64 nextId() { return ++_lastId; }
    std::vector<EndPtr> signIn(const EndPtr &end);
    void signOut(const EndPtr &end);
    const std::vector<EndPtr> &endsOf(const QString &account) const;
    EndPtr byId(quint64 id) const;
    bool isHere(const QString &account) const { return !endsOf(account).empty(); }
    int connected() const;

private:
    int _open = 0;
    QHash<QString, int> _socketsByPlace;
    QHash<QString, std::vector<EndPtr>> _ends;
    quint64 _lastId = 0;
};

} // namespace quorvel::relay
