#pragma once

// The assistant's own face: its mark, a burst of rounded rays in Claude's
// orange, on a cream disc (or square). Every face of the assistant paints
// through this one function.

#include <QPainter>
#include <QRectF>

namespace quorvel::kit {

void paintClaudeFace(QPainter &p, const QRectF &box, bool square);

} // namespace quorvel::kit
