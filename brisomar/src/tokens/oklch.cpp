/*
 * Converts colours between gamma-encoded sRGB and OKLCH, mixes them and writes them as text. Going
 * in, channels are made linear, passed through cube-rooted cone responses and turned into
 * lightness, chroma and hue; toSrgb runs the same steps backwards. Clamping to the displayable
 * range waits until toColor, apart from negative linear channels, which encode turns into 0.
 */
#include "brisomar/src/tokens/oklch.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brisomar {
namespace {

constexpr double kChromaFloor = 0.0000001;
constexpr double kPowerlessChroma = 0.00001;

double decode(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double encode(double v) {
    if (v <= 0) return 0;
    return v > 0.0031308 ? 1.055 * std::pow(v, 1 / 2.4) - 0.055 : 12.92 * v;
}

double wrapHue(double h) {
    double r = std::fmod(h, 360.0);
    if (r < 0) r += 360;
    // Adding 360 to a tiny negative remainder can round to exactly 360, so this second check keeps
    // the result below 360.
    if (r >= 360) r -= 360;
    return r;
}

bool powerless(const Oklch &x) { return x.alpha == 0 || x.c < kPowerlessChroma; }

} // namespace

Oklch Oklch::fromSrgb(double r, double g, double b, double alpha) {
    const double lr = decode(r), lg = decode(g), lb = decode(b);
    const double lms_l = std::cbrt(0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb);
    const double lms_m = std::cbrt(0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb);
    const double lms_s = std::cbrt(0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb);
    const double L = 0.2104542553 * lms_l + 0.7936177850 * lms_m - 0.0040720468 * lms_s;
    const double A = 1.9779984951 * lms_l - 2.4285922050 * lms_m + 0.4505937099 * lms_s;
    const double B = 0.0259040371 * lms_l + 0.7827717662 * lms_m - 0.8086757660 * lms_s;
    double c = std::sqrt(A * A + B * B);
    double h = std::atan2(B, A) * 180 / std::numbers::pi;
    if (h < 0) h += 360;
    // Greys leave a trace of chroma from rounding. It is cleared here, but the hue is kept and may
    // be meaningless, so mix tests chroma before using a hue.
    if (c < kChromaFloor) c = 0;
    return Oklch(L, c, h, alpha);
}

Oklch Oklch::fromColor(const QColor &color) {
    const QColor rgb = color.toRgb();
    return fromSrgb(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

void Oklch::toSrgb(double &r, double &g, double &b) const {
    const double rad = h * std::numbers::pi / 180;
    const double A = c * std::cos(rad), B = c * std::sin(rad);
    double lms_l = l + 0.3963377774 * A + 0.2158037573 * B;
    double lms_m = l - 0.1055613458 * A - 0.0638541728 * B;
    double lms_s = l - 0.0894841775 * A - 1.2914855480 * B;
    lms_l = lms_l * lms_l * lms_l;
    lms_m = lms_m * lms_m * lms_m;
    lms_s = lms_s * lms_s * lms_s;
    r = encode(4.0767416621 * lms_l - 3.3077115913 * lms_m + 0.2309699292 * lms_s);
    g = encode(-1.2684380046 * lms_l + 2.6097574011 * lms_m - 0.3413193965 * lms_s);
    b = encode(-0.0041960863 * lms_l - 0.7034186147 * lms_m + 1.7076147010 * lms_s);
}

QColor Oklch::toColor() const {
    double r, g, b;
    toSrgb(r, g, b);
    return QColor::fromRgbF(float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)),
                            float(std::clamp(b, 0.0, 1.0)), float(std::clamp(alpha, 0.0, 1.0)));
}

Oklch Oklch::mix(const Oklch &x, const Oklch &y, double wx, double wy) {
    const double a = x.alpha * wx + y.alpha * wy;
    if (a <= 0) return kTransparent;
    auto channel = [&](double xv, double yv) {
        // A fully transparent side has no colour to give, so the other side's value is used
        // unchanged.
        if (x.alpha == 0) return yv;
        if (y.alpha == 0) return xv;
        return (xv * x.alpha * wx + yv * y.alpha * wy) / a;
    };
    const double l = channel(x.l, y.l);
    const double c = channel(x.c, y.c);
    double h;
    const bool px = powerless(x), py = powerless(y);
    if (px && py) {
        h = 0;
    } else if (px) {
        // A side that is nearly grey or fully transparent has no useful hue, so the mix takes the
        // other side's hue whole instead of turning towards an arbitrary angle.
        h = y.h;
    } else if (py) {
        h = x.h;
    } else {
        // Hues 350 and 10 differ by -340, which becomes 20. With wy 0.5 the result is 350 + 10 =
        // 360, wrapped to 0, rather than 180 on the far side.
        double d = y.h - x.h;
        if (d > 180) d -= 360;
        else if (d < -180) d += 360;
        h = wrapHue(x.h + d * wy);
    }
    return Oklch(l, c, h, a);
}

QString shortestNumber(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString Oklch::toString() const {
    auto num = [](double v) {
        QString s = shortestNumber(v);
        // Whole numbers gain a decimal part, so 250 is written as 250.0; exponent forms, infinity
        // and NaN are left as they are.
        if (std::isfinite(v) && !s.contains(u'.') && !s.contains(u'e')) s += QStringLiteral(".0");
        return s;
    };
    return QStringLiteral("oklch(%1 %2 %3 / %4)").arg(num(l), num(c), num(h), num(alpha));
}

} // namespace brisomar
