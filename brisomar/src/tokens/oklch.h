#pragma once

#include <QColor>
#include <QString>

namespace brisomar {

// A colour in OKLCH (lightness, chroma, hue in degrees, alpha). Every colour
// text evaluates to one; it becomes an sRGB colour only at the end.
struct Oklch {
    double l = 0;
    double c = 0;
    double h = 0;
    double alpha = 1;

    constexpr Oklch() = default;
    constexpr Oklch(double l_, double c_, double h_, double alpha_ = 1)
        : l(l_), c(c_), h(h_), alpha(alpha_) {}

    static Oklch fromSrgb(double r, double g, double b, double alpha = 1);
    static Oklch fromColor(const QColor &color);

    // Gamma-encoded sRGB channels, unclipped.
    void toSrgb(double &r, double &g, double &b) const;
    // Clipped channel by channel; no gamut mapping.
    QColor toColor() const;
    Oklch withAlpha(double a) const { return Oklch(l, c, h, a); }

    // Premultiplied mix with the hue on the shorter arc; weights sum to 1.
    static Oklch mix(const Oklch &x, const Oklch &y, double wx, double wy);

    // "oklch(0.5 0.1 250.0 / 1.0)".
    QString toString() const;

    bool operator==(const Oklch &) const = default;
};

inline constexpr Oklch kTransparent{0, 0, 0, 0};
inline constexpr Oklch kWhite{1, 0, 0, 1};
inline constexpr Oklch kBlack{0, 0, 0, 1};

// Shortest decimal text that reads back to the same double.
QString shortestNumber(double v);

} // namespace brisomar
