#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QStringList>

#include <optional>

namespace brisomar {

struct TextShadow {
    QPointF offset;
    double blurRadius = 0;
    QColor color;
    bool operator==(const TextShadow &) const = default;
};

struct FontAxis {
    QString tag;
    double value = 0;
    bool operator==(const FontAxis &) const = default;
};

// A text style built from tokens. Qt 6.4 cannot apply font features or
// variation axes; they are carried for completeness and font() uses the
// nearest static weight.
struct TextStyle {
    bool inherit = false;
    std::optional<QColor> color;
    std::optional<double> fontSize;
    int weight = 400; // 100..900
    double letterSpacing = 0;
    std::optional<double> height; // line-height multiplier
    bool evenLeading = true;
    std::optional<QList<TextShadow>> shadows;
    std::optional<QStringList> features;
    QList<FontAxis> variations;
    std::optional<QString> family;
    std::optional<QStringList> fallbacks;

    QFont font() const;
    bool operator==(const TextStyle &) const = default;
};

} // namespace brisomar
