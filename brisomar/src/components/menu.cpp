/*
 * Draws and runs a drop-down menu: rows, labels and separators in a padded column, on a glass
 * panel that an anchored layer places beside a trigger. Opening is a round trip: trigger presses,
 * outside presses, back, Escape, Tab and closing rows end in requestOpen, which tells the owner,
 * and the menu changes state when the owner calls setOpen. Keys arrive at the focused row or
 * panel, go to the menu's onKey, and come back to the panel's navigate for movement between rows.
 * Sizes and colours are read from the tokens above the widget when it measures or paints, with
 * built-in numbers where there are none.
 */
#include "brisomar/src/components/menu.h"

#include "brisomar/src/components/panel_accessibility.h"
#include "brisomar/src/haptics/haptics.h"
#include "brisomar/src/tokens/tabular_run.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "stelvane_view/frame_scheduler.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisomar {
namespace {

TokensPtr tokensAt(const QWidget *w) { return BrisomarTheme::maybeOf(const_cast<QWidget *>(w)); }

// Sizes, fonts and colours shared by a row's sizeHint and paintEvent; both must read the same set,
// or the room asked for would not fit what is drawn. The numbers here stand in when no tokens are
// found.
struct RowMetrics {
    QFont font;
    QFont trailingFont;
    QColor ink, muted, subtle, hover;
    double padX = 12, padY = 8, slot = 20, gap = 12, trailingGap = 28, minHeight = 20, radius = 8;
};

// Returns the built-in defaults when w has no tokens above it. The cache holds one tokens object
// at a time, so widgets under two different token sets make it refill in turn. The statics have no
// lock: call it from the GUI thread.
RowMetrics rowMetrics(const QWidget *w) {
    RowMetrics m;
    // Tokens never change once made: the metrics of one tokens object are
    // worked out once (a 50-row menu asks on every paint and size hint).
    static std::weak_ptr<const Tokens> cachedFor;
    static RowMetrics cached;
    tokenGuard([&] {
        const TokensPtr t = tokensAt(w);
        if (!t)
            return;
        // A weak pointer rather than a raw address: once the old tokens are gone lock() gives
        // null, so new tokens that land at the same address can't be taken for them.
        if (cachedFor.lock() == t) {
            m = cached;
            return;
        }
        TextStyle s = t->text(QStringLiteral("sm"), t->color(QStringLiteral("brisomar-text")));
        const TextStyle panel = panelTextStyle(*t);
        s.family = panel.family;
        s.fallbacks = panel.fallbacks;
        m.font = s.font();
        TextStyle trailing = s;
        trailing.fontSize = t->fontSize(QStringLiteral("xs"));
        m.trailingFont = trailing.font();
        m.ink = t->color(QStringLiteral("brisomar-text"));
        m.muted = t->color(QStringLiteral("brisomar-text-muted"));
        m.subtle = t->color(QStringLiteral("brisomar-text-subtle"));
        m.hover = t->color(QStringLiteral("brisomar-hover"));
        m.padX = t->space(3);
        m.padY = t->space(2);
        // The style's height is a factor of the font size, not a length: a size of 14 with a
        // factor of 1.5 gives a line of 21.
        const double size = s.fontSize.value_or(t->fontSize(QStringLiteral("sm")));
        m.gap = t->space(3);
        m.trailingGap = t->space(3) + t->space(4);
        m.minHeight = size * s.height.value_or(t->len(QStringLiteral("brisomar-leading-sm")));
        m.slot = m.minHeight; // a square as high as one line of the label
        m.radius = t->radius(QStringLiteral("md"));
        cached = m;
        cachedFor = t;
    });
    return m;
}

// The trailing words, their figures tabular; as plain text where the face
// can't draw them glyph by glyph.
struct Trailing {
    TabularRun run;
    double width = 0;
};
// Used for both measuring and painting, so the width reserved in sizeHint is the width drawn. When
// the run is not ok, the width comes from the plain font metrics, matching the drawText branch in
// paintEvent.
Trailing trailingOf(const RowMetrics &m, const QString &text) {
    Trailing t;
    t.run = tabularRun(m.trailingFont, text);
    t.width = t.run.ok ? t.run.width : QFontMetricsF(m.trailingFont).horizontalAdvance(text);
    return t;
}

} // namespace

