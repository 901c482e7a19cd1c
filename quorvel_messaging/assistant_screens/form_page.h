#pragma once

// What the assistant's form pages share: the scrolling settings column, a
// box whose one child is replaced, and the warning mark.

#include "brisomar/src/tokens/app_icon.h"

#include <QList>
#include <QWidget>

namespace quorvel::assistant_screens {

// The page's sections in a scrolling column, at most 680 wide and centred,
// laid out as a settings pane.
QWidget *formColumn(const QList<QWidget *> &children);
// Puts child in box in place of what it held; hides the box without one.
void refillBox(QWidget *box, QWidget *child);

// The warning mark in the danger colour, read again on every theme change.
class DangerMark : public brisomar::AppIcon {
public:
    DangerMark();

protected:
    bool event(QEvent *e) override;
};

} // namespace quorvel::assistant_screens
