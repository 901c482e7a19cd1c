/*
 * Draws one frame of an effect for a progress from 0 to 1, keeping no state of motion between
 * frames. Each frame restarts the random numbers from the seed, so an item gets the same numbers
 * every time and only the progress moves it. With sprites, paintAt draws a backdrop for some
 * effects, then small and large sprites; without them it uses an emoji plan, or else shapes drawn
 * by code. Both flights place items by placeOnFlight and draw them through BandedPictures where
 * the canvas allows. Laid-out texts and padded pictures are cached, as they are needed again on
 * every frame.
 */
#include "quorvel_screens/effects/effect_painter.h"

#include "quorvel_screens/effects/device_pixels.h"

#include "quorvel_messaging/message_text/text_reactions.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace quorvel::effects {

namespace {

constexpr double kPi = std::numbers::pi;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// y of the timing curve through (0,0), (x1,y1), (x2,y2), (1,1) at x.
double bezierAt(double x1, double y1, double x2, double y2, double x) {
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // One coordinate of the cubic curve at parameter u, with the end points 0 and 1 already put
    // in.
    auto coord = [](double a, double b, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    // Finds by halving the u whose x is the one asked for, then returns the y there. This needs x
    // to grow with u, which holds while x1 and x2 lie within 0 to 1, as they do for the curves
    // below. For easeInOut at 0.5 the first guess, u = 0.5, already fits and gives 0.5.
    double lo = 0, hi = 1, u = x;
    for (int i = 0; i < 40; ++i) {
        const double cx = coord(x1, x2, u);
        if (std::abs(cx - x) < 1e-7)
            break;
        if (cx < x)
            lo = u;
        else
            hi = u;
        u = (lo + hi) / 2;
    }
    return coord(y1, y2, u);
}

// Emoji clusters of a text, drawn in the colour emoji font: the text
// font may carry plain outline forms of some of them.
QList<QTextLayout::FormatRange> emojiRanges(const QString &text, const QFont &font) {
    QList<QTextLayout::FormatRange> out;
    // Walks whole grapheme clusters, so an emoji made of several code points, such as one with a
    // skin tone, is never split between fonts.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (true) {
        const qsizetype to = clusters.toNextBoundary();
        if (to < 0)
            break;
        if (isEmojiRun(text.mid(from, to - from), 16)) {
            // Adjoining emoji share one range: after "Hi", two emoji of two code units each give
            // start 2, length 4.
            if (!out.isEmpty() && out.last().start + out.last().length == from) {
                out.last().length += int(to - from);
            } else {
                QTextLayout::FormatRange r;
                r.start = int(from);
                r.length = int(to - from);
                r.format.setFont(effectEmojiFont(font));
                out << r;
            }
        }
        from = to;
    }
    return out;
}

// Picture scale of laid-out texts: sharp up to 1.5 times their size at 2x.
constexpr double kTextPictureScale = 3;

} // namespace

namespace curves {
double easeIn(double x) { return bezierAt(0.42, 0, 1, 1, x); }
double easeOut(double x) { return bezierAt(0.25, 0.1, 0.25, 1, x); }
double easeOutCubic(double x) { return bezierAt(0.215, 0.61, 0.355, 1, x); }
// The only curve here that goes past its goal: near x = 0.65 it is about 1.09 before it settles to
// 1. A caller that needs a value within 0 to 1 has to clamp it.
double easeOutBack(double x) { return bezierAt(0.175, 0.885, 0.32, 1.275, x); }
double easeInOut(double x) { return bezierAt(0.42, 0, 0.58, 1, x); }
double easeOutQuill(double x) { return bezierAt(0, 0, 0.58, 1, x); }
} // namespace curves

EffectRandom::EffectRandom(quint64 seed) : _state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

// Each call moves the sequence on, so the order and number of calls decide what every later item
// gets. One more call in the middle of a frame rearranges all that draws after it from the same
// generator.
double EffectRandom::next() {
    // splitmix64: every seed, even 0, starts a well-mixed sequence.
    quint64 z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits, as many as a double holds exactly, divided by 2^53: the result can be 0 but
    // never 1.
    return double(z >> 11) * (1.0 / 9007199254740992.0);
}

