/*
 * Spreads the work rows can do ahead over many frames: one step after a frame, then a request for
 * the next, until no built row has any left. arm() forgets which rows were finished and starts the
 * chain, schedule() keeps at most one callback waiting, and step() finds the first row with work
 * through readyAheadIn().
 */
#include "stelvane_view/ready_ahead.h"

#include "stelvane_view/frame_scheduler.h"

#include <algorithm>

namespace stelvane::view {

namespace {

bool inSight(const QWidget &w, const QWidget &view) {
    return QRect(w.mapTo(&view, QPoint(0, 0)), w.size()).intersects(view.rect());
}

} // namespace

bool readyAheadIn(QWidget &row, double ratio, const QWidget &view) {
    if (auto *self = dynamic_cast<ReadyAhead *>(&row); self && !inSight(row, view) && self->readyAhead(ratio))
        return true;
    const QList<QWidget *> inner = row.findChildren<QWidget *>();
    for (QWidget *w : inner) {
        auto *ahead = dynamic_cast<ReadyAhead *>(w);
        if (ahead && w->isVisibleTo(&row) && !inSight(*w, view) && ahead->readyAhead(ratio))
            return true;
    }
    return false;
}

ReadyAheadRows::ReadyAheadRows(QWidget &view, std::function<std::vector<QWidget *>()> builtRows)
    : _list(&view), _rows(std::move(builtRows)) {}

void ReadyAheadRows::arm() {
    _done.clear();
    schedule();
}

void ReadyAheadRows::schedule() {
    if (_armed || !_list)
        return;
    _armed = true;
    // The view is the context: a list gone by then takes no step.
    FrameScheduler::instance().afterFrame(_list, [this] {
        _armed = false;
        step();
    });
}

void ReadyAheadRows::step() {
    if (!_list || !_list->isVisible())
        return;
    const double ratio = _list->devicePixelRatioF();
    for (QWidget *row : _rows()) {
        if (!row || std::find(_done.begin(), _done.end(), row) != _done.end())
            continue;
        // A row that did a step stays out of _done and is asked again after the next frame; only
        // one that answers false goes in.
        if (readyAheadIn(*row, ratio, *_list)) {
            ++_steps;
            schedule();
            return;
        }
        _done.emplace_back(row);
    }
}

} // namespace stelvane::view
