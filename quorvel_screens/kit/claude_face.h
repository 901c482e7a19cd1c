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

} // namespace quorvel::kit