BrisomarMenuEntry BrisomarMenuEntry::item(QString key, QString text, std::function<void()> onSelected) {
    BrisomarMenuEntry e;
    e.key = std::move(key);
    e.text = std::move(text);
    e.onSelected = std::move(onSelected);
    return e;
}

BrisomarMenuEntry BrisomarMenuEntry::section(QString text) {
    BrisomarMenuEntry e;
    e.kind = Kind::label;
    e.text = std::move(text);
    return e;
}

BrisomarMenuEntry BrisomarMenuEntry::separator() {
    BrisomarMenuEntry e;
    e.kind = Kind::separator;
    return e;
}

// The minimum width wins over a smaller maximum: minWidth 240 with maxWidth 200 gives 240 for
// both. Without a maxHeight the height is unbounded.
PanelConstraints menuConstraints(const BrisomarMenuStyle &s) {
    PanelConstraints c;
    c.minWidth = s.minWidth;
    c.maxWidth = std::max(s.maxWidth, s.minWidth);
    c.maxHeight = s.maxHeight.value_or(std::numeric_limits<double>::infinity());
    return c;
}

// ---- row

BrisomarMenuRow::BrisomarMenuRow(const BrisomarMenuEntry &entry, QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus); // takes focus, skips traversal
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(this, QAccessible::MenuItem);
    setHapticMark(this, HapticKind::light); // a touch on a row is felt
    connect(&_highlight, &stelvane::view::AnimationController::valueChanged, this, [this] { update(); });
    setEntry(entry);
}

// Also called on a live row when the panel's entries are replaced, so it must refresh whatever
// depends on the entry: the accessible name, the size hint and the picture. Hover, press and focus
// state are left as they are.
void BrisomarMenuRow::setEntry(const BrisomarMenuEntry &entry) {
    _entry = entry;
    if (!entry.key.isEmpty())
        setObjectName(entry.key);
    setAccessibleName(entry.semanticLabel.isEmpty() ? entry.text : entry.semanticLabel);
    updateGeometry();
    update();
}

