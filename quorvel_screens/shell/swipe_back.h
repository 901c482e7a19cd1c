#pragma once

// The steps of swiping a page back: a drag over the page moves it with the
// finger, and the release keeps it or pops it.

#include <QPointer>

namespace stelvane::view {
class Route;
class Navigator;
}

namespace quorvel::shell {

class SwipeBack {
public:
    explicit SwipeBack(stelvane::view::Route *route);

    // The navigator hears that a user's gesture has begun: the page follows
    // the finger without a curve.
    void start();
    // dx: the drag's horizontal step (positive to the right); width: the
    // page's. Dragging right by the whole width takes the page fully off.
    void move(double dx, double width);
    // velocity in logical pixels a second, positive to the right; 0 for a
    // cancelled drag. A fling of at least 700 decides by its direction;
    // otherwise the page stays when at least half of it is in view.
    void end(double velocity);

    // How far the page is in, 0..1.
    double value() const;

private:
    QPointer<stelvane::view::Route> _route;
    QPointer<stelvane::view::Navigator> _navigator;
};

} // namespace quorvel::shell
