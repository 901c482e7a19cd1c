#pragma once

#include "stelvane_view/animation.h"

#include <QCoro/QCoroTask>
#include <QEasingCurve>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stelvane::view {

// How a page comes in and goes out. From the right means from the end:
// from the left in right-to-left. A page whose transition comes from none
// but lasts (selfAnimated) is not moved: it reads its route's animation
// (Route::progress, Route::moved) and moves its own parts, as a sheet
// that slides its panel while it fades its backdrop.
struct Transition {
    enum class From { none, right, bottom };
    From from = From::right;
    qint64 inMs = 260;
    qint64 outMs = 220;
    QEasingCurve inCurve{QEasingCurve::OutCubic};
    QEasingCurve outCurve{QEasingCurve::InCubic};
    bool opaque = true; // false: the page below stays visible (sheets)
    // Above 0: the page is not moved but fades in over that share of its
    // entrance (and out over the same share of its exit).
    double fadeShare = 0;
    // Above 0, for a page from none: it comes up from that share of its
    // height below its place as it comes in (and goes down as it goes).
    double rise = 0;

    // A page sliding in from one full width to the right.
    static Transition page(qint64 inMs = 260, qint64 outMs = 220);
    // A see-through sheet sliding up from one full height below.
    static Transition sheet(qint64 inMs = 220, qint64 outMs = 180);
    static Transition instant();
    static Transition selfAnimated(qint64 inMs = 220, qint64 outMs = 180, bool opaque = false);
    // A page that fades in where it stands over the first share of inMs.
    static Transition fade(qint64 inMs, qint64 outMs, double share);
    // A page that fades in all the way while it rises by a share of its height.
    static Transition rising(qint64 inMs, qint64 outMs, double share);
};

// One page on a navigator. popped() comes once, with the result, when the
// page is popped (or when the navigator goes away, with no result).
class Route : public QObject {
    Q_OBJECT
public:
    ~Route() override;

    QWidget *page() const { return _page; }
    const Transition &transition() const { return _transition; }
    bool isPopped() const { return _popped; }
    // How far the page is in: 0 out, 1 fully in, through the transition's
    // curve; it runs back to 0 after a pop.
    double progress() const { return _motion.curvedValue(); }
    double linearProgress() const { return _motion.value(); }
    bool isAnimating() const { return _motion.isAnimating(); }
    // The route of the page holding w (Navigator::routeOf).
    static Route *of(const QWidget *w);

    // Moves the page by hand (a swipe): the value goes to v (0..1), linearly,
    // with any running motion stopped.
    void dragTo(double v);
    // Runs back to fully in, eased out, over the share of the entrance that
    // is left; then finished.
    void settleIn();

    // A guard asked before a pop that may be refused (a back request):
    // returning false refuses it (and may act on the refusal, e.g. close a
    // panel). Guards end with their owner.
    using PopGuard = std::function<bool()>;
    void addPopGuard(QObject *owner, PopGuard mayPop);
    void removePopGuards(QObject *owner);

Q_SIGNALS:
    void popped(QVariant result);
    // Every frame of the page's entrance and exit, with progress().
    void moved(double progress);

private:
    friend class Navigator;
    Route(QWidget *page, Transition transition, QObject *parent);
    bool guardsAllow();
    void finish(const QVariant &result);

    QPointer<QWidget> _page;
    QPointer<QWidget> _focusBelow; // focus on the page below when pushed
    Transition _transition;
    AnimationController _motion;
    bool _popped = false;
    // What an awaiting pusher gets; outlives the route.
    struct Result {
        std::optional<QVariant> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<Result> _result = std::make_shared<Result>();
    struct Guard {
        QPointer<QObject> owner;
        PopGuard mayPop;
    };
    std::vector<Guard> _guards;
};

// A stack of pages, the top one shown (with those below it up to the first
// opaque one). Pages pushed stay alive, keeping their state, while covered.
// A pushed page takes the focus (its first Tab stop, else itself), focus
// cannot go to a page below the top one, and a pop gives focus back to the
// widget that had it when the page was pushed.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget *first = nullptr, QWidget *parent = nullptr);
    ~Navigator() override;

    // The nearest navigator at or above w, or the outermost one.
    static Navigator *of(const QWidget *w);
    static Navigator *rootOf(const QWidget *w);
    // The route whose page holds w.
    static Route *routeOf(const QWidget *w);

    Route *push(QWidget *page, Transition transition = Transition::page());
    // Pushes and completes with the popped page's result (empty when the
    // navigator went away). Await it with a QPointer on anything you touch
    // after, and check stillShown() for the pushing page.
    QCoro::Task<QVariant> pushForResult(QWidget *page, Transition transition = Transition::page());

    bool canPop() const { return liveCount() > 1; }
    // A pop that the top route's guards may refuse; false when refused or
    // when only the first page is left.
    bool maybePop(QVariant result = {});
    // Pops the top page whatever its guards say (never the first page).
    bool pop(QVariant result = {});

    Route *current() const;
    int depth() const { return liveCount(); }
    // The live routes, bottom to top.
    std::vector<Route *> routes() const;
    // Pushes page and pops every route between the first and it at once,
    // without their exits: their pages are hidden there and then.
    Route *pushOverFirst(QWidget *page, Transition transition = Transition::page());
    // Pushes page in place of replaced: once page is in, replaced leaves
    // the stack without an exit, so going back from page goes to what
    // stood below replaced. The first page is never replaced.
    Route *pushReplacing(QWidget *page, Route *replaced, Transition transition = Transition::page());

    // A user's gesture moves the top page: while on, transitions follow it
    // without their curves (Route::dragTo).
    bool userGesture() const { return _gesture; }
    void setUserGesture(bool on);

Q_SIGNALS:
    void changed();
    void gestureChanged(bool on);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    int liveCount() const;
    void place(Route *route);
    void updateVisibility();
    void settle(Route *route);
    void keepFocusOnTop(QWidget *now);
    void drop(Route *route);
    QMetaObject::Connection _focusWatch;
    bool _gesture = false;
    std::vector<QPointer<Route>> _routes; // bottom to top, popped ones leave after their exit
};

} // namespace stelvane::view
