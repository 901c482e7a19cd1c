#pragma once

// The emblems: small pictures of vector layers in a 64-unit box, drawn in
// plate caps, beside inline names and on the herald ornament.

#include "quorvel_screens/me/plates/canvas.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <optional>

namespace quorvel::plates {

struct TagLayer {
    QString pathData;
    std::optional<QColor> color;
    std::optional<QColor> color2;
    std::optional<QColor> strokeColor;
    QPointF begin{0, -1}; // on the path's bounds, -1 … +1
    QPointF end{0, 1};
    double strokeWidth = 0;
    double opacity = 1;
    bool roundCaps = false;
    std::optional<QTransform> transform;
};

// The layers of an emblem key, or null when the table has none.
const QList<TagLayer> *emblemLayers(const QString &key);
int emblemCount();
int emblemLayerCount();
// Draws an emblem scaled to the rectangle's width.
void paintEmblem(Canvas &canvas, const QString &key, const QRectF &rect);
void paintLayer(Canvas &canvas, const TagLayer &layer);
// How often a layer's path was parsed (once per layer for the process).
int emblemParses();

} // namespace quorvel::plates
