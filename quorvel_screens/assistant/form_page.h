#pragma once

// What the assistant's form pages share: the scrolling settings column, a
// box whose one child is replaced, the way back, and the warning mark.

#include "quorvel_screens/kit/restyle.h"
#include "brisomar/src/tokens/app_icon.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::assistant_screens {

// The page's sections in a scrolling column, at most 680 wide and centred,
// laid out as a settings pane.
QWidget *formColumn(const QList<QWidget *> &children);
// Puts child in box in place of what it held; hides the box without one.
void refillBox(QWidget *box, QWidget *child);

// Goes back from the page to the one under it.
void closeFormPage(QWidget *page);
// Escape goes back; true when it took the key.
bool closedOnEscape(QWidget *page, QKeyEvent *e);
// Shows how saving what was pasted in `field` ended: a problem stays on the
// page (`rebuild` shows it); else the field is emptied, `done` is told and
// the page goes back.
void showSaved(QWidget *page, brisomar::BrisomarInput *field, const std::optional<QString> &problem, const QString &done,
               const std::function<void()> &rebuild);

// The warning mark in the danger colour, read again on every theme change.
class DangerMark : public kit::Restyled<brisomar::AppIcon> {
public:
    DangerMark();

protected:
    void applyTokens(const brisomar::Tokens &t) override;
};

} // namespace quorvel::assistant_screens
