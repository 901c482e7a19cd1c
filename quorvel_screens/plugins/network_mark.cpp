/*
 * Paints a one-letter mark inside a box, sized from the box's shorter side; the painter's state is
 * saved first and restored at the end.
 */
#include "quorvel_screens/plugins/network_mark.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace quorvel::plugins_screens {

void NetworkMark::paint(QPainter &p, const QRectF &box, const me::Network &network, bool badge,
                        const std::optional<QColor> &colour, const QColor &brand) {
    const QColor ink = colour.value_or(brand);
    const qreal side = std::min(box.width(), box.height());
    // A 40 by 20 box gives a centred 20-pixel square.
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor glyph = ink;
    if (badge) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(square, side * 0.24, side * 0.24);
        // Badge colours lighter than 0.62 take a black letter, others white.
        glyph = ink.lightnessF() > 0.62 ? QColor(Qt::black) : QColor(Qt::white);
    }
    const QRectF inner = badge ? square.adjusted(side * 0.18, side * 0.18, -side * 0.18, -side * 0.18) : square;
    QFont font = p.font();
    font.setBold(true);
    // Qt refuses a pixel size of zero, so tiny boxes still ask for 1.
    font.setPixelSize(std::max(1, int(inner.height() * 0.78)));
    p.setFont(font);
    p.setPen(glyph);
    p.drawText(inner, Qt::AlignCenter, network.letter.left(1));
    p.restore();
}

} // namespace quorvel::plugins_screens
