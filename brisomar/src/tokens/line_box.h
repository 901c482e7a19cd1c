#pragma once

#include "brisomar/src/tokens/text_style.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace brisomar {

// Per-unit ascent and descent of a face.
struct FaceMetrics {
    double ascent = 0;
    double descent = 0;
};

// A line box: ascent and height in logical pixels.
struct LineBox {
    double ascent = 0;
    double height = 0;
    bool operator==(const LineBox &) const = default;
};

// The face's ascent and descent per unit of font size, measured once per
// face (key: family|fallbacks|weight) and kept until the fonts change.
FaceMetrics faceMetrics(const TextStyle &style);
QString faceKey(const TextStyle &style);
void clearFaceMetrics();
int faceMetricsMeasurements(); // how many faces were laid out so far

// Snapped to device pixels; descenders never lose a pixel.
LineBox snapLineBox(const FaceMetrics &face, double size, double ratio);
LineBox normalLineBox(const TextStyle &style, double ratio);
double normalLineHeight(const TextStyle &style, double ratio);

// Baseline of text set in a taller line box, on a whole device pixel.
double leadedBaseline(const TextStyle &style, double lineHeight, double ratio);
double leadedBaselineFor(const LineBox &box, double lineHeight, double ratio);

// Restacks the engine's lines of a paragraph at an exact pitch.
class ExactLinesLayout {
public:
    ExactLinesLayout(double lineHeight, std::optional<double> baseline) : _lineHeight(lineHeight), _baseline(baseline) {}

    // Returns true when the value changed (a new layout is due).
    bool setLineHeight(double v);
    bool setBaseline(std::optional<double> v);

    static double engineLine(double laidOutHeight, double lineHeight);

    // childBaseline: the child's alphabetic baseline, when it has one.
    // Returns the box height.
    double layout(double childHeight, bool isParagraph, std::optional<double> childBaseline);
    double dryHeight(double childHeight) const;

    double lineHeight() const { return _lineHeight; }
    std::optional<double> baseline() const { return _baseline; }
    double engineLineHeight() const { return _engine; }
    int lineCount() const { return _lines; }
    double shift() const { return _shift; }

    struct Slice {
        double dy;
        QRectF clip; // in the child's coordinates before moving
    };
    // Empty when the child paints as is; else one entry per painted piece.
    QList<Slice> paintSlices(double width) const;
    // Offset of the child for a hit at y.
    double hitOffset(double y) const;
    std::optional<double> baselineOf(std::optional<double> childBaseline) const;

private:
    double _lineHeight;
    std::optional<double> _baseline;
    double _engine = 0;
    int _lines = 0;
    double _shift = 0;
};

} // namespace brisomar
