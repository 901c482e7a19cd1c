/*
 * Turns mouse, keyboard and accessibility input into one tap action, with an optional menu on long
 * press or right click, and draws focus rings around other widgets. Raw hover, press and focus
 * flags change through setFlag, which compares the effective PressState before and after and
 * rebuilds the content, repaints and emits only on a real difference. Content comes from a builder
 * through reconcile and placeChildren, while a painter draws straight onto the widget. Press scale
 * and press ease are separate animations, both started from the pressed flag. BrisomarFocusRing
 * wraps a child, reserves room for the ring and paints it on a layer above.
 */
#include "brisomar/src/components/pressable.h"

#include "stelvane_view/focus.h"

#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_view/scope.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/animation.h"
#include "stelvane_view/effects.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brisomar {

using stelvane::view::AnimationController;

BrisomarPressable::BrisomarPressable(QWidget *parent) : QWidget(parent) {
    installAccessibleFactory();
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    refresh();
}

BrisomarPressable::~BrisomarPressable() = default;

void BrisomarPressable::setOnTap(std::function<void()> onTap) {
    const bool was = bool(_onTap);
    _onTap = std::move(onTap);
    // Swapping one handler for another needs no refresh; only gaining or losing one changes
    // whether the widget can be tapped.
    if (was != bool(_onTap)) {
        if (!_onTap)
            cancelPress();
        refresh();
    }
}

void BrisomarPressable::setOnMenu(std::function<void()> onMenu) { _onMenu = std::move(onMenu); }

void BrisomarPressable::setBuilder(Builder builder) {
    _builder = std::move(builder);
    rebuildContent();
}

void BrisomarPressable::setPainter(Painter painter) {
    _painter = std::move(painter);
    update();
}

void BrisomarPressable::setHaptic(HapticKind kind) {
    _haptic = kind;
    refresh();
}

void BrisomarPressable::setPressScale(std::optional<PressScale> scale) {
    _pressScale = scale;
    startScale();
}

void BrisomarPressable::setSemanticLabel(const QString &label) {
    _label = label;
    setAccessibleName(label);
}
void BrisomarPressable::setButton(bool button) { _button = button; }
void BrisomarPressable::setToggled(std::optional<bool> toggled) { _toggled = toggled; }
void BrisomarPressable::setSelected(std::optional<bool> selected) { _selected = selected; }
void BrisomarPressable::setFocusable(bool focusable) {
    _focusable = focusable;
    refresh();
}
void BrisomarPressable::setExternalSemantics(bool external) { _external = external; }
void BrisomarPressable::setAccessibleRole(std::optional<QAccessible::Role> role) { _role = role; }
void BrisomarPressable::setPreferredSize(QSize size) {
    _preferred = size;
    updateGeometry();
}

// The raw flags are masked here instead of being cleared, so a pointer that is still over the
// widget counts as hovering again once taps are enabled.
PressState BrisomarPressable::pressState() const {
    const bool on = enabledForTaps();
    return PressState{_hovered && on, _pressed && on, _focusShown && on, !on};
}

// Interpolates between the two ends by the curved progress: from 1 to 0.96 at 0.5 gives 1 - 0.04 *
// 0.5 = 0.98.
double BrisomarPressable::contentScale() const {
    if (!_scale)
        return _pressScale && pressState().pressed ? _scaleTo : 1;
    return _scaleFrom + (_scaleTo - _scaleFrom) * _scale->curvedValue();
}

void BrisomarPressable::activate() {
    if (_onTap) {
        auto tap = _onTap; // the handler may replace itself
        tap();
    }
}

AccessibleFacts BrisomarPressable::accessibleFacts() const {
    AccessibleFacts s;
    // An explicit role wins. A toggled value makes a check box only when the widget is not a
    // button; a toggled button stays a button and is reported as checkable below.
    if (_role)
        s.role = *_role;
    else if (_toggled && !_button)
        s.role = QAccessible::CheckBox;
    else
        s.role = _button ? QAccessible::Button : QAccessible::Client;
    s.name = _label;
    s.disabled = !enabledForTaps();
    s.focusable = _focusable;
    s.focused = hasFocus();
    if (_toggled) {
        s.checkable = true;
        s.checked = *_toggled;
    }
    if (_selected) {
        s.selected = *_selected;
        // A radio button reports its selection as the checked state as well.
        if (s.role == QAccessible::RadioButton) {
            s.checkable = true;
            s.checked = *_selected;
        }
    }
    // The press action is offered only while taps are enabled, and its guarded pointer makes it do
    // nothing once the widget is gone.
    if (enabledForTaps()) {
        QPointer<const BrisomarPressable> self(this);
        s.press = [self] {
            if (self)
                const_cast<BrisomarPressable *>(self.data())->activate();
        };
    }
    return s;
}

