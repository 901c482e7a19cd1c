/*
 * Holds the heights of a list's rows and turns a row into its top, or an offset into its row, in
 * logarithmic time. It does so with a Fenwick tree in _sums, whose node i (from 1) sums the
 * lowbit(i) rows ending at row i - 1. Measured heights come in through set(); the other rows hold
 * an estimate, which regive() brings up to the measured mean. RowHeightCache shelves tables by
 * name, and taken() and let() count a table's users so that one in use stays on the shelf.
 */
#include "stelvane_view/row_heights.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace stelvane::view {

struct RowHeightShelf {
    std::list<std::shared_ptr<RowHeights>> kept; // least recently asked first
};

namespace {
// The lowest set bit: 12 (1100 in binary) gives 4.
inline int lowbit(int i) { return i & -i; }
constexpr int maxTables = 256;
} // namespace

RowHeights::RowHeights(QString name) : _name(std::move(name)) {}

int RowHeights::taken() { return _users++; }

void RowHeights::let() {
    if (_users <= 0)
        return;
    if (--_users > 0 || !_stale)
        return;
    // The shelf may hold the last reference, so this can destroy the table; no member is read
    // after it.
    if (auto shelf = _shelf.lock())
        shelf->kept.remove_if([this](const std::shared_ptr<RowHeights> &t) { return t.get() == this; });
}

double RowHeights::topOf(int n) const {
    double total = 0;
    for (int i = std::min(n, _count); i > 0; i -= lowbit(i))
        total += _sums[size_t(i)];
    return total;
}

int RowHeights::at(double offset) const {
    if (_count == 0)
        return 0;
    int step = 1;
    while (step * 2 <= _count)
        step *= 2;
    // Goes down the tree by halving steps, taking a node when its whole span ends at or above the
    // offset. With heights 10, 20, 30, 40 and offset 35: node 4 (100) is too much, node 2 (30) is
    // taken and leaves 5, node 3 (30) is too much, so the answer is row 2. An offset past the end
    // gives the last row.
    int position = 0;
    for (; step > 0; step /= 2) {
        if (position + step <= _count && _sums[size_t(position + step)] <= offset) {
            position += step;
            offset -= _sums[size_t(position)];
        }
    }
    return std::min(position, _count - 1);
}

void RowHeights::set(int row, double height) {
    if (row < 0 || row >= _count)
        return;
    _fresh = false;
    const double old = _heights[size_t(row)];
    if (_measured[size_t(row)]) {
        _measuredTotal += height - old;
    } else {
        // Done before the early return below: a row whose measured height equals its estimate must
        // still count in the mean.
        _measured[size_t(row)] = 1;
        ++_measuredCount;
        _measuredTotal += height;
    }
    if (height == old)
        return;
    _heights[size_t(row)] = height;
    const double delta = height - old;
    // For row 4 of 8 this visits nodes 5, 6 and 8, the ones whose span holds that row.
    for (int i = row + 1; i <= _count; i += lowbit(i))
        _sums[size_t(i)] += delta;
}

bool RowHeights::regive() {
    if (_measuredCount == 0)
        return false;
    const double mean = _measuredTotal / _measuredCount;
    // With an estimate of 50, a mean of 55 changes nothing, while 56 is taken over.
    if (std::abs(mean - _estimate) <= 0.1 * _estimate * (1 + 1e-12)) // a tenth exactly, despite rounding
        return false;
    _estimate = mean;
    bool changed = false;
    for (int i = 0; i < _count; ++i) {
        if (!_measured[size_t(i)] && _heights[size_t(i)] != mean) {
            _heights[size_t(i)] = mean;
            changed = true;
        }
    }
    if (changed)
        sum();
    return changed;
}

