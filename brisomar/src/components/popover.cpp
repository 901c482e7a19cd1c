/*
 * Shows free content in an anchored panel beside a trigger and paints the arrow-shaped glass
 * around it. Presses on the trigger, outside or back actions, Escape and the hide timer all end in
 * requestOpen, which either changes the popover's own state or, when an owner controls it, only
 * reports the wish. apply is the one place that carries the resulting state to the layer and to
 * accessibility. The layer calls back into the popover to build the panel and to paint its chrome,
 * so those callbacks hold guarded pointers.
 */
#include "brisomar/src/components/popover.h"

#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scheduler.h"
#include "stelvane_view/key_route.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace brisomar {

QString toString(PopoverOpenOn v) {
    return v == PopoverOpenOn::press ? QStringLiteral("PopoverOpenOn.press") : QStringLiteral("PopoverOpenOn.hover");
}

BrisomarPopoverPanel::BrisomarPopoverPanel(BrisomarPopover *popover, QWidget *parent)
    : QWidget(parent), _popover(popover) {
    setFocusPolicy(Qt::ClickFocus); // takes focus, skips traversal
    setAccessibleRole(this, QAccessible::Dialog);
    // Read once at construction; BrisomarPopover::setLabel passes later changes on to a panel that
    // exists.
    setAccessibleName(popover->label());
    setAccessibleId(this, popover->panelId());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Escape anywhere while the panel exists closes the popover and goes on
    // to the other handlers.
    QPointer<BrisomarPopover> pop(popover);
    stelvane::view::addKeyHandler(this, [pop](const QKeyEvent &e) {
        if (pop && e.type() == QEvent::KeyPress && e.key() == Qt::Key_Escape)
            pop->dismiss();
        return false;
    });
    QPointer<BrisomarPopoverPanel> self(this);
    // The panel is not on screen yet while it is being constructed, so focus waits for the frame
    // and is dropped if the panel has gone or been hidden by then.
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self] {
        if (self && self->isVisible())
            self->setFocus(Qt::OtherFocusReason);
    });
}

void BrisomarPopoverPanel::setContent(QWidget *content, QMarginsF padding) {
    _content = content;
    layout()->setContentsMargins(padding.toMargins());
    layout()->addWidget(content);
    // The font and palette are set on the panel itself, from which the content inherits them.
    restyle();
}

// Reads the panel text style again whenever the tokens above are replaced
// (a new theme or text size while the panel is open).
void BrisomarPopoverPanel::restyle() {
    tokenGuard([&] {
        if (TokensPtr t = BrisomarTheme::maybeOf(this)) {
            const TextStyle s = panelTextStyle(*t);
            setFont(s.font());
            QPalette pal = palette();
            pal.setColor(QPalette::WindowText, *s.color);
            pal.setColor(QPalette::Text, *s.color);
            setPalette(pal);
        }
    });
}

// This may run after the key handler has already closed the popover; requestOpen then finds
// nothing to change and the trigger merely gets focus again.
void BrisomarPopoverPanel::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        if (_popover)
            _popover->dismiss();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool BrisomarPopoverPanel::event(QEvent *e) {
    if (e->type() == TokensChangedEvent::eventType())
        restyle();
    // Accepting the override makes Qt deliver Escape as a plain key press instead of letting a
    // shortcut on the same key take it.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
        e->accept();
        return true;
    }
    // Presses on the panel stay on it.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
        QWidget::event(e);
        // Accepted after the base call, because QWidget's default mouse handlers ignore the event
        // and it would then travel on to the parent.
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

// Coming back onto the panel stops the countdown that leaveEvent started.
void BrisomarPopoverPanel::enterEvent(QEnterEvent *e) {
    if (_popover && _popover->openOn() == PopoverOpenOn::hover)
        _popover->holdOpen();
    QWidget::enterEvent(e);
}

void BrisomarPopoverPanel::leaveEvent(QEvent *e) {
    if (_popover && _popover->openOn() == PopoverOpenOn::hover)
        _popover->hideSoon();
    QWidget::leaveEvent(e);
}