// A valid preferred size beats the content's own hint.
QSize BrisomarPressable::sizeHint() const {
    if (_preferred.isValid())
        return _preferred;
    if (_content)
        return _content->sizeHint();
    return QWidget::sizeHint();
}

// Only the first child is used and an empty list clears the content. No layout is involved, so
// resizeEvent has to repeat the geometry.
void BrisomarPressable::placeChildren(const std::vector<stelvane::view::Slot> &children) {
    _content = children.empty() ? nullptr : children.front().widget.data();
    if (_content) {
        _content->setParent(this);
        // Mouse events pass through the content, so presses reach this widget wherever they land.
        _content->setAttribute(Qt::WA_TransparentForMouseEvents);
        _content->setGeometry(rect());
        _content->show();
    }
    updateGeometry();
}

void BrisomarPressable::rebuildContent() {
    std::vector<stelvane::view::Element> elements;
    if (_builder)
        elements.push_back(_builder(pressState()));
    // Reconciling can put a different widget into _content, which is why the effect is looked up
    // again afterwards.
    stelvane::view::reconcile(*this, elements);
    if (_content && _pressScale) {
        auto *fx = qobject_cast<stelvane::view::PoseEffect *>(_content->graphicsEffect());
        if (!fx) {
            fx = new stelvane::view::PoseEffect(_content);
            _content->setGraphicsEffect(fx);
        }
        // Sets the current scale at once, so content replaced in the middle of an animation does
        // not flash at full size.
        fx->setPose(stelvane::view::Pose{1, contentScale(), {}});
    }
}

void BrisomarPressable::paintEvent(QPaintEvent *) {
    if (!_painter)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = _pressScale ? contentScale() : 1;
    if (s != 1) {
        // Scales about the centre: at width 100 and scale 0.9 the left edge moves to 50 - 50 * 0.9
        // = 5.
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(s, s);
        p.translate(-width() / 2.0, -height() / 2.0);
    }
    const PressState st = pressState();
    tokenGuard([&] { _painter(p, QRectF(rect()), st); });
}

void BrisomarPressable::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (_content)
        _content->setGeometry(rect());
}

// The flag is a reference to one of the members, and its address tells whether it is the pressed
// one.
void BrisomarPressable::setFlag(bool &flag, bool value) {
    if (flag == value)
        return;
    const PressState before = pressState();
    flag = value;
    // The animations follow the raw pressed flag and start before the comparison, so they can run
    // back even when the effective state stays the same.
    if (&flag == &_pressed) {
        startScale();
        startEase();
    }
    const PressState after = pressState();
    if (after == before)
        return;
    if (_builder)
        rebuildContent();
    update();
    // Emitted last, when the state, content and repaint are settled, because a listener may do
    // anything, even delete this widget.
    Q_EMIT pressStateChanged(after);
}

void BrisomarPressable::refresh() {
    const bool on = enabledForTaps();
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // TabFocus only: a click presses the widget without giving it focus.
    setFocusPolicy(on && _focusable ? Qt::TabFocus : Qt::NoFocus);
    // Changing the policy does not take away focus already held, so it is dropped explicitly.
    if (!on && hasFocus())
        clearFocus();
    setHapticMark(this, on ? std::optional<HapticKind>(_haptic) : std::nullopt);
    if (_builder)
        rebuildContent();
    update();
}

// The controller is created once; later calls only store the duration, which startEase hands over
// at the next press or release.
void BrisomarPressable::setPressEase(qint64 ms) {
    _easeMs = ms;
    if (!_ease) {
        _ease = new AnimationController(ms, this);
        _ease->setCurve(QEasingCurve::OutCubic);
        connect(_ease, &AnimationController::valueChanged, this, [this] { update(); });
    }
}

