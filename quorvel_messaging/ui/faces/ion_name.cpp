/*
 * Paints names for two worn styles. The first runs its letters from the ink colour into a plume
 * colour and draws a flickering plume behind the last letter, made of four layered shapes. Its
 * flicker comes from a shared clock, to which the widget attaches only while it is visible and
 * motion is allowed; at other times the plume rests at a fixed strength. The second paints its
 * name in one plain colour. Both elide a name that does not fit.
 */
#include "quorvel_messaging/ui/faces/ion_name.h"

#include "quorvel_messaging/ui/plates/shader_cosmetic.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel::faces {

// The table is indexed by the enum's value, so its order must match NameStyle: thruster is 5 and
// gives "NameStyle.thruster". A new style needs its entry at the same position, or the read goes
// past the end.
QString nameStyleText(NameStyle style) {
    static const char *names[] = {"texture", "gradient", "shimmer", "glow", "rainbow", "thruster", "shader", "frame"};
    return QStringLiteral("NameStyle.") + QString::fromLatin1(names[int(style)]);
}

IonNameText::IonNameText(QString text, QFont font, std::optional<double> size, double textScale, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _size(size), _scale(textScale) {
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A widget destroyed while animating still holds its attachment and gives it back here. The clock
// may have gone first, hence the second check.
IonNameText::~IonNameText() {
    if (_attached && _clock)
        _clock->detach();
}

// With no size and a scale of 1, these two give 19.6 and 46.2. Layout and painting below use
// reach() instead.
double IonNameText::roomOf(std::optional<double> size, double textScale) { return 1.4 * size.value_or(14) * textScale; }
double IonNameText::plumeOf(std::optional<double> size, double textScale) { return 3.3 * size.value_or(14) * textScale; }

double IonNameText::flickerAt(std::optional<double> time) {
    if (!time)
        return 0.85;
    // The two waves swing by 0.14 and 0.07 around 0.86, so the result stays between 0.65 and 1.07.
    // reach() relies on that upper bound, so the two must change together.
    return 0.86 + 0.14 * std::sin(23 * *time) + 0.07 * std::sin(61 * *time);
}

// The plume starts 0.1 of the font size after the text and is at most 3.2 × 1.07 sizes long. At
// size 14 that makes about 49.3 pixels.
double IonNameText::reach() const { return 0.1 * fontSize() + 3.2 * fontSize() * 1.07; }

double IonNameText::fontSize() const { return _size.value_or(14) * _scale; }

QFont IonNameText::shownFont() const {
    QFont f = _font;
    // Qt takes whole pixel sizes above zero, so the size is rounded and held at 1 or more: 14 at
    // scale 1.25 is 17.5 and becomes 18.
    f.setPixelSize(std::max(1, int(std::lround(fontSize()))));
    return f;
}

bool IonNameText::dark() const {
    bool isDark = false;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<IonNameText *>(this)))
            isDark = t->attrs().value(QStringLiteral("theme")) == u"dark";
    });
    return isDark;
}

// A dark theme gets plain white whatever its own ink is. Otherwise the theme's ink applies, and
// the palette's text colour stands in without a theme.
QColor IonNameText::ink() const {
    if (dark())
        return QColor::fromRgba(0xFFFFFFFF);
    QColor c = palette().color(QPalette::WindowText);
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<IonNameText *>(this)))
            c = t->color(QStringLiteral("app-ink"));
    });
    return c;
}

QColor IonNameText::plume() const { return QColor::fromRgba(dark() ? 0xFF8CCFFF : 0xFF1F6FD6); }

QSize IonNameText::sizeHint() const {
    const QFontMetricsF fm(shownFont());
    // Widgets do not paint past their box: the plume's whole reach is kept
    // (the plume's length at the strongest flicker, and its start).
    return QSize(int(std::ceil(fm.horizontalAdvance(_text) + reach())), int(std::ceil(fm.height())));
}

