/*
 * Draws a name as a widget in two forms: glowing letters with a plume trailing off their end, and
 * letters run through a cosmetic's own shader. Both take their letter pictures from the mask cache
 * in the CosmeticsKit scope, and their program from that kit's ShaderPrograms, asking again when
 * it reports a change. Showing the widget looks for the program and then updates the hold on the
 * shared clock; hiding it lets the clock go. Painting works at any stage: without a program one
 * form draws its plume from paths and the other tints its letters.
 */
#include "quorvel_screens/me/faces/ion_name.h"

#include "quorvel_screens/me/plates/shader_cosmetic.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/scope.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvel::faces {

// The table is indexed by the enum's value, so its order must follow NameStyle: thruster is 5 and
// gives "NameStyle.thruster".
QString nameStyleText(NameStyle style) {
    static const char *names[] = {"texture", "gradient", "shimmer", "glow", "rainbow", "thruster", "shader", "frame"};
    return QStringLiteral("NameStyle.") + QString::fromLatin1(names[int(style)]);
}

IonNameText::IonNameText(QString text, QFont font, std::optional<double> size, double textScale, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _size(size), _scale(textScale) {
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The clock is held through a QPointer because it may be gone before the name is. Only an attached
// name detaches, so each hold on the clock is given back once.
IonNameText::~IonNameText() {
    if (_attached && _clock)
        _clock->detach();
}

// With no size and a scale of 1 this is 1.4 * 14 = 19.6, and plumeOf gives 46.2.
double IonNameText::roomOf(std::optional<double> size, double textScale) { return 1.4 * size.value_or(14) * textScale; }
double IonNameText::plumeOf(std::optional<double> size, double textScale) { return 3.3 * size.value_or(14) * textScale; }

// Two sines of different speed are added, so the result lies between 0.65 and 1.07. The upper end,
// 0.86 + 0.14 + 0.07, is the 1.07 in reach(); a change to these strengths has to be made there
// too.
double IonNameText::flickerAt(std::optional<double> time) {
    if (!time)
        return 0.85;
    return 0.86 + 0.14 * std::sin(23 * *time) + 0.07 * std::sin(61 * *time);
}

// The gap before the plume plus its greatest length. At font size 14 that is 1.4 + 47.9, about
// 49.3, which sizeHint adds to the text and paintEvent takes off the room for the letters.
double IonNameText::reach() const { return 0.1 * fontSize() + 3.2 * fontSize() * 1.07; }

double IonNameText::fontSize() const { return _size.value_or(14) * _scale; }

// QFont refuses a pixel size of zero or less, so a very small size or scale still gives 1.
QFont IonNameText::shownFont() const {
    QFont f = _font;
    f.setPixelSize(std::max(1, int(std::lround(fontSize()))));
    return f;
}

// Without a theme above the widget the answer stays false, and plume() then takes its light-theme
// colour.
bool IonNameText::dark() const {
    bool isDark = false;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<IonNameText *>(this)))
            isDark = t->attrs().value(QStringLiteral("theme")) == u"dark";
    });
    return isDark;
}

// White on a dark theme whatever its own ink is. Otherwise the theme's ink, with the palette's
// text colour standing when no theme is found.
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

// The kit is asked only while no masks are held. A private set made here therefore stays in use
// even if the name is later placed under a kit.
plates::NameMasks &IonNameText::rasters() {
    if (!_masks)
        if (const plates::CosmeticsKit *kit = stelvane::view::Scope<plates::CosmeticsKit>::peek(this))
            _masks = kit->masks;
    if (!_masks)
        _masks = std::make_shared<plates::NameMasks>(); // outside a client's kit
    return *_masks;
}