BrisomarPopover::BrisomarPopover(TriggerBuilder trigger, ContentBuilder content, QWidget *parent)
    : QWidget(parent), _triggerBuilder(std::move(trigger)), _contentBuilder(std::move(content)),
      _layer(new BrisomarAnchoredLayer(nullptr, this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_layer);
    QPointer<BrisomarPopover> self(this);
    // The builder runs once, here. The callback it gets toggles by the state at the time of the
    // press, not the state at construction.
    _trigger = _triggerBuilder(BrisomarTrigger{[self] {
        if (self)
            self->requestOpen(!self->isOpen());
    }});
    _layer->setChild(_trigger);
    _layer->setPlacement(Placement::bottomStart);
    _layer->setOffset(12);
    _layer->setPadding(8);
    _layer->setFade(true);
    _layer->setOnOutside([self] {
        if (self)
            self->requestOpen(false);
    });
    _layer->setOnBack([self] {
        if (self)
            self->requestOpen(false);
    });
    // The padding is read when a panel is built, so setPadding does not alter a panel that is
    // already open.
    _layer->setPanelBuilder([self](QWidget *parent) -> QWidget * {
        auto *panel = new BrisomarPopoverPanel(self, parent);
        if (self && self->_contentBuilder)
            panel->setContent(self->_contentBuilder(panel), self->_padding);
        return panel;
    });
    _layer->setChrome([self](QPainter &p, const QRectF &body) {
        if (self)
            self->paintChrome(p, body);
    }, int(kArrowDepth + 6));
    // paintChrome draws the arrow from the layer's last position, so a move needs a repaint even
    // when the panel keeps its size.
    connect(_layer, &BrisomarAnchoredLayer::positionChanged, this, [this] {
        if (auto *e = _layer->entry(); e && e->chrome())
            invalidateChrome(e->chrome());
    });
    setAccessibleRole(this, QAccessible::ButtonDropDown);
    _hideTimer = stelvane::Clock::instance().createTimer(this);
    _hideTimer->setSingleShot(true);
    // Uses requestOpen rather than dismiss: closing because the pointer left must not pull focus
    // to the trigger.
    connect(_hideTimer, &stelvane::Timer::timeout, this, [this] { requestOpen(false); });
    apply();
}

BrisomarPopover::~BrisomarPopover() {
    if (_hideTimer)
        _hideTimer->stop();
}

// The address keeps ids distinct among living popovers and fixed for the life of each: address
// 0x7f10 gives brisomar-popover-7f10.
QString BrisomarPopover::panelId() const {
    return QStringLiteral("brisomar-popover-") + QString::number(quintptr(this), 16);
}

BrisomarPopoverPanel *BrisomarPopover::panel() const {
    return qobject_cast<BrisomarPopoverPanel *>(_layer->content());
}

void BrisomarPopover::setPlacement(Placement placement) { _layer->setPlacement(placement); }

// A value takes control and an empty one gives it back; the popover's own state is untouched
// meanwhile and applies again afterwards. onOpenChange is not called.
void BrisomarPopover::setOpen(std::optional<bool> open) {
    _controlled = open;
    apply();
}

void BrisomarPopover::setLabel(const QString &label) {
    _label = label;
    setAccessibleName(label);
    if (auto *p = panel())
        p->setAccessibleName(label);
}

void BrisomarPopover::setMinWidth(std::optional<double> w) {
    _minWidth = w;
    apply();
}

void BrisomarPopover::setMaxWidth(std::optional<double> w) {
    _maxWidth = w;
    apply();
}

bool BrisomarPopover::isOpen() const { return _controlled ? *_controlled : _own; }

PanelConstraints BrisomarPopover::constraints() const {
    PanelConstraints c;
    tokenGuard([&] {
        TokensPtr t = BrisomarTheme::maybeOf(const_cast<BrisomarPopover *>(this));
        c.minWidth = _minWidth ? *_minWidth : (t ? t->lenOf(QStringLiteral("12rem")) : 192);
        c.maxWidth = _maxWidth ? *_maxWidth
                               : (t ? t->lenOf(QStringLiteral("min(24rem, calc(100vw - 2rem))")) : 384);
        // The minimum wins over a smaller maximum. With a 16 px rem and a 200 px viewport,
        // min(384, 200 - 32) = 168 is raised to the minimum of 192.
        c.maxWidth = std::max(c.maxWidth, c.minWidth);
    });
    return c;
}

void BrisomarPopover::requestOpen(bool open) {
    if (!stelvane::view::stillShown(this) || open == isOpen())
        return;
    // The own state is applied before the callback, so a listener already sees the new isOpen. A
    // controlled popover stays as it is until its owner calls setOpen.
    if (!_controlled) {
        _own = open;
        apply();
    }
    if (_onOpenChange)
        _onOpenChange(open);
}

