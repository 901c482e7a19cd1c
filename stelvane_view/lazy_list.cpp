/*
 * Keeps widgets only for the rows near the viewport and moves them as the offset changes. Changes
 * to options, size, offset or row heights go through relayout into layoutItems, which picks the
 * rows in reach, builds and measures them, recycles the others, places the widgets and then
 * updates the scroll bar. Row positions come from a table of tops that is rebuilt when marked
 * dirty, so code that changes a height or the column count must mark it. The controller and the
 * list point at each other, and both user scrolling and animation end in setOffset.
 */
#include "stelvane_view/lazy_list.h"

#include "stelvane_base/dev_log.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace stelvane::view {

ScrollController::ScrollController(QObject *parent) : QObject(parent), _motion(0, this) {
    // The motion itself runs from 0 to 1 and is mapped onto the offsets here: from 100 to 300, a
    // curved value of 0.25 gives 150.
    connect(&_motion, &AnimationController::valueChanged, this, [this](double) {
        if (_list)
            _list->setOffset(_from + (_to - _from) * _motion.curvedValue());
    });
}

double ScrollController::offset() const { return _list ? _list->offset() : 0; }

double ScrollController::maxOffset() const { return _list ? _list->maxOffset() : 0; }

void ScrollController::jumpTo(double offset) {
    _motion.stop();
    if (_list)
        _list->setOffset(offset);
}

void ScrollController::animateTo(double offset, qint64 ms, QEasingCurve curve) {
    if (!_list)
        return;
    if (ms <= 0) {
        jumpTo(offset);
        return;
    }
    // Both ends are set before the motion restarts, because the valueChanged handler reads them.
    // The target is clamped first so the curve is spread over the distance the list can really
    // travel.
    _from = _list->offset();
    _to = std::clamp(offset, 0.0, _list->maxOffset());
    _motion.stop();
    _motion.setDuration(ms);
    _motion.setCurve(curve);
    _motion.jumpTo(0);
    _motion.animateTo(1);
}

void ScrollController::showIndex(int index, std::optional<double> alignment, qint64 ms) {
    if (!_list || index < 0 || index >= _list->options().count)
        return;
    // Measures the target from the row tops as they are now, so calling it again after a layout
    // can give another answer. With alignment 0.5, a row 40 high at 1000 in a view of 400 gives
    // 1000 - 0.5 * 360 = 820, which puts both centres at 1020.
    auto target = [&]() -> double {
        const QRect r = _list->itemRect(index);
        const double view = _list->viewport()->height(), at = _list->offset();
        if (alignment)
            return r.top() - *alignment * (view - r.height());
        if (r.top() < at)
            return r.top();
        if (r.top() + r.height() > at + view)
            return r.top() + r.height() - view;
        return at;
    };
    if (ms > 0) {
        animateTo(target(), ms);
        return;
    }
    // Rows above may be estimates until built: go there, measure, go again.
    for (int pass = 0; pass < 3; ++pass) {
        // Clamped like setOffset does it; otherwise a row near the end, whose target lies past the
        // maximum, would never count as reached.
        const double t = std::clamp(target(), 0.0, _list->maxOffset());
        if (std::abs(t - _list->offset()) < 0.5)
            break;
        jumpTo(t);
    }
}

LazyList::LazyList(QWidget *parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
}

LazyList::~LazyList() = default;

// A new generation makes each live cell stale, so layoutItems builds it again. Keys must be unique
// in the list, since live cells and remembered heights are both looked up by key.
void LazyList::setOptions(LazyListOptions options) {
    _options = std::move(options);
    ++_generation;
    _keys.resize(size_t(std::max(0, _options.count)));
    _heights.resize(_keys.size());
    for (int i = 0; i < _options.count; ++i) {
        _keys[size_t(i)] = _options.keyOf ? _options.keyOf(i) : QString::number(i);
        // A height measured earlier follows its key to a new index; without keyOf the key is the
        // index, so the height stays with the position.
        _heights[size_t(i)] = _extents.value(_keys[size_t(i)], _options.estimatedExtent);
    }
    _topsDirty = true;
    if (_controller != _options.controller) {
        // The old controller is released only if it still drives this list, as another list may
        // have taken it over since.
        if (_controller && _controller->_list == this)
            _controller->_list = nullptr;
        _controller = _options.controller;
        if (_controller)
            _controller->_list = this;
    }
    relayout();
}

