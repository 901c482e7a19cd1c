/*
 * Plays a row's disappearance: a snapshot of it shrinks and fades under a burst of puffs, then the
 * space it took closes. One animation value t drives everything; PoofFrame::at and PuffCloud::at
 * turn it into numbers, heightForWidth gives the surrounding layout the closing height and
 * paintEvent draws the picture. setGone starts the run, or a deferred call does so for a row made
 * already gone. In retro mode there is no run: the height drops to zero at once and the done
 * callback follows through the frame scheduler.
 */
#include "quorvel_screens/conversation/pieces/poof.h"

#include "stelvane_view/animation.h"
#include "stelvane_view/frame_scheduler.h"

#include <QEasingCurve>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::conversation {

namespace {

// The start at (0, 0) is implied and the end fixed at (1, 1), so the arguments are the two control
// points in between.
QEasingCurve poofBezier(double x1, double y1, double x2, double y2) {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

double poofEaseIn(double t) {
    static const QEasingCurve c = poofBezier(0.42, 0, 1, 1);
    return t <= 0 ? 0 : t >= 1 ? 1 : c.valueForProgress(t);
}
// Both ends are returned exactly rather than read off the spline; PuffCloud::at compares the
// result with 0 and 1 to know when the cloud is over.
double poofEaseOut(double t) {
    static const QEasingCurve c = poofBezier(0, 0, 0.58, 1);
    return t <= 0 ? 0 : t >= 1 ? 1 : c.valueForProgress(t);
}
double poofEaseInOut(double t) {
    static const QEasingCurve c = poofBezier(0.42, 0, 0.58, 1);
    return t <= 0 ? 0 : t >= 1 ? 1 : c.valueForProgress(t);
}

} // namespace

// Shrinking and fading fill the first half and the height closes from 0.55 on, so the two do not
// overlap. At t = 0.5 the scale is 0.65 and the opacity 0 with the full height still taken; at t =
// 1 the height is 0.
PoofFrame PoofFrame::at(double t) {
    const double s = poofEaseIn(std::min(t / 0.5, 1.0));
    const double k = poofEaseInOut(std::clamp((t - 0.55) / 0.45, 0.0, 1.0));
    return {1 - 0.35 * s, 1 - s, 1 - k};
}

PuffCloud PuffCloud::at(double t, double w, double h, PoofSide side) {
    PuffCloud cloud;
    // The puffs take three quarters of the run: from t = 0.75 on p is 1 and the cloud comes back
    // empty.
    const double p = poofEaseOut(std::min(t / 0.75, 1.0));
    if (p <= 0 || p >= 1)
        return cloud;
    // The centre lies b + 12 in from the chosen side: a width of 400 gives b = 110 and, on the
    // right, x = 278.
    const double b = std::min(0.5 * w, 110.0);
    const QPointF centre = side == PoofSide::right  ? QPointF(w - b - 12, h / 2)
                           : side == PoofSide::left ? QPointF(12 + b, h / 2)
                                                    : QPointF(w / 2, h / 2);
    cloud.opacity = (1 - p * p) * 0.95;
    for (int i = 0; i < 14; ++i) {
        // Angle and reach are uneven but depend on the index alone, so every frame shows the same
        // puffs, only further out. For i = 3, 111 % 10 is 1 and the reach is 0.595 of p.
        const double angle = double(i) / 14 * 2 * std::numbers::pi + (i % 2 == 0 ? 0.18 : -0.12);
        const double reach = ((37 * i % 10) * 0.045 + 0.55) * p;
        const QPointF at = centre + QPointF(std::cos(angle) * (24 + b), std::sin(angle) * (0.5 * h + 22)) * reach;
        cloud.puffs.append({at, ((i % 4) * 2.5 + 6) * (1 - 0.6 * p)});
    }
    // The flash grows as it fades and ends at p = 0.625, before the puffs do.
    const double v = std::clamp(1 - 1.6 * p, 0.0, 1.0);
    if (v > 0) {
        const QSizeF size(b * p + 20, 0.6 * h * p + 14);
        cloud.flash = QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
        cloud.flashOpacity = 0.35 * v;
    }
    return cloud;
}

Poof::Poof(QWidget *row, PoofSettings settings, QWidget *parent)
    : QWidget(parent), _row(row), _settings(std::move(settings)),
      _run(new stelvane::view::AnimationController(runMs, this)) {
    _row->setParent(this);
    // Once the run has moved, the live row hides and paintEvent draws the snapshot in its place.
    // Each step also calls updateGeometry, or the layout would keep the old height.
    connect(_run, &stelvane::view::AnimationController::valueChanged, this, [this](double t) {
        if (_row && t > 0)
            _row->hide();
        updateGeometry();
        update();
    });
    connect(_run, &stelvane::view::AnimationController::finished, this, [this](double v) {
        if (v >= 1)
            finish();
    });
}

double Poof::progress() const { return _run->value(); }

// _done is not reset, so the callback runs at most once. It comes last because it may well remove
// this widget.
void Poof::finish() {
    if (_done)
        return;
    _done = true;
    if (_settings.done)
        _settings.done();
}

void Poof::setGone(bool gone) {
    const bool was = _settings.gone;
    _settings.gone = gone;
    if (gone && !was)
        go(true);
}

void Poof::go(bool restart) {
    const bool retro = _settings.retro && _settings.retro();
    if (!retro) {
        // The snapshot has to be taken before the run starts, as its first steps hide the row.
        if (_row && (_shot.isNull() || restart))
            _shot = _row->grab();
        if (restart)
            _run->forward(0);
        else
            _run->forward();
        return;
    }
    if (_skipped)
        return;
    _skipped = true;
    if (_row)
        _row->hide();
    updateGeometry();
    update();
    // The callback is handed to the scheduler instead of being called inside setGone; the guarded
    // pointer covers a widget deleted before then.
    QPointer<Poof> self(this);
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self] {
        if (self && !self->_done) {
            self->_done = true;
            if (self->_settings.done)
                self->_settings.done();
        }
    });
}