// Gives 0 to n - 1: with n = 7, a draw of 0.75 gives 5. For n of 0 or less it returns 0 without
// using up a number.
int EffectRandom::pick(int n) { return n <= 0 ? 0 : std::min(n - 1, int(next() * n)); }

// The frames lie side by side in one image and change eight times a second, with index shifting
// where an item starts. A sheet 600 wide with 6 frames, at index 2 and 0.3 seconds, gives (2 + 2)
// % 6 = 4, so the part from x = 400, 100 wide.
QRectF EffectSprite::at(int index, double seconds) const {
    const int n = std::max(1, frames);
    const double w = double(image.width()) / n;
    int frame = 0;
    if (n > 1) {
        frame = int((qint64(index) + qint64(std::floor(seconds * 8))) % n);
        // The remainder of a negative number is negative in C++, and would point left of the
        // image.
        if (frame < 0)
            frame += n;
    }
    return QRectF(frame * w, 0, w, image.height());
}

// The emoji family goes first and the base families follow for whatever it lacks. Size and weight
// stay those of the base.
QFont effectEmojiFont(const QFont &base) {
    QFont f = base;
    QStringList families{QStringLiteral("Noto Color Emoji")};
    families << base.families();
    f.setFamilies(families);
    return f;
}

QString toString(EffectFlight flight) {
    switch (flight) {
    case EffectFlight::rise:
        return QStringLiteral("_Flight.rise");
    case EffectFlight::fall:
        return QStringLiteral("_Flight.fall");
    case EffectFlight::burst:
        break;
    }
    return QStringLiteral("_Flight.burst");
}

EffectSpritePlan spritePlanOf(ScreenEffect effect) {
    using F = EffectFlight;
    switch (effect) {
    case ScreenEffect::balloons: return {F::rise, 14, F::rise, 4, false};
    case ScreenEffect::confetti: return {F::fall, 64, F::rise, 3, true};
    case ScreenEffect::celebration: return {F::fall, 16, F::rise, 3, false};
    case ScreenEffect::fireworks: return {F::burst, 10, F::rise, 3, false};
    case ScreenEffect::kisses: return {F::rise, 22, F::rise, 4, false};
    case ScreenEffect::hearts: return {F::rise, 24, F::rise, 4, false};
    case ScreenEffect::snow: return {F::fall, 56, F::fall, 3, true};
    case ScreenEffect::lasers: return {F::burst, 14, F::rise, 3, false};
    case ScreenEffect::quorvels: return {F::rise, 12, F::rise, 6, false};
    case ScreenEffect::wow: return {F::burst, 28, F::burst, 3, false};
    case ScreenEffect::thanks: return {F::fall, 24, F::fall, 3, false};
    case ScreenEffect::goodNight: return {F::fall, 20, F::fall, 3, false};
    case ScreenEffect::goodMorning: return {F::rise, 18, F::rise, 4, false};
    case ScreenEffect::getWell: return {F::rise, 18, F::rise, 4, false};
    case ScreenEffect::bye: return {F::rise, 14, F::rise, 5, false};
    case ScreenEffect::hungry: return {F::fall, 26, F::rise, 3, false};
    case ScreenEffect::sorry: return {F::fall, 22, F::fall, 2, false};
    case ScreenEffect::party: return {F::fall, 24, F::rise, 4, false};
    case ScreenEffect::echo: return {F::rise, 10, F::rise, 3, false};
    // Spotlight has no row of its own and takes the plan after the switch, as would a value not
    // listed here.
    case ScreenEffect::spotlight: break;
    }
    return {F::fall, 10, F::rise, 2, false};
}