double BrisomarPressable::pressEase() const { return _ease ? _ease->curvedValue() : 0; }

void BrisomarPressable::startEase() {
    if (!_ease)
        return;
    bool reduced = false;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this))
            reduced = t->reducedMotion();
    });
    // With reduced motion the duration is 0, so the value goes to its end without a visible run.
    _ease->setDuration(reduced ? 0 : _easeMs);
    _ease->animateTo(pressState().pressed ? 1 : 0);
}

void BrisomarPressable::startScale() {
    if (!_pressScale)
        return;
    bool reduced = false;
    double ms = 120;
    QEasingCurve curve(QEasingCurve::OutCubic);
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            reduced = t->reducedMotion();
            // The token's count is divided by 1000 to get milliseconds: 120000 becomes 120.
            ms = double(t->duration(QStringLiteral("brisomar-duration-fast")).count()) / 1000.0;
            curve = t->curve(QStringLiteral("brisomar-ease-out"));
        }
    });
    // Under reduced motion the target stays 1, so a press does not shrink the content at all.
    const double target = pressState().pressed && !reduced ? pressedScale(*_pressScale) : 1;
    if (!_scale) {
        _scale = new AnimationController(0, this);
        connect(_scale, &AnimationController::valueChanged, this, [this] {
            if (_content)
                if (auto *fx = qobject_cast<stelvane::view::PoseEffect *>(_content->graphicsEffect()))
                    fx->setPose(stelvane::view::Pose{1, contentScale(), {}});
            update();
        });
    }
    // Read before the ends change, so a reversal starts where the last run had got to: let go at
    // 0.98 on the way to 0.96, it runs from 0.98 back to 1.
    const double now = contentScale();
    // Nothing to do when already heading for this target or resting on it; restarting would
    // stretch the run.
    if (target == _scaleTo && (_scale->isAnimating() || now == target))
        return;
    _scaleFrom = now;
    _scaleTo = target;
    _scale->setCurve(curve);
    _scale->setDuration(qint64(std::lround(ms)));
    // Rewound only after _scaleFrom is set, so progress 0 shows the scale already on screen.
    _scale->jumpTo(0);
    _scale->forward();
}

void BrisomarPressable::cancelPress() {
    if (_longTimer)
        _longTimer->stop();
    setFlag(_pressed, false);
}

// Clearing the pressed flag makes the coming release return early, so no tap follows the menu.
void BrisomarPressable::longPressed() {
    // The long press wins over the tap.
    setFlag(_pressed, false);
    _downPos = QPointF(-1e9, -1e9);
    if (_onTap && _onMenu) {
        // Copied first, because the handler may replace _onMenu while it runs.
        auto menu = _onMenu;
        menu();
    }
}

void BrisomarPressable::enterEvent(QEnterEvent *e) {
    QWidget::enterEvent(e);
    setFlag(_hovered, true);
}

void BrisomarPressable::leaveEvent(QEvent *e) {
    QWidget::leaveEvent(e);
    setFlag(_hovered, false);
}

