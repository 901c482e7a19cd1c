/*
 * Provides the handles and the floating toolbar for selected text, and shows that toolbar over a
 * line edit. The actions are chosen from the edit's state, wrapped so that running one first
 * closes the toolbar, and laid out as a row of buttons that scrolls when the window is too narrow.
 * The toolbar sits in a token scope inside a root overlay entry, and the entry's lifetime governs
 * all of them. A follower owned by the entry watches the edit and its ancestors and places the
 * toolbar again when they move, resize or change tokens. An action, a press outside or Escape ends
 * it.
 */
#include "brisomar/src/components/text_selection.h"

#include "brisomar/src/components/anchored_layer.h"
#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/kit_box_painter.h"
#include "brisomar/src/tokens/shadow_painters.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_base/words.h"
#include "stelvane_view/key_route.h"
#include "stelvane_view/pointer_route.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace brisomar {
namespace {

// The theme lookup takes a non-const widget; the cast lets const methods such as sizeHint() use
// it.
TokensPtr tokensAt(const QWidget *w) { return BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// One toolbar button: not focusable, filled while pressed; a touch on it
// gives the light haptic, as on every tappable.
class ToolbarButton : public QWidget {
public:
    ToolbarButton(QString label, std::function<void()> run, QWidget *parent)
        : QWidget(parent), _label(std::move(label)), _run(std::move(run)) {
        setAccessibleRole(this, QAccessible::Button);
        setAccessibleName(_label);
        // A click must not take the keyboard focus away from the field whose text the button acts
        // on.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setHapticMark(this, HapticKind::light);
    }
    QSize sizeHint() const override {
        // Stands in when there is no theme to measure with.
        QSize s(60, 26);
        tokenGuard([&] {
            const TokensPtr t = tokensAt(this);
            if (!t)
                return;
            const QFont f = font();
            const double hair = t->len(QStringLiteral("brisomar-hairline"));
            // The label's width plus step 3 of padding on each side, rounded up so the text is not
            // cut: 30.2 and twice 12 give 55. The height leaves out two hairlines because the
            // toolbar's frame adds them back, so 28 less 2 gives 26.
            s = QSize(int(std::ceil(QFontMetricsF(f).horizontalAdvance(_label) + 2 * t->space(3))),
                      int(std::round(t->len(QStringLiteral("brisomar-control-height-sm")) - 2 * hair)));
        });
        return s;
    }
    bool pressed = false;

protected:
    void paintEvent(QPaintEvent *) override {
        tokenGuard([&] {
            const TokensPtr t = tokensAt(this);
            if (!t)
                return;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing, true);
            // Inside the toolbar's rounded box: the row stands inset by one
            // hairline, so its corners round by the box's radius less that.
            for (QWidget *w = parentWidget(); w; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w)) {
                    // The clamp keeps a hairline thicker than the radius from giving a negative
                    // corner.
                    const double r = std::max(0.0, t->len(QStringLiteral("brisomar-radius-md"))
                                                       - t->len(QStringLiteral("brisomar-hairline")));
                    QPainterPath clip;
                    // The scroll area's rectangle is moved into this button's coordinates: for a
                    // button 55 px into the area it starts at x = -55. Only the buttons that reach
                    // a corner of the area are rounded by it, and the clip stays right while the
                    // row scrolls.
                    clip.addRoundedRect(QRectF(area->rect()).translated(-QPointF(mapTo(area, QPoint(0, 0)))), r, r);
                    p.setClipPath(clip);
                    break;
                }
            if (pressed)
                p.fillRect(rect(), t->color(QStringLiteral("brisomar-active")));
            p.setPen(t->color(QStringLiteral("brisomar-text")));
            p.setFont(font());
            p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _label);
        });
    }
    void mousePressEvent(QMouseEvent *e) override {
        pressed = true;
        update();
        // Accepting makes this button the receiver of the matching release, and keeps the press
        // from reaching the toolbar, which passes presses on.
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The pressed look is cleared before the action runs, because the action takes the toolbar
        // down. A release outside the button cancels the action.
        const bool was = pressed;
        pressed = false;
        update();
        e->accept();
        if (was && rect().contains(e->position().toPoint()) && _run)
            _run();
    }

private:
    QString _label;
    std::function<void()> _run;
};

} // namespace

