#pragma once

// The outlines of plate bodies: the open form shapes the right end only
// (a drawn cap covers the left), the closed form both ends, and the
// signature outline cuts the left end to the ornament's shape.

#include "quorvel_screens/me/plates/plate_style.h"

#include <QPainterPath>
#include <QRectF>

namespace quorvel::plates {

QPainterPath bodyOutline(PlateBody body, const QRectF &rect, bool closed = false);
QPainterPath closedOutline(PlateBody body, const QRectF &rect);
QPainterPath sigOutline(const NameplateStyle &style, const QRectF &rect);

} // namespace quorvel::plates