bool Poof::event(QEvent *e) {
    // The row asked to be laid out again: its hints are this one's.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    // Once placed in its surroundings, a row made already gone starts.
    if (e->type() == QEvent::Polish && !_settled) {
        _settled = true;
        // The start is deferred and its conditions asked again inside, since a setGone may have
        // begun the run or the skip in between.
        if (_settings.gone && _run->value() == 0 && !_skipped) {
            QPointer<Poof> self(this);
            stelvane::view::FrameScheduler::instance().defer(this, [self] {
                if (self && self->_run->value() == 0 && !self->_skipped)
                    self->go(false);
            });
        }
    }
    return QWidget::event(e);
}

int Poof::rowHeight(int width) const {
    if (!_row)
        return 0;
    if (_row->hasHeightForWidth())
        return _row->heightForWidth(width);
    return _row->sizeHint().height();
}

QSize Poof::sizeHint() const {
    if (!_row)
        return {};
    const QSize s = _row->sizeHint();
    // Goes through heightForWidth, so the hint shrinks along with the run.
    return {s.width(), heightForWidth(width() > 0 ? width() : s.width())};
}

QSize Poof::minimumSizeHint() const { return {0, sizeHint().height()}; }

int Poof::heightForWidth(int width) const {
    if (_skipped)
        return 0;
    const double t = _run->value();
    if (!_settings.gone && t == 0)
        return rowHeight(width);
    // A row 60 high with a height share of 0.5 takes 30.
    return int(std::lround(rowHeight(width) * PoofFrame::at(t).height));
}

void Poof::resizeEvent(QResizeEvent *) {
    // The row keeps at least its full height, so a closing widget clips it rather than squeezing
    // it.
    if (_row)
        _row->setGeometry(0, 0, width(), std::max(height(), rowHeight(width())));
}

void Poof::paintEvent(QPaintEvent *) {
    const double t = _run->value();
    if (_skipped || (!_settings.gone && t == 0))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // h is the row's full height, not the widget's closing one, so the snapshot and the cloud keep
    // their proportions.
    const double w = width(), h = rowHeight(width());
    const PoofFrame f = PoofFrame::at(t);
    if (!_shot.isNull() && f.opacity > 0) {
        // Scaled about (±0.75, 0) of the box, in coordinates from −1 to 1.
        const double ax = _settings.side == PoofSide::right ? 0.75 : _settings.side == PoofSide::left ? -0.75 : 0;
        // With a width of 400 the anchor is at x = 350 for the right side and 50 for the left.
        const QPointF anchor((ax + 1) / 2 * w, h / 2);
        p.save();
        p.setOpacity(f.opacity);
        p.translate(anchor);
        p.scale(f.scale, f.scale);
        p.translate(-anchor);
        p.drawPixmap(QRectF(0, 0, w, h), _shot, QRectF(_shot.rect()));
        p.restore();
    }
    const PuffCloud cloud = PuffCloud::at(t, w, h, _settings.side);
    p.setPen(Qt::NoPen);
    QColor c = _settings.colour;
    c.setAlphaF(cloud.opacity);
    p.setBrush(c);
    for (const Puff &puff : cloud.puffs)
        p.drawEllipse(puff.centre, puff.radius, puff.radius);
    if (!cloud.flash.isEmpty()) {
        c.setAlphaF(cloud.flashOpacity);
        p.setBrush(c);
        p.drawEllipse(cloud.flash);
    }
}

} // namespace quorvel::conversation