// The effects without a plan here are the ones drawn() has a case for. A new effect needs one or
// the other, or nothing shows when there are no sprites.
std::optional<EffectEmojiPlan> emojiPlanOf(ScreenEffect effect) {
    using F = EffectFlight;
    auto list = [](std::initializer_list<const char *> e) {
        QStringList out;
        for (const char *s : e)
            out << QString::fromUtf8(s);
        return out;
    };
    switch (effect) {
    // Items go through the list in turn, so a repeated emoji is shown more often: the kiss mark
    // holds two of four places and gets 13 of the 26 items.
    case ScreenEffect::kisses: return EffectEmojiPlan{list({"💋", "😘", "💋", "💕"}), F::rise, 26};
    case ScreenEffect::wow: return EffectEmojiPlan{list({"🤩", "✨", "❗", "🤯", "⭐"}), F::burst, 34};
    case ScreenEffect::thanks: return EffectEmojiPlan{list({"🙏", "💐", "🌸", "🌷", "✨"}), F::fall, 30};
    case ScreenEffect::goodNight: return EffectEmojiPlan{list({"🌙", "⭐", "💤", "✨", "🌟"}), F::fall, 26};
    case ScreenEffect::goodMorning:
        // U+FE0F asks for the colour form of a sign that also has a plain text form.
        return EffectEmojiPlan{list({"☀\uFE0F", "🌤\uFE0F", "🌻", "☕", "🐦"}), F::rise, 24};
    case ScreenEffect::getWell: return EffectEmojiPlan{list({"🌷", "💐", "🩹", "🍵", "💛"}), F::rise, 24};
    case ScreenEffect::bye: return EffectEmojiPlan{list({"👋", "👋🏽", "👋🏻", "👋🏿"}), F::rise, 22};
    case ScreenEffect::hungry: return EffectEmojiPlan{list({"🍕", "🍔", "🌮", "🍜", "🍟", "🍩"}), F::fall, 30};
    case ScreenEffect::sorry: return EffectEmojiPlan{list({"🥺", "💧", "💙", "💧"}), F::fall, 28};
    case ScreenEffect::party: return EffectEmojiPlan{list({"🪩", "🎶", "🕺", "💃", "✨"}), F::fall, 30};
    default: return std::nullopt;
    }
}

// The colours are static because the span only points at them and must stay valid after the
// return.
std::span<const QColor> EffectPainter::partyPalette() {
    static const QColor p[] = {QColor(0xFF5A5F), QColor(0xFFB400), QColor(0x00C2A8), QColor(0x4F5BD5),
                               QColor(0xB5279F), QColor(0x2A9D4B), QColor(0x4CC9F0)};
    return p;
}

std::span<const QColor> EffectPainter::warmPalette() {
    static const QColor p[] = {QColor(0xFFD166), QColor(0xFFB400), QColor(0xFF8C42), QColor(0xFFF1B8), QColor(0xE63946)};
    return p;
}

// Progress is a function, asked anew at each paint, so the painter follows the run without being
// told of its steps.
EffectPainter::EffectPainter(ScreenEffect effect, std::function<double()> progress, int seed, EffectSpritesPtr sprites,
                             EffectTextStyle style, QString text)
    : _effect(effect), _progress(std::move(progress)), _seed(seed), _sprites(std::move(sprites)),
      _style(std::move(style)), _text(std::move(text)) {}

const EffectPainter::LaidOut &EffectPainter::laidOut(const QString &text, double size,
                                                     std::optional<QColor> color) const {
    // The font and the default colour are not part of the key. Both come from _style, so the
    // cached pictures hold only as long as it stays the same.
    const QString key = text + u' ' + QString::number(size) + u' ' +
                        (color ? QString::number(color->rgba()) : QStringLiteral("-"));
    // Entries are held by pointer, so a reference given out earlier stays good when the cache
    // grows.
    if (auto it = _cache.constFind(key); it != _cache.constEnd())
        return **it;
    QFont font = _style.font;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    QTextLayout layout(text, font);
    layout.setFormats(emojiRanges(text, font));
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    const double lineHeight = size * 1.1;
    if (line.isValid()) {
        // A width no text here reaches; the true width is taken from naturalTextWidth()
        // afterwards.
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, (lineHeight - line.height()) / 2));
    }
    layout.endLayout();
    auto out = std::make_shared<LaidOut>();
    out->size = QSizeF(line.isValid() ? line.naturalTextWidth() : 0, lineHeight);
    // A text of 50 by 44 gets 150 by 132 pixels. The minimum of 1 keeps the image valid for a text
    // without width.
    const QSize px(std::max(1, int(std::ceil(out->size.width() * kTextPictureScale))),
                   std::max(1, int(std::ceil(out->size.height() * kTextPictureScale))));
    out->picture = QImage(px, QImage::Format_ARGB32_Premultiplied);
    out->picture.setDevicePixelRatio(kTextPictureScale);
    out->picture.fill(Qt::transparent);
    {
        // The inner block ends the painter before the picture is stored and used.
        QPainter p(&out->picture);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The colour asked for comes first, then that of the style, then a near black.
        p.setPen(color ? *color : _style.color.value_or(QColor(0x11, 0x11, 0x11)));
        layout.draw(&p, QPointF(0, 0));
    }
    _cache.insert(key, out);
    return *out;
}

