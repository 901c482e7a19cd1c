#pragma once

// The page that edits a space's description, the line under its name in
// the header, for the space's managers.

#include <QString>

class QWidget;

namespace quorvel {

class HangoutRoom;

namespace hangout_screen {

// The longest description the room keeps.
constexpr int kAboutMost = 300;

// Pushes the page for room when the user manages it; else nothing. The page
// closes once the room took the text; a refusal keeps it with a toast.
// Returns the page pushed, or none.
QWidget *editSpaceAbout(QWidget *context, HangoutRoom *room);

} // namespace hangout_screen
} // namespace quorvel
