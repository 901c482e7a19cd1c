#pragma once

// A friend's pictures and files in a chat by username: the message that
// carries their card stands as the card, its files drawn as a space's chat
// draws them and brought from the sender's space for that friend.

#include "quorvel_screens/conversation/bubbles/bubble_row.h"
#include "quorvel_screens/conversation/line_look.h"
#include "quorvel_messaging/friends/file_card.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <functional>
#include <optional>

namespace quorvel::conversation {
class ThreadState;
}

namespace quorvel::thread_files {

// The card a message of the thread stands as: a chat by username, no
// notice and no parts, words that begin with the clip sign (after white
// space) and read as a card.
std::optional<FileCard> cardOf(const Message &m, const conversation::ThreadState &state);

// The widest a card stands: 0.45 of the screen in the shell's wide layout,
// else 0.72.
double widthShare(bool wide);

// The rows' cards, at most maxWidth() wide, in the colours of bubbles over a
// chat background while onBackground(); a secondary click on one opens the
// message's menu.
std::function<std::optional<conversation::bubbles::RowCard>(const Message &, const conversation::ThreadState &)>
rowCards(std::function<double()> maxWidth, std::function<bool()> onBackground,
         std::function<void(const Message &)> menu);

// The line look's rows: a card's message stands as the sender's name over
// the card (as its first line where its files cannot be fetched); any other
// message as `others` writes it.
conversation::LineCard rowLines(conversation::LineCard others);

} // namespace quorvel::thread_files