// The leading icon slot is counted even for an entry without an icon, so labels line up down the
// menu. With the default metrics that is 24 + 20 + 12 = 56 plus the label; trailing words add 28
// plus their width, and a trailing icon or slot adds 32. Rounding up keeps a fraction of a pixel
// from eliding the label.
QSize BrisomarMenuRow::sizeHint() const {
    const RowMetrics m = rowMetrics(this);
    const QFontMetricsF fm(m.font);
    double w = 2 * m.padX + m.slot + m.gap + fm.horizontalAdvance(_entry.text);
    if (!_entry.trailing.isEmpty())
        w += m.trailingGap + trailingOf(m, _entry.trailing).width;
    if (_entry.trailingIcon || _entry.trailingSlot)
        w += m.gap + m.slot;
    const double h = 2 * m.padY + std::max(m.minHeight, fm.height());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

// The parts at the end are placed first, and the label gets what is left. With default metrics and
// a width of 300, right starts at 288; a trailing icon takes 268 to 288 and moves right to 256;
// trailing words 40 wide take 216 to 256 and move it to 188; the label then runs from 44 to 188.
void BrisomarMenuRow::paintEvent(QPaintEvent *) {
    const RowMetrics m = rowMetrics(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor bg = m.hover;
    // The highlight value scales the hover colour's own alpha, so a half-done fade of a colour
    // with alpha 0.1 paints at 0.05 and the full highlight never exceeds the token's colour.
    bg.setAlphaF(bg.alphaF() * _highlight.value());
    if (bg.alphaF() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), m.radius, m.radius);
    }
    // Laid out from the start, then placed on the visual side: a painter
    // does not follow right to left.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(rect());
    // Mirrors a rectangle within the row: in a row 300 wide, one at x 14 and 16 wide moves to 300
    // - 14 - 16 = 270. Everything up to this call is computed left to right, so apply it once,
    // just before drawing.
    auto visual = [&](const QRectF &r) {
        return rtl ? QRectF(box.width() - r.x() - r.width(), r.y(), r.width(), r.height()) : r;
    };
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const QRectF inner = box.adjusted(m.padX, m.padY, -m.padX, -m.padY);
    const QRectF slot(inner.left(), inner.center().y() - m.slot / 2, m.slot, m.slot);
    if (_entry.icon) {
        const QRectF iconBox = visual(QRectF(slot.center().x() - 8, slot.center().y() - 8, 16, 16));
        const AppIconPlan plan = planAppIcon(*_entry.icon, m.muted, 2, false, pixelLookAt(this), rtl);
        p.save();
        p.translate(iconBox.topLeft());
        plan.painter.paint(p, iconBox.size());
        p.restore();
    }
    double right = inner.right();
    if (_entry.trailingIcon || _entry.trailingSlot) {
        const QRectF end(right - m.slot, slot.top(), m.slot, m.slot);
        if (_entry.trailingIcon) {
            const QRectF iconBox = visual(QRectF(end.center().x() - 8, end.center().y() - 8, 16, 16));
            const AppIconPlan plan = planAppIcon(*_entry.trailingIcon, m.ink, 2, false, pixelLookAt(this), rtl);
            p.save();
            p.translate(iconBox.topLeft());
            plan.painter.paint(p, iconBox.size());
            p.restore();
        }
        right -= m.slot + m.gap;
    }
    if (!_entry.trailing.isEmpty()) {
        p.setFont(m.trailingFont);
        p.setPen(m.subtle);
        const Trailing trailing = trailingOf(m, _entry.trailing);
        const double tw = trailing.width;
        const QRectF at = visual(QRectF(right - tw, inner.top(), tw, inner.height()));
        if (trailing.run.ok) {
            // A glyph run is placed by its baseline, not its top: the line is centred in the row's
            // height, then the ascent is added.
            const QFontMetricsF fm(m.trailingFont);
            p.drawGlyphRun(QPointF(at.left(), at.top() + (at.height() - fm.height()) / 2 + fm.ascent()),
                           trailing.run.glyphs);
        } else {
            p.drawText(at, Qt::AlignVCenter | end, _entry.trailing);
        }
        right -= tw + m.trailingGap;
    }
    // Clamped at 0, as a row narrower than its fixed parts would otherwise give a negative width.
    const QRectF label(slot.right() + m.gap, inner.top(), std::max(0.0, right - slot.right() - m.gap), inner.height());
    p.setFont(m.font);
    p.setPen(m.ink);
    // Plain text only: names from relays and peers are never markup.
    const QString shown = QFontMetricsF(m.font).elidedText(_entry.text, Qt::ElideRight, label.width());
    p.drawText(visual(label), Qt::AlignVCenter | start | Qt::TextSingleLine, shown);
}

// Called after each change to _state. Hover, press and focus share one highlight, which runs to 1
// or 0 as highlighted() decides. Duration and curve are read again here, so a change of tokens
// takes effect at the next change of state.
void BrisomarMenuRow::changed() {
    const TokensPtr t = tokensAt(this);
    const MotionTiming m = t ? transition(*t) : MotionTiming{};
    _highlight.setDuration(m.durationMs);
    _highlight.setCurve(m.curve);
    _highlight.animateTo(_state.highlighted() ? 1 : 0);
    update();
}

bool BrisomarMenuRow::event(QEvent *e) {
    // Accepting a ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing a
    // matching shortcut. Keys outside this list can still trigger shortcuts while a row has focus.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Escape:
        case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Space:
            e->accept();
            return true;
        default:
            break;
        }
    }
    // Handled here rather than in keyPressEvent because QWidget::event uses Tab for its own focus
    // traversal before keyPressEvent would see it.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // The keypad flag is ignored, so Enter on the keypad activates as well; Ctrl+Enter or
        // Shift+Space does not.
        const bool plain = !(k->modifiers() & ~Qt::KeypadModifier);
        if (plain && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space)) {
            activate();
            return true;
        }
        if (BrisomarMenuPanel *panel = panelAbove())
            if (panel->handleKey(k))
                return true;
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
            return true; // traversal was done by the menu
    }
    return QWidget::event(e);
}

