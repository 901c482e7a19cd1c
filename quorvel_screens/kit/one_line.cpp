/*
 * Paints a label's text on one line, elided to the contents width at each paint, so text() keeps
 * the full words and a wider label shows more of them. Layouts may shrink it to the ellipsis.
 */
#include "quorvel_screens/kit/one_line.h"

#include <QPainter>
#include <QStyle>

namespace quorvel::kit {

QSize OneLine::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    // An ellipsis 12 wide, side margins of 4 and a margin() of 2 give 24.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(), QLabel::minimumSizeHint().height()};
}

void OneLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const QRect box = contentsRect();
    // Leading and trailing as a label reads them: mirrored right to left.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    p.drawText(box, int(align) | Qt::TextSingleLine, fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
}

} // namespace quorvel::kit