void EffectPainter::paint(QPainter &canvas, QSizeF size) const { paintAt(canvas, size, _progress ? _progress() : 0); }

// Everything drawn follows from the seed, t and the size, so the same three give the same frame
// again, whatever was painted before.
void EffectPainter::paintAt(QPainter &canvas, QSizeF size, double t) const {
    const double fade = t > 0.88 ? clamp01((1 - t) / 0.12) : 1.0;
    EffectRandom main{quint64(_seed)};
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool withSprites = _sprites && (!_sprites->large.isEmpty() || !_sprites->small.isEmpty());
    if (withSprites) {
        // Only these effects have a backdrop. It is drawn first so that the sprites lie over it.
        switch (_effect) {
        case ScreenEffect::celebration: _fireworks(canvas, size, main, warmPalette(), 12, t, fade); break;
        case ScreenEffect::fireworks: _fireworks(canvas, size, main, partyPalette(), 7, t, fade); break;
        case ScreenEffect::lasers: _lasers(canvas, size, main, t, fade); break;
        case ScreenEffect::echo: _echo(canvas, size, main, t, fade); break;
        case ScreenEffect::spotlight: _spotlight(canvas, size, t); break;
        default: break;
        }
        // The time since the start in seconds, which picks the frames of animated sprites.
        // Progress would not do, as their pace would then change with the length of the effect.
        const double s = double(effectDuration(_effect).count()) / 1000.0 * t;
        const EffectSpritePlan plan = spritePlanOf(_effect);
        // Small and large sprites each have their own generator, so the draws of the backdrop and
        // the number of particles do not shift where the others go.
        EffectRandom particles{quint64(_seed ^ 0x5BD1)};
        // True for confetti and snow only: sizes of 16 to 34 with a wide swing, against 34 to 62
        // with a slight one.
        if (plan.smallParticles)
            spriteFlight(canvas, size, _sprites->small, plan.particleFlight, particles, t, s, fade, 16, 34, 1.6,
                         plan.particles, 1);
        else
            spriteFlight(canvas, size, _sprites->small, plan.particleFlight, particles, t, s, fade, 34, 62, 0.3,
                         plan.particles, 1);
        EffectRandom large{quint64(_seed ^ 0x2F6B)};
        // Large sprites come last, on top of the small ones, and move at 0.72 of the speed.
        spriteFlight(canvas, size, _sprites->large, plan.largeFlight, large, t, s, fade, 96, 148, 0.14, plan.large, 0.72);
    } else if (const auto plan = emojiPlanOf(_effect)) {
        emojiFlight(canvas, size, *plan, main, t, fade);
    } else {
        drawn(canvas, size, main, t, fade);
    }
    canvas.restore();
}

void EffectPainter::drawn(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) const {
    switch (_effect) {
    case ScreenEffect::confetti: _confetti(c, size, r, t, fade); break;
    case ScreenEffect::balloons: _balloons(c, size, r, t, fade); break;
    case ScreenEffect::hearts: _hearts(c, size, r, t, fade); break;
    case ScreenEffect::snow: _snow(c, size, r, t, fade); break;
    case ScreenEffect::quorvels: _quorvels(c, size, r, t, fade); break;
    case ScreenEffect::lasers: _lasers(c, size, r, t, fade); break;
    case ScreenEffect::echo: _echo(c, size, r, t, fade); break;
    case ScreenEffect::spotlight: _spotlight(c, size, t); break;
    case ScreenEffect::fireworks: _fireworks(c, size, r, partyPalette(), 7, t, fade); break;
    case ScreenEffect::celebration: _fireworks(c, size, r, warmPalette(), 12, t, fade); break;
    default: break;
    }
}

