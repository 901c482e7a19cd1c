/*
 * Draws a relay's up and down traffic as two lines over a grid, with a caption naming the highest
 * rate. The free functions in traffic_chart do the arithmetic and the painting from plain values,
 * while the widgets keep the state and decide when to repaint. A new series comes in through
 * setSeries and a new look through applyTokens; both ask the inner canvas to paint again only when
 * something it draws has changed. The canvas reads the chart's series at paint time, so only the
 * colours and the direction are handed to it.
 */
#include "quorvel_screens/relay_host/traffic_chart.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/relay_host/hosting_words.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel::relay_host {

namespace traffic_chart {

namespace {
// The highest single value of either direction, so both lines share one scale. An empty series
// gives 0.
qint64 peakOf(const TrafficSeries &points) {
    qint64 top = 0;
    for (const auto &[up, down] : points)
        top = std::max({top, up, down});
    return top;
}
} // namespace

QString peakText(const TrafficSeries &points, int stepSeconds) {
    const qint64 peak = peakOf(points);
    if (peak <= 0)
        return brisomar::words::t(QStringLiteral("Quiet"));
    const qint64 step = std::max(stepSeconds, 1);
    // Rounded up, so a small peak never reads as zero: 100 in a step of 60 seconds gives (100 +
    // 59) / 60 = 2 a second.
    const qint64 perSecond = (peak + step - 1) / step;
    return brisomar::words::t(QStringLiteral("Top {rate}")).replace(QStringLiteral("{rate}"), hosting_words::rateWords(perSecond));
}

std::vector<QPointF> linePoints(const TrafficSeries &points, int slotCount, QSizeF size, bool rightToLeft, bool up) {
    std::vector<QPointF> out;
    if (points.empty())
        return out;
    const double W = size.width(), H = size.height();
    // At least 1, so a silent series can be divided by it and lies flat along the bottom.
    const double top = double(std::max<qint64>(peakOf(points), 1));
    const double n = std::max(slotCount, 2);
    const double L = double(points.size());
    out.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const double v = double(up ? points[i].first : points[i].second);
        // Samples fill the slots from the newest end. With 60 slots and 10 samples the first lands
        // at (60 + 0 - 10) / 59, about 0.85 of the width, and the last at 59 / 59 = 1. With more
        // samples than slots the oldest get a negative fraction and fall outside the canvas.
        const double f = (n + double(i) - L) / (n - 1);
        const double x = (rightToLeft ? 1 - f : f) * W;
        // One pixel stays free at either end: the peak sits at y = 1 and zero at H - 1, which
        // leaves room for the stroke's width.
        out.emplace_back(x, H - (v / top) * (H - 2) - 1);
    }
    return out;
}

void paint(QPainter &p, QSizeF size, const TrafficSeries &points, int slotCount, const Paint &look) {
    const double W = size.width(), H = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.rule, 1));
    for (int i = 0; i < 4; ++i) {
        // The half pixel centres a one-pixel line on a pixel row. At a height of 61 the rules fall
        // on 0.5, 20.5, 40.5 and 60.5.
        const double y = (H - 1) * i / 3 + 0.5;
        p.drawLine(QPointF(0, y), QPointF(W, y));
    }
    // The helper below takes the first point unchecked, so an empty series has to leave here, with
    // the grid alone.
    if (points.empty()) {
        p.restore();
        return;
    }
    const auto line = [](const std::vector<QPointF> &at) {
        QPainterPath path(at.front());
        for (size_t i = 1; i < at.size(); ++i)
            path.lineTo(at[i]);
        return path;
    };
    const std::vector<QPointF> ups = linePoints(points, slotCount, size, look.rightToLeft, true);
    const QPainterPath upLine = line(ups);
    QPainterPath area = upLine;
    // The wash is the up line closed along the bottom edge, from under the newest sample back to
    // under the oldest.
    area.lineTo(ups.back().x(), H);
    area.lineTo(ups.front().x(), H);
    area.closeSubpath();
    QColor wash = look.up;
    wash.setAlphaF(0.12);
    p.fillPath(area, wash);
    QPen upPen(look.up, 1.75);
    upPen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(upLine, upPen);
    QPen downPen(look.down, 1.5);
    downPen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(line(linePoints(points, slotCount, size, look.rightToLeft, false)), downPen);
    p.restore();
}

} // namespace traffic_chart

