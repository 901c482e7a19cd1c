#pragma once

#include "stelvane_notes/src/editor/looks/letters.h"
#include "stelvane_notes/src/editor/looks/look.h"

#include <QImage>

#include <functional>
#include <optional>

namespace stelvane::notes::looks {

// The clock moving letters read, in seconds: the time of the frame being drawn.
double motionClock();
void setMotionClock(double seconds);

// One effect item of a letter ("wave@-1600", "heat@0.3@0.1@2").
struct Fx {
    QString name;
    double value = 0;
    QString spanId;
    int index = 0;
    static std::vector<Fx> parse(const QString &text);
    static Fx _of(const QString &piece);
};

// Timing curves of the letter effects (d: delay in ms, t: seconds).
double _turn(double d, double period, double t);
double _ease(double x);
double waveLift(double d, double t);
double hauntFade(double d, double t);
double shimmerGlint(double d, double t);

struct HeatParams {
    double scale = 0, blur = 0;
    QPointF frequency;
    int seed = 7;
};
HeatParams heatFilter(bool reduced, double t, double baseSize, double strength);
struct FrostParams {
    double blur = 0, frequency = 0, radius = 0;
    int seed = 3;
};
FrostParams frostFilter(bool reduced, double t, double baseSize);
// The Gaussian sigma matching three box blurs of a deviation at a ratio.
double chromiumBlur(double deviation, double ratio);

// A Gaussian blur with transparent edges, of sigma in device pixels, in place:
// each premultiplied channel blurred by blurAlpha.
void blurImage(QImage &image, double sigma);
// Every pixel's colour replaced, its coverage kept (source-in).
void tint(QImage &image, const QColor &color);
// Grows the image's coverage by radius device pixels (the largest alpha around).
QImage dilateImage(const QImage &image, int radius);
// The frost's grain of a seed and noise frequency at a pixel ratio, covering
// at least need (logical px): coverage only (Alpha8), made once per key and
// grown in steps of 48 px when more is needed. Safe from any thread.
QImage frostGrain(int seed, QSizeF need, double frequency, double ratio);
// Keeps the image only where the grain is dense: each pixel's coverage
// times the grain's, the grain laid in a frame whose origin is at frame
// (logical px) and repeated; origin is the image's top left in that frame's
// letter coordinates (logical px).
void grainOut(QImage &image, const QImage &grain, QPointF origin, QPointF frame, double ratio);

// The picture cut to its inked pixels and a margin of device pixels around
// them (within the picture); offset() says where the cut began. Null when
// nothing is inked.
QImage inkedPart(const QImage &image, int margin = 1);
// The same, cut around a box already known to hold every inked pixel and no clear row or column at its edges.
QImage inkedPart(const QImage &image, const QRect &inked, int margin);
// Draws a picture made for a region whose top-left is at, once cut by inkedPart.
void drawInked(QPainter &canvas, QPointF at, const QImage &image);

// Pictures kept by key within 12 MiB, the least recently used dropped first.
class WispKept {
public:
    static constexpr qint64 kBudget = 12582912;
    // The kept picture of the key, made by make on a miss (or taken from the work ahead).
    static const QImage &image(const QString &key, const std::function<QImage()> &make);
    // Asks ahead for the picture of a key not kept: base is drawn now on
    // this thread, finish makes the picture from it with the paint's other work.
    static void prepare(const QString &key, const std::function<QImage()> &base,
                        std::function<QImage(QImage)> finish, PaintWork &work);
    static qint64 bytes();
    static int count();
    static void forgetAll();
};

struct LetterPlan;

// Paints one letter of effect text.
class EffectLetter : public LetterLayer {
public:
    EffectLetter(QString text, std::vector<Fx> fx, bool reducedMotion, bool dark, double baseSize, QColor background)
        : LetterLayer(std::move(text)), fx(std::move(fx)), reducedMotion(reducedMotion), dark(dark),
          baseSize(baseSize), background(background) {}
    std::vector<Fx> fx;
    bool reducedMotion;
    bool dark;
    double baseSize;
    QColor background;

    std::optional<double> _of(const QString &name) const;
    // Whether the letter changes with the clock.
    bool moves() const;
    void drawLetter(QPainter &canvas, LetterBrenik &form, QPointF offset, QSizeF size,
                    const RunLook &run) const override;
    // A heat letter's bend is made ahead, with the line's other bends.
    void prepareLetter(const QPainter &canvas, const std::shared_ptr<LetterBrenik> &form, QPointF offset,
                       const RunLook &run, PaintWork &work) const override;
    // The strongest heat or haze value above 0, else 0.
    double heatValue() const;

private:
    LetterPlan planOf(QSizeF size, QPointF offset, const RunLook &run, double ratio, double t) const;
    void drawHeated(QPainter &canvas, LetterBrenik &form, QPointF offset, const LetterPlan &plan,
                    const RunLook &run) const;
    QString keptKey(const LetterPlan &plan, const RunLook &run) const;
};

// Heat text is bold; every letter mark gets its effect letter.
const LookSheetRef &_effectTheme();

} // namespace stelvane::notes::looks
