#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel::kit {

// What the mouse on the app's own window strip asks of the window.
class WindowGesture {
public:
    enum class Ask { none, drag, zoom, menu };

    // onControl: the position lies on a clickable control of the bar.
    Ask press(Qt::MouseButtons buttons, QPointF pos, bool onControl);
    Ask move(QPointF pos);
    Ask release(qint64 timeMs, QPointF pos, bool onControl);
    void cancel() { _down.reset(); }
    bool dragging() const { return _dragging; }

private:
    std::optional<QPointF> _down;
    bool _dragging = false;
    std::optional<std::pair<qint64, QPointF>> _lastRelease;
};

// The desktop host's window channel: move with the mouse, toggle maximised,
// open the system menu. Failures are ignored.
namespace window_channel {
void drag(QWidget *window);
void zoom(QWidget *window);
void menu(QWidget *window);
} // namespace window_channel

// Wraps a top bar: dragging it moves the window, a double click zooms it, a
// right click opens the window menu; buttons in the bar keep their clicks.
class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget *bar, QWidget *parent = nullptr);
    QWidget *bar() const { return _bar; }
    // Seen by tests and by hosts without a window manager.
    std::function<void(WindowGesture::Ask)> onAsk;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

private:
    void follow();
    bool onControl(QPointF pos) const;
    void act(WindowGesture::Ask ask);
    QWidget *_bar;
    WindowGesture _gesture;
    // The last pointer event taken, so that one passed on to a parent is not
    // taken again.
    struct Seen {
        QEvent::Type type;
        quint64 timestamp;
        QPointF global;
        Qt::MouseButton button;
        bool operator==(const Seen &) const = default;
    };
    std::optional<Seen> _seen;
};

} // namespace quorvel::kit
