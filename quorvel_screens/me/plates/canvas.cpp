/*
 * Draws the plate art through one canvas interface with several back ends, and supplies the path,
 * brush and colour helpers that the art is built from. The painting back end sends its work to the
 * innermost open group's layer, or to the borrowed painter when no group is open, and lays each
 * layer down as its group ends. The gate passes drawing on while it is open, and the recorder
 * keeps operations in a list with their paths mapped to the root frame. Groups must be closed in
 * the reverse order of opening, and saves must be restored on the same layer. The shape helpers
 * return paths with the winding rule set, so overlapping contours stay filled.
 */
#include "quorvel_screens/me/plates/canvas.h"

#include "quorvel_screens/me/plates/fx_cache.h"
#include "quorvel_screens/me/plates/grown_fill.h"

#include "stelvane_view/blur_mask.h"

#include <QPaintDevice>
#include <QPen>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorvel::plates {

// Qt measures the mitre limit from the join point, which is half of the full mitre length, hence
// the halved constant.
QPen penOf(const Stroke &s) {
    QPen pen(s.brush, s.width, Qt::SolidLine, s.cap, s.join);
    pen.setMiterLimit(kMitreLimit / 2);
    return pen;
}

void Canvas::clip(const QRectF &rect) {
    QPainterPath p;
    p.addRect(rect);
    clip(p);
}

void Canvas::fill(const QPainterPath &path, const QColor &color, double sigma) {
    fill(path, Fill{QBrush(color), sigma});
}

void Canvas::fillRect(const QRectF &rect, const QBrush &brush) {
    QPainterPath p;
    p.addRect(rect);
    fill(p, Fill{brush});
}

// --- PainterCanvas ---

PainterCanvas::PainterCanvas(QPainter &painter, double pixelRatio) : _base(painter), _ratio(pixelRatio) {
    // The hint is set on the borrowed painter itself, and beginGroup copies the hints to its
    // layer.
    _base.setRenderHint(QPainter::Antialiasing);
}

// Groups still open are laid down here, since their drawing sits in separate images and would
// otherwise be lost.
PainterCanvas::~PainterCanvas() {
    while (!_layers.empty())
        endGroup();
}

// The state calls below act on whichever painter this returns. A save made before beginGroup
// therefore has to be restored after endGroup, not inside the group.
QPainter &PainterCanvas::top() { return _layers.empty() ? _base : *_layers.back().painter; }

void PainterCanvas::save() { top().save(); }
void PainterCanvas::restore() { top().restore(); }
void PainterCanvas::translate(double dx, double dy) { top().translate(dx, dy); }
void PainterCanvas::scale(double sx, double sy) { top().scale(sx, sy); }
void PainterCanvas::rotate(double radians) { top().rotate(radians * 180 / std::numbers::pi); }

