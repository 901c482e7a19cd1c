/*
 * Draws animated ring, swirl, ray, band and spark effects on the processor, and keeps the programs
 * made for asset paths. ShaderPrograms::of asks its layer once per path and answers null until a
 * program has arrived; CpuShaderLayer cuts the path down to a table name and wraps the matching
 * Effect in a CpuProgram. CpuProgram::run then calls shade for each pixel, so a picture follows
 * from the uniforms, the ratio and the Effect, with no state kept between frames. A caller that
 * got null has to ask again after changed().
 */
#include "quorvel_screens/me/plates/shader_layer.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quorvel::plates {

namespace {

constexpr double kTau = 6.283185307179586;

enum class Form { ring, swirl, rays, bands, sparks };

// `lobes` is a whole number because ring, swirl and rays multiply the angle by it: where atan2
// jumps from pi to -pi, 3 lobes jump by 6 pi, three full turns, and no seam shows. Bands read it
// as half waves, sparks as a count.
struct Effect {
    Form form;
    QRgb a, b;
    int lobes;
};

// The built-in programs by asset name.
const QHash<QString, Effect> &effects() {
    static const QHash<QString, Effect> table = {
        {QStringLiteral("decorations/aurora-ring"), {Form::ring, 0xFF3CF0B4, 0xFF7A5CFF, 3}},
        {QStringLiteral("decorations/fire-crown"), {Form::rays, 0xFFFF5A1F, 0xFFFFD23C, 9}},
        {QStringLiteral("decorations/galaxy-swirl"), {Form::swirl, 0xFF7A5CFF, 0xFFE6EBFF, 2}},
        {QStringLiteral("decorations/glitch"), {Form::bands, 0xFF00F0FF, 0xFFFF2BD6, 7}},
        {QStringLiteral("decorations/corona"), {Form::rays, 0xFFFFE08A, 0xFFFF9F1C, 16}},
        {QStringLiteral("decorations/saturn"), {Form::ring, 0xFFE8C98A, 0xFF9A7A4A, 1}},
        {QStringLiteral("decorations/nebula-ring"), {Form::swirl, 0xFFFF6AD5, 0xFF5C7CFF, 3}},
        {QStringLiteral("decorations/diamond-ring"), {Form::sparks, 0xFFFFFFFF, 0xFF9AF0FF, 12}},
        {QStringLiteral("effects/aurora"), {Form::bands, 0xFF3CF0B4, 0xFF7A5CFF, 3}},
        {QStringLiteral("effects/nebula"), {Form::swirl, 0xFFFF6AD5, 0xFF5C7CFF, 2}},
        {QStringLiteral("effects/thunderstorm"), {Form::sparks, 0xFFCFE3FF, 0xFF5C7CFF, 5}},
        {QStringLiteral("effects/god-rays"), {Form::rays, 0xFFFFF3C4, 0xFFFFD23C, 11}},
        {QStringLiteral("effects/meteor-shower"), {Form::sparks, 0xFFFFFFFF, 0xFFFF9F1C, 18}},
        {QStringLiteral("effects/ink-drift"), {Form::bands, 0xFF1A1A2E, 0xFF5C5C8A, 4}},
        {QStringLiteral("effects/solar-wind"), {Form::bands, 0xFFFFD23C, 0xFFFF5A1F, 5}},
        {QStringLiteral("effects/fireworks"), {Form::sparks, 0xFFFF2BD6, 0xFFFFD23C, 14}},
        {QStringLiteral("effects/love"), {Form::sparks, 0xFFFF4D7E, 0xFFFFB3C8, 10}},
    };
    return table;
}

// Small numbers only, so the card's single precision lands on the same
// places as this.
double hash1(double n) {
    // Repeatable and in the range from 0 up to, but not including, 1, so a spark keeps its place
    // from frame to frame without being stored. An input of 0 stays 0.
    double p = n * 0.1031;
    p -= std::floor(p);
    p *= p + 33.33;
    p *= p + p;
    return p - std::floor(p);
}

// The edges may be given in falling order, which turns the ramp round: smooth(0.5, 0.32, r) is 1
// up to r = 0.32, 0.5 at 0.41 and 0 from 0.5 on. They must differ, or the division is by zero.
double smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

class CpuProgram : public FragmentProgram {
public:
    explicit CpuProgram(Effect e) : _e(e) {}

    // Soft light: one pixel a point is enough, and four times cheaper at 2x.
    double runRatio(double screenRatio) const override { return std::min(screenRatio, 1.0); }