void IonNameText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double fs = fontSize(), room = reach();
    const QFont font = shownFont();
    const QFontMetricsF fm(font);
    // The plume's room is taken off before eliding, so a long name gives way to the plume. At
    // width 150 and size 14 the letters get about 100.7 pixels.
    const QString shown = fm.elidedText(_text, Qt::ElideRight, std::max(0.0, width() - room));
    const double tw = fm.horizontalAdvance(shown), th = fm.height();
    const double e = (height() - th) / 2;
    // The name, coloured from the ink into the plume colour.
    const QColor a = ink(), b = plume();
    // An empty name has no width, and the minimum of 1 keeps the gradient from having no length.
    QLinearGradient g(0, 0, std::max(tw, 1.0), 0);
    g.setColorAt(0, a);
    g.setColorAt(0.4, a);
    g.setColorAt(1, b);
    p.setFont(font);
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(QRectF(0, e, tw + 1, th), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // The plume, four layers of paths.
    const std::optional<double> tau =
        _attached && _clock ? std::optional<double>(std::fmod(_clock->seconds(), 1000.0)) : std::nullopt;
    const double f = flickerAt(tau);
    const double Lp = 3.2 * fs * f, Hp = 0.5 * fs;
    const double x0 = tw + 0.1 * fs, y0 = e + th / 2 + 0.04 * fs;
    struct Layer {
        double length, height;
        quint32 colour;
    };
    // Drawn from the largest and faintest to the smallest and opaque, so the bright core ends up
    // on top. At size 14 and rest, Lp is 38.08 and Hp is 7, which makes the outer layer 38.08 long
    // with a q of 11.9.
    for (const Layer &l : {Layer{1.0, 1.7, 0x4D7850FF}, Layer{0.85, 1.15, 0x9946AAFF}, Layer{0.6, 0.62, 0xF2C8F0FF},
                           Layer{0.28, 0.3, 0xFFFFFFFF}}) {
        const double o = Lp * l.length, q = Hp * l.height;
        QPainterPath path;
        // Each layer opens 0.17 q above and below the middle, bulges towards the control points
        // and closes to a point at x0 + o.
        path.moveTo(x0, y0 - 0.17 * q);
        path.quadTo(x0 + 0.35 * o, y0 - 0.55 * q, x0 + o, y0);
        path.quadTo(x0 + 0.35 * o, y0 + 0.55 * q, x0, y0 + 0.17 * q);
        path.closeSubpath();
        const QColor c = QColor::fromRgba(l.colour);
        QColor clear = c;
        clear.setAlpha(0);
        QLinearGradient lg(x0, 0, x0 + o, 0);
        lg.setColorAt(0, c);
        lg.setColorAt(1, clear);
        p.fillPath(path, lg);
    }
}

void IonNameText::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    updateMotion();
}

void IonNameText::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    // Qt has already cleared the visible flag when it sends the hide event, so this call detaches
    // from the clock.
    updateMotion();
}

bool IonNameText::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType()) {
        updateMotion();
        update();
    }
    return QWidget::event(e);
}

// Brings the clock attachment in line with what is wanted now, and may be called at any time.
// _attached pairs each attach with one detach. Reduced motion from either the theme or the
// platform is enough to stop the plume.
void IonNameText::updateMotion() {
    bool want = isVisible();
    if (want) {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this); t && t->reducedMotion())
            want = false;
        if (brisomar::BrisomarTheme::platformViewData(this).reducedMotion)
            want = false;
    }
    if (want && !_attached) {
        if (!_clock)
            if (const plates::CosmeticsKit *kit = stelvane::view::Scope<plates::CosmeticsKit>::peek(this))
                _clock = kit->clock;
        // Without a clock the name simply stays still, and the next call looks for one again.
        if (!_clock)
            return;
        _clock->attach();
        _attached = true;
        connect(_clock.data(), &plates::IonClock::ticked, this, qOverload<>(&QWidget::update), Qt::UniqueConnection);
    } else if (!want && _attached) {
        _attached = false;
        if (_clock) {
            disconnect(_clock.data(), &plates::IonClock::ticked, this, nullptr);
            _clock->detach();
        }
        // One more paint replaces the last flicker frame with the resting plume.
        update();
    }
}

ShaderNameText::ShaderNameText(QString text, QString id, QFont font, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _id(std::move(id)), _font(std::move(font)), _color(color) {
    setObjectName(QStringLiteral("shader-name-") + _id);
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A colour given by the caller wins, then the theme's ink, then the palette's text colour.
QColor ShaderNameText::color() const {
    if (_color)
        return *_color;
    QColor c = palette().color(QPalette::WindowText);
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ShaderNameText *>(this)))
            c = t->color(QStringLiteral("app-ink"));
    });
    return c;
}

QSize ShaderNameText::sizeHint() const {
    const QFontMetricsF fm(_font);
    // Rounded up so that a fraction of a pixel does not make paintEvent() elide a name that has
    // its full hint.
    return QSize(int(std::ceil(fm.horizontalAdvance(_text))), int(std::ceil(fm.height())));
}

void ShaderNameText::paintEvent(QPaintEvent *) {
    // Without its program the name shows in its plain colour, never blank.
    QPainter p(this);
    p.setFont(_font);
    p.setPen(color());
    const QFontMetricsF fm(_font);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fm.elidedText(_text, Qt::ElideRight, width()));
}

QString ShaderNameText::assetOf(const QString &id) { return plates::ShaderCosmetic::assetOf(CosmeticKind::name, id); }

} // namespace quorvel::faces
