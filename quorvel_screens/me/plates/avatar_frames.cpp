// Avatar frames, the Lotus, Star Spine and Orbit programs, and the kit they
// draw through.

#include "quorvel_screens/me/plates/avatar_frames.h"

#include "quorvel_screens/me/plates/outlines.h"
#include "quorvel_screens/me/plates/scatter.h"
#include "quorvel_screens/me/plates/signature.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::plates {

namespace {
constexpr double kPi = std::numbers::pi;
// The kit's angles are in degrees, while std::cos, std::sin and Canvas::rotate here take radians.
double rad(double degrees) { return degrees * kPi / 180; }
const QColor kWhite(Qt::white);

QColor violetAt(double a) { return at(argb(kViolet), a); }
QColor magentaAt(double a) { return at(argb(kMagenta), a); }
QColor pinkAt(double a) { return at(argb(kPink), a); }

// The radial galaxy of a frame's panels while there is no plate program.
QBrush galaxyGradient(const QRectF &rect) {
    const QColor deep = argb(0xFF020414), blue = argb(0xFF3A4A80);
    return radial(rect.center(), std::min(rect.width(), rect.height()) / 2,
                  QGradientStops{{0, blue}, {0.45, mix(deep, blue, 0.3)}, {1, deep}});
}

// A star makes o + 2 whole turns in ten seconds, so o = 0 repeats every 5 seconds and o = 3 every
// 2, and the whole sky closes its loop at ten. ph shifts the start. Without a time the result is
// 0, the middle of the swing.
double sparkleTwinkle(const std::optional<double> &t, int o, double ph) {
    return t ? std::sin((o + 2) * 2 * kPi * *t / 10 + 2 * kPi * ph) : 0;
}

// One twinkling star at the origin: a soft halo, then a sharp star.
void starAt(const AvatarFrameKit &kit, double size, double s, bool white) {
    const QColor A = kit.accent();
    // With s between -1 and 1 the halo's alpha runs from 0.25 to 0.8; a still frame keeps 0.6.
    const double alpha = kit.time ? 0.25 + 0.55 * (0.5 + 0.5 * s) : 0.6;
    kit.canvas.fill(sparklePath({0, 0}, 1.6 * size), at(A, alpha), size);
    kit.canvas.fill(sparklePath({0, 0}, size), white ? kWhite : A);
}

// Runs fn under a saved canvas state.
template <class F>
void saved(Canvas &canvas, F &&fn) {
    // A return inside fn ends fn alone, so the restore below still runs and transforms and clips
    // stay local to the step.
    canvas.save();
    fn();
    canvas.restore();
}
} // namespace

// ---- The kit -------------------------------------------------------------

AvatarFrameKit::AvatarFrameKit(Canvas &c, QPointF centre_, double radius_, std::optional<double> time_, bool behind_,
                               const AvatarFrame &frame_, ProgramRef shader_)
    : canvas(c), centre(centre_), radius(radius_), time(time_), behind(behind_), frame(frame_), shader(std::move(shader_)) {}

QColor AvatarFrameKit::accent() const { return argb(frame.moonfae ? 0xFF9AB8FF : 0xFFB8C6FF); }
// Outline width, 3.5% of the radius. Below a radius of about 31 the floor of 1.1 takes over, so
// small frames keep a visible edge.
double AvatarFrameKit::w0() const { return std::max(0.035 * radius, 1.1); }

// Polar to canvas coordinates, with k in radii. As y grows downwards, angles run clockwise: 0 is
// right, 90 is straight below the centre, 270 above.
QPointF AvatarFrameKit::at(double angle, double k) const {
    return centre + QPointF(std::cos(rad(angle)), std::sin(rad(angle))) * k * radius;
}

QPainterPath AvatarFrameKit::shape(double k) const {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    p.addEllipse(centre, k * radius, k * radius);
    return p;
}

// Builds a ring segment: the outer arc clockwise, then the inner arc back, shortened by bevel
// degrees at both ends so the ends slant. For arc(), start 30, sweep 120 and bevel 7 give an outer
// edge from 30 to 150 and an inner edge from 143 back to 37. Keep bevel below half the sweep, or
// the inner arc turns the wrong way.
QPainterPath AvatarFrameKit::arcBand(double inner, double outer, double start, double sweep, double bevel) const {
    const double ro = outer * radius, ri = inner * radius;
    const QRectF O(centre - QPointF(ro, ro), QSizeF(2 * ro, 2 * ro));
    const QRectF I(centre - QPointF(ri, ri), QSizeF(2 * ri, 2 * ri));
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    // Qt turns counter-clockwise: clockwise degrees are negated.
    p.arcMoveTo(O, -start);
    p.arcTo(O, -start, -sweep);
    // arcTo first draws a straight line to where its arc begins, and that line is the slanted end;
    // closeSubpath adds the other one.
    p.arcTo(I, -(start + sweep - bevel), sweep - 2 * bevel);
    p.closeSubpath();
    return p;
}

// The near jump from light to dark between 0.5 and 0.54 is what reads as polished metal. Only the
// top, bottom and middle x of rect matter, so a rect of no height leaves the gradient no length.
QBrush AvatarFrameKit::chrome(const QRectF &rect) const {
    return linear(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()),
                  QGradientStops{{0, kWhite}, {0.3, kWhite}, {0.5, argb(0xFFB8C2D6)}, {0.54, argb(0xFF5E6880)},
                                 {1, argb(0xFFB8C2D6)}});
}