    void run(QImage &target, std::span<const float> u, double ratio, const QImage *) const override {
        // Too few uniforms leave the target as it was, not cleared.
        if (u.size() < 6)
            return;
        const double w = u[0], h = u[1], t = u[4];
        const double side = std::max(1.0, std::min(w, h));
        for (int py = 0; py < target.height(); ++py) {
            auto *line = reinterpret_cast<QRgb *>(target.scanLine(py));
            for (int px = 0; px < target.width(); ++px) {
                // Samples sit at pixel centres: at ratio 0.5, pixel 0 stands for logical 1.0, the
                // middle of the two units it covers.
                const double x = (px + 0.5) / ratio, y = (py + 0.5) / ratio;
                // Centred, in units of the shorter side.
                const double cx = (x - w / 2) / side, cy = (y - h / 2) / side;
                line[px] = shade(cx, cy, x / std::max(1.0, w), y / std::max(1.0, h), t);
            }
        }
    }

private:
    QRgb shade(double cx, double cy, double ux, double uy, double t) const {
        const double r = std::sqrt(cx * cx + cy * cy);
        // The rings, swirls and rays light only a band about the face.
        const bool banded = _e.form == Form::ring || _e.form == Form::swirl || _e.form == Form::rays;
        if (banded && (r < 0.26 || r > 0.5))
            return 0;
        const double ang = banded ? std::atan2(cy, cx) : 0;
        double k = 0, mixT = 0;
        switch (_e.form) {
        case Form::ring: {
            // The wave shifts the line by at most 0.012 and the light ends 0.05 from it, so the
            // ring stays between 0.338 and 0.462, clear of the band's cut at 0.26 and 0.5.
            const double wave = 0.012 * std::sin(_e.lobes * ang + 2 * t);
            k = 1 - smooth(0.0, 0.05, std::abs(r - 0.4 - wave));
            mixT = 0.5 + 0.5 * std::sin(ang + t);
            break;
        }
        case Form::swirl: {
            // The 9 * r term turns the arm further as the radius grows, which bends it. The two
            // radial ramps below reach 0 at 0.26 and 0.5, so the band's cut leaves no hard rim.
            const double arm = std::sin(_e.lobes * ang + 9 * r - 1.5 * t);
            k = smooth(0.3, 1.0, arm) * smooth(0.5, 0.32, r) * smooth(0.26, 0.34, r);
            mixT = r * 2;
            break;
        }
        case Form::rays: {
            const double ray = 0.5 + 0.5 * std::cos(_e.lobes * ang + 0.8 * std::sin(t));
            k = std::pow(ray, 3) * smooth(0.5, 0.3, r) * smooth(0.28, 0.33, r);
            mixT = ray;
            break;
        }
        case Form::bands: {
            const double band = std::sin(uy * kTau * _e.lobes * 0.5 + 3 * std::sin(ux * 4 + 0.7 * t) + t);
            k = 0.55 * smooth(0.2, 1.0, band);
            mixT = ux;
            break;
        }
        case Form::sparks: {
            for (int i = 0; i < _e.lobes; ++i) {
                const double sx = hash1(i) - 0.5, sy = hash1(i + 57.0) - 0.5;
                const double dx0 = cx - sx * 0.9, dy0 = cy - sy * 0.9;
                // 0.0009 is 0.03 squared, the distance at which a spark has faded to 0, so pixels
                // further off skip the root and the sine.
                if (dx0 * dx0 + dy0 * dy0 >= 0.0009)
                    continue;
                const double blink = 0.5 + 0.5 * std::sin(t * (1.5 + hash1(i + 11.0) * 2) + i);
                k = std::max(k, blink * smooth(0.03, 0.0, std::sqrt(dx0 * dx0 + dy0 * dy0)));
            }
            mixT = 0.5 + 0.5 * std::sin(t);
            break;
        }
        }
        k = std::clamp(k, 0.0, 1.0);
        mixT = std::clamp(mixT, 0.0, 1.0);
        // Colour is premultiplied: it is scaled by the same k as alpha, so no channel exceeds
        // alpha. A red of 200 at k = 0.5 gives 100 with alpha 127.
        auto ch = [&](int a, int b) { return (a + (b - a) * mixT) * k; };
        const double alpha = 255 * k;
        return qRgba(int(ch(qRed(_e.a), qRed(_e.b))), int(ch(qGreen(_e.a), qGreen(_e.b))),
                     int(ch(qBlue(_e.a), qBlue(_e.b))), int(alpha));
    }

    Effect _e;
};

} // namespace

ProgramRef CpuShaderLayer::programOf(const QString &asset) {
    // "shaders/<folder>/<id>.frag"
    if (!asset.startsWith(QStringLiteral("shaders/")) || !asset.endsWith(QStringLiteral(".frag")))
        return nullptr;
    // Drops 8 characters in front and 5 behind, so "shaders/effects/love.frag" gives
    // "effects/love".
    const QString name = asset.mid(8, asset.size() - 8 - 5);
    const auto it = effects().constFind(name);
    if (it == effects().cend())
        return cpuPlateOrNameProgram(name);
    return std::make_shared<const CpuProgram>(*it);
}

// If `context` is destroyed before the timer fires, `done` is not called; ShaderPrograms passes
// itself, which protects the `this` its callback holds.
void CpuShaderLayer::load(const QString &asset, QObject *context, std::function<void(ProgramRef)> done) {
    // As a compiled program would, the result comes on a later turn.
    QTimer::singleShot(0, context, [asset, done = std::move(done)] { done(programOf(asset)); });
}

ShaderPrograms::ShaderPrograms(std::shared_ptr<ShaderLayer> layer, QObject *parent)
    : QObject(parent), _layer(std::move(layer)) {}

ProgramRef ShaderPrograms::of(const QString &asset) {
    if (const auto it = _loaded.constFind(asset); it != _loaded.cend())
        return *it;
    if (_asked.contains(asset) || !_layer)
        return nullptr;
    // Marked before the load starts, so asks made while it is under way do not start another.
    _asked.insert(asset);
    _layer->load(asset, this, [this, asset](ProgramRef program) {
        if (!program)
            return; // left blank, and not asked again
        // Stored and counted before the signal, so a slot that calls of() at once gets the
        // program.
        _loaded.insert(asset, std::move(program));
        ++_changes;
        Q_EMIT changed();
    });
    return nullptr;
}

} // namespace quorvel::plates