// Runs on each show and whenever the kit's programs change, until a program is held. Where no kit
// is found nothing is connected, and the next show looks again.
void IonNameText::takeProgram() {
    if (_shader)
        return;
    if (!_programs)
        if (const plates::CosmeticsKit *kit = stelvane::view::Scope<plates::CosmeticsKit>::peek(this); kit && kit->programs) {
            _programs = kit->programs;
            connect(_programs.data(), &plates::ShaderPrograms::changed, this, &IonNameText::takeProgram,
                    Qt::UniqueConnection);
        }
    if (!_programs)
        return;
    _shader = _programs->of(programAsset());
    if (!_shader)
        return; // a later change asks again; a failed load never comes
    // The asset of this name is fixed, so once its program is here there is nothing more to listen
    // for.
    disconnect(_programs.data(), &plates::ShaderPrograms::changed, this, &IonNameText::takeProgram);
    update(); // only the name paints again
}

// No value means the name stands still. The wrap at 1000 seconds keeps the number small before
// uniforms() narrows it to a float: 1234.5 becomes 234.5.
std::optional<double> IonNameText::motion() const {
    if (!_attached || !_clock)
        return std::nullopt;
    return std::fmod(_clock->seconds(), 1000.0);
}

// The last float tells a still name from one whose time happens to be 0. The letters are passed by
// their edges: with e = 5, tw = 100 and th = 20, the fifth to seventh floats are 5, 100 and 25.
std::array<float, 9> IonNameText::uniforms(double wide, double h, double e, double tw, double th) const {
    const std::optional<double> tau = motion();
    return {float(wide), float(h), float(tau.value_or(0)), 0, float(e), float(tw), float(e + th), float(fontSize()),
            tau ? 1.0f : 0.0f};
}

// Needs _shader to be set, which paintEvent checks first. The program may choose another ratio
// than the screen's, held here between 0.25 and 4: at 2, an area 120 wide gives a picture of 240
// pixels, which drawImage fits back into the area.
QImage IonNameText::shaded(const plates::NameMasks::Mask &raster, double wide, double e, double ratio, bool mirrored) const {
    const double r = std::clamp(_shader->runRatio(ratio), 0.25, 4.0);
    QImage picture(std::max(1, int(std::ceil(wide * r))), std::max(1, int(std::ceil(height() * r))),
                   QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the program runs.
    picture.fill(Qt::transparent);
    const std::array<float, 9> u = uniforms(wide, height(), e, raster.size.width(), raster.size.height());
    // Mirrored letters in, mirrored picture out: the letters read as they
    // are and the plume trails to the left.
    const QImage letters = mirrored ? raster.image.mirrored(true, false) : raster.image;
    _shader->run(picture, u, r, &letters);
    return mirrored ? picture.mirrored(true, false) : picture;
}

// Draws the plume for a line read left to right; paintEvent flips the painter for the other
// direction. At font size 20 and the still flicker of 0.85, the full length Lp is 54.4 and the
// plume starts 2 after the letters.
void IonNameText::paintPlume(QPainter &p, double tw, double e, double th) const {
    const double fs = fontSize();
    const double f = flickerAt(motion());
    const double Lp = 3.2 * fs * f, Hp = 0.5 * fs;
    const double x0 = tw + 0.1 * fs, y0 = e + th / 2 + 0.04 * fs;
    struct Layer {
        double length, height;
        quint32 colour;
    };
    // The order matters, as each layer is painted over the one before: the long, wide blue one
    // first, the short white core last. With Lp at 54.4 the core is about 15.2 long.
    for (const Layer &l : {Layer{1.0, 1.7, 0x4D7850FF}, Layer{0.85, 1.15, 0x9946AAFF}, Layer{0.6, 0.62, 0xF2C8F0FF},
                           Layer{0.28, 0.3, 0xFFFFFFFF}}) {
        const double o = Lp * l.length, q = Hp * l.height;
        QPainterPath path;
        // Two curves run from a blunt end at the letters, 0.34 * q high, to a point at x0 + o. The
        // gradient reaches zero alpha at that same point, so the tip fades out.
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

void IonNameText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    // The line as laid out, coloured from the ink into the plume colour,
    // kept as a picture per text, colours, width and ratio.
    const plates::NameMasks::Mask &raster =
        rasters().coloured(_text, shownFont(), std::max(0.0, width() - reach()), ratio, _scale, ink(), plume());
    // The letters are centred in height: in a box 30 high, letters 20 high start at e = 5.
    const double tw = raster.size.width(), th = raster.size.height(), e = (height() - th) / 2;
    // Right to left the name stands at the right and its plume trails left.
    const bool rtl = isRightToLeft();
    // Returns before the painter is flipped below, because shaded() already mirrors its own
    // picture.
    if (_shader) {
        // The program's area: the name and the whole plume.
        const double wide = std::min(double(width()), tw + plumeOf(_size, _scale));
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(rtl ? width() - wide : 0, 0, wide, height()), shaded(raster, wide, e, ratio, rtl));
        return;
    }
    // Flipping the painter lets paintPlume keep its left-to-right sums: in a box 200 wide, a plume
    // start at 102 lands at 98.
    if (rtl) {
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Mirrored back, so the letters read as they are.
    p.drawImage(QRectF(0, e, tw, th), rtl ? raster.image.mirrored(true, false) : raster.image);
    paintPlume(p, tw, e, th);
}

void IonNameText::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    takeProgram();
    updateMotion();
}

void IonNameText::hideEvent(QHideEvent *e) {
    // Qt has already marked the widget as not visible when this event arrives, so updateMotion
    // finds it hidden and lets the clock go.
    QWidget::hideEvent(e);
    updateMotion();
}

// New tokens can change both the colours and whether motion is allowed. The colours are read while
// painting, so a repaint picks them up.
bool IonNameText::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType()) {
        updateMotion();
        update();
    }
    return QWidget::event(e);
}