// The first clip replaces and later ones intersect, so nested clips can only narrow the area until
// restore(). The path is copied to leave the caller's fill rule alone.
void PainterCanvas::clip(const QPainterPath &path) {
    QPainterPath p = path;
    p.setFillRule(Qt::WindingFill);
    top().setClipPath(p, top().hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

namespace {
// The mask's resolution for a shape of a size (its longer side, in its own
// units) under a device scale: the shape's size in device pixels rounded to
// a sixteenth of an octave, so one shape grown or squashed a little at each
// step (a star's twinkle, a wing's beat) keeps one mask; drawing scales it
// back to the exact size.
double canvasMaskScale(double deviceScale, double size) {
    // Written as a negated test so that NaN is caught too; a zero or unbounded size has no usable
    // logarithm and cannot be divided by.
    if (!(size > 0) || !std::isfinite(size))
        return deviceScale;
    // With a device scale of 2, a size of 50 is 100 pixels: log2 times 16 is 106.3, rounded to
    // 106, which gives 98.7 pixels and a scale of 1.974. A size of 50.2 also rounds to 106, so its
    // mask is 98.7 pixels long as well.
    return std::exp2(std::round(std::log2(deviceScale * size) * 16) / 16) / size;
}

// A blurred fill drawn from a mask made in the path's own frame: the mask
// stays the same while the plate scrolls or a wing sways, so the blur cache
// keeps serving it. The shape is moved onto whole mask pixels first and the
// mask drawn back where the shape is, so a shape that only moves is blurred
// once.
void fillBlurredLocal(QPainter &p, const QPainterPath &path, const QColor &color, double sigma) {
    const QTransform device = p.deviceTransform();
    // The square root of the area scale gives one factor for uneven scaling: 2 across and 0.5 down
    // gives 1. The absolute value lets mirrored transforms through.
    const double d = std::sqrt(std::abs(device.determinant()));
    // A collapsed or non-finite transform leaves no area to draw and no scale to build a mask at.
    if (!(d > 0) || !std::isfinite(d)) {
        return;
    }
    const QRectF bounds = path.boundingRect();
    const double s = canvasMaskScale(d, std::max(bounds.width(), bounds.height()));
    QPainterPath scaled = QTransform::fromScale(s, s).map(path);
    const QPointF corner = scaled.boundingRect().topLeft();
    // A corner at 10.3 gives a shift of -0.3 and lands on 10. Subtracting the shift again when the
    // image is drawn puts the shape back at 10.3.
    const QPointF shift(std::floor(corner.x()) - corner.x(), std::floor(corner.y()) - corner.y());
    scaled.translate(shift);
    // Sigma comes in the path's units, so it is scaled together with the shape to become mask
    // pixels.
    const stelvane::view::BlurredMask mask = stelvane::view::outerMask(scaled, sigma * s);
    if (mask.alpha.isNull())
        return;
    p.save();
    // The left factor acts first: mask pixels shrink back to the path's units, then the painter's
    // own transform places them.
    p.setWorldTransform(QTransform::fromScale(1 / s, 1 / s) * p.worldTransform());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The mask in the opaque colour, faded by the painter: a twinkle that
    // changes only its colour's alpha at each step reuses one tinted mask.
    QColor opaque = color;
    opaque.setAlpha(255);
    // Multiplying keeps any opacity the painter already has; restore() below brings the old value
    // back.
    p.setOpacity(p.opacity() * color.alphaF());
    p.drawImage(QPointF(mask.origin) - shift, stelvane::view::coloredMask(mask.alpha, opaque));
    p.restore();
}

// A blurred mask carries a single colour, so a gradient is represented by its first stop.
QColor brushColour(const QBrush &b) {
    if (const QGradient *g = b.gradient(); g && !g->stops().isEmpty())
        return g->stops().first().second;
    return b.color();
}
} // namespace

void GateCanvas::fill(const QPainterPath &path, const Fill &f) {
    if (_open)
        _to.fill(path, f);
}

void GateCanvas::stroke(const QPainterPath &path, const Stroke &s) {
    if (_open)
        _to.stroke(path, s);
}

void PainterCanvas::sharedPart(const QString &key, const QString &step, const QRectF &bounds,
                               const std::function<void(Canvas &)> &draw) {
    QPainter &p = top();
    const QTransform t = p.worldTransform();
    // Anything that could make a stored picture differ from direct drawing falls back to drawing
    // directly: an open group, a clip, a blend mode, fading, rotation, shear, mirroring or uneven
    // scaling. What passes is a positive uniform scale with a translation.
    if (!_parts || !_layers.empty() || p.hasClipping() || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        p.opacity() != 1 || t.type() > QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 0)) {
        draw(*this);
        return;
    }
    // The picture's pixels are the device's, shifted by whole pixels.
    const QRectF device = t.mapRect(bounds);
    // Rounding outward keeps the bounds whole. An extent from 10.4 to 30.2 starts at 10 and is 31
    // - 10 = 21 pixels wide, and an origin at 10.4 leaves an offset of 0.4 inside the picture.
    const QPoint at(int(std::floor(device.left())), int(std::floor(device.top())));
    const QSize pixels(int(std::ceil(device.right())) - at.x(), int(std::ceil(device.bottom())) - at.y());
    const double k = t.m11(), dx = t.dx() - at.x(), dy = t.dy() - at.y();
    // Seventeen digits tell any two doubles apart, so placements with a different scale or
    // sub-pixel offset get different owners.
    const QString owner = QStringList{key, QString::number(k, 'g', 17), QString::number(dx, 'g', 17),
                                      QString::number(dy, 'g', 17)}
                              .join(QChar(u'\n'));
    p.save();
    // The scale moves into the picture's own drawing, so that here the picture is placed by a
    // whole-number shift alone and needs no resampling.
    p.resetTransform();
    p.translate(at);
    _parts->paint(
        p, QSizeF(pixels), {},
        [&draw, k, dx, dy](Canvas &c, QSizeF) {
            // A point u lands at u·k + dx in the picture, and adding `at` gives the same place as
            // the original transform. The translation must come before the scale, or the offset
            // would be scaled too.
            c.translate(dx, dy);
            c.scale(k, k);
            draw(c);
        },
        {QStringLiteral("part"), owner}, step, 1);
    p.restore();
}

void GateCanvas::beginGroup(double opacity) {
    // Remembers whether this group was passed on. The gate may change before the group ends, and
    // the target must still see a matching begin and end.
    _groups.push_back(_open);
    if (_open)
        _to.beginGroup(opacity);
}

void GateCanvas::endGroup() {
    if (_groups.empty())
        return;
    // The remembered state decides here, not the present one: a group begun while open is ended
    // even if the gate has since closed.
    const bool passed = _groups.back();
    _groups.pop_back();
    if (passed)
        _to.endGroup();
}

void PainterCanvas::fill(const QPainterPath &path, const Fill &f) {
    if (path.isEmpty())
        return;
    QPainter &p = top();
    const auto mode = p.compositionMode();
    p.setCompositionMode(f.mode);
    QPainterPath w = path;
    // Set on a copy, so that overlapping contours fill solid whatever rule the caller's path
    // carries.
    w.setFillRule(Qt::WindingFill);
    if (f.sigma > 0)
        fillBlurredLocal(p, w, brushColour(f.brush), f.sigma);
    else
        p.fillPath(w, f.brush);
    p.setCompositionMode(mode);
}

void PainterCanvas::stroke(const QPainterPath &path, const Stroke &s) {
    // Qt draws a pen of width zero as a one-pixel line, so zero is stopped here to mean no line.
    if (path.isEmpty() || s.width <= 0)
        return;
    QPainter &p = top();
    const auto mode = p.compositionMode();
    p.setCompositionMode(s.mode);
    if (s.sigma > 0) {
        // The mask routine blurs filled areas, so the stroke is first turned into its outline. The
        // winding rule keeps places where the outline crosses itself filled.
        QPainterPathStroker stroker(penOf(s));
        QPainterPath outline = stroker.createStroke(path);
        outline.setFillRule(Qt::WindingFill);
        fillBlurredLocal(p, outline, brushColour(s.brush), s.sigma);
    } else {
        p.strokePath(path, penOf(s));
    }
    p.setCompositionMode(mode);
}

void PainterCanvas::strokeUnderFill(const QPainterPath &path, const Stroke &s) {
    QPainter &p = top();
    // The tests run from left to right, so paintGrownFill is tried only for a sharp, solid,
    // round-joined, normally blended stroke. If it returns false, the ordinary stroke is drawn
    // instead.
    const bool grown = s.sigma <= 0 && s.join == Qt::RoundJoin && s.brush.style() == Qt::SolidPattern &&
                       s.mode == QPainter::CompositionMode_SourceOver && s.width > 0 &&
                       paintGrownFill(p, path, s.brush.color(), s.width);
    if (!grown)
        stroke(path, s);
}

void PainterCanvas::strokeRound(const QPainterPath &path, const Stroke &s) {
    // Works like strokeUnderFill, but asks for round caps as well and hands over the whole brush,
    // so gradients may take this route.
    const bool drawn = s.sigma <= 0 && s.cap == Qt::RoundCap && s.join == Qt::RoundJoin &&
                       s.mode == QPainter::CompositionMode_SourceOver && s.width > 0 &&
                       paintRoundStroke(top(), path, s.brush, s.width);
    if (!drawn)
        stroke(path, s);
}

// The opacity is kept for endGroup, so the group fades as one picture. Two opaque shapes
// overlapping in a group at 0.5 show 0.5 in the overlap, where fading each alone would give 0.75.
void PainterCanvas::beginGroup(double opacity) {
    QPainter &under = top();
    QPaintDevice *device = under.device();
    Layer layer;
    layer.opacity = opacity;
    layer.image = QImage(device->width(), device->height(), QImage::Format_ARGB32_Premultiplied);
    layer.image.setDevicePixelRatio(device->devicePixelRatioF());
    // A new QImage holds undefined pixels, so it must be cleared before anything is painted on it.
    layer.image.fill(Qt::transparent);
    layer.painter = std::make_unique<QPainter>(&layer.image);
    layer.painter->setRenderHints(under.renderHints());
    if (under.hasClipping()) {
        // The clip is carried over while the layer's transform is still the identity, with the
        // path already mapped. Setting the world transform first would map it twice.
        layer.painter->setClipPath(under.clipPath() * under.worldTransform());
    }
    layer.painter->setWorldTransform(under.worldTransform());
    _layers.push_back(std::move(layer));
}

void PainterCanvas::endGroup() {
    if (_layers.empty())
        return;
    // Taken off the stack first, so that top() below returns the painter underneath and not the
    // layer being closed.
    Layer layer = std::move(_layers.back());
    _layers.pop_back();
    layer.painter->end();
    QPainter &under = top();
    under.save();
    // The layer's pixels already sit at their final places and were clipped while being drawn.
    // Transforming them again would move them, and clipping again would thin the soft edges.
    under.resetTransform();
    under.setClipping(false);
    under.setOpacity(under.opacity() * layer.opacity);
    under.drawImage(QPointF(0, 0), layer.image);
    under.restore();
}

// --- RecordingCanvas ---

void RecordingCanvas::save() { _saved.push_back(_t); }

void RecordingCanvas::restore() {
    // An unmatched restore is ignored and the current transform stays.
    if (_saved.empty())
        return;
    _t = _saved.back();
    _saved.pop_back();
}

void RecordingCanvas::rotate(double radians) {
    QTransform r;
    r.rotateRadians(radians);
    // The new rotation goes on the left, so it acts on a point before the earlier transforms do,
    // the same order QPainter uses.
    _t = r * _t;
}

void RecordingCanvas::clip(const QPainterPath &path) {
    Op op{Op::ClipOp};
    op.path = _t.map(path);
    // The depth is the number of open saves, from which a reader of the list can tell which
    // restore ends the clip.
    op.depth = int(_saved.size());
    _ops.push_back(op);
}

void RecordingCanvas::fill(const QPainterPath &path, const Fill &f) {
    if (path.isEmpty())
        return;
    Op op{Op::FillOp};
    // Only the path goes through the transform. The brush and sigma are stored as given, so under
    // a scale of 2 a sigma of 3 is still recorded as 3.
    op.path = _t.map(path);
    op.brush = f.brush;
    op.sigma = f.sigma;
    op.depth = int(_saved.size());
    _ops.push_back(op);
}

void RecordingCanvas::stroke(const QPainterPath &path, const Stroke &s) {
    if (path.isEmpty() || s.width <= 0)
        return;
    Op op{Op::StrokeOp};
    op.path = _t.map(path);
    op.brush = s.brush;
    // Like sigma, the width stays in the caller's units while the path is mapped.
    op.width = s.width;
    op.sigma = s.sigma;
    op.cap = s.cap;
    op.join = s.join;
    op.depth = int(_saved.size());
    _ops.push_back(op);
}

// A group is stored as two markers around its operations, with the opacity on the opening one.
void RecordingCanvas::beginGroup(double opacity) {
    Op op{Op::GroupOp};
    op.opacity = opacity;
    _ops.push_back(op);
}

void RecordingCanvas::endGroup() { _ops.push_back(Op{Op::EndGroupOp}); }

// Counts fills and strokes; clips and group markers put no paint down themselves and are left out.
int RecordingCanvas::draws() const {
    return int(std::count_if(_ops.begin(), _ops.end(),
                             [](const Op &o) { return o.kind == Op::FillOp || o.kind == Op::StrokeOp; }));
}

std::vector<RecordingCanvas::Op> RecordingCanvas::drawOps() const {
    std::vector<Op> out;
    for (const Op &o : _ops)
        if (o.kind == Op::FillOp || o.kind == Op::StrokeOp)
            out.push_back(o);
    return out;
}

// --- helpers ---

double qtDegrees(double clockwiseRadians) { return -clockwiseRadians * 180 / std::numbers::pi; }

// Walks clockwise from the end of the top left corner. Negative radii count as zero, and a zero
// radius leaves a square corner.
QPainterPath roundRect(const QRectF &r, double tl, double tr, double br, double bl) {
    tl = std::max(tl, 0.0);
    tr = std::max(tr, 0.0);
    br = std::max(br, 0.0);
    bl = std::max(bl, 0.0);
    // Radii too big for an edge all shrink by one factor, so that the two
    // along each edge add up to its length at most.
    double f = 1;
    const auto fit = [&f](double edge, double a, double b) {
        // A 100 by 40 box with four radii of 30 needs 60 along its height, so the factor becomes
        // 40/60 and the radii become 20. Taking the minimum lets the tightest edge decide for all
        // four corners.
        if (a + b > edge)
            f = std::min(f, std::max(edge, 0.0) / (a + b));
    };
    fit(r.width(), tl, tr);
    fit(r.width(), bl, br);
    fit(r.height(), tl, bl);
    fit(r.height(), tr, br);
    tl *= f;
    tr *= f;
    br *= f;
    bl *= f;
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(r.left() + tl, r.top());
    p.lineTo(r.right() - tr, r.top());
    // Qt's arc angles grow counter-clockwise, so 90 with a sweep of -90 runs from the top of the
    // corner to its right side.
    if (tr > 0)
        p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

QPainterPath roundRect(const QRectF &r, double radius) { return roundRect(r, radius, radius, radius, radius); }

QPainterPath oval(const QRectF &r) {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addEllipse(r);
    return p;
}

QPainterPath circle(QPointF c, double radius) {
    return oval(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius));
}

QPainterPath polygon(std::initializer_list<QPointF> points) { return polygon(QList<QPointF>(points)); }

QPainterPath polygon(const QList<QPointF> &points) {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    // No points give an empty path, which the canvas fills and strokes skip.
    if (points.isEmpty())
        return p;
    p.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        p.lineTo(points[i]);
    p.closeSubpath();
    return p;
}

void addArc(QPainterPath &path, const QRectF &rect, double start, double sweep) {
    // Starts a new contour at the arc's first point, so no line joins it to what the path held
    // before. Angles are clockwise radians: start 0 and sweep π/2 run from three o'clock to six.
    path.arcMoveTo(rect, qtDegrees(start));
    path.arcTo(rect, qtDegrees(start), qtDegrees(sweep));
}

namespace {
QPainterPath winding(QPainterPath p) {
    p.setFillRule(Qt::WindingFill);
    return p;
}
} // namespace

// Both operands are read with the winding rule, so overlaps within one of them count as filled and
// not as holes.
QPainterPath unite(const QPainterPath &a, const QPainterPath &b) { return winding(winding(a).united(winding(b))); }
namespace {
// The clipper's contours never overlap, but a hole may run the same way as
// the contour around it, so only the even-odd rule would leave it empty.
// Every contour inside an odd number of others is turned the other way, so
// that the winding rule fills the same area.
QPainterPath windingSafe(const QPainterPath &oddEven) {
    std::vector<QPainterPath> parts;
    for (int i = 0; i < oddEven.elementCount(); ++i) {
        const QPainterPath::Element e = oddEven.elementAt(i);
        if (e.isMoveTo() || parts.empty()) {
            parts.emplace_back();
            parts.back().moveTo(e);
        } else if (e.isLineTo()) {
            parts.back().lineTo(e);
        } else if (e.isCurveTo() && i + 2 < oddEven.elementCount()) {
            // A cubic takes three elements: this one holds the first control point and the next
            // two the second control point and the end. The index therefore skips two.
            parts.back().cubicTo(e, oddEven.elementAt(i + 1), oddEven.elementAt(i + 2));
            i += 2;
        }
    }
    // The sign tells the direction of travel. With y pointing down, the square (0,0), (1,0),
    // (1,1), (0,1) gives +1 and runs clockwise on screen; the modulo joins the last point to the
    // first.
    auto area = [](const QPolygonF &poly) {
        double a = 0;
        for (qsizetype i = 0; i < poly.size(); ++i) {
            const QPointF p = poly[i], q = poly[(i + 1) % poly.size()];
            a += p.x() * q.y() - q.x() * p.y();
        }
        return a / 2;
    };
    std::vector<QPolygonF> polys;
    for (const QPainterPath &part : parts)
        polys.push_back(part.toFillPolygon());
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (polys[i].isEmpty())
            continue;
        int depth = 0;
        // Since the contours do not overlap, one point of a contour is enough to tell whether the
        // whole of it lies inside another.
        for (size_t j = 0; j < parts.size(); ++j)
            if (j != i && polys[j].containsPoint(polys[i].first(), Qt::OddEvenFill))
                ++depth;
        const bool positive = area(polys[i]) > 0;
        // Even depths end up positive and odd ones negative. In a ring the outer contour counts +1
        // and the hole -1, so the hole sums to 0 and stays empty; an island inside it brings the
        // sum back to 1.
        out.addPath(positive == (depth % 2 == 0) ? parts[i] : parts[i].toReversed());
    }
    return out;
}
} // namespace

