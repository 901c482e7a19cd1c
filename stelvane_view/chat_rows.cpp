/*
 * Lays out a run of rows against a table of row heights, and reports how far the scroll position
 * must shift when rows turn out to stand elsewhere than the table says. With a known row count,
 * layout() takes in newly arrived rows, tidies the children into one run, tries to correct the
 * position early, picks a starting row, and then repeats standard() and settle() until nothing
 * moves. A correction in the result is to be added to the position before layout() is called
 * again. A hold keeps one row in place across these calls. It survives while the position matches
 * _expected, so code here that moves the position must update that too.
 */
#include "stelvane_view/chat_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stelvane::view {

namespace {
// Bounds both the passes inside one layout() call and the corrections counted across calls. Past
// it, settle() accepts the position and leaves the remainder to a later frame.
constexpr int kMaxCorrections = 6;
constexpr int kHeadKeys = 8;
// How far past the first changed key arrived() looks for the old one. If more rows than this came
// in at once, they aren't recognised as an arrival.
constexpr int kArrivalSearch = 64;
// The greatest distance, in rows, over which ahead() and down() build and measure rows one by one.
// Beyond it the table's heights have to do.
constexpr int kReach = 40;

// Clears the flag on every way out, including an exception from building or measuring a row.
// collectGarbage() reads the flag to decide whether to record heights.
struct InLayout {
    bool &flag;
    explicit InLayout(bool &f) : flag(f) { flag = true; }
    ~InLayout() { flag = false; }
};
} // namespace

// Turns a position into a window over the rows, with before as the padding ahead of row 0. For
// position 1000, padding 20, viewport 600 and cache 250, the scroll offset is 980 and the window
// runs from 730 for 1100 pixels. At position 0 the offset is 0, 580 pixels remain to paint, and
// the window is 830 long from row 0.
ChatRowsFrame ChatRowsFrame::at(double pixels, double before, double viewport, double crossExtent, double cache) {
    ChatRowsFrame f;
    f.viewport = viewport;
    f.crossExtent = crossExtent;
    f.before = before;
    f.scrollOffset = std::max(0.0, pixels - before);
    const double padShown = std::clamp(before - pixels, 0.0, viewport);
    f.remainingPaintExtent = std::max(0.0, viewport - padShown);
    f.cacheOrigin = std::max(-cache, -f.scrollOffset);
    const double windowEnd = pixels - before + viewport + cache;
    f.remainingCacheExtent = std::max(0.0, windowEnd - (f.scrollOffset + f.cacheOrigin));
    return f;
}

int Told::listen(std::function<void()> fn) {
    const int id = _next++;
    _listeners.emplace_back(id, std::move(fn));
    return id;
}

void Told::unlisten(int id) {
    std::erase_if(_listeners, [id](const auto &l) { return l.first == id; });
}

void Told::notify() {
    // A listener removed during the round is still called in it, because the copy holds it.
    const auto listeners = _listeners; // a listener may unlisten
    for (const auto &l : listeners)
        if (l.second)
            l.second();
}

ChatRows::ChatRows(ChatRowsChildren &children, std::shared_ptr<RowHeights> kept, double after)
    : _children_(children), _kept(std::move(kept)), _after(after) {
    if (!_kept)
        _kept = std::make_shared<RowHeights>();
    // Each table is matched by one taken() here or in setKept() and one let() when it is replaced
    // or the engine goes.
    _kept->taken();
}

ChatRows::~ChatRows() {
    _kept->let();
    _told.clear();
}

void ChatRows::setKept(std::shared_ptr<RowHeights> kept) {
    if (!kept || kept == _kept)
        return;
    _kept->let();
    _kept = std::move(kept);
    _kept->taken();
    _held.reset();
    _heldOnce = false;
    // The children belong to the old table's rows, but they are dropped at the start of the next
    // layout with a known count, not here. The hold goes at once, since its row number means
    // nothing in another table.
    _dropChildren = true;
    if (needsLayout)
        needsLayout();
}

