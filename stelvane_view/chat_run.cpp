/*
 * Moves a chat list in a straight line to its goal, one fraction at a time, and starts a new line
 * from wherever the list stands when it was moved between steps.
 */
#include "stelvane_view/chat_run.h"

#include "stelvane_view/chat_list_view.h"

#include <cmath>

namespace stelvane::view {

ChatRun::ChatRun(ChatListView &list, double to) : _list(&list), _start(list.pixels()), _goalAt(to), _set(list.pixels()) {
    if (const auto range = list.range(); range && to > range->first + 0.5)
        _kind = to >= range->second - 0.5 ? RunTo::oldest : RunTo::place;
}

double ChatRun::goal() const {
    if (_kind == RunTo::oldest && _list)
        return _list->maxPixels();
    return _goalAt;
}

void ChatRun::step(double x) {
    if (!_list)
        return;
    const double now = _list->pixels();
    if (now != _set) {
        // Corrected since the last step: the rest goes from here.
        if (_kind == RunTo::place)
            _goalAt += now - _set;
        _start = now;
        _base = _last;
    }
    _last = x;
    // Corrected from 50 to 70 at x 0.5, a place goal of 100 becomes 120, so x 0.75 gives 70 + 50 ×
    // 0.5 = 95. A base of 1 would divide by zero.
    const double to = std::abs(1 - _base) <= 1e-10 ? goal() : _start + (goal() - _start) * (x - _base) / (1 - _base);
    _set = to;
    _list->jumpTo(to);
}

} // namespace stelvane::view
