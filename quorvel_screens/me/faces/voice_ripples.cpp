/*
 * Turns a voice level into a smoothed drawn level and paints three wobbling rings around a child
 * widget from it. A new level takes one step at once and may start the ticker; each tick then
 * moves the phase and the drawn level, reports both to the callbacks and repaints. The ticker
 * keeps going after speech ends until the drawn level has faded, so stopping depends on the
 * smoothed value as well as the raw one. Ring geometry comes from a free function of size, phase
 * and level, which painting and outside callers share.
 */
#include "quorvel_screens/me/faces/voice_ripples.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/animation.h"

#include <QEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::faces {

namespace {
// Speech must be strictly above this, so a level of exactly 0.04 counts as silence. It is tested
// on the raw level, while kVisible is tested on the smoothed one.
constexpr double kSpeaking = 0.04;
constexpr double kVisible = 0.02;
constexpr double kPi = std::numbers::pi;
} // namespace

double rippleTarget(double level, bool muted) {
    // Written as a negated comparison so that a NaN level also ends up at 0 instead of passing
    // through the clamp.
    if (muted || !(level > kSpeaking))
        return 0;
    // A level of 0.2 gives 0.35 + 0.32 = 0.67, and from about 0.41 upward the result stays at 1.
    // The offset makes quiet speech start near 0.41 rather than near nothing.
    return std::clamp(0.35 + 1.6 * level, 0.0, 1.0);
}

double rippleStep(double shown, double target) {
    // The share is per call, not per millisecond, so the speed follows how often steps come.
    // Toward 1 the level goes 0, 0.35, 0.58; from 1 toward 0 it goes 0.92, 0.85 and needs 47 steps
    // to drop below 0.02.
    const double r = target > shown ? 0.35 : 0.08;
    return shown + (target - shown) * r;
}

// True exactly when rippleTarget is above 0; the two conditions have to change together, or the
// clock would run without a target.
bool rippleActive(double level, bool muted) { return !muted && level > kSpeaking; }

std::vector<RippleRing> ripplesOf(QSizeF face, double phase, double level, double reach,
                                  std::optional<double> corner) {
    std::vector<RippleRing> rings;
    if (level < kVisible)
        return rings;
    const double w = face.width();
    const double h = face.height();
    const double t = phase;
    for (int i = 0; i < 3; ++i) {
        // The rings sit a third of a cycle apart and wrap round. At phase 0.5 they are at 0.5,
        // 0.83 and 0.17 of the way out.
        const double p = std::fmod(i / 3.0 + t, 1.0);
        const double d = p * reach;
        // The wobble grows with the level and shrinks to half its size by the time a ring reaches
        // the full distance.
        const double m = 0.06 * level * (1 - 0.5 * p);
        QPainterPath path;
        if (!corner) {
            const QPointF c(w / 2, h / 2);
            const double r0 = std::min(w, h) / 2;
            for (int j = 0; j <= 64; ++j) {
                const double th = 2 * kPi * j / 64;
                // Whole multiples of th make the outline meet itself after a turn. The phase terms
                // are whole turns per cycle as well, so the wobble has no jump when the phase
                // wraps from 1 to 0.
                const double r =
                    (r0 + d) * (1 + m * std::sin(5 * th + 4 * kPi * t + i) + 0.6 * m * std::sin(3 * th - 6 * kPi * t));
                const QPointF at = c + QPointF(std::cos(th), std::sin(th)) * r;
                if (j == 0)
                    path.moveTo(at);
                else
                    path.lineTo(at);
            }
        } else {
            QPainterPath outline;
            // The corner radius grows with the distance, which keeps the outline parallel to the
            // face's own corner.
            const double k = std::max(0.0, *corner + d);
            outline.addRoundedRect(QRectF(-d, -d, w + 2 * d, h + 2 * d), k, k);
            const bool small = std::min(std::abs(w), std::abs(h)) < 60;
            // Small faces get a weaker wobble with fewer waves along the outline, since the same
            // waves would crowd a short edge.
            const double a = m * reach * (small ? 2 : 4);
            const double q1 = small ? 5 : 9;
            const double q2 = small ? 3 : 5;
            for (int j = 0; j < 240; ++j) {
                const double share = j / 240.0;
                // Sampling by share of length spreads the 240 points evenly over straight sides
                // and corners alike.
                const QPointF at = outline.pointAtPercent(share);
                const double angle = outline.angleAtPercent(share) * kPi / 180;
                // Qt's angles turn counter-clockwise with y pointing down.
                const double dx = std::cos(angle);
                const double dy = -std::sin(angle);
                const double u = 2 * kPi * j / 240;
                const double v = a * (std::sin(u * q1 + 4 * kPi * t + i) + 0.6 * std::sin(u * q2 - 6 * kPi * t));
                // (-dy, dx) is the outline's direction turned a quarter, so the wobble pushes a
                // point sideways and not along the edge.
                const QPointF point = at + QPointF(-dy, dx) * v;
                if (j == 0)
                    path.moveTo(point);
                else
                    path.lineTo(point);
            }
        }
        path.closeSubpath();
        // A ring starts 2.8 wide with alpha 0.7 × level and thins to 0.6 while its alpha goes to
        // 0, so it is gone when it wraps back to the face.
        rings.push_back({std::move(path), 0.6 + 2.2 * (1 - p), 0.7 * (1 - p) * level, p});
    }
    return rings;
}

