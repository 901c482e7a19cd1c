#include "brisomar/src/components/sibling_backdrop.h"

#include "brisomar/src/tokens/mask_blur.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"
#include "stelvane_view/frame_scope.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace brisomar {

SiblingBackdrop::SiblingBackdrop(QWidget *owner, double sigma, ClockOf clock)
    : QObject(owner), _owner(owner), _sigma(sigma), _clock(std::move(clock)) {
    owner->installEventFilter(this);
}

SiblingBackdrop::SiblingBackdrop(QWidget *owner, double sigma, stelvane::Clock &clock)
    : SiblingBackdrop(owner, sigma, [&clock]() -> stelvane::Clock & { return clock; }) {}

void SiblingBackdrop::watch(QWidget *w) {
    w->installEventFilter(this); // once per widget, however often asked
    for (QObject *o : w->children())
        if (auto *child = qobject_cast<QWidget *>(o); child && !child->isWindow())
            watch(child);
}

// A repaint of what lies under the owner renders it again (not inside that
// paint: a render there would nest redirections).
bool SiblingBackdrop::eventFilter(QObject *watched, QEvent *event) {
    if (!_owner)
        return false;
    if (watched == _owner) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize)
            soon();
        return false;
    }
    if (event->type() == QEvent::Paint && !_rendering && _owner->isVisible()) {
        auto *w = static_cast<QWidget *>(watched);
        QWidget *under = _owner->parentWidget();
        // Taken out from under the owner since: no longer heard.
        if (!under || !under->isAncestorOf(w)) {
            w->removeEventFilter(this);
            return false;
        }
        // Only what is painted counts: a caret blinking elsewhere in the page asks nothing.
        if (w->isVisible()) {
            const QRect drawn = static_cast<QPaintEvent *>(event)->rect().translated(w->mapTo(under, QPoint()));
            if (drawn.intersects(_zone.isEmpty() ? _owner->geometry() : _zone))
                soon();
        }
    }
    return false;
}

void SiblingBackdrop::soon() {
    if (_posted || _waiting || !_owner)
        return;
    QPointer<SiblingBackdrop> self(this);
    const qint64 now = _clock().monotonicMs();
    if (_lastMs >= 0 && now - _lastMs < 100) {
        _waiting = true;
        _clock().singleShot(100 - (now - _lastMs), this, [self] {
            if (!self)
                return;
            self->_waiting = false;
            self->soon();
        });
        return;
    }
    // After the frame, on the frames the root hands down; without them, after this turn.
    _posted = true;
    const auto run = [self] {
        if (!self)
            return;
        self->_posted = false;
        self->_lastMs = self->_clock().monotonicMs();
        self->render();
    };
    if (const QPointer<stelvane::view::FrameScheduler> *frames = stelvane::view::FrameScope::peek(_owner); frames && *frames)
        (*frames)->defer(this, run);
    else
        QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
}

void SiblingBackdrop::render() {
    QWidget *owner = _owner;
    QWidget *under = owner ? owner->parentWidget() : nullptr;
    const auto tokens = owner ? BrisomarTheme::maybeOf(owner) : nullptr;
    if (!under || !owner->isVisible() || !tokens || owner->size().isEmpty())
        return;
    const int pad = int(std::ceil(3 * _sigma));
    const QRect zone = owner->geometry().adjusted(-pad, -pad, pad, pad).intersected(under->rect());
    const double ratio = owner->devicePixelRatioF();
    QImage img((QSizeF(zone.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(tokens->color(QStringLiteral("brisomar-bg")));
    QPainter p(&img);
    _rendering = true;
    // The widgets stacked under the owner, bottom first.
    for (QObject *o : under->children()) {
        if (o == owner)
            break;
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || !w->isVisible())
            continue;
        watch(w);
        const QRect part = w->geometry().intersected(zone);
        if (part.isEmpty())
            continue;
        w->render(&p, part.topLeft() - zone.topLeft(), QRegion(part.translated(-w->pos())),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    _rendering = false;
    p.end();
    // The owner's own repaint repaints what is under it: unchanged, nothing to do.
    if (zone == _zone && img == _behind)
        return;
    _behind = img;
    _zone = zone;
    QImage blurred = img;
    blurImage(blurred, _sigma * ratio);
    const QPoint at = owner->geometry().topLeft() - zone.topLeft();
    _image = blurred.copy(QRect((QPointF(at) * ratio).toPoint(), (QSizeF(owner->size()) * ratio).toSize()));
    _image.setDevicePixelRatio(ratio);
    owner->update();
}

} // namespace brisomar
