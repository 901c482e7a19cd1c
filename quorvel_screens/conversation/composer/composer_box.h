#pragma once

// The framed box every message composer is drawn in: the plus button at the
// start, the field, and at the end the idle row (while empty) or the filled
// row. Also the shared buttons and the Shift+Enter line break.

#include "quorvel_screens/kit/restyle.h"
#include "brisomar/src/tokens/tokens.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QKeyEvent;
class QPlainTextEdit;
class QSpacerItem;

namespace brisomar {
class IconTap;
}

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::conversation {

// Shift+Enter (also the keypad's) without Meta, Control or Alt, outside an
// input-method composition: a line break in place of the selection, the
// caret after it. True when handled.
bool composerNewLineKey(const QKeyEvent *event, QPlainTextEdit *field, bool composing);

// The tokens a composer's field is drawn with: under the bevelled chrome a
// "parchment" child of the given set (made once per set and dropped with
// it), unless the set is parchment already; otherwise the set itself.
brisomar::TokensPtr composerTokens(const brisomar::TokensPtr &tokens);
// What is written in a composer: the page text on the composer's tokens at
// "md" (times the app's text scale) in "app-ink", line height 1.3.
brisomar::TextStyle composerTextStyle(const brisomar::TokensPtr &tokens, double textScale = 1);
// The least line of that style, its leading shared evenly above and below.
brisomar::TextStyle composerStrutStyle(const brisomar::TokensPtr &tokens, double textScale = 1);
// Around a composer at a screen's foot: space step 2 at the sides and above;
// below, space step 2 under the bevelled chrome, else the navigation pill's
// inset (space step 4) times 0.8 (times 1 in the phone build), rounded;
// plus bottom.
QMargins composerFootPadding(const brisomar::Tokens &tokens, bool phoneBuild, int bottom = 0);
// Keeps the layout of a screen's foot (a composer and what stands over it)
// padded so, read again whenever the foot's look changes.
void padComposerFoot(QWidget *foot, bool phoneBuild, int bottom = 0);

namespace detail {
// Tells its callback the watched widget's size each time the widget's
// layout ran (and when it is shown); a new callback replaces the old one.
class Measure : public QObject {
public:
    Measure(QWidget *child, std::function<void(QSize)> onSize);
    void setOnSize(std::function<void(QSize)> onSize) { _onSize = std::move(onSize); }
    // The size the widget lays itself out at; fresh() asks its layout anew.
    QSize size() const;
    QSize fresh() const;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QPointer<QWidget> _child;
    std::function<void(QSize)> _onSize;
    bool _queued = false;
};
} // namespace detail

// The buttons' actions; none shows the button disabled.
struct ComposerActions {
    std::function<void()> plus, microphone, send, stickers, emoji, sendMenu;
    // The send button in place of the ordinary one (the edit's "Save edit").
    brisomar::IconTap *sendButton = nullptr;
    bool emojiShown = false;
    bool stickersShown = true;
    bool voice = true;
    QList<QWidget *> extra;
};

struct ComposerButtons {
    QList<QWidget *> filled;
    QList<QWidget *> idle;
    brisomar::IconTap *plus = nullptr;
};

// Every button is a 19-pixel icon in a 2.25rem box; the idle row ends with
// the microphone when there is nothing to send, the filled row with send.
ComposerButtons composerButtons(bool filled, const ComposerActions &actions);

// The field spans the box, inset at the start by the plus button and at
// the end by the current row of buttons; a new set of buttons moves the
// insets and cross-fades a changed row over 220 ms.
class ComposerBox : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    static constexpr int kSwitchMs = 220;

    ComposerBox(QWidget *field, ComposerButtons buttons, bool filled, bool flush = false, QWidget *parent = nullptr);
    bool filled() const { return _filled; }
    // The buttons anew (the old ones go); a change between the idle and the
    // filled row fades, and the field's insets glide to the new widths.
    void setButtons(ComposerButtons buttons, bool filled);

    // The field's start and end insets as drawn now, and where they go.
    std::pair<double, double> insets() const { return {_start, _end}; }
    std::pair<double, double> insetsTarget() const { return {_startTo, _endTo}; }
    // The measured widths: the plus button, the idle row, the filled row.
    const std::array<int, 3> &widths() const { return _widths; }
    QWidget *row() const { return _row; }
    QWidget *fadingRow() const { return _oldRow; }
    bool gliding() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void take(ComposerButtons buttons);
    void measure();
    void reported(int slot, int width);
    void remeasureSoon();
    void step(double t);
    void settle();
    void place();
    bool animates() const;
    QPointer<QWidget> _field;
    bool _filled;
    QPointer<QWidget> _plus;
    QPointer<QWidget> _row, _oldRow;
    QPointer<detail::Measure> _plusSize, _rowSize;
    QSpacerItem *_startGap = nullptr, *_endGap = nullptr;
    std::array<int, 3> _widths{};
    double _start = 0, _end = 0, _startFrom = 0, _endFrom = 0, _startTo = 0, _endTo = 0;
    // Moved by the app's frames, so a fake clock steps it in tests.
    stelvane::view::AnimationController *_switch = nullptr;
};

} // namespace quorvel::conversation
