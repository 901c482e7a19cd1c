#pragma once

#include <QColor>
#include <QFont>

#include <optional>

namespace stelvane::notes::looks {

// The text style the editor's words are set in.
struct WordsStyle {
    QString family;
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
};

// Measured once per family, weight and slant.
FaceMetrics faceMetricsOf(const WordsStyle &style);

} // namespace stelvane::notes::looks