// Packs the program's input by position: 0 to 3 a square of 0.75 radii about the centre (side
// twice, then left and top), 4 the time, 5 the program's number, 6 to 14 three colours, 15 a
// constant. The order must match what the program reads.
std::array<float, 16> AvatarFrameKit::galaxyUniforms() const {
    const double side = 0.75 * radius;
    std::array<float, 16> u{};
    u[0] = u[1] = float(side);
    u[2] = float(centre.x() - side / 2);
    u[3] = float(centre.y() - side / 2);
    // A still frame uses the fixed moment 1.5, so it gives the same input at each paint.
    u[4] = float(time.value_or(1.5));
    u[5] = float(int(PlateShader::galaxy));
    int i = 6;
    // Three colours of three channels fill slots 6 to 14 exactly, each scaled to 0 to 1. A fourth
    // colour would run over slot 15 and past the end of the array.
    for (const QRgb c : {0xFF020414u, 0xFF3A4A80u, 0xFFE6EBF2u}) {
        u[i++] = float(qRed(c) / 255.0);
        u[i++] = float(qGreen(c) / 255.0);
        u[i++] = float(qBlue(c) / 255.0);
    }
    u[15] = 7;
    return u;
}

// Gives the panel brush. Without a program, or with nothing to cover, it is the plain gradient
// over rect; with one, rect goes unused and cover alone sets the size and place of the picture.
QBrush AvatarFrameKit::galaxy(const QRectF &rect, const QRectF &cover) const {
    if (!shader || cover.isEmpty())
        return galaxyGradient(rect);
    // The program's picture over what the paint covers, whole device pixels
    // at the canvas's ratio; it lies one device pixel a pixel.
    const double screen = canvas.pixelRatio();
    // A ratio that is not finite or not above zero counts as 1. The clamp comes after runRatio, so
    // whatever that returns, the picture has between 0.25 and 4 pixels per unit.
    const double ratio = std::clamp(shader->runRatio(std::isfinite(screen) && screen > 0 ? screen : 1.0), 0.25, 4.0);
    // Rounding outwards keeps the paint inside the picture, since a texture brush repeats past its
    // edges. A cover from 10.3 to 50.6 becomes 10 to 51, which at ratio 1.5 makes 62 pixels (61.5
    // rounded up).
    const QRectF area(QPointF(std::floor(cover.left()), std::floor(cover.top())),
                      QPointF(std::ceil(cover.right()), std::ceil(cover.bottom())));
    QImage picture(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)),
                   QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its size is invalid or its memory can't be had; the gradient then stands
    // in.
    if (picture.isNull())
        return galaxyGradient(rect);
    // A new QImage holds undefined pixels, so it is cleared before the program draws.
    picture.fill(Qt::transparent);
    const std::array<float, 16> u = galaxyUniforms();
    shader->run(picture, u, ratio);
    QBrush brush(picture);
    // Points are scaled first and moved second: picture pixel x lands at area.left() + x / ratio.
    // Swapping the two calls would scale the offset as well.
    brush.setTransform(QTransform::fromTranslate(area.left(), area.top()).scale(1 / ratio, 1 / ratio));
    return brush;
}

// The outline goes first, so an opaque fill hides its inner half and w0 / 2 shows outside the
// path.
void AvatarFrameKit::part(const QPainterPath &path, const QBrush &paint) const {
    canvas.stroke(path, Stroke{argb(kOutlineInk), w0(), Qt::FlatCap, Qt::RoundJoin});
    canvas.fill(path, Fill{paint});
}

void AvatarFrameKit::shadow(const QPainterPath &path) const {
    canvas.fill(path.translated(0, 0.05 * radius), argb(0x80000000), 0.05 * radius);
}

// Draws a thin light along the path's upper part. The clip ends at share of the height of b and
// reaches a whole radius past its top and sides, so the line is cut at the bottom only.
void AvatarFrameKit::catchLight(const QPainterPath &path, const QRectF &b, double share) const {
    saved(canvas, [&] {
        canvas.clip(QRectF(QPointF(b.left() - radius, b.top() - radius),
                           QPointF(b.right() + radius, b.top() + share * b.height())));
        canvas.stroke(path, Stroke{argb(kCatchLight), std::max(0.018 * radius, 0.8), Qt::FlatCap, Qt::RoundJoin});
    });
}

void AvatarFrameKit::band() const { panel(subtract(shape(1.16), shape(0.98))); }

void AvatarFrameKit::arc() const { panel(arcBand(0.99, 1.13, 30, 120, 7)); }

// Paints a coloured glow along an arc, in the front pass.
void AvatarFrameKit::nebula(double mid, double width, double start, double sweep) const {
    if (behind)
        return;
    // The sweep gradient spans a full turn from start, so its stops are shrunk to the arc's part
    // of it. With a sweep of 108, f is 0.3 and the magenta peak at 0.55 lies at 0.165 of a turn,
    // about 59 degrees past start.
    const double f = sweep / 360;
    const QGradientStops stops{{0, violetAt(0.15)},      {0.18 * f, violetAt(0.85)}, {0.36 * f, violetAt(0.1)},
                               {0.55 * f, magentaAt(0.8)}, {0.72 * f, magentaAt(0.12)}, {0.88 * f, pinkAt(0.65)},
                               {f, pinkAt(0.2)}};
    // The parameter sweep hides the gradient function of that name, hence the plates:: prefix.
    canvas.fill(arcBand(mid - width / 2, mid + width / 2, start, sweep), Fill{plates::sweep(centre, rad(start), stops)});
}

// Draws one chrome rail from the bottom up: shadow, outlined metal, light, groove. Inner and outer
// are in radii, start and sweep in degrees.
void AvatarFrameKit::rail(double inner, double outer, double start, double sweep, double bevel) const {
    if (behind)
        return;
    const QPainterPath p = arcBand(inner, outer, start, sweep, bevel);
    const QRectF B = p.boundingRect();
    shadow(p);
    part(p, chrome(B));
    catchLight(p, B, 0.45);
    saved(canvas, [&] {
        // The groove is a stroke centred on the inner edge; the clip keeps just the half that lies
        // on the metal.
        canvas.clip(p);
        QPainterPath groove;
        groove.addEllipse(centre, inner * radius, inner * radius);
        canvas.stroke(groove, Stroke{argb(0x8C000000), std::max(0.02 * radius, 0.7)});
    });
}