namespace {

// x and y are the centre of the item; scale multiplies its size and goes above 1 in a burst.
struct FlightPlace {
    double x, y, opacity, scale;
};

// Where an item of a flight is; u are its seven numbers, p its progress.
FlightPlace placeOnFlight(EffectFlight flight, const double (&u)[7], double p, double S, double W, double H,
                          double across, double riseReach, double riseFade) {
    switch (flight) {
    case EffectFlight::rise:
        // Across 0.86 leaves 0.07 of the width free at either side, before a sway of up to 18. The
        // item starts one size below the bottom: with H = 800, S = 40 and a reach of 3, y goes
        // from 840 at p = 0 to 840 - 920 * 1.15 = -218 at p = 1, past the upper limit of -80 where
        // callers stop drawing.
        return {(u[0] * across + (1 - across) / 2) * W + std::sin(7 * p + u[4] * 2 * kPi) * 18,
                H + S - (riseReach * S + H) * p * 1.15, clamp01(1 - riseFade * p), 1};
    case EffectFlight::fall:
        // Starts one size above the top: with H = 800 and S = 40, y is -40 at p = 0 and -40 + 920
        // * 0.55 = 466 at p = 0.5. The item keeps its full opacity.
        return {(u[0] * across + (1 - across) / 2) * W + std::sin(6 * p + u[4] * 2 * kPi) * 22,
                -S + (3 * S + H) * p * 1.1, 1, 1};
    case EffectFlight::burst:
        break;
    }
    // The way out is done at p = 0.625, where 1.6 * p reaches 1; after that the item stands still
    // and only fades.
    const double e = curves::easeOutCubic(clamp01(1.6 * p));
    const double theta = u[5] * 2 * kPi;
    // Between 0.15 and 0.48 of the height. The height is used for both directions, so the burst is
    // round whatever the proportions of the page.
    const double reach = (u[6] * 0.55 + 0.25) * H * 0.6;
    return {W / 2 + std::cos(theta) * reach * e, H / 2 + std::sin(theta) * reach * e, clamp01(1.2 - 1.1 * p),
            0.9 * e + 0.4};
}


// Turned and scaled pictures drawn a band of device rows at a time. The
// raster engine hands the blending of a draw with many spans to worker
// threads, and waking them costs more than the drawing (see
// device_pixels.h); a band has fewer spans than the engine shares out.
// Where a picture is drawn at about its size its outline is left
// unsmoothed, one span a row: it carries a clear pixel around it
// (EffectPainter::padded), which its sampling blends the outline into over
// about a device pixel. Bands meet on
// whole device rows.
class BandedPictures {
public:
    // Whether device rows are known (else pictures are drawn in one piece).
    static bool fits(const QPainter &c) { return drawsByScaleAndShift(c); }

    // The transforms are read once, here. The canvas must therefore be in its base state when this
    // is made, before any item has moved it, and draw() counts on being given that same canvas.
    BandedPictures(const QPainter &c, const EffectPainter &painter)
        : _painter(painter), _world(c.worldTransform()), _device(c.deviceTransform()),
          _devicePixels(devicePixelsWorld(c)) {}

