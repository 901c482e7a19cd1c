/*
 * Turns drag steps into a route's linear progress, then pops the route or lets it settle back at
 * release. The navigator's user-gesture flag, raised at the start, stays up until the route is at
 * rest.
 */
#include "quorvel_screens/shell/swipe_back.h"

#include "stelvane_view/navigator.h"

#include <cmath>

namespace quorvel::shell {

using stelvane::view::Navigator;
using stelvane::view::Route;

SwipeBack::SwipeBack(Route *route) : _route(route) {
    if (route && route->page())
        _navigator = qobject_cast<Navigator *>(route->page()->parentWidget());
}

double SwipeBack::value() const { return _route ? _route->linearProgress() : 0; }

void SwipeBack::start() {
    if (_navigator)
        _navigator->setUserGesture(true);
}

void SwipeBack::move(double dx, double width) {
    if (!_route || !(width > 0))
        return;
    // Dragging right lowers the progress: a step of 100 on a width of 400 takes 1.0 to 0.75.
    _route->dragTo(_route->linearProgress() - dx / width);
}

void SwipeBack::end(double velocity) {
    if (!_route || !_navigator) {
        if (_navigator)
            _navigator->setUserGesture(false);
        return;
    }
    bool pop;
    if (velocity != 0 && std::abs(velocity) >= 700)
        pop = velocity > 0;
    else
        pop = _route->linearProgress() < 0.5;
    if (pop) {
        // Popping acts on the navigator's current page, so it is skipped when that is no longer
        // this route.
        if (_navigator->current() == _route)
            _navigator->pop();
    } else {
        _route->settleIn();
    }
    // The pop may already have freed the route, hence the second null check.
    if (!_route || !_route->isAnimating()) {
        _navigator->setUserGesture(false);
        return;
    }
    // The gesture ends once the page has come to rest, either way.
    QPointer<Navigator> nav = _navigator;
    auto *route = _route.data();
    // Shared so that both handlers can cut the connection, whose handle exists only after connect
    // returns.
    auto done = std::make_shared<QMetaObject::Connection>();
    *done = QObject::connect(route, &Route::moved, nav, [nav, route, done] {
        if (route->isAnimating())
            return;
        QObject::disconnect(*done);
        if (nav)
            nav->setUserGesture(false);
    });
    // A route freed before it rests still ends the gesture.
    QObject::connect(route, &QObject::destroyed, nav, [nav, done] {
        QObject::disconnect(*done);
        if (nav)
            nav->setUserGesture(false);
    });
}

} // namespace quorvel::shell
