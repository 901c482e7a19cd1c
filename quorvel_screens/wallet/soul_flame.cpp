/*
 * Paints a gold sparkles icon with a glow and drives its twinkle. Two timers take turns: a
 * single-shot wait calls play(), which starts a 16 ms tick; tick() moves the run value _t from 0
 * to 1, then rests and waits again. frameAt() turns _t into sizes, angles and colours, and
 * paintFlame() draws them. Since the glow spills past the widget's square, a Halo widget further
 * up the parent chain does the painting, and syncHalo() must run whenever the flame or a box
 * between them moves, resizes, shows, hides or changes parent. Reduced motion, read in
 * applyTokens(), stops both timers.
 */
#include "quorvel_screens/wallet/soul_flame.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/wallet/wallet_words.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"

#include <QEasingCurve>
#include <QImage>
#include <QMoveEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::wallet_screens {

namespace {

// One generator for every flame, seeded once.
std::mt19937 &flameRandom() {
    static std::mt19937 *random = new std::mt19937(std::random_device{}()); // left to the end of the process
    return *random;
}

QColor mixed(const QColor &a, const QColor &b, double toB) {
    const double k = std::clamp(toB, 0.0, 1.0);
    // Alpha is blended along with the colour channels, so mixing with a translucent colour changes
    // the opacity too.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * k), float(a.greenF() + (b.greenF() - a.greenF()) * k),
                            float(a.blueF() + (b.blueF() - a.blueF()) * k), float(a.alphaF() + (b.alphaF() - a.alphaF()) * k));
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

} // namespace

// Draws the flame a margin past its square, just behind it: a widget's own
// painting stops at its edge, and the flame's square does not clip. It sits
// in the nearest box round the flame with room for that margin.
class SoulFlame::Halo : public QWidget {
public:
    Halo(SoulFlame *flame, QWidget *host) : QWidget(host), _flame(flame) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_flame || !parentWidget())
            return;
        QPainter p(this);
        // Moves the painter's origin from the halo's corner to the flame's, because paintFlame()
        // draws from the flame's top-left. A flame of size 22 has a reach of 8, so the shift is
        // (8, 8).
        p.translate(_flame->mapTo(parentWidget(), QPoint(0, 0)) - pos());
        _flame->paintFlame(p);
    }

private:
    // The host owns the halo as a child, so the two can be destroyed in either order; the guarded
    // pointer covers a flame that went first.
    QPointer<SoulFlame> _flame;
};

namespace {

// A box that draws nothing of its own, so what lies under it shows through.
bool seeThrough(const QWidget *w) {
    // Only an exact QWidget passes, since a subclass may paint. Names starting with qt_ belong to
    // Qt's inner widgets, such as a scroll area's viewport; the climb must stop there so that the
    // halo scrolls and is clipped with the content.
    return w->metaObject() == &QWidget::staticMetaObject && !w->autoFillBackground() &&
           !w->testAttribute(Qt::WA_StyledBackground) && !w->objectName().startsWith(QLatin1String("qt_"));
}

} // namespace

SoulFlame::SoulFlame(double size, std::optional<qint64> souls, QWidget *parent)
    : Restyled(parent), _size(size), _souls(souls) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A fractional size gets a square rounded up, 22.5 giving 23, while the drawing keeps the
    // exact size.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
}

SoulFlame::~SoulFlame() {
    // The halo is a child of the host, not of the flame, so it has to be deleted here or it would
    // stay behind.
    watch({});
    delete _halo;
    delete _wait;
    delete _ticks;
}

QSize SoulFlame::sizeHint() const {
    const int side = int(std::ceil(_size));
    return {side, side};
}

bool SoulFlame::twinkling() const { return _ticks && _ticks->isActive(); }
bool SoulFlame::waiting() const { return _wait && _wait->isActive(); }

void SoulFlame::setSouls(std::optional<qint64> souls) {
    const std::optional<qint64> old = _souls;
    _souls = souls;
    // Only a rise from a known count twinkles: 3 to 5 does, while 5 to 3 or no count to 5 does
    // not.
    if (!_still && old && souls && *souls > *old)
        play();
}

void SoulFlame::applyTokens(const brisomar::Tokens &tk) {
    const bool reduce = tk.reducedMotion();
    // Tokens can arrive again with the motion setting unchanged. A wait or a run in progress then
    // goes on undisturbed instead of starting over.
    if (_followed && reduce == _still && (waiting() || twinkling() || reduce))
        return;
    _followed = true;
    _still = reduce;
    if (reduce) {
        if (_wait)
            _wait->stop();
        _waitMs = 0;
        rest();
        _t = 0;
        repaint();
    } else {
        wait(kFirstWaitMs);
    }
}

void SoulFlame::wait(qint64 ms) {
    if (!_wait) {
        _wait = stelvane::Clock::instance().createTimer(this);
        _wait->setSingleShot(true);
        connect(_wait, &stelvane::Timer::timeout, this, [this] { play(); });
    }
    _wait->stop();
    _waitMs = ms;
    _wait->start(ms);
}

