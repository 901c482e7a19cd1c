#pragma once

// The sheet of actions on one space, opened from the space page's header
// and a space's rows, and the two confirmations that take a space off the
// user's lists: delete and leave.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/spaces/space_services.h"

#include <QList>

#include <functional>

class QWidget;

namespace stelvane::view {
class Route;
}

namespace quorvel {
class HangoutRoom;
}

namespace quorvel::hangout_screen {

// Whether the circle lets the user invite people to the space; true for a
// space of no circle.
bool circleInvites(const SpaceServices &s, const VoiceChannel &channel);

// The menu's choices in order, for the space's room (none while it has
// none). onOpen: an "Open" choice first; more: the caller's own, after it.
QList<kit::Choice> spaceMenuChoices(QWidget *context, const SpaceServices &s, const VoiceChannel &channel,
                                    HangoutRoom *room, const QList<kit::Choice> &more = {},
                                    std::function<void()> onOpen = {});
// Shows the menu titled with the space's name; returns at once.
stelvane::view::Route *showHangoutMenu(QWidget *context, const SpaceServices &s, const VoiceChannel &channel,
                                       const QList<kit::Choice> &more = {}, std::function<void()> onOpen = {});

// Ask before the space goes from this device's lists; the choice clears
// the viewed space when it is this one, forgets the space, then toasts
// "Deleted <name>" / "Left <name>" while the context is shown.
stelvane::view::Route *confirmDeleteHangout(QWidget *context, const SpaceServices &s, const VoiceChannel &channel);
stelvane::view::Route *confirmLeaveHangout(QWidget *context, const SpaceServices &s, const VoiceChannel &channel);

} // namespace quorvel::hangout_screen
