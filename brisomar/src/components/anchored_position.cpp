/*
 * Turns a requested placement, an anchor rectangle and a panel size into a panel corner and an
 * arrow offset, and draws the outline of a panel body with such an arrow. computeAnchoredPosition
 * settles the side first, then aligns and clamps the panel along that side. Its placement and
 * arrow offset fit buildArrowGlassShape, which limits radius and arrow through arrowRadius and
 * arrowCentre before Outline draws them. Enums, name tables and arithmetic are tied by number: a
 * Placement is its physical side times 3 plus its alignment, so reordering one of them breaks the
 * others.
 */
#include "brisomar/src/components/anchored_position.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace brisomar {
namespace {

// Indexed by int(Placement): three entries a side, sides in PhysicalSide order, each group running
// start, centre, end. kPlacementNames must keep the same order.
const char *const kPlacementMembers[] = {"topStart", "top", "topEnd", "bottomStart", "bottom", "bottomEnd",
                                          "leftStart", "left", "leftEnd", "rightStart", "right", "rightEnd"};
const char *const kPlacementNames[] = {"top-start", "top", "top-end", "bottom-start", "bottom", "bottom-end",
                                        "left-start", "left", "left-end", "right-start", "right", "right-end"};

// Shortest decimal form, with at least one decimal.
QString decimal(double v) {
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // 12 becomes 12.0, while 12.5, 1e+20, nan and inf stay as they are.
    if (std::isfinite(v) && !s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QStringLiteral(".0");
    return s;
}

// A whole number as an integer, anything else in its shortest form.
QString pathNumber(double v) {
    // Whole doubles below 1e15 convert to qint64 exactly, and -0.0 comes out as 0. NaN and
    // infinities fail isfinite and take the general form.
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Writes an outline both as a path and as its SVG path data.
class Outline {
public:
    QPainterPath path;
    QString text;

    void m(double x, double y) {
        write(QStringLiteral("M ") + pathNumber(x) + QLatin1Char(' ') + pathNumber(y));
        path.moveTo(x, y);
        // h and v name only one coordinate and an arc needs its start, so m, l, h, v and a each
        // leave their end point here.
        _at = {x, y};
    }
    void l(double x, double y) {
        write(QStringLiteral("L ") + pathNumber(x) + QLatin1Char(' ') + pathNumber(y));
        path.lineTo(x, y);
        _at = {x, y};
    }
    void h(double x) {
        write(QStringLiteral("H ") + pathNumber(x));
        path.lineTo(x, _at.y());
        _at.setX(x);
    }
    void v(double y) {
        write(QStringLiteral("V ") + pathNumber(y));
        path.lineTo(_at.x(), y);
        _at.setY(y);
    }
    // A clockwise small arc of radius r to (x, y); a line when r <= 0.
    void a(double r, double x, double y) {
        // The text keeps its A command at radius 0, where SVG also draws a straight line, so text
        // and path agree.
        write(QStringLiteral("A ") + pathNumber(r) + QLatin1Char(' ') + pathNumber(r) + QStringLiteral(" 0 0 1 ")
              + pathNumber(x) + QLatin1Char(' ') + pathNumber(y));
        const QPointF to(x, y);
        if (!(r > 0) && !std::isnan(r)) {
            path.lineTo(to);
        } else {
            arc(std::isnan(r) ? 0 : r, to);
        }
        _at = to;
    }
    void z() {
        write(QStringLiteral("Z"));
        path.closeSubpath();
    }

private:
    void write(const QString &command) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += command;
    }
    void arc(double r, QPointF to) {
        const QPointF from = _at;
        const QPointF chord = to - from;
        const double len = std::hypot(chord.x(), chord.y());
        if (len == 0 || r <= 0) {
            path.lineTo(to);
            return;
        }
        // A radius under half the chord cannot reach both ends, so it grows to that half, as in
        // SVG: a chord of 20 with radius 5 is drawn with radius 10.
        r = std::max(r, len / 2);
        // Distance from the chord's midpoint to the centre. The max absorbs a slightly negative
        // rounding result when r is half the chord.
        const double h = std::sqrt(std::max(0.0, r * r - len * len / 4));
        const QPointF mid = (from + to) / 2;
        // Small arc, clockwise on screen: the centre lies to the right of travel.
        const QPointF centre = mid + QPointF(-chord.y(), chord.x()) / len * h;
        // Qt counts arc angles counterclockwise with y pointing up, hence the negated y.
        auto angle = [&](QPointF p) { return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180 / M_PI; };
        const double start = angle(from);
        // arcTo runs clockwise for a negative sweep, so the difference is brought above -360 and
        // to at most 0. On a top-left corner, from -180 to 90 gives 270, which becomes -90.
        double sweep = angle(to) - start;
        while (sweep > 0) sweep -= 360;
        while (sweep <= -360) sweep += 360;
        path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), start, sweep);
    }
    QPointF _at{0, 0};
};

} // namespace

