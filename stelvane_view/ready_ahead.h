#pragma once

// Rows made ready before they scroll into sight. A list builds a few rows
// beyond each edge of its view; after each frame it asks the nearest of
// those for one step of work they can do ahead (a picture painted into a
// cache), so a row scrolling in has it done. Nothing on screen is painted
// again for it.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace stelvane::view {

// A widget with work it can do before it is in sight.
class ReadyAhead {
public:
    virtual ~ReadyAhead() = default;
    // Does one step at the screen's pixel ratio, painting nothing on
    // screen; whether there was one to do.
    virtual bool readyAhead(double ratio) = 0;

protected:
    ReadyAhead() = default;
    ReadyAhead(const ReadyAhead &) = default;
    ReadyAhead &operator=(const ReadyAhead &) = default;
};

// One step of the first widget in row (the row or a shown child of it)
// with one to do that lies outside view (a widget of the list); whether it
// did one. A row half in sight may hold such a widget in its hidden half.
bool readyAheadIn(QWidget &row, double ratio, const QWidget &view);

// A list's rows made ready: after each frame, one step of the first of the
// rows it names, nearest first, that has one out of sight, until none has
// any left. arm() starts again (rows moved, or new ones were built), asking
// again the rows that had none left.
class ReadyAheadRows {
public:
    // view: the list's viewport; builtRows: its built rows, nearest first.
    ReadyAheadRows(QWidget &view, std::function<std::vector<QWidget *>()> builtRows);
    void arm();
    int steps() const { return _steps; } // steps done so far

private:
    void schedule();
    void step();

    QPointer<QWidget> _list;
    std::function<std::vector<QWidget *>()> _rows;
    std::vector<QPointer<QWidget>> _done; // rows with nothing left, since arm()
    bool _armed = false;
    int _steps = 0;
};

} // namespace stelvane::view
