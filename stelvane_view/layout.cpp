/*
 * Builds the boxes a view is laid out with: spacing, padding, alignment, wrapping, grids, page
 * stacks, decorated and clipped frames, and a view that rebuilds by width. Factory functions turn
 * plain values into elements, whose callbacks hand those values to a widget's setter; children
 * then reach the boxes through placeChildren. Some boxes leave geometry to a Qt layout, while
 * AlignBox and WrapBox place children by hand and so must answer resizes and layout requests
 * themselves. DecoratedBox paints its own fill and borders but draws outer shadows during its
 * parent's paint event, so it has to track its parent, position and visibility. The last two
 * functions run pending layout work at once, so that a widget is arranged as soon as it is shown.
 */
#include "stelvane_view/layout.h"

#include "stelvane_view/blur_mask.h"
#include "stelvane_view/effects.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QGridLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace stelvane::view {
namespace {

// Maps the side across the box's direction: horizontal for a column, vertical for a row. An empty
// alignment makes a Qt layout fill the whole cell, which is how stretch works. Leading and
// trailing follow the reading direction, left and right would not. Baseline has no meaning in a
// column and falls back to filling; in a row it gives top, and row() switches on the real baseline
// alignment.
Qt::Alignment crossFor(Flex::Cross c, Qt::Orientation o) {
    switch (c) {
    case Flex::Cross::stretch:
        return {};
    case Flex::Cross::start:
        return o == Qt::Vertical ? Qt::AlignLeading : Qt::AlignTop;
    case Flex::Cross::center:
        return o == Qt::Vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
    case Flex::Cross::end:
        return o == Qt::Vertical ? Qt::AlignTrailing : Qt::AlignBottom;
    case Flex::Cross::baseline:
        return o == Qt::Vertical ? Qt::Alignment() : Qt::AlignTop;
    }
    return {};
}

// Moves the element into the vector; a braced initialiser list would copy it.
std::vector<Element> one(Element child) {
    std::vector<Element> kids;
    kids.push_back(std::move(child));
    return kids;
}

// The size a hand-placed child gets: its hint, raised to its minimum, then cut to its maximum. A
// hint of 50 with a minimum of 80 gives 80. A plain widget hints -1, which the default minimum of
// 0 lifts to 0, so the sums in WrapBox don't go negative.
QSize hintOf(const QWidget *w) { return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()); }

} // namespace

Element column(QString key, std::vector<Element> children, Flex flex) {
    return widgetWith<Column>(std::move(key), flex, [](Column &c, const Flex &f) {
        c.setSpacing(f.gap);
        c.setInsets(f.padding);
        c.setCrossAlignment(crossFor(f.cross, Qt::Vertical));
    }, std::move(children));
}

Element row(QString key, std::vector<Element> children, Flex flex) {
    return widgetWith<Row>(std::move(key), flex, [](Row &r, const Flex &f) {
        r.setSpacing(f.gap);
        r.setInsets(f.padding);
        r.setCrossAlignment(crossFor(f.cross, Qt::Horizontal));
        // Set on each run, also to false, so a row that leaves baseline alignment drops it again.
        r.setBaselineAligned(f.cross == Flex::Cross::baseline);
    }, std::move(children));
}

