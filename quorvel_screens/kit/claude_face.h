#pragma once

// The assistant's own face: its mark, a burst of rounded rays in Claude's
// orange, on a cream disc (or square). Every face of the assistant paints
// through this one function.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace quorvel::kit {

void paintClaudeFace(QPainter &p, const QRectF &box, bool square);
// The mark alone, filling the square in the middle of box.
void paintClaudeMark(QPainter &p, const QRectF &box, const QColor &color);

inline const QColor kClaudeOrange{0xD9, 0x77, 0x57};

// The mark as a part of a row, `side` logical pixels wide.
class ClaudeMark : public QWidget {
public:
    explicit ClaudeMark(int side, QColor color = kClaudeOrange, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor _color;
};

// The small "AI" tag after a name, marking what the assistant wrote: bold
// letters in Claude's orange on a pill of the same orange at 16 %, set off
// from what precedes it by one step of space.
class ClaudeTag : public QWidget {
public:
    explicit ClaudeTag(bool compact, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The letters' font as drawn now.
    QFont letters() const;
    // The pill, in this widget's coordinates.
    QRectF pill() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    double lead() const;

    bool _compact;
};

} // namespace quorvel::kit
