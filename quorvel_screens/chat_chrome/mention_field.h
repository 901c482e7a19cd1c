#pragma once

// What the suggestion lists of a composer share (the emoji shortcodes, a
// space's mentions): their keys while open, and how a mention looks.

#include <QColor>
#include <QTextCharFormat>

#include <functional>
#include <optional>

class QKeyEvent;

namespace brisomar {
class Tokens;
}

namespace quorvel::mention_field {

// The keys of an open list of count suggestions, highlighted the one at
// index: Down and Up move round (also repeating), Enter (not with Shift,
// which makes a new line) and Tab pick, Escape closes; picking and closing
// only on the first press. True when handled; key releases never are.
bool mentionKey(const QKeyEvent *event, const std::function<void(int)> &onMove, int highlighted,
                const std::function<void()> &onClose, int count, const std::function<void()> &onPick);

// A mention in the text: the ink on, else the accent, weight 600, on the
// accent at 16 % opacity.
QTextCharFormat mentionStyle(const brisomar::Tokens &tokens, std::optional<QColor> on = std::nullopt);

} // namespace quorvel::mention_field
