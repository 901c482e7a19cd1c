/*
 * Places draggable grips at the selection's ends and shows a magnified piece of the caret's line
 * during a drag, all as children of one overlay entry built on demand. A press on a grip goes to
 * dragStart(), moves go through dragUpdate() to dragTo(), which dispatches the new selection and
 * places the widgets again, and the release goes to dragEnd(). The drag anchor is what these steps
 * share: dragStart() sets it, dragEnd() and hide() clear it, and -1 stands for a lone caret. The
 * widgets may not exist, so their pointers are tested before use.
 */
#include "stelvane_notes/src/editor/view/input/handles.h"

#include "brisomar/src/tokens/shadow_painters.h"
#include "stelvane_base/clock.h"
#include "stelvane_notes/src/editor/view/editor_host.h"
#include "stelvane_notes/src/editor/view/motion.h"
#include "stelvane_view/root_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace stelvane::notes::view {

// Centres the box over the finger, kept within the line, and returns its corner, the focal point's
// offset from the box's centre, and the focal point. The offset makes up for a box held at the
// screen's edge: for x = 10 the left side is clamped from -28.685 to 0, and the offset's x is
// -28.685.
MagnifierPlacement placeMagnifier(QPointF point, const QRectF &caret, double lineLeft, double lineRight,
                                  double screenWidth) {
    // std::clamp needs ordered bounds, hence the max: a right edge that lies left of the left one
    // gives lineLeft.
    const double x = std::clamp(point.x(), lineLeft, std::max(lineLeft, lineRight));
    const double y = caret.center().y();
    const double half = kMagnifierWidth / 2; // 38.685
    const double left = std::clamp(x - half, 0.0, std::max(0.0, screenWidth - kMagnifierWidth));
    // The top lies 59.9 above the caret's middle but not above the window: a middle at 100 gives
    // 40.1, one at 30 gives 0.
    const double top = std::max(0.0, y - 18.95 - 22 - 18.95);
    const QPointF centre(left + half, top + kMagnifierHeight / 2);
    return {QPointF(left, top), QPointF(x, y) - centre, QPointF(x, y)};
}

// One handle: a round grip under (or, for the start, still under) the selection's end.
class HandlePanel : public QWidget {
public:
    static constexpr int kWidth = 22, kHeight = 30;
    HandlePanel(EditorHandles &owner, int which, QWidget *parent) : QWidget(parent), _owner(owner), _which(which) {
        setObjectName(which == 0 ? QStringLiteral("editor-handle-start") : QStringLiteral("editor-handle-end"));
        resize(kWidth, kHeight);
        // Qt turns touches that no widget accepts into mouse events, so the mouse handlers below
        // serve a finger too.
        setAttribute(Qt::WA_AcceptTouchEvents, false);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = _owner.accent();
        p.setPen(QPen(ink, 2));
        // The line starts at the top centre, the point that update() puts on the selection's end.
        // It runs to 10 and the circle from 9 to 27, so the two overlap without a gap.
        p.drawLine(QPointF(width() / 2.0, 0), QPointF(width() / 2.0, 10));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QRectF(2, 9, width() - 4, width() - 4));
    }
    // By the pointer's place on the screen: a handle that crosses the other
    // end moves away under the finger that holds it.
    void mousePressEvent(QMouseEvent *event) override {
        _owner.dragStart(window()->mapFromGlobal(event->globalPosition()), _which == 0);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (_owner.dragging())
            _owner.dragUpdate(window()->mapFromGlobal(event->globalPosition()));
    }
    void mouseReleaseEvent(QMouseEvent *) override { _owner.dragEnd(); }

private:
    EditorHandles &_owner;
    int _which;
};

