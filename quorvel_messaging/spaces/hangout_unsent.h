#pragma once

// Whether one of the user's messages still waits for the relay to take it.

#include <QString>

namespace quorvel {

class HangoutRoom;

// The message is in the room's unsent queue: it goes at the next join.
bool notSentYet(const HangoutRoom &room, const QString &messageId);

} // namespace quorvel
