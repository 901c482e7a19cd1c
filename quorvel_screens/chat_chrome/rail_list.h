#pragma once

// The message list a chat rail lies over, as the rail reads and moves it:
// its scroll position in pixels from the newest end, its rows by index from
// the newest (row 0), and holds that keep a point of a row in the middle of
// the view until the reader scrolls.

#include "stelvane_view/chat_rows.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace stelvane::view {
class ChatListView;
}

namespace quorvel::chat_chrome {

class RailList {
public:
    virtual ~RailList() = default;
    // The list's own widget, laid under the rail and as large as it.
    virtual QWidget *widget() const = 0;
    // Whether the list's rows can be read and held now.
    virtual bool ready() const = 0;
    virtual double pixels() const = 0;
    virtual double maxPixels() const = 0;
    virtual double viewportHeight() const = 0;
    // The scroll range, none before the first layout.
    virtual std::optional<std::pair<double, double>> range() const = 0;
    virtual bool isScrolling() const = 0;
    // Scrolls by delta pixels, positive towards older rows.
    virtual void scrollBy(double delta) = 0;
    // The rows in view, fractionally; none when the list cannot tell.
    virtual std::optional<stelvane::view::ChatRows::Seen> seen() const = 0;
    // The view start now, and the one that puts depth of row in the middle.
    virtual double settledAt() const = 0;
    virtual double placeOf(int row, double depth) const = 0;
    // Puts depth of row in the middle of the view, plus shift pixels, and
    // keeps it there until the reader scrolls.
    virtual void hold(int row, double shift, double depth) = 0;
    // The last hold no longer stands: none, a passing one, or the reader
    // scrolled away from it.
    virtual bool holdGone() const = 0;
    virtual void release() = 0;
    // Calls, while context lives: moved on every scroll, metrics when the
    // extent or the view changes, told when rows moved without a scroll.
    virtual void follow(QObject *context, std::function<void()> moved, std::function<void()> metrics,
                        std::function<void()> told) = 0;
};

// A chat list view as the rail's list.
std::unique_ptr<RailList> railListOf(stelvane::view::ChatListView *list);

} // namespace quorvel::chat_chrome