namespace {

// The magnifier: the caret's line 1.25 times as large in a rounded box
// (a corner of 40, which the box's height bounds) with one soft shadow.
class MagnifierPanel : public QWidget {
public:
    // The shadow is built first because margin(), which sizes the widget, asks it how far it
    // reaches.
    explicit MagnifierPanel(QWidget *parent) : QWidget(parent), _shadow(shadow()) {
        setObjectName(QStringLiteral("editor-magnifier"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int m = margin();
        resize(int(std::ceil(kMagnifierWidth)) + 2 * m, int(std::ceil(kMagnifierHeight)) + 2 * m);
    }
    void setPicture(QPixmap picture, QPointF topLeft) {
        _picture = std::move(picture);
        // The given corner is the box's; the widget starts one margin further up and left to leave
        // room for the shadow.
        move((topLeft - QPointF(margin(), margin())).toPoint());
        update();
    }
    const QPixmap &picture() const { return _picture; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF size(kMagnifierWidth, kMagnifierHeight);
        const QRectF box(QPointF(margin(), margin()), size);
        p.save();
        p.translate(box.topLeft());
        _shadow.paint(p, size);
        p.restore();
        // The clip is set after the shadow is painted, since the shadow reaches outside the box
        // and would be cut off.
        const QPainterPath clip = brisomar::roundedBox(box, brisomar::clampRadius(kRadius, size));
        p.setClipPath(clip);
        p.fillRect(box, palette().color(QPalette::Base));
        // The source rectangle is in the pixmap's own pixels, so the logical size is multiplied by
        // the ratio again; without that only the upper left part would show.
        if (!_picture.isNull())
            p.drawPixmap(box, _picture, QRectF(QPointF(0, 0), _picture.deviceIndependentSize() * _picture.devicePixelRatio()));
    }

private:
    static constexpr double kRadius = 40;
    // Black at 0x1f, 2 down, blurred by 1.5 and spread by 0.75.
    static brisomar::OuterPainter shadow() {
        brisomar::BoxShadow s;
        s.offset = QPointF(0, 2);
        s.blurRadius = 1.5;
        s.spread = 0.75;
        s.color = QColor(0, 0, 0, 0x1f);
        return brisomar::OuterPainter({s}, kRadius);
    }
    int margin() const { return int(std::ceil(_shadow.margin())); }

    brisomar::OuterPainter _shadow;
private:
    QPixmap _picture;
};

} // namespace

EditorHandles::EditorHandles(EditorHost &host, Clock &clock) : QObject(&host), _host(host) {
    _autoHide = clock.createTimer(this);
    _autoHide->setSingleShot(true);
    // Checked again when the timer fires: a range or a running drag keeps the handles.
    connect(_autoHide, &Timer::timeout, this, [this] {
        if (_caretOnly && !dragging())
            hide();
    });
}

// The entry is not a child of this object, so it is taken down here, through its overlay if it is
// in one.
EditorHandles::~EditorHandles() {
    if (_entry) {
        if (auto *overlay = _entry->overlay())
            overlay->remove(_entry);
        else
            delete _entry.data();
    }
}

// The grips are drawn in the caret's colour (black without a look).
QColor EditorHandles::accent() const {
    const QColor caret = _host.view().theme().caretColor;
    return caret.isValid() ? caret : QColor(Qt::black);
}

// Without a root overlay _entry stays null, and update() then places nothing.
void EditorHandles::ensureEntry() {
    if (_entry)
        return;
    stelvane::view::RootOverlay *overlay = stelvane::view::RootOverlay::of(&_host);
    if (!overlay)
        return;
    _entry = new stelvane::view::OverlayEntry();
    _start = new HandlePanel(*this, 0, _entry);
    _end = new HandlePanel(*this, 1, _entry);
    _magnifier = new MagnifierPanel(_entry);
    // Hidden explicitly, or it would appear together with its parent; it belongs to a drag alone.
    _magnifier->hide();
    overlay->show(_entry);
}

// Records that handles are wanted; update() decides whether focus and selection let them appear.
void EditorHandles::show() {
    _shown = true;
    update();
}

// Clearing the anchor also ends a running drag, so later drag steps return at once.
void EditorHandles::hide() {
    _shown = false;
    _autoHide->stop();
    _dragAnchor.reset();
    if (_entry) {
        if (auto *overlay = _entry->overlay())
            overlay->remove(_entry);
        else
            delete _entry.data();
    }
}

// Fits the handles to the current selection, focus and scroll position. Repeated calls do not
// prolong a lone caret's 4 s, as the timer is started only when idle.
void EditorHandles::update(bool docChanged) {
    if (!_shown)
        return;
    // An edit outside a drag dismisses the handles until the next show().
    if (docChanged && !dragging()) {
        hide();
        return;
    }
    const EditorState &state = *_host.view().state();
    const SelectionRange &main = state.selection().main();
    const bool editable = state.facet(EditorViewLike::editable());
    // A range gets handles even where editing is off; a lone caret needs an editable, non-empty
    // document. Only the entry is hidden and _shown stays true, so a later update can bring the
    // handles back.
    if (!_host.hasFocus() || (main.empty() && (state.doc()->length() == 0 || !editable))) {
        if (_entry)
            _entry->hide();
        return;
    }
    ensureEntry();
    if (!_entry)
        return;
    // Outside a drag the handles follow whether the selection is a caret or a range.
    if (!dragging())
        _caretOnly = main.empty();
    _entry->show();
    _entry->raise();
    const QRect seen = _host.viewport()->rect();
    // QRect::bottom() is one less than the true edge, hence the + 1: in a viewport 600 high, a box
    // that starts at 599.5 still counts as seen.
    const auto place = [&](QWidget *handle, std::optional<QRectF> r) {
        // Seen while any of the end's line box is in the viewport.
        const bool visible = r && r->bottom() > seen.top() && r->top() < seen.bottom() + 1;
        if (!visible) {
            handle->hide();
            return false;
        }
        const QPoint bottom =
            _entry->mapFromGlobal(_host.viewport()->mapToGlobal(QPointF(r->left(), r->bottom()).toPoint()));
        // Half the width to the left puts the grip's line on the end: for x = 100 the widget
        // starts at 89.
        handle->move(bottom.x() - HandlePanel::kWidth / 2, bottom.y());
        handle->show();
        handle->raise();
        return true;
    };
    // A lone caret's handle follows the caret's anchor.
    std::optional<QRectF> start = _host.view().coordsAtPos(main.from(), 1);
    if (main.empty() && start) {
        if (const auto anchor = _host.caretAnchor())
            start->moveBottomLeft(*anchor);
    }
    _startVisible = place(_start, start);
    // A lone caret has just the start handle, and the end's flag repeats its visibility.
    if (main.empty()) {
        _end->hide();
        _endVisible = _startVisible;
    } else {
        // Side -1 keeps to the text before the end, so at a wrap the handle stays on the row where
        // the selection ends.
        _endVisible = place(_end, _host.view().coordsAtPos(main.to(), -1));
    }
    // A lone caret's handle hides after 4 s without a drag.
    if (!main.empty() || dragging())
        _autoHide->stop();
    else if (!_autoHide->isActive())
        _autoHide->start(4000);
}

void EditorHandles::dragStart(QPointF windowPoint, bool isStart) {
    const SelectionRange &main = _host.view().state()->selection().main();
    const bool caret = main.empty();
    const int pos = isStart ? main.from() : main.to();
    const auto rect = _host.view().coordsAtPos(pos, isStart || caret ? 1 : -1);
    // The end that stays put: in a selection from 3 to 8 the start handle fixes 8 and the end
    // handle fixes 3.
    _dragAnchor = caret ? -1 : isStart ? main.to() : main.from();
    const QPointF local = _host.viewport()->mapFrom(_host.window(), windowPoint.toPoint());
    // The finger holds the grip below the text, so its distance to the middle of the line box is
    // kept and added to later points. With the middle at y = 50 and the finger at 75 it is -25,
    // and the drag begins without a jump to the next line.
    _dragOffset = rect ? rect->center() - local : QPointF();
    _dragPoint = windowPoint;
    _autoHide->stop();
    showMagnifierAt(windowPoint);
}

void EditorHandles::dragUpdate(QPointF windowPoint) {
    if (!dragging())
        return;
    // Stored before dragTo(), which reads it here and again on scroll steps, when the text moves
    // under a resting finger.
    _dragPoint = windowPoint;
    dragTo();
    const QPointF local = _host.viewport()->mapFrom(_host.window(), windowPoint.toPoint());
    // The callback is kept by the host and may run after this object is gone; the guarded pointer
    // is null then.
    const QPointer<EditorHandles> self(this);
    _host.autoScroll(local, [self] {
        if (self)
            self->dragTo();
    });
}

void EditorHandles::dragTo() {
    if (!dragging())
        return;
    const QPointF local = _host.viewport()->mapFrom(_host.window(), _dragPoint.toPoint()) + _dragOffset;
    const auto found = _host.view().posAtCoords(local, false);
    if (!found)
        return;
    const int pos = skipAtoms(_host.view(), *found);
    const SelectionRange &main = _host.view().state()->selection().main();
    TransactionSpec desc;
    if (*_dragAnchor < 0) {
        if (pos == main.head())
            return;
        desc.selection = EditorSelection::single(pos);
    } else {
        // Onto the fixed end: a range drag never collapses the selection.
        if (pos == *_dragAnchor || pos == main.head())
            return;
        // The fixed end is the anchor and the finger moves the head, so the handles may cross:
        // with 8 fixed, a drag from 3 to 12 selects 8 to 12.
        desc.selection = EditorSelection::single(*_dragAnchor, pos);
    }
    desc.annotations.push_back(Transaction::userEvent().of(QStringLiteral("select.pointer")));
    _host.view().dispatch(desc);
    // Laid out before update() and the magnifier ask the view for coordinates, which must match
    // the new selection.
    _host.layoutLines();
    update();
    if (_entry)
        showMagnifierAt(_dragPoint);
}

void EditorHandles::dragEnd() {
    // Cleared before update(), which then sees no drag and can start a lone caret's countdown.
    _dragAnchor.reset();
    _host.stopAutoScroll();
    hideMagnifier();
    update();
}

void EditorHandles::showMagnifierAt(QPointF windowPoint) {
    if (!_entry || !_magnifier)
        return;
    // The head's side: the end of a range stays on its row where a line wraps.
    const SelectionRange &main = _host.view().state()->selection().main();
    const int head = main.head();
    // An explicit side wins. Otherwise a range from 3 to 8 with its head at 8 looks back (-1), and
    // with its head at 3 forward (1).
    const int side = main.assoc() != 0 ? main.assoc() : !main.empty() && head == main.to() ? -1 : 1;
    const auto caret = _host.view().coordsAtPos(head, side);
    if (!caret)
        return;
    // The focal point keeps to the caret's visual line (one row of a wrapped line).
    const Line line = _host.view().state()->doc()->lineAt(head);
    // Grows sideways over the pieces whose height spans the caret's middle, and stays the bare
    // caret if none does.
    QRectF row = *caret;
    for (const QRectF &piece : _host.view().rectsOfRange(line.from, line.to))
        if (piece.top() < caret->center().y() && caret->center().y() < piece.bottom())
            row = row.united(QRectF(piece.left(), caret->top(), piece.width(), caret->height()));
    QWidget *window = _host.window();
    // Added to go from viewport to window for the placement, and subtracted again to choose what
    // to grab.
    const QPointF offset = _host.viewport()->mapTo(window, QPoint(0, 0));
    const QRectF caretInWindow = caret->translated(offset);
    const MagnifierPlacement placed =
        placeMagnifier(windowPoint, caretInWindow, row.left() + offset.x(), row.right() + offset.x(), window->width());
    _focal = placed.focal;
    // What shows: the viewport around the focal point, to be drawn 1.25 times as large.
    const QSizeF seen(kMagnifierWidth / kMagnifierScale, kMagnifierHeight / kMagnifierScale);
    const QPointF focalLocal = placed.focal - offset;
    const QRect grab(QPointF(focalLocal - QPointF(seen.width() / 2, seen.height() / 2)).toPoint(), seen.toSize());
    // Drawn afresh at the magnified density, so the letters stay sharp.
    const qreal density = _host.viewport()->devicePixelRatioF() * kMagnifierScale;
    QPixmap picture(QSize(int(std::ceil(grab.width() * density)), int(std::ceil(grab.height() * density))));
    picture.setDevicePixelRatio(density);
    // A new pixmap's pixels are undefined until filled.
    picture.fill(Qt::transparent);
    _host.viewport()->render(&picture, QPoint(), QRegion(grab), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The cast holds because ensureEntry() stores nothing but a MagnifierPanel here.
    static_cast<MagnifierPanel *>(_magnifier.data())
        ->setPicture(picture, _entry->mapFrom(window, placed.topLeft.toPoint()));
    _magnifier->show();
    _magnifier->raise();
}

void EditorHandles::hideMagnifier() {
    if (_magnifier)
        _magnifier->hide();
}

// isVisible() is also false while a parent is hidden, so this and the accessors below go by what
// is on screen, not by what exists.
bool EditorHandles::magnifierShowing() const { return _magnifier && _magnifier->isVisible(); }

QWidget *EditorHandles::startHandle() const { return _start && _start->isVisible() ? _start.data() : nullptr; }
QWidget *EditorHandles::endHandle() const { return _end && _end->isVisible() ? _end.data() : nullptr; }
QPixmap EditorHandles::magnifierPicture() const {
    return magnifierShowing() ? static_cast<MagnifierPanel *>(_magnifier.data())->picture() : QPixmap();
}

QWidget *EditorHandles::magnifier() const { return magnifierShowing() ? _magnifier.data() : nullptr; }

} // namespace stelvane::notes::view
