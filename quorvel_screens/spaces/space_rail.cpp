/*
 * Maps the chat's scroll area to the rail's coordinates, which count from the foot of the column
 * upwards, so the newest row starts near 0. extentOf turns a row into a span, rowAt and seen go
 * from a position back to rows, and placeOf gives the position that centres a point of a row. hold
 * jumps there and remembers the target, and keepHold repeats the jump when the scroll range
 * changes. setRows has to supply the rows first, since ready is false while there are none.
 */
#include "quorvel_screens/spaces/space_rail.h"

#include "quorvel_screens/kit/recycled_rows.h"

#include <QCoreApplication>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quorvel::hangout_screen {

// The connection belongs to the scroll area, which can outlive this object, and its lambda
// captures this; so it is kept and cut in the destructor.
SpaceRailList::SpaceRailList(QScrollArea *area, kit::RecycledRows *rows) : _area(area), _rows(rows) {
    // Rows measured as they come into view move the held one: it is put
    // back in the middle until the reader scrolls.
    if (_area)
        _keep = QObject::connect(_area->verticalScrollBar(), &QScrollBar::rangeChanged, _area, [this] { keepHold(); });
}

SpaceRailList::~SpaceRailList() { QObject::disconnect(_keep); }

void SpaceRailList::keepHold() {
    // _holding keeps out the range changes that hold itself causes while it lays out the column.
    if (!_held || _holding || holdGone() || !ready())
        return;
    _holding = true;
    jumpTo(placeOf(_held->row, _held->depth) + _held->shift);
    _held->expected = pixels();
    _holding = false;
}

void SpaceRailList::setRows(std::vector<int> items) { _items = std::move(items); }

bool SpaceRailList::ready() const { return _area && _rows && _area->widget() && !_items.empty(); }

// The bar counts from the top, the rail from the foot: with a maximum of 1000 and a value of 900
// this gives 100.
double SpaceRailList::pixels() const {
    if (!_area)
        return 0;
    const QScrollBar *bar = _area->verticalScrollBar();
    return double(bar->maximum() - bar->value());
}

double SpaceRailList::maxPixels() const { return _area ? double(_area->verticalScrollBar()->maximum()) : 0; }

double SpaceRailList::viewportHeight() const { return _area ? double(_area->viewport()->height()) : 0; }

std::optional<std::pair<double, double>> SpaceRailList::range() const {
    if (!_area || _area->viewport()->height() <= 0)
        return std::nullopt;
    return std::pair(0.0, maxPixels());
}

// Subtracted because the two directions are opposite: a positive delta moves towards older rows.
void SpaceRailList::scrollBy(double delta) {
    if (_area)
        _area->verticalScrollBar()->setValue(_area->verticalScrollBar()->value() - int(std::lround(delta)));
}

// Gives an empty span for a row out of range. With a column 1000 high and a row whose top is at
// 900 and height is 60, the result is 40 to 100.
std::pair<double, double> SpaceRailList::extentOf(int row) const {
    if (!ready() || row < 0 || row >= rowCount())
        return {0, 0};
    // The column's rows stand in the scrolled widget; counted from its foot.
    const int i = _items[std::size_t(row)];
    const double whole = _area->widget()->height();
    const double top = _rows->y() + _rows->topOf(i);
    const double tall = _rows->topOf(i + 1) - _rows->topOf(i);
    return {whole - top - tall, whole - top};
}

int SpaceRailList::rowAt(double at) const {
    // Rows run from the foot up: their far edges grow with the row.
    int lo = 0, hi = rowCount();
    // Binary search; it gives rowCount() when no row reaches beyond the position, which seen
    // clamps to the last row.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (extentOf(mid).second > at)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

std::optional<stelvane::view::ChatRows::Seen> SpaceRailList::seen() const {
    if (!ready() || viewportHeight() <= 0)
        return std::nullopt;
    const double from = pixels(), to = from + viewportHeight();
    // A whole number for the row plus the share of it passed: position 70 in row 3 spanning 40 to
    // 100 gives 3.5. A row without height adds 0 instead of dividing by it.
    const auto part = [this](int row, double at) {
        const auto [a, b] = extentOf(row);
        return row + (b > a ? std::clamp((at - a) / (b - a), 0.0, 1.0) : 0.0);
    };
    const int low = std::min(rowAt(from), rowCount() - 1);
    const int high = std::min(rowAt(to), rowCount() - 1);
    return stelvane::view::ChatRows::Seen{part(low, from), part(high, to)};
}

// Half the viewport is taken off to centre the point: span 40 to 100, depth 0.5 and a viewport of
// 40 give 70 - 20 = 50.
double SpaceRailList::placeOf(int row, double depth) const {
    if (!ready())
        return 0;
    const auto [a, b] = extentOf(std::clamp(row, 0, rowCount() - 1));
    return std::clamp(a + depth * (b - a) - viewportHeight() / 2, 0.0, maxPixels());
}

void SpaceRailList::jumpTo(double at) {
    QScrollBar *bar = _area->verticalScrollBar();
    bar->setValue(bar->maximum() - int(std::lround(std::clamp(at, 0.0, double(bar->maximum())))));
}

void SpaceRailList::hold(int row, double shift, double depth) {
    if (!ready())
        return;
    // The rows brought into view are measured as they are placed, and the
    // column takes its new height once laid out: jump again until the row
    // stays where it was put.
    _holding = true;
    // Four rounds at most, so heights that keep changing cannot loop for good.
    for (int round = 0; round < 4; ++round) {
        const double want = placeOf(row, depth) + shift;
        jumpTo(want);
        if (QWidget *column = _area->widget(); column && column->layout())
            column->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Done once the target has moved by less than a pixel and the bar really stands there; the
        // target is clamped as jumpTo clamps it, or a row near an end would not count as reached.
        if (std::abs(placeOf(row, depth) + shift - want) < 1 && std::abs(pixels() - std::clamp(want, 0.0, maxPixels())) < 1)
            break;
    }
    _holding = false;
    // The position reached is stored, not the one wanted, so holdGone measures later movement from
    // where the bar truly stopped.
    _held = Held{row, shift, depth, pixels()};
}

// The bar moves in whole pixels, so the tolerance leaves room for rounding.
bool SpaceRailList::holdGone() const { return !_held || std::abs(pixels() - _held->expected) > 1.5; }

// On a range change metrics runs before told, so told can rely on the new measures.
void SpaceRailList::follow(QObject *context, std::function<void()> moved, std::function<void()> metrics,
                           std::function<void()> told) {
    if (!_area)
        return;
    QScrollBar *bar = _area->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, context, [moved] { moved(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, context, [metrics, told] {
        metrics();
        told();
    });
}

} // namespace quorvel::hangout_screen
