#pragma once

// Reporting someone else's message in a space: the report sheet with the
// sender's messages around it in that space as context.

#include "quorvel_messaging/conversation/pieces/report.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/hangout_message.h"

class QWidget;

namespace stelvane::view {
class Route;
}

namespace quorvel {

class HangoutRoom;

namespace report_sheet {

// The reported message among its author's messages of the room (people
// joined only by the room's sameAs), up to five on either side.
conversation::ReportTarget spaceReportTarget(const hangout_screen::SpaceServices &s, const HangoutRoom &room,
                                             const HangoutMessage &message);
// Opens the sheet; none without a report sender or for the user's own message.
stelvane::view::Route *reportSpaceMessage(QWidget *context, const hangout_screen::SpaceServices &s, HangoutRoom *room,
                                          const HangoutMessage &message);

} // namespace report_sheet
} // namespace quorvel
