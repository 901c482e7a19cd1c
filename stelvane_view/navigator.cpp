#include "stelvane_view/navigator.h"

#include "stelvane_view/effects.h"
#include "stelvane_view/element.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/frame_scope.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace stelvane::view {

Transition Transition::page(qint64 inMs, qint64 outMs) {
    return {From::right, inMs, outMs, QEasingCurve::OutCubic, QEasingCurve::InCubic, true};
}

Transition Transition::sheet(qint64 inMs, qint64 outMs) {
    return {From::bottom, inMs, outMs, QEasingCurve::OutCubic, QEasingCurve::OutCubic, false};
}

Transition Transition::instant() { return {From::none, 0, 0, QEasingCurve::Linear, QEasingCurve::Linear, true}; }

Transition Transition::selfAnimated(qint64 inMs, qint64 outMs, bool opaque) {
    return {From::none, inMs, outMs, QEasingCurve::OutCubic, QEasingCurve::OutCubic, opaque};
}

Transition Transition::fade(qint64 inMs, qint64 outMs, double share) {
    Transition t{From::none, inMs, outMs, QEasingCurve::Linear, QEasingCurve::Linear, true};
    t.fadeShare = share;
    return t;
}

Transition Transition::rising(qint64 inMs, qint64 outMs, double share) {
    Transition t{From::none, inMs, outMs, QEasingCurve::OutCubic, QEasingCurve::OutCubic, true};
    t.fadeShare = 1;
    t.rise = share;
    return t;
}

Route *Route::of(const QWidget *w) { return Navigator::routeOf(w); }

Route::Route(QWidget *page, Transition transition, QObject *parent)
    : QObject(parent), _page(page), _transition(std::move(transition)), _motion(0, this) {}

Route::~Route() { finish({}); }

void Route::dragTo(double v) {
    if (_popped)
        return;
    _motion.stop();
    _motion.setCurve(QEasingCurve::Linear);
    _motion.jumpTo(std::clamp(v, 0.0, 1.0));
}

void Route::settleIn() {
    if (_popped)
        return;
    // The page stays where the finger left it (a linear curve) and the run
    // back takes the entrance's share that is left, eased out.
    _motion.setCurve(QEasingCurve::Linear);
    _motion.setDuration(_transition.inMs);
    _motion.animateTo(1, QEasingCurve::OutCubic);
}

void Route::addPopGuard(QObject *owner, PopGuard mayPop) { _guards.push_back({owner, std::move(mayPop)}); }

void Route::removePopGuards(QObject *owner) {
    std::erase_if(_guards, [owner](const Guard &g) { return !g.owner || g.owner == owner; });
}

bool Route::guardsAllow() {
    std::erase_if(_guards, [](const Guard &g) { return !g.owner; });
    const auto guards = _guards;
    bool allow = true;
    for (const Guard &g : guards)
        if (g.owner && !g.mayPop())
            allow = false;
    return allow;
}

void Route::finish(const QVariant &result) {
    if (_popped)
        return;
    _popped = true;
    _result->value = result;
    if (auto waiter = std::exchange(_result->waiter, {}))
        // The pusher resumes on the next turn of the event loop, not inside
        // pop() (nor inside a destructor).
        QMetaObject::invokeMethod(qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    Q_EMIT popped(result);
}

Navigator::Navigator(QWidget *first, QWidget *parent) : QWidget(parent) {
    followInputKind();
    _focusWatch = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget *, QWidget *now) { keepFocusOnTop(now); });
    if (first)
        push(first, Transition::instant());
}

void Navigator::keepFocusOnTop(QWidget *now) {
    // Keys go to the top page only: focus that lands on a page below (Tab
    // running off the end of a sheet) goes back into the top page.
    Route *top = current();
    if (!now || !top || !top->page() || !isAncestorOf(now) || top->page() == now || top->page()->isAncestorOf(now))
        return;
    for (auto &r : _routes)
        if (r && r != top && !r->isPopped() && r->page() && r->page()->isAncestorOf(now)) {
            // Not while a nested navigator on that page owns it.
            if (Navigator::of(now) != this)
                return;
            focusInto(top->page(), Qt::TabFocusReason);
            return;
        }
}

