#pragma once

#include "quorvel_relay/hub/hub_records.h"

#include <QHash>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::relay {

class Keeping;
class KeptBoxes;
class Traffic;
class TurnConfig;

// Rooms: their members, what members send to each other in them, who looks
// at them, the rooms that ended lately, and the grants of anchored rooms.
class Rooms {
public:
    // Sends a JSON object to one socket.
    using Tell = std::function<void(const EndPtr &end, const nlohmann::ordered_json &object)>;

    Rooms(KeptBoxes &kept, Keeping &keeping, const TurnConfig &turn, std::function<Traffic *()> traffic, Tell tell);

    // The names of anchored and admins-only rooms, and the texts their
    // owners sign to grant.
    static QString anchoredName(const QByteArray &base, const QByteArray &owner);
    static QString adminsOnlyName(const QByteArray &base, const QByteArray &owner);
    static QByteArray grantsMessage(const QString &owner, qint64 version, const std::vector<std::pair<QString, QString>> &grants);
    static QByteArray grantMessage(const QString &owner, const QString &account);

    // Whether a socket's message is about rooms ("join", "anchor", "leave",
    // "look", "unlook"), and what it says.
    static bool isRoomSaid(const nlohmann::ordered_json &message);
    void said(const EndPtr &end, const nlohmann::ordered_json &message);
    // A room, kept room, reaction or member frame from a socket.
    void frame(const EndPtr &end, const QByteArray &bytes);
    // A socket that goes leaves its rooms and looks no more.
    void outOf(const EndPtr &end);

    int count() const { return int(_rooms.size()); }

private:
    void _join(const EndPtr &end, const nlohmann::ordered_json &message);
    // A room made for its first joiner (owner: an anchored room's); none,
    // with the refusal, when its token was another's or there is no room.
    RoomPtr _openRoom(const EndPtr &end, const QString &key, const QString &hash, bool adminsOnly,
                      const std::optional<QString> &owner, const char **refusal);
    // The room's others told that account came.
    void _tellCame(const RoomPtr &room, const QString &name, const QString &account, const QStringList &others);
    // The kept history handed to one who joins with the right token.
    void _handHistory(const EndPtr &end, const QString &key, const QString &name, const QString &hash,
                      const nlohmann::ordered_json &after);
    void _leaveRoom(const EndPtr &end, const QString &key);
    void _look(const EndPtr &end, const nlohmann::ordered_json &name, const nlohmann::ordered_json &token);
    void _unlook(const EndPtr &end, const QString &name);
    RoomPtr _looked(const QString &name) const;
    void _showLookers(const QString &name);
    void _roomGone(const QString &key);
    std::optional<QString> _roomWas(const QString &key);
    QString _keyIn(const EndPtr &end, const QString &name) const;
    static QString _nameOfKey(const QString &key);
    void _onlyAdmins(const QString &key, const RoomPtr &room);
    void _takeGrants(const EndPtr &end, const RoomPtr &room, const nlohmann::ordered_json &from);
    bool _mayCheck(const EndPtr &end, int n);
    void _grantGood(const QString &key, const QString &value);

    KeptBoxes &_kept;
    Keeping &_keeping;
    const TurnConfig &_turn;
    std::function<Traffic *()> _traffic;
    Tell _tell;

    QHash<QString, RoomPtr> _rooms;
    QHash<QString, int> _roomCounts;
    std::list<std::pair<QString, std::pair<qint64, QString>>> _endedRooms;
    QHash<QString, std::vector<std::pair<std::weak_ptr<End>, QString>>> _lookers;
    std::list<std::pair<QString, QString>> _grantOrder;
    QHash<QString, std::list<std::pair<QString, QString>>::iterator> _grants;
    QHash<QString, Allowance> _checkAllowances;
};

} // namespace quorvel::relay