void BrisomarMenuRow::enterEvent(QEnterEvent *e) {
    _state.hovered = true;
    changed();
    QWidget::enterEvent(e);
}

void BrisomarMenuRow::leaveEvent(QEvent *e) {
    _state.hovered = false;
    _state.pressed = false;
    changed();
    QWidget::leaveEvent(e);
}

void BrisomarMenuRow::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton) {
        _state.pressed = true;
        changed();
    }
    e->accept();
}

void BrisomarMenuRow::mouseReleaseEvent(QMouseEvent *e) {
    // The press is remembered before it is cleared, so a release counts when the press began on
    // this row, and letting go outside the row cancels it. activate() comes last because the
    // callback may change the menu this row belongs to.
    const bool was = _state.pressed;
    _state.pressed = false;
    changed();
    e->accept();
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        activate();
}

void BrisomarMenuRow::focusInEvent(QFocusEvent *e) {
    _state.focused = true;
    changed();
    QWidget::focusInEvent(e);
}

void BrisomarMenuRow::focusOutEvent(QFocusEvent *e) {
    _state.focused = false;
    changed();
    QWidget::focusOutEvent(e);
}

// Searched for at each use, since the row's direct parent is the panel's column, which may itself
// sit inside a scroll area.
BrisomarMenuPanel *BrisomarMenuRow::panelAbove() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *p = qobject_cast<BrisomarMenuPanel *>(w))
            return p;
    return nullptr;
}

// For focus moved by keys or on opening: it also scrolls the row into view. Focus from a click
// comes through Qt and does not pass here.
void BrisomarMenuRow::focusRow() {
    setFocus(Qt::OtherFocusReason);
    if (BrisomarMenuPanel *panel = panelAbove())
        panel->reveal(this);
}

// What is needed after the callback is copied out first: onSelected may replace the entries or
// destroy the menu, so the members of this row are not read again. The callback runs before the
// close request, and the menu is closed if it still exists and the entry asks for it.
void BrisomarMenuRow::activate() {
    const auto onSelected = _entry.onSelected;
    const bool closes = _entry.closeOnSelect;
    QPointer<BrisomarMenuRow> self(this);
    BrisomarMenuPanel *panel = panelAbove();
    QPointer<BrisomarMenu> menu(panel ? panel->menu() : nullptr);
    if (onSelected)
        onSelected();
    if (closes && menu)
        menu->close();
}

// The sort key for keyboard order. A hidden or empty row has no place on screen and answers
// infinity, which puts it after the visible ones.
double BrisomarMenuRow::top() const {
    if (!isVisible() || size().isEmpty())
        return std::numeric_limits<double>::infinity();
    return mapToGlobal(QPoint(0, 0)).y();
}

// ---- label and separator

BrisomarMenuLabel::BrisomarMenuLabel(const QString &text, QWidget *parent) : QWidget(parent), _text(text) {
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(text);
}

// Upper case is for the eye; the accessible name keeps the text as given. Measure this string and
// not _text, as upper-casing can change the length: "ß" becomes "SS".
QString BrisomarMenuLabel::shownText() const { return _text.toUpper(); }

namespace {

struct LabelLook {
    QFont font;
    QColor ink;
    double padX = 12, padY = 4;
};

// Keeps a cache of its own, apart from the rows', under the same rule: valid while the tokens
// object is the one it was filled from.
LabelLook labelLook(const QWidget *w) {
    LabelLook l;
    static std::weak_ptr<const Tokens> cachedFor;
    static LabelLook cached;
    tokenGuard([&] {
        const TokensPtr t = tokensAt(w);
        if (!t)
            return;
        if (cachedFor.lock() == t) {
            l = cached;
            return;
        }
        TextStyle s = panelTextStyle(*t);
        s.fontSize = t->fontSize(QStringLiteral("xs"));
        s.weight = t->weight(QStringLiteral("semibold"));
        // Letter spacing follows the font size: 0.04 of a 12 size is 0.48. The size was set just
        // above, so it can be dereferenced.
        s.letterSpacing = 0.04 * *s.fontSize;
        // The weight is also given as a variation axis, which a variable font reads for its
        // weight.
        s.variations = {FontAxis{QStringLiteral("wght"), t->len(QStringLiteral("brisomar-font-weight-semibold"))}};
        l.font = s.font();
        l.ink = t->color(QStringLiteral("brisomar-text-subtle"));
        l.padX = t->space(3);
        l.padY = t->space(1);
        cached = l;
        cachedFor = t;
    });
    return l;
}

} // namespace

