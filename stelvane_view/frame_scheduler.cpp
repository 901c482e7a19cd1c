/*
 * Turns requests into frames through two kinds of posted event and a single-shot timer. Requests
 * end in post(), which keeps at most one frame event queued; event() then calls runFrame, as does
 * the timer that armTimer starts while something holds frames. runFrame moves the callback lists
 * out of their members before walking them, so what a call adds lands in a fresh list. Deferred
 * calls have their own event and list and stay out of the frame.
 */
#include "stelvane_view/frame_scheduler.h"

#include "stelvane_base/clock.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_view/view.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace stelvane::view {
namespace {

const QEvent::Type kFrameEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kDeferEvent = QEvent::Type(QEvent::registerEventType());

// A widget without a parent has depth 1 and its child 2, so sorting by depth puts parents before
// what they contain.
int depthOf(const QWidget *w) {
    int depth = 0;
    for (; w; w = w->parentWidget())
        ++depth;
    return depth;
}

} // namespace

FrameScheduler &FrameScheduler::instance() {
    // Created on first use and never deleted, so no destructor runs for it at exit.
    static FrameScheduler *scheduler = new FrameScheduler;
    return *scheduler;
}

FrameScheduler::FrameScheduler() = default;

void FrameScheduler::post() {
    if (_posted)
        return;
    _posted = true;
    QCoreApplication::postEvent(this, new QEvent(kFrameEvent));
}

void FrameScheduler::requestFrame() {
    if (_inFrame) {
        // Asked from inside a frame: the work goes into the next one.
        _again = true;
        return;
    }
    post();
}

int FrameScheduler::addFrameCallback(QObject *context, FrameCallback fn, bool requestsFrame) {
    const int id = _nextId++;
    _callbacks.push_back({id, context, std::move(fn), requestsFrame});
    if (requestsFrame)
        requestFrame();
    else
        watchEvents();
    return id;
}

void FrameScheduler::cancelFrameCallback(int id) {
    std::erase_if(_callbacks, [id](const Callback &c) { return c.id == id; });
    watchEvents();
}

// The filter sees every event of the application, so it stays installed only while a callback that
// asks for no frame waits with a living context. Without an application object _watching keeps its
// value, and a later call tries again.
void FrameScheduler::watchEvents() {
    const bool waiting = std::any_of(_callbacks.begin(), _callbacks.end(),
                                     [](const Callback &c) { return !c.requestsFrame && c.context; });
    if (waiting == _watching || !qApp)
        return;
    _watching = waiting;
    if (waiting)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool FrameScheduler::eventFilter(QObject *watched, QEvent *e) {
    switch (e->type()) {
    case QEvent::Paint:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Wheel:
    case QEvent::Scroll:
        // Events during a frame are left out, or the frame's own moves and resizes would bring
        // another one.
        if (!_inFrame && watched->isWidgetType())
            post();
        break;
    default:
        break;
    }
    return false;
}

void FrameScheduler::afterFrame(QObject *context, std::function<void()> fn) {
    _after.push_back({context, std::move(fn)});
    requestFrame();
}

void FrameScheduler::defer(QObject *context, std::function<void()> fn) {
    _deferred.push_back({context, std::move(fn)});
    if (!_deferPosted) {
        _deferPosted = true;
        QCoreApplication::postEvent(this, new QEvent(kDeferEvent));
    }
}

void FrameScheduler::holdFrames(QObject *holder) {
    if (std::find(_holders.begin(), _holders.end(), holder) == _holders.end())
        _holders.push_back(holder);
    armTimer();
}

void FrameScheduler::releaseFrames(QObject *holder) {
    std::erase_if(_holders, [holder](const QPointer<QObject> &h) { return !h || h == holder; });
}

void FrameScheduler::armTimer() {
    std::erase_if(_holders, [](const QPointer<QObject> &h) { return !h; });
    if (_holders.empty())
        return;
    Clock *clock = &Clock::instance();
    auto make = [this, clock] {
        delete _frameTimer;
        _frameTimer = clock->createTimer(this);
        _frameTimer->setSingleShot(true);
        connect(_frameTimer, &Timer::timeout, this, [this] { runFrame(); });
        _timerClock = clock;
    };
    if (!_frameTimer || _timerClock != clock)
        make();
    // A running timer is left alone; starting it again on each call would keep pushing the frame
    // back.
    if (_frameTimer->isActive())
        return;
    _frameTimer->start(kFrameMs);
    // A timer of a clock that has gone (a test's fake clock) never runs.
    if (!_frameTimer->isActive()) {
        make();
        _frameTimer->start(kFrameMs);
    }
}

void FrameScheduler::markNeedsBuild(View *view) {
    if (std::find(_dirty.begin(), _dirty.end(), view) == _dirty.end())
        _dirty.push_back(view);
    requestFrame();
}

bool FrameScheduler::event(QEvent *e) {
    if (e->type() == kFrameEvent) {
        _posted = false;
        runFrame();
        return true;
    }
    if (e->type() == kDeferEvent) {
        // The flag and the list are reset before the calls run, so a call that defers again gets a
        // new event instead of joining this loop.
        _deferPosted = false;
        auto calls = std::move(_deferred);
        _deferred.clear();
        for (auto &call : calls)
            if (call.context)
                call.fn();
        return true;
    }
    return QObject::event(e);
}

void FrameScheduler::buildDirty() {
    // Outer views first; a view marked by an outer build joins this frame,
    // one marked again after it built waits for the next frame.
    std::vector<QPointer<View>> built, later;
    while (!_dirty.empty()) {
        auto dirty = std::move(_dirty);
        _dirty.clear();
        std::erase_if(dirty, [](const QPointer<View> &v) { return !v; });
        std::stable_sort(dirty.begin(), dirty.end(),
                         [](const QPointer<View> &a, const QPointer<View> &b) { return depthOf(a) < depthOf(b); });
        for (auto &v : dirty) {
            // An outer rebuild earlier in this pass may have deleted the view or already built it.
            if (!v || !v->needsBuild())
                continue;
            // One build per view and frame ends the loop even when a view marks itself while
            // building. If A marks its child B and itself, the next pass builds B and puts A in
            // later.
            if (std::find(built.begin(), built.end(), v) != built.end()) {
                later.push_back(v);
                continue;
            }
            built.push_back(v);
            v->rebuildNow();
        }
    }
    _dirty = std::move(later);
}

void FrameScheduler::runFrame() {
    // A callback that runs a nested event loop can lead back here; the frame under way must finish
    // first.
    if (_inFrame)
        return;
    _inFrame = true;
    _again = false;
    // Read once, so all callbacks of a frame work with the same time.
    _frameMs = Clock::instance().monotonicMs();

    auto callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (auto &c : callbacks)
        if (c.context)
            c.fn(_frameMs);

    buildDirty();

    auto after = std::move(_after);
    _after.clear();
    for (auto &call : after)
        if (call.context)
            call.fn();

    _inFrame = false;
    // The callbacks were taken out above, so whether one still waits has to be worked out again.
    watchEvents();
    if (_again || !_dirty.empty() || !_after.empty())
        post();
    // The timer fires once per start, so each frame starts the wait for the next while holders
    // remain.
    armTimer();
}

void pumpFrames(int maxFrames) {
    auto &scheduler = FrameScheduler::instance();
    scheduler.armTimer();
    for (int i = 0; i < maxFrames; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (!scheduler.postedFrame())
            return;
    }
    devLog(u"view", QStringLiteral("frames still pending after %1 rounds").arg(maxFrames));
}

} // namespace stelvane::view
