#pragma once

#include "quorvel_screens/kit/restyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quorvel::kit {

// The retro look's frame around a conversation's lines: the chrome colour
// around a sunken paper well (none with a chat background behind), the
// lines inside under the "parchment" tokens.
class ConversationFrame : public QWidget {
    Q_OBJECT
public:
    ConversationFrame(QWidget *child, bool backdrop, QWidget *parent = nullptr);
    QWidget *child() const { return _child; }
    QWidget *well() const { return _well; }
    bool backdrop() const { return _backdrop; }
    void setBackdrop(bool backdrop);

    static constexpr int kSideMargin = 6;
    static constexpr int kEndMargin = 4;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QWidget *_child;
    QWidget *_well;
    bool _backdrop;
};

// Holds a conversation's lines: plain, or in the frame while the retro look
// is on, following the look as it changes.
class FramedLines : public Restyled<QWidget> {
public:
    // `backdrop` tells whether a chat background shows behind the lines.
    explicit FramedLines(QWidget *lines, std::function<bool()> backdrop = {}, QWidget *parent = nullptr);
    QWidget *lines() const { return _lines; }
    // The frame while the retro look is on, else null.
    ConversationFrame *frame() const { return _frame; }
    // Asks the backdrop test again whenever `ground` is shown or hidden (a
    // chat background chosen or taken away).
    void followBackdrop(QWidget *ground);

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QWidget *_lines;
    std::function<bool()> _backdrop;
    QPointer<ConversationFrame> _frame;
    QPointer<QWidget> _ground;
    QVBoxLayout *_column;
};

} // namespace quorvel::kit
