#pragma once

// Swiping a pushed page back with a finger or a pen: a horizontal drag over
// the whole page is handed to the page's route, which moves the page and
// decides at the end whether it stays. A mouse or trackpad never starts
// one; the controls under the finger still get their taps and presses,
// and a control that takes the touch itself keeps it.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel::shell {

// The route's side of the gesture.
struct SwipeBackCalls {
    std::function<bool()> popGestureEnabled; // may the route be sent back by a gesture now
    std::function<void()> start;
    std::function<void(double step, double width)> move;
    std::function<void(double velocity)> end; // logical px a second, 0 when not known
};

class SwipeBackGesture : public QObject {
    Q_OBJECT
public:
    // Watches page; lives as long as it.
    SwipeBackGesture(QWidget *page, SwipeBackCalls calls);
    bool dragging() const { return _dragging; }

    // How far a pointer travels before its drag counts as horizontal.
    static constexpr double kSlop = 10;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void down(double x, double y, quint64 ms);
    void moved(double x, double y, quint64 ms);
    void up(quint64 ms, bool cancelled);
    // The page takes the touch to follow it, so the control under the finger
    // gets it as a mouse would, until the drag turns out to be a swipe.
    void press(QPointF at);
    void pass(QEvent::Type type, QPointF at);

    QPointer<QWidget> _page;
    SwipeBackCalls _calls;
    bool _down = false;
    bool _decided = false;
    bool _dragging = false;
    double _startX = 0, _startY = 0, _lastX = 0;
    // The last two samples, for the speed at the release.
    double _prevX = 0;
    quint64 _prevMs = 0, _lastMs = 0;
    QPointer<QWidget> _under; // the control the touch went down on
};

} // namespace quorvel::shell
