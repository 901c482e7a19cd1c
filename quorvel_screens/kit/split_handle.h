#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace brisomar {
class ColorTween;
class Tokens;
} // namespace brisomar

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::kit {

// The thin grip between two panes that the user drags to resize them; the
// screen that places it owns the sizes and their limits.
class SplitHandle : public QWidget {
    Q_OBJECT
public:
    // vertical: between panes stacked top and bottom, dragged up and down.
    SplitHandle(bool vertical, const QString &label, QWidget *parent = nullptr);

    std::function<void(double travel)> onDrag;
    std::function<void()> onEnd;
    std::function<void()> onReset;

    // The strip a caller reserves: 22 on touch platforms, 9 on the desktop.
    static double widthOf(const QWidget *context);
    bool hovered() const { return _hovered; }
    bool dragging() const { return _dragging; }
    // How much of the grip shows (0 hidden, 1 shown), animated.
    double shown() const;
    // The hint's English words; the handle shows them through the word table.
    static QString hintOf(bool vertical);
    // The grip's colour as last painted (it eases to each new one).
    QColor ink() const;
    static constexpr int kTurnMs = 120;

    // The gesture by positions along the axis in window coordinates.
    void pointerDown(double pos);
    void dragUpdate(double pos, double delta);
    void dragEnd();
    void dragCancel();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    bool event(QEvent *e) override;

private:
    double along(const QPointF &windowPos) const;
    void restyle();
    bool still() const;
    bool touch() const;
    QColor wantedInk(const brisomar::Tokens &t) const;
    bool _vertical;
    bool _hovered = false;
    bool _dragging = false;
    bool _started = false;
    std::optional<double> _last;
    std::optional<double> _down;
    stelvane::view::AnimationController *_show;
    brisomar::ColorTween *_ink;
};

} // namespace quorvel::kit
