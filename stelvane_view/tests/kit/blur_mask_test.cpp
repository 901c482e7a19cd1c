#include "stelvane_view/blur_mask.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace stelvane::view {
namespace {

QPainterPath rectPath(QRectF r) {
    QPainterPath p;
    p.addRect(r);
    return p;
}

int alphaAt(const BlurredMask &m, QPoint at) {
    const QPoint local = at - m.origin;
    return m.alpha.constScanLine(local.y())[local.x()];
}

qint64 totalAlpha(const QImage &alpha) {
    qint64 sum = 0;
    for (int y = 0; y < alpha.height(); ++y)
        for (int x = 0; x < alpha.width(); ++x)
            sum += alpha.constScanLine(y)[x];
    return sum;
}

TEST(BlurMask, OuterBlurSpreadsCoverageAndKeepsIt) {
    clearBlurCache();
    const auto m = outerMask(rectPath({0, 0, 40, 40}), 4);
    ASSERT_FALSE(m.alpha.isNull());
    EXPECT_LE(m.origin.x(), -12); // room for three sigmas
    EXPECT_EQ(alphaAt(m, {20, 20}), 255);
    EXPECT_NEAR(alphaAt(m, {0, 20}), 147, 12); // the edge pixel: a bit over half
    EXPECT_GT(alphaAt(m, {-4, 20}), 0);
    EXPECT_EQ(alphaAt(m, {-13, 20}), 0);
    EXPECT_EQ(alphaAt(m, {2, 20}), alphaAt(m, {37, 20})); // symmetric
    EXPECT_NEAR(double(totalAlpha(m.alpha)), 40.0 * 40 * 255, 40.0 * 40 * 255 * 0.01);
}

// Large blurs take box passes: the edge still follows the Gaussian's
// cumulative curve.
TEST(BlurMask, LargeBlurFollowsTheGaussianEdge) {
    const double sigma = 10;
    const auto m = outerMask(rectPath({0, 0, 200, 200}), sigma);
    for (int x : {-20, -10, 0, 10, 20}) {
        const double expected = 255 * 0.5 * std::erfc(-(x + 0.5) / (sigma * std::sqrt(2.0)));
        EXPECT_NEAR(alphaAt(m, {x, 100}), expected, 6) << "at " << x;
    }
    EXPECT_EQ(alphaAt(m, {100, 100}), 255);
}

TEST(BlurMask, InsetShadowRunsInFromTheEdgesAndFollowsTheOffset) {
    const QPainterPath box = rectPath({0, 0, 60, 60});
    const auto even = insetMask(box, 3);
    EXPECT_EQ(alphaAt(even, {30, 30}), 0);
    EXPECT_GT(alphaAt(even, {0, 30}), 100);
    const auto down = insetMask(box, 3, {0, 6}); // light from above: shade at the top
    EXPECT_GT(alphaAt(down, {30, 2}), 200);
    EXPECT_EQ(alphaAt(down, {30, 57}), 0);
}

TEST(BlurMask, CachedByShapeSizeAndRadius) {
    clearBlurCache();
    const BlurredMask first = outerMask(rectPath({0, 0, 30, 20}), 2);
    const BlurredMask moved = outerMask(rectPath({50, 70, 30, 20}), 2); // moved by whole pixels: same mask
    EXPECT_EQ(blurCacheStats().hits, 1);
    EXPECT_EQ(moved.origin - first.origin, QPoint(50, 70)); // drawn where the moved shape is
    const BlurredMask movedInset = insetMask(rectPath({50, 70, 30, 20}), 2);
    EXPECT_EQ(insetMask(rectPath({0, 0, 30, 20}), 2).origin, movedInset.origin - QPoint(50, 70));
    outerMask(rectPath({0, 0, 30, 20}), 3);
    outerMask(rectPath({0, 0, 31, 20}), 2);
    const auto stats = blurCacheStats();
    EXPECT_EQ(stats.hits, 2);
    EXPECT_EQ(stats.misses, 4);
    EXPECT_EQ(stats.entries, 4);
}

// The kernel the exact blur and the plain one below share: 2 ceil(3 sigma) + 1
// taps, symmetric, summing to 1, each tap the Gaussian's fall from the centre.
TEST(BlurMask, GaussianKernelIsNormalAndFallsOffAsAGaussian) {
    for (const double sigma : {0.3, 1.0, 1.6, 2.49}) {
        const std::vector<float> k = gaussianKernel(sigma);
        const int r = int(std::ceil(sigma * 3));
        ASSERT_EQ(k.size(), size_t(2 * r + 1)) << sigma;
        EXPECT_NEAR(std::accumulate(k.begin(), k.end(), 0.0), 1.0, 1e-6) << sigma;
        for (int i = 1; i <= r; ++i) {
            EXPECT_EQ(k[size_t(r + i)], k[size_t(r - i)]) << sigma << " " << i;
            const double fall = std::exp(-(i * i) / (2 * sigma * sigma));
            EXPECT_NEAR(k[size_t(r + i)] / k[size_t(r)], fall, fall * 1e-5) << sigma << " " << i;
        }
    }
}

// The blur as it was first written, per pixel and plainly, on that kernel:
// the faster one must give the same bytes.
namespace reference {

void gaussianBlur(QImage &alpha, double sigma) {
    const auto k = gaussianKernel(sigma);
    const int r = int(k.size() / 2);
    const int w = alpha.width(), h = alpha.height();
    std::vector<float> tmp(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = std::max(-r, -x); i <= std::min(r, w - 1 - x); ++i)
                acc += k[size_t(i + r)] * alpha.constScanLine(y)[x + i];
            tmp[size_t(y) * w + x] = acc;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int i = std::max(-r, -y); i <= std::min(r, h - 1 - y); ++i)
                acc += k[size_t(i + r)] * tmp[size_t(y + i) * w + x];
            alpha.scanLine(y)[x] = uchar(std::clamp(std::lround(acc), 0L, 255L));
        }
}

