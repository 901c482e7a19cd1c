#pragma once

#include "stelvane_view/row_heights.h"

#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::view {

// The rows engine of a chat's message list: a reversed list (row 0, the
// newest, at the view's far end) whose row offsets come from a RowHeights
// table. It keeps what is on screen still while rows are measured, while
// rows arrive at the newest end, and around a held point (hold). It is
// free of widgets: a ChatRowsChildren builds and measures the rows, and the
// list view gives it a frame and applies the corrections it asks for.
//
// Coordinates run along the scroll axis in logical pixels from the start
// of the rows (the newest end). The view start x is where the view begins
// in them; it is negative while the leading padding shows.

// What the list gives one layout.
struct ChatRowsFrame {
    // How far the view start lies past the start of the rows; never below
    // 0 (0 while any of the leading padding is in view).
    double scrollOffset = 0;
    // Remaining paint extent: the part of the view the rows can paint in,
    // the view's extent less the leading padding in view.
    double remainingPaintExtent = 0;
    // Cache origin: where the window of built rows starts, relative to
    // scrollOffset (0 or negative: rows are built that far before the view).
    double cacheOrigin = 0;
    // Extent of that window from its start.
    double remainingCacheExtent = 0;
    double viewport = 0;    // the view's extent along the scroll axis
    double crossExtent = 0; // the rows' width
    // Before: the scroll extent of what precedes the rows (the leading padding).
    double before = 0;

    // The view start x = scrollOffset − (viewport − remainingPaintExtent).
    double viewStart() const { return scrollOffset - (viewport - remainingPaintExtent); }
    // The frame of a list scrolled to pixels (0 … its range) with the given
    // leading padding, building cache pixels beyond both view edges.
    static ChatRowsFrame at(double pixels, double before, double viewport, double crossExtent, double cache);
};

// The result of one layout: a scroll-offset correction to apply before the
// list lays out again, or the rows' scroll extent (padding excluded).
struct ChatRowsGeometry {
    std::optional<double> correction;
    double scrollExtent = 0;
};

// Builds, measures and drops the rows by index.
class ChatRowsChildren {
public:
    virtual ~ChatRowsChildren() = default;
    // The row count, when known; none makes the engine a plain list.
    virtual std::optional<int> rowCount() const = 0;
    // Makes the row at index present; false when there is none.
    virtual bool make(int index) = 0;
    // Lays the row out at the cross extent and gives its extent.
    virtual double measure(int index, double crossExtent) = 0;
    virtual void drop(int index) = 0;
};

// The scroll position a hold moves: pixels from 0 (newest end, padding
// included) to the end of its range.
class ChatScrollPosition {
public:
    virtual ~ChatScrollPosition() = default;
    virtual double pixels() const = 0;
    virtual std::optional<std::pair<double, double>> range() const = 0;
    virtual void jumpTo(double pixels) = 0;
};

// A plain change notifier.
class Told {
public:
    int listen(std::function<void()> fn);
    void unlisten(int id);
    void notify();
    void clear() { _listeners.clear(); }

private:
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _next = 1;
};

class ChatRows {
public:
    // A point held in place: depth within the row (0 its start, 1 its end)
    // at align of the view's extent from the view start, plus shift pixels.
    struct Hold {
        int row = 0;
        double depth = 0;
        double align = 0.5;
        double shift = 0;
    };
    // The rows in view, fractionally: index plus the part of the row lying
    // before the view start (seenLow), respectively before its end (seenHigh).
    struct Seen {
        double seenLow = 0;
        double seenHigh = 0;
        bool operator==(const Seen &) const = default;
    };
    struct Child {
        int index = 0;
        std::optional<double> offset;
        std::optional<double> extent;
    };

    ChatRows(ChatRowsChildren &children, std::shared_ptr<RowHeights> kept, double after);
    ~ChatRows();
    ChatRows(const ChatRows &) = delete;
    ChatRows &operator=(const ChatRows &) = delete;

    // Asked for by the engine: a layout now, and one after the present frame.
    std::function<void()> needsLayout;
    std::function<void()> layoutAfterFrame;
    // Whether the engine is still in a live list (hold does nothing else).
    std::function<bool()> attached;

    const std::shared_ptr<RowHeights> &kept() const { return _kept; }
    void setKept(std::shared_ptr<RowHeights> kept);
    double after() const { return _after; }
    void setAfter(double after);
    // Identity of the row at an index (invalid for rows without one).
    void setRowKey(std::function<QVariant(int)> rowKey) { _rowKey = std::move(rowKey); }
    void setRows(int count);

    // The view start that puts depth of row at align of the view plus shift,
    // within the possible view starts.
    double placeOf(int row, double depth, double align = 0.5, double shift = 0) const;
    double placeOf(const Hold &h) const { return placeOf(h.row, h.depth, h.align, h.shift); }
    // Holds depth of row at the middle of the view (plus shift) and jumps
    // the position there; kept while rows are measured, until the user scrolls.
    void hold(ChatScrollPosition &position, int row, double shift = 0, double depth = 0);
    void release();
    // A lasting hold whose expected view start the position left.
    bool strayed(const ChatScrollPosition &position) const;

    ChatRowsGeometry layout(const ChatRowsFrame &frame);

    const std::optional<Hold> &held() const { return _held; }
    bool heldOnce() const { return _heldOnce; }
    const std::optional<Seen> &seen() const { return _seen; }
    int firstLaid() const { return _firstLaid; }
    int lastLaid() const { return _lastLaid; }
    bool laidOut() const { return _laidOut; }
    double before() const { return _before; }
    double viewport() const { return _viewport; }
    double expected() const { return _expected; }
    double settledAt() const { return _settledAt; }
    Told &told() { return _told; }
    const std::deque<Child> &children() const { return _children; }
    // The rows' scroll extent after the last laid-out row at trailing.
    double estimateMaxScrollOffset(int lastIndex, double trailing) const;

private:
    int count() const { return _kept->count(); }
    int arrived(int rows, double x);
    void oneRun(int arrived);
    std::optional<double> ahead(int rows, double x);
    std::optional<double> down(int rows, double x);
    void begin(int rows);
    std::optional<double> settle(int rows, double x, std::optional<double> own);
    void look(double x);
    void move(double delta);
    void collectGarbage(int leading, int trailing);
    void dropAll();
    // The kit's lazy list step: lays out from the first child, fills the
    // cache window, drops what lies outside; a correction when the rows
    // before the first child do not fit before it.
    std::optional<double> standard(int rows);
    bool makeAt(size_t position, int index);

    ChatRowsChildren &_children_;
    std::shared_ptr<RowHeights> _kept;
    std::function<QVariant(int)> _rowKey;
    double _after = 0;
    bool _dropChildren = false;
    double _before = 0;
    double _viewport = 0;
    bool _laidOut = false;
    double _settledAt = 0;
    std::optional<Hold> _held;
    bool _heldOnce = false;
    bool _inLayout = false;
    double _expected = 0;
    int _corrections = 0;
    std::optional<Seen> _seen;
    int _firstLaid = -1;
    int _lastLaid = -1;
    Told _told;
    std::deque<Child> _children;
    ChatRowsFrame _frame;
    double _scrollExtent = 0;
};

} // namespace stelvane::view
