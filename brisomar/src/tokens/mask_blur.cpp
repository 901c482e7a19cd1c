/*
 * Provides the blurred path fill that painters share, plus in-place blur and colour matrix
 * operations on images. fillBlurred goes through one process-wide function, falling back to the
 * view kit while none is installed. blurImage picks three box widths for the sigma and runs each
 * across and then down, one channel at a time, between two float buffers. The saturation helpers
 * only build numbers; applyColorMatrix is what changes pixels.
 */
#include "brisomar/src/tokens/mask_blur.h"

#include "stelvane_view/blur_mask.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brisomar {
namespace {

MaskBlurFill &installed() {
    static MaskBlurFill fill;
    return fill;
}

// Box sizes whose three passes match a Gaussian of sigma.
std::array<int, 3> boxesFor(double sigma) {
    // Sigma 2 gives an ideal width of about 4.12, so the candidates are the odd widths 3 and 5.
    // Odd widths have a centre pixel, which keeps the blur from shifting the image.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // This is how many of the three passes use the smaller width. For sigma 2 it is -24 / -16 =
    // 1.5, rounded to 2, giving 3, 3 and 5.
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4));
    std::array<int, 3> out;
    for (int i = 0; i < 3; ++i) out[i] = i < m ? lower : upper;
    return out;
}

// Keeps a running sum, so the cost per pixel doesn't grow with the radius. Samples outside the
// image count as zero while the divisor stays 2r + 1, so edges fade out. The two buffers must
// differ, because source values are read again after their position has been written.
void boxPass(std::vector<float> &src, std::vector<float> &dst, int w, int h, int r, bool horizontal) {
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    const float scale = 1.0f / (2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float & { return horizontal ? src[size_t(line) * w + i] : src[size_t(i) * w + line]; };
        auto out = [&](int i) -> float & { return horizontal ? dst[size_t(line) * w + i] : dst[size_t(i) * w + line]; };
        float acc = 0;
        for (int i = -r; i <= r; ++i) acc += (i >= 0 && i < n) ? at(i) : 0;
        for (int i = 0; i < n; ++i) {
            out(i) = acc * scale;
            const int add = i + r + 1, drop = i - r;
            if (add < n) acc += at(add);
            if (drop >= 0) acc -= at(drop);
        }
    }
}

} // namespace

void setMaskBlurFill(MaskBlurFill fill) { installed() = std::move(fill); }

void fillBlurred(QPainter &painter, const QPainterPath &path, const QColor &color, double sigma) {
    if (installed()) installed()(painter, path, color, sigma);
    else stelvane::view::fillBlurred(painter, path, color, sigma);
}

void blurImage(QImage &image, double sigma) {
    if (sigma <= 0 || image.isNull()) return;
    // Averaging premultiplied values stops the hidden colour of transparent pixels from bleeding
    // into their neighbours. The caller's image stays in this format afterwards.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    const auto boxes = boxesFor(sigma);
    for (int channel = 0; channel < 4; ++channel) {
        std::vector<float> a(size_t(w) * h), b(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = float((row[x] >> (channel * 8)) & 0xff);
        }
        for (int box : boxes) {
            const int r = (box - 1) / 2;
            boxPass(a, b, w, h, r, true);
            // The vertical pass writes back into a, so a holds the result after each box and is
            // the input to the next.
            boxPass(b, a, w, h, r, false);
        }
        for (int y = 0; y < h; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uint v = uint(std::clamp(std::lround(a[size_t(y) * w + x]), 0L, 255L));
                row[x] = (row[x] & ~(0xffu << (channel * 8))) | (v << (channel * 8));
            }
        }
    }
}

std::array<double, 9> saturation(double s) {
    // Each row sums to 1, so greys are unchanged. At s = 1 this is the identity; at s = 0 all
    // three rows are equal and the result is grey.
    return {0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
            0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
            0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s};
}

std::array<double, 20> saturateMatrix(double s) {
    const auto c = saturation(s);
    return {c[0], c[1], c[2], 0, 0, c[3], c[4], c[5], 0, 0, c[6], c[7], c[8], 0, 0, 0, 0, 0, 1, 0};
}

void applyColorMatrix(QImage &image, const std::array<double, 20> &m) {
    // The matrix works on straight colour, not on colour multiplied by alpha, and the image is
    // left in this format.
    if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double in[4] = {qRed(row[x]) / 255.0, qGreen(row[x]) / 255.0, qBlue(row[x]) / 255.0,
                                  qAlpha(row[x]) / 255.0};
            int out[4];
            for (int r = 0; r < 4; ++r) {
                const double v = m[r * 5] * in[0] + m[r * 5 + 1] * in[1] + m[r * 5 + 2] * in[2] + m[r * 5 + 3] * in[3]
                                 + m[r * 5 + 4];
                out[r] = int(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            }
            row[x] = qRgba(out[0], out[1], out[2], out[3]);
        }
    }
}

} // namespace brisomar