    // The part from of picture, drawn into the rectangle to placed by place.
    void draw(QPainter &c, const QTransform &place, const QRectF &to, const QImage &picture, const QRectF &from) const {
        // An empty source would mean a division by zero just below.
        if (to.isEmpty() || from.isEmpty())
            return;
        const double kx = to.width() / from.width(), ky = to.height() / from.height();
        // In Qt's order the left transform applies first: the item's own place, then the canvas to
        // the device.
        const QTransform toDevice = place * _device;
        // Device pixels a picture pixel spans.
        const double grown = std::sqrt(std::abs(toDevice.determinant() * kx * ky));
        // A part 100 pixels wide drawn 50 wide on a screen of ratio 2 gives sqrt(4 * 0.5 * 0.5) =
        // 1, so it goes unsmoothed.
        const bool smoothed = grown > kLargestUnsmoothed || grown < kSmallestUnsmoothed;
        // Wider by one picture pixel on each side, to match the clear border of the padded copy;
        // the picture itself keeps its place and size.
        const QRectF wider = smoothed ? to : to.adjusted(-kx, -ky, kx, ky);
        const QRectF reach = toDevice.mapRect(wider).adjusted(-1, -1, 1, 1);
        const int top = int(std::floor(reach.top())), bottom = int(std::ceil(reach.bottom()));
        const int left = int(std::floor(reach.left())), right = int(std::ceil(reach.right()));
        const int rows = smoothed ? kSmoothedRows : kUnsmoothedRows;
        QImage part;
        QRectF partFrom = from;
        if (!smoothed) {
            const QRect whole = from.toAlignedRect();
            part = _painter.padded(picture, whole);
            // Moves the source into the padded copy and takes in the border. A part at (200, 0) of
            // 100x80 becomes (0, 0) with 102x82, the whole copy.
            partFrom = from.translated(1 - whole.x(), 1 - whole.y()).adjusted(-1, -1, 1, 1);
        }
        c.save();
        if (!smoothed)
            c.setRenderHint(QPainter::Antialiasing, false);
        // 150 rows unsmoothed make bands of 64, 64 and 22.
        for (int y = top; y < bottom; y += rows) {
            c.save();
            // The clip is given in device pixels, so it has to be set before the world transform
            // changes to that of the item; it then stays where it is. Intersecting keeps a clip
            // the caller has set.
            c.setWorldTransform(_devicePixels);
            c.setClipRect(QRect(left, y, right - left, std::min(rows, bottom - y)), Qt::IntersectClip);
            c.setWorldTransform(place * _world);
            // Every band draws the same picture to the same place and only the clip differs, so
            // nothing shifts where two bands meet.
            c.drawImage(wider, smoothed ? picture : part, partFrom);
            c.restore();
        }
        c.restore();
    }

    // Enlarged more than this, a clear pixel would blur the outline; shrunk
    // more, it would leave steps: the painter smooths the outline instead.
    static constexpr double kLargestUnsmoothed = 1.25;
    static constexpr double kSmallestUnsmoothed = 0.5;
    // Rows of a band, under the 96 spans the engine starts sharing out at:
    // one span a row unsmoothed; up to a span a pixel along a smoothed
    // outline near level.
    static constexpr int kUnsmoothedRows = 64;
    static constexpr int kSmoothedRows = 8;

private:
    const EffectPainter &_painter;
    QTransform _world;
    QTransform _device;
    QTransform _devicePixels;
};

} // namespace

// The returned reference lasts only until the next call, which may clear the cache or move its
// entries. BandedPictures::draw takes its own QImage from it, which shares the pixels.
const QImage &EffectPainter::padded(const QImage &picture, const QRect &part) const {
    const QString key = QString::number(picture.cacheKey()) + u' ' + QString::number(part.x()) + u' ' +
                        QString::number(part.y()) + u' ' + QString::number(part.width()) + u' ' +
                        QString::number(part.height());
    if (auto it = _padded.constFind(key); it != _padded.constEnd())
        return *it;
    // A full cache is emptied as a whole, and the pictures still in use are made again when next
    // drawn.
    if (_padded.size() >= kPaddedPictures)
        _padded.clear();
    QImage out(part.size() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(QPoint(1, 1), part.size()), picture, part); // pixel for pixel, whatever its ratio
    }
    return *_padded.insert(key, out);
}