SelectionHandle::SelectionHandle(SelectionHandleType type, QColor colour, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _type(type), _colour(colour), _onTap(std::move(onTap)) {
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleRole(this, QAccessible::Grip);
    setAccessibleName(stelvane::words::t(type == SelectionHandleType::left    ? QStringLiteral("Selection start")
                                         : type == SelectionHandleType::right ? QStringLiteral("Selection end")
                                                                              : QStringLiteral("Caret")));
}

// The drop is a circle whose top left quarter is filled out to a square corner, and turnFor()
// turns that corner about the centre. Unturned it points to the upper left, for the right handle;
// a quarter turn clockwise points it to the upper right, for the left one; an eighth points it
// straight up, for the caret.
void SelectionHandle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(kSide / 2.0, kSide / 2.0);
    p.rotate(BrisomarTextSelectionControls::turnFor(_type) * 180 / M_PI);
    p.translate(-kSide / 2.0, -kSide / 2.0);
    QPainterPath drop;
    drop.addEllipse(QRectF(0, 0, kSide, kSide));
    drop.addRect(QRectF(0, 0, kSide / 2.0, kSide / 2.0));
    // The square overlaps the circle. With the default odd-even rule the shared quarter would be
    // left empty.
    drop.setFillRule(Qt::WindingFill);
    p.fillPath(drop.simplified(), _colour);
}

void SelectionHandle::mouseReleaseEvent(QMouseEvent *e) {
    if (_onTap)
        _onTap();
    e->ignore(); // lets the press pass on to the text
}

// Angles are in radians, clockwise on screen; paintEvent() converts them to degrees for QPainter.
double BrisomarTextSelectionControls::turnFor(SelectionHandleType type) {
    switch (type) {
    case SelectionHandleType::left: return M_PI / 2;
    case SelectionHandleType::collapsed: return M_PI / 4;
    case SelectionHandleType::right: return 0;
    }
    return 0;
}

QWidget *BrisomarTextSelectionControls::buildHandle(SelectionHandleType type, std::function<void()> onTap,
                                                    QWidget *parent) const {
    return new SelectionHandle(type, colour, std::move(onTap), parent);
}

// A label of the item's own wins over the word for its type. A type without a word gives nullopt,
// and the toolbar then leaves the item out.
std::optional<QString> selectionItemLabel(const TextSelectionItem &item) {
    if (!item.label.isEmpty())
        return item.label;
    using T = TextSelectionItem::Type;
    using stelvane::words::t;
    switch (item.type) {
    case T::cut: return t(QStringLiteral("Cut"));
    case T::copy: return t(QStringLiteral("Copy"));
    case T::paste: return t(QStringLiteral("Paste"));
    case T::selectAll: return t(QStringLiteral("Select all"));
    case T::lookUp: return t(QStringLiteral("Look Up"));
    case T::searchWeb: return t(QStringLiteral("Search Web"));
    case T::share: return t(QStringLiteral("Share"));
    default: return std::nullopt;
    }
}

// The order of the pushes is the order of the buttons. A read-only field with "ab" selected out of
// "abc" offers copy and select all; a writable password field offers paste and select all, but
// never cut or copy.
std::vector<TextSelectionItem> lineEditItems(QLineEdit *edit) {
    using T = TextSelectionItem::Type;
    std::vector<TextSelectionItem> items;
    // The actions run later, when the field may be gone, so they hold a guarded pointer and then
    // do nothing.
    QPointer<QLineEdit> e(edit);
    const bool selected = edit->hasSelectedText();
    const bool writable = !edit->isReadOnly();
    // Any echo mode other than Normal counts as hidden, since cut and copy would put the concealed
    // text on the clipboard.
    const bool hidden = edit->echoMode() != QLineEdit::Normal;
    if (selected && writable && !hidden)
        items.push_back({T::cut, {}, [e] { if (e) e->cut(); }});
    if (selected && !hidden)
        items.push_back({T::copy, {}, [e] { if (e) e->copy(); }});
    if (writable && !QApplication::clipboard()->text().isEmpty())
        items.push_back({T::paste, {}, [e] { if (e) e->paste(); }});
    // Left out when the whole text is selected already, as it would change nothing.
    if (!edit->text().isEmpty() && edit->selectedText() != edit->text())
        items.push_back({T::selectAll, {}, [e] { if (e) e->selectAll(); }});
    return items;
}

