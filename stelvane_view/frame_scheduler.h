#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace stelvane {
class Clock;
class Timer;
}

namespace stelvane::view {

class View;

// Frames on posted events. A frame runs, in order: the frame callbacks
// (animations read the frame time), the rebuild of every view marked since
// the last frame (outer views first), then the after-frame callbacks. While
// an animation asks for frames, the next one follows after kFrameMs on the
// process clock, so a FakeClock drives animations in tests. UI thread only.
class FrameScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFrameMs = 16;
    using FrameCallback = std::function<void(qint64 frameMs)>;

    static FrameScheduler &instance();

    // Asks for a frame on the next turn of the event loop (coalesced).
    void requestFrame();
    // A frame is posted (animation frames waiting on the clock not counted).
    bool postedFrame() const { return _posted; }
    // True while a frame runs its callbacks, builds and after-frame calls.
    bool inFrame() const { return _inFrame; }
    // The time of the frame being run (or of the last one), process clock.
    qint64 frameMs() const { return _frameMs; }

    // Runs fn once on the next frame, with its time. With requestsFrame
    // false it waits for a frame that comes for another reason (following an
    // anchor on every drawn frame): while such a callback waits, any paint,
    // move, resize or scroll in the application brings a frame, so a panel
    // anchored to a widget in a scrolled list follows it. Returns an id for
    // cancelFrameCallback.
    int addFrameCallback(QObject *context, FrameCallback fn, bool requestsFrame = true);
    void cancelFrameCallback(int id);
    // Runs fn once after the next frame (requests one), unless context died.
    void afterFrame(QObject *context, std::function<void()> fn);
    // Runs fn once on the next turn of the event loop, outside any frame.
    void defer(QObject *context, std::function<void()> fn);

    // Animation tickers keep frames coming every kFrameMs while held.
    void holdFrames(QObject *holder);
    void releaseFrames(QObject *holder);

    void markNeedsBuild(View *view);

    // Runs a frame now (the event loop normally does).
    void runFrame();
    // Keeps animation frames coming on the clock installed now (called after
    // every frame; pumpFrames calls it for a clock a test just installed).
    void armTimer();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    FrameScheduler();
    void post();
    void buildDirty();
    void watchEvents();

    struct Callback {
        int id;
        QPointer<QObject> context;
        FrameCallback fn;
        bool requestsFrame = true;
    };
    struct Call {
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    bool _posted = false;
    bool _inFrame = false;
    qint64 _frameMs = 0;
    int _nextId = 1;
    std::vector<Callback> _callbacks;
    std::vector<Call> _after;
    std::vector<Call> _deferred;
    bool _deferPosted = false;
    std::vector<QPointer<View>> _dirty;
    std::vector<QPointer<QObject>> _holders;
    bool _again = false;
    bool _watching = false; // the application's events bring frames
    Timer *_frameTimer = nullptr;
    Clock *_timerClock = nullptr;
};

// Processes posted events until no frame is pending (at most maxFrames
// frames). Tests use this instead of waiting; animations still need the
// clock to move (FakeClock::advance).
void pumpFrames(int maxFrames = 50);

} // namespace stelvane::view
