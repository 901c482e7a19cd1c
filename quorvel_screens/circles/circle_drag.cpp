/*
 * Turns mouse events on a list row into a rearranging drag and ends it with a callback on the row
 * it was dropped on. An event filter in the draggable waits for a long enough move, then calls the
 * arena's begin, moveTo and dropAt or cancel, in that order. The arena keeps the single drag under
 * way, finds the zone under the pointer and tells it to enter, move, leave or drop. Zones decide
 * what they take and on which side it lands. Rows may vanish during a drag, so the arena holds
 * zones, source and card through QPointer.
 */
#include "quorvel_screens/circles/circle_drag.h"

#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/page_text.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QVBoxLayout>
#include <QKeyEvent>

#include <cmath>

namespace quorvel {

// A grouping drag holds no CircleSpaceDrag, so get_if gives null and the answer is false whatever
// except says.
bool takesSpace(const CircleDrag &drag, const std::optional<QString> &except) {
    const auto *space = std::get_if<CircleSpaceDrag>(&drag);
    return space && (!except || space->space != *except);
}

namespace {

// The line a drop would land on: two pixels of ink, rounded by one.
class DropLine : public QWidget {
public:
    explicit DropLine(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("circle-drop-line"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                p.setPen(Qt::NoPen);
                p.setBrush(t->color(QStringLiteral("app-ink")));
                p.drawRoundedRect(QRectF(rect()), 1, 1);
            }
        });
    }
};

// What the pointer carries: the dragged item's name on a small card.
class DragCard : public QWidget {
public:
    DragCard(const QString &label, QWidget *parent) : QWidget(parent), _label(label) {
        setObjectName(QStringLiteral("circle-drag-card"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 0x33));
        shadow->setOffset(0, 4);
        shadow->setBlurRadius(12);
        setGraphicsEffect(shadow);
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                _font = kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this),
                                      std::nullopt, 1.0, false, 0, QStringLiteral("medium"))
                            .font();
                _pad = t->space(2);
            }
        });
        // The text is cut to 240 before measuring, which bounds the card's width. With a pad of 8,
        // text 100 wide and 17 high gives a card of 116 by 29.
        const QFontMetricsF m(_font);
        _shown = m.elidedText(_label, Qt::ElideRight, 240);
        resize(int(std::ceil(m.horizontalAdvance(_shown) + 2 * _pad)), int(std::ceil(m.height() + 1.5 * _pad)));
    }
    const QString &label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            const double radius = t->radius(QStringLiteral("md"));
            p.setPen(QPen(t->color(QStringLiteral("app-rule")), 1));
            p.setBrush(t->color(QStringLiteral("app-paper-2")));
            // The half-pixel inset centres the one-pixel pen on whole pixels; on the bare rect,
            // half of the border would fall outside the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            p.setFont(_font);
            p.setPen(t->color(QStringLiteral("app-ink")));
            p.drawText(QRectF(rect()).adjusted(_pad, 0, -_pad, 0), Qt::AlignVCenter | Qt::TextSingleLine, _shown);
        });
    }

private:
    QString _label;
    QString _shown;
    QFont _font;
    double _pad = 8;
};

// The highest ancestor still under the theme: the card floats there, over
// the list's scroll area and the page around it.
QWidget *cardLayer(QWidget *from) {
    // Climbing stops at the first parent without a theme, because the card reads its font and
    // colours from the theme above it.
    QWidget *top = from;
    while (top->parentWidget() && brisomar::BrisomarTheme::maybeOf(top->parentWidget()))
        top = top->parentWidget();
    return top;
}

} // namespace

CircleDragArena::CircleDragArena(QWidget *area) : QObject(area), _area(area) {}

CircleDragArena::~CircleDragArena() {
    // The card is a child of the layer, not of the arena, so it would outlive the arena without
    // this. If the layer went first, the QPointer is already null.
    if (_card)
        delete _card.data();
}

void CircleDragArena::addZone(CircleDropZone *zone) {
    // A kept list makes zones for the rows that come: those of rows gone leave.
    std::erase_if(_zones, [](const QPointer<CircleDropZone> &z) { return z.isNull(); });
    _zones.emplace_back(zone);
}