void ChatRows::setAfter(double after) {
    if (after == _after)
        return;
    _after = after;
    // The trailing space matters to the engine just as a limit in placeOf(), so without a hold
    // there is nothing to lay out again.
    if (_held && needsLayout)
        needsLayout();
}

// The number isn't stored. It is compared with the table's count to see whether a layout is due,
// and layout() asks the children for the real count.
void ChatRows::setRows(int rows) {
    if (rows != count() && _laidOut && needsLayout)
        needsLayout();
}

double ChatRows::placeOf(int row, double depth, double align, double shift) const {
    if (count() == 0)
        return -_before;
    row = std::clamp(row, 0, count() - 1);
    // Brings the point at depth within the row to the fraction align of the viewport. With a top
    // of 1000, a height of 80, both fractions 0.5 and a viewport of 600, that is 1000 + 40 - 300 =
    // 740.
    double v = _kept->topOf(row) + depth * _kept->height(row) - align * _viewport + shift;
    v = std::min(v, _kept->whole() + _after - _viewport);
    // Applied last, so a list too short to fill the view rests at its newest end, where the
    // position is 0.
    return std::max(v, -_before);
}

// Pins a row so that its point at depth sits in the middle of the view, moved by shift, and jumps
// there. Does nothing before the first finished layout or without rows. The pin stays until the
// position changes by other means, release() is called or the table is swapped.
void ChatRows::hold(ChatScrollPosition &position, int row, double shift, double depth) {
    if (count() == 0 || !_laidOut || (attached && !attached()))
        return;
    _held = Hold{std::clamp(row, 0, count() - 1), depth, 0.5, shift};
    _heldOnce = false;
    double target = placeOf(*_held) + _before;
    if (const auto range = position.range())
        target = std::clamp(target, range->first, std::max(range->first, range->second));
    if (std::abs(target - position.pixels()) > 0.01) {
        // Must be set before the jump. A layout run inside it would otherwise find the position
        // away from _expected and release the new hold.
        _expected = target - _before; // a list that lays out within the jump
        position.jumpTo(target);
    }
    _expected = position.pixels() - _before;
    if (needsLayout)
        needsLayout();
}

void ChatRows::release() {
    _held.reset();
    _heldOnce = false;
}

bool ChatRows::strayed(const ChatScrollPosition &position) const {
    // A one-time hold made by arrived() doesn't count, as it ends by itself once the layout
    // settles.
    return _held && !_heldOnce && std::abs(position.pixels() - _before - _expected) > 1e-6;
}

double ChatRows::estimateMaxScrollOffset(int lastIndex, double trailing) const {
    // The end of the laid rows is exact, and the table supplies the rest. If the last row ends at
    // 900 and the table has 4120 after it, the extent is 5020.
    const double rest = _kept->whole() - _kept->topOf(std::min(lastIndex + 1, count()));
    return trailing + std::max(0.0, rest);
}

bool ChatRows::makeAt(size_t position, int index) {
    if (index < 0 || !_children_.make(index))
        return false;
    // The new child has neither offset nor extent. Callers have to fill both in before the code
    // that reads them unchecked.
    _children.insert(_children.begin() + std::ptrdiff_t(position), Child{index, {}, {}});
    return true;
}

void ChatRows::collectGarbage(int leading, int trailing) {
    leading = std::clamp(leading, 0, int(_children.size()));
    trailing = std::clamp(trailing, 0, int(_children.size()) - leading);
    for (int i = 0; i < leading; ++i) {
        const Child &c = _children.front();
        // Rows leaving at the front during standard() were just measured, and settle() records the
        // remaining children alone, so their heights are saved here. Trailing rows leave without
        // being recorded.
        if (_inLayout && c.extent && c.index < count())
            _kept->set(c.index, *c.extent);
        _children_.drop(c.index);
        _children.pop_front();
    }
    for (int i = 0; i < trailing; ++i) {
        _children_.drop(_children.back().index);
        _children.pop_back();
    }
}

