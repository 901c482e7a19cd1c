#pragma once

#include "brisomar/src/tokens/tokens.h"

#include <QColor>

class QEvent;
class QLabel;

namespace quorvel::kit {

// Events after which a control reads its tokens again: shown, a theme
// change, a scope above it replaced.
bool isStyleEvent(const QEvent *e);
// Gives a label a text style and its ink.
void inkLabel(QLabel *label, const brisomar::TextStyle &style, const QColor &ink);

} // namespace quorvel::kit