CircleDropZone *CircleDragArena::zoneAt(QPointF global) const {
    // The zone under the pointer, within the part of the list in sight.
    QWidget *clip = _area ? _area->parentWidget() : nullptr;
    // A row scrolled out of view still counts as visible to Qt and keeps its geometry, so without
    // this check a drop outside the list could land on it.
    if (clip && !clip->rect().contains(clip->mapFromGlobal(global).toPoint()))
        return nullptr;
    // Zones are tried in the order they were added, and the first match wins.
    for (const QPointer<CircleDropZone> &zone : _zones)
        if (zone && zone->isVisible() && zone->rect().contains(zone->mapFromGlobal(global).toPoint()))
            return zone;
    return nullptr;
}

void CircleDragArena::begin(CircleDraggable *source, const CircleDrag &drag, const QString &label, QPointF global) {
    if (_drag || !_area)
        return;
    // Must be set before moveTo below, which does nothing without a drag. That first move places
    // the card and may already enter a zone.
    _drag = drag;
    _source = source;
    source->setLifted(true);
    QWidget *layer = cardLayer(_area);
    _card = new DragCard(label, layer);
    _card->show();
    _card->raise();
    moveTo(global);
}

void CircleDragArena::moveTo(QPointF global) {
    if (!_drag)
        return;
    if (_card) {
        const QPoint at = _card->parentWidget()->mapFromGlobal(global.toPoint());
        // Keeps the card beside the pointer: at (100, 100) in the layer, its top left corner goes
        // to (112, 84).
        _card->move(at + QPoint(12, -16));
    }
    CircleDropZone *over = zoneAt(global);
    // A zone that refuses is never stored as hovered, so each further move over it asks its
    // dragEnter again. The old zone is left before the new one is entered, so two lines never show
    // together.
    if (over != _hovered) {
        if (_hovered)
            _hovered->dragLeave();
        _hovered = over && over->dragEnter(*_drag) ? over : nullptr;
    }
    if (_hovered)
        _hovered->dragMove(*_drag, _hovered->mapFromGlobal(global));
}

void CircleDragArena::dropAt(QPointF global) {
    if (!_drag)
        return;
    // Hit-tests once more, so the target is the zone at the release point and not the one from the
    // last move.
    moveTo(global);
    // A copy, since finish() resets _drag before the zone gets to use it.
    const CircleDrag drag = *_drag;
    QPointer<CircleDropZone> target = _hovered;
    finish();
    // The drop may change the circle and so rebuild the list: nothing here
    // is touched after it.
    if (target)
        target->dropped(drag, target->mapFromGlobal(global));
}

void CircleDragArena::cancel() {
    // finish() only forgets the hovered zone, so its line has to be hidden here.
    if (_hovered)
        _hovered->dragLeave();
    finish();
}

void CircleDragArena::finish() {
    _hovered = nullptr;
    if (_source)
        _source->setLifted(false);
    _source = nullptr;
    if (_card)
        delete _card.data();
    // Remembered so that ended() fires once per drag, and only after the state is cleared: a slot
    // then sees dragging() as false and may begin anew.
    const bool was = _drag.has_value();
    _drag.reset();
    if (was)
        Q_EMIT ended();
}

CircleDropZone::CircleDropZone(QWidget *child, CanTake canTake, OnDrop onDrop, bool splits, Place place,
                               CircleDragArena *arena, QWidget *parent)
    : QWidget(parent), _child(child), _canTake(std::move(canTake)), _onDrop(std::move(onDrop)), _splits(splits),
      _place(std::move(place)) {
    setSizePolicy(child->sizePolicy());
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(child);
    // Left out of the layout, so the line lies over the row and takes no height from it.
    _line = new DropLine(this);
    if (arena)
        arena->addZone(this);
}

bool CircleDropZone::after(const CircleDrag &drag, QPointF pos) const {
    // Exactly at the middle is before.
    bool side = _splits && height() > 0 && pos.y() > height() / 2.0;
    if (_place)
        if (const std::optional<bool> placed = _place(drag, side))
            side = *placed;
    return side;
}

bool CircleDropZone::dragEnter(const CircleDrag &drag) {
    // Shows no line yet; the dragMove that the arena sends next picks the side. Without a _canTake
    // the zone refuses every drag.
    _taken = _canTake && _canTake(drag);
    if (!_taken)
        showSide(Side::None);
    return _taken;
}

void CircleDropZone::dragMove(const CircleDrag &drag, QPointF pos) {
    if (_taken)
        showSide(after(drag, pos) ? Side::After : Side::Before);
}