void ChatRows::dropAll() {
    for (const Child &c : _children)
        _children_.drop(c.index);
    _children.clear();
}

void ChatRows::move(double delta) {
    for (Child &c : _children)
        if (c.offset)
            *c.offset += delta;
}

ChatRowsGeometry ChatRows::layout(const ChatRowsFrame &frame) {
    _frame = frame;
    const std::optional<int> known = _children_.rowCount();
    // Without a row count the table and the hold are left alone, and rows are built until one
    // can't be made.
    if (!known) {
        InLayout guard(_inLayout);
        const auto c = standard(std::numeric_limits<int>::max());
        return {c, _scrollExtent};
    }
    const int rows = std::max(0, *known);
    // Heights hold for one width, so a new width clears the table. On a table without a width
    // there is nothing to forget.
    if (!_kept->width || *_kept->width != frame.crossExtent) {
        if (_kept->width)
            _kept->forget();
        _kept->width = frame.crossExtent;
    }
    if (_dropChildren) {
        _dropChildren = false;
        dropAll();
    }
    const double x = frame.viewStart();
    // Must run before resize(), because it needs the old count and inserts the new rows at their
    // own place. Resizing first would lose track of where they went in.
    const int came = arrived(rows, x);
    _kept->resize(rows);
    oneRun(came);
    _before = frame.before;
    _viewport = frame.viewport;
    // The view has moved by something other than the engine, such as the wheel, or the held row no
    // longer exists. Either way the hold gives way.
    if (_held && (std::abs(x - _expected) > 1e-6 || _held->row >= count()))
        release();
    std::optional<double> c = ahead(rows, x);
    if (!c)
        c = down(rows, x);
    if (c) {
        ++_corrections;
        // The caller is about to move by this much, so the hold must expect the new position on
        // the next call.
        _expected = x + *c;
        return {c, _scrollExtent};
    }
    begin(rows);
    for (int pass = 0; pass < kMaxCorrections; ++pass) {
        std::optional<double> own;
        {
            InLayout guard(_inLayout);
            own = standard(rows);
        }
        const std::optional<double> r = settle(rows, x, own);
        if (!r) {
            _laidOut = true;
            return {{}, _scrollExtent};
        }
        // Zero asks for another pass at the same position, and anything else has to go to the
        // caller first.
        if (*r != 0)
            return {r, _scrollExtent};
    }
    if (layoutAfterFrame && (!attached || attached()))
        layoutAfterFrame();
    _laidOut = true;
    return {{}, _scrollExtent};
}

