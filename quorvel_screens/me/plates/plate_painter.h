#pragma once

// The full name plate: its layout around the name and its painter (effects
// behind, body with its panel, cap with its symbol, effects in front), all
// drawing on a `Canvas` with one scatter seeded from the plate id.

#include "quorvel_screens/me/plates/canvas.h"
#include "quorvel_screens/me/plates/plate_style.h"
#include "quorvel_screens/me/plates/scatter.h"

#include <QBrush>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>

namespace quorvel::plates {

// Room around a full plate, in plate heights.
struct Room {
    double vertical = 0.3;
    double left = 0.12;
    double right = 0.2;
};
Room roomOf(const NameplateStyle &style);

// The full plate's layout for a font size (14 when the text style has none).
struct FullPlateGeometry {
    double height = 0;      // h = 2.15 × font size
    double capSize = 0;     // slim cap width, or the side of a square cap
    double end = 0;         // the body's reach right of the text
    double textLeft = 0;    // padding left of the text
    double textRight = 0;   // padding right of the text
    double painterLeft = 0; // x of the body's left edge (the cap's centre line)
    double painterRight = 0;
    double boxHeight = 0;   // the whole plate's fixed height
    double fontSize = 0;    // the name's size, 1.16 × the font size
    // The narrowest the body may be, so its ends never cross.
    double minBody = 0;
};
FullPlateGeometry fullPlateGeometry(const NameplateStyle &style, double fontSize);

// How wide a body's ends need the body rectangle to be, in plate heights.
double endsNeed(PlateBody body, bool closed);

QPainterPath capOutline(PlateCap cap, const QRectF &rect);
// Nothing for `emblem`; tall: the pips' height, 0.7 × size when not given.
std::optional<QPainterPath> symbolPath(PlateSymbol symbol, QPointF centre, int count, double size,
                                       std::optional<double> tall = std::nullopt);

// max(k·h, floor): a width that never falls below floor logical pixels.
inline double atLeast(double width, double floor) { return width < floor ? floor : width; }

class NameplatePainter {
public:
    NameplatePainter(StyleRef style, double height, double left, double capSize, double right);
    virtual ~NameplatePainter() = default;

    // Paints the full plate into a box of this size.
    void paint(Canvas &canvas, QSizeF size) const;
    bool shouldRepaint(const NameplatePainter &old) const;

    const NameplateStyle &style() const { return *_style; }
    const StyleRef &styleRef() const { return _style; }
    double height() const { return _height; }
    double left() const { return _left; }
    double capSize() const { return _capSize; }
    double right() const { return _right; }
    // The animation time in seconds (modulo 1000) while the plate moves.
    virtual std::optional<double> motion() const { return std::nullopt; }

    // The body: shadow, outline, rim, panel with its pattern, gloss, shade,
    // inner line and top light. panelFor may give a paint for the panel
    // (the plate shader); shape may give the panel's outline.
    void paintBody(Canvas &canvas, const QRectF &rect, const QPainterPath &outline, bool closed, Scatter &random,
                   const std::function<std::optional<QBrush>(const QRectF &)> &panelFor = {},
                   const std::function<std::optional<QPainterPath>(const QRectF &)> &shape = {}) const;
    void paintCap(Canvas &canvas, const QRectF &rect) const;
    void paintSymbol(Canvas &canvas, const QRectF &rect) const;
    // The emblem drawing of the style in a square.
    virtual void paintEmblem(Canvas &canvas, const QRectF &square) const;
    // The panel pattern over the panel rectangle.
    virtual void paintPattern(Canvas &canvas, const QRectF &panel, Scatter &random) const;
    // One effect's passes behind and in front of the plate.
    virtual void paintBehind(Canvas &canvas, PlateFx fx, const QRectF &body, const QRectF &cap,
                             const QPainterPath &outline, Scatter &random) const;
    virtual void paintFront(Canvas &canvas, PlateFx fx, const QRectF &body, const QRectF &cap,
                            Scatter &random) const;

    // The later effects: wisps and prism behind, prism and shards in front.
    void paintLaterBehind(Canvas &canvas, PlateFx fx, const QRectF &body, Scatter &random) const;
    void paintLaterFront(Canvas &canvas, PlateFx fx, const QRectF &body, Scatter &random) const;
    // The front effects by family; false when `fx` is not one of theirs.
    bool _frontSprinkles(Canvas &canvas, PlateFx fx, const QRectF &r, Scatter &random) const;
    bool _frontScatter(Canvas &canvas, PlateFx fx, const QRectF &r, Scatter &random) const;
    bool _frontTrims(Canvas &canvas, PlateFx fx, const QRectF &r, const QRectF &c, Scatter &random) const;
    bool _frontCrowns(Canvas &canvas, PlateFx fx, const QRectF &r, Scatter &random) const;
    // The outline the effects clip to.
    QPainterPath shapeOf(const QRectF &body) const;

protected:
    StyleRef _style;
    double _height;
    double _left;
    double _capSize;
    double _right;
};

} // namespace quorvel::plates