namespace {

// Holds the kit's clock while the name is shown and motion is allowed; each
// tick repaints it. Let go, the name paints its still form once more.
void followClock(QWidget *name, QPointer<plates::IonClock> &clock, bool &attached) {
    plates::followClock(name, name->isVisible() && plates::motionAllowed(name), clock, attached);
}

} // namespace

void IonNameText::updateMotion() { followClock(this, _clock, _attached); }

ShaderNameText::ShaderNameText(QString text, QString id, QFont font, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _id(std::move(id)), _font(std::move(font)), _color(color) {
    setObjectName(QStringLiteral("shader-name-") + _id);
    setAccessibleName(_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ShaderNameText::~ShaderNameText() {
    if (_attached && _clock)
        _clock->detach();
}

QString ShaderNameText::assetOf(const QString &id) { return plates::ShaderCosmetic::assetOf(CosmeticKind::name, id); }

// A font set in points reports a pixel size of -1, so QFontInfo is asked for the size really used,
// with 14 as the last resort.
double ShaderNameText::fontSize() const {
    if (_font.pixelSize() > 0)
        return _font.pixelSize();
    const int shown = QFontInfo(_font).pixelSize();
    return shown > 0 ? shown : 14;
}

QFont ShaderNameText::shownFont() const { return _font; }

// A missing theme counts as light, the opposite default to asking for dark, and reaches the
// program as 1 in the last uniform.
bool ShaderNameText::light() const {
    bool isDark = false;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<ShaderNameText *>(this)))
            isDark = t->attrs().value(QStringLiteral("theme")) == u"dark";
    });
    return !isDark;
}

// The colour given at construction wins, then the theme's ink, then the palette's text colour.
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
    // Widgets paint only inside their box: it keeps the glow's margin, as
    // the other glowing names do.
    const QFontMetricsF fm(shownFont());
    // The margin is 1.2 font sizes on each side and 0.8 above and below, so size 20 adds 48 to the
    // width and 32 to the height. uniforms() and paintEvent use the same factors and must change
    // with these.
    const double fs = fontSize();
    return QSize(int(std::ceil(fm.horizontalAdvance(_text) + 2.4 * fs)), int(std::ceil(fm.height() + 1.6 * fs)));
}

plates::NameMasks &ShaderNameText::masks() {
    if (!_masks)
        if (const plates::CosmeticsKit *kit = stelvane::view::Scope<plates::CosmeticsKit>::peek(this))
            _masks = kit->masks;
    if (!_masks)
        _masks = std::make_shared<plates::NameMasks>(); // outside a client's kit
    return *_masks;
}