// Builds and measures rows to cover the window, and returns a correction when the front of the
// list doesn't meet offset 0. The children it leaves are one run without gaps, chained end to
// start.
std::optional<double> ChatRows::standard(int rows) {
    const double w0 = _frame.scrollOffset + _frame.cacheOrigin;
    const double w1 = w0 + _frame.remainingCacheExtent;
    const double cross = _frame.crossExtent;
    while (!_children.empty() && _children.back().index >= rows) {
        _children_.drop(_children.back().index);
        _children.pop_back();
    }
    if (rows == 0) {
        _scrollExtent = 0;
        return {};
    }
    if (_children.empty()) {
        if (!makeAt(0, 0)) {
            _scrollExtent = 0;
            return {};
        }
        _children.front().offset = 0.0;
    }
    Child *first = &_children.front();
    if (!first->offset)
        first->offset = first->index < count() ? _kept->topOf(first->index) : 0.0;
    first->extent = _children_.measure(first->index, cross);

    // Rows before the first child, back to the window's start.
    while (*_children.front().offset > w0 + 1e-10 && _children.front().index > 0) {
        const Child next = _children.front();
        if (!makeAt(0, next.index - 1))
            break;
        Child &c = _children.front();
        c.extent = _children_.measure(c.index, cross);
        c.offset = *next.offset - *c.extent;
        // Taller rows than expected have run past the start. If the next row stood at 30 and this
        // one is 50 high, it lands at -20, so all rows move by 20 and the position must follow.
        if (*c.offset < -1e-10) {
            const double correction = -*c.offset;
            move(correction);
            return correction;
        }
    }
    // Row 0 has to start at 0. If the rows turned out shorter and it stands at 12, everything
    // moves back by 12.
    if (_children.front().index == 0 && std::abs(*_children.front().offset) > 1e-10) {
        const double correction = -*_children.front().offset;
        move(correction);
        return correction;
    }

    // Then on, past the window's end.
    size_t i = 0;
    double end = *_children[0].offset + *_children[0].extent;
    for (;;) {
        if (end >= w1)
            break;
        const int next = _children[i].index + 1;
        if (next >= rows)
            break;
        // Offsets are chained from row to row, so children after a gap can't be kept and are built
        // again in order.
        if (i + 1 < _children.size() && _children[i + 1].index != next)
            collectGarbage(0, int(_children.size() - i - 1));
        if (i + 1 >= _children.size() && !makeAt(_children.size(), next))
            break;
        ++i;
        Child &c = _children[i];
        c.offset = end;
        c.extent = _children_.measure(c.index, cross);
        end += *c.extent;
    }
    collectGarbage(0, int(_children.size() - i - 1));
    int leading = 0;
    // Rows that end at or before the window's start are dropped, but one child stays as the anchor
    // for the next layout.
    while (leading + 1 < int(_children.size())) {
        const Child &c = _children[size_t(leading)];
        if (*c.offset + *c.extent > w0)
            break;
        ++leading;
    }
    collectGarbage(leading, 0);
    _scrollExtent = estimateMaxScrollOffset(_children.back().index, end);
    return {};
}

// Finds rows inserted near the newest end by following the first head key that changed. With old
// keys C, B, A and new keys E, D, C, B, the old C turns up at index 2, so two rows came in at 0.
// Returns that number only when they went in before the first laid row, and 0 otherwise.
int ChatRows::arrived(int rows, double x) {
    if (!_rowKey)
        return 0;
    std::vector<QVariant> head;
    for (int i = 0; i < std::min(kHeadKeys, rows); ++i)
        head.push_back(_rowKey(i));
    std::vector<QVariant> old = std::move(_kept->headKeys);
    _kept->headKeys = head;
    if (old.empty() || head.empty() || count() == 0)
        return 0;
    size_t a = 0;
    while (a < old.size() && a < head.size() && old[a] == head[a])
        ++a;
    if (a >= old.size() || a >= head.size() || !old[a].isValid())
        return 0;
    int b = 0;
    for (int i = int(a) + 1; i < rows && i <= int(a) + kArrivalSearch; ++i) {
        if (_rowKey(i) == old[a]) {
            b = i - int(a);
            break;
        }
    }
    if (b == 0)
        return 0;
    // At the newest end the first laid row is 0, so this is false and new messages push into view.
    // Further up, what the reader sees must stay put.
    const bool compensated = _laidOut && int(a) < _firstLaid && _firstLaid < count();
    const double t = compensated ? _kept->topOf(_firstLaid) : 0;
    _kept->insert(int(a), b);
    if (_held && !_heldOnce) {
        if (compensated && _held->row >= int(a))
            _held->row += b;
        else
            release();
    } else if (compensated) {
        // A one-time hold on the first laid row under its new number. If its top was 1000 and the
        // view at 1100, the shift is 100. Two new rows of 60 put the top at 1120 and the view at
        // 1220.
        _held = Hold{_firstLaid + b, 0, 0, x - t};
        _heldOnce = true;
        _expected = x;
    }
    return compensated ? b : 0;
}

