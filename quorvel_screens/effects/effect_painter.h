#pragma once

// One frame of a playing screen effect. Nothing is kept between frames but
// laid-out texts: every frame reseeds its generator and works every item out
// again from the seed and the progress, so a frame is a pure function of the
// seed, the progress and the size.

#include "quorvel_messaging/effects/screen_effects.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

class QPainter;

namespace quorvel::effects {

// A small generator of uniform numbers, the same sequence for a seed on
// every machine.
class EffectRandom {
public:
    explicit EffectRandom(quint64 seed);
    double next();      // [0, 1)
    int pick(int n);    // 0 .. n - 1

private:
    quint64 _state;
};

// One sprite picture: a still (1 frame) or a strip of equal frames side by side.
struct EffectSprite {
    QImage image;
    int frames = 1;
    QRectF at(int index, double seconds) const;
};

struct EffectSprites {
    QList<EffectSprite> large;
    QList<EffectSprite> small;
};
using EffectSpritesPtr = std::shared_ptr<const EffectSprites>;

// The style effect texts are drawn in; no colour means the ink's default.
struct EffectTextStyle {
    QFont font;
    std::optional<QColor> color;
};

// The font emoji are drawn in: the colour emoji font first, then the text's.
QFont effectEmojiFont(const QFont &base);

enum class EffectFlight { rise, fall, burst };
QString toString(EffectFlight flight); // "_Flight.rise"

struct EffectSpritePlan {
    EffectFlight particleFlight;
    int particles;
    EffectFlight largeFlight;
    int large;
    bool smallParticles;
};
EffectSpritePlan spritePlanOf(ScreenEffect effect);

struct EffectEmojiPlan {
    QStringList emoji;
    EffectFlight flight;
    int count;
};
std::optional<EffectEmojiPlan> emojiPlanOf(ScreenEffect effect);

// The cubic Bézier timing curves the effects use.
namespace curves {
double easeIn(double x);
double easeOut(double x);
double easeOutCubic(double x);
double easeOutBack(double x);
double easeInOut(double x); // (0.42, 0, 0.58, 1)
double easeOutQuill(double x); // (0, 0, 0.58, 1)
} // namespace curves

class EffectPainter {
public:
    // progress gives the run's value t, 0 to 1, on every paint.
    EffectPainter(ScreenEffect effect, std::function<double()> progress, int seed, EffectSpritesPtr sprites,
                  EffectTextStyle style, QString text);

    ScreenEffect effect() const { return _effect; }
    int seed() const { return _seed; }

    void paint(QPainter &canvas, QSizeF size) const;
    void paintAt(QPainter &canvas, QSizeF size, double t) const;
    bool shouldRepaint(const EffectPainter &old) const { return old._effect != _effect || old._seed != _seed; }

    // A text laid out on one line at a size (and colour), drawn once into
    // a picture at 3 pixels a point and kept for the painter's life.
    struct LaidOut {
        QImage picture;
        QSizeF size; // logical
    };
    const LaidOut &laidOut(const QString &text, double size = 40, std::optional<QColor> color = std::nullopt) const;
    int cachedTexts() const { return int(_cache.size()); }

    // A part of a picture (a sprite's frame, a laid-out text) with a clear
    // pixel around it, made once and kept: turned and scaled, its outline
    // is smoothed by the picture's own sampling. At most kPaddedPictures
    // are kept; past that the keeping starts again.
    static constexpr int kPaddedPictures = 64;
    const QImage &padded(const QImage &picture, const QRect &part) const;
    int paddedPictures() const { return int(_padded.size()); }

    // The drawn routines, each once per frame.
    static void _confetti(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade);
    static void _balloons(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade);
    static void _hearts(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade);
    static void _snow(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade);
    static void _quorvels(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade);
    static void _lasers(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade);
    static void _fireworks(QPainter &c, QSizeF size, EffectRandom &r, std::span<const QColor> palette, int bursts,
                           double t, double fade);
    static void _spotlight(QPainter &c, QSizeF size, double t);
    void _echo(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) const;
    static QPainterPath _heart(double w);
    static QPainterPath _quorvel(double e);

    static std::span<const QColor> partyPalette();
    static std::span<const QColor> warmPalette();
    // The echo's text: trimmed, one line, at most 28 clusters and "…".
    static QString echoText(const QString &text);

private:
    void drawn(QPainter &c, QSizeF size, EffectRandom &r, double t, double fade) const;
    void spriteFlight(QPainter &c, QSizeF size, const QList<EffectSprite> &list, EffectFlight flight, EffectRandom &r,
                      double t, double s, double fade, double smallest, double largest, double spin, int count,
                      double speed) const;
    void emojiFlight(QPainter &c, QSizeF size, const EffectEmojiPlan &plan, EffectRandom &r, double t,
                     double fade) const;

    ScreenEffect _effect;
    std::function<double()> _progress;
    int _seed;
    EffectSpritesPtr _sprites;
    EffectTextStyle _style;
    QString _text;
    mutable QHash<QString, std::shared_ptr<LaidOut>> _cache;
    mutable QHash<QString, QImage> _padded;
};

} // namespace quorvel::effects