void SoulFlame::play() {
    if (_still)
        return;
    // A rise in the count can call this in the middle of a wait, so the wait is stopped or it
    // would start a second run. Called during a run, it begins that run again from 0.
    if (_wait)
        _wait->stop();
    _waitMs = 0;
    if (!_ticks) {
        _ticks = stelvane::Clock::instance().createTimer(this);
        connect(_ticks, &stelvane::Timer::timeout, this, [this] { tick(); });
    }
    _runFrom = stelvane::Clock::instance().monotonicMs();
    _t = 0;
    _ticks->start(16);
    repaint();
}

void SoulFlame::tick() {
    // Progress comes from the clock and not from counting ticks, so a late tick skips ahead and
    // the run keeps its length: 450 ms in, _t is 0.5.
    const qint64 ran = stelvane::Clock::instance().monotonicMs() - _runFrom;
    _t = std::clamp(double(ran) / double(kTwinkleMs), 0.0, 1.0);
    repaint();
    if (_t < 1)
        return;
    rest();
    // The next wait is 5000 to 8999 ms, so flames that began together drift apart.
    if (!_still)
        wait(5000 + std::uniform_int_distribution<qint64>(0, 3999)(flameRandom()));
}

void SoulFlame::rest() {
    if (_ticks)
        _ticks->stop();
}

SoulFlame::Frame SoulFlame::frameAt(double t, bool dark, double size, const QColor &gold) {
    static const QEasingCurve inOut = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    Frame f;
    // The eased sine swells and falls back within one run. At t = 0.5, s is 1: the glow is 1.4
    // times the size across, the icon is scaled to 1.15 and turned by 0.22 radians.
    f.s = std::sin(std::numbers::pi * inOut.valueForProgress(std::clamp(t, 0.0, 1.0)));
    // The sine of pi is not exactly 0 in floating point; snapping it makes the end of a run match
    // the resting shape.
    if (std::abs(f.s) < 1e-9)
        f.s = 0;
    f.glowDiameter = (1.2 + 0.2 * f.s) * size;
    f.glowCentre = QPointF(0.44 * size, 0.56 * size);
    f.glowAlpha = dark ? 0.32 + 0.4 * f.s : 0.18 + 0.3 * f.s;
    f.scale = 1 + 0.15 * f.s;
    f.turn = 0.22 * f.s;
    const double v = 1.8 * t - 0.4;
    // The shine's band runs from v = -0.4 to 1.4, starting and ending outside the square. The
    // staggered limits keep the stops in rising order there: 0.01, 0.02, 0.03 at t = 0 and 0.97,
    // 0.98, 0.99 at t = 1.
    f.stops = {0, std::clamp(v - 0.12, 0.01, 0.97), std::clamp(v, 0.02, 0.98), std::clamp(v + 0.12, 0.03, 0.99)};
    f.colours = {mixed(gold, QColor(0xFF, 0xF6, 0xD8), dark ? 0.55 : 0.35), gold, mixed(gold, Qt::white, f.s * 0.8), gold};
    return f;
}

// At its widest the glow passes the square by 0.26 of the size, its centre being 0.44 from one
// edge and its radius 0.7; the swollen, turned icon passes it by less. Size 22 gives 8.
int SoulFlame::reach() const { return int(std::ceil(0.3 * _size)) + 1; }

void SoulFlame::repaint() {
    // Hides QWidget's own repaint() and only schedules painting. The halo needs its own update
    // because it is what draws once it exists.
    update();
    if (_halo)
        _halo->update();
}

// The flame's parent when it has room for the margin; else up through the
// boxes that draw nothing, as far as one with room or one that draws.
QWidget *SoulFlame::haloHost(QWidget **branch) const {
    QWidget *host = parentWidget();
    const QWidget *below = this;
    // The margin's outer pixel is left clear by design.
    const int m = reach() - 1;
    // The wanted area is kept in the coordinates of the host being tried. For a 22 px flame at the
    // corner of a box at (10, 10), it starts at (-7, -7) and becomes (3, 3) one level up.
    QRect want = geometry().adjusted(-m, -m, m, m);
    while (host && !host->isWindow() && !host->rect().contains(want) && seeThrough(host) && host->parentWidget()) {
        want.translate(host->pos());
        below = host;
        host = host->parentWidget();
    }
    *branch = const_cast<QWidget *>(below);
    return host;
}

void SoulFlame::watch(const QList<QWidget *> &boxes) {
    for (const QPointer<QWidget> &w : std::as_const(_watched))
        if (w)
            w->removeEventFilter(this);
    _watched.clear();
    for (QWidget *w : boxes) {
        w->installEventFilter(this);
        _watched.push_back(w);
    }
}

bool SoulFlame::eventFilter(QObject *o, QEvent *e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // Moving a box sends the flame no move event, as its place in its parent is unchanged, so
        // the boxes' own events bring the halo along. The event is still passed on.
        syncHalo();
        break;
    default:
        break;
    }
    return Restyled::eventFilter(o, e);
}