void ChatRows::oneRun(int came) {
    if (_children.empty())
        return;
    const auto outside = [this](int index) { return index < _firstLaid || index > _lastLaid; };
    // Nothing came in, so children at either end that have no height and lie outside the last laid
    // range are left over and go.
    if (came == 0) {
        const int n = int(_children.size());
        int lead = 0;
        while (lead < n && !_children[size_t(lead)].extent && outside(_children[size_t(lead)].index))
            ++lead;
        int trail = 0;
        while (lead + trail < n && !_children[size_t(n - 1 - trail)].extent &&
               outside(_children[size_t(n - 1 - trail)].index))
            ++trail;
        collectGarbage(lead, trail);
    } else {
        struct Run {
            int from, to, rows, skip;
            bool laid;
        };
        std::vector<Run> runs;
        for (int k = 0; k < int(_children.size()); ++k) {
            const Child &c = _children[size_t(k)];
            if (runs.empty() || c.index != runs.back().to + 1)
                runs.push_back({c.index, c.index, 0, k, false});
            Run &r = runs.back();
            r.to = c.index;
            ++r.rows;
            r.laid = r.laid || c.extent.has_value();
        }
        if (runs.size() >= 2) {
            const int target = came + _firstLaid;
            const Run *best = nullptr;
            int bestDistance = 0;
            for (const Run &r : runs) {
                if (!r.laid)
                    continue;
                // After an arrival, the measured run nearest the place where the first laid row
                // now belongs is kept. The distance is 0 when the run contains it.
                const int d = target < r.from ? r.from - target : r.to < target ? target - r.to : 0;
                if (!best || d < bestDistance) {
                    best = &r;
                    bestDistance = d;
                }
            }
            if (best) {
                const int skip = best->skip, keep = best->rows;
                collectGarbage(0, int(_children.size()) - skip - keep);
                collectGarbage(skip, 0);
            }
        }
    }
    if (_children.empty() || _children.front().offset)
        return;
    if (came == 0) {
        size_t j = 0;
        bool runsOn = true;
        while (j < _children.size() && !_children[j].offset) {
            if (j > 0 && _children[j].index != _children[j - 1].index + 1)
                runsOn = false;
            ++j;
        }
        if (j == _children.size())
            return;
        if (_children[j].index != _children[j - 1].index + 1)
            runsOn = false;
        // Children without an offset can be placed backwards from the first one that has it,
        // provided their numbers run on without a gap. If not, they are dropped.
        if (!runsOn) {
            for (size_t k = 0; k < j; ++k)
                _children_.drop(_children[k].index);
            _children.erase(_children.begin(), _children.begin() + std::ptrdiff_t(j));
            return;
        }
        for (size_t k = j; k-- > 0;) {
            Child &c = _children[k];
            c.extent = _children_.measure(c.index, _frame.crossExtent);
            c.offset = *_children[k + 1].offset - *c.extent;
        }
        return;
    }
    if (_children.front().index < count())
        _children.front().offset = _kept->topOf(_children.front().index);
}