void CircleDropZone::dragLeave() {
    _taken = false;
    showSide(Side::None);
}

void CircleDropZone::dropped(const CircleDrag &drag, QPointF pos) {
    // Asks _canTake again when no enter came first. Both answers are taken before dragLeave()
    // clears _taken, and the callback runs last because it may destroy this zone.
    const bool take = _taken || (_canTake && _canTake(drag));
    const bool side = after(drag, pos);
    dragLeave();
    if (take && _onDrop)
        _onDrop(drag, side);
}

void CircleDropZone::showSide(Side side) {
    // Moves within one half stop here. Hiding counts as a change too: before, after, then leaving
    // adds three to _redraws.
    if (side == _side)
        return;
    _side = side;
    ++_redraws;
    placeLine();
}

void CircleDropZone::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The after line hangs on the height and both lines on the width, so a shown line must be
    // placed again.
    placeLine();
}

void CircleDropZone::placeLine() {
    if (_side == Side::None) {
        _line->hide();
        return;
    }
    double inset = 8;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
            inset = t->space(2);
    });
    // In a zone 200 by 40 with an inset of 8, the after line starts at y = 38 and is 184 wide. The
    // max below keeps very narrow zones from a negative width.
    const int y = _side == Side::Before ? 0 : height() - 2;
    _line->setGeometry(int(inset), y, std::max(0, width() - 2 * int(inset)), 2);
    _line->show();
    _line->raise();
}

CircleDraggable::CircleDraggable(CircleDrag drag, QString label, CircleDropZone *child, bool enabled,
                                 CircleDragArena *arena, QWidget *parent)
    : QWidget(parent), _drag(std::move(drag)), _label(std::move(label)), _zone(child), _enabled(enabled && arena),
      _arena(arena) {
    setSizePolicy(child->sizePolicy());
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(child);
    if (!_enabled)
        return;
    // The row's own presses still tap; the filter only watches for a drag.
    QList<QWidget *> watched{child->child()};
    // Gathered once, so the row needs its contents before it is wrapped. Buttons are passed over,
    // so a press on one starts no drag.
    watched += child->child()->findChildren<QWidget *>();
    for (QWidget *w : watched)
        if (!qobject_cast<QAbstractButton *>(w))
            w->installEventFilter(this);
}

bool CircleDraggable::fromMouse(const QMouseEvent *e) const {
    // Qt can turn touch and pen input into mouse events, so both the source and the device are
    // checked. An event without a device passes on its source alone.
    const QPointingDevice *device = e->pointingDevice();
    return e->source() == Qt::MouseEventNotSynthesized &&
           (!device || device->type() == QInputDevice::DeviceType::Mouse);
}

void CircleDraggable::setLifted(bool lifted) {
    QWidget *row = _zone->child();
    if (lifted) {
        // The row owns its effect: setting null deletes this one and restores full opacity.
        auto *faint = new QGraphicsOpacityEffect(row);
        faint->setOpacity(0.35);
        row->setGraphicsEffect(faint);
    } else {
        row->setGraphicsEffect(nullptr);
    }
}

bool CircleDraggable::eventFilter(QObject *watched, QEvent *e) {
    if (!_arena)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::LeftButton && fromMouse(m))
            _pressedAt = m->globalPosition();
        return false;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (_moving) {
            _arena->moveTo(m->globalPosition());
            return true;
        }
        if (!_pressedAt || !(m->buttons() & Qt::LeftButton) || !fromMouse(m))
            return false;
        // The distance is the sum of both axes: with a drag distance of 10, a move of (6, 3) is
        // still a press and (6, 4) starts the drag.
        if ((m->globalPosition() - *_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        _moving = true;
        // The row lets go of its pressed look: the release is the drag's.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(watched, &leave);
        _arena->begin(this, _drag, _label, m->globalPosition());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(e);
        _pressedAt.reset();
        if (!_moving)
            return false;
        // Reset before the drop, which may delete this draggable; from there on only the local
        // arena pointer is used.
        _moving = false;
        QPointer<CircleDragArena> arena = _arena;
        arena->dropAt(m->globalPosition());
        return true;
    }
    case QEvent::KeyPress:
        if (_moving && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            _moving = false;
            // With the press forgotten, moving on with the button still held can't pick the row up
            // again, and the later release passes through to the row.
            _pressedAt.reset();
            _arena->cancel();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace quorvel