BrisomarTextSelectionToolbar::BrisomarTextSelectionToolbar(std::vector<TextSelectionItem> items,
                                                           TextSelectionAnchors anchors, QWidget *parent)
    : QWidget(parent), _anchors(anchors) {
    setObjectName(QStringLiteral("brisomar-selection-toolbar"));
    setAccessibleRole(this, QAccessible::ToolBar);
    setAccessibleName(stelvane::words::t(QStringLiteral("Text actions")));
    for (const TextSelectionItem &i : items)
        if (const auto label = selectionItemLabel(i))
            _entries.push_back({*label, i.run});
    // The buttons in a row as wide as they need, scrolling sideways when
    // the screen is narrower than the row.
    auto *outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("brisomar-selection-toolbar-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width inside the area, which is what lets it scroll. In return its
    // size has to be set by hand, here in the constructor and again in setWidest().
    _scroll->setWidgetResizable(false);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAutoFillBackground(false);
    _row = new QWidget;
    _row->setObjectName(QStringLiteral("brisomar-selection-toolbar-row"));
    _row->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addWidget(_scroll);
    tokenGuard([&] {
        if (const TokensPtr t = tokensAt(this)) {
            // The widget is larger than its visible box by this much on every side, to leave room
            // for the shadow. Code that places or paints the box has to take the margin off again.
            _margin = int(std::ceil(OuterPainter(t->shadow(QStringLiteral("brisomar-shadow-3")), 8).margin()));
            _hair = int(std::ceil(t->len(QStringLiteral("brisomar-hairline"))));
            // The extra hairline keeps the buttons off the border that paintEvent() draws.
            outer->setContentsMargins(_margin + _hair, _margin + _hair, _margin + _hair, _margin + _hair);
            TextStyle s = t->text(QStringLiteral("sm"), t->color(QStringLiteral("brisomar-text")), QStringLiteral("medium"));
            setFont(s.font());
            _row->setFont(s.font());
        }
    });
    // An action may take the toolbar down itself, so the pointer is checked after run().
    QPointer<BrisomarTextSelectionToolbar> self(this);
    for (const Entry &e : _entries)
        row->addWidget(new ToolbarButton(e.label, [run = e.run, self] {
            if (run)
                run();
            if (self && self->parentWidget())
                self->parentWidget()->deleteLater(); // the entry it sits in
        }, _row));
    _row->adjustSize();
    // The scroll area takes ownership of the row, which was made without a parent.
    _scroll->setWidget(_row);
    if (_entries.empty())
        setFixedSize(0, 0);
}

bool BrisomarTextSelectionToolbar::scrolls() const { return _row->sizeHint().width() > _widest; }

// The frame is margin and hairline on both sides. With a margin of 10 and a hairline of 1, a 300
// by 26 row limited to 200 and a 14 px scroll bar give 222 by 62. Without scrolling the bar adds
// nothing.
QSize BrisomarTextSelectionToolbar::sizeHint() const {
    if (_entries.empty())
        return {0, 0};
    const QSize row = _row->sizeHint();
    const int frame = 2 * (_margin + _hair);
    const int w = std::min(row.width(), _widest);
    const int bar = scrolls() ? _scroll->horizontalScrollBar()->sizeHint().height() : 0;
    return {w + frame, row.height() + bar + frame};
}

void BrisomarTextSelectionToolbar::setWidest(int widest) {
    // At least 1, so a very narrow screen cannot give a zero or negative width. It is set first
    // because scrolls() compares against it.
    _widest = std::max(1, widest);
    // The row as wide as its buttons now need (the look may have changed
    // since it was made); the bar shows only while it scrolls.
    _row->resize(_row->sizeHint());
    _scroll->setHorizontalScrollBarPolicy(scrolls() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    updateGeometry();
}

// With a control height of 28, a spacing of 8 and no top inset, the toolbar goes above from a
// primary y of 52 on; at 51 only 27 px are left and it goes below.
bool BrisomarTextSelectionToolbar::fitsAbove(double controlHeight, double primaryY, double s, double topInset) {
    return controlHeight <= primaryY - 3 * s - topInset;
}

// Takes and returns the visible box, without the shadow margin. On a 400 by 800 screen with s = 8,
// a 160 by 28 box asked for at (380, 100) is centred at x = 300, pulled back to 232 to end at 392,
// and put at y = 64.
QRectF BrisomarTextSelectionToolbar::placeIn(QSizeF screen, double t, double s, double controlHeight, QSizeF size,
                                             const TextSelectionAnchors &a) {
    // Clamped at zero, as a screen smaller than its margins would give a negative size.
    const QRectF inner(s, t + s, std::max(0.0, screen.width() - 2 * s), std::max(0.0, screen.height() - t - 2 * s));
    const bool above = fitsAbove(controlHeight, a.primary.y(), s, t);
    const QPointF anchor = above ? a.primary - QPointF(0, s) : a.secondary.value_or(a.primary) + QPointF(0, 20);
    double x = anchor.x() - size.width() / 2;
    // The lower bound is applied last, so a box wider than the space keeps its left edge in view.
    // std::clamp would not do, since its bounds must not cross.
    x = std::max(inner.left(), std::min(x, inner.right() - size.width()));
    double y = above ? anchor.y() - size.height() : anchor.y();
    y = std::max(inner.top(), std::min(y, inner.bottom() - size.height()));
    return QRectF(QPointF(x, y), size);
}

void BrisomarTextSelectionToolbar::place(QSizeF screen, double topInset) {
    double s = 8, ch = 28;
    tokenGuard([&] {
        if (const TokensPtr t = tokensAt(this)) {
            s = t->space(2);
            ch = t->len(QStringLiteral("brisomar-control-height-sm"));
        }
    });
    // Inside the screen less the margin on either side.
    setWidest(int(std::floor(screen.width() - 2 * s)) - 2 * _hair);
    // Has to follow setWidest(), which decides the width and whether the scroll bar takes up
    // height.
    resize(sizeHint());
    const QSizeF body(width() - 2 * _margin, height() - 2 * _margin);
    _above = fitsAbove(ch, _anchors.primary.y(), s, topInset);
    const QRectF r = placeIn(screen, topInset, s, ch, body, _anchors);
    // Back from the visible box to the whole widget: a box at 232, 64 with a margin of 10 puts the
    // widget at 222, 54.
    move(int(std::round(r.x())) - _margin, int(std::round(r.y())) - _margin);
}

void BrisomarTextSelectionToolbar::paintEvent(QPaintEvent *) {
    if (_entries.empty())
        return;
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(_margin, _margin);
        KitBoxPainter box;
        box.radius = t->len(QStringLiteral("brisomar-radius-md"));
        box.fill = t->color(QStringLiteral("brisomar-surface-raised"));
        box.borderColor = t->color(QStringLiteral("brisomar-border"));
        box.borderWidth = t->len(QStringLiteral("brisomar-hairline"));
        box.shadows = t->shadow(QStringLiteral("brisomar-shadow-3"));
        box.paint(p, QSizeF(width() - 2 * _margin, height() - 2 * _margin));
    });
}