// Cutting a shape out of the middle of another leaves a hole, so the result has its contours
// turned before the winding rule is applied.
QPainterPath subtract(const QPainterPath &a, const QPainterPath &b) {
    return windingSafe(winding(a).subtracted(winding(b)));
}
QPainterPath intersect(const QPainterPath &a, const QPainterPath &b) {
    return winding(winding(a).intersected(winding(b)));
}

QGradientStops evenStops(const QList<QColor> &colors) {
    QGradientStops stops;
    if (colors.isEmpty())
        return stops;
    // One colour would divide by zero in the spacing below, so it becomes two equal stops. Three
    // colours land at 0, 0.5 and 1.
    if (colors.size() == 1)
        return {{0, colors[0]}, {1, colors[0]}};
    for (qsizetype i = 0; i < colors.size(); ++i)
        stops.append({double(i) / double(colors.size() - 1), colors[i]});
    return stops;
}

QBrush linear(QPointF from, QPointF to, const QList<QColor> &colors) { return linear(from, to, evenStops(colors)); }

QBrush linear(QPointF from, QPointF to, const QGradientStops &stops) {
    QLinearGradient g(from, to);
    g.setStops(stops);
    g.setSpread(QGradient::PadSpread);
    return QBrush(g);
}

QBrush radial(QPointF centre, double radius, const QList<QColor> &colors) {
    return radial(centre, radius, evenStops(colors));
}

