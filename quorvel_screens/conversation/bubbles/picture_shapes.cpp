/*
 * Keeps each shape in a hash for lookup and its part in a list for age, changed together, so a
 * stored ratio can be scaled to whatever width is asked for next.
 */
#include "quorvel_screens/conversation/bubbles/picture_shapes.h"

namespace quorvel::conversation::bubbles {

QSizeF PictureShapes::room(qint64 part, double width) const {
    if (const auto s = shapeOf(part))
        return QSizeF(s->width() * width, s->height() * width);
    return QSizeF(0.7 * width, 0.7 * width);
}

void PictureShapes::keep(qint64 part, QSizeF size, double width) {
    if (width <= 0 || size.width() <= 0 || size.height() <= 0)
        return;
    // A part kept again leaves its old place, so it stands once in the list and counts as newest.
    if (_shapes.remove(part))
        _order.removeOne(part);
    _shapes.insert(part, QSizeF(size.width() / width, size.height() / width));
    _order.append(part);
    while (_order.size() > kMost)
        _shapes.remove(_order.takeFirst());
}

std::optional<QSizeF> PictureShapes::shapeOf(qint64 part) const {
    const auto it = _shapes.constFind(part);
    if (it == _shapes.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace quorvel::conversation::bubbles
