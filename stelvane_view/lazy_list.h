#pragma once

#include "stelvane_view/animation.h"
#include "stelvane_view/element.h"
#include "stelvane_view/ready_ahead.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace stelvane::view {

class LazyList;

// Moves a lazy list: the offset is the distance in logical pixels from the
// top of the content to the top of the viewport. A controller drives one
// list at a time (the last one given it).
class ScrollController : public QObject {
    Q_OBJECT
public:
    explicit ScrollController(QObject *parent = nullptr);

    double offset() const;
    double maxOffset() const;
    bool isAnimating() const { return _motion.isAnimating(); }
    LazyList *list() const { return _list; }

    void jumpTo(double offset);
    void animateTo(double offset, qint64 ms = 250, QEasingCurve curve = QEasingCurve::OutCubic);
    // Scrolls item index into view. alignment 0 puts its top at the top of
    // the viewport, 1 its bottom at the bottom, 0.5 its centre at the
    // centre; none scrolls the least that shows it whole. ms 0 jumps.
    void showIndex(int index, std::optional<double> alignment = {}, qint64 ms = 0);

Q_SIGNALS:
    void offsetChanged(double offset);

private:
    friend class LazyList;
    QPointer<LazyList> _list;
    AnimationController _motion;
    double _from = 0, _to = 0;
};

// What a lazy list shows: count items, item i keyed keyOf(i) and described
// by item(i). Only the items in view (and a little beyond) are built; a
// widget scrolled away is kept for an item of the same type that scrolls
// in (its configure runs with the new item), so inner children should be
// keyed within the row, not by the item. Heights vary: each built item is
// measured (heightForWidth, else its size hint) and remembered by key;
// items not built yet count estimatedExtent. The item holding the focus
// stays built while it scrolls out of view, so it keeps focus and caret.
// Rows built beyond the view are made ready ahead (ReadyAhead), a step a
// frame, nearest first.
struct LazyListOptions {
    int count = 0;
    std::function<QString(int)> keyOf;
    std::function<Element(int)> item;
    int spacing = 0;        // between rows
    Insets padding;         // around the content
    int estimatedExtent = 40;
    int overscan = 200;     // pixels built beyond each edge of the viewport
    // A grid: columns items to a row, or (when minTileWidth > 0) as many
    // as fit at least minTileWidth wide. A row is as high as its tallest.
    int columns = 1;
    int minTileWidth = 0;
    int columnSpacing = 0;
    QPointer<ScrollController> controller;
};

class LazyList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LazyList(QWidget *parent = nullptr);
    ~LazyList() override;

    // New inputs: every item in view is built again (keyed, so widgets
    // stay with their items); the offset is kept within the new content.
    void setOptions(LazyListOptions options);
    const LazyListOptions &options() const { return _options; }
    // Measures the items built again (one of them wants another height);
    // the keys and items stay as they are.
    void remeasure();

    double offset() const { return _offset; }
    double maxOffset() const;
    void setOffset(double offset);
    // Top and height of item index's row in the content (estimated for rows
    // not built yet).
    QRect itemRect(int index) const;
    int columnCount() const { return _columns; }
    // The widget of a built item, if it is in view.
    QWidget *itemWidget(const QString &key) const;
    int builtCount() const { return int(_live.size()); }
    int madeCount() const { return _made; } // widgets made so far (recycling keeps it low)
    // Steps of work done ahead in rows out of sight.
    int readyAheadSteps() const { return _ahead.steps(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct Cell {
        QPointer<QWidget> widget;
        Slot slot;
        int index = -1;
        int generation = -1;
        int measuredAt = -1; // the tile width it was measured at
    };
    void relayout();
    void layoutItems();
    void buildCell(Cell &cell, int i, const QString &key, QWidget &port, std::vector<QPointer<QWidget>> &toShow);
    void releaseUnwanted(const QSet<QString> &wanted);
    void ensureTops();
    void syncScrollBar();
    int rowOf(double y) const;
    int extentOf(int index) const;
    std::vector<QWidget *> rowsNearestFirst() const; // built, by distance from the view

    LazyListOptions _options;
    std::vector<QString> _keys;
    QHash<QString, int> _extents; // measured heights by key
    std::vector<int> _heights;    // by index: measured or estimated
    std::vector<int> _rowTops;    // content y of each row, and the end
    bool _topsDirty = true;
    int _columns = 1;
    int _tileWidth = 0;
    double _offset = 0;
    int _generation = 0;
    bool _laying = false;
    bool _syncing = false;
    int _made = 0;
    QHash<QString, Cell> _live;
    std::unordered_map<std::type_index, std::vector<Slot>> _pool;
    QPointer<ScrollController> _controller;
    ReadyAheadRows _ahead{*viewport(), [this] { return rowsNearestFirst(); }};
};

Element lazyList(QString key, LazyListOptions options);
// A lazy list of tiles: give options.columns or options.minTileWidth.
Element lazyGrid(QString key, LazyListOptions options);

} // namespace stelvane::view
