/*
 * Answers what a person may do in a room by asking the roster it holds, and keeps the room's
 * moderation state beside it. Checks such as mayWrite work from _roster at the moment of the call
 * and cache nothing, so a replaced roster counts from the next call on. The polls and posts parts
 * call them before sending, and read _roster directly when another person's permission matters.
 */
#pragma once

// The roster and what it allows: roles, the stage, bans, removals, mutes for
// all, and the read-only grant.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutModeration {
public:
    explicit HangoutModeration(HangoutRoom &room) : _room(room) {}
    HangoutModeration(const HangoutModeration &) = delete;
    HangoutModeration &operator=(const HangoutModeration &) = delete;

    const std::optional<QString> &removedNote() const { return _removedNote; }
    const Roster &roster() const { return _roster; }
    bool mayWriteIn(const std::optional<QString> &thread) const;
    bool canManage() const;

    // People controls.
    bool can(Perm perm) const { return _roster.can(_room.me(), perm); }
    // The role's permission is not enough here: _mayAtAll must agree too, while plain can() asks
    // the roster alone.
    bool mayWrite() const { return can(Perm::chat) && _mayAtAll(); }
    bool mayComment() const { return can(Perm::comment) && _mayAtAll(); }
    // Derived rather than stored: the room is a stage exactly while newcomers get the role id
    // "listener".
    bool stage() const { return _roster.newcomer == u"listener"; }
    bool listens(const QString &person) const;
    bool mutedForAll(const QString &person) const;
    bool canMuteForAll(const QString &person) const;
    std::optional<QString> micLockedWhy() const;
    // The coroutines take their arguments by value, because a reference could dangle once the
    // caller has moved on during a suspension.
    QCoro::Task<bool> setRole(QString person, QString roleId);
    QCoro::Task<bool> setSpeaker(QString person, bool on);
    QCoro::Task<bool> saveRole(Role role);
    QCoro::Task<bool> deleteRole(QString roleId);
    QCoro::Task<bool> setNewcomer(QString roleId);
    QCoro::Task<bool> setStage(bool on);
    QCoro::Task<bool> ban(QString person, bool on = true);
    bool remove(const QString &person);
    QCoro::Task<bool> muteForAll(QString person, bool on);
    QCoro::Task<bool> grantAdminAs(std::shared_ptr<stelvane::crypto::NetSigner> ownerSigner, QString person);
    QCoro::Task<void> setReadOnly(std::optional<ReadOnlyRoom> grant);
    const std::optional<ReadOnlyRoom> &readOnly() const { return _readOnly; }

    // Publishes the roster as the user; true when it was trusted and sent.
    QCoro::Task<bool> publish(Roster roster);

    // Within the room.
    void _heardRoster(const stelvane::Json &m);
    void _heardKick(const QString &from, const stelvane::Json &m, bool forSomeoneElse);
    bool _mayPost(const QString &person) const;
    bool _writes(const HangoutMessage &message) const;
    bool _moderator(const QString &person) const;

    // Roster.
    void _take(const Roster &roster);
    bool _mayAtAll() const;
    void _applyMute(const QString &person, bool on);
    void _heardMute(const QString &from, const stelvane::Json &m);
    void _tellMutes(const QString &newcomer);

    // State, read by the room's other parts.
    std::optional<ReadOnlyRoom> _readOnly;
    // When set, the posts part shows this text as the error of a file message that could not go
    // out.
    std::optional<QString> _removedNote;
    Roster _roster;
    QSet<QString> _mutedHere;

private:
    HangoutRoom &_room;
};

} // namespace quorvel
