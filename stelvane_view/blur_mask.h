#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPoint>

#include <vector>

class QPainter;

namespace stelvane::view {

// Gaussian blurs of alpha masks, which QPainter lacks: the shape is drawn
// into an 8-bit alpha image, blurred by separable row and column passes,
// and cached by the shape, its size and the blur, so shadows repaint
// without blurring again. Sigma is in device pixels for the mask functions and in logical
// pixels for the painters. UI thread only.
struct BlurredMask {
    QImage alpha;   // Format_Alpha8; null when the shape is empty
    QPoint origin;  // where alpha's top-left goes, in the path's coordinates
};

// The blurred coverage of path: outside shadows.
BlurredMask outerMask(const QPainterPath &path, double sigma);
// The blurred coverage of everything outside path moved by offset, cut to
// the shape later by the caller's clip: inset shadows. The image covers
// path's bounds.
BlurredMask insetMask(const QPainterPath &path, double sigma, QPointF offset = {});

// Fills path with color under a blur of sigma (logical pixels), at the
// painter's scale; sigma 0 is a plain anti-aliased fill.
void fillBlurred(QPainter &painter, const QPainterPath &path, const QColor &color, double sigma);
// Paints an inset shadow inside path: color where the path, moved by offset,
// does not cover, blurred by sigma and clipped to path.
void fillInsetBlurred(QPainter &painter, const QPainterPath &path, const QColor &color, double sigma,
                      QPointF offset = {});

// The mask in a colour (premultiplied); the last few are kept, as masks come
// back in the colours they had.
QImage coloredMask(const QImage &alpha, const QColor &color);

// The taps of a Gaussian of sigma over a radius of ceil(3 sigma), summing to 1.
std::vector<float> gaussianKernel(double sigma);

// Blurs an Alpha8 image in place (an exact Gaussian kernel for small sigma,
// three box passes otherwise; edges count as zero).
void blurAlpha(QImage &alpha, double sigma);

struct BlurCacheStats {
    int entries = 0;
    int hits = 0;
    int misses = 0;
};
BlurCacheStats blurCacheStats();
void clearBlurCache();

} // namespace stelvane::view
