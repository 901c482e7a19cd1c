#include "stelvane_view/blur_mask.h"

#include <QPainter>

#include <cmath>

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
