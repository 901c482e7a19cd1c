#pragma once

// The space chat's scroll area as its chat rail reads and moves it: the
// rail's rows are the column's lines of messages still being sent and then
// its messages and notes, newest first; a hold scrolls so that a point of
// one stands in the middle of the view.

#include "quorvel_screens/chat_chrome/rail_list.h"

#include <QPointer>
#include <QScrollArea>

#include <optional>
#include <vector>

namespace quorvel::kit {
class RecycledRows;
}

namespace quorvel::hangout_screen {

class SpaceRailList : public chat_chrome::RailList {
public:
    SpaceRailList(QScrollArea *area, kit::RecycledRows *rows);
    ~SpaceRailList() override;
    SpaceRailList(const SpaceRailList &) = delete;
    SpaceRailList &operator=(const SpaceRailList &) = delete;
    // The column's entries that are the rail's rows, newest first (indexes
    // into the column's items).
    void setRows(std::vector<int> items);
    int rowCount() const { return int(_items.size()); }
    const std::vector<int> &rows() const { return _items; }
    // A row's extent, from the newest end of the column.
    std::pair<double, double> extentOf(int row) const;

    QWidget *widget() const override { return _area; }
    bool ready() const override;
    double pixels() const override;
    double maxPixels() const override;
    double viewportHeight() const override;
    std::optional<std::pair<double, double>> range() const override;
    bool isScrolling() const override { return false; }
    void scrollBy(double delta) override;
    std::optional<stelvane::view::ChatRows::Seen> seen() const override;
    double settledAt() const override { return pixels(); }
    double placeOf(int row, double depth) const override;
    void hold(int row, double shift, double depth) override;
    bool holdGone() const override;
    void release() override { _held.reset(); }
    void follow(QObject *context, std::function<void()> moved, std::function<void()> metrics,
                std::function<void()> told) override;

private:
    struct Held {
        int row = 0;
        double shift = 0, depth = 0;
        double expected = 0;
    };
    void jumpTo(double pixels);
    void keepHold();
    // The first row whose far edge lies beyond pixels.
    int rowAt(double pixels) const;

    QPointer<QScrollArea> _area;
    QPointer<kit::RecycledRows> _rows;
    std::vector<int> _items;
    std::optional<Held> _held;
    bool _holding = false;
    QMetaObject::Connection _keep;
};

} // namespace quorvel::hangout_screen
