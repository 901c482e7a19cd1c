// The processor's plate and name programs: the same arithmetic as
// plates/plate.frag and the name programs over common.glsl.

#include "quorvel_screens/me/plates/shader_layer.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace quorvel::plates {

namespace {

constexpr double kTau = 6.283185307179586;

// The floor makes this right for negative input too: -0.25 gives 0.75, so the result stays at or
// above 0.
double fract(double v) { return v - std::floor(v); }

// As common.glsl's: small numbers, so single precision lands alike.
double hash1(double n) {
    // The first fold bounds what follows: p is below 1, then below 34.33, then below about 2357,
    // and the fraction of that is the result. An input of 0 gives 0, so it never passes the star
    // thresholds below.
    double p = fract(n * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

// The edges may be given in falling order, which turns the ramp round: smooth(1.3, 0, x) is 1 at x
// = 0, 0.5 at 0.65 and 0 from 1.3 on. They must differ, since their difference is the divisor.
double smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Channels on a 0 to 1 scale, without alpha; the coverage travels beside it as a separate number.
struct Rgb {
    double r = 0, g = 0, b = 0;
};
// The weight isn't clamped, so callers keep it within 0 to 1.
Rgb mix(Rgb a, Rgb b, double k) { return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k}; }
Rgb rgbOf(QRgb c) { return {qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0}; }

// Premultiplied, as the picture keeps it.
QRgb pixel(Rgb c, double k) {
    // Colour and alpha are rounded the same way, so no channel exceeds the alpha, as the
    // premultiplied format demands: white at k = 0.5 gives 128 in all four.
    k = std::clamp(k, 0.0, 1.0);
    auto ch = [k](double v) { return int(std::clamp(v, 0.0, 1.0) * k * 255 + 0.5); };
    return qRgba(ch(c.r), ch(c.g), ch(c.b), int(k * 255 + 0.5));
}

// A galaxy behind the name: a drifting nebula over the first colour,
// haze of the third and twinkling stars on a 5-point grid.
class PlateProgram : public FragmentProgram {
public:
    void run(QImage &target, std::span<const float> u, double ratio, const QImage *) const override {
        // With too few uniforms the target is left as it was. Used here are the size (0, 1), the
        // time (4), three colours (6 to 14) and the seed (15).
        if (u.size() < 16)
            return;
        const double w = std::max(1.0f, u[0]), h = std::max(1.0f, u[1]), t = u[4], seed = u[15];
        const Rgb c1{u[6], u[7], u[8]}, c2{u[9], u[10], u[11]}, c3{u[12], u[13], u[14]};
        for (int py = 0; py < target.height(); ++py) {
            auto *line = reinterpret_cast<QRgb *>(target.scanLine(py));
            for (int px = 0; px < target.width(); ++px) {
                // Pixel centres in logical units, so the picture keeps its layout at any ratio:
                // pixel 3 at ratio 2 lies at 1.75.
                const double x = (px + 0.5) / ratio, y = (py + 0.5) / ratio;
                const double ux = x / w, uy = y / h;
                const double swirl = 0.5 + 0.5 * std::sin(ux * 6.0 + 2.0 * std::sin(uy * 3.0 + t * 0.7) + seed * 0.37 - t * 0.4);
                // Past the area's right edge (a frame's ring about a smaller
                // square) the blends hold their edge's weight.
                const double across = std::min(ux, 1.0);
                Rgb col = mix(c1, c2, smooth(0.15, 1.0, swirl) * (0.35 + 0.65 * across));
                // The haze never weighs more than a quarter, and fades to nothing at the left
                // edge.
                const double haze = 0.25 * smooth(0.6, 1.0, 0.5 + 0.5 * std::sin(ux * 11.0 - t * 0.9 + uy * 4.0));
                col = mix(col, c3, haze * across);
                const double cx = std::floor(x / 5), cy = std::floor(y / 5);
                const double hh = hash1(cx * 7.0 + cy * 131.0 + seed);
                // A cell holds a star only if its hash passes 0.82, and the same hash sets the
                // star's speed and phase. The star's radius of 1.3 is less than half the 5-unit
                // cell, so the cell border never cuts it.
                if (hh > 0.82) {
                    const double dx = x - (cx + 0.5) * 5, dy = y - (cy + 0.5) * 5;
                    const double twinkle = 0.55 + 0.45 * std::sin(t * (1.5 + 2.0 * hh) + hh * 40.0);
                    col = mix(col, c3, smooth(1.3, 0.0, std::sqrt(dx * dx + dy * dy)) * twinkle);
                }
                line[px] = pixel(col, 1);
            }
        }
    }
};

enum class NameForm { flow, pulse, sparkle };
// Two colours as 0xAARRGGBB, of which the alpha is ignored. The ink starts from a and leans
// towards b; the halo is b, or halfway between them for a pulse.
struct NameLook {
    NameForm form;
    QRgb a, b;
};

// Keyed by the program name without its "names/" prefix, and built once on first use. An id that
// isn't listed here gets no program.
const QHash<QString, NameLook> &nameLooks() {
    using F = NameForm;
    static const QHash<QString, NameLook> table = {
        {QStringLiteral("prism"), {F::flow, 0xFFFF5CF0, 0xFF5CE1FF}},
        {QStringLiteral("embers"), {F::sparkle, 0xFFFF5A1F, 0xFFFFD23C}},
        {QStringLiteral("nebula"), {F::flow, 0xFFFF6AD5, 0xFF5C7CFF}},
        {QStringLiteral("quantum"), {F::pulse, 0xFF00F0FF, 0xFF7A5CFF}},
        {QStringLiteral("quorvel-trail"), {F::flow, 0xFF9AF0FF, 0xFF3C7BFF}},
        {QStringLiteral("gold-drip"), {F::flow, 0xFFFFD23C, 0xFFC08A1A}},
        {QStringLiteral("kaleidoscope"), {F::flow, 0xFFFF2BD6, 0xFFFFD23C}},
        {QStringLiteral("holo-card"), {F::flow, 0xFFB8C6FF, 0xFF9AF0FF}},
        {QStringLiteral("shadow-clones"), {F::pulse, 0xFF8A8AA0, 0xFF2A2A3A}},
        {QStringLiteral("spotlight"), {F::pulse, 0xFFFFF3C4, 0xFFFFD23C}},
        {QStringLiteral("hearts"), {F::sparkle, 0xFFFF4D7E, 0xFFFFB3C8}},
        {QStringLiteral("shards"), {F::sparkle, 0xFF9AF0FF, 0xFFFFFFFF}},
        {QStringLiteral("blue-flame"), {F::pulse, 0xFF46AAFF, 0xFF8CCFFF}},
        {QStringLiteral("god-rays"), {F::pulse, 0xFFFFE08A, 0xFFFF9F1C}},
        {QStringLiteral("rainbow-flame"), {F::flow, 0xFFFF5A1F, 0xFF7A5CFF}},
        {QStringLiteral("one-bit"), {F::pulse, 0xFFE6E6E6, 0xFF3A3A3A}},
        {QStringLiteral("chroma-pulse"), {F::pulse, 0xFFFF2BD6, 0xFF00F0FF}},
        {QStringLiteral("moonlight"), {F::flow, 0xFFD9E4FF, 0xFF9AB8FF}},
        {QStringLiteral("sakura"), {F::sparkle, 0xFFFFB3C8, 0xFFFF6AA0}},
        {QStringLiteral("crystal"), {F::sparkle, 0xFFCFF6FF, 0xFF7AD7F0}},
        {QStringLiteral("velvet"), {F::flow, 0xFFB0306A, 0xFF5A1A4A}},
        {QStringLiteral("scanner"), {F::pulse, 0xFF3CF0B4, 0xFF00A878}},
        {QStringLiteral("demo-plasma"), {F::flow, 0xFFFF2BD6, 0xFF3CF0B4}},
    };
    return table;
}

// The name drawn from its white mask, with a glow about the letters.
class NameProgram : public FragmentProgram {
public:
    explicit NameProgram(NameLook look) : _look(look) {}

    void run(QImage &target, std::span<const float> u, double ratio, const QImage *mask) const override {
        // The mask is required. The uniforms are the unit (4), the text box in units (5 to 8), the
        // time (9) and the light flag (10).
        if (u.size() < 11 || !mask || mask->isNull())
            return;
        // The rows are read as 32-bit pixels below, so other formats have to be converted first.
        const QImage m = mask->format() == QImage::Format_ARGB32_Premultiplied
                             ? *mask
                             : mask->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const double unit = u[4], fs = unit * 80;
        const double tl = u[5] * unit, tt = u[6] * unit, tr = u[7] * unit, tb = u[8] * unit;
        // The mask's alpha at the nearest pixel. The glow taps reach beyond the text box, so a
        // point outside it counts as empty; leaving out 1 keeps the row and column indices below
        // the mask's size.
        auto cover = [&](double x, double y) {
            const double s = (x - tl) / std::max(1e-3, tr - tl), r = (y - tt) / std::max(1e-3, tb - tt);
            if (s < 0 || s >= 1 || r < 0 || r >= 1)
                return 0.0;
            const auto *row = reinterpret_cast<const QRgb *>(m.constScanLine(int(r * m.height())));
            return qAlpha(row[int(s * m.width())]) / 255.0;
        };
        for (int py = 0; py < target.height(); ++py) {
            auto *line = reinterpret_cast<QRgb *>(target.scanLine(py));
            for (int px = 0; px < target.width(); ++px) {
                const double x = (px + 0.5) / ratio, y = (py + 0.5) / ratio;
                // Three rings of taps, each turned half a step from the last,
                // so the halo is smooth rather than copies of the letters.
                double glow = 0;
                for (int ring = 0; ring < 3; ++ring) {
                    // The rings lie at 0.08, 0.18 and 0.28 of the letter size and weigh 1, 0.65
                    // and 0.3. Eight full taps on each add up to 15.6, so after the division by
                    // 14.4 the glow can reach 1.08; shade() clamps it.
                    const double radius = (0.08 + 0.1 * ring) * fs, weight = 1.0 - 0.35 * ring;
                    for (int i = 0; i < 8; ++i) {
                        const double a = (i + 0.5 * ring) * kTau / 8;
                        glow += weight * cover(x + std::cos(a) * radius, y + std::sin(a) * radius);
                    }
                }
                line[px] = shade(x, y, cover(x, y), glow / 14.4, u, fs, tl, tr, tt, tb);
            }
        }
    }

private:
    QRgb shade(double x, double y, double letters, double glow, std::span<const float> u, double fs, double tl, double tr,
               double tt, double tb) const {
        const double t = u[9];
        const bool light = u[10] > 0.5;
        const Rgb a = rgbOf(_look.a), b = rgbOf(_look.b);
        // Not clamped: points in the halo lie outside the box and get values below 0 or above 1.
        const double ux = (x - tl) / std::max(1.0, tr - tl), uy = (y - tt) / std::max(1.0, tb - tt);
        Rgb ink = a, halo = b;
        double strength = 0.55;
        switch (_look.form) {
        case NameForm::flow:
            // The colour wave repeats every 1 / 1.4 = 0.71 of the name's width and travels right
            // by 0.35 / 1.4 = 0.25 of the width per second.
            ink = mix(a, b, 0.5 + 0.5 * std::sin(kTau * (ux * 1.4 - t * 0.35)));
            break;
        case NameForm::pulse: {
            // One breath lasts about 2.9 s, taking the halo's strength from 0.35 to 0.8 while the
            // ink moves at most 30% towards b.
            const double pulse = 0.5 + 0.5 * std::sin(t * 2.2);
            ink = mix(a, b, 0.3 * pulse);
            halo = mix(a, b, 0.5);
            strength = 0.35 + 0.45 * pulse;
            break;
        }
        case NameForm::sparkle: {
            ink = mix(a, b, std::clamp(uy, 0.0, 1.0));
            strength = 0.4;
            const double cell = 0.3 * fs;
            const double cx = std::floor(x / cell), cy = std::floor(y / cell);
            const double hh = hash1(cx * 7.0 + cy * 131.0);
            // The glow test keeps glints close to the letters instead of all over the target.
            if (hh > 0.86 && glow > 0.05) {
                const double dx = x - (cx + 0.5) * cell, dy = y - (cy + 0.5) * cell;
                const double twinkle = 0.5 + 0.5 * std::sin(t * 3.0 + hh * kTau);
                // Taking the larger value means a glint can only brighten the glow. Its radius of
                // 0.09 fits within half a cell, 0.15 of the letter size.
                glow = std::max(glow, smooth(0.09 * fs, 0.0, std::sqrt(dx * dx + dy * dy)) * twinkle * 2.0);
            }
            break;
        }
        }
        if (light) {
            ink = mix(ink, Rgb{}, 0.2);
            strength *= 0.7;
        }
        // The halo fills only what the letters leave open, so the two never add up to more than 1:
        // letters 0.25 with a halo of 0.4 give g = 0.3 and k = 0.55.
        const double g = std::clamp(glow * strength * 2.0, 0.0, 1.0) * (1 - letters);
        const double k = letters + g;
        // Returns clear before the division by k.
        if (k <= 0)
            return 0;
        // A weighted mean, not premultiplied, because pixel() multiplies by k itself.
        const Rgb col{(ink.r * letters + halo.r * g) / k, (ink.g * letters + halo.g * g) / k, (ink.b * letters + halo.b * g) / k};
        return pixel(col, k);
    }

    NameLook _look;
};

// The glowing name: its coloured letters with a blue halo and an engine
// plume trailing past their end.
class IonProgram : public FragmentProgram {
public:
    void run(QImage &target, std::span<const float> u, double ratio, const QImage *mask) const override {
        // The uniforms are the time (2), the letters' box (3 to 6), the letter size (7) and the
        // motion flag (8). The mask's own colours are kept here, not just its alpha.
        if (u.size() < 9 || !mask || mask->isNull())
            return;
        const QImage m = mask->format() == QImage::Format_ARGB32_Premultiplied
                             ? *mask
                             : mask->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const Box box{u[3], u[4], u[5], u[6]};
        const Plume plume = plumeOf(u);
        for (int py = 0; py < target.height(); ++py) {
            auto *line = reinterpret_cast<QRgb *>(target.scanLine(py));
            for (int px = 0; px < target.width(); ++px) {
                const double x = (px + 0.5) / ratio, y = (py + 0.5) / ratio;
                line[px] = shade(m, box, plume, x, y);
            }
        }
    }

private:
    struct Box {
        double left, top, right, bottom;
    };
    // The values shared by all pixels of one run, worked out once before the loops.
    struct Plume {
        double fs, t, flicker, x0, y0, length;
        bool moving;
    };
    static Plume plumeOf(std::span<const float> u) {
        Plume q;
        q.t = u[2];
        q.fs = std::max(1.0f, u[7]);
        q.moving = u[8] > 0.5f;
        // In motion this stays between 0.65 and 1.07. With the letter size held to at least 1, the
        // plume's length is never 0 and can be divided by.
        q.flicker = q.moving ? 0.86 + 0.14 * std::sin(23.0 * q.t) + 0.07 * std::sin(61.0 * q.t) : 0.85;
        q.x0 = u[5] + 0.1 * q.fs;
        q.y0 = 0.5 * (double(u[4]) + u[6]) + 0.04 * q.fs;
        // A still plume at letter size 20 is 3.2 * 20 * 0.85 = 54.4 long.
        q.length = 3.2 * q.fs * q.flicker;
        return q;
    }
    // The letters' premultiplied colour at a point, as sampled (nearest).
    static QRgb letters(const QImage &m, const Box &b, double x, double y) {
        const double s = (x - b.left) / std::max(1e-3, b.right - b.left), r = (y - b.top) / std::max(1e-3, b.bottom - b.top);
        if (s < 0 || s >= 1 || r < 0 || r >= 1)
            return 0;
        return reinterpret_cast<const QRgb *>(m.constScanLine(int(r * m.height())))[int(s * m.width())];
    }
    static QRgb shade(const QImage &m, const Box &b, const Plume &q, double x, double y) {
        const QRgb own = letters(m, b, x, y);
        const double la = qAlpha(own) / 255.0;
        double glow = 0;
        for (int ring = 0; ring < 2; ++ring) {
            const double radius = (0.1 + 0.12 * ring) * q.fs;
            for (int i = 0; i < 8; ++i) {
                const double a = (i + 0.5 * ring) * kTau / 8;
                // Sixteen taps weighing 1 and 0.6 add up to 12.8 at full cover, which the division
                // below brings to exactly 1.
                glow += (1.0 - 0.4 * ring) * qAlpha(letters(m, b, x + std::cos(a) * radius, y + std::sin(a) * radius)) / 255.0;
            }
        }
        glow = std::clamp(glow / 12.8, 0.0, 1.0);
        // 0 at the plume's root and 1 at its tip. The wave is multiplied by it, so the root stays
        // in place while the tip swings.
        const double dx = (x - q.x0) / q.length;
        const double wave = q.moving ? 0.05 * q.fs * std::sin(9.0 * dx - 14.0 * q.t) * dx : 0.0;
        // Half the plume's width: 0.42 of the letter size at the root, narrowing to 0.105 at the
        // tip.
        const double spread = 0.42 * q.fs * (1.0 - 0.75 * std::clamp(dx, 0.0, 1.0));
        const double d = std::abs(y - q.y0 - wave) / std::max(0.01, spread);
        // Fades out across the width and over the last 45% of the length, with a short soft start
        // around the root. The white core uses the same start but ends at 45% of the length.
        const double body = smooth(1.0, 0.0, d) * smooth(1.0, 0.55, dx) * smooth(-0.06, 0.06, dx);
        const double core = smooth(0.4, 0.0, d) * smooth(0.45, 0.0, dx) * smooth(-0.06, 0.06, dx);
        Rgb flame = mix(Rgb{0.3, 0.65, 1.0}, Rgb{0.47, 0.31, 1.0}, smooth(0.25, 1.0, dx));
        flame = mix(flame, Rgb{1, 1, 1}, core);
        const double plume = std::clamp(body * (0.85 - 0.45 * std::clamp(dx, 0.0, 1.0)) + core * 0.3, 0.0, 1.0);
        const double halo = 0.55 * glow * q.flicker;
        const double under = std::clamp(halo + plume, 0.0, 1.0);
        // The colour is averaged over the unclamped sum, while the coverage is clamped: a halo of
        // 0.4 and a plume of 0.8 cover fully, with colour shares of 1/3 and 2/3.
        const double sum = std::max(1e-3, halo + plume);
        const Rgb below = under > 0 ? Rgb{(0.27 * halo + flame.r * plume) / sum, (0.67 * halo + flame.g * plume) / sum,
                                          (1.0 * halo + flame.b * plume) / sum}
                                    : Rgb{};
        // The letters lie over the glow: la = 0.5 and under = 0.4 give c = 0.2 and k = 0.7.
        const double k = la + (1 - la) * under;
        if (k <= 0)
            return 0;
        const double c = (1 - la) * under;
        // The mask's colour is already premultiplied, so it is added as it is and only the glow is
        // scaled. Dividing by k afterwards undoes the multiplication that pixel() is about to do.
        const Rgb premul{qRed(own) / 255.0 + below.r * c, qGreen(own) / 255.0 + below.g * c, qBlue(own) / 255.0 + below.b * c};
        return pixel(Rgb{premul.r / k, premul.g / k, premul.b / k}, k);
    }
};

} // namespace

// Null means that the name has no program here, so the caller has to check. "names/prism" is
// looked up as "prism", the prefix being 6 characters long.
ProgramRef cpuPlateOrNameProgram(const QString &name) {
    if (name == QStringLiteral("plates/plate"))
        return std::make_shared<const PlateProgram>();
    if (name == QStringLiteral("ion_name"))
        return std::make_shared<const IonProgram>();
    if (!name.startsWith(QStringLiteral("names/")))
        return nullptr;
    const auto it = nameLooks().constFind(name.mid(6));
    if (it == nameLooks().cend())
        return nullptr;
    return std::make_shared<const NameProgram>(*it);
}

} // namespace quorvel::plates