// Moves the view to the held row before the window is filled, so that standard() doesn't build
// rows around a place about to be left. Measures the children, builds towards the held row if it
// is near, and returns one correction for both the table's shift and the hold.
std::optional<double> ChatRows::ahead(int rows, double x) {
    if (!_held || _children.empty() || _corrections >= kMaxCorrections || !_children.front().offset)
        return {};
    const double cross = _frame.crossExtent;
    const int row = _held->row;
    bool met = false;
    double at = *_children.front().offset;
    for (size_t k = 0; k < _children.size(); ++k) {
        Child &c = _children[k];
        if (k > 0 && c.index != _children[k - 1].index + 1)
            return {};
        c.offset = at;
        c.extent = _children_.measure(c.index, cross);
        if (c.index < count()) {
            _kept->set(c.index, *c.extent);
            met = met || c.index == row;
        }
        at += *c.extent;
    }
    if (_children.front().index >= count() || row >= count())
        return {};
    if (!met) {
        const int last = _children.back().index, firstIndex = _children.front().index;
        if (row > last && row - last <= kReach) {
            for (int i = last + 1; i <= row && i < rows; ++i) {
                if (!makeAt(_children.size(), i))
                    break;
                Child &c = _children.back();
                c.offset = at;
                c.extent = _children_.measure(i, cross);
                _kept->set(i, *c.extent);
                at += *c.extent;
                met = i == row;
            }
        } else if (row < firstIndex && firstIndex - row <= kReach) {
            for (int i = firstIndex - 1; i >= row; --i) {
                const double succ = *_children.front().offset;
                if (!makeAt(0, i))
                    break;
                Child &c = _children.front();
                c.extent = _children_.measure(i, cross);
                c.offset = succ - *c.extent;
                _kept->set(i, *c.extent);
                met = i == row;
            }
        }
    }
    _kept->regive();
    if (!met)
        return {};
    // The children move by s to match the table, and the position gets s plus what the hold still
    // lacks. With a table top of 1040 for a child at 1000, a view at 1100 and a held place of
    // 1150, s is 40 and the correction 50.
    const double s = _kept->topOf(_children.front().index) - *_children.front().offset;
    double h = std::abs(s) > 0.01 ? s : 0;
    const double d = placeOf(*_held) - (x + h);
    if (std::abs(d) > 0.01)
        h += d;
    if (s != 0)
        move(s);
    if (h != 0)
        return h;
    return {};
}

// Without a hold, measures the missing rows between the first child and the window's start, or
// down to row 0 at the newest end. Their combined error comes back as one correction.
std::optional<double> ChatRows::down(int rows, double x) {
    if (_children.empty() || _held || _corrections >= kMaxCorrections)
        return {};
    int i = _children.front().index;
    if (i < 1 || i > kReach || i >= count() || !_children.front().offset)
        return {};
    double v = *_children.front().offset;
    const double w = _frame.scrollOffset + _frame.cacheOrigin;
    const bool fromNewest = w <= 1e-10;
    if (!fromNewest && v <= w)
        return {};
    (void)rows;
    while (i > 0 && (fromNewest || w < v)) {
        if (!makeAt(0, i - 1))
            break;
        Child &c = _children.front();
        c.extent = _children_.measure(i - 1, _frame.crossExtent);
        v -= *c.extent;
        c.offset = v;
        _kept->set(i - 1, *c.extent);
        --i;
    }
    double e = _kept->topOf(i) - v;
    if (e != 0) {
        move(e);
        // Keeps the corrected position from falling below 0. At position 30, an error of -50 is
        // returned as -30.
        e = std::max(e, -(x + _before));
        if (std::abs(e) > 0.01)
            return e;
    }
    return {};
}

void ChatRows::begin(int rows) {
    if (rows == 0)
        return;
    const double w = _frame.scrollOffset + _frame.cacheOrigin;
    const double wEnd = w + _frame.remainingCacheExtent;
    if (!_children.empty()) {
        if (!_children.front().offset)
            return;
        const double lo = *_children.front().offset;
        double hi = lo;
        for (const Child &c : _children) {
            if (!c.offset)
                continue;
            const double e = c.extent ? *c.extent : c.index < count() ? _kept->height(c.index) : 0.0;
            hi = std::max(hi, *c.offset + e);
        }
        // Children this close to the window are kept, and standard() walks the gap. A larger jump
        // starts afresh from the table. With a hold the margin is 0, since the rows must overlap
        // the window.
        const double margin = _held ? 0.0 : std::max(2 * _viewport, 1200.0);
        if (hi >= w - margin && lo <= wEnd + margin)
            return;
        dropAll();
    } else if (_kept->fresh() || w <= 0) {
        return;
    }
    int start = _kept->at(w);
    // A held row inside the window is the better start, as its own top then comes straight from
    // the table and its neighbours are measured outwards from it.
    if (_held && _held->row < count()) {
        const double top = _kept->topOf(_held->row);
        if (top <= wEnd && top + _kept->height(_held->row) >= w)
            start = _held->row;
    }
    if (makeAt(0, start))
        _children.front().offset = _kept->topOf(start);
}

