/*
 * Draws the recording timeline from one LanesPicture value and turns mouse input on it into drag
 * and tap callbacks. paintLanes works from back to front: grounds and dividers, ruler, lanes with
 * their waveforms, then markers and the playhead, so later parts cover earlier ones. Times become
 * x positions through LanesPicture::x, which keeps ruler, waveforms and marks aligned at every
 * scroll and zoom. The widget holds the picture but never scrolls it: a drag only reports its
 * distance, and the view moves once the owner hands in a new picture through setPicture.
 */
#include "quorvel_screens/recordings/console_lanes.h"

#include "quorvel_screens/recordings/console_model.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings::console {

namespace {

// Height of the name band at the top of a clip; paintLane also centres the waveform in what this
// leaves free.
constexpr double kBand = 13;

// Replaces the colour's alpha instead of multiplying it, so a translucent colour loses its own.
QColor at(QColor c, double opacity) {
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

void paintRuler(QPainter &p, double w, const LanesPicture &pic) {
    const double r = pic.ruler;
    p.fillRect(QRectF(0, 0, w, r), Palette::bar());
    const int every = labelEvery(pic.pxPerSec);
    const int tick = tickEvery(pic.pxPerSec);
    p.setFont(pic.labelFont);
    const QFontMetricsF fm(pic.labelFont);
    // One second beyond the right edge, so a tick just outside is still considered; the x test
    // below drops the rest.
    const double end = pic.start + w / pic.pxPerSec + 1;
    // Begins at a multiple of tick, not at the left edge, so ticks stay on round times while
    // scrolling: start 7.3 with tick 5 begins at 5, which the x test then skips.
    for (qint64 t = qint64(std::floor(pic.start / tick)) * tick; double(t) <= end; t += tick) {
        const double x = pic.x(double(t));
        if (x < -1 || x > w + 1)
            continue;
        const bool labelled = t % every == 0;
        const double high = labelled ? 9 : 4;
        p.fillRect(QRectF(x, r - high, 1, high), Palette::tick());
        if (labelled) {
            p.setPen(Palette::secondary());
            // drawText takes the baseline, so the ascent is added to a text box centred in the
            // space above the 9 px label ticks.
            const double y = (r - 9 - fm.height()) / 2 + 1 + fm.ascent();
            p.drawText(QPointF(x + 3, y), minuteSeconds(t));
        }
    }
    p.fillRect(QRectF(0, r - 1, w, 1), Palette::rule());
}

// The peak of the steps under pixel column c (0 when there is none).
double columnLevel(qint64 c, const std::vector<double> &levels, const LanesPicture &pic) {
    const qint64 n = qint64(levels.size());
    // Ten steps make a second. Rounding outwards takes in steps only partly under the column: at 4
    // px a second from start 0, column 3 spans steps 7.5 to 10 and reads 7, 8 and 9. Both ends are
    // held inside the list, so columns beyond it give 0.
    const qint64 a = std::max<qint64>(0, qint64(std::floor((double(c) / pic.pxPerSec + pic.start) * 10)));
    const qint64 b = std::min<qint64>(n, qint64(std::ceil((double(c + 1) / pic.pxPerSec + pic.start) * 10)));
    double level = 0;
    for (qint64 i = a; i < b; ++i)
        level = std::max(level, levels[size_t(i)]);
    return level;
}

// One bar a pixel column, written straight into a picture of the lane's
// band and drawn at once: thousands of one-pixel rectangles cost the
// painter a span for every row of every bar.
void paintColumns(QPainter &p, qint64 from, qint64 to, double y0, double most, const std::vector<double> &levels,
                  const LanesPicture &pic, const QColor &colour) {
    // The square root lifts quiet passages: level 0.25 gets half the full height. Silence keeps a
    // thin line through the 0.75 minimum. paintWave has the same formula; change both together, or
    // bars change height when the zoom switches between the two ways of drawing.
    auto half = [most](double level) { return std::max(0.75, std::sqrt(std::clamp(level, 0.0, 1.0)) * most); };
    const double scale = p.deviceTransform().m11();
    // Rounded outwards with a spare pixel on each side, so the tallest bar still fits in the image
    // when y0 is fractional.
    const double top = std::floor(y0 - std::max(most, 0.75) - 1);
    const double high = std::ceil(2 * std::max(most, 0.75) + 2);
    const int wide = int(std::ceil(double(to - from) * scale)), tall = int(std::ceil(high * scale));
    if (wide <= 0 || tall <= 0)
        return;
    QImage band(wide, tall, QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    // The image format stores premultiplied pixels, and the loop below writes them raw, so the
    // colour has to be converted first.
    const QRgb ink = qPremultiply(colour.rgba());
    uchar *bits = band.bits(); // once: each scanLine() call checks for sharing
    const qsizetype stride = band.bytesPerLine();
    auto row = [&](double y) { return std::clamp(int(std::lround((y - top) * scale)), 0, tall); };
    for (qint64 c = from; c < to; ++c) {
        const double h = half(columnLevel(c, levels, pic));
        // Takes at least one device row, however the rounding falls; the loop's own limit keeps
        // that row inside the image.
        const int y1 = row(y0 - h), y2 = std::max(y1 + 1, row(y0 + h));
        // A column's right edge is computed just like the next one's left edge, so fractional
        // scales leave neither gap nor overlap: at scale 1.5 column 0 fills pixels 0 and 1, column
        // 1 fills pixel 2.
        const int xa = int(std::lround(double(c - from) * scale)), xb = std::min(wide, int(std::lround(double(c + 1 - from) * scale)));
        for (int y = y1; y < std::min(y2, tall); ++y) {
            auto *line = reinterpret_cast<QRgb *>(bits + stride * y);
            for (int x = xa; x < xb; ++x)
                line[x] = ink;
        }
    }
    // Lets the image, built in device pixels, be placed in logical units without being resampled.
    band.setDevicePixelRatio(scale);
    p.drawImage(QPointF(double(from), top), band);
}

// Bars of one lane's waveform around y0, each of half-height at least 0.75.
void paintWave(QPainter &p, double w, double x0, double x1, double y0, double most, const std::vector<double> &levels,
               const LanesPicture &pic, const QColor &colour) {
    const qint64 n = qint64(levels.size());
    auto half = [most](double level) { return std::max(0.75, std::sqrt(std::clamp(level, 0.0, 1.0)) * most); };
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QTransform &t = p.deviceTransform();
    // paintColumns uses a single scale for both axes and fills upright pixels, so it needs a
    // painter without rotation, shear, mirroring or uneven scaling.
    const bool plain = t.type() <= QTransform::TxScale && t.m11() == t.m22() && t.m11() > 0;
    // pxPerSec / 10 is the width of one step. Under 2 px, that is below 20 px a second, steps
    // merge into pixel columns; at 24 each step has its own 2.4 px slot, with a 1.4 px bar and a 1
    // px gap.
    if (pic.pxPerSec / 10 < 2 && plain) {
        paintColumns(p, std::max<qint64>(0, qint64(std::floor(x0))), qint64(std::ceil(std::min(w, x1))), y0, most, levels, pic,
                     colour);
    } else {
        // Plain rectangles in one call: a path of thousands of bars fills slowly.
        QVector<QRectF> bars;
        if (pic.pxPerSec / 10 >= 2) {
            const qint64 from = std::max<qint64>(0, qint64(std::floor(pic.start * 10)));
            const qint64 to = std::min<qint64>(n, qint64(std::ceil((w / pic.pxPerSec + pic.start) * 10)) + 1);
            const double width = pic.pxPerSec / 10 - 1;
            for (qint64 k = from; k < to; ++k) {
                const double h = half(levels[size_t(k)]);
                bars.append(QRectF((double(k) / 10 - pic.start) * pic.pxPerSec + 0.5, y0 - h, width, 2 * h));
            }
        } else {
            // Reached for narrow steps under a transform paintColumns can't handle: the same
            // columns, drawn as rectangles the painter can transform.
            const qint64 from = std::max<qint64>(0, qint64(std::floor(x0)));
            const qint64 to = qint64(std::ceil(std::min(w, x1)));
            for (qint64 c = from; c < to; ++c) {
                const double h = half(columnLevel(c, levels, pic));
                bars.append(QRectF(double(c), y0 - h, 1, 2 * h));
            }
        }
        p.setBrush(colour);
        p.drawRects(bars);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
}

void paintLane(QPainter &p, double w, int j, const LaneEntry &lane, const LanesPicture &pic) {
    if (!lane.levels || lane.levels->empty())
        return;
    const double top = j * pic.lane + pic.ruler;
    // The clip's ends go at most 4 px outside the window, as much as the corner radius, so a clip
    // that runs on past an edge shows no rounded corner there.
    const double x0 = std::max(-4.0, pic.x(0));
    const double x1 = std::min(w + 4, pic.x(double(lane.levels->size()) / 10));
    if (x1 <= x0)
        return;
    const double strength = lane.out ? 0.4 : 1;
    const QRectF clip(x0, top + 3, x1 - x0, pic.lane - 7);
    QPainterPath rounded;
    rounded.addRoundedRect(clip, 4, 4);
    p.fillPath(rounded, at(lane.colour, 0.22 * strength));
    p.setPen(QPen(at(lane.colour, 0.6 * strength), 1));
    p.drawPath(rounded);
    p.save();
    // Intersecting keeps the window clip set by paintLanes; replacing it would let the band paint
    // outside.
    p.setClipPath(rounded, Qt::IntersectClip);
    p.fillRect(QRectF(x0, top + 3, x1 - x0, kBand), at(lane.colour, 0.45 * strength));
    p.setFont(pic.nameFont);
    p.setPen(Palette::primary());
    const QFontMetricsF fm(pic.nameFont);
    const double room = std::max(0.0, x1 - x0 - 8);
    const QString name = fm.elidedText(lane.name, Qt::ElideRight, room);
    // Held at the window's left edge while the clip's beginning is scrolled away, so the name
    // stays readable.
    p.drawText(QPointF(std::max(x0, 0.0) + 4, top + 3 + (kBand - fm.height()) / 2 + fm.ascent()), name);
    p.restore();
    // The bars lie inside the clip's straight part; a rounded clip would cost
    // every one of them a mask.
    const double k = (pic.lane - 20) / 2;
    p.save();
    p.setClipRect(QRectF(x0, top + 3, x1 - x0, pic.lane - 7), Qt::IntersectClip);
    // The clip is lane - 7 high and the band takes 13, which leaves lane - 20 with k as its half.
    // For a 40 px lane k is 10 and bars reach at most 8 px from the centre line, leaving 2 px free
    // at either side.
    paintWave(p, w, x0, x1, top + 3 + kBand + k, k - 2, *lane.levels, pic, at(lane.colour, strength));
    p.restore();
}

void paintMarks(QPainter &p, double w, double h, const LanesPicture &pic) {
    // The lanes leave a pen set, which would otherwise outline the polygons below.
    p.setPen(Qt::NoPen);
    for (double t : pic.markers) {
        const double x = pic.x(t);
        // The flag reaches 8 px to the right of its time, so a marker just left of the window can
        // still show.
        if (x < -8 || x > w + 8)
            continue;
        p.fillRect(QRectF(x - 0.5, 0, 1, h), at(Palette::yellow(), 0.55));
        p.setBrush(Palette::yellow());
        p.drawPolygon(QPolygonF({QPointF(x, 2), QPointF(x + 8, 5.5), QPointF(x, 9)}));
    }
    const double x = pic.x(pic.playhead);
    if (x < -2 || x > w + 2)
        return;
    p.fillRect(QRectF(x - 0.75, 0, 1.5, h), Palette::red());
    p.setBrush(Palette::red());
    const double r = pic.ruler;
    p.drawPolygon(QPolygonF({QPointF(x - 6, 0), QPointF(x + 6, 0), QPointF(x + 6, r - 10), QPointF(x, r - 4),
                             QPointF(x - 6, r - 10)}));
}

} // namespace

void paintLanes(QPainter &p, QSizeF size, const LanesPicture &pic) {
    const double w = size.width(), h = size.height();
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), size));
    // Off for the grounds and ruler, so one-pixel lines stay crisp; turned on below for the
    // rounded clips and the flags.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, pic.ruler, w, h - pic.ruler), Palette::lanes());
    for (size_t k = 1; k <= pic.lanes.size(); ++k)
        p.fillRect(QRectF(0, double(k) * pic.lane + pic.ruler - 1, w, 1), Palette::rule());
    paintRuler(p, w, pic);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (size_t j = 0; j < pic.lanes.size(); ++j)
        paintLane(p, w, int(j), pic.lanes[j], pic);
    paintMarks(p, w, h, pic);
    p.restore();
}