// Two rails of 96 degrees, centred on 270 (top) and 90 (bottom), which leaves a gap of 84 degrees
// at either side.
void AvatarFrameKit::rails() const {
    rail(1.1, 1.22, 222, 96);
    rail(1.1, 1.22, 42, 96);
}

// The shared look of galaxy panels, in the front pass. The order matters: shadow and ink lie under
// the fill, gloss and shade over it but clipped to the path, and the light comes last.
void AvatarFrameKit::panel(const QPainterPath &path) const {
    if (behind)
        return;
    shadow(path);
    // Twice w0, because the fill then covers the inner half and leaves w0 showing.
    canvas.stroke(path, Stroke{argb(kOutlineInk), 2 * w0(), Qt::FlatCap, Qt::RoundJoin});
    // This square is as wide as the whole avatar box, as paintAvatarFrame derives the radius from
    // the same ratio. Each panel thus shows its part of one gradient about the centre, not a
    // gradient of its own.
    const double side = 2 * kFrameBoxRatio * radius;
    canvas.fill(path, Fill{galaxy(QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)), path.boundingRect())});
    const QRectF B = path.boundingRect();
    saved(canvas, [&] {
        canvas.clip(path);
        const QRectF upper(B.topLeft(), QPointF(B.right(), B.center().y()));
        canvas.fillRect(upper, linear(upper.topLeft(), upper.bottomLeft(), QList<QColor>{argb(0x38FFFFFF), argb(0x05FFFFFF)}));
        canvas.fillRect(QRectF(QPointF(B.left(), B.bottom() - 0.18 * B.height()), B.bottomRight()), argb(0x30000000));
    });
    catchLight(path, B, 0.3);
}

// Draws in the one pass that back names. The ink is 2 * w0 wider than the silver, which leaves w0
// of it along either side.
void AvatarFrameKit::silverLine(const QPainterPath &path, double w, bool back) const {
    if (back != behind)
        return;
    canvas.stroke(path, Stroke{argb(kOutlineInk), 2 * w0() + w * radius, Qt::RoundCap, Qt::RoundJoin});
    // A level line has bounds of no height, which would give the chrome gradient no length; the
    // margin prevents that.
    const double g = 0.1 * radius;
    canvas.stroke(path, Stroke{chrome(path.boundingRect().adjusted(-g, -g, g, g)), w * radius, Qt::RoundCap, Qt::RoundJoin});
}

// Builds a nameplate style just for drawing a signature's ornament without a nameplate. The id
// joins frame and signature, so the two ornaments of one frame have different ids.
NameplateStyle AvatarFrameKit::ornamentStyle(PlateSig signature) const {
    NameplateStyle s;
    s.id = frame.id + QLatin1Char('-') + (signature == PlateSig::fairy ? QStringLiteral("fairy") : QStringLiteral("holo"));
    s.inlinePlate = true;
    s.body = PlateBody::capsule;
    s.cap = PlateCap::none;
    s.fill = {argb(0xFF020414), argb(0xFF3A4A80), argb(0xFFE6EBF2)};
    s.rim = s.chrome = {kWhite, argb(0xFFB8C2D6), argb(0xFF5E6880)};
    s.face = {argb(0xFF1B2140), argb(0xFF0B0E1E)};
    s.ink = kWhite;
    s.outline = QColor(Qt::transparent);
    // A fairy ornament takes the Moonfae accent even on a frame that is not Moonfae.
    s.accent = argb(signature == PlateSig::fairy || frame.moonfae ? 0xFF9AB8FF : 0xFFB8C6FF);
    s.accent2 = kWhite;
    if (signature == PlateSig::fairy)
        s.accent3 = argb(0xFFD9B3FF);
    s.symbol = PlateSymbol::emblem;
    s.symbolCount = 0;
    s.look = PlateLook::metal;
    s.mono = s.inkLines = s.upper = s.italic = s.heavy = s.sheen = s.shadow = false;
    s.plainInk = true;
    s.lineWeight = 1.2;
    s.sig = int(signature);
    s.trim = PlateTrim::full;
    s.tier = 0;
    return s;
}

// Draws an ornament at the canvas's origin, so callers move the canvas there first; size is in
// radii. There is no plate here, so the plate rect is empty and the callbacks do nothing or give
// no brush. The Sig and its style end with this call, so draw must not keep them.
void AvatarFrameKit::withSig(PlateSig signature, double size, const std::function<void(const Sig &)> &draw) const {
    const NameplateStyle style = ornamentStyle(signature);
    const Sig sig{canvas,
                  style,
                  size * radius,
                  0,
                  0,
                  QRectF(),
                  time,
                  0.0,
                  [](Canvas &, const QRectF &) {},
                  [](const QRectF &) -> std::optional<QBrush> { return std::nullopt; },
                  [](const QRectF &) {}};
    draw(sig);
}

// Sets the hub straight below the centre, k radii away, in the front pass.
void AvatarFrameKit::hub(double k, double size) const {
    if (behind)
        return;
    saved(canvas, [&] {
        const QPointF p = at(90, k);
        canvas.translate(p.x(), p.y());
        withSig(PlateSig::holo, size, [](const Sig &s) { s.hub(); });
    });
}

void AvatarFrameKit::orb(double size) const {
    if (behind)
        return;
    saved(canvas, [&] {
        const QPointF p = at(90, 1.1);
        canvas.translate(p.x(), p.y());
        withSig(PlateSig::fairy, size, [](const Sig &s) { s.orb(); });
    });
}

void AvatarFrameKit::core() const {
    if (frame.moonfae)
        orb(0.33);
    else
        hub(1.1, 0.3);
}