QSize BrisomarMenuLabel::sizeHint() const {
    const LabelLook l = labelLook(this);
    const QFontMetricsF fm(l.font);
    return QSize(int(std::ceil(2 * l.padX + fm.horizontalAdvance(shownText()))), int(std::ceil(2 * l.padY + fm.height())));
}

void BrisomarMenuLabel::paintEvent(QPaintEvent *) {
    const LabelLook l = labelLook(this);
    QPainter p(this);
    p.setFont(l.font);
    p.setPen(l.ink);
    const QRectF r = QRectF(rect()).adjusted(l.padX, l.padY, -l.padX, -l.padY);
    // At the reading start: a painter does not follow right to left.
    const Qt::Alignment start = Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    p.drawText(r, Qt::AlignVCenter | start | Qt::TextSingleLine,
               QFontMetricsF(l.font).elidedText(shownText(), Qt::ElideRight, r.width()));
}

BrisomarMenuSeparator::BrisomarMenuSeparator(QWidget *parent) : QWidget(parent) {
    setAccessibleRole(this, QAccessible::Separator);
    setAccessibleName(QStringLiteral("separator"));
}

// The line plus one step of space above and below, for example 1 + 2 * 4 = 9, which is also the
// height without tokens. The width is a small minimum; the line is drawn across whatever width the
// column gives.
QSize BrisomarMenuSeparator::sizeHint() const {
    double h = 1 + 8;
    tokenGuard([&] {
        if (const TokensPtr t = tokensAt(this))
            h = t->len(QStringLiteral("brisomar-hairline")) + 2 * t->space(1);
    });
    return QSize(16, int(std::ceil(h)));
}

void BrisomarMenuSeparator::paintEvent(QPaintEvent *) {
    tokenGuard([&] {
        const TokensPtr t = tokensAt(this);
        if (!t)
            return;
        const double hair = t->len(QStringLiteral("brisomar-hairline"));
        const double px = t->space(2);
        QPainter p(this);
        p.fillRect(QRectF(px, (height() - hair) / 2, width() - 2 * px, hair), t->color(QStringLiteral("brisomar-border-subtle")));
    });
}

// ---- panel