void LazyList::remeasure() {
    // Tile widths are never negative, so -1 matches none and forces a new measurement without
    // building the item again.
    for (Cell &cell : _live)
        cell.measuredAt = -1;
    relayout();
}

int LazyList::extentOf(int index) const { return _heights[size_t(index)]; }

// Fills one entry per row plus the end of the last row, which has no spacing after it. Five items
// in two columns make three rows; with top padding 10, heights of 40 and spacing 8 the entries are
// 10, 58, 106 and 146.
void LazyList::ensureTops() {
    if (!_topsDirty)
        return;
    _topsDirty = false;
    const int rows = (_options.count + _columns - 1) / _columns;
    _rowTops.resize(size_t(rows) + 1);
    int y = _options.padding.top;
    for (int r = 0; r < rows; ++r) {
        _rowTops[size_t(r)] = y;
        int h = 0;
        for (int i = r * _columns, end = std::min(_options.count, i + _columns); i < end; ++i)
            h = std::max(h, extentOf(i));
        y += h + (r + 1 < rows ? _options.spacing : 0);
    }
    _rowTops[size_t(rows)] = y;
}

double LazyList::maxOffset() const {
    const int content = (_rowTops.empty() ? _options.padding.top : _rowTops.back()) + _options.padding.bottom;
    return std::max(0, content - viewport()->height());
}

int LazyList::rowOf(double y) const {
    // The last row whose top is at or above y.
    const int rows = int(_rowTops.size()) - 1;
    if (rows <= 0)
        return 0;
    // The search leaves out the end entry. With tops 10, 58 and 106, y = 60 gives row 1; a y above
    // the first top would give -1 and is clamped to row 0.
    auto it = std::upper_bound(_rowTops.begin(), _rowTops.begin() + rows, int(std::floor(y)));
    return std::clamp(int(it - _rowTops.begin()) - 1, 0, rows - 1);
}

QRect LazyList::itemRect(int index) const {
    const_cast<LazyList *>(this)->ensureTops();
    const int row = index / std::max(1, _columns);
    if (index < 0 || size_t(row) + 1 >= _rowTops.size())
        return {};
    const int top = _rowTops[size_t(row)];
    // The difference of two tops includes the spacing except in the last row, so it is taken off
    // only when another row follows. An index outside the list's rows yields an empty rectangle.
    int height = _rowTops[size_t(row) + 1] - top;
    if (size_t(row) + 2 < _rowTops.size())
        height -= _options.spacing;
    return QRect(0, top, viewport()->width(), height);
}

QWidget *LazyList::itemWidget(const QString &key) const {
    auto it = _live.constFind(key);
    return it == _live.cend() ? nullptr : it->widget.data();
}

void LazyList::setOffset(double offset) {
    ensureTops();
    offset = std::clamp(offset, 0.0, maxOffset());
    if (offset == _offset)
        return;
    _offset = offset;
    relayout();
    // Sends the stored offset, not the argument, because the layout may have measured new heights
    // and clamped it again.
    if (_controller)
        Q_EMIT _controller->offsetChanged(_offset);
}

void LazyList::relayout() {
    // Placing and showing rows can raise events that ask for a layout again; the flag stops that
    // recursion while the cells are being walked.
    if (_laying)
        return;
    _laying = true;
    try {
        layoutItems();
    } catch (const std::exception &e) {
        // An item that failed to build: the rest stay as they were.
        devLog(u"view", QStringLiteral("%1 failed to lay out: %2").arg(objectName(), e.what()));
    }
    _laying = false;
}

