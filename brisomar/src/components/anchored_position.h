#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace brisomar {

// Where a floating panel sits against its anchor. Sides of the twelve
// placements are physical; start and end alignment follow the text
// direction.
enum class PhysicalSide { top, bottom, left, right };
enum class AnchorSide { top, bottom, left, right, start, end };
enum class AnchorAlignment { start, center, end };
enum class Placement { topStart, top, topEnd, bottomStart, bottom, bottomEnd,
                       leftStart, left, leftEnd, rightStart, right, rightEnd };

QString toString(PhysicalSide v);    // "PhysicalSide.top"
QString toString(AnchorSide v);      // "AnchorSide.start"
QString toString(AnchorAlignment v); // "AnchorAlignment.center"
QString toString(Placement v);       // "Placement.bottomEnd"
QString placementName(Placement v);  // "bottom-end"
AnchorSide sideOf(Placement v);
AnchorAlignment alignmentOf(Placement v);
// The fixed side x alignment table.
Placement placementFor(PhysicalSide side, AnchorAlignment alignment);
// The physical side of a requested side in a text direction.
PhysicalSide physicalSide(AnchorSide side, Qt::LayoutDirection direction);

// A resolved place: the panel's top-left corner in whole pixels, the side
// used after any flip, the resolved placement, and where along the panel's
// leading edge the arrow points (from its left edge for top and bottom,
// from its top edge for left and right).
struct AnchoredPosition {
    double x = 0;
    double y = 0;
    PhysicalSide side = PhysicalSide::bottom;
    Placement placement = Placement::bottomStart;
    double arrowOffset = 0;

    QPointF offset() const { return {x, y}; }
    AnchoredPosition withArrowOffset(double a) const {
        AnchoredPosition p = *this;
        p.arrowOffset = a;
        return p;
    }
    // NaN never equals anything, itself included.
    bool operator==(const AnchoredPosition &o) const {
        return x == o.x && y == o.y && side == o.side && placement == o.placement && arrowOffset == o.arrowOffset;
    }
    // "AnchoredPosition(bottom-start at 12.0, 40.0, arrow 20.0)"
    QString toString() const;
};
size_t qHash(const AnchoredPosition &p, size_t seed = 0);

// The margin every panel keeps from the viewport's edges.
inline constexpr double kPanelMargin = 8;

// Places a panel of panelSize against anchorRect inside viewportSize (both in
// the placing box's coordinates), gap away along the side: flips once when
// it does not fit and the other side does, clamps along the side to keep
// margin inside (the start margin wins), rounds half up. Pure.
AnchoredPosition computeAnchoredPosition(Qt::LayoutDirection direction, QSizeF panelSize, Placement placement,
                                         QRectF anchorRect, QSizeF viewportSize, double gap,
                                         double margin = kPanelMargin);
// The arrow offset of a position against the anchor, rounded half up.
double projectArrowOffset(QRectF anchorRect, const AnchoredPosition &position);
// floor(v + 0.5): 10.5 gives 11, -10.5 gives -10.
double roundHalfUp(double v);

// The outline of a panel body with an arrow of depth 6 and base 14 on the
// edge that faces the anchor, as a path and as SVG path data.
struct ArrowGlassShape {
    QPainterPath path;
    QString d;
};
inline constexpr double kArrowDepth = 6;
inline constexpr double kArrowHalfWidth = 7;
inline constexpr double kArrowInset = 14;
// width and height are the body's; the shape grows by the arrow depth on the
// arrow's side (the body moves down or right when the arrow is on top or left).
ArrowGlassShape buildArrowGlassShape(Placement placement, std::optional<double> arrowOffset, double height,
                                     double radius, double width);
// The arrow's centre along the edge (exposed for tests).
double arrowCentre(Placement placement, std::optional<double> arrowOffset, double edge, double radius);
double arrowRadius(double radius, double width, double height);

} // namespace brisomar
