#pragma once

// The drawing surface of plates, frames and motifs. Painters draw through
// `Canvas`, so the same code paints a widget, an image, or a recording that
// tests read (paths, blur sigmas, draw order).
//
// Geometry conventions of the painters: y grows downward, angles are
// clockwise radians from three o'clock, fills use the nonzero (winding)
// rule, every stroke names its cap and join.

#include <QBrush>
#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel::plates {

class FxCache;

// A fill: a brush, optionally under a Gaussian blur (sigma in logical pixels).
struct Fill {
    QBrush brush;
    double sigma = 0;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
};

// A stroke. Butt caps and mitre joins unless a painter names round ones.
struct Stroke {
    QBrush brush;
    double width = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    double sigma = 0;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
};

// The mitre limit of every stroke, as the ratio of a mitre's length to the
// stroke width. Qt measures the limit from the join point, in pen widths,
// which is half that ratio.
inline constexpr double kMitreLimit = 4;
QPen penOf(const Stroke &s);

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double dx, double dy) = 0;
    virtual void scale(double sx, double sy) = 0;
    // Turns by radians clockwise on screen.
    virtual void rotate(double radians) = 0;
    virtual void clip(const QPainterPath &path) = 0;
    void clip(const QRectF &rect);

    virtual void fill(const QPainterPath &path, const Fill &fill) = 0;
    virtual void stroke(const QPainterPath &path, const Stroke &stroke) = 0;
    // A stroke of closed contours whose inside the caller fills over next
    // with an opaque paint: only its outer half will show, so a canvas may
    // draw the shape grown by half the width instead.
    virtual void strokeUnderFill(const QPainterPath &path, const Stroke &s) { stroke(path, s); }
    // A round-capped, round-joined stroke of a polyline of many short
    // segments (a scroll): a canvas may draw it from each pixel's distance.
    virtual void strokeRound(const QPainterPath &path, const Stroke &s) { stroke(path, s); }
    void fill(const QPainterPath &path, const QColor &color, double sigma = 0);
    void fillRect(const QRectF &rect, const QBrush &brush);

    // Everything drawn until endGroup is composed at once at the given
    // opacity, so overlapping parts do not show through one another.
    virtual void beginGroup(double opacity) = 0;
    virtual void endGroup() = 0;

    // Draws what `draw` draws within `bounds` (it must draw nothing
    // outside). A canvas with a layer cache may keep it as a picture that
    // every row drawing the same part (`key`, everything it depends on) at
    // the same `step` of its motion shares; the others draw it directly.
    virtual void sharedPart(const QString &key, const QString &step, const QRectF &bounds,
                            const std::function<void(Canvas &)> &draw) {
        Q_UNUSED(key);
        Q_UNUSED(step);
        Q_UNUSED(bounds);
        draw(*this);
    }

    virtual double pixelRatio() const = 0;
};

// Paints on a QPainter (a widget, an image); blurs through the view kit's
// blur masks, groups through an offscreen QImage.
class PainterCanvas : public Canvas {
public:
    // pixelRatio: device pixels per logical pixel of the painter's target.
    explicit PainterCanvas(QPainter &painter, double pixelRatio = 1);
    ~PainterCanvas() override;

    void save() override;
    void restore() override;
    void translate(double dx, double dy) override;
    void scale(double sx, double sy) override;
    void rotate(double radians) override;
    void clip(const QPainterPath &path) override;
    using Canvas::clip;
    void fill(const QPainterPath &path, const Fill &fill) override;
    void stroke(const QPainterPath &path, const Stroke &stroke) override;
    // Round-joined solid strokes are drawn as the grown shape.
    void strokeUnderFill(const QPainterPath &path, const Stroke &s) override;
    void strokeRound(const QPainterPath &path, const Stroke &s) override;
    using Canvas::fill;
    void beginGroup(double opacity) override;
    void endGroup() override;
    // Through `parts` when set: only where the picture lands on whole
    // device pixels as the drawing would (scale and offset alone, no clip,
    // group or blending mode in force), so the pixels stay the same.
    void sharedPart(const QString &key, const QString &step, const QRectF &bounds,
                    const std::function<void(Canvas &)> &draw) override;
    void setParts(FxCache *parts) { _parts = parts; }
    double pixelRatio() const override { return _ratio; }

private:
    struct Layer {
        QImage image;
        std::unique_ptr<QPainter> painter;
        double opacity = 1;
    };
    QPainter &top();
    QPainter &_base;
    double _ratio;
    std::vector<Layer> _layers;
    FxCache *_parts = nullptr;
};

// Passes on only the draws of the parts let through, so one painting can be
// split into layers: every part still runs (and draws its scatter) in the
// same order. Saves, transforms and clips always pass, so each part sees
// the state it would have had.
class GateCanvas : public Canvas {
public:
    explicit GateCanvas(Canvas &to) : _to(to) {}
    void setOpen(bool open) { _open = open; }
    bool open() const { return _open; }

