#pragma once

// The narrow level meter beside each track of a recording (timeline track
// headers and mixer strips): peak and RMS bars on a −54..0 dB scale with
// falling bars, a peak-hold line and a clip mark; and the pulsing dot of a
// live recording.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

class QAbstractButton;

namespace stelvane {
class Timer;
}

namespace quorvel::recordings {

// A linear amplitude on the meter's 0..1 scale (0 dB at the top).
double onMeterScale(double amplitude);

struct MeterZones {
    static constexpr double amberAt = 42.0 / 54.0; // −12 dB
    static constexpr double redAt = 51.0 / 54.0;   // −3 dB
};

// The bars' motion, on an animation clock in seconds that starts at zero
// whenever the animation starts.
struct MeterMotion {
    double peakTarget = 0, rmsTarget = 0;
    double peakShown = 0, rmsShown = 0;
    double hold = 0, holdSince = 0;
    double lastTick = 0;

    // New levels; true when the animation must start (it was not running).
    bool heard(double peak, double rms, bool running);
    // Shown at once, without motion (the first reading).
    void settle();
    // One frame; true while something still moves.
    bool tick(double now);
    bool settled() const { return peakShown == peakTarget && rmsShown == rmsTarget && !(hold > peakShown); }
};

struct LevelMeterSettings {
    std::function<std::pair<double, double>()> read; // (peak, rms), linear
    QObject *listenable = nullptr;                   // its changed() means new levels
    std::function<bool()> clipped = {};
    std::function<void()> onClear = {};
    double width = 10;
    bool showScale = false;
};

class LevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit LevelMeter(LevelMeterSettings settings, QWidget *parent = nullptr);
    const MeterMotion &motion() const { return _m; }
    bool animating() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void showEvent(QShowEvent *) override;

private Q_SLOTS:
    void onHeard();

private:
    void heard();
    void frame();
    void showClip(); // the lit clip mark as a button, or none

    LevelMeterSettings _s;
    QAbstractButton *_clipMark;
    MeterMotion _m;
    bool _first = true;
    bool _clippedDrawn = false; // the clip mark as last painted
    stelvane::Timer *_frames;
    qint64 _runStart = 0;
};

// The 10 × 10 red dot, its opacity swinging 0.45..1 over 1100 ms each way.
class RecDot : public QWidget {
    Q_OBJECT
public:
    explicit RecDot(QWidget *parent = nullptr);
    double opacity() const;
    QSize sizeHint() const override { return QSize(10, 10); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    stelvane::Timer *_frames;
    qint64 _start;
};

} // namespace quorvel::recordings