void BrisomarTextSelectionToolbar::mousePressEvent(QMouseEvent *e) {
    e->ignore(); // the shadow's margin: the press goes on to the page
}

namespace {

// Where the toolbar points: above the point asked at, else above the
// selection (the caret when nothing is chosen), in window coordinates.
TextSelectionAnchors anchorsFor(QLineEdit *edit, std::optional<QPoint> at) {
    // Only the x of a given point is used. The y values are the field's top for the primary anchor
    // and its bottom for the secondary one.
    const QRect line = edit->rect();
    int x = line.center().x();
    if (at) {
        x = at->x();
    } else {
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect anchor = edit->inputMethodQuery(Qt::ImAnchorRectangle).toRect();
        // Halfway between the two ends of the selection: a caret at 40 and an anchor at 100 give
        // 70.
        x = anchor.isValid() ? (caret.center().x() + anchor.center().x()) / 2 : caret.center().x();
    }
    // An x outside the field is pulled to the nearer edge: in a field 200 px wide, 260 becomes
    // 199.
    x = std::clamp(x, line.left(), line.right());
    return {QPointF(edit->mapTo(edit->window(), QPoint(x, 0))),
            QPointF(edit->mapTo(edit->window(), QPoint(x, line.height())))};
}

// Keeps an open toolbar with its field: placed again when the field moves
// or the window turns its direction, drawn in the tokens now in force.
class ToolbarFollower : public QObject {
public:
    ToolbarFollower(QLineEdit *edit, std::optional<QPoint> at, OverlayTokensScope *scope,
                    BrisomarTextSelectionToolbar *bar, PassThroughEntry *entry)
        : QObject(entry), _edit(edit), _at(at), _scope(scope), _bar(bar), _entry(entry) {
        // A widget gets no Move event when a parent moves it along, so every ancestor up to the
        // window is watched too.
        for (QWidget *w = edit; w; w = w->parentWidget())
            w->installEventFilter(this);
    }
    void place() {
        if (!_edit || !_bar || !_scope || !_entry)
            return;
        // Taken again each time, since the scope lies in the overlay and has to be handed the
        // field's current tokens.
        if (const TokensPtr t = BrisomarTheme::maybeOf(_edit))
            _scope->setRootTokens(t->rootTokens());
        _bar->setAnchors(anchorsFor(_edit, _at));
        const QSize screen = _entry->size().isEmpty() ? _edit->window()->size() : _entry->size();
        _bar->move(0, 0);
        _bar->place(QSizeF(screen), 0);
        // place() has moved the toolbar to its spot in the overlay. The scope takes over that spot
        // and the toolbar goes back to the scope's origin, so the scope covers the toolbar and
        // nothing more. The outside-press check relies on that.
        _scope->setGeometry(QRect(_bar->pos(), _bar->sizeHint()));
        _bar->move(0, 0);
        _bar->update();
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutDirectionChange:
            placeSoon();
            break;
        default:
            // This type is a value from a function call, not a constant, so it cannot be a case
            // label.
            if (e->type() == TokensChangedEvent::eventType())
                placeSoon();
            break;
        }
        // The follower only watches; returning true would keep the events from the widgets they
        // are meant for.
        return false;
    }

private:
    // One window resize can move several ancestors. The flag folds their events into a single
    // placement, which runs from the event loop once the current handlers have returned.
    void placeSoon() {
        if (_queued)
            return;
        _queued = true;
        QPointer<ToolbarFollower> self(this);
        QMetaObject::invokeMethod(
            this, [self] {
                if (!self)
                    return;
                // Cleared before placing, so that a move arriving during place() can queue another
                // round.
                self->_queued = false;
                self->place();
            },
            Qt::QueuedConnection);
    }
    QPointer<QLineEdit> _edit;
    std::optional<QPoint> _at;
    QPointer<OverlayTokensScope> _scope;
    QPointer<BrisomarTextSelectionToolbar> _bar;
    QPointer<PassThroughEntry> _entry;
    bool _queued = false;
};

} // namespace

