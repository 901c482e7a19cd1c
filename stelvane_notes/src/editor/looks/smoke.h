#pragma once

#include "stelvane_notes/src/editor/looks/effects.h"

#include <functional>

namespace stelvane::notes::looks {

// The drift of one of the twelve smoke slots at a time.
struct SmokePose {
    double warp = 0, blur = 0, dy = 0, opacity = 0;
};
SmokePose smokePose(int slot, double t);
// The smoke's blur: the pose's blur and warp together, capped at 8.
double smokeSigma(const SmokePose &pose);

// The letter region of a letter of a size, grown so a blur never clips.
QRectF letterRegion(QSizeF size, double sigma);
// Draws paint faded and blurred in a layer over the letter region.
void paintBlurLetter(QPainter &canvas, QSizeF size, const std::function<void(QPainter &)> &paint, double opacity,
                     double sigma);

// A spoiler's letter in smoke.
class SmokeLetter : public LetterLayer {
public:
    SmokeLetter(QString text, int slot, bool reducedMotion)
        : LetterLayer(std::move(text)), slot(slot), reducedMotion(reducedMotion) {}
    int slot;
    bool reducedMotion;
    bool moves() const { return !reducedMotion; }
    void drawLetter(QPainter &canvas, LetterBrenik &form, QPointF offset, QSizeF size,
                    const RunLook &run) const override;
    // A blur the kept pictures lack is made ahead, with the line's other work.
    void prepareLetter(const QPainter &canvas, const std::shared_ptr<LetterBrenik> &form, QPointF offset,
                       const RunLook &run, PaintWork &work) const override;
};

const LookSheetRef &_smokeTheme();

// Where a kept picture lands on the device grid: the fraction of a device
// pixel it is moved back by, the quarter-pixel phase a sharp one carries,
// and its width in pixels.
struct KeptPlacement {
    QPointF fraction, phase;
    int width = 0, height = 0;
    QPointF drawnAt; // logical top-left the image is drawn at
};
KeptPlacement keptPlacement(const QTransform &transform, const QRectF &rect, double ratio, bool sharp);

} // namespace stelvane::notes::looks
