#pragma once

// The panes' room seam answered by the spaces service: a hold opens the
// space's room through `Voice`, and the room is seen through `SpaceRoom`.

#include "stelvane_admin/panes/space_room.h"

#include <QPointer>

namespace quorvel {
class HangoutRoom;
class Role;
class Voice;
} // namespace quorvel

namespace stelvane::admin {

// A role as the panes see it, and back onto the room's role it edits
// (what the panes don't show is kept).
SpaceRole spaceRoleOf(const quorvel::Role &role);
quorvel::Role roomRoleOf(const SpaceRole &role, const std::optional<quorvel::Role> &was);

class VoiceSpaceRoom : public SpaceRoom {
    Q_OBJECT
public:
    explicit VoiceSpaceRoom(quorvel::HangoutRoom *room, QObject *parent = nullptr);
    quorvel::VoiceChannel space() const override;
    QString name() const override;
    QString newcomer() const override;
    std::optional<SpaceRole> roleById(const QString &id) const override;
    int bannedCount() const override;
    bool canManage() const override;
    QCoro::Task<bool> saveRole(SpaceRole role) override;
    QCoro::Task<bool> setNewcomer(QString roleId) override;
    // The room itself, for the client's own screens the panes host.
    quorvel::HangoutRoom *hangout() const;

private:
    QPointer<quorvel::HangoutRoom> _room;
    quorvel::VoiceChannel _space;
};

// The panes' view of a room, made once and kept with the room.
VoiceSpaceRoom *spaceRoomOf(quorvel::HangoutRoom *room);

// The panes' holds on the given spaces service's rooms.
class VoiceHolds : public QObject, public SpaceHolds {
    Q_OBJECT
public:
    explicit VoiceHolds(quorvel::Voice &voice, QObject *parent = nullptr);
    QCoro::Task<QPointer<SpaceRoom>> hold(quorvel::VoiceChannel space) override;
    void release(const quorvel::VoiceChannel &space) override;

private:
    QPointer<quorvel::Voice> _voice;
};

} // namespace stelvane::admin
