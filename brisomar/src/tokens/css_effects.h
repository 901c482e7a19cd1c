#pragma once

#include "brisomar/src/tokens/css_value.h"

#include <QColor>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QList>
#include <QPointF>

#include <chrono>
#include <optional>

namespace brisomar {

// A box shadow as the painters take it: blurRadius is the toolkit radius,
// whose Gaussian has sigma = 0.57735 * radius + 0.5.
struct BoxShadow {
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;
    QColor color;

    double sigma() const { return blurRadius > 0 ? 0.57735 * blurRadius + 0.5 : 0; }
    bool operator==(const BoxShadow &) const = default;
};

// The toolkit radius for a CSS blur length (sigma = blur / 2).
double blurRadiusForCss(double cssBlur);

// One evaluated CSS shadow layer.
struct CssShadow {
    QPointF offset;
    double blur = 0;
    double spread = 0;
    QColor color;
    bool inset = false;

    BoxShadow toBoxShadow() const;
    bool operator==(const CssShadow &) const = default;
};

struct CssLinearGradient {
    double angle = 180; // CSS degrees: 0 up, 90 right, 180 down
    QList<QColor> colors;
    QList<double> stops;

    // Object-bounding-box coordinates over the painted rectangle.
    QLinearGradient toGradient() const;
    // Begin and end in alignment coordinates (-1..1, y down).
    std::pair<QPointF, QPointF> line() const;
};

struct CssTransition {
    QEasingCurve curve;
    std::chrono::microseconds duration{0};
};

QList<CssShadow> evalShadows(const QString &text, const CssContext &context = {});
std::optional<CssLinearGradient> evalGradient(const QString &text, const CssContext &context = {});
QEasingCurve evalCurve(const QString &text);
std::chrono::microseconds evalDuration(const QString &text);
CssTransition evalTransition(const QString &text);

} // namespace brisomar