// Makes, or takes from the pool, the widget for item i.
void LazyList::buildCell(Cell &cell, int i, const QString &key, QWidget &port, std::vector<QPointer<QWidget>> &toShow) {
    Element e = _options.item(i);
    if (e.key.isEmpty())
        e.key = key;
    Slot last;
    // With the type unchanged the cell hands its own slot to realize, so the widget stays with its
    // item.
    if (cell.widget && cell.slot.type == e.type) {
        last = cell.slot;
    } else {
        if (cell.widget) { // another type now: recycle the old one
            cell.widget->hide();
            _pool[cell.slot.type].push_back(cell.slot);
        }
        // A recycled widget keeps its last inputs: equal
        // ones (two alike rows) still skip its configure.
        auto &pool = _pool[e.type];
        // Pool entries whose widget has gone are dropped on the way to a usable one.
        while (!pool.empty() && !last.widget) {
            last = pool.back();
            pool.pop_back();
        }
    }
    if (!last.widget)
        ++_made;
    cell.slot = realize(port, e, last.widget, last.widget ? &last : nullptr);
    cell.widget = cell.slot.widget;
    cell.generation = _generation;
    cell.measuredAt = -1;
    // Showing waits until layoutItems has set the geometry, so a recycled widget does not appear
    // at its former place.
    if (cell.widget->isHidden())
        toShow.push_back(cell.widget);
}

// Items out of view wait, hidden, for an item of their type; the item
// holding the focus stays built (out of sight) while it is in the list.
void LazyList::releaseUnwanted(const QSet<QString> &wanted) {
    QWidget *focus = QApplication::focusWidget();
    for (auto it = _live.begin(); it != _live.end();) {
        if (wanted.contains(it.key()) && it->widget) {
            ++it;
            continue;
        }
        if (it->widget && focus && (it->widget == focus || it->widget->isAncestorOf(focus))) {
            const auto at = std::find(_keys.begin(), _keys.end(), it.key());
            if (at != _keys.end()) {
                // The item may have moved in the list, and placement reads this index, so it is
                // looked up again by key. If the key is gone, the widget is recycled despite the
                // focus.
                it->index = int(at - _keys.begin());
                ++it;
                continue;
            }
        }
        if (it->widget) {
            it->widget->hide();
            _pool[it->slot.type].push_back(it->slot);
        }
        it = _live.erase(it);
    }
}

void LazyList::layoutItems() {
    QWidget *port = viewport();
    const QMargins pad = _options.padding.resolved(layoutDirection());
    const int inner = std::max(0, port->width() - pad.left() - pad.right());
    const int gap = _options.columnSpacing;
    // As n tiles need only n - 1 gaps, one gap is added to the width before dividing: 500 wide,
    // tiles of at least 120 and gaps of 10 give 510 / 130 = 3 columns, each (500 - 20) / 3 = 160
    // wide.
    const int columns = _options.minTileWidth > 0 ? std::max(1, (inner + gap) / (_options.minTileWidth + gap))
                                               : std::max(1, _options.columns);
    if (columns != _columns)
        _topsDirty = true;
    _columns = columns;
    _tileWidth = std::max(0, (inner - gap * (columns - 1)) / columns);

    std::vector<QPointer<QWidget>> toShow;
    QSet<QString> wanted;
    if (port->width() > 0 && _options.item) {
        // Measured heights shift the rows below and can change which ones are in reach, so the
        // range is worked out again until no height changes, at most three times.
        for (int pass = 0; pass < 3; ++pass) {
            ensureTops();
            _offset = std::clamp(_offset, 0.0, maxOffset());
            const int r0 = rowOf(_offset - _options.overscan);
            const int r1 = rowOf(_offset + port->height() + _options.overscan);
            // The range covers whole rows, so a grid row is never measured from only some of its
            // tiles; the last row may be short.
            const int first = r0 * columns, last = std::min(_options.count, (r1 + 1) * columns);
            wanted.clear();
            bool measuredNew = false;
            for (int i = first; i < last; ++i) {
                const QString &key = _keys[size_t(i)];
                wanted.insert(key);
                Cell &cell = _live[key];
                const bool fresh = cell.widget && cell.generation == _generation;
                if (!fresh)
                    buildCell(cell, i, key, *port, toShow);
                cell.index = i;
                if (fresh && cell.measuredAt == _tileWidth)
                    continue; // measured since it was built, at this width
                QWidget *w = cell.widget;
                int h = w->hasHeightForWidth() ? w->heightForWidth(_tileWidth) : w->sizeHint().height();
                // The widget's own height limits win over its hint, and a missing hint of -1 comes
                // out as at least the minimum height.
                h = std::clamp(h, w->minimumHeight(), w->maximumHeight());
                cell.measuredAt = _tileWidth;
                if (_heights[size_t(i)] != h) {
                    _extents.insert(key, h);
                    _heights[size_t(i)] = h;
                    _topsDirty = true;
                    measuredNew = true;
                }
            }
            if (!measuredNew)
                break;
        }
    }
    releaseUnwanted(wanted);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int offset = int(std::lround(_offset));
    for (Cell &cell : _live) {
        const int col = cell.index % columns;
        // Also rebuilds the tops if the last pass still changed a height.
        const QRect r = itemRect(cell.index);
        // In a grid each tile takes the full row height, so shorter tiles match the tallest one.
        const int h = columns == 1 ? _heights[size_t(cell.index)] : r.height();
        // Right to left, column 0 sits at the right edge: in a port 500 wide without padding,
        // tiles of 160 and gaps of 10 start at 340, 170 and 0.
        const int x = rtl ? port->width() - pad.right() - (col + 1) * _tileWidth - col * gap
                          : pad.left() + col * (_tileWidth + gap);
        const QRect geometry(x, r.top() - offset, _tileWidth, h);
        if (cell.widget->geometry() != geometry)
            cell.widget->setGeometry(geometry);
    }
    for (const auto &w : toShow)
        if (w)
            w->show();
    syncScrollBar();
    // Armed last, so that the rows are ranked by the geometry just set.
    _ahead.arm();
}

