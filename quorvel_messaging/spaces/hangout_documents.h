#pragma once

// The signed pin and description of the space.

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

class HangoutDocuments {
public:
    explicit HangoutDocuments(HangoutRoom &room) : _room(room) {}
    HangoutDocuments(const HangoutDocuments &) = delete;
    HangoutDocuments &operator=(const HangoutDocuments &) = delete;

    // Pin and description, signed by a manager.
    QCoro::Task<bool> setPin(QString messageId);
    QCoro::Task<bool> setAbout(QString text);
    const std::optional<SpacePin> &pin() const { return _pin; }
    std::optional<QString> about() const;

    // Within the room.
    // Pin and description.
    void _heardPin(const stelvane::Json &value);
    void _heardAbout(const stelvane::Json &value);
    void _takePin(const SpacePin &pin);
    void _takeAbout(const SpaceAbout &about);
    void _loadPin();
    void _loadAbout();
    void _recheckDocuments();

    // State, read by the room's other parts.
    std::optional<SpacePin> _pin, _pinWaiting;
    std::optional<SpaceAbout> _about, _aboutWaiting;

private:
    HangoutRoom &_room;
};

} // namespace quorvel