// Writes the measured heights to the table and compares the two. Returns nothing when the layout
// stands, 0 for another pass at this position, or the correction the caller has to apply.
std::optional<double> ChatRows::settle(int rows, double x, std::optional<double> own) {
    for (const Child &c : _children)
        if (c.extent && c.index < count())
            _kept->set(c.index, *c.extent);
    const bool r = _kept->regive();
    double s = 0;
    if (!_children.empty() && _children.front().offset && _children.front().index < count())
        s = _kept->topOf(_children.front().index) - *_children.front().offset;
    const bool may = _corrections < kMaxCorrections;
    (void)rows;
    // standard() has already moved the children by its own correction. The table's shift is added,
    // so the caller gets both in one step.
    if (own) {
        double c = *own + (may ? s : 0.0);
        if (may && s != 0)
            move(s);
        ++_corrections;
        _expected = x + c;
        return std::abs(c) < 1e-10 ? 0.0 : c;
    }
    double g = std::abs(s) > 0.01 ? s : 0;
    if (_held) {
        const double d = placeOf(*_held) - (x + g);
        if (std::abs(d) > 0.01)
            g += d;
    }
    if (g != 0 && may) {
        if (s != 0)
            move(s);
        ++_corrections;
        _expected = x + g;
        return g;
    }
    // The corrections are used up, so this position is accepted for now and the rest is left to a
    // layout after the frame.
    if (g != 0) {
        if (layoutAfterFrame)
            layoutAfterFrame();
    } else if (s != 0) {
        // The shift was either tiny or cancelled by the hold. In the second case the rows moved
        // while the view stayed, so the window has to be filled again.
        move(s);
        if (std::abs(s) > 0.01)
            return 0.0;
        if (r)
            return 0.0;
    } else if (r) {
        return 0.0;
    }
    if (g == 0 && _heldOnce) {
        release();
    } else if (g == 0 && _held) {
        Hold &h = *_held;
        // The limits in placeOf() may have stopped the row short of its wanted place. The fraction
        // is adjusted to where it really stands, so later changes don't pull it on. Stopped at 700
        // instead of 740 in a view of 600, it goes from 0.5 to about 0.567.
        const double v = _kept->topOf(h.row) + h.depth * _kept->height(h.row) - h.align * _viewport + h.shift - x;
        if (std::abs(v) > 0.01 && _viewport > 0)
            h.align += v / _viewport;
    }
    _corrections = 0;
    _expected = _settledAt = x;
    look(x);
    return {};
}

void ChatRows::look(double x) {
    const double end = x + _viewport;
    std::optional<Seen> seen;
    int first = -1, last = -1;
    for (const Child &c : _children) {
        if (!c.offset || !c.extent)
            continue;
        if (first < 0)
            first = c.index;
        last = c.index;
        const double o = *c.offset, e = *c.extent;
        if (e > 0 && o + e > x && o < end) {
            // The visible range is counted in rows and fractions of a row. A view starting at 1100
            // over row 12, which starts at 1000 and is 200 high, gives 12.5.
            const double low = c.index + std::clamp((x - o) / e, 0.0, 1.0);
            const double high = c.index + std::clamp((end - o) / e, 0.0, 1.0);
            if (!seen)
                seen = Seen{low, high};
            seen->seenLow = std::min(seen->seenLow, low);
            seen->seenHigh = std::max(seen->seenHigh, high);
        }
    }
    // Listeners are told when the visible or the laid range changes, so a repeated layout with the
    // same outcome stays silent.
    if (seen == _seen && first == _firstLaid && last == _lastLaid)
        return;
    _seen = seen;
    _firstLaid = first;
    _lastLaid = last;
    _told.notify();
}

} // namespace stelvane::view