// Draws a pair of wings in the back pass. The angle places one wing and the other is its mirror
// image; lotusProgram's 120 lies at the lower left, and its tilt of 26 turns that wing by 120 -
// 180 + 26 = -34 degrees.
void AvatarFrameKit::wings(PlateSig signature, double angle, double k, double size, double tilt) const {
    if (!behind)
        return;
    auto one = [&] {
        saved(canvas, [&] {
            const QPointF p = at(angle, k);
            canvas.translate(p.x(), p.y());
            canvas.rotate(rad(angle - 180 + tilt));
            withSig(signature, size, [](const Sig &s) { s.behind(); });
        });
    };
    one();
    saved(canvas, [&] {
        // Moving to the centre, flipping and moving back maps x to 2 * centre.x() - x, so the
        // mirror axis runs through the centre and not the canvas's left edge.
        canvas.translate(centre.x(), 0);
        canvas.scale(-1, 1);
        canvas.translate(-centre.x(), 0);
        one();
    });
}

// Scatters stars between kmin and 1.41 radii over spread degrees from start. All chance comes from
// the frame's id and the salt, so each repaint puts the stars in the same places; a new id or salt
// moves them.
void AvatarFrameKit::stars(int count, std::uint64_t salt, double kmin, double start, double spread) const {
    if (behind)
        return;
    const std::uint64_t h = idHash(frame.id);
    Scatter g1(salt ^ h);
    for (int i = 0; i < count; ++i) {
        // Drawn into named values in a fixed order, as the order in which function arguments are
        // evaluated is not set by the language.
        const double u1 = g1.next(), u2 = g1.next(), u3 = g1.next();
        const QPointF p = at(start + u1 * spread, kmin + u2 * (1.41 - kmin));
        // Each star has its own generator for its motion, so its twinkle doesn't depend on how
        // many stars come before it.
        Scatter g2((std::uint64_t(i) * 7919) ^ h ^ salt);
        const int o = g2.below(4);
        const double ph = g2.next();
        const double s = sparkleTwinkle(time, o, ph);
        double a = 0.07 * radius * (0.55 + 0.6 * u3);
        // The twinkle scales the size by 0.55 to 1.15.
        if (time)
            a *= 0.55 + 0.6 * (0.5 + 0.5 * s);
        saved(canvas, [&] {
            canvas.translate(p.x(), p.y());
            // A sway of up to 0.3 radians either way, once in ten seconds. This draw is the last
            // from g2, so leaving it out in a still frame changes nothing else.
            if (time)
                canvas.rotate(0.3 * std::sin(2 * kPi * *time / 10 + 2 * kPi * g2.next()));
            starAt(*this, a, s, i % 2 == 1);
        });
    }
}

// Ten glowing dots over the top of the frame, between 190 and 350 degrees. Their places follow the
// frame's id, while their motion is seeded by the index alone and so is alike on all frames.
void AvatarFrameKit::specks() const {
    if (behind)
        return;
    Scatter g(idHash(frame.id) ^ 3);
    const QColor A = accent();
    for (int i = 0; i < 10; ++i) {
        const double u1 = g.next(), u2 = g.next(), u3 = g.next();
        const double theta = rad(190 + 160 * u1);
        QPointF P = centre + QPointF(std::cos(theta), std::sin(theta)) * (1.05 + 0.35 * u2) * radius;
        double l = (0.012 + 0.014 * u3) * radius, alpha = 0.55;
        if (time) {
            Scatter hm(std::uint64_t(i + 93));
            const int o = hm.below(4);
            const double ph1 = hm.next();
            const int v = hm.below(2);
            const double ph2 = hm.next();
            // Whole numbers of turns in ten seconds, here and for s2, let the motion repeat
            // without a jump.
            const double s1 = std::sin((o + 2) * 2 * kPi * *time / 10 + 2 * kPi * ph1);
            const double s2 = std::sin((v + 1) * 2 * kPi * *time / 10 + 2 * kPi * ph2);
            P.ry() += 0.025 * radius * s2;
            // m runs from 0 to 0.5, so the size factor goes from 0.6 to 1.1 and the alpha from 0.2
            // to 0.7.
            const double m = 0.5 * (0.5 + 0.5 * s1);
            l *= m + 0.6;
            alpha = m + 0.2;
        }
        canvas.fill(circle(P, 2.4 * l), plates::at(A, alpha), 1.6 * l);
        canvas.fill(circle(P, l), kWhite);
    }
}

