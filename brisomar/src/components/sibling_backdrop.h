#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

namespace stelvane {
class Clock;
}

namespace brisomar {

// What lies under a floating widget, blurred: the widgets stacked below it
// in its parent, rendered with room around it (so the blur does not fade at
// its edges), blurred by sigma and cut to the widget's size. Rendered again
// after the frame, at most every 100 ms, when the widget moves or resizes,
// or a widget below paints over its place. The owner paints image() under
// its own ground (asking soon() while it has none) and is repainted when it
// changes.
class SiblingBackdrop : public QObject {
    Q_OBJECT
public:
    // The clock it waits on, asked at each wait (a screen whose clock is
    // the process's follows a clock changed under it).
    using ClockOf = std::function<stelvane::Clock &()>;
    SiblingBackdrop(QWidget *owner, double sigma, ClockOf clock);
    SiblingBackdrop(QWidget *owner, double sigma, stelvane::Clock &clock);

    // The owner-sized blurred picture; null until first rendered.
    const QImage &image() const { return _image; }
    // What lies under the owner as last rendered, unblurred, with its room.
    const QImage &behind() const { return _behind; }
    // Asks for a new picture (after the frame, and no sooner than 100 ms after the last).
    void soon();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void watch(QWidget *w);

    QPointer<QWidget> _owner;
    double _sigma;
    ClockOf _clock;
    QImage _behind, _image;
    QRect _zone;
    bool _rendering = false;
    bool _posted = false;
    // A page moving under the owner would cost a render and a blur each frame.
    qint64 _lastMs = -1;
    bool _waiting = false;
};

} // namespace brisomar
