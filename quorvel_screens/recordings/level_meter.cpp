/*
 * Paints a vertical level meter with falling bars, and a pulsing dot. Levels are pulled in: a
 * changed() signal or a show event makes LevelMeter call its read function, and MeterMotion turns
 * the two amplitudes into targets on a 0..1 scale. A 16 ms timer then steps the shown values
 * towards those targets and stops once they have settled. Painting changes none of the motion; it
 * only notes which clip mark it drew, so that onHeard() can tell when a repaint is due. RecDot
 * keeps no motion state and works out its opacity from the clock.
 */
#include "quorvel_screens/recordings/level_meter.h"

#include "quorvel_screens/kit/key_ring.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/words.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel::recordings {

namespace {

// The lit clip mark, a button over the meter's top: a tap, Space or an
// assistive press clears it. The meter draws the mark; this draws only its
// keyboard ring.
class ClipMark : public kit::KeyRinged<QAbstractButton> {
public:
    explicit ClipMark(QWidget *parent) : KeyRinged(parent)
    {
        setObjectName(QStringLiteral("level-clip"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!ringShown())
            return;
        QPainter p(this);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

const QColor kWell(0xFF1F1F23u);
const QColor kGreen(0xFF34C759u), kAmber(0xFFFFCC00u), kRed(0xFFFF3B30u);

// Fall rates are in parts of the scale per second. The scale spans 54 dB, so 26 / 54 is 26 dB a
// second and a full peak bar takes about 2.1 s to empty.
constexpr double kPeakFall = 26.0 / 54.0; // a second
constexpr double kRmsFall = 16.0 / 54.0;
constexpr double kHoldFall = 0.6;
constexpr double kHoldFor = 1.5;

QColor zoneColour(double at)
{
    return at >= MeterZones::redAt ? kRed : at >= MeterZones::amberAt ? kAmber : kGreen;
}

// Fills from the bottom up, one zone at a time. A value of 0.9 gives green up to 0.778 and amber
// from there to 0.9; the red zone starts at 0.944, above the value, so the loop ends.
void paintBar(QPainter &p, double v, double w, double h)
{
    if (v <= 0)
        return;
    const std::pair<double, double> zones[] = {{0, MeterZones::amberAt}, {MeterZones::amberAt, MeterZones::redAt}, {MeterZones::redAt, 1}};
    for (const auto &[from, to] : zones) {
        if (from >= v)
            break;
        const double top = std::min(v, to);
        p.fillRect(QRectF(0, (1 - top) * h, w, (top - from) * h), zoneColour(from));
    }
}

} // namespace

double onMeterScale(double amplitude)
{
    // The test for zero keeps log10 away from an infinite result, and silence sits on the −54 dB
    // floor. An amplitude of 0.5 is about −6 dB and lands at 0.889; anything above 1 is clamped to
    // the top.
    double db = amplitude > 0 ? std::max(-54.0, 20 * std::log10(amplitude)) : -54.0;
    return std::clamp(1 + db / 54.0, 0.0, 1.0);
}

bool MeterMotion::heard(double peak, double rms, bool running)
{
    peakTarget = onMeterScale(peak);
    rmsTarget = onMeterScale(rms);
    if (running || settled())
        return false;
    // Zero marks the first frame of a run for tick(). The caller must restart its own clock when
    // this returns true.
    lastTick = 0;
    return true;
}

void MeterMotion::settle()
{
    peakShown = hold = peakTarget;
    rmsShown = rmsTarget;
}

bool MeterMotion::tick(double now)
{
    // The first frame has no earlier one to measure from, so it counts as 16 ms.
    const double dt = lastTick == 0 ? 0.016 : now - lastTick;
    lastTick = now;
    // A rise is taken at once, a fall is held to its rate: from 0.9 towards 0.5, a 16 ms frame
    // goes down to about 0.892. The max() lands exactly on the target, which settled() needs
    // because it compares with ==.
    peakShown = peakTarget >= peakShown ? peakTarget : std::max(peakTarget, peakShown - kPeakFall * dt);
    rmsShown = rmsTarget >= rmsShown ? rmsTarget : std::max(rmsTarget, rmsShown - kRmsFall * dt);
    if (peakShown >= hold) {
        hold = peakShown;
        holdSince = now;
    } else if (now - holdSince > kHoldFor) {
        hold = std::max(peakShown, hold - kHoldFall * dt);
    }
    return !settled();
}

LevelMeter::LevelMeter(LevelMeterSettings settings, QWidget *parent) : QWidget(parent), _s(std::move(settings))
{
    setObjectName(QStringLiteral("level-meter"));
    _clipMark = new ClipMark(this);
    _clipMark->setAccessibleName(stelvane::words::t(QStringLiteral("Clipped. Clear")));
    _clipMark->hide();
    // The clip state is asked again at the click, as it may have changed since the button was
    // shown.
    connect(_clipMark, &QAbstractButton::clicked, this, [this] {
        if (_s.clipped && _s.clipped() && _s.onClear)
            _s.onClear();
    });
    _frames = stelvane::Clock::instance().createTimer(this);
    connect(_frames, &stelvane::Timer::timeout, this, &LevelMeter::frame);
    // Any notifier with a changed() signal.
    if (_s.listenable)
        connect(_s.listenable, SIGNAL(changed()), this, SLOT(onHeard()));
}

bool LevelMeter::animating() const
{
    return _frames->isActive();
}

void LevelMeter::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    heard();
    showClip();
}

void LevelMeter::showClip()
{
    const bool clipped = _s.clipped && _s.clipped();
    // Covers the 5 px mark that paintEvent() draws, with a fractional width rounded up.
    _clipMark->setGeometry(0, 0, int(std::ceil(_s.width)), 5);
    _clipMark->setVisible(clipped);
}

// Connected by name in the constructor, so it must stay a slot called onHeard or the connection
// fails at run time.
void LevelMeter::onHeard()
{
    // Redrawn only when something drawn changes: a level, the hold or the
    // clip mark. The frames of a running animation redraw on their own.
    const MeterMotion before = _m;
    heard();
    const bool clipped = _s.clipped && _s.clipped();
    showClip();
    if (clipped != _clippedDrawn || before.peakShown != _m.peakShown || before.rmsShown != _m.rmsShown || before.hold != _m.hold)
        update();
}

void LevelMeter::heard()
{
    if (!_s.read)
        return;
    const auto [peak, rms] = _s.read();
    if (_first) {
        _first = false;
        // Passing true for running keeps heard() from asking for an animation; settle() then puts
        // the bars at their levels without a climb from zero.
        _m.heard(peak, rms, true);
        _m.settle();
        update();
        return;
    }
    if (_m.heard(peak, rms, animating())) {
        // The run's clock starts again here, matching the lastTick that heard() has just set to
        // zero.
        _runStart = stelvane::Clock::instance().monotonicMs();
        _frames->start(16);
    }
}

void LevelMeter::frame()
{
    const double now = double(stelvane::Clock::instance().monotonicMs() - _runStart) / 1000.0;
    if (!_m.tick(now))
        _frames->stop();
    // Also runs after the stop, so the final resting values get painted.
    update();
}

QSize LevelMeter::sizeHint() const
{
    // The scale's figures grow with the text size.
    const double ts = stelvane::view::textScaleAt(this);
    return QSize(int(std::ceil(_s.width + (_s.showScale ? 3 + 15 * ts : 0))), 120);
}

// The clip button takes presses over its own area; this serves the rest of the top strip, such as
// the part over the scale.
void LevelMeter::mousePressEvent(QMouseEvent *e)
{
    if (e->position().y() <= 5 && _s.clipped && _s.clipped() && _s.onClear)
        _s.onClear();
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = _s.width;
    const bool clipped = _s.clipped && _s.clipped();
    _clippedDrawn = clipped;
    QPainterPath mark;
    mark.addRoundedRect(QRectF(0, 0, w, 5), 2, 2);
    p.fillPath(mark, clipped ? kRed : kWell);

    // The mark takes 5 px and a gap 2 px; a widget shorter than that gets a well of zero height.
    const double top = 7, h = std::max(0.0, height() - top);
    p.save();
    p.translate(0, top);
    QPainterPath well;
    well.addRoundedRect(QRectF(0, 0, w, h), 2, 2);
    p.setClipPath(well);
    p.fillRect(QRectF(0, 0, w, h), kWell);
    // The peak bar is faint so that the RMS bar, painted over it at full strength, stands out.
    p.setOpacity(0.42);
    paintBar(p, _m.peakShown, w, h);
    p.setOpacity(1);
    paintBar(p, _m.rmsShown, w, h);
    if (_m.hold > 0.01)
        p.fillRect(QRectF(0, std::max(0.0, h - _m.hold * h), w, 1.5), zoneColour(_m.hold));
    p.restore();

    if (_s.showScale) {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(std::max(1, int(std::lround(8 * stelvane::view::textScaleAt(this)))));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const QFontMetrics fm(f);
        const double x0 = w + 3, colTop = top - 7 + 7;
        double drawnTo = -1; // a figure that would touch the one above it is left out (large text)
        for (const int db : {0, -6, -12, -24, -36, -48}) {
            const double y = (db / -54.0) * h;
            // Skips a figure that would run past the bottom. The one at 0 dB is pushed down to fit
            // under the top edge, and drawnTo starts at −1 so that it passes.
            if (y + fm.height() / 2.0 > h || std::max(0.0, y - fm.height() / 2.0) < drawnTo)
                continue;
            drawnTo = std::max(0.0, y - fm.height() / 2.0) + fm.height();
            p.fillRect(QRectF(x0, colTop + y, 3, 1), QColor(0xFF6B6B73u));
            p.setPen(QColor(0xFF6E6E78u));
            p.drawText(QPointF(x0 + 5, colTop + std::max(0.0, y - fm.height() / 2.0) + fm.ascent()), QString::number(-db));
        }
    }
}

RecDot::RecDot(QWidget *parent) : QWidget(parent), _start(stelvane::Clock::instance().monotonicMs())
{
    setFixedSize(10, 10);
    _frames = stelvane::Clock::instance().createTimer(this);
    connect(_frames, &stelvane::Timer::timeout, this, qOverload<>(&QWidget::update));
    _frames->start(33);
}

double RecDot::opacity() const
{
    const qint64 t = (stelvane::Clock::instance().monotonicMs() - _start) % 2200;
    // Three quarters through the cycle, t = 1650 gives half = 0.5, eased = 0.5 and an opacity of
    // 0.725.
    const double half = t < 1100 ? double(t) / 1100.0 : double(2200 - t) / 1100.0; // there and back
    const double eased = 0.5 - 0.5 * std::cos(M_PI * half);
    return 1.0 - 0.55 * eased;
}

void RecDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QRectF(0, 0, 10, 10));
}

} // namespace quorvel::recordings