    void save() override { _to.save(); }
    void restore() override { _to.restore(); }
    void translate(double dx, double dy) override { _to.translate(dx, dy); }
    void scale(double sx, double sy) override { _to.scale(sx, sy); }
    void rotate(double radians) override { _to.rotate(radians); }
    void clip(const QPainterPath &path) override { _to.clip(path); }
    using Canvas::clip;
    void fill(const QPainterPath &path, const Fill &fill) override;
    void stroke(const QPainterPath &path, const Stroke &stroke) override;
    void strokeUnderFill(const QPainterPath &path, const Stroke &s) override {
        if (_open)
            _to.strokeUnderFill(path, s);
    }
    void strokeRound(const QPainterPath &path, const Stroke &s) override {
        if (_open)
            _to.strokeRound(path, s);
    }
    using Canvas::fill;
    void beginGroup(double opacity) override;
    void endGroup() override;
    void sharedPart(const QString &key, const QString &step, const QRectF &bounds,
                    const std::function<void(Canvas &)> &draw) override {
        if (_open)
            _to.sharedPart(key, step, bounds, draw);
    }
    double pixelRatio() const override { return _to.pixelRatio(); }

private:
    Canvas &_to;
    bool _open = true;
    std::vector<bool> _groups; // whether each open group was passed on
};

// Keeps every draw for tests: the path in canvas coordinates (after the
// transform in force), the brush, width, sigma and clip depth, in order.
class RecordingCanvas : public Canvas {
public:
    struct Op {
        enum Kind { FillOp, StrokeOp, ClipOp, GroupOp, EndGroupOp } kind;
        QPainterPath path = {};
        QBrush brush = {};
        double width = 0;
        double sigma = 0;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
        double opacity = 1;
        int depth = 0; // saves in force
    };

    explicit RecordingCanvas(double pixelRatio = 1) : _ratio(pixelRatio) {}
    void save() override;
    void restore() override;
    void translate(double dx, double dy) override { _t = QTransform::fromTranslate(dx, dy) * _t; }
    void scale(double sx, double sy) override { _t = QTransform::fromScale(sx, sy) * _t; }
    void rotate(double radians) override;
    void clip(const QPainterPath &path) override;
    using Canvas::clip;
    void fill(const QPainterPath &path, const Fill &fill) override;
    void stroke(const QPainterPath &path, const Stroke &stroke) override;
    using Canvas::fill;
    void beginGroup(double opacity) override;
    void endGroup() override;
    double pixelRatio() const override { return _ratio; }

    const std::vector<Op> &ops() const { return _ops; }
    // Fills and strokes only.
    int draws() const;
    std::vector<Op> drawOps() const;
    void clear() { _ops.clear(); }

private:
    double _ratio;
    QTransform _t;
    std::vector<QTransform> _saved;
    std::vector<Op> _ops;
};

// Path and paint helpers shared by the painters.

// Qt's degrees (counter-clockwise) of a clockwise angle in radians.
double qtDegrees(double clockwiseRadians);
// A rounded rectangle with its own radius at each corner (top-left,
// top-right, bottom-right, bottom-left); radii are clamped to half a side.
QPainterPath roundRect(const QRectF &r, double tl, double tr, double br, double bl);
QPainterPath roundRect(const QRectF &r, double radius);
QPainterPath oval(const QRectF &r);
QPainterPath circle(QPointF c, double radius);
// A closed polygon through the points.
QPainterPath polygon(std::initializer_list<QPointF> points);
QPainterPath polygon(const QList<QPointF> &points);
// An arc of an ellipse in rect from a clockwise start over a clockwise sweep
// (radians), appended as a new open contour.
void addArc(QPainterPath &path, const QRectF &rect, double start, double sweep);
// Winding fill of the result, whatever the operands had; a difference's
// holes stay empty under it.
QPainterPath unite(const QPainterPath &a, const QPainterPath &b);
QPainterPath subtract(const QPainterPath &a, const QPainterPath &b);
QPainterPath intersect(const QPainterPath &a, const QPainterPath &b);

// Gradients. Stops are evenly spaced over the list; a list of one colour
// counts twice; the ends hold.
QGradientStops evenStops(const QList<QColor> &colors);
QBrush linear(QPointF from, QPointF to, const QList<QColor> &colors);
QBrush linear(QPointF from, QPointF to, const QGradientStops &stops);
QBrush radial(QPointF centre, double radius, const QList<QColor> &colors);
QBrush radial(QPointF centre, double radius, const QGradientStops &stops);
// A sweep that starts at a clockwise angle (radians) and runs clockwise a
// full turn through the stops, mirrored onto Qt's counter-clockwise conical
// gradient.
QBrush sweep(QPointF centre, double startRadians, const QGradientStops &stops);
QBrush sweep(QPointF centre, double startRadians, const QList<QColor> &colors);

// A colour with its alpha replaced (not multiplied).
QColor at(QColor c, double alpha);
QColor argb(quint32 v);
// Linear blend of all four channels; t 0 gives a.
QColor mix(const QColor &a, const QColor &b, double t);

// The dashes of a path: each contour measured on its own, without closing
// open ones; from 0 in steps of dash + gap, the piece [p, min(p + dash, L)]
// becomes a contour of its own.
QPainterPath dashed(const QPainterPath &path, double dash, double gap);

} // namespace quorvel::plates

namespace quorvel::plates {

// A four-pointed star with concave sides, r from the centre to each point.
QPainterPath sparklePath(QPointF centre, double r);
// A heart with its tip down, s below the centre.
QPainterPath heartPath(QPointF centre, double s);

} // namespace quorvel::plates
