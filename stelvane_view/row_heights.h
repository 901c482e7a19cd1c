#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::view {

class RowHeightCache;
struct RowHeightShelf;

// The heights of the rows of one chat's message list, measured or
// estimated, over a binary indexed tree: a row's offset and the row at an
// offset cost O(log n) however many rows there are. Rows not measured
// carry the current estimate (the measured average, once it moved by more
// than a tenth). Entries beyond count are kept when the table shrinks and
// come back when it grows over them.
class RowHeights {
public:
    explicit RowHeights(QString name = {});

    const QString &name() const { return _name; }
    int count() const { return _count; }
    bool fresh() const { return _fresh; }
    bool stale() const { return _stale; }
    int users() const { return _users; }
    int measuredCount() const { return _measuredCount; }
    double measuredTotal() const { return _measuredTotal; }
    double estimate() const { return _estimate; }
    double fallback() const { return _fallback; }
    int capacity() const { return int(_heights.size()); }

    // Cross-axis extent the heights were measured at, and the keys of the
    // first rows at the last layout; both kept by the row engine.
    std::optional<double> width;
    std::vector<QVariant> headKeys;

    // Users: engines that lay out on this table. The last let of a table
    // that was forgotten while in use takes it out of its cache.
    int taken();
    void let();

    double height(int row) const { return _heights[size_t(row)]; }
    bool isMeasured(int row) const { return _measured[size_t(row)] != 0; }
    // Offset at which row n starts: the sum of the first n heights.
    double topOf(int n) const;
    double whole() const { return topOf(_count); }
    // The row containing offset; a boundary belongs to the row starting
    // there, offsets before 0 give row 0, beyond the end the last row.
    int at(double offset) const;

    void set(int row, double height);
    bool regive();
    void resize(int count);
    void insert(int at, int rows);
    void forget();

private:
    friend class RowHeightCache;
    void sum();
    void markStale() { _stale = true; }
    double average() const { return _measuredCount > 0 ? _measuredTotal / _measuredCount : _fallback; }

    QString _name;
    int _count = 0;
    std::vector<double> _heights;
    std::vector<std::uint8_t> _measured;
    std::vector<double> _sums{0.0};
    int _measuredCount = 0;
    double _measuredTotal = 0;
    double _fallback = 64;
    double _estimate = 64;
    bool _fresh = true;
    int _users = 0;
    bool _stale = false;
    std::weak_ptr<RowHeightShelf> _shelf;
};

// The tables of the chats, by chat key, kept across visits so a chat
// opened again starts with the heights measured before. Least recently
// asked for first; past 256 tables one without users leaves per call.
class RowHeightCache {
public:
    RowHeightCache();
    ~RowHeightCache();
    RowHeightCache(const RowHeightCache &) = delete;
    RowHeightCache &operator=(const RowHeightCache &) = delete;

    std::shared_ptr<RowHeights> named(const QString &name);
    void forgetChat(const QString &name);
    void forgetAll(const QString &prefix);
    int size() const;
    bool holds(const QString &name) const;

private:
    static void forgetWhere(RowHeightShelf &shelf, const std::function<bool(const QString &)> &test);
    std::shared_ptr<RowHeightShelf> _shelf;
};

} // namespace stelvane::view
