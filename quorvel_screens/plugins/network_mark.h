#pragma once

// The mark of an identity network: its letter in bold (this console holds no
// network logos), plain in the colour or on a rounded badge of it.

#include "quorvel_messaging/me/handles.h"

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace quorvel::plugins_screens {

struct NetworkMark {
    // brand: the network's own colour, for when no colour is given.
    static void paint(QPainter &p, const QRectF &box, const me::Network &network, bool badge,
                      const std::optional<QColor> &colour, const QColor &brand);
};

} // namespace quorvel::plugins_screens
