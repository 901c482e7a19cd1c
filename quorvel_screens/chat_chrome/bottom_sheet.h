#pragma once

// The chat sheets' card: placed at the bottom, centred, sliding up from one
// full height below with its route, over a scrim that fades in with it.

#include "brisomar/src/tokens/tokens.h"

#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace quorvel::chat_chrome {

struct SheetSize {
    QString widest;   // a length, as "34rem"
    double share = 0; // of the area's height
    double least = 0; // px, before the area's own limit
    double most = 0;
};

// The bottom safe-area inset in px, 0 when the page has none.
double safeBottom(const brisomar::Tokens &t);
// The card's place in a sheet of the given size, at a route's progress (1: in).
QRect sheetCardRect(const brisomar::Tokens &t, QSize area, const SheetSize &size, double progress);
// The scrim over the whole sheet and the card's ground.
void paintSheet(QWidget *sheet, const brisomar::Tokens &t, const QRect &card, double progress);

} // namespace quorvel::chat_chrome
