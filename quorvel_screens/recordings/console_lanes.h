#pragma once

// The lanes of the recording timeline: the ruler, one lane per track with
// its waveform from the level steps, the markers and the playhead. Only
// what lies in the window is drawn; narrow steps are reduced to one bar per
// pixel column holding the peak of the steps under it.

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QPainter;

namespace quorvel::recordings::console {

struct LaneEntry {
    QColor colour;
    std::shared_ptr<const std::vector<double>> levels; // tenths of a second, 0..1; none: no lane drawn
    QString name;
    bool out = false; // silent in the mix; never for the mixed track
};

struct LanesPicture {
    std::vector<LaneEntry> lanes; // the mixed track first
    std::vector<double> markers;  // seconds
    double start = 0;             // seconds at the left edge
    double pxPerSec = 24;
    double playhead = 0; // seconds
    double ruler = 25.6; // R
    double lane = 40;    // H
    QFont labelFont, nameFont;
    double x(double seconds) const { return (seconds - start) * pxPerSec; }
};

void paintLanes(QPainter &p, QSizeF size, const LanesPicture &picture);

// The lanes as a widget: a horizontal drag reports its pixels, a tap (when
// taps are taken) its x.
class RecordingLanes : public QWidget {
    Q_OBJECT
public:
    explicit RecordingLanes(QWidget *parent = nullptr);
    void setPicture(LanesPicture picture);
    const LanesPicture &picture() const { return _picture; }
    std::function<void(double dx)> onDrag;
    std::function<void(double x)> onTap;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    LanesPicture _picture;
    std::optional<double> _pressX, _lastX;
    bool _dragging = false;
};

} // namespace quorvel::recordings::console
