/*
 * Turns a mouse drag on a narrow strip into steps of travel and hands them to the owner's
 * callbacks; it resizes nothing itself. A press only records a position, the first move starts the
 * drag, and a release ends it. Positions are taken in window coordinates, so the steps stay right
 * while the handle itself moves with the panes. Hover and drag state drive the grip's opacity
 * through restyle(), while its colour is given a new target in paintEvent; both animations ask for
 * repaints as they run.
 */
#include "quorvel_screens/kit/split_handle.h"

#include "brisomar/src/components/color_tween.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_base/words.h"
#include "stelvane_view/animation.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorvel::kit {

SplitHandle::SplitHandle(bool vertical, const QString &label, QWidget *parent)
    : QWidget(parent), _vertical(vertical), _show(new stelvane::view::AnimationController(kTurnMs, this)),
      _ink(new brisomar::ColorTween(this)) {
    setAccessibleName(stelvane::words::t(label));
    setAccessibleDescription(stelvane::words::t(hintOf(vertical)));
    setCursor(vertical ? Qt::SplitVCursor : Qt::SplitHCursor); // the row- and column-resize cursors
    setMouseTracking(true);
    connect(_show, &stelvane::view::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(_ink, &brisomar::ColorTween::changed, this, qOverload<>(&QWidget::update));
}

// With no theme in reach it answers with the touch width, as touch() does.
double SplitHandle::widthOf(const QWidget *context) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(context));
    return !t || settings_kit::touch(*t) ? 22 : 9;
}

QString SplitHandle::hintOf(bool vertical) {
    return vertical ? QStringLiteral("Drag up or down to resize. Double tap to put it back.")
                    : QStringLiteral("Drag across to resize. Double tap to put it back.");
}

bool SplitHandle::touch() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SplitHandle *>(this));
    return !t || settings_kit::touch(*t);
}

// Touch has no hover to reveal the grip, so it is fully shown there whatever the animation says.
double SplitHandle::shown() const { return touch() ? 1 : _show->value(); }

QSize SplitHandle::sizeHint() const {
    const int w = int(widthOf(this));
    return _vertical ? QSize(36, w) : QSize(w, 36);
}

bool SplitHandle::still() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<SplitHandle *>(this));
    return t && t->reducedMotion();
}

void SplitHandle::restyle() {
    const bool active = _hovered || _dragging;
    if (still())
        _show->jumpTo(active ? 1 : 0);
    else
        _show->animateTo(active ? 1 : 0);
    update();
}

QColor SplitHandle::wantedInk(const brisomar::Tokens &t) const {
    if (!_hovered && !_dragging)
        return t.color(QStringLiteral("app-ink-4"));
    QColor ink = t.color(QStringLiteral("app-accent"));
    // Hover alone shows the accent at 0.8 of its own alpha; a drag shows it in full.
    if (!_dragging)
        ink.setAlphaF(ink.alphaF() * 0.8);
    return ink;
}

QColor SplitHandle::ink() const { return _ink->value(); }

void SplitHandle::enterEvent(QEnterEvent *) {
    _hovered = true;
    restyle();
}

void SplitHandle::leaveEvent(QEvent *) {
    _hovered = false;
    restyle();
}

double SplitHandle::along(const QPointF &p) const { return _vertical ? p.y() : p.x(); }

void SplitHandle::pointerDown(double pos) {
    _last = pos;
    _down = pos;
    _started = false;
}

void SplitHandle::dragUpdate(double pos, double delta) {
    // The drag begins with the first move, so a plain click neither counts as a drag nor gives a
    // haptic.
    if (!_started) {
        _started = true;
        _dragging = true;
        if (touch())
            brisomar::haptic(brisomar::HapticKind::selection);
        restyle();
    }
    // delta matters only when no earlier position is known: pos 110 with delta 10 then gives a
    // previous position of 100. The mouse path can pass 0 because pointerDown has set _last.
    const double previous = _last.value_or(pos - delta);
    _last = pos;
    double d = pos - previous;
    // Travel across counts as positive towards the end of the reading direction, so a move of 5 to
    // the left reports +5 in a right-to-left layout.
    if (!_vertical && layoutDirection() == Qt::RightToLeft)
        d = -d;
    if (onDrag)
        onDrag(d);
}

void SplitHandle::dragEnd() {
    // Read before the flags are cleared: a press and release without a move also comes through
    // here and must not call onEnd.
    const bool was = _started;
    _dragging = false;
    _started = false;
    _last.reset();
    restyle();
    if (was && onEnd)
        onEnd();
}

void SplitHandle::dragCancel() {
    _dragging = false;
    _started = false;
    _last.reset();
    restyle();
}

void SplitHandle::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        pointerDown(along(e->scenePosition()));
}

void SplitHandle::mouseMoveEvent(QMouseEvent *e) {
    // _down is set only by a press. After a cancelled drag it is empty, so further moves are
    // ignored even with the button still held, until the next press.
    if (!(e->buttons() & Qt::LeftButton) || !_down)
        return;
    dragUpdate(along(e->scenePosition()), 0);
}

void SplitHandle::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    _down.reset();
    dragEnd();
}

// A drag the handle loses half way (hidden, or its window no longer the
// active one) is cancelled; no end is reported for it.
bool SplitHandle::event(QEvent *e) {
    if ((e->type() == QEvent::Hide || e->type() == QEvent::WindowDeactivate) && (_down || _dragging)) {
        _down.reset();
        dragCancel();
    }
    return QWidget::event(e);
}

// Qt sends the second press of a double click here instead of to mousePressEvent. _down therefore
// stays empty, moves before the release do nothing, and that release reports no end.
void SplitHandle::mouseDoubleClickEvent(QMouseEvent *) {
    if (onReset)
        onReset();
}

void SplitHandle::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    // The colour eases to each new one, as the opacity does.
    _ink->setTarget(wantedInk(*t), t->reducedMotion() ? 0 : kTurnMs, QEasingCurve(QEasingCurve::Linear));
    const bool isTouch = settings_kit::touch(*t);
    const double opacity = isTouch ? 1 : _show->value();
    // The colour target is set before this return, so the colour keeps following the state while
    // the grip is invisible.
    if (opacity <= 0)
        return;
    const QColor ink = _ink->value();
    const double thick = isTouch ? 6 : 4;
    const QSizeF grip = _vertical ? QSizeF(36, thick) : QSizeF(thick, 36);
    // Centres the grip: in a strip 9 wide and 100 high, a 4 by 36 grip starts at (2.5, 32).
    const QRectF box(QPointF(width() - grip.width(), height() - grip.height()) / 2, grip);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    p.setPen(isTouch ? QPen(t->color(QStringLiteral("brisomar-bg")), 1.5) : Qt::NoPen);
    p.setBrush(ink);
    p.drawRoundedRect(box, 3, 3);
}

} // namespace quorvel::kit