Gap::Gap(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

// The size policy is fixed both ways, so the hint is the exact size; updateGeometry makes the
// parent read it again.
void Gap::setLength(int length) {
    if (length == _length)
        return;
    _length = length;
    updateGeometry();
}

// Takes room only along the parent box's direction, so it never makes a row taller or a column
// wider. A length of 8 gives 8x0 in a row, 0x8 in a column and 8x8 under any other parent.
QSize Gap::sizeHint() const {
    auto *box = qobject_cast<const BoxHost *>(parentWidget());
    if (box && box->orientation() == Qt::Horizontal)
        return QSize(_length, 0);
    return QSize(box ? 0 : _length, _length);
}

Element gap(int length) {
    return widgetWith<Gap>(QString(), length, [](Gap &g, int l) { g.setLength(l); });
}

// A new Qt layout takes its margins and spacing from the style, so both are zeroed and the padding
// is the only inset.
SingleChildBox::SingleChildBox(QWidget *parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

// Keeps the padding in start and end terms beside the resolved margins, because changeEvent has to
// resolve it again when the reading direction flips.
void SingleChildBox::setPadding(Insets padding) {
    _padding = padding;
    const QMargins m = padding.resolved(layoutDirection());
    if (_layout->contentsMargins() != m)
        _layout->setContentsMargins(m);
}

QWidget *SingleChildBox::child() const { return _layout->count() ? _layout->itemAt(0)->widget() : nullptr; }

// Only the first slot is used. If its widget is already the one in the layout nothing is touched,
// which avoids a needless new layout pass.
void SingleChildBox::placeChildren(const std::vector<Slot> &children) {
    QWidget *next = children.empty() ? nullptr : children.front().widget.data();
    if (child() == next)
        return;
    // takeAt hands the item over, so it is deleted here; deleting a layout item leaves its widget
    // alive.
    while (QLayoutItem *item = _layout->takeAt(0))
        delete item;
    if (next)
        _layout->addWidget(next);
}

void SingleChildBox::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange)
        setPadding(_padding);
}

Element padded(QString key, Insets padding, Element child) {
    return widgetWith<SingleChildBox>(std::move(key), padding,
                                      [](SingleChildBox &b, const Insets &p) { b.setPadding(p); },
                                      one(std::move(child)));
}

AlignBox::AlignBox(QWidget *parent) : QWidget(parent) {}

// Moves the child without updateGeometry, since neither the hint nor the minimum depends on the
// alignment.
void AlignBox::setAlignment(Qt::Alignment a) {
    if (a == _alignment)
        return;
    _alignment = a;
    place();
}

QWidget *AlignBox::child() const {
    const auto &kids = childSlots();
    return kids.empty() ? nullptr : kids.front().widget.data();
}

QSize AlignBox::sizeHint() const {
    QWidget *c = child();
    return c ? hintOf(c) : QSize(0, 0);
}

QSize AlignBox::minimumSizeHint() const {
    QWidget *c = child();
    return c ? c->minimumSizeHint() : QSize(0, 0);
}

bool AlignBox::hasHeightForWidth() const {
    QWidget *c = child();
    return c && c->hasHeightForWidth();
}

// Measures at the width place() will really use: the child is never made wider than its hint. With
// 300 offered and a hint 120 wide, the answer is the child's height at 120.
int AlignBox::heightForWidth(int w) const {
    QWidget *c = child();
    return c ? c->heightForWidth(std::min(w, hintOf(c).width())) : 0;
}

// Fits the hint into the box first, then takes the height from the resulting width, as text cut to
// a narrower width needs more lines; that height is again capped by the box. A 80x40 child centred
// in a 200x100 box lands at 60,30. alignedRect mirrors leading and trailing in right-to-left
// windows.
void AlignBox::place() {
    QWidget *c = child();
    if (!c)
        return;
    QSize size = hintOf(c).boundedTo(this->size());
    if (c->hasHeightForWidth())
        size.setHeight(std::min(height(), c->heightForWidth(size.width())));
    c->setGeometry(QStyle::alignedRect(layoutDirection(), _alignment, size, rect()));
}

// The slots are read through childSlots() in child(), so the argument is not needed. A different
// child may have a different hint, hence updateGeometry.
void AlignBox::placeChildren(const std::vector<Slot> &) {
    place();
    updateGeometry();
}

void AlignBox::resizeEvent(QResizeEvent *) { place(); }

// With no Qt layout installed, a child whose hint changes posts its LayoutRequest to this widget.
// The child is placed again here, and updateGeometry passes the news on to the parent; without it
// the outer layout would keep the old size.
bool AlignBox::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::LayoutDirectionChange) {
        place();
        updateGeometry();
    }
    return QWidget::event(e);
}