Navigator::~Navigator() {
    // QWidget's destructor still moves focus, after our members are gone.
    disconnect(_focusWatch);
    // Awaiting pushers hear "no result" while the pages still exist.
    for (auto &r : _routes)
        if (r)
            r->finish({});
}

Navigator *Navigator::of(const QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *n = qobject_cast<const Navigator *>(w))
            return const_cast<Navigator *>(n);
    return nullptr;
}

Navigator *Navigator::rootOf(const QWidget *w) {
    Navigator *found = nullptr;
    for (Navigator *n = of(w); n; n = of(n->parentWidget()))
        found = n;
    return found;
}

Route *Navigator::routeOf(const QWidget *w) {
    for (const QWidget *child = w; child; child = child->parentWidget()) {
        auto *nav = qobject_cast<Navigator *>(child->parentWidget());
        if (!nav)
            continue;
        for (auto &r : nav->_routes)
            if (r && r->page() == child)
                return r;
    }
    return nullptr;
}

int Navigator::liveCount() const {
    int n = 0;
    for (auto &r : _routes)
        n += r && !r->isPopped() ? 1 : 0;
    return n;
}

Route *Navigator::current() const {
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it)
        if (*it && !(*it)->isPopped())
            return *it;
    return nullptr;
}

Route *Navigator::push(QWidget *page, Transition transition) {
    auto *route = new Route(page, std::move(transition), this);
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        route->_focusBelow = focus;
    page->setParent(this);
    _routes.emplace_back(route);
    AnimationController &m = route->_motion;
    m.setDuration(route->_transition.inMs);
    m.setCurve(route->_transition.inCurve);
    connect(&m, &AnimationController::valueChanged, this, [this, route] {
        place(route);
        Q_EMIT route->moved(route->progress());
    });
    connect(&m, &AnimationController::finished, this, [this, route] { settle(route); });
    place(route);
    page->show();
    page->raise();
    m.forward();
    updateVisibility();
    // Space or Enter must not press the button the page was opened from.
    // Opened by a press of the pointer, the page's first stop shows no ring.
    const Qt::FocusReason why = focusReasonNow();
    if (liveCount() > 1 && focusInto(page, why) == page) {
        // Nothing to focus yet: a view builds on its first frame, on the
        // frames of the scope above.
        const QPointer<FrameScheduler> *frames = FrameScope::peek(this);
        if (frames && *frames) {
            QPointer<QWidget> p = page;
            (*frames)->afterFrame(page, [p, why] {
                if (p && p->hasFocus())
                    focusInto(p, why);
            });
        }
    }
    Q_EMIT changed();
    return route;
}