VoiceRipples::VoiceRipples(QWidget *face, double reach, std::optional<double> corner, QWidget *parent)
    : QWidget(parent), _face(face), _reach(reach), _corner(corner) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    if (_face)
        _face->setParent(this);
    _time = new stelvane::view::Ticker(
        [this](qint64 elapsed) { frame(elapsed); }, this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    placeFace();
}

// The ticker is a child and is deleted only in the QObject base, after this class's members are
// gone. Stopping it here keeps its callback from reaching them.
VoiceRipples::~VoiceRipples() { _time->stop(); }

void VoiceRipples::setLevel(double level, bool muted) {
    _level = level;
    _muted = muted;
    // The step comes first because follow reads the drawn level when it decides whether the clock
    // may stop.
    step();
    follow();
}

void VoiceRipples::setColor(std::optional<QColor> color) {
    if (_color == color)
        return;
    _color = color;
    update();
}

void VoiceRipples::setCorner(std::optional<double> corner) {
    if (_corner == corner)
        return;
    _corner = corner;
    update();
}

void VoiceRipples::onShown(std::function<void(double)> shown) {
    _shownTo = std::move(shown);
    // The new listener hears the current level at once, so it need not wait for the next change.
    if (_shownTo)
        _shownTo(_shown);
}

void VoiceRipples::onStep(std::function<void()> stepped) { _stepped = std::move(stepped); }

void VoiceRipples::setRingsShown(bool shown) {
    if (_ringsShown == shown)
        return;
    _ringsShown = shown;
    // The room for the rings goes with them.
    placeFace();
    update();
}

// Coordinates are relative to the top left of ringBox, not to the widget. The rings are given even
// when this widget does not paint them.
std::vector<RippleRing> VoiceRipples::ringsNow() const {
    return ripplesOf(ringBox().size(), _phase, _shown, _reach, _corner);
}

bool VoiceRipples::running() const { return _time->isActive(); }

QRect VoiceRipples::faceRect() const {
    const int m = margin();
    const QSize f = _face ? _face->sizeHint() : QSize();
    return QRect(QPoint(m, m), f);
}

void VoiceRipples::setFaceInset(double inset) {
    _inset = inset;
    update();
}

QRectF VoiceRipples::ringBox() const { return QRectF(faceRect()).adjusted(_inset, _inset, -_inset, -_inset); }

QSize VoiceRipples::sizeHint() const {
    const int m = margin();
    const QSize f = _face ? _face->sizeHint() : QSize();
    return f + QSize(2 * m, 2 * m);
}

void VoiceRipples::frame(qint64 elapsedMs) {
    // Elapsed time is added to the phase held at the start: from 0.25, 900 ms of the 1800 ms cycle
    // gives 0.75. The cast keeps the division from being done in whole numbers.
    _phase = std::fmod(_phaseAtStart + double(elapsedMs) / kCycleMs, 1.0);
    step();
    // Settled once the drawn level is gone and nobody talks.
    if (_shown < kVisible && rippleTarget(_level, _muted) == 0 && running())
        follow();
}

void VoiceRipples::step() {
    const double before = _shown;
    _shown = rippleStep(_shown, rippleTarget(_level, _muted));
    // The level listener hears real changes, while the step listener below is called even when the
    // level stood still, because the phase may have moved.
    if (_shown != before && _shownTo)
        _shownTo(_shown);
    if (_stepped)
        _stepped();
    if (_ringsShown)
        update();
}

void VoiceRipples::follow() {
    const bool active = rippleActive(_level, _muted);
    if (active && !running()) {
        // Keeping the phase lets the rings go on from where they stopped instead of jumping back
        // to the face.
        _phaseAtStart = _phase;
        _time->start();
    } else if (!active && _shown < kVisible && running()) {
        _time->stop();
    }
}

void VoiceRipples::setReach(double reach) {
    if (reach == _reach)
        return;
    _reach = reach;
    placeFace();
    update();
}

void VoiceRipples::placeFace() {
    if (_face)
        _face->setGeometry(faceRect());
    updateGeometry();
}

void VoiceRipples::resizeEvent(QResizeEvent *) { placeFace(); }

// A child whose size hint changed posts a layout request to a parent without a layout, so the face
// is placed again here.
bool VoiceRipples::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest)
        placeFace();
    return QWidget::event(e);
}

void VoiceRipples::paintEvent(QPaintEvent *) {
    if (!_ringsShown)
        return;
    const QRectF box = ringBox();
    const std::vector<RippleRing> rings = ripplesOf(box.size(), _phase, _shown, _reach, _corner);
    if (rings.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Ring paths start at (0, 0) of the ring box, so the painter is moved there first.
    p.translate(box.topLeft());
    brisomar::tokenGuard([&] {
        QColor color = _color.value_or(QColor(0x22, 0xc5, 0x5e));
        // A colour set by the caller wins; otherwise the theme's colour is used, and the fixed
        // green stays when no theme is found.
        if (!_color)
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                color = kit::app_colors::online(*t);
        for (const RippleRing &ring : rings) {
            QColor c = color;
            c.setAlphaF(float(std::clamp(ring.alpha, 0.0, 1.0)));
            QPen pen(c, ring.width);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(ring.path);
        }
    });
}

} // namespace quorvel::faces