QBrush radial(QPointF centre, double radius, const QGradientStops &stops) {
    // The small floor keeps the gradient's radius above zero when a shape shrinks to nothing.
    QRadialGradient g(centre, std::max(radius, 1e-6));
    g.setStops(stops);
    return QBrush(g);
}

QBrush sweep(QPointF centre, double startRadians, const QGradientStops &stops) {
    // Clockwise position t sits at Qt's counter-clockwise position 1 - t.
    QConicalGradient g(centre, qtDegrees(startRadians));
    QGradientStops mirrored;
    // Read backwards so the mirrored positions still rise, as Qt needs: stops at 0, 0.25 and 1
    // become 0, 0.75 and 1, with their colours in reverse order.
    for (auto it = stops.crbegin(); it != stops.crend(); ++it)
        mirrored.append({1 - it->first, it->second});
    g.setStops(mirrored);
    return QBrush(g);
}

QBrush sweep(QPointF centre, double startRadians, const QList<QColor> &colors) {
    return sweep(centre, startRadians, evenStops(colors));
}

// Replaces the colour's own alpha and does not multiply by it; values outside 0 to 1 are clamped.
QColor at(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// fromRgba keeps the top byte as alpha, whereas building a QColor straight from the number would
// make it opaque.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

// Mixes the plain channels, alpha included, and rounds: 10 and 20 at t = 0.25 give 12.5, hence 13.
// Callers keep t within 0 to 1, since it is not clamped here.
QColor mix(const QColor &a, const QColor &b, double t) {
    auto ch = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

// Returns open polylines meant for stroking, and the pattern starts afresh on each contour. With
// dash 3 and gap 2, a contour 12 long gets 0 to 3, 5 to 8 and a last piece cut to 10 to 12.
QPainterPath dashed(const QPainterPath &path, double dash, double gap) {
    QPainterPath out;
    // A dash above zero also keeps the step above zero, without which the loop below would not
    // advance.
    if (path.isEmpty() || dash <= 0)
        return out;
    const double step = dash + std::max(gap, 0.0);
    for (const QPolygonF &poly : path.toSubpathPolygons()) {
        if (poly.size() < 2)
            continue;
        // Lengths along the contour at each point.
        std::vector<double> at(size_t(poly.size()), 0.0);
        for (qsizetype i = 1; i < poly.size(); ++i)
            at[size_t(i)] = at[size_t(i - 1)] + QLineF(poly[i - 1], poly[i]).length();
        const double length = at.back();
        // Finds the point at distance d by moving seg forward, never back, so successive calls
        // sharing a seg need rising distances. Repeated points give a span of 0 and use the
        // segment's start.
        auto pointAt = [&](double d, size_t &seg) {
            while (seg + 2 < at.size() && at[seg + 1] < d)
                ++seg;
            const double span = at[seg + 1] - at[seg];
            const double f = span > 0 ? (d - at[seg]) / span : 0;
            return poly[qsizetype(seg)] + (poly[qsizetype(seg + 1)] - poly[qsizetype(seg)]) * f;
        };
        size_t seg = 0;
        for (double p = 0; p < length; p += step) {
            const double end = std::min(p + dash, length);
            out.moveTo(pointAt(p, seg));
            // A copy walks on to the dash's end while seg stays at its start. The corners passed
            // on the way are added so that the dash bends with the contour.
            size_t s = seg;
            while (s + 1 < at.size() && at[s + 1] < end) {
                out.lineTo(poly[qsizetype(s + 1)]);
                ++s;
            }
            out.lineTo(pointAt(end, s));
        }
    }
    return out;
}

} // namespace quorvel::plates

namespace quorvel::plates {

// The centre is the control point of all four curves, which pulls the sides inward. For r = 8 the
// middle of the first side lies 2 right of and 2 above the centre.
QPainterPath sparklePath(QPointF c, double r) {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(c.x(), c.y() - r);
    p.quadTo(c, QPointF(c.x() + r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() + r));
    p.quadTo(c, QPointF(c.x() - r, c.y()));
    p.quadTo(c, QPointF(c.x(), c.y() - r));
    p.closeSubpath();
    return p;
}

// Two mirrored curves run from the tip at y + s to the notch at y - 0.4 s and back. The control
// points reach 1.4 s sideways, but the outline itself stays within 0.9 s of the middle.
QPainterPath heartPath(QPointF c, double s) {
    const double x = c.x(), y = c.y();
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.moveTo(x, y + s);
    p.cubicTo(x - 1.4 * s, y, x - 0.9 * s, y - 1.1 * s, x, y - 0.4 * s);
    p.cubicTo(x + 0.9 * s, y - 1.1 * s, x + 1.4 * s, y, x, y + s);
    p.closeSubpath();
    return p;
}

} // namespace quorvel::plates