QCoro::Task<QVariant> Navigator::pushForResult(QWidget *page, Transition transition) {
    struct Await {
        std::shared_ptr<Route::Result> result;
        bool await_ready() const noexcept { return result->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { result->waiter = h; }
        QVariant await_resume() const { return *result->value; }
    };
    Route *route = push(page, std::move(transition));
    // A named awaiter: g++ 12 destroys some temporaries of a co_await twice.
    Await await{route->_result};
    QVariant result = co_await await;
    co_return result;
}

std::vector<Route *> Navigator::routes() const {
    std::vector<Route *> out;
    for (auto &r : _routes)
        if (r && !r->isPopped())
            out.push_back(r);
    return out;
}

Route *Navigator::pushOverFirst(QWidget *page, Transition transition) {
    std::vector<Route *> between = routes();
    Route *route = push(page, std::move(transition));
    for (size_t i = 1; i < between.size(); ++i)
        drop(between[i]);
    if (between.size() > 1) {
        updateVisibility();
        Q_EMIT changed();
    }
    return route;
}

Route *Navigator::pushReplacing(QWidget *page, Route *replaced, Transition transition) {
    Route *route = push(page, std::move(transition));
    const std::vector<Route *> live = routes();
    if (!replaced || replaced == route || live.empty() || live.front() == replaced ||
        std::find(live.begin(), live.end(), replaced) == live.end())
        return route;
    QPointer<Route> gone = replaced;
    QPointer<Route> in = route;
    const auto dropGone = [this, gone, in] {
        if (!gone || gone->isPopped() || !in || in->isPopped())
            return;
        drop(gone);
        updateVisibility();
        Q_EMIT changed();
    };
    if (route->progress() >= 1)
        dropGone();
    else
        connect(&route->_motion, &AnimationController::finished, this, dropGone, Qt::SingleShotConnection);
    return route;
}

void Navigator::drop(Route *route) {
    if (route->page())
        markRemoved(route->page());
    route->finish({});
    route->_motion.stop();
    settle(route);
}

void Navigator::setUserGesture(bool on) {
    if (on == _gesture)
        return;
    _gesture = on;
    Q_EMIT gestureChanged(on);
}

bool Navigator::maybePop(QVariant result) {
    Route *top = current();
    if (!top || liveCount() < 2 || !top->guardsAllow())
        return false;
    return pop(std::move(result));
}

bool Navigator::pop(QVariant result) {
    Route *top = current();
    if (!top || liveCount() < 2)
        return false;
    if (top->page())
        markRemoved(top->page());
    top->finish(result);
    updateVisibility();
    if (QWidget *focus = top->_focusBelow; focus && stillShown(focus) && focus->isVisible())
        focus->setFocus(focusReasonNow());
    AnimationController &m = top->_motion;
    m.setDuration(top->_transition.outMs);
    // Under a user's gesture the page goes on from where the finger left it.
    m.setCurve(_gesture ? QEasingCurve::Linear : top->_transition.outCurve);
    m.reverse();
    Q_EMIT changed();
    return true;
}

void Navigator::place(Route *route) {
    QWidget *page = route->page();
    if (!page)
        return;
    const double shown = route->_motion.curvedValue();
    QPoint at;
    switch (route->_transition.from) {
    case Transition::From::right: {
        const int dx = int(std::lround((1 - shown) * width()));
        at.setX(layoutDirection() == Qt::RightToLeft ? -dx : dx);
        break;
    }
    case Transition::From::bottom:
        at.setY(int(std::lround((1 - shown) * height())));
        break;
    case Transition::From::none:
        if (route->_transition.rise > 0)
            at.setY(int(std::lround((1 - shown) * route->_transition.rise * height())));
        break;
    }
    page->setGeometry(QRect(at, size()));
    if (route->_transition.fadeShare > 0) {
        const double opacity = std::clamp(route->_motion.value() / route->_transition.fadeShare, 0.0, 1.0);
        auto *pose = qobject_cast<PoseEffect *>(page->graphicsEffect());
        if (opacity >= 1) {
            if (pose)
                page->setGraphicsEffect(nullptr); // at rest the page paints directly
        } else {
            if (!pose) {
                pose = new PoseEffect(page);
                page->setGraphicsEffect(pose);
            }
            pose->setPose({opacity, 1, {}});
        }
    }
}

void Navigator::settle(Route *route) {
    if (route->isPopped()) {
        std::erase_if(_routes, [route](const QPointer<Route> &r) { return !r || r == route; });
        // Gone from the stack, after its exit or dropped without one, the
        // page is no longer shown: what it watches while it stands stops
        // now, not when it is deleted.
        if (route->page()) {
            route->page()->hide();
            route->page()->deleteLater();
        }
        route->deleteLater();
    }
    updateVisibility();
}

void Navigator::updateVisibility() {
    // From the top down: pages are shown until the first opaque page that
    // has fully arrived; pages leaving stay shown while they slide out.
    bool covered = false;
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
        Route *r = *it;
        if (!r || !r->page())
            continue;
        r->page()->setVisible(!covered);
        const bool arrived = !r->isPopped() && !r->_motion.isAnimating();
        if (!r->isPopped() && r->_transition.opaque && arrived)
            covered = true;
    }
}

void Navigator::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    for (auto &r : _routes)
        if (r)
            place(r);
}

} // namespace stelvane::view
