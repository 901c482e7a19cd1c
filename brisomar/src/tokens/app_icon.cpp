/*
 * Turns an icon, an ink and the theme's look into a paint plan, and draws such plans in a passive
 * icon widget and in a push button. The drawing set, the wash and the mirroring are decided in
 * planAppIcon, so the paint code only has to place, flip and paint. The button takes one of
 * several forms: a child send button laid over it, a bevelled face, a flat tool, or a filled shape
 * that shrinks while held. The form is worked out afresh from the theme for painting and for the
 * size hint; only the child send button is kept, and an event filter and setPrimary bring it in
 * step. Theme values are read inside tokenGuard, with a fallback already set for when no theme is
 * found or a token fails.
 */
#include "brisomar/src/tokens/app_icon.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/components/retro_buttons.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/quorvel_logo.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_icons/src/pixel_icons.h"
#include "stelvane_base/words.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/focus.h"

#include <QFocusEvent>
#include <QPainter>

#include <algorithm>

namespace brisomar {

QColor iconInkAt(const QWidget *widget) {
    return widget ? widget->palette().color(QPalette::WindowText) : QColor(Qt::black);
}

// A pixel drawing is used only when the look asks for it and the set holds one under the icon's
// name; otherwise the icon's own paths are painted, so a pixel look can show both kinds side by
// side. The two sets are drawn in different coordinate boxes, 24 and 256, so fills and viewBox
// must change together.
AppIconPlan planAppIcon(const LucideIcon &icon, const QColor &color, double strokeWidth, bool wash, bool pixelLook,
                        bool rightToLeft) {
    AppIconPlan plan;
    plan.painter.color = color;
    plan.painter.strokeWidth = strokeWidth;
    const QString name = icon.nameText();
    const auto pixel = pixelLook ? stelvane::icons::pixelDrawing(name) : std::nullopt;
    if (pixel) {
        plan.painter.fills = {*pixel};
        plan.painter.viewBox = 24;
        plan.painter.crisp = true;
    } else {
        plan.painter.fills = {icon.mainText()};
        plan.painter.viewBox = 256;
        plan.painter.washOpacity = 0.2;
        // The wash is a second path under the main one and exists only for this set: asking for it
        // has no effect on a pixel drawing or on an icon without wash text.
        if (wash && !icon.washText().isEmpty()) plan.painter.washes = {icon.washText()};
    }
    // Only the wish to mirror is recorded here. The painter is not told, so whoever paints the
    // plan has to flip the coordinates first.
    plan.mirrored = rightToLeft && stelvane::icons::mirrorsInRtl(name);
    return plan;
}

AppIcon::AppIcon(const LucideIcon &icon, double size, QWidget *parent) : QWidget(parent), _icon(icon), _size(size) {
    installAccessibleFactory();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AppIcon::setIcon(const LucideIcon &icon) {
    _icon = icon;
    update();
}
// The size feeds sizeHint(), so the layout has to be told as well; the setters for icon, stroke,
// colour and wash change pixels only and just repaint.
void AppIcon::setIconSize(double size) {
    _size = size;
    updateGeometry();
    update();
}
void AppIcon::setStrokeWidth(double w) {
    _strokeWidth = w;
    update();
}
void AppIcon::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}
void AppIcon::setWash(bool wash) {
    _wash = wash;
    update();
}
void AppIcon::setSemanticLabel(const QString &label) { setAccessibleName(label); }

// The accessible name alone decides: with a name the icon is a visible graphic, with an empty one
// it is reported hidden, so a decorative icon needs no extra call.
AccessibleFacts AppIcon::accessibleFacts() const {
    AccessibleFacts f;
    f.name = accessibleName();
    f.role = f.name.isEmpty() ? QAccessible::Client : QAccessible::Graphic;
    f.hidden = f.name.isEmpty();
    return f;
}

// Rounded up so that a fractional size is not cut: 18.5 asks for 19, and paintEvent centres the
// icon with 0.25 left on each side.
QSize AppIcon::sizeHint() const { return QSize(qCeil(_size), qCeil(_size)); }

// The answer is false when there is no theme above, the token is missing or reading it fails, so
// the ordinary drawings are the default.
bool pixelLookAt(const QWidget *widget) {
    bool pixel = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<QWidget *>(widget)))
            pixel = t->raw(QStringLiteral("app-icons")).value_or(QString()).trimmed() == u"pixel";
    });
    return pixel;
}

