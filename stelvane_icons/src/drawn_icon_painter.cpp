#include "stelvane_icons/src/drawn_icon_painter.h"

#include "stelvane_icons/src/svg_path.h"

#include <QHash>
#include <QPainter>
#include <QPen>

namespace stelvane::icons {

namespace {

// A pixel drawing is the union of its rectangles, whichever way each one is
// written round: the set's own arrow writes its head's bars against its
// shaft, and filled as written the crossing would be left empty. Unions are
// kept per text; the pixel set is small, the store is emptied past 256.
const QPainterPath &rectangleUnion(const QString &text) {
    static QHash<QString, QPainterPath> unions;
    const auto it = unions.constFind(text);
    if (it != unions.cend())
        return *it;
    if (unions.size() >= 256)
        unions.clear();
    QPainterPath all;
    all.setFillRule(Qt::WindingFill);
    for (const QPolygonF &piece : svgPath(text).toSubpathPolygons()) {
        QPainterPath one;
        one.addPolygon(piece);
        one.closeSubpath();
        all = all.united(one);
    }
    return *unions.insert(text, all);
}

} // namespace

void DrawnIconPainter::paint(QPainter &p, QSizeF size) const {
    p.save();
    p.scale(size.width() / viewBox, size.height() / viewBox);
    p.setPen(Qt::NoPen);
    const bool wasSmooth = p.testRenderHint(QPainter::Antialiasing);
    QColor wash = color;
    wash.setAlphaF(float(color.alphaF() * washOpacity.value_or(kDefaultWashOpacity)));
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const QString &t : washes) {
        QPainterPath path = svgPath(t);
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, wash);
    }
    p.setRenderHint(QPainter::Antialiasing, !crisp);
    for (const QString &t : fills) {
        if (crisp) {
            p.fillPath(rectangleUnion(t), color);
            continue;
        }
        QPainterPath path = svgPath(t);
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, color);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!strokes.isEmpty()) {
        QPen pen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (const QString &t : strokes) p.drawPath(svgPath(t));
    }
    p.setRenderHint(QPainter::Antialiasing, wasSmooth);
    p.restore();
}

bool DrawnIconPainter::shouldRepaint(const DrawnIconPainter &old) const {
    return color != old.color || strokeWidth != old.strokeWidth || viewBox != old.viewBox
           || washOpacity != old.washOpacity || fills != old.fills || strokes != old.strokes
           || washes != old.washes;
}

} // namespace stelvane::icons