// The same id keeps its loaded program. For a new one the old program is dropped before the new is
// asked for, and the repaint here shows the plain colour if takeProgram finds nothing yet.
void ShaderNameText::setId(QString id) {
    if (id == _id)
        return;
    _id = std::move(id);
    setObjectName(QStringLiteral("shader-name-") + _id);
    _shader.reset();
    _shaderId.clear();
    takeProgram();
    update();
}

// Stays connected after success, unlike the glowing name, because setId may need another program
// later. Changes that come while the right one is held end at the first test.
void ShaderNameText::takeProgram() {
    if (_shader && _shaderId == _id)
        return;
    if (!_programs)
        if (const plates::CosmeticsKit *kit = stelvane::view::Scope<plates::CosmeticsKit>::peek(this); kit && kit->programs) {
            _programs = kit->programs;
            connect(_programs.data(), &plates::ShaderPrograms::changed, this, &ShaderNameText::takeProgram,
                    Qt::UniqueConnection);
        }
    const QString asset = assetOf(_id);
    if (!_programs || asset.isEmpty())
        return;
    plates::ProgramRef p = _programs->of(asset);
    if (!p)
        return; // a later change asks again
    _shader = std::move(p);
    // Records which id the program belongs to; ready() compares it with the current one before the
    // program is used.
    _shaderId = _id;
    update();
}

// First the glow rectangle's size and its offset from the letters, then the letters' edges in
// units of 1/80 of the font size. With fs = 40, tw = 100, th = 50 and h = 82 the rectangle is 196
// by 114 at -48, -16, the unit is 0.5, and the edges are 96, 64, 296 and 164.
std::array<float, 11> ShaderNameText::uniforms(double tw, double th, double h) const {
    const double fs = fontSize(), c = (h - th) / 2, u = fs / 80;
    // A still name is drawn at the fixed moment 1.5.
    const double tau = _attached && _clock ? std::fmod(_clock->seconds(), 1000.0) : 1.5;
    return {float(tw + 2.4 * fs), float(th + 1.6 * fs), float(-1.2 * fs), float(c - 0.8 * fs), float(u),
            float(1.2 * fs / u),  float(0.8 * fs / u),  float((tw + 1.2 * fs) / u), float((th + 0.8 * fs) / u),
            float(tau),           light() ? 1.0f : 0.0f};
}

void ShaderNameText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    const double margin = 1.2 * fontSize();
    const plates::NameMasks::Mask &mask = masks().of(_text, shownFont(), std::max(0.0, width() - 2 * margin), ratio, 1);
    const double tw = mask.size.width(), th = mask.size.height(), c = (height() - th) / 2;
    // The name stands at the leading edge of its box, inside the glow's margin.
    const double x0 = isRightToLeft() ? std::max(margin, width() - margin - tw) : margin;
    if (!ready()) {
        // Without its program the name shows in its plain colour, never blank.
        QImage tinted = mask.image;
        {
            // SourceIn keeps the letters' alpha and replaces their colour. Painting on a copy
            // leaves the cached mask as it was, and the block ends this painter before the copy is
            // drawn.
            QPainter t(&tinted);
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(tinted.rect(), color());
        }
        p.drawImage(QRectF(x0, c, tw, th), tinted);
        return;
    }
    const std::array<float, 11> u = uniforms(tw, th, height());
    const double fs = fontSize();
    // The rectangle that the first uniforms describe, placed at the letters' real start: at font
    // size 20 it begins 24 before them and 16 above.
    const QRectF q(x0 - 1.2 * fs, c - 0.8 * fs, u[0], u[1]);
    QImage image(int(std::ceil(q.width() * ratio)), int(std::ceil(q.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    _shader->run(image, u, ratio, &mask.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(q, image);
}

void ShaderNameText::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    takeProgram();
    updateMotion();
}

void ShaderNameText::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    updateMotion();
}

bool ShaderNameText::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType()) {
        updateMotion();
        update();
    }
    return QWidget::event(e);
}

void ShaderNameText::updateMotion() { followClock(this, _clock, _attached); }

} // namespace quorvel::faces