// Built anew for each paint, so a changed palette, theme or layout direction shows at the next
// repaint without being stored here.
AppIconPlan AppIcon::plan() const {
    return planAppIcon(_icon, _color.value_or(iconInkAt(this)), _strokeWidth, _wash, pixelLookAt(this),
                       layoutDirection() == Qt::RightToLeft);
}

void AppIcon::paintEvent(QPaintEvent *) {
    const AppIconPlan p = plan();
    QPainter painter(this);
    const QPointF origin((width() - _size) / 2, (height() - _size) / 2);
    painter.translate(origin);
    if (p.mirrored) {
        // Flipping alone would throw the icon to the left of the origin; moving by its width first
        // maps x to size - x. At size 18 the left edge lands on 18 and the right edge on 0, the
        // same square as before.
        painter.translate(_size, 0);
        painter.scale(-1, 1);
    }
    tokenGuard([&] { p.painter.paint(painter, QSizeF(_size, _size)); });
}

namespace {

// Under the bevelled chrome a primary icon button is the chrome's framed
// send button: a child that covers the button and takes its presses.
DialupSendButton *retroSendOf(const IconTap *tap) {
    // No pointer to the send button is stored: its presence as a direct child is the state that
    // the size, the paint and the sync code all ask about. A send button nested deeper is not
    // taken for it.
    return tap->findChild<DialupSendButton *>(QString(), Qt::FindDirectChildrenOnly);
}

// Can be called at any time: it compares what the theme wants with the child that is there and
// returns when they agree. Not primary, no theme or a failed token all count as not wanted, which
// removes an existing child.
void syncRetroSend(IconTap *tap) {
    bool wanted = false;
    if (tap->primary())
        tokenGuard([&] {
            if (const TokensPtr t = BrisomarTheme::maybeOf(tap))
                wanted = bevel::isBevelChrome(*t);
        });
    DialupSendButton *send = retroSendOf(tap);
    if (wanted == bool(send))
        return;
    if (!wanted) {
        // The button takes focus for itself again before the child that received it is destroyed.
        tap->setFocusProxy(nullptr);
        delete send;
    } else {
        // The child's press becomes a click of the outer button, so listeners connect to the outer
        // one and need not know which form is drawn. The guarded pointer turns null once that
        // button is gone, which makes a late call do nothing.
        QPointer<IconTap> self(tap);
        send = new DialupSendButton(tap->accessibleName(), [self] {
            if (self && self->isEnabled())
                self->click();
        }, tap);
        send->setObjectName(tap->objectName() + QStringLiteral("-retro"));
        // Size and visibility are set by hand: no resize may follow to place the child, and Qt
        // leaves a child hidden when it is added to a parent that is already visible.
        send->setGeometry(tap->rect());
        send->show();
        tap->setFocusProxy(send);
    }
    // The size hint now comes from the other form, so the layout has to ask again.
    tap->updateGeometry();
    tap->update();
}

// Follows the look: the send button made or dropped as the tokens change,
// and kept over the whole button.
class RetroSendFollower : public QObject {
public:
    // The watched button is also the parent, so the follower lives as long as the button and needs
    // no removal.
    explicit RetroSendFollower(IconTap *tap) : QObject(tap), _tap(tap) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched != _tap)
            return false;
        const QEvent::Type type = e->type();
        // These are the moments at which the theme found above the button can differ: first
        // styling, a move to another parent, and a change of the tokens in scope.
        if (type == QEvent::Polish || type == QEvent::ParentChange ||
            type == stelvane::view::ScopeChangedEvent::eventType()) {
            syncRetroSend(_tap);
        } else if (type == QEvent::Resize) {
            if (DialupSendButton *send = retroSendOf(_tap))
                send->setGeometry(_tap->rect());
        }
        // The filter only observes; returning true would keep the event from the button itself.
        return false;
    }

private:
    IconTap *_tap;
};

} // namespace

