#pragma once

// The text field every composer writes in, and the Shift+Enter line break
// that goes with it.

#include "quorvel_screens/message_text/markdown_controller.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace quorvel::conversation {

// True while an input method holds an uncommitted composition in the field.
bool composerComposing(const QPlainTextEdit *field);

// Shift+Enter for a field: a filter object on it (so never a focus stop of
// its own, and never in the Tab chain) that applies composerNewLineKey to
// the field's keys. Installed before the composer's own filter, it sees
// what that one leaves. Lives as long as the field.
class ComposerNewLine : public QObject {
    Q_OBJECT
public:
    explicit ComposerNewLine(QPlainTextEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QPointer<QPlainTextEdit> _field;
};

struct ComposerFieldSettings {
    QString hint;
    // Enter (and the send key) runs this when Enter sends.
    std::function<void()> submit;
    // Asked at each Enter; none: Enter sends.
    std::function<bool()> enterSends;
};

// A composer's field: the composer's text style and inks, the hint while
// empty, the usual selection gestures and ComposerNewLine. Enter submits
// where Enter sends (the focus stays), else breaks the line. A press let go
// within 18 pixels focuses it and asks for the keyboard; back at the front
// with the focus, it asks for the keyboard again after the next frame.
class ComposerField : public MarkdownEdit {
    Q_OBJECT
public:
    static constexpr double kTapSlop = 18;

    explicit ComposerField(ComposerFieldSettings settings, QWidget *parent = nullptr);

    QString hint() const { return _s.hint; }
    void setHint(const QString &hint);
    bool enterSends() const { return !_s.enterSends || _s.enterSends(); }
    bool composing() const { return composerComposing(this); }
    // One to six lines of the text tall; the default sits one line in the
    // middle of a 2.25rem row.
    virtual void fit();
    // The keyboard's Enter reads "send" where Enter sends, else a new line.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // The keyboard was asked for (a tap, or the app back at the front).
    void keyboardAsked();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void looksChanged() override;
    // The composer's font and inks, from the tokens over the field.
    virtual void restyleField();
    virtual void showHint();

private:
    void askKeyboard();
    void fitSoon();

    ComposerFieldSettings _s;
    std::optional<QPoint> _down;
};

} // namespace quorvel::conversation