QString toString(PhysicalSide v) {
    static const char *const n[] = {"top", "bottom", "left", "right"};
    return QStringLiteral("PhysicalSide.") + QLatin1String(n[int(v)]);
}

QString toString(AnchorSide v) {
    static const char *const n[] = {"top", "bottom", "left", "right", "start", "end"};
    return QStringLiteral("AnchorSide.") + QLatin1String(n[int(v)]);
}

QString toString(AnchorAlignment v) {
    static const char *const n[] = {"start", "center", "end"};
    return QStringLiteral("AnchorAlignment.") + QLatin1String(n[int(v)]);
}

QString toString(Placement v) { return QStringLiteral("Placement.") + QLatin1String(kPlacementMembers[int(v)]); }

QString placementName(Placement v) { return QLatin1String(kPlacementNames[int(v)]); }

// bottomEnd is 5: 5 / 3 is 1, bottom, and alignmentOf takes 5 % 3 = 2, end.
AnchorSide sideOf(Placement v) {
    static const AnchorSide sides[] = {AnchorSide::top, AnchorSide::bottom, AnchorSide::left, AnchorSide::right};
    return sides[int(v) / 3];
}

AnchorAlignment alignmentOf(Placement v) { return AnchorAlignment(int(v) % 3); }

// The inverse of sideOf and alignmentOf: left with end is 2 * 3 + 2 = 8, leftEnd.
Placement placementFor(PhysicalSide side, AnchorAlignment alignment) {
    return Placement(int(side) * 3 + int(alignment));
}

PhysicalSide physicalSide(AnchorSide side, Qt::LayoutDirection direction) {
    const bool rtl = direction == Qt::RightToLeft;
    switch (side) {
    case AnchorSide::top: return PhysicalSide::top;
    case AnchorSide::bottom: return PhysicalSide::bottom;
    case AnchorSide::left: return PhysicalSide::left;
    case AnchorSide::right: return PhysicalSide::right;
    case AnchorSide::start: return rtl ? PhysicalSide::right : PhysicalSide::left;
    case AnchorSide::end: return rtl ? PhysicalSide::left : PhysicalSide::right;
    }
    // Reached only by a value outside the enum.
    return PhysicalSide::bottom;
}

// Ties go up on both sides of zero, unlike std::round, which takes -10.5 to -11.
double roundHalfUp(double v) { return std::floor(v + 0.5); }

QString AnchoredPosition::toString() const {
    return QStringLiteral("AnchoredPosition(") + placementName(placement) + QStringLiteral(" at ") + decimal(x)
           + QStringLiteral(", ") + decimal(y) + QStringLiteral(", arrow ") + decimal(arrowOffset)
           + QLatin1Char(')');
}

// Hashes the same fields operator== compares; a field added there belongs here too, or the hash
// ignores a difference.
size_t qHash(const AnchoredPosition &p, size_t seed) {
    return qHashMulti(seed, p.x, p.y, int(p.side), int(p.placement), p.arrowOffset);
}

// A Placement's side is already physical, so direction only decides which anchor edge start and
// end mean, and only for panels above or below.
AnchoredPosition computeAnchoredPosition(Qt::LayoutDirection direction, QSizeF panelSize, Placement placement,
                                         QRectF a, QSizeF viewport, double g, double M) {
    const double W = viewport.width(), H = viewport.height();
    const double w = panelSize.width(), h = panelSize.height();
    const bool rtl = direction == Qt::RightToLeft;
    const AnchorAlignment align = alignmentOf(placement);
    PhysicalSide side = physicalSide(sideOf(placement), direction);
    // A flip needs an overflow here and strict room opposite; if neither side fits, the requested
    // one stays. With H 600, M 8, gap 8, h 100 and an anchor from 500 to 540, bottom would reach
    // 648, past 592, while top starts at 392, above 8, so the panel goes on top.
    switch (side) {
    case PhysicalSide::bottom:
        if (a.bottom() + g + h > H - M && a.top() - g - h > M) side = PhysicalSide::top;
        break;
    case PhysicalSide::top:
        if (a.top() - g - h < M && a.bottom() + g + h < H - M) side = PhysicalSide::bottom;
        break;
    case PhysicalSide::right:
        if (a.right() + g + w > W - M && a.left() - g - w > M) side = PhysicalSide::left;
        break;
    case PhysicalSide::left:
        if (a.left() - g - w < M && a.right() + g + w < W - M) side = PhysicalSide::right;
        break;
    }
    double x = 0, y = 0, arrow = 0;
    if (side == PhysicalSide::top || side == PhysicalSide::bottom) {
        y = side == PhysicalSide::bottom ? a.bottom() + g : a.top() - g - h;
        if (align == AnchorAlignment::center)
            x = a.left() + a.width() / 2 - w / 2;
        else
            x = (rtl == (align == AnchorAlignment::start)) ? a.right() - w : a.left();
        // The order matters: with a panel wider than the room, W - w - M falls below M and the
        // outer max still puts the left edge at M.
        x = std::max(std::min(x, W - w - M), M);
        // Taken after the clamp, so the arrow keeps pointing at the anchor's centre when the panel
        // was pushed along.
        arrow = a.left() + a.width() / 2 - x;
    } else {
        x = side == PhysicalSide::right ? a.right() + g : a.left() - g - w;
        if (align == AnchorAlignment::start)
            y = a.top();
        else if (align == AnchorAlignment::end)
            y = a.bottom() - h;
        else
            y = a.top() + a.height() / 2 - h / 2;
        y = std::max(std::min(y, H - h - M), M);
        arrow = a.top() + a.height() / 2 - y;
    }
    // The placement is rebuilt from the side in use, so a flipped bottomStart comes back as
    // topStart. The arrow is relative to the unrounded corner and may lie beyond the panel;
    // arrowCentre limits it.
    return {roundHalfUp(x), roundHalfUp(y), side, placementFor(side, align), arrow};
}

