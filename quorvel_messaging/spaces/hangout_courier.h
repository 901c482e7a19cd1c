#pragma once

// Seals what the room says and opens what it hears, with the space key, the
// circle's or the blend's; keeps what waits for a key or for the relay.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutCourier {
public:
    explicit HangoutCourier(HangoutRoom &room) : _room(room) {}
    HangoutCourier(const HangoutCourier &) = delete;
    HangoutCourier &operator=(const HangoutCourier &) = delete;

    struct Early {
        QByteArray bytes;
        QString from;
        bool reaction;
    };

    struct Unsaid {
        bool keep;
        bool reaction;
        stelvane::Json what;
    };

    struct Unsent {
        bool reaction;
        stelvane::Json what;
    };

    // Sealed with the space key alone, whatever the room; nothing queued.
    void sayPlain(const stelvane::Json &what, bool keep = false);
    size_t unsentCount() const { return _unsent.size(); }
    static bool queued(const HangoutRoom &room, const QString &messageId);
    size_t unsaidCount() const { return _unsaid.size(); }
    size_t earlyCount() const { return _early.size(); }

    // Within the room.
    std::optional<QByteArray> _open(const QByteArray &bytes, const QString &from, bool reaction = false);
    void _keyCame();
    void _keySettled();
    void _wait(const stelvane::Json &what, bool keep = false, bool reaction = false);

    // Sending.
    void _say(const stelvane::Json &what, bool keep = false, std::optional<QString> to = std::nullopt);
    std::optional<QByteArray> _seal(const QByteArray &bytes) const;
    void _notSent(const stelvane::Json &what, bool reaction = false);
    void _keepUnsent();
    void _loadUnsent();
    void _sendUnsent();
    void _keepUnsaid();
    void _loadUnsaid();
    void _sendReaction(const stelvane::Json &what);

    // State, read by the room's other parts.
    bool _baseOpened = false;
    std::deque<Early> _early;
    std::deque<Unsaid> _unsaid;
    std::deque<Unsent> _unsent;

private:
    HangoutRoom &_room;
};

} // namespace quorvel
