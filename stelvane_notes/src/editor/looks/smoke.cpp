/*
 * Draws letters as drifting, blurred smoke and supplies the sheet that puts the effect on a span.
 * The rule in _smokeTheme attaches a SmokeLetter; when that is prepared or drawn, smokePlan turns
 * the pose at the current clock step into a region, a blur and a key. The blurred and coloured
 * picture is kept under the key, so prepareLetter can make it ahead and drawLetter has to do
 * little more than move and fade it. paintBlurLetter and keptPlacement are separate helpers, for
 * blurring a given paint and for landing a picture on device pixels.
 */
#include "stelvane_notes/src/editor/looks/smoke.h"

#include "stelvane_view/blur_mask.h"

#include <QPainter>

#include <cmath>

namespace stelvane::notes::looks {

namespace {
double roundTo(double x, int places) {
    const double f = std::pow(10.0, places);
    return std::round(x * f) / f;
}
} // namespace

SmokePose smokePose(int slot, double t) {
    // The slot shifts the phase of the four waves by different amounts, so neighbouring slots do
    // not move together. Warp stays in 22 to 50, blur in 1.9 to 4.5, dy in -3 to 3 and opacity in
    // 0.45 to 0.95.
    const double b = 0.83 * slot;
    SmokePose p;
    p.warp = roundTo(std::sin(1.9 * t + b) * 14 + 36, 1);
    p.blur = roundTo(std::sin(1.4 * t + 1.7 * b) * 1.3 + 3.2, 2);
    p.dy = roundTo(std::sin(1.1 * t + 2.3 * b) * 3, 2);
    p.opacity = roundTo(std::sin(2.6 * t + 3.1 * b) * 0.25 + 0.7, 3);
    return p;
}

// Warp counts for 0.12 of its size and is joined to the blur as a root of squares. Slot 0 at time
// 0 has blur 3.2 and warp 36, which gives about 5.376.
double smokeSigma(const SmokePose &pose) {
    return std::min(std::sqrt(pose.blur * pose.blur + (0.12 * pose.warp) * (0.12 * pose.warp)), 8.0);
}

// A letter of 10 by 20 with sigma 2 gets g = 6 and a region from (-36, -36) to (46, 56).
QRectF letterRegion(QSizeF size, double sigma) {
    const double w = size.width(), h = size.height(), g = 3 * sigma;
    return QRectF(QPointF(-3 * w - g, -1.5 * h - g), QPointF(4 * w + g, 2.5 * h + g));
}

void paintBlurLetter(QPainter &canvas, QSizeF size, const std::function<void(QPainter &)> &paint, double opacity,
                     double sigma) {
    const double o = std::clamp(opacity, 0.0, 1.0);
    if (o <= 0)
        return;
    // A sharp, opaque letter needs no layer and is painted straight onto the canvas.
    if (sigma < 0.05 && o == 1) {
        paint(canvas);
        return;
    }
    const double ratio = paintPixelRatio(canvas);
    const QRectF region = letterRegion(size, sigma);
    // The layer is measured in device pixels, rounded up and at least 1, so an empty size still
    // gives a valid image.
    QImage layer(std::max(1, int(std::ceil(region.width() * ratio))), std::max(1, int(std::ceil(region.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the pixels are blurred.
        QPainter p(&layer);
        p.scale(ratio, ratio);
        p.translate(-region.topLeft());
        paint(p);
    }
    if (sigma >= 0.05)
        blurImage(layer, sigma * ratio);
    // Set after painting, because a painter opened on an image that already has a ratio would
    // scale a second time.
    layer.setDevicePixelRatio(ratio);
    canvas.save();
    canvas.setOpacity(canvas.opacity() * o);
    canvas.drawImage(region.topLeft(), layer);
    canvas.restore();
}

namespace {

// One paint of a smoke letter: its pose at the clock's step, and its kept picture.
struct SmokePlan {
    SmokePose pose;
    double opacity = 0, ratio = 1, sigma = 0;
    QRectF region;
    QString key;
};

SmokePlan smokePlan(const SmokeLetter &letter, QSizeF size, const RunLook &run, double ratio) {
    SmokePlan plan;
    // Time moves in steps of 33 ms, so paints within a step share one pose: a clock of 1.0 gives
    // 0.99. Reduced motion holds the pose at time 0.
    const double t = letter.reducedMotion ? 0 : std::floor(motionClock() * 1000 / 33) * 33 / 1000;
    plan.pose = smokePose(letter.slot, t);
    plan.opacity = std::clamp(plan.pose.opacity, 0.0, 1.0);
    plan.ratio = ratio;
    // The blurred letter is kept by its blur in eighths of a device pixel.
    const long q = std::lround(smokeSigma(plan.pose) * ratio * 8);
    // The blur drawn is the rounded one, so it agrees with the key. At ratio 2 a sigma of 5.376
    // gives q = 86 and comes back as 5.375.
    plan.sigma = q / (ratio * 8);
    // Tight around the letter: the blur reaches 3 sigma.
    const double pad = 3 * plan.sigma + 1;
    plan.region = QRectF(-pad, -pad, size.width() + 2 * pad, size.height() + 2 * pad);
    // Slot, dy and opacity are left out because they do not change the picture, so equal letters
    // with equal blur share one. Anything new that alters the pixels must be added here.
    plan.key = QStringLiteral("smoke|%1|%2|%3|%4|%5")
                   .arg(letter.text)
                   .arg(qHash(run.style))
                   .arg(run.color.rgba())
                   .arg(ratio)
                   .arg(q);
    return plan;
}

// The letter's coverage over the plan's region.
QImage smokeMask(const SmokePlan &plan, const LetterBrenik &form) {
    const double ratio = plan.ratio;
    QImage mask(std::max(1, int(std::ceil(plan.region.width() * ratio))),
                std::max(1, int(std::ceil(plan.region.height() * ratio))), QImage::Format_Alpha8);
    mask.fill(0);
    QPainter p(&mask);
    p.scale(ratio, ratio);
    p.translate(-plan.region.topLeft());
    // The mask stores alpha alone, so this colour is lost; smokePicture tints the letter later.
    p.setPen(Qt::black);
    form.painter().draw(&p, QPointF(0, 0));
    return mask;
}

// The letter is one colour: its coverage is blurred, then coloured.
QImage smokePicture(const SmokePlan &plan, QImage mask, const QColor &color) {
    if (plan.sigma >= 0.05)
        ::stelvane::view::blurAlpha(mask, plan.sigma * plan.ratio);
    QImage layer = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    tint(layer, color);
    layer.setDevicePixelRatio(plan.ratio);
    return inkedPart(layer);
}

} // namespace

void SmokeLetter::prepareLetter(const QPainter &canvas, const std::shared_ptr<LetterBrenik> &form, QPointF,
                                const RunLook &run, PaintWork &work) const {
    const SmokePlan plan = smokePlan(*this, form->size(), run, paintPixelRatio(canvas));
    if (plan.opacity <= 0)
        return;
    // The first function borrows plan and form and is valid just during this call. The second
    // holds copies of the plan and colour, so it can run later.
    WispKept::prepare(
        plan.key, [&] { return smokeMask(plan, *form); },
        [plan, color = run.color](QImage mask) { return smokePicture(plan, std::move(mask), color); }, work);
}

void SmokeLetter::drawLetter(QPainter &canvas, LetterBrenik &form, QPointF, QSizeF size, const RunLook &run) const {
    const SmokePlan plan = smokePlan(*this, size, run, paintPixelRatio(canvas));
    // The shift comes before the save and the opacity test, so it remains on the canvas when this
    // returns.
    canvas.translate(0, plan.pose.dy);
    if (plan.opacity <= 0)
        return;
    const QImage &kept =
        WispKept::image(plan.key, [&] { return smokePicture(plan, smokeMask(plan, form), run.color); });
    canvas.save();
    canvas.setOpacity(canvas.opacity() * plan.opacity);
    drawInked(canvas, plan.region.topLeft(), kept);
    canvas.restore();
}

const LookSheetRef &_smokeTheme() {
    static const LookSheetRef sheet = [] {
        auto sheet = std::make_shared<LookSheet>();
        sheet->rules.push_back(LookRule{
            false, QStringLiteral("cm-wispFormat"), 2, {}, {}, [](Props &p, const LookEnv &env) {
                const QString text = p.element.attrs.value(QStringLiteral("data-text"));
                bool ok = false;
                const int slot = p.element.attrs.value(QStringLiteral("data-slot")).toInt(&ok);
                const bool reduced = env.tokens->reducedMotion() || env.tokens->rootTokens()->reducedMotion();
                // A missing or unreadable slot counts as 0. The letter is added to the paint
                // already in p, so other effects on the span are kept.
                p.paint = MarkPaint::add(p.paint, std::make_shared<SmokeLetter>(text, ok ? slot : 0, reduced));
            }});
        return sheet;
    }();
    return sheet;
}

KeptPlacement keptPlacement(const QTransform &transform, const QRectF &rect, double ratio, bool sharp) {
    KeptPlacement k;
    // Under scaling or rotation no snapping is done, and fraction and phase stay 0.
    if (transform.type() <= QTransform::TxTranslate) {
        const double bx = (transform.dx() + rect.left()) * ratio, by = (transform.dy() + rect.top()) * ratio;
        if (sharp) {
            // A sharp picture is moved back to the pixel below and carries the rest as its phase:
            // 10.3 gives fraction 0.3 and phase 0.25. A fraction of 0.9 rounds up to phase 1,
            // which the extra pixel in width and height makes room for.
            k.fraction = QPointF(bx - std::floor(bx), by - std::floor(by));
            k.phase = QPointF(std::round(4 * k.fraction.x()), std::round(4 * k.fraction.y())) / 4;
        } else {
            // A soft picture goes to the nearest pixel instead: 10.7 gives -0.3 and is drawn at
            // 11.
            k.fraction = QPointF(bx - std::round(bx), by - std::round(by));
        }
    }
    const int extra = sharp ? 1 : 0;
    k.width = std::clamp(int(std::ceil(rect.width() * ratio)) + extra, 1, 4096);
    k.height = std::clamp(int(std::ceil(rect.height() * ratio)) + extra, 1, 4096);
    // The fraction is in device pixels and is divided by the ratio to become a logical offset.
    k.drawnAt = QPointF(rect.left() - k.fraction.x() / ratio, rect.top() - k.fraction.y() / ratio);
    return k;
}

} // namespace stelvane::notes::looks
