#pragma once

// How a space room the spaces service makes is tied to the circles (posting
// rights, automod, moderators, paid posts, read-only grants, key use) and to
// texting.

#include <memory>

namespace quorvel {

class Circles;
class HangoutRoom;
class SmsRoom;
class SmsSpaces;

// The room as texting sees it; the room may be gone before it.
std::shared_ptr<SmsRoom> smsRoomOf(HangoutRoom &room);

void wireSpaceRoom(HangoutRoom &room, Circles &circles, SmsSpaces *sms);

} // namespace quorvel