IconTap::IconTap(const LucideIcon &icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _label(label) {
    applyLabel();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    installEventFilter(new RetroSendFollower(this));
    // Both signals share one slot, since startScale reads from look() whether the button is down
    // and so finds the direction itself.
    connect(this, &QAbstractButton::pressed, this, &IconTap::startScale);
    connect(this, &QAbstractButton::released, this, &IconTap::startScale);
    markHaptic();
}

// A disabled button has its mark cleared, so this has to run again when the enabled state changes.
void IconTap::markHaptic() { setHapticMark(this, isEnabled() ? std::optional(HapticKind::light) : std::nullopt); }

// The label is the words table's: looked up now and again when the language
// changes (unless the owner has named the button otherwise since).
void IconTap::applyLabel() {
    _shownLabel = stelvane::words::t(_label);
    setAccessibleName(_shownLabel);
    setToolTip(_shownLabel);
}

void IconTap::changeEvent(QEvent *e) {
    // _shownLabel still holds the text of the previous language here. If the accessible name
    // equals it, nobody has renamed the button and it may be looked up again; a name set by the
    // owner differs and is kept.
    if (e->type() == QEvent::LanguageChange && accessibleName() == _shownLabel)
        applyLabel();
    QAbstractButton::changeEvent(e);
    // Both results depend on isEnabled(): the haptic mark, and the scale, which goes back to 1
    // when a held button is disabled.
    if (e->type() == QEvent::EnabledChange) {
        markHaptic();
        startScale();
    }
}

double IconTap::scaleNow() const {
    if (_scale && _scale->isAnimating())
        return _scaleFrom + (_scaleTo - _scaleFrom) * _scale->curvedValue();
    return _scaleTo;
}

void IconTap::startScale() {
    const double target = look().scale;
    // Read before _scaleFrom and _scaleTo are overwritten, as it is computed from them. A release
    // halfway through a press thus starts at the 0.96 being drawn and returns to 1 without a jump.
    const double now = scaleNow();
    // Nothing to do when the target is already reached or a run towards it is under way;
    // restarting would stretch the animation with each further call, and paintEvent calls this
    // too.
    if (target == _scaleTo && (now == target || (_scale && _scale->isAnimating())))
        return;
    bool reduced = false;
    QEasingCurve curve(QEasingCurve::OutCubic);
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            reduced = t->reducedMotion();
            curve = t->curve(QStringLiteral("brisomar-ease-out"));
        }
    });
    if (!_scale) {
        _scale = new stelvane::view::AnimationController(120, this);
        connect(_scale, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    }
    _scaleFrom = now;
    _scaleTo = target;
    _scale->setCurve(curve);
    // Rewinding shows no change, because the run's start is the scale already drawn. With reduced
    // motion the run then jumps to its end, and scaleNow() gives the target at once.
    _scale->jumpTo(0);
    if (reduced)
        _scale->jumpTo(1);
    else
        _scale->forward();
    update();
}

void IconTap::setIconSize(double size) {
    _iconSize = size;
    updateGeometry();
    update();
}
void IconTap::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}
// The flag must be set before the sync, which reads it. The event filter hears nothing of this
// change, so the sync is called directly.
void IconTap::setPrimary(bool primary) {
    _primary = primary;
    syncRetroSend(this);
    update();
}
void IconTap::setBox(std::optional<double> box) {
    _box = box;
    updateGeometry();
    update();
}

void IconTap::setWash(bool wash) {
    _wash = wash;
    update();
}

// A box set by the owner wins over the theme's length. The starting 44 is 2.75rem at 16 pixels a
// rem and stays when there is no theme and no box, or when the length can't be read.
double IconTap::boxSide() const {
    double side = 44; // 2.75rem
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<IconTap *>(this)))
            side = _box ? *_box : t->lenOf(QStringLiteral("2.75rem"));
        else if (_box)
            side = *_box;
    });
    return side;
}

namespace {

// The bevel's face, and the touch area around it.
constexpr double kRetroSide = 40;
constexpr int kRetroArea = 48;

// Under the bevelled chrome an icon button inside a RetroIcons marker is a
// bevelled push button (a primary one keeps its own look).
bool retroAt(const IconTap *tap) {
    if (tap->primary() || !RetroIcons::of(tap))
        return false;
    bool retro = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<IconTap *>(tap)))
            retro = bevel::isBevelChrome(*t);
    });
    return retro;
}

// Under the bevelled chrome any other icon button is the chrome's flat tool.
bool toolAt(const IconTap *tap) {
    // The opposite marker test to retroAt, so the two can't both hold for one button, and a
    // primary button is neither.
    if (tap->primary() || RetroIcons::of(tap))
        return false;
    bool tool = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(const_cast<IconTap *>(tap)))
            tool = bevel::isBevelChrome(*t);
    });
    return tool;
}

