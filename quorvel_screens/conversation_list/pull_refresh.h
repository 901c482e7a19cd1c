#pragma once

// Pull to refresh on the conversation list: pulled down past its top by
// more than 60 pixels and let go, the list refreshes once. On the desktop
// the pull is a wheel or touchpad scroll upwards at the top (it ends when
// the scrolling pauses) or a drag downwards on the list's ground.

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

namespace stelvane {
class Timer;
}
namespace stelvane::view {
class LazyList;
}

namespace quorvel::conversation_list {

// The rule, without widgets: positions as the scroll reports them, negative
// past the top.
class PullTrack {
public:
    static constexpr double armBelow = -60;

    // An overscroll at or above the top (position ≤ 0) with a negative amount arms.
    void overscroll(double amount, double position);
    // A scroll update below −60 arms.
    void scrolled(double position);
    // The scroll ended: whether to refresh; disarms.
    bool ended();
    bool armed() const { return _armed; }

private:
    bool _armed = false;
};

class PullToRefresh : public QObject {
    Q_OBJECT
public:
    // A pause of this long ends a wheel pull.
    static constexpr int kWheelPauseMs = 200;
    // A wheel notch without pixels pulls this far.
    static constexpr double kNotchPixels = 20;

    PullToRefresh(stelvane::view::LazyList *list, std::function<void()> refresh);
    // How far the list is pulled now; 0 when it is not.
    double pulled() const { return _pulled; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void pull(double by);
    void end();

    QPointer<stelvane::view::LazyList> _list;
    std::function<void()> _refresh;
    PullTrack _track;
    double _pulled = 0;
    std::optional<QPointF> _dragFrom;
    QPointer<stelvane::Timer> _pause;
};

} // namespace quorvel::conversation_list