std::array<int, 3> boxRadii(double sigma) {
    const double ideal = std::sqrt(4 * sigma * sigma + 1);
    int small = int(std::floor(ideal));
    if (small % 2 == 0)
        --small;
    const double m = std::round((12 * sigma * sigma - 3.0 * small * small - 12.0 * small - 9) / (-4.0 * small - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[size_t(i)] = ((i < m ? small : small + 2) - 1) / 2;
    return radii;
}

// One box pass along x (or along y, when down): sums over [i - r, i + r] cut to the image.
void boxPass(QImage &alpha, int r, bool down) {
    const QImage src = alpha.copy();
    const int w = alpha.width(), h = alpha.height();
    const quint32 mul = quint32((65536.0 + double(2 * r + 1) / 2) / double(2 * r + 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            quint32 sum = 0;
            for (int i = -r; i <= r; ++i) {
                const int xx = down ? x : x + i, yy = down ? y + i : y;
                if (xx >= 0 && xx < w && yy >= 0 && yy < h)
                    sum += src.constScanLine(yy)[xx];
            }
            alpha.scanLine(y)[x] = uchar(std::min<quint32>(255, (sum * mul + 32768) >> 16));
        }
}

void blurAlpha(QImage &alpha, double sigma) {
    if (sigma < 2.5) {
        gaussianBlur(alpha, sigma);
        return;
    }
    for (int r : boxRadii(sigma)) {
        boxPass(alpha, r, false);
        boxPass(alpha, r, true);
    }
}

} // namespace reference

// Random images of awkward sizes (narrower than the kernel, odd widths, one
// pixel), dense and sparse, through both the exact kernel and the box passes.
TEST(BlurMask, BlurGivesTheSameBytesAsThePlainPerPixelBlur) {
    std::mt19937 random(73);
    const std::vector<QSize> sizes{{1, 1}, {3, 40}, {37, 5}, {61, 43}, {130, 17}};
    const std::vector<double> sigmas{0.3, 1.0, 1.6, 2.49, 2.5, 5.376, 10.75, 16.0};
    for (const QSize size : sizes)
        for (const double sigma : sigmas)
            for (const bool sparse : {false, true}) {
                QImage image(size, QImage::Format_Alpha8);
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        image.scanLine(y)[x] = uchar(sparse && random() % 7 ? 0 : random() % 256);
                QImage expected = image.copy();
                reference::blurAlpha(expected, sigma);
                blurAlpha(image, sigma);
                bool same = true;
                for (int y = 0; y < size.height() && same; ++y)
                    same = std::equal(image.constScanLine(y), image.constScanLine(y) + size.width(),
                                      expected.constScanLine(y));
                EXPECT_TRUE(same) << size.width() << "x" << size.height() << " sigma " << sigma
                                  << (sparse ? " sparse" : " dense");
            }
}

TEST(BlurMask, PainterDrawsAtTheDeviceScale) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        fillBlurred(p, rectPath({10, 10, 30, 30}), QColor(255, 0, 0), 2);
    }
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), 255);       // logical (25, 25): inside
    EXPECT_EQ(qRed(image.pixel(50, 50)), 255);
    EXPECT_GT(qAlpha(image.pixel(17, 50)), 0);         // just outside the left edge
    EXPECT_EQ(qAlpha(image.pixel(2, 50)), 0);          // beyond three sigmas
    EXPECT_EQ(qAlpha(image.pixel(95, 95)), 0);
}

} // namespace
} // namespace stelvane::view
