/*
 * Draws the bevelled frames of the retro look and decides when that look applies, from the theme
 * found above a widget. Bevel turns its inset and ring count into layout margins and paints the
 * rings, or a pack's sprite, in the space this leaves; the sunken box, the face frame and the well
 * are built on it. VoiceFace works without a layout and places its child by hand, framed or round.
 * Ring width depends on the device pixel ratio, so both measure again when shown or moved to
 * another screen.
 */
#include "quorvel_screens/kit/dialup.h"

#include "brisomar/src/components/chrome_sprites.h"

#include "brisomar/src/tokens/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::kit {

namespace dialup {
bool isDialup(const QWidget *w) {
    // A widget with no theme above it counts as having the chrome off.
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t && brisomar::bevel::isBevelChrome(*t);
}
std::optional<double> voiceCorner(const brisomar::Tokens &t) {
    if (!brisomar::bevel::isBevelChrome(t))
        return std::nullopt;
    return 0.0;
}
} // namespace dialup

Bevel::Bevel(brisomar::BevelStyle style, QWidget *child, int rings, double inset, std::optional<QColor> color,
             QWidget *parent)
    : QWidget(parent), _style(style), _child(child), _rings(std::clamp(rings, 0, 2)), _inset(inset),
      _color(std::move(color)) {
    // A layout, so the child's size hints reach the bevel's parent.
    auto *lay = new QVBoxLayout(this);
    lay->setSpacing(0);
    if (_child)
        lay->addWidget(_child);
    // The ring count is already clamped to 0 to 2 here, and placeChild needs the layout made
    // above.
    placeChild();
}

void Bevel::placeChild() {
    // Layout margins are whole pixels, so the sum is rounded once at the end: an inset of 4 with
    // two rings of 1.5 gives 7.
    const int pad = int(std::round(_inset + ring() * _rings));
    layout()->setContentsMargins(pad, pad, pad, pad);
}

void Bevel::setBevelStyle(brisomar::BevelStyle style) {
    if (style == _style)
        return;
    _style = style;
    update();
}

void Bevel::setPaperFill(bool paper) {
    _paper = paper;
    update();
}

double Bevel::ring() const { return brisomar::bevel::ringOf(devicePixelRatioF()); }

bool Bevel::event(QEvent *e) {
    // The pixel ratio known at construction may not be that of the screen the widget ends up on.
    if (e->type() == QEvent::Show || e->type() == QEvent::ScreenChangeInternal)
        placeChild();
    return QWidget::event(e);
}

void Bevel::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
    // An explicit colour wins over the paper flag; with neither, fill stays empty and the painter
    // is handed no colour.
    std::optional<QColor> fill = _color;
    if (!fill && _paper)
        fill = palette.paper;
    // A pack's panel or well in place of the rings; a face's frame is the pack's orb.
    if (_style != brisomar::BevelStyle::pressed && !qobject_cast<const DialupFace *>(this) &&
        brisomar::paintChromeSprite(p, *t, this,
                                    _style == brisomar::BevelStyle::raised ? brisomar::ChromePart::panel
                                                                           : brisomar::ChromePart::well,
                                    QRectF(rect())))
        return;
    brisomar::bevel::paint(p, rect(), palette, _style, fill, ring(), _rings);
}

Bevel *sunken(QWidget *child, double inset, std::optional<QColor> color) {
    auto *b = new Bevel(brisomar::BevelStyle::sunken, child, 2, inset, color);
    b->setPaperFill(!color);
    return b;
}

DialupFace::DialupFace(double size, QWidget *child, QWidget *parent)
    : Bevel(brisomar::BevelStyle::sunken, child, 1, 0, std::nullopt, parent) {
    setPaperFill(true);
    // Rounded up so that a fractional size is not cut: 40.5 becomes 41.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
}

namespace {
void holdOne(brisomar::BrisomarScope *scope, QWidget *child) {
    if (child)
        scope->setContent(child);
}
} // namespace

DialupWell::DialupWell(QWidget *child, QWidget *parent)
    : brisomar::BrisomarScope({QStringLiteral("dialup-well")}, {}, parent) {
    setObjectName(QStringLiteral("dialup-well"));
    // The scope holds the sunken box even for a null child, which leaves an empty well.
    holdOne(this, sunken(child, 0));
}

DialupPanel::DialupPanel(QWidget *child, QWidget *parent)
    : brisomar::BrisomarScope({QStringLiteral("dialup-panel")}, {}, parent) {
    setObjectName(QStringLiteral("dialup-panel"));
    holdOne(this, child);
}

VoiceFace::VoiceFace(double size, QWidget *child, QWidget *parent) : QWidget(parent), _size(size), _child(child) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    // There is no layout here, so the child takes its place from place() alone.
    if (_child)
        _child->setParent(this);
    place();
}

QSize VoiceFace::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

bool VoiceFace::event(QEvent *e) {
    // A token change can switch between round and framed, and a screen change can alter the ring
    // width; both move the child.
    if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
        e->type() == QEvent::ScreenChangeInternal)
        place();
    return QWidget::event(e);
}

void VoiceFace::place() {
    _framed = dialup::isDialup(this);
    if (!_child)
        return;
    const QRect box = rect();
    if (_framed) {
        // One ring around the face, the face covering what is inside it.
        const double ring = brisomar::bevel::ringOf(devicePixelRatioF());
        // With a ring of 1, a 40 by 40 box leaves the child 38 by 38 at (1, 1).
        _child->setGeometry(QRectF(box).adjusted(ring, ring, -ring, -ring).toRect());
        // Undoes what the round branch may have left, or the face would stay clipped to a circle
        // inside its square frame.
        _child->setProperty("kit-round", false);
        _child->clearMask();
    } else {
        _child->setGeometry(box);
        // A picture clips itself with a smooth edge; anything else gets a mask.
        if (_child->property("kit-draws-round").toBool()) {
            // The child reads this property when it paints, so it needs a repaint to pick up the
            // change.
            _child->setProperty("kit-round", true);
            _child->update();
        } else {
            _child->setMask(QRegion(box, QRegion::Ellipse));
        }
    }
    update();
}

void VoiceFace::paintEvent(QPaintEvent *) {
    if (!_framed)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    const brisomar::DialupColors palette = brisomar::DialupColors::of(*t);
    brisomar::bevel::paint(p, rect(), palette, brisomar::BevelStyle::sunken, palette.paper,
                           brisomar::bevel::ringOf(devicePixelRatioF()), 1);
}

} // namespace quorvel::kit
