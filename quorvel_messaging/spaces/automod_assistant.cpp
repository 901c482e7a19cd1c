/*
 * Holds the store functions it is given and turns the new messages of watched rooms into one
 * signal with the room's id and their number. It gets them by wrapping each room's onHeard hook.
 */
#include "quorvel_messaging/spaces/automod_assistant.h"

#include "quorvel_messaging/spaces/hangout_room.h"

namespace quorvel {

AutomodAssistant::AutomodAssistant(QObject *parent) : QObject(parent) {}

void AutomodAssistant::start(Read read, Write write) {
    if (_read || !read)
        return;
    _read = std::move(read);
    _write = std::move(write);
    Q_EMIT changed();
}

void AutomodAssistant::watch(HangoutRoom &room) {
    // A second wrap of the same hook would tell every message twice.
    for (const QPointer<HangoutRoom> &r : _rooms)
        if (r == &room)
            return;
    _rooms.removeIf([](const QPointer<HangoutRoom> &r) { return r.isNull(); });
    _rooms.append(&room);
    // The earlier hook is kept and runs first, so listeners set before this one go on hearing.
    auto before = room.hooks.onHeard;
    // The hook is stored in the room and can outlive the assistant, hence the guarded pointers.
    QPointer<AutomodAssistant> self(this);
    QPointer<HangoutRoom> held(&room);
    room.hooks.onHeard = [before, self, held](const std::vector<HangoutMessage> &added) {
        if (before)
            before(added);
        if (self && held && !added.empty())
            Q_EMIT self->heard(held->roomId(), int(added.size()));
    };
}

QStringList AutomodAssistant::watching() const {
    QStringList out;
    for (const QPointer<HangoutRoom> &r : _rooms)
        if (r)
            out << r->roomId();
    return out;
}

} // namespace quorvel