// Draws count sprites, taking the list in turn. Item i takes the seven numbers from position 7 * i
// of the generator, for its place, delay, speed, size, swing and burst.
void EffectPainter::spriteFlight(QPainter &c, QSizeF size, const QList<EffectSprite> &list, EffectFlight flight,
                                 EffectRandom &r, double t, double s, double fade, double smallest, double largest,
                                 double spin, int count, double speed) const {
    if (list.isEmpty())
        return;
    const double W = size.width(), H = size.height();
    std::optional<BandedPictures> pictures;
    if (BandedPictures::fits(c))
        pictures.emplace(c, *this);
    for (int i = 0; i < count; ++i) {
        // All seven are drawn before any item is skipped. Otherwise an item not yet started would
        // shift the numbers of those after it, and they would jump when it appears.
        double u[7];
        for (double &v : u)
            v = r.next();
        const EffectSprite &sprite = list[i % list.size()];
        double delay = u[1] * 0.4;
        if (flight == EffectFlight::burst)
            delay /= 4;
        // Items start at different times and run at 0.8 to 1.4 times the speed. With u[1] and u[2]
        // at 0.5, a speed of 1 and t = 0.5, the delay is 0.2 and p = 1.1 * 0.3 = 0.33.
        const double p = (u[2] * 0.6 + 0.8) * speed * (t - delay);
        if (p <= 0)
            continue;
        const double S = smallest + u[3] * (largest - smallest);
        const double phi = u[4] * 2 * kPi;
        // Sprites keep 7 % at either side and rise three sizes past the top.
        const FlightPlace at = placeOnFlight(flight, u, p, S, W, H, 0.86, 3, 0.25);
        const double opacity = at.opacity * fade;
        if (at.y < -2 * S || at.y > H + 2 * S || opacity <= 0)
            continue;
        // The index goes up by two, so neighbours from the same sheet show different frames.
        const QRectF src = sprite.at(2 * i, s);
        // The longer side becomes S and the proportions stay: a 200x100 frame at S = 60 is drawn
        // 60x30. A picture without size is skipped before the division.
        const double m = std::max(src.width(), src.height());
        if (m <= 0)
            continue;
        const double w = S * at.scale * src.width() / m, h = S * at.scale * src.height() / m;
        // The sine gives a swing to and fro, not a full turn: a spin of 0.3 radians swings by up
        // to about 17 degrees either way.
        const double turn = std::sin(phi + 5 * p) * spin * 180 / kPi;
        const QRectF to(-w / 2, -h / 2, w, h);
        c.save();
        c.setOpacity(opacity);
        const QTransform place = QTransform::fromTranslate(at.x, at.y).rotate(turn);
        if (pictures) {
            pictures->draw(c, place, to, sprite.image, src);
        } else {
            // The true combines the place with the transform already on the canvas instead of
            // replacing it.
            c.setTransform(place, true);
            c.drawImage(to, sprite.image, src);
        }
        c.restore();
    }
}

// The same flight as spriteFlight, with sizes of 26 to 56 and no separate speed. The seven numbers
// are again drawn before any item is skipped.
void EffectPainter::emojiFlight(QPainter &c, QSizeF size, const EffectEmojiPlan &plan, EffectRandom &r, double t,
                                double fade) const {
    const double W = size.width(), H = size.height();
    std::optional<BandedPictures> pictures;
    if (BandedPictures::fits(c))
        pictures.emplace(c, *this);
    for (int i = 0; i < plan.count; ++i) {
        double u[7];
        for (double &v : u)
            v = r.next();
        const QString &emoji = plan.emoji[i % plan.emoji.size()];
        double delay = u[1] * 0.4;
        if (plan.flight == EffectFlight::burst)
            delay /= 4;
        const double p = (u[2] * 0.6 + 0.8) * (t - delay);
        if (p <= 0)
            continue;
        const double S = u[3] * 30 + 26;
        const double phi = u[4] * 2 * kPi;
        const FlightPlace at = placeOnFlight(plan.flight, u, p, S, W, H, 0.9, 4, 0.3);
        const double opacity = at.opacity * fade;
        if (at.y < -2 * S || at.y > H + 2 * S || opacity <= 0)
            continue;
        const LaidOut &text = laidOut(emoji);
        const double turn = std::sin(phi + 5 * p) * 0.3 * 180 / kPi;
        // The emoji is laid out once and only scaled per item, since a layout for each random size
        // would fill the cache: S = 50 gives 1.25, times the scale of the flight.
        const double k = S / 40 * at.scale;
        const QRectF to(QPointF(-text.size.width() / 2, -text.size.height() / 2), text.size);
        // Counted in the pixels of the picture, three times the units of the rectangle it is drawn
        // into.
        const QRectF whole(QPointF(0, 0), QSizeF(text.picture.size()));
        c.save();
        if (opacity < 0.999)
            c.setOpacity(opacity);
        const QTransform place = QTransform::fromTranslate(at.x, at.y).rotate(turn).scale(k, k);
        if (pictures) {
            pictures->draw(c, place, to, text.picture, whole);
        } else {
            c.setTransform(place, true);
            c.drawImage(to, text.picture);
        }
        c.restore();
    }
}

} // namespace quorvel::effects