Element align(QString key, Qt::Alignment alignment, Element child) {
    return widgetWith<AlignBox>(std::move(key), int(alignment),
                                [](AlignBox &b, int a) { b.setAlignment(Qt::Alignment(a)); }, one(std::move(child)));
}

Element center(QString key, Element child) { return align(std::move(key), Qt::AlignCenter, std::move(child)); }

// Adds a step that runs on the finished widget. A fixed vertical policy makes the surrounding
// layout hold the row at its hinted height instead of stretching it; the horizontal policy is
// kept.
Element intrinsicHeight(Element rowElement) {
    rowElement.after.push_back([](QWidget &w) {
        QSizePolicy p = w.sizePolicy();
        if (p.verticalPolicy() != QSizePolicy::Fixed) {
            p.setVerticalPolicy(QSizePolicy::Fixed);
            w.setSizePolicy(p);
        }
    });
    return rowElement;
}

WidthView::WidthView(QWidget *parent) : View(parent) {}

// bandFor does a binary search, so the breakpoints must be sorted before they are stored. Builders
// can't be compared with each other, so each call asks for a new build.
void WidthView::setBuilder(std::vector<int> breakpoints, std::function<Element(int, int)> build) {
    std::sort(breakpoints.begin(), breakpoints.end());
    _breakpoints = std::move(breakpoints);
    _build = std::move(build);
    markNeedsBuild();
}

// Counts the breakpoints strictly below the width, so a breakpoint is the last width of its lower
// band. With 600 and 900, a width of 600 gives band 0, 601 and 900 give band 1, and 901 gives band
// 2. No breakpoints means band 0 at any width.
int WidthView::bandFor(int width) const {
    return int(std::upper_bound(_breakpoints.begin(), _breakpoints.end(), width - 1) - _breakpoints.begin());
}

// Records the band it builds for, which is what resizeEvent compares against. The builder also
// gets the width, but that is the width at build time: resizing within a band does not call it
// again.
Element WidthView::build() {
    _band = bandFor(width());
    return _build ? _build(_band, width()) : spacer();
}

void WidthView::resizeEvent(QResizeEvent *e) {
    View::resizeEvent(e);
    // At once, so the first frame at a new width already shows its layout.
    if (bandFor(e->size().width()) != _band && _build)
        rebuildNow();
}

Element byWidth(QString key, std::vector<int> breakpoints, std::function<Element(int, int)> build) {
    return widget<WidthView>(std::move(key), [breakpoints = std::move(breakpoints), build = std::move(build)](
                                                 WidthView &v) { v.setBuilder(breakpoints, build); });
}

// The flag makes hasHeightForWidth() true for a widget without a layout, so parent layouts ask
// heightForWidth() how tall the lines are at a given width.
WrapBox::WrapBox(QWidget *parent) : QWidget(parent) {
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

// Arranges at once as well as telling the parent, because a change that leaves the box's size as
// it was brings no resize event.
void WrapBox::setSpacing(int gap, int lineGap, Qt::Alignment alignment) {
    if (gap == _gap && lineGap == _lineGap && alignment == _alignment)
        return;
    _gap = gap;
    _lineGap = lineGap;
    _alignment = alignment;
    updateGeometry();
    arrange(width(), true);
}

// Breaks the visible children into lines and returns the total height, 0 when there are none. With
// apply false it only measures; with apply true it also moves the children. Both uses share the
// same line breaking, so the height promised to the parent matches what is placed.
int WrapBox::arrange(int width, bool apply) const {
    std::vector<QWidget *> kids;
    for (const Slot &s : childSlots())
        if (s.widget && !s.widget->isHidden())
            kids.push_back(s.widget);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), _alignment);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    size_t i = 0;
    while (i < kids.size()) {
        // One line: as many as fit, at least one.
        size_t end = i;
        int lineWidth = 0, lineHeight = 0;
        // The gap counts only between children. At width 100 with gap 10, children of 40, 40 and
        // 30 run to 40, then 90, then 130, so the third starts a new line. The first child of a
        // line is accepted even when too wide; otherwise the line would stay empty and the outer
        // loop would never advance.
        while (end < kids.size()) {
            const QSize h = hintOf(kids[end]);
            const int next = lineWidth + (end > i ? _gap : 0) + h.width();
            if (end > i && next > width)
                break;
            lineWidth = next;
            lineHeight = std::max(lineHeight, h.height());
            ++end;
        }
        if (apply) {
            int x = 0;
            if (align & Qt::AlignRight)
                x = width - lineWidth;
            else if (align & Qt::AlignHCenter)
                x = (width - lineWidth) / 2;
            for (size_t k = i; k < end; ++k) {
                const QSize h = hintOf(kids[k]);
                // Cuts a child that is wider than the whole box, which can be on a line without
                // having fitted.
                const int w = std::min(h.width(), width);
                // Right to left: the first child at the right.
                const int at = rtl ? width - x - w : x;
                kids[k]->setGeometry(at, y + (lineHeight - h.height()) / 2, w, h.height());
                x += w + _gap;
            }
        }
        // The line gap is added only when more children follow: two lines of 20 with a line gap of
        // 4 make 44.
        y += lineHeight + (end < kids.size() ? _lineGap : 0);
        i = end;
    }
    return y;
}