BrisomarMenuPanel::BrisomarMenuPanel(BrisomarMenu *menu, QWidget *parent) : QWidget(parent), _menu(menu) {
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleId(this, menu->menuId());
    setAccessibleName(menu->label());
    tokenGuard([&] {
        // The padding includes the hairline, so rows stay clear of the edge. It must be known
        // before the layout's margins are set below, and sizeHint adds the same value.
        if (const TokensPtr t = tokensAt(this))
            _pad = int(std::round(t->space(1) + t->len(QStringLiteral("brisomar-hairline"))));
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(_pad, _pad, _pad, _pad);
    _column = new QWidget;
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(0, 0, 0, 0);
    _columnLayout->setSpacing(1);
    if (menu->style().maxHeight) {
        _scroll = new QScrollArea;
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setFocusPolicy(Qt::NoFocus);
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setAutoFillBackground(false);
        _column->setAutoFillBackground(false);
        _scroll->setWidget(_column);
        outer->addWidget(_scroll);
    } else {
        outer->addWidget(_column);
    }
    QPointer<BrisomarMenuPanel> self(this);
    // The first row is focused after the frame because rows arrive through setEntries after
    // construction, and are ordered by their place on screen, which they don't have yet. The panel
    // may be gone or hidden by then, hence the check.
    stelvane::view::FrameScheduler::instance().afterFrame(this, [self] {
        if (self && self->isVisible())
            self->focusItem(0);
    });
}

void BrisomarMenuPanel::setEntries(const std::vector<BrisomarMenuEntry> &entries) {
    // Rows keyed alike are kept (focus stays on them); the rest are made anew.
    std::vector<QPointer<QWidget>> next;
    std::vector<QPointer<BrisomarMenuRow>> rows;
    std::vector<QPointer<QWidget>> old = _entries;
    // takeAt hands over the layout item but not its widget: deleting the item leaves the old
    // widget alive, to be reused or removed below.
    for (QLayoutItem *item; (item = _columnLayout->takeAt(0));)
        delete item;
    for (const BrisomarMenuEntry &e : entries) {
        QWidget *w = nullptr;
        if (e.kind == BrisomarMenuEntry::Kind::item) {
            BrisomarMenuRow *reused = nullptr;
            // Rows without a key are never matched. Clearing the old pointer claims the row: a
            // second entry with the same key can't take it too, and the clean-up at the end passes
            // over it.
            if (!e.key.isEmpty())
                for (auto &o : old)
                    if (auto *r = qobject_cast<BrisomarMenuRow *>(o.data()); r && r->entry().key == e.key) {
                        reused = r;
                        o = nullptr;
                        break;
                    }
            if (reused)
                reused->setEntry(e);
            else
                reused = new BrisomarMenuRow(e, _column);
            rows.emplace_back(reused);
            w = reused;
        } else if (e.kind == BrisomarMenuEntry::Kind::label) {
            w = new BrisomarMenuLabel(e.text, _column);
        } else {
            w = new BrisomarMenuSeparator(_column);
        }
        _columnLayout->addWidget(w);
        // A widget made under a parent that is already on screen starts hidden, and a hidden row
        // would sort last in enabledRows.
        w->show();
        next.emplace_back(w);
    }
    // Hidden at once: a part left for deletion would still paint until then.
    for (auto &o : old)
        if (o) {
            o->hide();
            o->deleteLater();
        }
    _entries = std::move(next);
    _rows = std::move(rows);
    // With no entries the panel is not presented to assistive tools as a menu.
    setAccessibleRole(this, entries.empty() ? QAccessible::Client : QAccessible::PopupMenu);
    updateGeometry();
}

QSize BrisomarMenuPanel::sizeHint() const {
    int w = 0, h = 0, n = 0;
    for (const auto &e : _entries)
        if (e) {
            const QSize s = e->sizeHint();
            w = std::max(w, s.width());
            h += s.height();
            ++n;
        }
    // Matches the layout's spacing of 1 between neighbours: three parts have two gaps, one part or
    // none has no gap.
    h += std::max(0, n - 1);
    return QSize(w + 2 * _pad, h + 2 * _pad);
}

// The live rows from top to bottom as they stand on screen. The sort is stable, so rows that share
// a top, or have none yet, keep the order of the entries.
std::vector<BrisomarMenuRow *> BrisomarMenuPanel::enabledRows() const {
    std::vector<BrisomarMenuRow *> rows;
    for (const auto &r : _rows)
        if (r)
            rows.push_back(r);
    std::stable_sort(rows.begin(), rows.end(), [](BrisomarMenuRow *a, BrisomarMenuRow *b) { return a->top() < b->top(); });
    return rows;
}

// Indexes wrap at both ends: with 5 rows, -1 gives ((-1 % 5) + 5) % 5 = 4, the last, and 5 gives
// 0. The second addition is needed because % keeps the sign in C++. With no rows the panel takes
// the focus, so Escape and Tab still reach the menu.
void BrisomarMenuPanel::focusItem(int i) {
    const auto rows = enabledRows();
    if (rows.empty()) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    const int n = int(rows.size());
    rows[size_t(((i % n) + n) % n)]->focusRow();
}

bool BrisomarMenuPanel::navigate(const QKeyEvent &e) {
    // The index stays -1 when the panel itself has the focus, so Down then goes to row 0.
    const auto rows = enabledRows();
    int i = -1;
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k]->hasFocus())
            i = int(k);
    switch (e.key()) {
    case Qt::Key_Down: i += 1; break;
    case Qt::Key_Up: i -= 1; break;
    case Qt::Key_Home: i = 0; break;
    case Qt::Key_End: i = int(rows.size()) - 1; break;
    default: return false;
    }
    focusItem(i);
    return true;
}

