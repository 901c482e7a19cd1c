/*
 * Widgets that paint shadows around or inside a child, and widgets that paint a blurred, saturated
 * copy of what lies behind them. The shadow widgets filter their layers once in setShadows and
 * hand the kept ones to InsetPainter or OuterPainter at each paint. The backdrop widgets work out
 * a filter at paint time; paintFiltered then takes the image from backdropBehind, runs it through
 * filtered and draws it clipped to the rounded box. The image source is one process-wide function,
 * shared by all backdrops.
 */
#include "brisomar/src/tokens/surface_effects.h"

#include "brisomar/src/tokens/mask_blur.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace brisomar {
namespace {

// Gives the host a layout even when there is no child, since BrisomarOuterShadows::setShadows uses
// layout() unchecked. Adding the child to the layout also makes the host its parent.
void hostChild(QWidget *host, QWidget *child, int margin) {
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

// Created on first use and shared by the whole process; while it is empty, backdropBehind renders
// the parent instead.
BackdropSource &source() {
    static BackdropSource s;
    return s;
}

void paintFiltered(QWidget *w, const BackdropFilter &filter, double radius) {
    QImage behind = filtered(backdropBehind(w), filter);
    // With no image to show, nothing is painted and the widget stays as it is.
    if (behind.isNull()) return;
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The clip has to be set before the image is drawn, or its square corners would show past the
    // rounded box.
    p.setClipPath(roundedBox(QRectF(w->rect()), clampRadius(radius, w->size())));
    p.drawImage(QPointF(0, 0), behind);
}

} // namespace

BrisomarInsetShadows::BrisomarInsetShadows(QList<CssShadow> shadows, double radius, QWidget *child, QWidget *parent)
    : QWidget(parent), _radius(radius), _child(child) {
    hostChild(this, child, 0);
    setShadows(std::move(shadows), radius);
}

// Only layers that show are kept, so paints() and paintEvent need just an emptiness test.
void BrisomarInsetShadows::setShadows(QList<CssShadow> shadows, double radius) {
    _kept = CssShadowLayers::visibleInset(shadows);
    _radius = radius;
    update();
}

// Without a child the hint is an explicit zero size; with one it comes from the layout.
QSize BrisomarInsetShadows::sizeHint() const { return _child ? QWidget::sizeHint() : QSize(0, 0); }

void BrisomarInsetShadows::paintEvent(QPaintEvent *) {
    if (_kept.isEmpty()) return;
    QPainter p(this);
    InsetPainter(_kept, _radius).paint(p, size());
}

BrisomarOuterShadows::BrisomarOuterShadows(QList<CssShadow> shadows, double radius, QWidget *child, QWidget *parent)
    : QWidget(parent), _radius(radius), _child(child) {
    hostChild(this, child, 0);
    setShadows(std::move(shadows), radius);
}

// Rounded up so that a fractional reach isn't cut off at the widget's edge: 7.2 gives 8.
int BrisomarOuterShadows::margin() const {
    return _boxes.isEmpty() ? 0 : int(std::ceil(OuterPainter(_boxes, _radius).margin()));
}

void BrisomarOuterShadows::setShadows(QList<CssShadow> shadows, double radius) {
    _boxes = CssShadowLayers::outer(shadows);
    _radius = radius;
    // Read only after _boxes and _radius are set, because margin() is computed from both.
    const int m = margin();
    layout()->setContentsMargins(m, m, m, m);
    update();
}

void BrisomarOuterShadows::paintEvent(QPaintEvent *) {
    if (_boxes.isEmpty()) return;
    const int m = margin();
    QPainter p(this);
    // Moves the origin to the child's corner, as the painter draws a box that starts at 0, 0. With
    // a margin of 8, a widget 116 wide gives a box 100 wide.
    p.translate(m, m);
    OuterPainter(_boxes, _radius).paint(p, QSizeF(width() - 2 * m, height() - 2 * m));
}

std::optional<BackdropFilter> glassFilter(double blur, double saturate, double strength) {
    if (strength <= 0) return std::nullopt;
    BackdropFilter f;
    f.sigma = blur * strength;
    // Strength fades the saturation towards 1, not towards 0. With blur 20, saturate 1.8 and
    // strength 0.5, sigma is 10 and saturation is 0.8 * 0.5 + 1 = 1.4.
    const double s = (saturate - 1) * strength + 1;
    if (s != 1) f.saturation = s;
    return f;
}

// Only stores the function; it repaints nothing, so widgets use it from their next paint on.
void setBackdropSource(BackdropSource s) { source() = std::move(s); }

// A set source is asked first and gets the widget unchecked. The fallback gives a null image for a
// null widget, one without a parent or one of empty size.
QImage backdropBehind(const QWidget *widget) {
    if (source()) return source()(widget);
    QWidget *parent = widget ? widget->parentWidget() : nullptr;
    if (!parent || widget->size().isEmpty()) return {};
    // Without a compositor the parent's own background stands for what
    // lies behind (its children, this one included, are left out).
    QImage img(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the parent's background may not cover them all.
    img.fill(Qt::transparent);
    parent->render(&img, QPoint(), QRegion(widget->geometry()), QWidget::DrawWindowBackground);
    return img;
}

// Works on its own by-value copy, blurring first and saturating after; a null image comes straight
// back.
QImage filtered(QImage behind, const BackdropFilter &filter) {
    if (behind.isNull()) return behind;
    blurImage(behind, filter.sigma);
    if (filter.saturation) applyColorMatrix(behind, saturateMatrix(*filter.saturation));
    return behind;
}

BrisomarBackdrop::BrisomarBackdrop(double radius, bool on, QWidget *child, QWidget *parent)
    : QWidget(parent), _radius(radius), _on(on) {
    hostChild(this, child, 0);
}

std::array<double, 20> BrisomarBackdrop::saturate(double s) { return saturateMatrix(s); }

// Empty when the backdrop is off or no theme is found. The tokens are looked up again at each
// paint, so the filter follows the current ones.
std::optional<BackdropFilter> BrisomarBackdrop::filter() const {
    if (!_on) return std::nullopt;
    std::optional<BackdropFilter> f;
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(const_cast<BrisomarBackdrop *>(this));
        if (!t) return;
        BackdropFilter out;
        out.sigma = t->len(QStringLiteral("brisomar-blur-sm"));
        out.saturation = t->len(QStringLiteral("brisomar-glass-saturate"));
        f = out;
    });
    return f;
}

void BrisomarBackdrop::paintEvent(QPaintEvent *) {
    if (const auto f = filter()) paintFiltered(this, *f, _radius);
}

GlassBackdrop::GlassBackdrop(double blur, double saturate, double radius, double strength, QWidget *parent)
    : QWidget(parent), _blur(blur), _saturate(saturate), _radius(radius), _strength(strength) {
    // The layer covers its whole parent, so without this it would take the mouse events meant for
    // what is under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

// Keeps the layer as large as its parent. The event is passed on to the base class, not consumed,
// so the parent still handles its own resize.
bool GlassBackdrop::eventFilter(QObject *watched, QEvent *e) {
    if (watched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, e);
}

void GlassBackdrop::paintEvent(QPaintEvent *) {
    if (const auto f = filter()) paintFiltered(this, *f, _radius);
}

} // namespace brisomar