// The ink comes from the chrome's colours, so a colour given with setColor does not show in this
// form, and the wash is left out.
void paintRetro(QPainter &p, IconTap *tap, const LucideIcon &icon, double iconSize) {
    const TokensPtr t = BrisomarTheme::maybeOf(tap);
    if (!t)
        return;
    const DialupColors c = DialupColors::of(*t);
    const bool down = tap->isDown();
    const QRectF face((tap->width() - kRetroSide) / 2, (tap->height() - kRetroSide) / 2, kRetroSide, kRetroSide);
    bevel::paint(p, face, c, down ? BevelStyle::pressed : BevelStyle::raised, std::nullopt,
                 bevel::ringOf(tap->devicePixelRatioF()), 2);
    const QColor ink = tap->isEnabled() ? c.onChrome : c.ink4;
    const AppIconPlan plan = planAppIcon(icon, ink, 2, false, pixelLookAt(tap), tap->layoutDirection() == Qt::RightToLeft);
    // Larger icons are held to 18 to stay well within the 40 pixel face; smaller ones keep their
    // size.
    const double side = std::min(iconSize, 18.0);
    p.save();
    // The icon moves one pixel right and down with the pressed bevel, so that it appears to sink
    // with the face.
    p.translate(face.center() - QPointF(side / 2, side / 2) + (down ? QPointF(1, 1) : QPointF()));
    if (plan.mirrored) {
        p.translate(side, 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, QSizeF(side, side));
    p.restore();
    // The chrome's ring: square, one pixel out from the face, one pixel wide.
    if (tap->look().ring)
        paintFocusRing(p, face, -1.5, 1, 1, c.onChrome);
}

} // namespace

// Only the bevelled form has a margin: (48 - 40) / 2 = 4 pixels on each side. The child send
// button is asked about first, as it replaces the other forms.
int IconTap::touchOverhang() const {
    if (retroSendOf(this) || !retroAt(this))
        return 0;
    return int(kRetroArea - kRetroSide) / 2;
}

// Asks for the forms in the same order as paintEvent. The two must agree, or a form would be drawn
// in room measured for another.
QSize IconTap::sizeHint() const {
    if (DialupSendButton *send = retroSendOf(this))
        return send->sizeHint();
    if (retroAt(this))
        return QSize(kRetroArea, kRetroArea);
    const int s = qCeil(boxSide());
    return QSize(s, s);
}


// Derives the whole state from the button at the moment of the call and keeps nothing, so painting
// and the scale run judge the state by the same rules.
IconTap::Look IconTap::look() const {
    Look l;
    const bool disabled = !isEnabled();
    const bool pressed = isDown();
    // Fallbacks used when no theme is above or a token fails.
    l.ink = _primary ? QColor(Qt::white) : _color.value_or(iconInkAt(this));
    l.fill = _primary ? QColor(0x3b, 0x82, 0xf6) : QColor(Qt::transparent);
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(const_cast<IconTap *>(this));
        if (!t) return;
        // The fallback is written into the expression itself, as in var(--app-ink, #1f2328), so a
        // theme lacking the token still gives a colour.
        auto ink = [&](const char *name, const char *fallback) {
            return t->colorOf(QStringLiteral("var(--%1, %2)").arg(QLatin1String(name), QLatin1String(fallback)));
        };
        if (toolAt(this)) {
            l.tool = true;
            l.ink = _color ? *_color : ink("app-ink", "#1f2328");
            l.fill = QColor(Qt::transparent);
        } else if (_primary) {
            l.ink = disabled ? ink("app-ink-3", "#8a8f98") : ink("app-on-accent", "#ffffff");
            l.fill = disabled ? ink("app-paper-3", "#ececef") : ink("app-accent", "#3b82f6");
        } else {
            // A colour set by the owner also holds while pressed; the press then shows in the fill
            // and the scale alone.
            l.ink = _color ? *_color : (pressed ? ink("app-ink-3", "#8a8f98") : ink("app-ink", "#1f2328"));
            l.fill = pressed ? ink("app-paper-3", "#ececef") : QColor(Qt::transparent);
        }
    });
    // A disabled primary button already has muted ink and fill from above, so it is not faded as
    // well.
    l.opacity = disabled && !_primary ? 0.4 : 1;
    // The flat tool shows a press by its bevel and stays at full size.
    l.scale = pressed && !disabled && !l.tool ? 0.92 : 1;
    // The keyboard's ring: only where the keyboard brought the focus, and
    // not once the pointer was pressed since (focus Qt moves on from a
    // widget a click hid comes as if by Tab).
    l.ring = _keyFocus && hasFocus() && focusPolicy() != Qt::NoFocus &&
             stelvane::view::focusReasonNow() != Qt::MouseFocusReason;
    return l;
}