std::vector<QWidget *> LazyList::rowsNearestFirst() const {
    const QRect view = viewport()->rect();
    std::vector<std::pair<int, QWidget *>> rows;
    for (const Cell &cell : _live) {
        if (!cell.widget)
            continue;
        const QRect g = cell.widget->geometry();
        const int distance = g.intersects(view) ? 0
                             : g.top() >= view.bottom() ? g.top() - view.bottom()
                                                        : view.top() - g.bottom();
        rows.emplace_back(distance, cell.widget);
    }
    // Compares distances only; rows in view all have distance 0 and come in no particular order
    // among themselves.
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<QWidget *> out;
    for (const auto &row : rows)
        out.push_back(row.second);
    return out;
}

void LazyList::syncScrollBar() {
    // Moving the bar calls scrollContentsBy. Without the flag, an offset of 10.4 would come back
    // as 10 and the controller's animation would stop.
    _syncing = true;
    QScrollBar *bar = verticalScrollBar();
    const int max = int(std::ceil(maxOffset()));
    if (bar->maximum() != max || bar->minimum() != 0)
        bar->setRange(0, max);
    if (bar->pageStep() != viewport()->height())
        bar->setPageStep(viewport()->height());
    const int value = int(std::lround(_offset));
    if (bar->value() != value)
        bar->setValue(value);
    _syncing = false;
}

void LazyList::scrollContentsBy(int, int) {
    if (_syncing)
        return;
    if (_controller)
        _controller->_motion.stop(); // the user took over
    // The deltas are ignored, since the bar already holds the new absolute position.
    setOffset(verticalScrollBar()->value());
}

void LazyList::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

bool LazyList::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::Resize) {
        const bool result = QAbstractScrollArea::viewportEvent(e);
        relayout();
        return result;
    }
    // A shown row's size hint changed (its text grew, say): measure again.
    if (e->type() == QEvent::LayoutRequest && !_live.empty()) {
        remeasure();
        // Handled here and not passed on to the base class.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void LazyList::changeEvent(QEvent *e) {
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::LayoutDirectionChange)
        relayout();
}

QSize LazyList::sizeHint() const { return QSize(240, 240); }

Element lazyList(QString key, LazyListOptions options) {
    Element e = widget<LazyList>(std::move(key), [options = std::move(options)](LazyList &l) { l.setOptions(options); });
    return e;
}

Element lazyGrid(QString key, LazyListOptions options) {
    // The column count is still replaced by the computed one when minTileWidth is above 0.
    if (options.columns < 1)
        options.columns = 1;
    return lazyList(std::move(key), std::move(options));
}

} // namespace stelvane::view