void RowHeights::resize(int count) {
    count = std::max(0, count);
    if (count == _count)
        return;
    if (count < _count) {
        // Only the totals lose these rows. Their heights and flags stay in the arrays, so growing
        // back counts the measured ones in again.
        for (int i = count; i < _count; ++i) {
            if (_measured[size_t(i)]) {
                --_measuredCount;
                _measuredTotal -= _heights[size_t(i)];
            }
        }
        _count = count;
        return;
    }
    const int capacity = int(_heights.size());
    if (capacity < count) {
        const int grown = std::max({capacity * 2, 64, count});
        _heights.resize(size_t(grown), 0.0);
        _measured.resize(size_t(grown), 0);
        _sums.resize(size_t(grown) + 1, 0.0);
    } else if (int(_sums.size()) < capacity + 1) {
        _sums.resize(size_t(capacity) + 1, 0.0);
    }
    const double newEstimate = average();
    for (int j = _count; j < count; ++j) {
        if (_measured[size_t(j)]) {
            ++_measuredCount;
            _measuredTotal += _heights[size_t(j)];
        } else {
            _heights[size_t(j)] = newEstimate;
        }
        // The tree node j + 1 covers rows j + 1 - lowbit(j + 1) … j.
        _count = j + 1;
        _sums[size_t(j) + 1] = topOf(j) - topOf(j + 1 - lowbit(j + 1)) + _heights[size_t(j)];
    }
}

void RowHeights::insert(int at, int rows) {
    if (rows <= 0 || at < 0 || at > _count)
        return;
    const double value = average();
    _heights.insert(_heights.begin() + at, size_t(rows), value);
    _measured.insert(_measured.begin() + at, size_t(rows), 0);
    _count += rows;
    sum();
}

void RowHeights::forget() {
    if (_measuredCount > 0)
        _fallback = _measuredTotal / _measuredCount;
    // The heights stay, so tops do not move and the tree remains valid; a later regive() may
    // overwrite them as estimates.
    std::fill(_measured.begin(), _measured.end(), 0);
    _measuredCount = 0;
    _measuredTotal = 0;
}

void RowHeights::sum() {
    _sums.assign(_heights.size() + 1, 0.0);
    for (int i = 1; i <= _count; ++i) {
        // Every lower node that feeds node i has already added its part, so one pass builds the
        // tree.
        _sums[size_t(i)] += _heights[size_t(i) - 1];
        const int up = i + lowbit(i);
        if (up <= _count)
            _sums[size_t(up)] += _sums[size_t(i)];
    }
}

RowHeightCache::RowHeightCache() : _shelf(std::make_shared<RowHeightShelf>()) {}

RowHeightCache::~RowHeightCache() = default;

std::shared_ptr<RowHeights> RowHeightCache::named(const QString &name) {
    auto &kept = _shelf->kept;
    auto it = std::find_if(kept.begin(), kept.end(), [&](const auto &t) { return t->name() == name; });
    std::shared_ptr<RowHeights> table;
    if (it != kept.end()) {
        table = *it;
        kept.erase(it);
    } else {
        table = std::make_shared<RowHeights>(name);
        table->_shelf = _shelf;
    }
    kept.push_back(table);
    // Drops at most one table, the least recently asked without users; when all the others are in
    // use, the shelf grows past the limit.
    if (int(kept.size()) > maxTables) {
        // The table just asked for is about to be used: it never goes.
        auto idle = std::find_if(kept.begin(), std::prev(kept.end()), [](const auto &t) { return t->users() == 0; });
        if (idle != std::prev(kept.end()))
            kept.erase(idle);
    }
    return table;
}

void RowHeightCache::forgetWhere(RowHeightShelf &shelf, const std::function<bool(const QString &)> &test) {
    std::vector<std::shared_ptr<RowHeights>> hit;
    for (const auto &t : shelf.kept)
        if (test(t->name()))
            hit.push_back(t);
    // Worked from a separate list, because removing from the shelf while walking it would
    // invalidate the iterator. Tables in use are only marked, and let() takes a stale one off when
    // its last user goes.
    for (const auto &t : hit) {
        if (t->users() == 0)
            shelf.kept.remove(t);
        else
            t->markStale();
    }
}

void RowHeightCache::forgetChat(const QString &name) {
    forgetWhere(*_shelf, [&](const QString &n) { return n == name; });
}

void RowHeightCache::forgetAll(const QString &prefix) {
    forgetWhere(*_shelf, [&](const QString &n) { return n.startsWith(prefix); });
}

int RowHeightCache::size() const { return int(_shelf->kept.size()); }

bool RowHeightCache::holds(const QString &name) const {
    return std::any_of(_shelf->kept.begin(), _shelf->kept.end(), [&](const auto &t) { return t->name() == name; });
}

} // namespace stelvane::view