void BrisomarPopover::dismiss() {
    requestOpen(false);
    // Focus returns to the trigger even when requestOpen changed nothing.
    keyAnchor(_trigger)->focus();
}

void BrisomarPopover::holdOpen() { _hideTimer->stop(); }

// Each call starts the 150 ms afresh, so the wait counts from the latest one.
void BrisomarPopover::hideSoon() {
    _hideTimer->stop();
    _hideTimer->start(150);
}

void BrisomarPopover::apply() {
    const bool open = isOpen();
    // The constraints go first so that the layer has them when it opens; the content is read only
    // after setOpen, since opening may create it.
    _layer->setPanelConstraints(constraints());
    _layer->setOpen(open);
    setAccessibleExpanded(this, open);
    setAccessibleControls(this, open ? _layer->content() : nullptr);
}

// Paints in this order: soft shadow, page behind, glass fill, outline. The body is the panel
// without its arrow.
void BrisomarPopover::paintChrome(QPainter &p, const QRectF &body) {
    const auto pos = _layer->lastPosition();
    if (!pos)
        return; // before the first placement: content only
    // The panel's own scope holds the root tokens; asking above it would
    // look past the root overlay, where an app root may have no scope.
    const auto *scope = qobject_cast<const TokensScope *>(_layer->panel());
    const TokensPtr t = scope ? scope->tokens() : nullptr;
    if (!t)
        return;
    // A new look changes the page behind the glass too: blur it again.
    if (_backdropTokens.lock() != t) {
        _backdrop.clear();
        // Held weakly, so the cache does not keep a replaced theme alive; an expired pointer also
        // differs from t and clears the backdrop.
        _backdropTokens = t;
    }
    const PhysicalSide side = pos->side;
    const ArrowGlassShape shape =
        buildArrowGlassShape(pos->placement, pos->arrowOffset, body.height(), t->radius(QStringLiteral("lg")),
                             body.width());
    // The arrow points back at the trigger. For a panel below or to the right it sticks out at the
    // top or left, so the origin moves by its depth; on the other two sides it extends past the
    // far edge and the origin stays.
    QPointF origin = body.topLeft();
    if (side == PhysicalSide::bottom)
        origin.ry() -= kArrowDepth;
    else if (side == PhysicalSide::right)
        origin.rx() -= kArrowDepth;
    const bool vertical = side == PhysicalSide::top || side == PhysicalSide::bottom;
    // Room for the arrow is added along one axis only: a 200 by 100 body placed below its trigger
    // gives a layer 200 wide and 100 + kArrowDepth high.
    const QSizeF layerSize(body.width() + (vertical ? 0 : kArrowDepth), body.height() + (vertical ? kArrowDepth : 0));
    p.save();
    p.translate(origin);
    // Drawn before the clip is set, so the shadow can spread beyond the outline.
    UnderlayPainter{shape.path, t->colorOf(QStringLiteral("oklch(0.1 0.01 260 / 0.55)"))}.paint(p, layerSize);
    p.save();
    p.setClipPath(shape.path, Qt::IntersectClip);
    if (auto *chrome = _layer->entry() ? _layer->entry()->chrome() : nullptr) {
        // The painter's transform carries the shifted origin into chrome coordinates, and from
        // there to the global place that the backdrop cache compares.
        const QRect global(chrome->mapToGlobal(p.transform().map(QPointF(0, 0)).toPoint()), layerSize.toSize());
        const QImage &behind = _backdrop.at(chrome, global, panelGlassFilter(*t), chrome->devicePixelRatioF());
        if (!behind.isNull())
            p.drawImage(QRectF(QPointF(0, 0), layerSize), behind);
    }
    // Painted with or without a backdrop image, so the panel has its fill while the blurred page
    // is still pending.
    p.fillRect(QRectF(QPointF(0, 0), layerSize), t->color(QStringLiteral("brisomar-glass-thick")));
    // Drops the clip before the outline; otherwise the outer half of the stroke would be cut off.
    p.restore();
    OutlinePainter{shape.path, t->color(QStringLiteral("brisomar-glass-border")),
                   t->len(QStringLiteral("brisomar-hairline"))}.paint(p);
    p.restore();
}

} // namespace brisomar
