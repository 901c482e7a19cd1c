#pragma once

// Who is at work in a chat, just above where the user writes: the typing
// line (from the typing register), the busy line (a given text), and the
// small quill that writes a wavy line in front of both.

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace stelvane::view {
class AnimationController;
class Text;
class Ticker;
} // namespace stelvane::view

namespace quorvel {
class Typing;
}

namespace quorvel::effects {

// What the typing line reads of the typing register.
struct TypingSource {
    // The typists of a chat key whose time has not run out, in the order
    // they came.
    std::function<QStringList(const QString &chat)> inChat;
    // Calls back, while context lives, whenever the register changes.
    std::function<void(QObject *context, std::function<void()> changed)> listen;
    // The line's words for a list of display names ("{name} is typing…").
    std::function<QString(const QStringList &names)> words;
};
// The source over the app's typing register; empty once it is gone.
TypingSource typingSourceOf(Typing &typing);

// One frame of the quill.
struct QuillPainter {
    double t = 0;
    QColor color;
    bool rtl = false;

    struct Stroke {
        double pen, ink, lift;
    };
    static Stroke at(double t);
    // A point of the written line, x from 0 to 1, on a canvas w by h.
    static QPointF along(double x, double w, double h);
    void paint(QPainter &canvas, QSizeF size) const;
    bool shouldRepaint(const QuillPainter &old) const { return old.t != t || old.color != color || old.rtl != rtl; }
    static void _quill(QPainter &canvas, QPointF tip, double length, QColor color);
};

class TypingQuill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBeatMs = 1600;
    // The resting value under reduced motion: the line written, the quill at its end.
    static constexpr double kStill = 0.68;
    explicit TypingQuill(QColor color, QWidget *parent = nullptr, std::function<bool()> reducedMotion = {});
    ~TypingQuill() override;
    double value() const { return _t; }
    bool beating() const;
    QSize sizeHint() const override;
    void setColor(QColor color);
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool event(QEvent *e) override;

private:
    void follow();
    QColor _color;
    std::function<bool()> _reduced;
    stelvane::view::Ticker *_beat = nullptr;
    double _t = 0;
    double _opacity = 1;
    std::optional<QuillPainter> _painted;
};

// The shared frame of both lines: a row with start and end insets that
// grows and shrinks from the bottom over 260 ms.
class WorkLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMoveMs = 260;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }
    int targetHeight() const { return _target; }

protected:
    explicit WorkLine(QWidget *parent);
    // Grows or shrinks to height; animated unless hidden or `animated` is
    // false (a new look or text size takes its height at once).
    void setTarget(int height, bool animated = true);
    double heightNow() const;
    bool event(QEvent *e) override;
    // The look above changed.
    virtual void lookChanged() {}
    stelvane::view::AnimationController *_grow;

private:
    int _from = 0;
    int _target = 0;
};

class TypingLine : public WorkLine {
    Q_OBJECT
public:
    TypingLine(TypingSource source, QString chat, std::function<QString(const QString &)> nameOf,
               QWidget *trailing = nullptr, std::optional<QString> self = std::nullopt, QWidget *parent = nullptr);
    bool shows() const { return _shows; }
    QString words() const { return _words; }
    QWidget *content() const { return _row; }
    QWidget *trailing() const { return _trailing; }
    // 0 with the trailing view at the start, 1 at the end.
    double slide() const;
    double contentOpacity() const;
    void rebuild();
    // The trailing view takes part while it is not hidden and has a height.
    bool trailingShown() const;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void lookChanged() override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void place();
    void restyle();
    void follow(bool animated);
    TypingSource _source;
    QString _chat;
    std::function<QString(const QString &)> _nameOf;
    QPointer<QWidget> _trailing;
    std::optional<QString> _self;
    QWidget *_row;
    TypingQuill *_quill;
    stelvane::view::Text *_text;
    stelvane::view::AnimationController *_fade;
    stelvane::view::AnimationController *_slide;
    bool _shows = false;
    double _shownOpacity = -1;
    QString _words;
    int _trailingHeight = 0; // as last laid out; 0 while it takes no part
};

class BusyLine : public WorkLine {
    Q_OBJECT
public:
    // stopWord is English; the control shows it in the language in use.
    BusyLine(QString text, bool quill, std::function<void()> onStop = {}, QString stopWord = QStringLiteral("Stop"),
             QWidget *parent = nullptr);
    void setText(QString text);
    QWidget *stop() const { return _stop; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void lookChanged() override;

private:
    void place();
    void restyle();
    void follow(bool animated);
    QString _textValue;
    QWidget *_row;
    TypingQuill *_quill = nullptr;
    stelvane::view::Text *_text;
    QWidget *_stop = nullptr;
};

} // namespace quorvel::effects
