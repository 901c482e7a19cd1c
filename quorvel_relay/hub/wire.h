#pragma once

// The relay's wire as both ends meet it: the kind byte and byte offsets of
// binary frames, and the close codes of account sockets. The relay and the
// client's relay carrier read these same names.

#include <QtGlobal>

namespace quorvel::relay::wire {

// Byte 0 of every binary frame.
enum Kind : quint8 {
    kDirect = 1,   // to one account
    kRoom = 2,     // to a room's members
    kRoomKept = 3, // as kRoom, kept for late joiners; reaches devices as kRoom
    kReaction = 4, // as kRoom, kept, open to every member; payload at most kReactionMost
    kStamped = 7,  // relay to device: a direct frame with the sending device's id
    kQuiet = 8,    // as kDirect; while held it does not count as unread
    kMember = 9,   // to one member of a room; reaches it as kRoom
};

constexpr int kIdBytes = 16;          // account ids and room names
constexpr qsizetype kMostFrame = 65568; // any binary message

// Device to relay.
constexpr int kSeqAt = 1;             // direct and quiet: u32, big-endian
constexpr int kRecipientAt = 5;
constexpr int kDirectPayloadAt = 21;
constexpr int kRoomNameAt = 1;        // room, kept room, reaction and member frames
constexpr int kRoomPayloadAt = 17;
constexpr int kMemberAt = 17;
constexpr int kMemberPayloadAt = 33;
constexpr int kReactionMost = 512;
constexpr int kDirectLeast = kDirectPayloadAt + 1;
constexpr int kRoomLeast = kRoomPayloadAt + 1;
constexpr int kMemberLeast = kMemberPayloadAt + 1;

// Relay to device.
constexpr int kSenderAt = 1;          // direct and stamped frames
constexpr int kFromPayloadAt = 17;    // direct frames
constexpr int kStampLengthAt = 17;    // stamped: one byte, then the device id
constexpr int kRoomSenderAt = 17;     // room and reaction frames
constexpr int kRoomFromPayloadAt = 33;

// Close codes of account sockets.
enum Close : int {
    kCloseBadHello = 4400, // "bad hello"
    kCloseNoHello = 4401,  // "no hello", and "pass" for a pass phrase refused
    kCloseReplaced = 4409, // "replaced"
    kCloseMoved = 4410,    // "moved"
    kCloseFull = 4503,     // "full"
};

} // namespace quorvel::relay::wire