RecordingLanes::RecordingLanes(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recording-lanes"));
    // Tells Qt not to clear the background first, so paintLanes has to cover the whole widget; the
    // lane ground and the ruler bar do that together.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void RecordingLanes::setPicture(LanesPicture picture) {
    _picture = std::move(picture);
    update();
}

void RecordingLanes::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintLanes(p, QSizeF(size()), _picture);
}

void RecordingLanes::mousePressEvent(QMouseEvent *e) {
    _pressX = _lastX = e->position().x();
    _dragging = false;
}

void RecordingLanes::mouseMoveEvent(QMouseEvent *e) {
    if (!_lastX)
        return;
    const double x = e->position().x();
    // Under 4 px from the press it may still be a tap. _lastX isn't advanced meanwhile, so nothing
    // is lost: a press at 100 with moves to 102 and 105 reports one drag of 5.
    if (!_dragging && std::abs(x - *_pressX) < 4)
        return;
    _dragging = true;
    const double dx = x - *_lastX;
    _lastX = x;
    if (onDrag)
        onDrag(dx);
}

void RecordingLanes::mouseReleaseEvent(QMouseEvent *e) {
    // A press that became a drag never counts as a tap, even when it ends where it began.
    if (_pressX && !_dragging && onTap)
        onTap(e->position().x());
    _pressX.reset();
    _lastX.reset();
    _dragging = false;
}

} // namespace quorvel::recordings::console
