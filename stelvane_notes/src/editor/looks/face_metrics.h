#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include <optional>

class QPainter;

namespace stelvane::notes::looks {

// The text style the editor's words are set in.
struct WordsStyle {
    QString family;
    QStringList fallbacks;
    std::optional<double> fontSize; // logical pixels
    int weight = 400;
    bool italic = false;
    QColor color;
    bool underline = false;
    bool operator==(const WordsStyle &) const = default;

    // The font at the given size (the style's own when given).
    QFont font(double size) const;
};

// A face's ascent and descent per unit of font size.
struct FaceMetrics {
    double ascent = 0;
    double descent = 0;

    // Measured once per family, fallbacks, weight and slant; forgotten when
    // the system's fonts change.
    static FaceMetrics of(const WordsStyle &style);
    // How many faces are remembered (for tests).
    static int known();
};

// Lengths that feed layout are snapped to 1/64 px; painted edges to device pixels.
double layoutUnit(double x);
double layoutUnitFloor(double x);
double layoutUnitCeil(double x);
// The device pixel ratio of the first window, 1 when there is none.
double paintPixelRatio();
// The device pixels per logical pixel where a canvas paints (a 2x picture
// of a window at ratio 1 paints at 2), 1 when it has no scale.
double paintPixelRatio(const QPainter &canvas);
// A length on the device pixel grid of a ratio, or of the canvas being painted.
double snapToDevicePixel(double x, double ratio);
double snapToDevicePixel(const QPainter &canvas, double x);
// floor(x + 0.5): halves go up.
double inkBaseline(double x);

} // namespace stelvane::notes::looks
