#pragma once

// The shapes pictures were last drawn in, so a picture shown again waits in
// a box of its own shape and the thread does not jump while it decodes.
// Each shape is kept as (across, tall) over the width it was given; the
// newest 400 are kept.

#include <QHash>
#include <QList>
#include <QSizeF>

#include <optional>

namespace quorvel::conversation::bubbles {

class PictureShapes {
public:
    static constexpr int kMost = 400;

    // The waiting box for a picture at width: its shape, else a square of 0.7 × width.
    QSizeF room(qint64 part, double width) const;
    // Keeps the drawn size as the part's newest shape; nothing for a side or width of zero or less.
    void keep(qint64 part, QSizeF size, double width);
    std::optional<QSizeF> shapeOf(qint64 part) const;
    int size() const { return int(_order.size()); }

private:
    QHash<qint64, QSizeF> _shapes;
    QList<qint64> _order; // oldest first
};

} // namespace quorvel::conversation::bubbles
