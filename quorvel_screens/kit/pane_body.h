#pragma once

#include <QEasingCurve>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace stelvane::view {
class AnimationController;
}

namespace quorvel::kit {

// A settings pane's column of parts, built two at first and two more after
// each frame (all at once when the pane was opened for a search hit), so the
// first frame of a long pane stays short. Parts are made on demand.
class PaneBody : public QWidget {
    Q_OBJECT
public:
    using Maker = std::function<QWidget *(int index)>;
    PaneBody(int count, Maker make, QWidget *parent = nullptr);
    int built() const { return _built; }

protected:
    bool event(QEvent *e) override;

private:
    void grow(int to);
    void askForMore();
    int _count;
    Maker _make;
    int _built = -1;
    bool _pending = false;
    QVBoxLayout *_column;
};

// A pane part's entrance: waits 40 ms per slot, then rises 8 px and fades in
// over 360 ms; at once under reduced motion.
class SettingsRise : public QWidget {
    Q_OBJECT
public:
    SettingsRise(int index, QWidget *child, QWidget *parent = nullptr);
    // The part's opacity (and (1 - v) × 8 px of offset) at elapsed ms.
    static double valueAt(int index, double elapsedMs, const QEasingCurve &easeOut);
    double value() const;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void apply();
    int _index;
    QWidget *_child;
    stelvane::view::AnimationController *_run = nullptr;
    QEasingCurve _curve{QEasingCurve::OutCubic};
};

} // namespace quorvel::kit
