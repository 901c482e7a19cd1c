#pragma once

// The user's own posts: sending, editing and deleting them, and the messages
// with files that are shown at once and sent once all files are up.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutPosts {
public:
    explicit HangoutPosts(HangoutRoom &room) : _room(room) {}
    HangoutPosts(const HangoutPosts &) = delete;
    HangoutPosts &operator=(const HangoutPosts &) = delete;

    const std::deque<QString> &ownHeld() const { return _ownHeld; }

    // True when the message was added and handed on (or queued).
    bool sendWith(const HangoutRoom::Post &post);

    bool send(const QString &text, std::vector<Mention> mentions = {}, std::optional<SpaceReply> reply = std::nullopt,
              std::optional<QString> thread = std::nullopt);
    bool canEdit(const HangoutMessage &message) const;
    bool edit(const HangoutMessage &message, const QString &text, const std::vector<Mention> &mentions);
    bool canDelete(const HangoutMessage &message) const;
    void deleteMessage(const HangoutMessage &message);

    std::shared_ptr<OutgoingMessage> sendFiles(const std::vector<HangoutRoom::FileToSend> &paths,
                                               std::shared_ptr<FilesStore> store, const HangoutRoom::FilesPost &post);
    void discard(const std::shared_ptr<OutgoingMessage> &message, const std::shared_ptr<FilesStore> &store);
    void retry(const std::shared_ptr<OutgoingMessage> &message, std::shared_ptr<FilesStore> store);
    const std::vector<std::shared_ptr<OutgoingMessage>> &outgoing() const { return _outgoing; }

    // Within the room.
    bool _postMine(HangoutMessage m);
    std::optional<AutomodAction> _ownVerdict(const QString &text) const;
    void _heldMine(const QString &id);
    QCoro::Task<void> _push(std::shared_ptr<OutgoingMessage> message, std::shared_ptr<FilesStore> store);
    bool _isOutgoing(const std::shared_ptr<OutgoingMessage> &message) const;

    // State, read by the room's other parts.
    std::deque<QString> _ownHeld;
    std::vector<std::shared_ptr<OutgoingMessage>> _outgoing;

private:
    HangoutRoom &_room;
};

} // namespace quorvel