void BrisomarPressable::mousePressEvent(QMouseEvent *e) {
    e->accept(); // opaque: the whole box takes the press
    if (!_onTap)
        return;
    // A right click opens the menu on release; here it is only noted that the press began on this
    // widget.
    if (e->button() == Qt::RightButton) {
        _secondaryDown = true;
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    _downPos = e->position();
    setFlag(_pressed, true);
    if (_onMenu) {
        // Each press gets a fresh timer, so one left from an earlier press cannot fire during this
        // one.
        delete _longTimer;
        _longTimer = stelvane::Clock::instance().createTimer(this);
        _longTimer->setSingleShot(true);
        connect(_longTimer, &stelvane::Timer::timeout, this, [this] { longPressed(); });
        _longTimer->start(kLongPressMs);
    }
}

void BrisomarPressable::mouseMoveEvent(QMouseEvent *e) {
    e->accept();
    // Mouse tracking is on, so moves also arrive with no button held.
    if (!_pressed)
        return;
    const QPointF d = e->position() - _downPos;
    // Moving too far or out of the box ends the press for good; coming back does not resume it.
    if (std::hypot(d.x(), d.y()) > kTouchSlop || !rect().contains(e->position().toPoint()))
        cancelPress();
}

void BrisomarPressable::mouseReleaseEvent(QMouseEvent *e) {
    e->accept();
    if (e->button() == Qt::RightButton) {
        // Cleared before any return or menu call, so one press opens the menu at most once.
        const bool was = _secondaryDown;
        _secondaryDown = false;
        if (was && _onTap && _onMenu && rect().contains(e->position().toPoint())) {
            auto menu = _onMenu;
            menu();
        }
        return;
    }
    if (e->button() != Qt::LeftButton || !_pressed)
        return;
    if (_longTimer)
        _longTimer->stop();
    // setFlag emits a signal whose receiver may delete this widget, so the guard is checked before
    // anything else is touched.
    QPointer<BrisomarPressable> self(this);
    // Cleared before activate, so the tap handler already sees the released state.
    setFlag(_pressed, false);
    if (self && rect().contains(e->position().toPoint()))
        activate();
}

// Qt sends this in place of the second press; without it the second release would find no press
// and not tap.
void BrisomarPressable::mouseDoubleClickEvent(QMouseEvent *e) {
    // A second quick click is another tap.
    mousePressEvent(e);
}

void BrisomarPressable::keyPressEvent(QKeyEvent *e) {
    // Enter on the number pad carries the keypad modifier, which must not count as a modifier
    // here.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    const int k = e->key();
    if (_onTap && mods == Qt::NoModifier && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space)) {
        e->accept();
        activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

void BrisomarPressable::focusInEvent(QFocusEvent *e) {
    QWidget::focusInEvent(e);
    // A window hands its first focus to its first tab stop when it is
    // activated; a pressable never takes focus by itself on being shown.
    if (e->reason() == Qt::ActiveWindowFocusReason && !_everFocused) {
        QPointer<BrisomarPressable> self(this);
        // Queued so that focus is given up after Qt has finished handing it over. The conditions
        // are tested again, as focus may have moved on or been given on purpose in between.
        QMetaObject::invokeMethod(
            this, [self] {
                if (self && self->hasFocus() && !self->_everFocused)
                    self->clearFocus();
            },
            Qt::QueuedConnection);
        return;
    }
    // From here on, focus that returns with window activation is kept.
    _everFocused = true;
    // The ring shows for focus the keyboard brought, not a click's or the program's.
    setFlag(_focusShown, stelvane::view::keyboardFocusAfter(_focusShown, *e));
}

void BrisomarPressable::focusOutEvent(QFocusEvent *e) {
    QWidget::focusOutEvent(e);
    setFlag(_focusShown, stelvane::view::keyboardFocusAfter(_focusShown, *e));
}

void BrisomarPressable::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // A widget disabled under the pointer may not see the release, so the press and its long press
    // timer end here.
    if (e->type() == QEvent::EnabledChange && !isEnabled())
        cancelPress();
}

// The rectangle is the centre line of the stroke. Offset 2 and width 2 give grow 3: a 100 by 40
// child gets 106 by 46, radius 8 becomes 11, and no radius gives a full round of 46 / 2 = 23.
FocusRingGeometry focusRingGeometry(const QRectF &child, std::optional<double> radius, double offset, double width) {
    const double grow = offset + width / 2;
    FocusRingGeometry g;
    g.rect = child.adjusted(-grow, -grow, grow, grow);
    g.radius = radius ? *radius + grow : std::min(g.rect.width(), g.rect.height()) / 2;
    return g;
}

void paintFocusRing(QPainter &p, const QRectF &child, std::optional<double> radius, double offset, double width,
                    const QColor &color) {
    const FocusRingGeometry g = focusRingGeometry(child, radius, offset, width);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    // A negative offset can push the radius below zero: radius 0, offset -4 and width 2 give -3,
    // drawn as 0.
    const double r = std::max(0.0, g.radius);
    p.drawRoundedRect(g.rect, r, r);
    p.restore();
}

QColor focusRingColorAt(QWidget *widget) {
    // The blue that remains when no theme is in reach.
    QColor c(0x3b, 0x82, 0xf6);
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(widget))
            c = t->color(QStringLiteral("brisomar-focus-ring"));
    });
    return c;
}

