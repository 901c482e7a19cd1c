#pragma once
// What a sheet over the window does around its card: the scrim fading with
// its route and the card's rounded paper under it, a press beside the card
// and Escape closing it.

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QRect;
class QWidget;

namespace quorvel::kit {

// The scrim over the whole sheet, then the card's paper at card.
void paintSheetAndCard(QWidget *sheet, const QRect &card);

// A press outside the card closes; the press is taken either way.
void closeOnPressBeside(QMouseEvent *e, const QRect &card, const std::function<void()> &close);

// Escape closes and is taken: true. Any other key is not.
bool closeOnEscape(QKeyEvent *e, const std::function<void()> &close);

} // namespace quorvel::kit