// Asks for the width that puts the visible children on one line, and for the height measured at
// that width. Widths of 40, 40 and 30 with a gap of 10 give 130.
QSize WrapBox::sizeHint() const {
    int w = 0;
    for (const Slot &s : childSlots())
        if (s.widget && !s.widget->isHidden())
            w += hintOf(s.widget).width() + (w ? _gap : 0);
    return QSize(w, arrange(std::max(1, w), false));
}

// The box can shrink until its widest child stands alone at its minimum. The height is left at 0,
// since the real one depends on the width and comes from heightForWidth().
QSize WrapBox::minimumSizeHint() const {
    int w = 0;
    for (const Slot &s : childSlots())
        if (s.widget && !s.widget->isHidden())
            w = std::max(w, s.widget->minimumSizeHint().width());
    return QSize(w, 0);
}

int WrapBox::heightForWidth(int w) const { return arrange(w, false); }

void WrapBox::placeChildren(const std::vector<Slot> &) {
    updateGeometry();
    arrange(width(), true);
}

void WrapBox::resizeEvent(QResizeEvent *e) { arrange(e->size().width(), true); }

// As no Qt layout is installed, children's requests arrive here. A changed hint can move the line
// breaks and so the height, which is why the parent is told too.
bool WrapBox::event(QEvent *e) {
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(e);
}

Element wrap(QString key, std::vector<Element> children, int gap, int lineGap, Qt::Alignment alignment) {
    return widget<WrapBox>(std::move(key), [gap, lineGap, alignment](WrapBox &b) {
        b.setSpacing(gap, lineGap, alignment);
    }, std::move(children));
}

