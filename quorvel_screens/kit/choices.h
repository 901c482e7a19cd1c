#pragma once

#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace stelvane::view {
class Navigator;
class Route;
struct Transition;
} // namespace stelvane::view
namespace brisomar {
class BrisomarPressable;
class Tokens;
} // namespace brisomar

namespace quorvel::kit {

// One entry of a choice sheet; its action runs after the sheet has closed.
struct Choice {
    QString label; // translated when shown
    stelvane::icons::LucideIcon icon;
    std::function<void()> action = {};
    bool danger = false;
    std::function<QWidget *()> leading = {}; // shown instead of the icon
    QString detail = {};                     // a second line, translated when shown
    // What follows the label at the row's end (a count, a check mark).
    std::function<QWidget *()> trailing = {};
    QString semantic = {};   // the label assistive tools read; the label when empty
    QString key = {};        // the row's object name when set
    double opacity = 1;      // the whole row's
    bool ruleBefore = false; // a thin rule above the row
    // Choosing runs the action and leaves the sheet open, its rows made
    // again from ChoicesOptions::refill.
    bool staysOpen = false;
    // The label and detail are shown as given, not looked up: a person's own
    // words, or words the caller has looked up and filled already.
    bool asIs = false;
    // Placed as made, in the row's place, instead of a pressable row (a
    // slider). Made once per key: a refill that names the key again keeps
    // the one made, so a drag in it goes on.
    std::function<QWidget *()> whole = {};
};

// Shows its child unchanged; the usage analytics passes over it when it
// names what the user looks at.
class UsageName : public QWidget {
    Q_OBJECT
public:
    explicit UsageName(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }

private:
    QWidget *_child;
};

struct ChoicesOptions {
    QString title;
    QWidget *header = nullptr;
    // Placed under the rows (a panel of more rows about the same thing).
    QWidget *footer = nullptr;
    // A last row by this label that only closes the sheet; none when empty.
    QString cancel = {};
    // Takes the sheet's card and gives what is placed instead.
    std::function<QWidget *(QWidget *card)> frame = {};
    // The rows again, after a choice that leaves the sheet open.
    std::function<QList<Choice>()> refill = {};
    // The usage page the sheet counts under; empty: one named from the title.
    QString usage = {};
    // The sheet's times (220 ms in, 180 out) stay under the bevelled chrome.
    bool timedInBevel = false;
    // The title is shown as given: the caller has looked it up and filled it.
    bool titleAsIs = false;
};

// The bottom choice sheet, a see-through page over the root navigator: a
// card of pressable rows on a scrim; its bevelled form under the dial-up
// chrome. Made by common::showChoices.
class ChoiceSheet : public Restyled<QWidget> {
    Q_OBJECT
public:
    ChoiceSheet(QList<Choice> choices, ChoicesOptions options, bool dialup, QWidget *parent = nullptr);
    QString usagePage() const;
    bool dialup() const { return _dialup; }
    QWidget *card() const { return _card; }
    QWidget *placed() const { return _placed; }
    // The rows, in order.
    QList<brisomar::BrisomarPressable *> rows() const;
    // The gap under the rows.
    int bottomGap() const;
    // index: of the rows, as rows() gives them.
    void choose(int index);
    // The rows made again from ChoicesOptions::refill (nothing without it),
    // the focus kept on the row of the same place.
    void refill();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    // Escape closes the sheet without a choice.
    void keyPressEvent(QKeyEvent *e) override;

private:
    void fill();
    // Runs the choice at index of the choices given, wholes counted.
    void pick(int index);
    void dismiss();
    void place();
    void applyTokens(const brisomar::Tokens &t) override;
    QList<Choice> _choices;
    ChoicesOptions _options;
    bool _dialup;
    QWidget *_card = nullptr;   // the clipped card or the bevelled panel
    QWidget *_placed = nullptr; // the card, or what the frame gave
    QWidget *_list = nullptr;
    QWidget *_scroll = nullptr;
    QLabel *_title = nullptr;
    QWidget *_gap = nullptr;
    QVBoxLayout *_rowsColumn = nullptr;
    QList<QWidget *> _rows;
    QList<int> _rowChoice; // each row's place among the choices
    // The wholes placed, by their choice's key.
    QHash<QString, QPointer<QWidget>> _wholes;
};

namespace common {

// Opens the choice sheet over the root navigator. The route's popped()
// tells when it closes, by a choice or by a tap on the scrim; what was
// picked is told only through the chosen entry's action. Null without a
// navigator above context.
stelvane::view::Route *showChoices(QWidget *context, QList<Choice> choices, ChoicesOptions options = {});

// The app's page transition (260 ms in, 220 out) and the sheet's (220 ms
// in, 180 out); none under the bevelled chrome.
stelvane::view::Transition pageTransition(const brisomar::Tokens &t);
stelvane::view::Transition sheetTransition(const brisomar::Tokens &t);

// Pushes page on navigator with the app's page transition; context only
// gives the theme. The route's popped() carries the result.
stelvane::view::Route *pushOn(stelvane::view::Navigator *navigator, QWidget *context, QWidget *page);
// pushOn on the nearest navigator above context.
stelvane::view::Route *push(QWidget *context, QWidget *page);

} // namespace common

} // namespace quorvel::kit