// A separate widget above the child, since a parent's own painting would lie under it. It reads
// the ring's fields at paint time, so setters need only ask for an update, and it lets mouse
// events through.
class FocusRingLayer : public QWidget {
public:
    explicit FocusRingLayer(BrisomarFocusRing *ring) : QWidget(ring), _ring(ring) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (!_ring->_child)
            return;
        const QColor c = _ring->_color ? *_ring->_color : focusRingColorAt(_ring);
        paintFocusRing(p, QRectF(_ring->_child->geometry()), _ring->_radius, _ring->_offset, _ring->_width, c);
    }

private:
    BrisomarFocusRing *_ring;
};

BrisomarFocusRing::BrisomarFocusRing(QWidget *child, double offset, double width, QWidget *parent)
    : QWidget(parent), _child(child), _offset(offset), _width(width) {
    if (_child)
        _child->setParent(this);
    _layer = new FocusRingLayer(this);
    _layer->hide();
}

void BrisomarFocusRing::setRing(double offset, double width) {
    if (offset == _offset && width == _width)
        return;
    _offset = offset;
    _width = width;
    updateGeometry();
    // Called directly with null to place child and layer again: the room can change while the
    // widget's size does not, and Qt would then send no resize.
    resizeEvent(nullptr);
}

void BrisomarFocusRing::placeChildren(const std::vector<stelvane::view::Slot> &children) {
    QWidget *next = children.empty() ? nullptr : children.front().widget.data();
    _child = next;
    if (_child) {
        _child->setParent(this);
        _child->show();
    }
    // A child that was just given this parent lands on top of its siblings and would cover the
    // ring.
    _layer->raise();
    updateGeometry();
    resizeEvent(nullptr);
}

// Describes the ring as an element: the lambda brings the widget up to date, and the single child
// element arrives through placeChildren.
stelvane::view::Element focusRing(QString key, bool visible, std::optional<double> radius, double offset, double width,
                                  stelvane::view::Element child) {
    stelvane::view::Element e = stelvane::view::widget<BrisomarFocusRing>(
        std::move(key), [visible, radius, offset, width](BrisomarFocusRing &r) {
            r.setRing(offset, width);
            r.setRadius(radius);
            r.setVisibleRing(visible);
        });
    e.children.push_back(std::move(child));
    return e;
}

// Whole pixels on each side, rounded up so the stroke fits: offset 2 and width 1.5 give 4. A
// negative sum gives 0.
int BrisomarFocusRing::room() const { return std::max(0, int(std::ceil(_offset + _width))); }

void BrisomarFocusRing::setVisibleRing(bool visible) {
    if (_visible == visible)
        return;
    _visible = visible;
    _layer->setVisible(visible);
    _layer->raise();
}

// The radius does not affect the room, so a repaint is enough.
void BrisomarFocusRing::setRadius(std::optional<double> radius) {
    _radius = radius;
    _layer->update();
}

void BrisomarFocusRing::setColor(std::optional<QColor> color) {
    _color = color;
    _layer->update();
}

FocusRingGeometry BrisomarFocusRing::geometryNow() const {
    return focusRingGeometry(_child ? QRectF(_child->geometry()) : QRectF(), _radius, _offset, _width);
}

// The child is placed by hand: a child that measured itself again is told
// upward, and placed again.
bool BrisomarFocusRing::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        resizeEvent(nullptr);
    }
    return QWidget::event(e);
}

QSize BrisomarFocusRing::sizeHint() const {
    const int m = room();
    // The room counts on both sides, visible ring or not, so showing it does not shift the layout:
    // a 100 by 40 child with room 4 asks for 108 by 48.
    return (_child ? _child->sizeHint() : QSize(0, 0)) + QSize(2 * m, 2 * m);
}

void BrisomarFocusRing::resizeEvent(QResizeEvent *e) {
    if (e)
        QWidget::resizeEvent(e);
    const int m = room();
    if (_child)
        _child->setGeometry(rect().adjusted(m, m, -m, -m));
    // The layer covers the whole widget, as the ring is drawn in the margin outside the child.
    _layer->setGeometry(rect());
}

// Sizes come from the tokens above: measured again when they may differ.
bool BrisomarPressable::event(QEvent *e) {
    // LayoutRequest: the content measured itself again (a text size, a new
    // child); it is placed by hand, so the rows above must hear of it.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish || e->type() == QEvent::LayoutRequest ||
        e->type() == stelvane::view::ScopeChangedEvent::eventType()) {
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

} // namespace brisomar