void BrisomarMenuPanel::reveal(QWidget *row) {
    if (_scroll)
        _scroll->ensureWidgetVisible(row, 0, 0);
}

bool BrisomarMenuPanel::handleKey(QKeyEvent *e) { return _menu && _menu->onKey(e, this); }

// Acts on keys when the panel itself holds the focus, as with an empty menu; a focused row handles
// its own. Tab is swallowed even when handleKey returns false, since onKey has already moved the
// focus.
bool BrisomarMenuPanel::event(QEvent *e) {
    if (e->type() == QEvent::KeyPress && hasFocus()) {
        if (handleKey(static_cast<QKeyEvent *>(e)))
            return true;
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return true;
    }
    // Unlike a row, the panel claims all keys here, so no shortcut fires while it has the focus.
    if (e->type() == QEvent::ShortcutOverride && hasFocus()) {
        e->accept();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
        e->accept();
        return true; // presses on the panel stay on it
    }
    return QWidget::event(e);
}

void BrisomarMenuPanel::keyPressEvent(QKeyEvent *e) {
    if (!handleKey(e))
        QWidget::keyPressEvent(e);
}

// ---- menu

BrisomarMenu::BrisomarMenu(TriggerBuilder trigger, QWidget *parent)
    : QWidget(parent), _layer(new BrisomarAnchoredLayer(nullptr, this)), _stack(new BrisomarLayerStack(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_layer);
    QPointer<BrisomarMenu> self(this);
    _trigger = trigger(BrisomarTrigger{[self] {
        if (self)
            self->requestOpen(!self->_open);
    }});
    _layer->setChild(_trigger);
    _layer->setPlacement(Placement::bottomEnd);
    _layer->setOffset(8);
    _layer->setPadding(8);
    _layer->setStack(_stack);
    _layer->setFade(false); // the glass fades itself
    _layer->setPanelConstraints(menuConstraints(_style));
    _layer->setOnOutside([self] {
        if (self)
            self->requestOpen(false);
    });
    _layer->setOnBack([self] {
        if (self)
            self->requestOpen(false);
    });
    // Runs when the layer needs a panel, so it picks up the entries held at that moment; changes
    // while the panel exists go through setEntries.
    _layer->setPanelBuilder([self](QWidget *parent) -> QWidget * {
        auto *panel = new BrisomarMenuPanel(self, parent);
        if (self)
            panel->setEntries(self->_entries);
        if (auto *presence = BrisomarAnchoredLayer::presenceOf(parent))
            presence->setFadesItself(true);
        return panel;
    });
    // Room around the panel for the glass's outer shadow, so it isn't cut off. An extent of 23.2
    // gives 24 + 1 = 25; 80 is used when there are no tokens at construction.
    int margin = 80;
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            const MenuGlassLook look = MenuGlassLook::of(*t);
            margin = int(std::ceil(OuterShadowPainter{look.outer, look.radius, 1}.extent())) + 1;
        }
    });
    _layer->setChrome([self](QPainter &p, const QRectF &body) {
        if (self)
            self->paintChrome(p, body);
    }, margin);
    // The node around the trigger says whether the menu is open and what it controls.
    setAccessibleRole(this, QAccessible::ButtonMenu);
    setAccessibleExpanded(this, false);
}

// Built from the object's address, so it is unique among the menus alive at one time but differs
// from run to run. Don't store it.
QString BrisomarMenu::menuId() const { return QStringLiteral("brisomar-menu-") + QString::number(quintptr(this), 16); }

BrisomarMenuPanel *BrisomarMenu::panel() const { return qobject_cast<BrisomarMenuPanel *>(_layer->content()); }

AnchorPtr BrisomarMenu::anchor() const { return _anchor ? _anchor : keyAnchor(_trigger); }

void BrisomarMenu::setAnchor(AnchorPtr anchor) {
    _anchor = anchor;
    _layer->setAnchor(std::move(anchor));
}

