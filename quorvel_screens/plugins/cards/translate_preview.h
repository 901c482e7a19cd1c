#pragma once

// A translated message as the conversation shows it: the small card that
// names the translation and offers the words as written, the dial-up line
// that does the same, and the translate plug-in's sample of both.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/plugins/shown_store.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace quorvel::plugin_cards {

// One message's shown state: its key in the shown-text store, what the
// plug-in gave to show, and whether the reader flipped it to the words as
// they came.
struct ShownView {
    QString key;
    ShownText shown;
    bool flipped = false;

    // What the bubble shows: the words as they came once flipped.
    QString bubble() const { return flipped ? shown.original : shown.text; }
    // The card's words: the other wording; none without words as they came.
    std::optional<QString> card() const;
    // "Translated from Spanish", or "English translation" once flipped.
    QString heading() const { return flipped ? shown.heading : shown.note; }
    // The swap choice: "Show original", or "Swap back" once flipped.
    QString word() const { return flipped ? shown.swapBack : shown.showOriginal; }
    // It keeps the words as they came and is not being made: it can swap.
    bool canSwap() const { return !shown.original.isEmpty() && !shown.busy; }
};

// The card above a translated bubble, in the translate plug-in's accent:
// the heading line with the swap word, and under it the other wording. As
// wide as its words, at most the room less spacing step 2, indented from the
// start side (the end side when `mine`). It reacts once given a flip: while
// it can swap, a tap (or Enter, Space) flips and a long press or secondary
// click copies the other wording; pressed, its words fade to 70 %.
class OriginalCard : public QWidget {
    Q_OBJECT
public:
    OriginalCard(ShownView view, double room, bool mine, double scale, QColor accent, QWidget *parent = nullptr);
    void setRoom(double room);
    // What a tap does: the message view flips its key in the shown-text store.
    void setOnFlip(std::function<void()> flip);
    const ShownView &view() const { return _view; }
    // A tap flips and the menu gesture copies.
    bool reacts() const { return _onFlip && _view.canSwap(); }
    // The words' opacity now: 0.7 while pressed, else 1.
    double fade() const { return _fade; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    double scale() const { return _scale; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct Geometry;
    Geometry measure() const;
    QRectF box(const Geometry &g) const;
    void press(bool down);
    ShownView _view;
    double _room;
    bool _mine;
    double _scale;
    QColor _accent;
    std::function<void()> _onFlip;
    bool _pressed = false;
    double _fade = 1;
    QTimer *_hold = nullptr;
    QVariantAnimation *_fading = nullptr;
};

// The other wording on the clipboard: a selection click, the words, "Copied".
void copyShownWords(const QWidget *context, const QString &words);

// The dial-up transcript's one italic line: the other wording, then the
// heading (or the kind word once flipped) in brackets. Given a flip, a tap
// flips while it can swap, and a long press or secondary click copies the
// other wording whenever there is one, busy or not.
class OriginalLine : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit OriginalLine(ShownView view, QWidget *parent = nullptr);
    void setOnFlip(std::function<void()> flip);
    bool flips() const { return _onFlip && _view.canSwap(); }
    bool copies() const { return _onFlip && _view.card().has_value(); }
    // "¿Sigues…?  (translated from Spanish)".
    static QString words(const ShownView &view);
    // Its first letter lower-cased.
    static QString lower(const QString &text);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    ShownView _view;
    std::function<void()> _onFlip;
    bool _pressed = false;
    QTimer *_hold = nullptr;
};

// The translate plug-in's sample: one message from Lucía, translated from
// Spanish, as a conversation shows it; it does not react to touches. The
// accent is the translate plug-in's hue.
class TranslatePreview : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit TranslatePreview(QColor accent, QWidget *parent = nullptr);
    // The sample's shown view, keyed "preview", not flipped.
    static ShownView sample();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void build();
    int place(int width, bool apply);
    QColor _accent;
    bool _bevel = false;
    OriginalCard *_card = nullptr;
    OriginalLine *_line = nullptr;
};

} // namespace quorvel::plugin_cards