// Draws half of a tilted ellipse and, in the pass it belongs to, the planet on it. a and b are
// semi-axes in radii; a negative tilt raises the right end.
void AvatarFrameKit::orbit(double a, double b, double size, double tilt) const {
    const double T = rad(tilt), r = radius;
    auto pt = [&](double th) {
        return centre + QPointF(a * r * std::cos(th) * std::cos(T) - b * r * std::sin(th) * std::sin(T),
                                a * r * std::cos(th) * std::sin(T) + b * r * std::sin(th) * std::cos(T));
    };
    // The front half passes before the picture, the other half behind it.
    const double from = behind ? kPi : 0;
    QPainterPath path;
    for (int i = 0; i <= 60; ++i) {
        const QPointF p = pt(from + i * kPi / 60);
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    canvas.stroke(path, Stroke{QBrush(magentaAt(0.45)), 0.07 * r, Qt::FlatCap, Qt::MiterJoin, 0.05 * r});
    // Passing behind as back makes silverLine's pass test hold in both passes, so both halves get
    // their line.
    silverLine(path, 0.035, behind);
    // The planet: one turn every ten seconds, smaller behind.
    double phi = time ? std::fmod(*time / 10 * 360, 360.0) : 0;
    const double th = rad(phi);
    // Exactly one pass draws the planet. At 2.5 seconds it stands at 90 degrees, in front and at
    // full size; at 7.5 it is at 270, behind, at 0.7 of it. A still frame has angle 0, whose sine
    // counts as front, so the planet rests at the right end.
    if ((std::sin(th) >= 0) == behind)
        return;
    saved(canvas, [&] {
        const QPointF p = pt(th);
        canvas.translate(p.x(), p.y());
        const double k = (0.85 + 0.15 * std::sin(th)) * size;
        if (frame.moonfae)
            withSig(PlateSig::fairy, 1.1 * k, [](const Sig &s) { s.orb(); });
        else
            withSig(PlateSig::holo, k, [](const Sig &s) { s.hub(); });
    });
}

// Draws a blade-shaped plate in the front pass. rect is in radii from the centre; plateIn converts
// from canvas coordinates. Most details scale with the plate's height, not the radius.
void AvatarFrameKit::plate(const QRectF &rect, bool withRails) const {
    if (behind)
        return;
    const double r = radius;
    const QRectF R(QPointF(centre.x() + rect.left() * r, centre.y() + rect.top() * r),
                   QPointF(centre.x() + rect.right() * r, centre.y() + rect.bottom() * r));
    const QPainterPath path = closedOutline(PlateBody::blade, R);
    const double h = R.height();
    canvas.fill(path.translated(0, 0.07 * h), argb(0x73000000), 0.08 * h);
    canvas.stroke(path, Stroke{argb(kOutlineInk), 2 * w0(), Qt::FlatCap, Qt::MiterJoin});
    canvas.fill(path, Fill{galaxy(R.adjusted(-h, -h, h, h), path.boundingRect())});
    saved(canvas, [&] {
        canvas.clip(path);
        const QRectF gloss(R.topLeft(), QPointF(R.right(), R.center().y()));
        canvas.fillRect(gloss, linear(gloss.topLeft(), gloss.bottomLeft(), QList<QColor>{argb(0x38FFFFFF), argb(0x05FFFFFF)}));
        // A coloured strip along the top 7% of the height. Its gradient runs sideways, so the y of
        // 0 in its end points has no effect.
        canvas.fillRect(QRectF(R.topLeft(), QPointF(R.right(), R.top() + 0.07 * h)),
                        linear(QPointF(R.left(), 0), QPointF(R.right(), 0),
                               QGradientStops{{0, violetAt(0.15)}, {0.18, violetAt(0.8)}, {0.36, violetAt(0.1)},
                                              {0.55, magentaAt(0.75)}, {0.72, magentaAt(0.12)}, {0.88, pinkAt(0.6)},
                                              {1, pinkAt(0.2)}}));
        canvas.fillRect(QRectF(QPointF(R.right() - 2.2 * h, R.bottom() - 0.13 * h), R.bottomRight()),
                        linear(QPointF(R.right() - 2.2 * h, 0), QPointF(R.right(), 0),
                               QList<QColor>{violetAt(0), violetAt(0.7), magentaAt(0.75), pinkAt(0.35)}));
    });
    if (!withRails)
        return;
    // The sign v turns d outwards at either edge, so both rails have their long side outside. At a
    // height of 40 a rail reaches 3.2 to each side of the edge; its outer side starts 8 in from
    // the end, its inner side 13.6.
    for (int v : {-1, 1}) {
        const double y = v < 0 ? R.top() : R.bottom(), d = 0.08 * h * v;
        const QPainterPath t = polygon({QPointF(R.left() + 0.2 * h, y + d), QPointF(R.right() - 0.2 * h, y + d),
                                        QPointF(R.right() - 0.34 * h, y - d), QPointF(R.left() + 0.34 * h, y - d)});
        const QRectF bounds(QPointF(R.left(), y - 0.1 * h), QPointF(R.right(), y + 0.1 * h));
        shadow(t);
        part(t, chrome(bounds));
        catchLight(t, bounds);
    }
}

// ---- The card kit --------------------------------------------------------

CardKit::CardKit(Canvas &c, const QRectF &card_, std::optional<double> t, bool behind_, double r, double corner_,
                 const ProfileFrame &frame_, ProgramRef shader_)
    : AvatarFrameKit(c, card_.center(), r, t, behind_, _frame, std::move(shader_)), card(card_), corner(corner_),
      _frame{frame_.id, {}, frame_.moonfae} {}

QPointF CardKit::pt(double fx, double fy) const {
    return {card.left() + fx * card.width(), card.top() + fy * card.height()};
}

// The card's outline grown by grow radii. The corner grows by the same amount, which keeps the
// edges parallel: at radius 100 and corner 20, a grow of 0.08 gives 8 more on each side and a
// corner of 28. Shrinking stops at square corners.
QPainterPath CardKit::rr(double grow) const {
    const double g = grow * radius, c = std::max(0.0, corner + g);
    return roundRect(card.adjusted(-g, -g, g, g), c);
}

// The ring between two grown outlines; a must be the smaller, or nothing is left.
QPainterPath CardKit::edge2(double a, double b) const { return subtract(rr(b), rr(a)); }

void CardKit::galaxyBand() const { panel(edge2(0.02, 0.08)); }

// Picks the ornament by variant, the orb a tenth larger. Unlike core(), it takes its place in
// canvas coordinates.
void CardKit::coreAt(QPointF p, double k) const {
    if (frame.moonfae)
        orbAt(p, 1.1 * k);
    else
        hubAt(p, k);
}

void CardKit::hubAt(QPointF p, double k) const {
    if (behind)
        return;
    saved(canvas, [&] {
        canvas.translate(p.x(), p.y());
        withSig(PlateSig::holo, k, [](const Sig &s) { s.hub(); });
    });
}

void CardKit::orbAt(QPointF p, double k) const {
    if (behind)
        return;
    saved(canvas, [&] {
        canvas.translate(p.x(), p.y());
        withSig(PlateSig::fairy, k, [](const Sig &s) { s.orb(); });
    });
}

// Unlike wings(), this draws in the front pass and just one wing ornament, turned by 40 degrees.
// starSpineProgram keeps it off the card with outsideCard.
void CardKit::wingsAt(PlateSig signature, QPointF p) const {
    if (behind)
        return;
    saved(canvas, [&] {
        canvas.translate(p.x(), p.y());
        canvas.rotate(0.6981317007977318);
        withSig(signature, 0.5, [](const Sig &s) { s.behind(); });
    });
}

// Runs step with the card's own area cut out of the clip. The outer rectangle reaches four card
// widths past each side, which bounds what step can paint.
void CardKit::outsideCard(const std::function<void()> &step) const {
    saved(canvas, [&] {
        const double g = 4 * card.width();
        QPainterPath outer;
        outer.addRect(card.adjusted(-g, -g, g, g));
        canvas.clip(subtract(outer, rr()));
        step();
    });
}

// Draws random points in bounds and keeps those that pass test, until count are found. It gives up
// after 60 tries per wanted point (1080 for 18), so a narrow area can yield fewer, and an
// impossible test still ends.
QList<QPointF> CardKit::scatter(int count, std::uint64_t salt, const std::function<bool(QPointF)> &test,
                                const QRectF &bounds) const {
    QList<QPointF> out;
    Scatter g(salt ^ idHash(frame.id));
    for (int n = 0; n < count * 60 && out.size() < count; ++n) {
        const double u1 = g.next(), u2 = g.next();
        const QPointF p(bounds.left() + u1 * bounds.width(), bounds.top() + u2 * bounds.height());
        if (test(p))
            out.append(p);
    }
    return out;
}

// Scatters twinkling stars in the ring from a to b radii outside the card. When room is set, a
// star's centre must also lie far enough inside it for the whole glow to fit.
void CardKit::starsAbout(int count, double a, double b, std::uint64_t salt, double size) const {
    if (behind)
        return;
    const QPainterPath R = edge2(a, b);
    // A star's glow reaches 1.6 times its largest size from its centre.
    const double reach = 1.6 * radius * size * 1.15 * (time ? 1.15 : 1.0);
    const std::optional<QRectF> within = room ? std::optional(room->adjusted(reach, reach, -reach, -reach)) : std::nullopt;
    const QList<QPointF> points = scatter(
        count, salt, [&](QPointF p) { return R.contains(p) && (!within || within->contains(p)); }, R.boundingRect());
    const std::uint64_t h = idHash(frame.id);
    for (qsizetype g = 0; g < points.size(); ++g) {
        Scatter G((std::uint64_t(g) * 7919) ^ h ^ salt);
        const double u1 = G.next();
        const int o = G.below(4);
        const double ph = G.next();
        const double s = sparkleTwinkle(time, o, ph);
        double c = radius * size * (0.55 + 0.6 * u1);
        if (time)
            c *= 0.55 + 0.6 * (0.5 + 0.5 * s);
        saved(canvas, [&] {
            canvas.translate(points[g].x(), points[g].y());
            if (time)
                canvas.rotate(0.3 * std::sin(2 * kPi * *time / 10 + 2 * kPi * G.next()));
            starAt(*this, c, s, g % 2 == 1);
        });
    }
}

// Undoes the mapping in plate(), so the rect comes out as given. The radius divides here and must
// not be zero.
void CardKit::plateIn(const QRectF &rect, bool withRails) const {
    const double r = radius;
    plate(QRectF(QPointF((rect.left() - centre.x()) / r, (rect.top() - centre.y()) / r),
                 QPointF((rect.right() - centre.x()) / r, (rect.bottom() - centre.y()) / r)),
          withRails);
}

// ---- Painting a pass -----------------------------------------------------

void paintAvatarFrame(Canvas &canvas, QSizeF box, const AvatarFrame &frame, bool behind, std::optional<double> time,
                      ProgramRef shader) {
    // The radius comes from the box's width alone; the height just centres the frame.
    const AvatarFrameKit kit(canvas, QPointF(box.width() / 2, box.height() / 2), box.width() / kFrameBoxRatio / 2, time,
                             behind, frame, std::move(shader));
    if (frame.paint)
        frame.paint(kit);
}

void paintCardFrame(Canvas &canvas, QSizeF size, const ProfileFrame &frame, bool behind, std::optional<double> time,
                    ProgramRef shader) {
    const double w = size.width();
    // Both measures stop growing on wide cards: a width of 300 gives radius 96 and corner 21, a
    // width of 500 gives 134.4 and 22.
    const CardKit kit(canvas, QRectF(QPointF(0, 0), size), time, behind, 0.32 * std::min(w, 420.0),
                      std::min(0.07 * w, 22.0), frame, std::move(shader));
    if (frame.paint)
        frame.paint(kit);
}

// ---- Families ------------------------------------------------------------

namespace {
// The defaults are what an id of no known shape wears: level 5, not Moonfae.
struct Worn {
    int level = 5;
    bool moonfae = false;
};

Worn wornOf(const QRegularExpression &shape, const QString &id) {
    const QRegularExpressionMatch m = shape.match(id);
    if (!m.hasMatch())
        return {};
    // The pattern allows only a digit from 1 to 5 here, so toInt can't fail.
    return {m.captured(1).toInt(), m.captured(2) == u"moonfae"};
}

// Builds ids such as lotus-3-moonfae, the same form the patterns below accept.
QString canonical(const char *prefix, int level, bool moonfae) {
    return QLatin1String(prefix) + QString::number(level) + (moonfae ? QStringLiteral("-moonfae") : QStringLiteral("-prismatic"));
}

// wornOf relies on group 1 being the level and group 2 the variant. The \z refuses a trailing
// newline, which $ would let through.
const QRegularExpression &lotusShape() {
    static const QRegularExpression re(QStringLiteral("^lotus-([1-5])-(prismatic|moonfae)\\z"));
    return re;
}
const QRegularExpression &starSpineShapeRe() {
    static const QRegularExpression re(QStringLiteral("^star-spine-([1-5])-(prismatic|moonfae)\\z"));
    return re;
}
const QRegularExpression &orbitShape() {
    static const QRegularExpression re(QStringLiteral("^orbit-([1-5])-(prismatic|moonfae)\\z"));
    return re;
}

// Levels add up: 2 brings the rail, 3 the orb or hub, 4 the wings, 5 the stars. The wings show in
// the back pass and all else in the front one, as each kit method checks the pass itself.
void lotusProgram(const AvatarFrameKit &k, int n, bool m) {
    const PlateSig S = m ? PlateSig::fairy : PlateSig::holo;
    if (n >= 4) {
        k.wings(S, 120, 0.95, m ? 0.36 : 0.34, 26);
        k.wings(S, 105, 1.0, m ? 0.24 : 0.22, 62);
    }
    // It takes the kit as an argument because it may draw on the real canvas or on that of the
    // kept picture.
    auto still = [n, m](const AvatarFrameKit &on) {
        on.arc();
        on.nebula(1.1, 0.035, 36, 108);
        if (n >= 2)
            on.rail(1.13, 1.18, 56, 68, 3);
        if (n >= 3) {
            if (m)
                on.orb(0.3);
            else
                on.hub(1.09, 0.26);
        }
    };
    // What stands still in front, drawn before anything that moves, is one
    // kept picture under the moving stars and specks.
    if (k.behind || !k.time || k.shader) {
        still(k); // with the program the arc's galaxy moves too
    } else {
        const double r = k.radius;
        // The key must hold all that the still picture depends on. Level and variant are in the
        // id, and 17 digits tell any two doubles apart, so a frame of another size or place never
        // gets this picture.
        const QString key = QStringList{QStringLiteral("lotus-still"), k.frame.id, QString::number(r, 'g', 17),
                                        QString::number(k.centre.x(), 'g', 17), QString::number(k.centre.y(), 'g', 17)}
                                .join(QChar(u'\n'));
        k.canvas.sharedPart(key, QStringLiteral("still"), QRectF(k.centre - QPointF(1.8 * r, 1.8 * r), QSizeF(3.6 * r, 3.6 * r)),
                            [&](Canvas &on) { still(AvatarFrameKit(on, k.centre, r, k.time, k.behind, k.frame, k.shader)); });
    }
    if (n == 5) {
        k.stars(7, 45, 1.12, 195, 150);
        if (m)
            k.specks();
    }
}

// Builds the spine by level: 2 adds the band round the card, 3 the core, 4 the wing, 5 the stars.
// The wing goes before the core, which then covers it where they meet.
void starSpineProgram(const CardKit &k, int n, bool m) {
    if (n >= 2)
        k.galaxyBand();
    // The core's centre: the card's left edge, 2% down, moved out by 0.108 radii to sit over the
    // spine.
    const QPointF K = k.pt(0, 0.02) - QPointF(0.108 * k.radius, 0);
    const auto [panelPath, linePath] =
        starSpineShape(k.card, n >= 3 ? std::optional<double>(K.y()) : std::nullopt, k.radius);
    k.panel(panelPath);
    k.silverLine(linePath, 0.02);
    if (n >= 4)
        k.outsideCard([&] { k.wingsAt(m ? PlateSig::fairy : PlateSig::holo, k.pt(0, 0.02)); });
    if (n >= 3)
        k.coreAt(K, 0.32);
    if (n == 5)
        k.starsAbout(18, 0.22, 0.75, 1, 0.075);
}

// Level 2 adds rails, 3 the core, 4 the orbit, 5 the stars. The rails come after the nebula, so
// the top one covers its middle and leaves the glow at its ends.
void orbitFrameProgram(const AvatarFrameKit &k, int n) {
    k.band();
    k.nebula(1.13, 0.05, 200, 140);
    if (n >= 2)
        k.rails();
    if (n >= 3)
        k.core();
    if (n >= 4)
        k.orbit(1.42, 0.42, 0.18, -16);
    if (n == 5)
        k.stars(9, 2, 1.2, 190, 160);
}

void orbitPlateProgram(const CardKit &k, int n) {
    const double W = k.card.width(), h = k.card.height(), r = k.radius;
    // Scales the tilt with the plate's shape: a plate of 250 by 54 gives 1 and so -6 degrees, one
    // of 500 by 54 gives 0.5 and -3. A long plate tilts less, which keeps the ellipse's ends from
    // swinging far up and down.
    const double s = std::clamp(W > 0 ? h / W * 250 / 54 : 1.6, 0.25, 1.6);
    // orbit() takes radii, hence the division by r. It runs before plateIn, so the plate covers
    // the line where they overlap. orbitReach repeats these numbers; change both together.
    if (n >= 4)
        k.orbit(W / 2 * 1.12 / r, h * 0.95 / r, 0.22, -6 * s);
    k.plateIn(k.card, n >= 2);
    if (n >= 3)
        k.coreAt(k.pt(1, 0.5), 0.3);
    if (n == 5)
        k.starsAbout(10, 0.15, 0.65, 3, 0.06);
}

template <class Ref, class Make>
Ref madeOnce(QHash<QString, Ref> &made, const QString &id, Make &&make) {
    // Returns the shared object already made for this id, or makes and keeps it. make runs on a
    // miss only, and entries stay for the life of the hash.
    auto it = made.constFind(id);
    if (it != made.constEnd())
        return *it;
    Ref r = make();
    made.insert(id, r);
    return r;
}
} // namespace

FrameRef lotusFrameOf(const QString &id) {
    const Worn w = wornOf(lotusShape(), id);
    return lotusFrame(w.level, w.moonfae);
}

// The level is clamped before the id is built, so levels 0 and 1 share one object, as do 5 and 9.
FrameRef lotusFrame(int level, bool moonfae) {
    static QHash<QString, FrameRef> made;
    const int n = std::clamp(level, 1, 5);
    const QString id = canonical("lotus-", n, moonfae);
    return madeOnce(made, id, [&] {
        // The lambda copies the level and variant, as the frame outlives this call.
        return std::make_shared<const AvatarFrame>(
            AvatarFrame{id, [n, moonfae](const AvatarFrameKit &k) { lotusProgram(k, n, moonfae); }, moonfae});
    });
}

ProfileFrameRef starSpineOf(const QString &id) {
    const Worn w = wornOf(starSpineShapeRe(), id);
    return starSpine(w.level, w.moonfae);
}

ProfileFrameRef starSpine(int level, bool moonfae) {
    static QHash<QString, ProfileFrameRef> made;
    const int n = std::clamp(level, 1, 5);
    const QString id = canonical("star-spine-", n, moonfae);
    return madeOnce(made, id, [&] {
        return std::make_shared<const ProfileFrame>(
            ProfileFrame{id, [n, moonfae](const CardKit &k) { starSpineProgram(k, n, moonfae); }, moonfae});
    });
}

// Returns the spine's closed panel and its open outer line. Both cut in at 45 degrees, since d
// serves as width and height. For a card at 0, 0 of height 300 with r 100 and no core, the panel
// runs (-2, -8), (-18, 8), (-18, 185), (-2, 201).
std::pair<QPainterPath, QPainterPath> starSpineShape(const QRectF &card, std::optional<double> coreY, double r) {
    const double L = card.left() - 0.02 * r, O = card.left() - 0.18 * r, d = L - O;
    const double T = card.top() - 0.08 * r, Y = card.top() + 0.67 * card.height();
    QPainterPath panel, line;
    panel.setFillRule(Qt::WindingFill);
    // With a core the spine starts level at the core's height, and the silver line leaves out that
    // flat top.
    if (coreY) {
        panel.moveTo(L, *coreY);
        panel.lineTo(O, *coreY);
        line.moveTo(O, *coreY);
    } else {
        panel.moveTo(L, T);
        panel.lineTo(O, T + d);
        line.moveTo(L, T);
        line.lineTo(O, T + d);
    }
    // Both paths share the lower end; the panel alone is then closed, so no silver runs along the
    // card.
    for (QPainterPath *p : {&panel, &line}) {
        p->lineTo(O, Y - d);
        p->lineTo(L, Y);
    }
    panel.closeSubpath();
    return {panel, line};
}

OrbitWorn orbitWorn(const QString &id) {
    const Worn w = wornOf(orbitShape(), id);
    return {w.level, w.moonfae};
}

// The bare id orbit counts too, though it fails the pattern; orbitWorn then gives it level 5.
bool isOrbitFrame(const QString &id) { return id == u"orbit" || orbitShape().match(id).hasMatch(); }

// No clamp is needed, since an id gives a level from 1 to 5 or the default 5. All unknown ids
// share the object of orbit-5-prismatic.
FrameRef orbitFrameOf(const QString &id) {
    static QHash<QString, FrameRef> made;
    const OrbitWorn w = orbitWorn(id);
    const QString cid = canonical("orbit-", w.level, w.moonfae);
    return madeOnce(made, cid, [&] {
        const int n = w.level;
        return std::make_shared<const AvatarFrame>(
            AvatarFrame{cid, [n](const AvatarFrameKit &k) { orbitFrameProgram(k, n); }, w.moonfae});
    });
}

ProfileFrameRef orbitPlateOf(const QString &id) {
    // A hash of its own: frames and plates use the same ids but are different types.
    static QHash<QString, ProfileFrameRef> made;
    const OrbitWorn w = orbitWorn(id);
    const QString cid = canonical("orbit-", w.level, w.moonfae);
    return madeOnce(made, cid, [&] {
        const int n = w.level;
        return std::make_shared<const ProfileFrame>(
            ProfileFrame{cid, [n](const CardKit &k) { orbitPlateProgram(k, n); }, w.moonfae});
    });
}

// At font size 20, H is 30, and the first value is 27.9 below level 3 and 33.9 from there on, the
// level at which orbitPlateProgram sets a core on the right end.
OrbitTagGeometry orbitTagGeometry(const QString &plateId, double fontSize) {
    const double H = 1.5 * fontSize;
    const int n = orbitWorn(plateId).level;
    return {(n >= 3 ? 0.95 : 0.75) * H + 0.18 * H, H, 0.18 * H, 0.75 * H + 0.18 * H};
}

// How far the orbit reaches: the width counts from the plate's end, the height from its middle
// line. A plate of 250 by 54 at level 5, not Moonfae, gives about 21.5 and 60.3.
QSizeF orbitReach(const QString &plateId, double plateWidth, double height) {
    const OrbitWorn w = orbitWorn(plateId);
    // Below level 4 there is no orbit. The empty result is an invalid QSizeF of -1 by -1, not
    // zero, so check it before adding it to a size.
    if (w.level < 4 || plateWidth <= 0 || height <= 0)
        return {};
    // The plate program's ellipse: semi-axes 0.56 W and 0.95 h, turned.
    const double W = plateWidth, h = height, r = 1.48 * h;
    const double T = -6 * std::clamp(h / W * 250 / 54, 0.25, 1.6) * kPi / 180;
    const double A = 0.56 * W, B = 0.95 * h, c = std::cos(T), s = std::sin(T);
    // The glow of the stroke; a Moonfae planet's halo reaches further.
    const double pad = w.moonfae ? 0.16 * r : 0.09 * r;
    // The half width and half height of the box round a turned ellipse, plus the glow.
    return {std::sqrt(A * A * c * c + B * B * s * s) - W / 2 + pad, std::sqrt(A * A * s * s + B * B * c * c) + pad};
}

void paintOrbitPlate(Canvas &canvas, QSizeF size, const ProfileFrame &plate, const OrbitTagGeometry &g, bool behind,
                     std::optional<double> time, ProgramRef shader) {
    const double H = g.height;
    // The card is the tag's box less the inset at either end, centred in height. A box of 200 by
    // 40 with inset 6 and height 30 gives a card from (6, 5) to (194, 35).
    const QRectF card(QPointF(g.inset, size.height() / 2 - H / 2), QPointF(size.width() - g.inset, size.height() / 2 + H / 2));
    CardKit kit(canvas, card, time, behind, 1.48 * H, 0.2 * H, plate, std::move(shader));
    // The tag's box is all a name row gives it: what lies past it is cut.
    kit.room = QRectF(QPointF(0, 0), size);
    if (plate.paint)
        plate.paint(kit);
}

} // namespace quorvel::plates