GridBox::GridBox(QWidget *parent) : QWidget(parent), _layout(new QGridLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

void GridBox::setOptions(const GridOptions &options) {
    if (options == _options)
        return;
    _options = options;
    _layout->setContentsMargins(options.padding.resolved(layoutDirection()));
    _layout->setHorizontalSpacing(options.gap);
    _layout->setVerticalSpacing(options.rowGap);
    // A QGridLayout does not drop columns once it has them, so the loop also covers columns left
    // from a wider setting and sets their stretch to 0, or they would go on taking room. Columns
    // with no stretch given get 1. Going from 4 columns to 2 with a stretch list of just 2 gives
    // 2, 1, 0, 0.
    for (int c = 0; c < std::max(_layout->columnCount(), options.columns); ++c)
        _layout->setColumnStretch(c, c < options.columns ? (size_t(c) < options.columnStretch.size() ? options.columnStretch[size_t(c)] : 1) : 0);
    // The children are the same but their cells may not be; forgetting the placed list keeps
    // placeChildren from returning early.
    _placed.clear();
    placeChildren(childSlots());
}

void GridBox::placeChildren(const std::vector<Slot> &children) {
    std::vector<QPointer<QWidget>> next;
    for (const Slot &s : children)
        if (s.widget)
            next.push_back(s.widget);
    if (next == _placed)
        return;
    while (QLayoutItem *item = _layout->takeAt(_layout->count() - 1))
        delete item;
    // At least one column, so the division and remainder below can't be by zero. Cells fill row by
    // row: with 3 columns, index 4 goes to row 1, column 1.
    const int columns = std::max(1, _options.columns);
    for (size_t i = 0; i < next.size(); ++i) {
        // Qt marks a widget that has been in a layout, and on adding a marked one searches the
        // parent's layout to take it out first. The items are already gone, so clearing the mark
        // spares that search.
        next[i]->setAttribute(Qt::WA_LaidOut, false);
        _layout->addWidget(next[i], int(i) / columns, int(i) % columns, children[i].alignment);
    }
    _placed = std::move(next);
}

Element grid(QString key, std::vector<Element> children, GridOptions options) {
    return widgetWith<GridBox>(std::move(key), options, [](GridBox &g, const GridOptions &s) { g.setOptions(s); },
                               std::move(children));
}

IndexedStack::IndexedStack(QWidget *parent) : Stack(parent) {}

void IndexedStack::setIndex(int index) {
    if (index == _index)
        return;
    _index = index;
    showCurrent();
}

// Shows the page at the index and hides the others; an index outside the range hides them all. A
// new child already reports itself hidden, yet would appear together with its parent, so hide() is
// also called when the explicit flag is missing. Pages already hidden explicitly are left alone.
void IndexedStack::showCurrent() {
    const auto &kids = childSlots();
    for (size_t i = 0; i < kids.size(); ++i)
        if (QWidget *w = kids[i].widget) {
            // Explicitly hidden, so the reconciler leaves them hidden.
            if (int(i) == _index)
                w->show();
            else if (!w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                w->hide();
        }
}

// New pages have not been shown or hidden by index yet, so the choice is applied again once the
// base has placed them.
void IndexedStack::placeChildren(const std::vector<Slot> &children) {
    Stack::placeChildren(children);
    showCurrent();
}

Element indexedStack(QString key, int index, std::vector<Element> children) {
    return widget<IndexedStack>(std::move(key), [index](IndexedStack &s) { s.setIndex(index); },
                                std::move(children));
}

namespace {

// How far outer shadows can reach past the box on any side, rounded up to whole pixels. It is one
// generous bound for all four sides: blur 12, spread -2 and offset 0,4 give 12 + 2 + 4 = 18. Inset
// shadows stay inside and don't count; 0 means there is nothing to paint outside.
int shadowReach(const Decoration &d) {
    double r = 0;
    for (const BoxShadow &s : d.shadows)
        if (!s.inset)
            r = std::max(r, s.blur + std::abs(s.spread) + std::max(std::abs(s.offset.x()), std::abs(s.offset.y())));
    return int(std::ceil(r));
}

} // namespace

DecoratedBox::DecoratedBox(QWidget *parent) : SingleChildBox(parent) {}

// The shadow is on the parent's surface, outside this widget, so the parent has to be told to
// repaint that area.
DecoratedBox::~DecoratedBox() {
    if (_painter)
        _painter->update(_shadowRect);
}

void DecoratedBox::setDecoration(const Decoration &d) {
    if (d == _decoration)
        return;
    _decoration = d;
    setPadding(d.padding);
    // The mask also cuts the children to the rounded shape, which painting a rounded fill can't
    // do. The other branch removes a mask left by an earlier decoration.
    if (d.clip && d.radius > 0) {
        setMask(QRegion(outline().toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    followShadow();
    update();
}

// The radius is capped at half the shorter side, so a 100x20 box with radius 16 gets 10 and
// becomes a pill.
QPainterPath DecoratedBox::outline() const {
    QPainterPath p;
    const double r = std::min({_decoration.radius, width() / 2.0, height() / 2.0});
    p.addRoundedRect(QRectF(rect()), r, r);
    return p;
}

// Brings the parent's event filter and the stored shadow area up to date, and may be called at any
// time. A former parent is released first, while the stored area still says where its shadow was.
// When no shadow is left the area becomes empty, and eventFilter then paints nothing even though
// the filter stays installed.
void DecoratedBox::followShadow() {
    // Outer shadows are painted by the parent, before its children: they
    // reach past the box without a widget or room of their own.
    QWidget *parent = parentWidget();
    if (_painter && _painter != parent) {
        _painter->removeEventFilter(this);
        _painter->update(_shadowRect);
        _painter = nullptr;
    }
    const int r = shadowReach(_decoration);
    if (!parent || r <= 0) {
        if (_painter)
            _painter->update(_shadowRect);
        _shadowRect = {};
        return;
    }
    if (!_painter) {
        _painter = parent;
        parent->installEventFilter(this);
    }
    // In the parent's coordinates. A 100x50 box at 20,20 with a reach of 18 gives 136x86 at 2,2. A
    // hidden box gets an empty area, so the update below clears its old shadow.
    const QRect now = isHidden() ? QRect() : geometry().adjusted(-r, -r, r, r);
    if (now != _shadowRect) {
        // Covers the old and new areas together, or a moved box would leave its former shadow
        // behind.
        parent->update(_shadowRect.united(now));
        _shadowRect = now;
    }
}

// Runs before the parent's own paintEvent sees the event, and skips the work when the repainted
// part misses the shadow.
bool DecoratedBox::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _painter && e->type() == QEvent::Paint && !isHidden() && stillShown(this) &&
        static_cast<QPaintEvent *>(e)->rect().intersects(_shadowRect)) {
        QPainter p(_painter);
        // Painters on one widget in one paint event share state: leave it as found.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // From here on the painter works in the box's coordinates, which outline() uses; the
        // shadow area is in the parent's and so is shifted back by the position.
        p.translate(pos());
        const QPainterPath box = outline();
        QPainterPath outside;
        outside.addRect(QRectF(_shadowRect.translated(-pos())));
        outside.addPath(box); // a see-through fill shows no shadow under it
        outside.setFillRule(Qt::OddEvenFill);
        p.setClipPath(outside, Qt::IntersectClip);
        for (const BoxShadow &s : _decoration.shadows) {
            if (s.inset)
                continue;
            QPainterPath shape = box;
            if (s.spread != 0) {
                shape = QPainterPath();
                // The corners grow or shrink with the spread: radius 6 becomes 10 with a spread of
                // 4, and stops at 0 with a spread of -8.
                const double radius = std::max(0.0, _decoration.radius + s.spread);
                shape.addRoundedRect(QRectF(rect()).adjusted(-s.spread, -s.spread, s.spread, s.spread), radius, radius);
            }
            fillBlurred(p, shape.translated(s.offset), s.color, s.blur / 2);
        }
        p.restore();
    }
    return SingleChildBox::eventFilter(watched, e);
}

// followShadow reads the parent, the geometry and the hidden state, so it runs for the events that
// change them. A mask is a fixed region that does not scale with the widget, so a resize builds it
// again.
bool DecoratedBox::event(QEvent *e) {
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (e->type() == QEvent::Resize && _decoration.clip && _decoration.radius > 0)
            setMask(QRegion(outline().toFillPolygon().toPolygon()));
        followShadow();
        break;
    default:
        break;
    }
    return SingleChildBox::event(e);
}

// Paints from the bottom up: fill, inset shadows, then borders, so that an inset shadow never
// covers a border. Start and end are turned into left and right here, by the reading direction.
void DecoratedBox::paintEvent(QPaintEvent *) {
    const Decoration &d = _decoration;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath box = outline();
    if (d.fill.isValid() && d.fill.alpha() > 0)
        p.fillPath(box, d.fill);
    for (const BoxShadow &s : d.shadows)
        if (s.inset)
            fillInsetBlurred(p, box, s.color, s.blur / 2, s.offset);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const BorderSide &left = rtl ? d.end : d.start, &right = rtl ? d.start : d.end;
    const bool even = left == right && left == d.top && left == d.bottom;
    if (even) {
        if (left.width > 0 && left.color.isValid()) {
            // The border inside the box: the outline less the outline inset by the width.
            // A ring: the outline and the inset outline under the odd-even rule.
            QPainterPath ring = box;
            // The inner radius is the outer one less the border width, which keeps the ring
            // equally thick round the corners. A 100x40 box with radius 8 and a border of 2 has an
            // inner outline of 96x36 with radius 6.
            const double w = left.width, r = std::max(0.0, std::min({d.radius, width() / 2.0, height() / 2.0}) - w);
            ring.addRoundedRect(QRectF(rect()).adjusted(w, w, -w, -w), r, r);
            ring.setFillRule(Qt::OddEvenFill);
            p.fillPath(ring, left.color);
        }
        return;
    }
    // Sides apart: strips along each edge, cut to the rounded box.
    p.setClipPath(box);
    // A QRectF's right and bottom are the true edges, not one pixel short as in QRect, so a bottom
    // border of 2 on a height of 40 starts at 38. The left and right strips come last and
    // therefore own the corners.
    const QRectF r(rect());
    auto strip = [&](const BorderSide &side, QRectF area) {
        if (side.width > 0 && side.color.isValid())
            p.fillRect(area, side.color);
    };
    strip(d.top, QRectF(r.left(), r.top(), r.width(), d.top.width));
    strip(d.bottom, QRectF(r.left(), r.bottom() - d.bottom.width, r.width(), d.bottom.width));
    strip(left, QRectF(r.left(), r.top(), left.width, r.height()));
    strip(right, QRectF(r.right() - right.width, r.top(), right.width, r.height()));
}

Element decorated(QString key, Decoration decoration, Element child) {
    return widgetWith<DecoratedBox>(std::move(key), std::move(decoration),
                                    [](DecoratedBox &b, const Decoration &d) { b.setDecoration(d); },
                                    one(std::move(child)));
}

ClipBox::ClipBox(QWidget *parent) : SingleChildBox(parent) {}

void ClipBox::setRadius(double radius) {
    if (radius == _radius)
        return;
    _radius = radius;
    updateMask();
}

// The mask cuts the child along with the box. Without a radius none is needed, since Qt already
// clips children to the widget's rectangle. The radius is capped at half the shorter side.
void ClipBox::updateMask() {
    if (_radius <= 0) {
        clearMask();
        return;
    }
    QPainterPath p;
    const double r = std::min({_radius, width() / 2.0, height() / 2.0});
    p.addRoundedRect(QRectF(rect()), r, r);
    setMask(QRegion(p.toFillPolygon().toPolygon()));
}

// The mask is built from the current size, so it must follow each resize.
void ClipBox::resizeEvent(QResizeEvent *e) {
    SingleChildBox::resizeEvent(e);
    updateMask();
}

Element clipped(QString key, Element child, double radius) {
    return widgetWith<ClipBox>(std::move(key), radius, [](ClipBox &b, double r) { b.setRadius(r); },
                               one(std::move(child)));
}

Element opacity(QString key, double value, Element child) {
    return posed(std::move(key), Pose{value, 1, {}}, std::move(child));
}

// Delivers the layout requests waiting for any widget of this thread, not just one window; other
// kinds of posted events stay queued. The fixed number of rounds also bounds the work if boxes
// keep posting requests.
void layOutNow() {
    // A request handled may post the next one up the tree: a few rounds
    // reach the window from the deepest box.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The order matters: polishing applies the style and font that size hints depend on, then the
// layout is activated with those hints before the widget appears. Qt posts layout requests only to
// visible parents, so those from boxes without a Qt layout come with or after show() and are
// handled last, before control returns to the event loop.
void showLaidOut(QWidget *w) {
    if (!w)
        return;
    w->ensurePolished();
    if (QLayout *l = w->layout())
        l->activate();
    w->show();
    layOutNow();
}

} // namespace stelvane::view
