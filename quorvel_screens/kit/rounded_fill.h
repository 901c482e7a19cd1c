#pragma once

#include <QPainterPath>

class QRectF;
class QString;
class QWidget;

namespace quorvel::kit {

// Fills the widget with the theme's colour, its corners rounded by the
// theme's radius; nothing outside a theme.
void paintRoundedFill(QWidget *w, const QString &colour, const QString &radius);
// The same as a pill: the ends rounded by half the height.
void paintPillFill(QWidget *w, const QString &colour);
// The same as a disc filling the widget's box.
void paintDiscFill(QWidget *w, const QString &colour);

// A box's outline with its own radius at each corner, clockwise from the
// top left; each radius held to half the box's shorter side.
QPainterPath corneredPath(const QRectF &r, double tl, double tr, double br, double bl);

} // namespace quorvel::kit
