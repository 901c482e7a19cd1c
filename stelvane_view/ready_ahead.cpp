#include "stelvane_view/ready_ahead.h"

#include "stelvane_view/frame_scheduler.h"

#include <algorithm>

namespace stelvane::view {

bool readyAheadIn(QWidget &row, double ratio) {
    if (auto *self = dynamic_cast<ReadyAhead *>(&row); self && self->readyAhead(ratio))
        return true;
    const QList<QWidget *> inner = row.findChildren<QWidget *>();
    for (QWidget *w : inner) {
        auto *ahead = dynamic_cast<ReadyAhead *>(w);
        if (ahead && w->isVisibleTo(&row) && ahead->readyAhead(ratio))
            return true;
    }
    return false;
}

ReadyAheadRows::ReadyAheadRows(QWidget &list, std::function<std::vector<QWidget *>()> rowsOutOfSight)
    : _list(&list), _rows(std::move(rowsOutOfSight)) {}

void ReadyAheadRows::arm() {
    _done.clear();
    schedule();
}

void ReadyAheadRows::schedule() {
    if (_armed || !_list)
        return;
    _armed = true;
    // The list is the context: a list gone by then takes no step.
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
        if (readyAheadIn(*row, ratio)) {
            ++_steps;
            schedule();
            return;
        }
        _done.emplace_back(row);
    }
}

} // namespace stelvane::view
