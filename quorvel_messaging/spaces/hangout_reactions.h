#pragma once

// The emoji reactions on the room's messages.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutReactions {
public:
    explicit HangoutReactions(HangoutRoom &room) : _room(room) {}
    HangoutReactions(const HangoutReactions &) = delete;
    HangoutReactions &operator=(const HangoutReactions &) = delete;

    // Reactions.
    bool mayReact() const;
    std::vector<ReactionRow> reactionsOn(const HangoutMessage &message) const;

    // Toggles the user's emoji on a message.
    bool react(const HangoutMessage &message, const QString &emoji);

    // Within the room.
    void _heardReactions(const QString &from, const stelvane::Json &m);

    // Reactions.
    void _takeReaction(const QString &from, const stelvane::Json &m);
    void _heardReaction(const QString &from, const QByteArray &bytes);
    void _keepReactions();
    void _loadReactions();
    bool _mayComment(const QString &person) const;

    // State, read by the room's other parts.
    SpaceReactions _reactions;

private:
    HangoutRoom &_room;
};

} // namespace quorvel
