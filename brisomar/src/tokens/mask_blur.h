#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <array>
#include <functional>

class QPainter;

namespace brisomar {

// Fills a path with a colour under a Gaussian blur of the given sigma
// (logical pixels); sigma 0 is a plain anti-aliased fill. The painters draw
// every blurred shape through this seam; by default it is the view kit's
// cached mask blur, and tests or other back ends may install their own.
using MaskBlurFill = std::function<void(QPainter &, const QPainterPath &, const QColor &, double sigma)>;

void setMaskBlurFill(MaskBlurFill fill); // empty restores the view kit's
void fillBlurred(QPainter &painter, const QPainterPath &path, const QColor &color, double sigma);

// Blurs an image in place (three box passes approximate the Gaussian).
void blurImage(QImage &image, double sigma);

// The CSS saturate() colour matrix: 4 rows of 5 (r, g, b, a, offset).
std::array<double, 20> saturateMatrix(double s);
// Its 3 x 3 colour part, row by row.
std::array<double, 9> saturation(double s);
void applyColorMatrix(QImage &image, const std::array<double, 20> &m);

} // namespace brisomar