void IconTap::paintEvent(QPaintEvent *) {
    if (retroSendOf(this))
        return; // the send button draws itself
    if (retroAt(this)) {
        QPainter p(this);
        tokenGuard([&] { paintRetro(p, this, _icon, _iconSize); });
        return;
    }
    const Look l = look();
    if (l.tool) {
        QPainter p(this);
        tokenGuard([&] { paintTool(p, l); });
        return;
    }
    // A button pressed by the program (setDown) starts its run here.
    if (l.scale != _scaleTo)
        startScale();
    const double box = boxSide();
    // Round, or square where the look takes the corners' rounding away.
    bool square = false;
    QColor ring = QColor(0x3b, 0x82, 0xf6);
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            square = t->len(QStringLiteral("brisomar-control-radius")) <= 0;
            ring = t->color(QStringLiteral("brisomar-focus-ring"));
        }
    });
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // With the origin at the centre, scaling shrinks the button towards its middle and the shapes
    // can be given as plus or minus half a side.
    p.translate(width() / 2.0, height() / 2.0);
    const double scale = scaleNow();
    p.scale(scale, scale);
    auto shape = [&](const QRectF &r) {
        if (square)
            p.drawRect(r);
        else
            p.drawEllipse(r);
    };
    const QRectF circle(-box / 2, -box / 2, box, box);
    if (l.fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(l.fill);
        shape(circle);
    }
    if (l.ring) {
        // 3 outside the box where the widget has the room, else along its
        // edge: never cut to pieces by the widget's bounds.
        const double room = std::min(width(), height()) / 2.0 / scale - 1;
        // A box of 44 in a widget of 44 at scale 1 leaves room for 22 - 1 = 21, so the ring is
        // drawn at 21 and its 2 pixel pen ends at the edge; in a widget of 52 it reaches the full
        // 25. The room is divided by the scale because the painter is already scaled.
        const double half = std::min(box / 2 + 3, room);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        shape(QRectF(-half, -half, 2 * half, 2 * half));
    }
    // Set after the fill and the ring, so that only the icon fades.
    p.setOpacity(l.opacity);
    const AppIconPlan plan = planAppIcon(_icon, l.ink, 2, _wash, pixelLookAt(this), layoutDirection() == Qt::RightToLeft);
    p.translate(-_iconSize / 2, -_iconSize / 2);
    if (plan.mirrored) {
        p.translate(_iconSize, 0);
        p.scale(-1, 1);
    }
    tokenGuard([&] { plan.painter.paint(p, QSizeF(_iconSize, _iconSize)); });
}

// The flat tool: the icon alone, sunk into a pressed bevel over the box
// (2.75rem, or the smaller one a tight row gave) while held; the keyboard's
// ring square along the box, in the icon's ink.
void IconTap::paintTool(QPainter &p, const Look &l) {
    const TokensPtr t = BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    const double side = boxSide();
    const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    // A disabled button never shows as sunk, even if it is still marked down.
    const bool down = isDown() && isEnabled();
    if (down)
        bevel::paint(p, box, DialupColors::of(*t), BevelStyle::pressed, QColor(Qt::transparent),
                     bevel::ringOf(devicePixelRatioF()), 2);
    const AppIconPlan plan = planAppIcon(_icon, l.ink, 2, _wash, pixelLookAt(this), layoutDirection() == Qt::RightToLeft);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(l.opacity);
    p.translate(box.center() - QPointF(_iconSize / 2, _iconSize / 2) + (down ? QPointF(1, 1) : QPointF()));
    if (plan.mirrored) {
        p.translate(_iconSize, 0);
        p.scale(-1, 1);
    }
    plan.painter.paint(p, QSizeF(_iconSize, _iconSize));
    p.restore();
    // Drawn after restore(), so the ring is neither faded with a disabled icon nor moved by the
    // pressed offset.
    if (l.ring)
        bevel::paintToolRing(p, box, l.ink);
}

void IconTap::enterEvent(QEnterEvent *e) {
    QAbstractButton::enterEvent(e);
    update();
}

void IconTap::leaveEvent(QEvent *e) {
    QAbstractButton::leaveEvent(e);
    update();
}

// Both focus handlers pass the old flag and the event through the same function. look() asks
// hasFocus() as well, so the flag alone never draws a ring.
void IconTap::focusInEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusInEvent(e);
    update();
}

void IconTap::focusOutEvent(QFocusEvent *e) {
    _keyFocus = stelvane::view::keyboardFocusAfter(_keyFocus, *e);
    QAbstractButton::focusOutEvent(e);
    update();
}

} // namespace brisomar
