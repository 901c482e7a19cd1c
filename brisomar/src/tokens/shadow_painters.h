#pragma once

#include "brisomar/src/tokens/css_effects.h"
#include "brisomar/src/tokens/tokens.h"

#include <QPainterPath>
#include <QSizeF>

class QPainter;

namespace brisomar {

// A shadow text with var() references, evaluated in a scope.
QList<CssShadow> cssShadowsOf(const Tokens &tokens, const QString &text);

namespace CssShadowLayers {
// The outer layers, in order, as box shadows.
QList<BoxShadow> outer(const QList<CssShadow> &shadows);
// The inset layers whose colour shows, in order.
QList<CssShadow> visibleInset(const QList<CssShadow> &shadows);
} // namespace CssShadowLayers

// The box's corner radius clamped to 0 .. half the shorter side.
double clampRadius(double radius, QSizeF size);
QPainterPath roundedBox(const QRectF &rect, double radius);

// Draws inset layers inside the rounded box (the first layer ends on top).
class InsetPainter {
public:
    InsetPainter(QList<CssShadow> shadows, double radius) : _shadows(std::move(shadows)), _radius(radius) {}
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const InsetPainter &old) const;

private:
    QList<CssShadow> _shadows;
    double _radius;
};

// Draws outer shadows only outside the rounded box, so a translucent fill
// never shows its own shadow.
class OuterPainter {
public:
    OuterPainter(QList<BoxShadow> shadows, double radius) : _shadows(std::move(shadows)), _radius(radius) {}
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const OuterPainter &old) const;
    double margin() const;

private:
    QList<BoxShadow> _shadows;
    double _radius;
};

} // namespace brisomar