void BrisomarMenu::setStyle(BrisomarMenuStyle style) {
    _style = style;
    _layer->setPanelConstraints(menuConstraints(style));
}

void BrisomarMenu::setEntries(std::vector<BrisomarMenuEntry> entries) {
    _entries = std::move(entries);
    if (auto *p = panel())
        p->setEntries(_entries);
}

// Applies the owner's decision and does not call _onOpenChange, so an owner may call it from that
// callback without a loop. The layer is told first because panel() looks at the layer's content.
void BrisomarMenu::setOpen(bool open) {
    _open = open;
    _layer->setOpen(open);
    setAccessibleExpanded(this, open);
    setAccessibleControls(this, open ? panel() : nullptr);
}

// Asks, and leaves _open alone: if the owner ignores the request the menu stays as it is. A
// request for the current state is dropped, so closing a closed menu calls nobody.
void BrisomarMenu::requestOpen(bool open) {
    if (!stelvane::view::stillShown(this) || open == _open)
        return;
    if (_onOpenChange)
        _onOpenChange(open);
}

// For Escape and chosen rows, where the focus should return to the anchor. Outside presses, back
// and Tab call requestOpen directly and leave the focus out of it.
void BrisomarMenu::close() {
    requestOpen(false);
    anchor()->focus();
}

// Continues Tab from the trigger's place in the page, not from the panel, which lives in the root
// overlay. It skips the trigger's own parts and the overlay's widgets and takes the first visible,
// enabled one that accepts Tab. Coming round to the trigger ends the search with the focus
// unmoved; the count bounds the walk if the chain never gets back there.
void BrisomarMenu::moveFocusOn(bool backwards) {
    QWidget *from = _trigger;
    if (!from)
        return;
    QWidget *w = from;
    for (int guard = 0; guard < 10000; ++guard) {
        w = backwards ? w->previousInFocusChain() : w->nextInFocusChain();
        if (!w || w == from)
            break;
        auto *overlay = stelvane::view::RootOverlay::find(w);
        if (isWithin(w, _trigger) || (overlay && isWithin(w, overlay)))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
            w->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
}

bool BrisomarMenu::onKey(QKeyEvent *e, BrisomarMenuPanel *panel) {
    if (e->type() != QEvent::KeyPress)
        return false;
    // Movement is tried first and uses up Up, Down, Home and End.
    if (panel && panel->navigate(*e))
        return true;
    switch (e->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        requestOpen(false);
        moveFocusOn(e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier));
        // False although the focus has moved: the row or panel that sent the key swallows Tab
        // itself, which keeps Qt from moving the focus a second time.
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right do nothing in a menu but are used up, so they don't travel on to a widget
        // above.
        return true;
    default:
        return false;
    }
}

// Paints nothing until the panel has tokens. The blurred backdrop is kept between paints and
// dropped when the tokens object changes.
void BrisomarMenu::paintChrome(QPainter &p, const QRectF &body) {
    // The panel's own scope holds the root tokens; asking above it would
    // look past the root overlay, where an app root may have no scope.
    const auto *scope = qobject_cast<const TokensScope *>(_layer->panel());
    const TokensPtr t = scope ? scope->tokens() : nullptr;
    if (!t)
        return;
    // A new look changes the page behind the glass too: blur it again.
    if (_backdropTokens.lock() != t) {
        _backdrop.clear();
        _backdropTokens = t;
    }
    const MenuGlassLook look = MenuGlassLook::of(*t);
    QImage behind;
    if (auto *chrome = _layer->entry() ? _layer->entry()->chrome() : nullptr) {
        // The body is in the chrome's coordinates, and the backdrop is asked for by screen
        // position, so it is mapped first. Without a chrome the image stays null and the glass is
        // painted with that.
        const QRect global(chrome->mapToGlobal(body.topLeft().toPoint()), body.size().toSize());
        behind = _backdrop.at(chrome, global, look.filter, chrome->devicePixelRatioF());
    }
    paintMenuGlass(p, body, look, behind, 1);
}

} // namespace brisomar