class TrafficChart::Canvas : public QWidget {
public:
    explicit Canvas(TrafficChart *chart) : QWidget(chart), _chart(chart) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    traffic_chart::Paint look;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        traffic_chart::paint(p, size(), _chart->_points, _chart->_slots, look);
    }

private:
    // The chart is the canvas's parent and deletes it, so a plain pointer is enough.
    TrafficChart *_chart;
};

TrafficChart::TrafficChart(TrafficSeries points, int stepSeconds, int slotCount, QWidget *parent)
    : Restyled(parent), _points(std::move(points)), _step(stepSeconds), _slots(slotCount) {
    setObjectName(QStringLiteral("host-chart"));
    setAccessibleName(brisomar::words::t(QStringLiteral("Traffic over time")));
    _canvas = new Canvas(this);
    _peak = new QLabel(this);
    _peak->setObjectName(QStringLiteral("host-chart-peak"));
    _now = new QLabel(brisomar::words::t(QStringLiteral("now")), this);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(_canvas, 1);
    auto *foot = new QHBoxLayout;
    foot->setContentsMargins(0, 0, 0, 0);
    foot->addWidget(_peak);
    foot->addStretch(1);
    foot->addWidget(_now);
    col->addLayout(foot);
    _peak->setText(peak());
}

QWidget *TrafficChart::canvas() const { return _canvas; }

QString TrafficChart::peak() const { return traffic_chart::peakText(_points, _step); }

void TrafficChart::setSeries(TrafficSeries points, int stepSeconds, int slotCount) {
    // Compared before the move below empties the argument. The step is left out because only the
    // caption depends on it, and that is rewritten each time.
    const bool same = points == _points && slotCount == _slots;
    _points = std::move(points);
    _step = stepSeconds;
    _slots = slotCount;
    _peak->setText(peak());
    if (!same) {
        ++_repaints;
        _canvas->update();
    }
}

void TrafficChart::applyTokens(const brisomar::Tokens &t) {
    const traffic_chart::Paint look{t.color(QStringLiteral("app-ink")), t.color(QStringLiteral("app-ink-3")),
                                    t.color(QStringLiteral("app-rule")), layoutDirection() == Qt::RightToLeft};
    if (!(look == _canvas->look)) {
        _canvas->look = look;
        ++_repaints;
        _canvas->update();
    }
    const QColor ink3 = t.color(QStringLiteral("app-ink-3"));
    for (QLabel *l : {_peak, _now})
        kit::inkLabel(l, kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), ink3), ink3);
    layout()->setSpacing(int(std::round(t.space(1))));
}

TrafficLegend::TrafficLegend(const QString &colorToken, const QString &label, QWidget *parent)
    : Restyled(parent), _token(colorToken) {
    _label = new QLabel(brisomar::words::t(label), this);
    auto *row = new QHBoxLayout(this);
    // Room for the 14-pixel bar that paintEvent draws; applyTokens adds a gap to it.
    row->setContentsMargins(14, 0, 0, 0);
    row->addWidget(_label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TrafficLegend::applyTokens(const brisomar::Tokens &t) {
    const QColor ink2 = t.color(QStringLiteral("app-ink-2"));
    kit::inkLabel(_label, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), ink2), ink2);
    const int gap = int(std::round(t.space(1)));
    // Margins name left and right, not start and end, so the bar's room changes sides here,
    // matching the x chosen in paintEvent.
    if (layoutDirection() == Qt::RightToLeft)
        layout()->setContentsMargins(0, 0, 14 + gap, 0);
    else
        layout()->setContentsMargins(14 + gap, 0, 0, 0);
    update();
}

void TrafficLegend::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    if (!t)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t->color(_token));
    const double x = layoutDirection() == Qt::RightToLeft ? width() - 14 : 0;
    p.drawRoundedRect(QRectF(x, (height() - 2.5) / 2, 14, 2.5), 2, 2);
}

} // namespace quorvel::relay_host
