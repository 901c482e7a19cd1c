#pragma once

// How a space room the spaces service makes is tied to the circles (posting
// rights, automod, moderators, paid posts, read-only grants, key use) and to
// texting.

#include <functional>
#include <memory>

namespace quorvel {

class CircleBlends;
class Circles;
class HangoutRoom;
class SmsRoom;
class SmsSpaces;
class VoiceChannel;

// The room as texting sees it; the room may be gone before it.
std::shared_ptr<SmsRoom> smsRoomOf(HangoutRoom &room);

void wireSpaceRoom(HangoutRoom &room, Circles &circles, SmsSpaces *sms);
// The blends say their words in, and hand channels to, the rooms held open.
void wireBlendRooms(CircleBlends &blends, std::function<HangoutRoom *(const VoiceChannel &)> heldRoom);

} // namespace quorvel