// Measures from the rounded corner, so it can differ from arrowOffset: an anchor at 10.25, 41
// wide, with the panel's x at 10 gives 20.75, so 21, where the raw offset was 20.5.
double projectArrowOffset(QRectF a, const AnchoredPosition &p) {
    if (p.side == PhysicalSide::top || p.side == PhysicalSide::bottom)
        return roundHalfUp(a.left() + a.width() / 2 - p.x);
    return roundHalfUp(a.top() + a.height() / 2 - p.y);
}

// Stays 1 under half the shorter edge, which leaves a straight piece between corners, and never
// goes below 0: radius 12 on 200 by 20 gives 9.
double arrowRadius(double radius, double width, double height) {
    return std::max(std::min(radius, std::min(width, height) / 2 - 1), 0.0);
}

double arrowCentre(Placement placement, std::optional<double> offset, double edge, double r) {
    // Without an offset the arrow sits 21 from the start or end, or in the middle, and is not
    // limited by r.
    if (!offset) {
        switch (alignmentOf(placement)) {
        case AnchorAlignment::start: return kArrowHalfWidth + kArrowInset;
        case AnchorAlignment::center: return edge / 2;
        case AnchorAlignment::end: return edge - kArrowHalfWidth - kArrowInset;
        }
    }
    // Keeps the arrow's base off the rounded corners. With edge 100 and r 12, offset 5 becomes 19
    // and 95 becomes 81. On an edge too short for both limits, the lower one wins.
    const double c = std::min(*offset, edge - r - kArrowHalfWidth);
    return std::max(c, r + kArrowHalfWidth);
}

ArrowGlassShape buildArrowGlassShape(Placement placement, std::optional<double> arrowOffset, double h, double radius,
                                     double w) {
    // The direction has no effect here, since sideOf never returns start or end.
    const PhysicalSide side = physicalSide(sideOf(placement), Qt::LeftToRight);
    const double r = arrowRadius(radius, w, h);
    const bool horizontal = side == PhysicalSide::top || side == PhysicalSide::bottom;
    const double c = arrowCentre(placement, arrowOffset, horizontal ? w : h, r);
    const double d = kArrowDepth, k = kArrowHalfWidth;
    Outline o;
    // Each outline runs clockwise from just after the top-left corner, because Outline's arcs only
    // turn that way. The arrow's base points therefore swap order on the bottom and left edges,
    // where travel is backwards: c + k comes before c - k.
    switch (side) {
    case PhysicalSide::bottom: // arrow on the top edge
        // The body is shifted down by d to make room for the tip at y 0. With c 100 the arrow runs
        // (93, 6), (100, 0), (107, 6).
        o.m(r, d); o.h(c - k); o.l(c, 0); o.l(c + k, d); o.h(w - r); o.a(r, w, d + r);
        o.v(h + d - r); o.a(r, w - r, h + d); o.h(r); o.a(r, 0, h + d - r); o.v(d + r); o.a(r, r, d); o.z();
        break;
    case PhysicalSide::top: // arrow on the bottom edge
        o.m(r, 0); o.h(w - r); o.a(r, w, r); o.v(h - r); o.a(r, w - r, h); o.h(c + k); o.l(c, h + d);
        o.l(c - k, h); o.h(r); o.a(r, 0, h - r); o.v(r); o.a(r, r, 0); o.z();
        break;
    case PhysicalSide::right: // arrow on the left edge
        o.m(d + r, 0); o.h(w + d - r); o.a(r, w + d, r); o.v(h - r); o.a(r, w + d - r, h); o.h(d + r);
        o.a(r, d, h - r); o.v(c + k); o.l(0, c); o.l(d, c - k); o.v(r); o.a(r, d + r, 0); o.z();
        break;
    case PhysicalSide::left: // arrow on the right edge
        o.m(r, 0); o.h(w - r); o.a(r, w, r); o.v(c - k); o.l(w + d, c); o.l(w, c + k); o.v(h - r);
        o.a(r, w - r, h); o.h(r); o.a(r, 0, h - r); o.v(r); o.a(r, r, 0); o.z();
        break;
    }
    return {o.path, o.text};
}

} // namespace brisomar
