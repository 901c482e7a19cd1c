/*
 * Lets the admin panes read and edit a spaces-service room through their own SpaceRoom interface.
 * A hold waits for Voice to open the room, then spaceRoomOf finds or makes the one view of it,
 * whose getters read the live roster and whose edits go out through the room's moderation. Roles
 * are translated in both directions on the way. The view is a child of its room and both classes
 * keep guarded pointers, so a vanished room or service gives empty answers.
 */
#include "stelvane_admin/panes/voice_holds.h"

#include "quorvel_messaging/spaces/hangout_moderation.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/roster.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/quietly.h"

namespace stelvane::admin {

SpaceRole spaceRoleOf(const quorvel::Role &role)
{
    SpaceRole out;
    out.id = role.id;
    out.name = role.name;
    for (const quorvel::Perm p : role.perms)
        out.perms.insert(quorvel::perms::nameOf(p));
    out.legacy = role.otherPerms;
    out.rank = int(role.rank);
    out.color = role.color;
    return out;
}

// Starts from the role as it was, so fields the panes don't carry survive the edit; with no
// earlier role it starts from a default one.
quorvel::Role roomRoleOf(const SpaceRole &role, const std::optional<quorvel::Role> &was)
{
    quorvel::Role out = was.value_or(quorvel::Role{});
    out.id = role.id;
    out.name = role.name;
    // Without clearing, a permission the panes took away would stay from the old role. Names that
    // perms::named doesn't know are left out.
    out.perms.clear();
    for (const QString &name : role.perms)
        if (const auto p = quorvel::perms::named(name))
            out.perms.insert(*p);
    out.otherPerms = role.legacy;
    out.rank = role.rank;
    out.color = role.color;
    return out;
}

// The room must not be null here, as its channel is copied at once; the copy keeps space() and
// name() answering after the room is gone.
VoiceSpaceRoom::VoiceSpaceRoom(quorvel::HangoutRoom *room, QObject *parent)
    : SpaceRoom(parent), _room(room), _space(room->channel())
{
    connect(room, &quorvel::HangoutRoom::changed, this, &SpaceRoom::changed);
}

quorvel::HangoutRoom *VoiceSpaceRoom::hangout() const { return _room; }

quorvel::VoiceChannel VoiceSpaceRoom::space() const { return _room ? _room->channel() : _space; }

QString VoiceSpaceRoom::name() const { return space().name; }

QString VoiceSpaceRoom::newcomer() const { return _room ? _room->roster().newcomer : QString(); }

std::optional<SpaceRole> VoiceSpaceRoom::roleById(const QString &id) const
{
    if (!_room)
        return std::nullopt;
    const auto role = _room->roster().roleById(id);
    if (!role)
        return std::nullopt;
    return spaceRoleOf(*role);
}

int VoiceSpaceRoom::bannedCount() const { return _room ? int(_room->roster().banned.size()) : 0; }

bool VoiceSpaceRoom::canManage() const { return _room && _room->canManage(); }

// After the wait nothing of this view is touched, since it may be deleted along with its room
// meanwhile.
QCoro::Task<bool> VoiceSpaceRoom::saveRole(SpaceRole role)
{
    QPointer<quorvel::HangoutRoom> room = _room;
    if (!room)
        co_return false;
    auto saving = room->moderation().saveRole(roomRoleOf(role, room->roster().roleById(role.id)));
    const bool saved = co_await std::move(saving);
    co_return saved;
}

QCoro::Task<bool> VoiceSpaceRoom::setNewcomer(QString roleId)
{
    QPointer<quorvel::HangoutRoom> room = _room;
    if (!room)
        co_return false;
    auto setting = room->moderation().setNewcomer(std::move(roleId));
    const bool set = co_await std::move(setting);
    co_return set;
}

// The room's direct children serve as the cache, so a second call for the same room returns the
// same view.
VoiceSpaceRoom *spaceRoomOf(quorvel::HangoutRoom *room)
{
    if (!room)
        return nullptr;
    if (auto *seen = room->findChild<VoiceSpaceRoom *>(QString(), Qt::FindDirectChildrenOnly))
        return seen;
    return new VoiceSpaceRoom(room, room); // goes with its room
}

VoiceHolds::VoiceHolds(quorvel::Voice &voice, QObject *parent) : QObject(parent), _voice(&voice) {}

QCoro::Task<QPointer<SpaceRoom>> VoiceHolds::hold(quorvel::VoiceChannel space)
{
    QPointer<VoiceHolds> self(this);
    if (!_voice)
        co_return QPointer<SpaceRoom>();
    auto holding = _voice->hold(space);
    quorvel::HangoutRoom *room = co_await std::move(holding);
    if (!self || !room)
        co_return QPointer<SpaceRoom>();
    co_return QPointer<SpaceRoom>(spaceRoomOf(room));
}

void VoiceHolds::release(const quorvel::VoiceChannel &space)
{
    if (!_voice)
        return;
    // The task is dropped, not awaited, so the caller isn't told when the release ends or whether
    // it failed.
    auto releasing = stelvane::quietly(QStringLiteral("admin"), QStringLiteral("a space's room was not let go"),
                                       _voice->release(space));
    Q_UNUSED(releasing);
}

} // namespace stelvane::admin