// Returns the toolbar, or null when there is no action to offer. A given point is in the field's
// own coordinates.
QWidget *showSelectionToolbar(QLineEdit *edit, std::optional<QPoint> at) {
    auto *overlay = stelvane::view::RootOverlay::of(edit);
    auto *entry = new PassThroughEntry;
    auto *scope = new OverlayTokensScope(entry);
    // The toolbar's constructor reads margins and font from the tokens, so the scope needs them
    // before the toolbar is made.
    if (const TokensPtr t = BrisomarTheme::maybeOf(edit))
        scope->setRootTokens(t->rootTokens());
    overlay->show(entry);
    QPointer<PassThroughEntry> e(entry);
    // An action closes the toolbar first: what it offered is stale after it.
    std::vector<TextSelectionItem> items = lineEditItems(edit);
    for (TextSelectionItem &item : items) {
        // The old action moves into the capture before the new function is assigned over it.
        // Deletion is deferred because this runs inside the mouse handler of a button that belongs
        // to the entry; hiding makes it vanish at once.
        item.run = [e, run = std::move(item.run)] {
            if (e) {
                e->hide();
                e->deleteLater();
            }
            if (run)
                run();
        };
    }
    auto *bar = new BrisomarTextSelectionToolbar(std::move(items), anchorsFor(edit, at), scope);
    scope->setContent(bar);
    // Known only now, because the toolbar drops items without a label.
    if (bar->empty()) {
        entry->deleteLater();
        return nullptr;
    }
    // Laid out inside the window: a new overlay entry may not be sized yet.
    auto *follower = new ToolbarFollower(edit, at, scope, bar, entry);
    // The first placement is made directly, not queued, so the toolbar is already in position on
    // return.
    follower->place();
    stelvane::view::addPointerRoute(entry, [e, scope](const stelvane::view::PointerPress &press) {
        // The entry is tested first: the scope is its child and is gone with it. Presses inside
        // the scope must not close the toolbar, or a button would lose its release and its action.
        if (e && !isWithin(press.target, scope))
            e->deleteLater();
    });
    stelvane::view::addKeyHandler(entry, [e](const QKeyEvent &k) {
        if (!e || k.type() != QEvent::KeyPress || k.key() != Qt::Key_Escape)
            return false;
        e->hide();
        e->deleteLater();
        // Reports Escape as used up; other keys return false and leave the toolbar open.
        return true;
    });
    return bar;
}

} // namespace brisomar
