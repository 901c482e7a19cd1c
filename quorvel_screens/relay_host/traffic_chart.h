#pragma once

// A relay's traffic over the last minute, hour or day: "Up" and "Down" as two
// lines over a light grid, with the span's highest rate written under it.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/relay_host/relay_stats.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <vector>

class QLabel;
class QPainter;

namespace quorvel::relay_host {

using TrafficSeries = std::vector<RelayStats::Pair>;

namespace traffic_chart {
// "Quiet" for a silent span, else "Top {rate}" of the highest per-second rate.
QString peakText(const TrafficSeries &points, int stepSeconds);
// Where each sample sits on a canvas of the size: the newest on the end edge.
std::vector<QPointF> linePoints(const TrafficSeries &points, int slotCount, QSizeF size, bool rightToLeft, bool up);
struct Paint {
    QColor up, down, rule;
    bool rightToLeft = false;
    bool operator==(const Paint &) const = default;
};
void paint(QPainter &p, QSizeF size, const TrafficSeries &points, int slotCount, const Paint &look);
} // namespace traffic_chart

class TrafficChart : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    TrafficChart(TrafficSeries points, int stepSeconds, int slotCount, QWidget *parent = nullptr);
    // A new series; the canvas is painted again only when something it draws
    // changed.
    void setSeries(TrafficSeries points, int stepSeconds, int slotCount);
    QString peak() const;
    // How many times the canvas was asked to paint again.
    int repaints() const { return _repaints; }
    QWidget *canvas() const;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    class Canvas;
    Canvas *_canvas;
    QLabel *_peak, *_now;
    TrafficSeries _points;
    int _step, _slots;
    int _repaints = 0;
};

// A legend entry: a short bar in a colour token and a label.
class TrafficLegend : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    TrafficLegend(const QString &colorToken, const QString &label, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    QString _token;
    QLabel *_label;
};

} // namespace quorvel::relay_host