void SoulFlame::syncHalo() {
    QWidget *parent = parentWidget();
    if (!parent || isWindow()) {
        watch({});
        delete _halo;
        return;
    }
    QWidget *branch = nullptr;
    QWidget *host = haloHost(&branch);
    // Deleting clears the guarded pointer, so a new halo is built under the new host further down.
    if (_halo && _halo->parentWidget() != host)
        delete _halo;
    // The boxes between the flame and the halo's host move the flame within it.
    QList<QWidget *> boxes;
    for (QWidget *w = parent; w && w != host; w = w->parentWidget())
        boxes.push_back(w);
    if (boxes.size() != _watched.size() || !std::equal(boxes.begin(), boxes.end(), _watched.begin()))
        watch(boxes);
    if (!_halo)
        _halo = new Halo(this, host);
    const int m = reach();
    _halo->setGeometry(QRect(mapTo(host, QPoint(0, 0)), size()).adjusted(-m, -m, m, m));
    // Stacking works between siblings, which is why haloHost() also reports the host's direct
    // child that carries the flame.
    _halo->stackUnder(branch);
    _halo->setVisible(isVisibleTo(host));
    _halo->update();
}

void SoulFlame::moveEvent(QMoveEvent *e) {
    Restyled::moveEvent(e);
    syncHalo();
}

void SoulFlame::resizeEvent(QResizeEvent *e) {
    Restyled::resizeEvent(e);
    syncHalo();
}

void SoulFlame::showEvent(QShowEvent *e) {
    Restyled::showEvent(e);
    syncHalo();
}

void SoulFlame::hideEvent(QHideEvent *e) {
    Restyled::hideEvent(e);
    if (_halo)
        _halo->hide();
}

void SoulFlame::changeEvent(QEvent *e) {
    Restyled::changeEvent(e);
    if (e->type() == QEvent::ParentChange)
        syncHalo();
}

void SoulFlame::paintEvent(QPaintEvent *) {
    // With a parent, the halo behind draws it whole.
    if (_halo)
        return;
    QPainter p(this);
    paintFlame(p);
}

void SoulFlame::paintFlame(QPainter &p) {
    const brisomar::TokensPtr tk = brisomar::BrisomarTheme::maybeOf(this);
    if (!tk)
        return;
    const bool dark = tk->rootTokens()->attrs().value(QStringLiteral("theme")) == QLatin1String("dark");
    const QColor gold = quintarGold(*tk);
    const Frame f = frameAt(_t, dark, _size, gold);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(f.glowCentre, f.glowDiameter / 2);
    glow.setColorAt(0, withAlpha(gold, f.glowAlpha));
    glow.setColorAt(0.45, withAlpha(gold, f.glowAlpha * 0.35));
    glow.setColorAt(1, withAlpha(gold, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(f.glowCentre, f.glowDiameter / 2, f.glowDiameter / 2);
    // The icon in gold, then the shine through it.
    const qreal ratio = devicePixelRatioF();
    // The image is made in device pixels, 33 for size 22 at a ratio of 1.5, so the icon stays
    // sharp on dense screens.
    const int px = int(std::ceil(_size * ratio));
    QImage icon(px, px, QImage::Format_ARGB32_Premultiplied);
    icon.setDevicePixelRatio(ratio);
    icon.fill(Qt::transparent);
    {
        QPainter ip(&icon);
        ip.setRenderHint(QPainter::Antialiasing);
        const brisomar::AppIconPlan plan =
            brisomar::planAppIcon(stelvane::icons::lucide::sparkles, gold, 2, false, false, false);
        plan.painter.paint(ip, QSizeF(_size, _size));
        // Keeps the gradient only where the icon has already been drawn, so the icon supplies just
        // the shape. It needs an image of its own, since on the main painter this mode would also
        // cut into the glow.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QLinearGradient shine(QPointF(0, 0), QPointF(_size, _size));
        for (size_t i = 0; i < f.stops.size(); ++i)
            shine.setColorAt(f.stops[i], f.colours[i]);
        ip.fillRect(QRectF(0, 0, _size, _size), shine);
    }
    // Shifting to the centre and back makes the turn and the swelling happen about the middle of
    // the icon. QPainter wants degrees, hence the conversion from radians.
    p.translate(_size / 2, _size / 2);
    p.rotate(f.turn * 180 / std::numbers::pi);
    p.scale(f.scale, f.scale);
    p.translate(-_size / 2, -_size / 2);
    p.drawImage(QRectF(0, 0, _size, _size), icon);
    p.restore();
}

SoulFlame *flameFor(double size, std::optional<qint64> &shown, std::optional<qint64> souls, QWidget *parent) {
    // The flame starts with the old count so that setSouls() can see the rise: shown 5 and souls 7
    // twinkles at once, an empty shown does not.
    auto *flame = new SoulFlame(size, shown, parent);
    flame->setSouls(souls);
    shown = souls;
    return flame;
}

} // namespace quorvel::wallet_screens
