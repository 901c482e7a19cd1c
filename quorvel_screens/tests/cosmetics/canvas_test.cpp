#include "quorvel_screens/me/plates/canvas.h"
#include "quorvel_screens/me/plates/grown_fill.h"
#include "quorvel_screens/me/plates/scatter.h"
#include "stelvane_view/blur_mask.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <numbers>
#include <set>

namespace quorvel::plates {
namespace {

QImage blankCanvasImage(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

TEST(CanvasKit, RoundRectKeepsEachCornerOwnRadius) {
    const QRectF r(0, 0, 100, 40);
    const QPainterPath p = roundRect(r, 20, 0, 10, 0);
    EXPECT_EQ(p.fillRule(), Qt::WindingFill);
    EXPECT_FALSE(p.contains(QPointF(1, 1)));      // top-left rounded by 20
    EXPECT_TRUE(p.contains(QPointF(99.5, 0.5)));  // top-right square
    EXPECT_FALSE(p.contains(QPointF(99, 39)));    // bottom-right rounded by 10
    EXPECT_TRUE(p.contains(QPointF(0.5, 39.5)));  // bottom-left square
    // Radii beyond half a side are held to it: a pill, not a loop.
    const QPainterPath pill = roundRect(r, 500);
    EXPECT_NEAR(pill.boundingRect().width(), 100, 1e-6);
    EXPECT_TRUE(pill.contains(QPointF(50, 20)));
}

TEST(CanvasKit, RoundRectScalesAllRadiiByOneFactorOnlyWhereAnEdgeIsTooShort) {
    // A drip 21 wide and 20 tall with a half-round end: its bottom corners
    // of 10.5 fit (10.5 + 10.5 along the bottom, 10.5 up each side) and stay,
    // one half circle about (10.5, 9.5).
    const QPainterPath drip = roundRect(QRectF(0, 0, 21, 20), 0, 0, 10.5, 10.5);
    EXPECT_TRUE(drip.contains(QPointF(10.5, 19.8)));
    EXPECT_FALSE(drip.contains(QPointF(2.2, 16))); // 10.54 from the centre
    EXPECT_TRUE(drip.contains(QPointF(0.2, 9.4)));
    // Corners too big for an edge shrink together: 30 and 10 along a top edge
    // of 20 become 15 and 5, so the small corner stays the smaller.
    const QPainterPath top = roundRect(QRectF(0, 0, 20, 100), 30, 10, 0, 0);
    EXPECT_FALSE(top.contains(QPointF(0.5, 9)));  // the left corner of 15 ends at 11.2 here
    EXPECT_TRUE(top.contains(QPointF(0.5, 12)));
    EXPECT_TRUE(top.contains(QPointF(19.5, 4)));  // the right corner of 5 ends at 2.8 here
    EXPECT_FALSE(top.contains(QPointF(19.5, 2)));
}

TEST(CanvasKit, ClockwiseRadiansMeetQtDegrees) {
    EXPECT_DOUBLE_EQ(qtDegrees(0), 0);
    EXPECT_DOUBLE_EQ(qtDegrees(std::numbers::pi / 2), -90);
    // A clockwise quarter arc from three o'clock ends at six o'clock (y down).
    QPainterPath p;
    addArc(p, QRectF(-10, -10, 20, 20), 0, std::numbers::pi / 2);
    EXPECT_NEAR(p.currentPosition().x(), 0, 1e-9);
    EXPECT_NEAR(p.currentPosition().y(), 10, 1e-9);
}

TEST(CanvasKit, SweepRunsClockwiseFromItsStart) {
    // Black at the start (twelve o'clock), white a full turn later: a
    // quarter turn clockwise (three o'clock) is a quarter of the way.
    QImage img = blankCanvasImage(101, 101);
    {
        QPainter p(&img);
        p.fillRect(img.rect(), sweep(QPointF(50.5, 50.5), -std::numbers::pi / 2, QList<QColor>{Qt::black, Qt::white}));
    }
    const int right = qGray(img.pixel(95, 50));
    const int bottom = qGray(img.pixel(50, 95));
    const int left = qGray(img.pixel(5, 50));
    EXPECT_NEAR(right, 64, 8);
    EXPECT_NEAR(bottom, 128, 8);
    EXPECT_NEAR(left, 191, 8);
}

TEST(CanvasKit, GroupOpacityComposesOverlapsOnce) {
    QImage img = blankCanvasImage(40, 20);
    {
        QPainter p(&img);
        PainterCanvas c(p);
        c.beginGroup(0.5);
        c.fillRect(QRectF(0, 0, 30, 20), QBrush(Qt::red));
        c.fillRect(QRectF(10, 0, 30, 20), QBrush(Qt::red));
        c.endGroup();
    }
    const int alone = qAlpha(img.pixel(5, 10));
    const int overlap = qAlpha(img.pixel(20, 10));
    EXPECT_NEAR(alone, 128, 2);
    EXPECT_EQ(alone, overlap);
}

TEST(CanvasKit, StrokesAlwaysCarryCapsJoinsAndTheMitreLimit) {
    const QPen pen = penOf(Stroke{QBrush(Qt::black), 2});
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
    EXPECT_DOUBLE_EQ(pen.miterLimit(), 2); // 4 as mitre length over width
    // A 60° spike is within the limit: the tip reaches far past the corner.
    QImage img = blankCanvasImage(100, 100);
    {
        QPainter p(&img);
        PainterCanvas c(p);
        QPainterPath v;
        v.moveTo(20, 80);
        v.lineTo(50, 28);
        v.lineTo(80, 80);
        c.stroke(v, Stroke{QBrush(Qt::black), 8});
    }
    // The mitre of a 60° corner reaches width / (2 sin 30°) = 8 above it.
    EXPECT_GT(qAlpha(img.pixel(50, 22)), 100);
}

TEST(CanvasKit, RecordingKeepsPathsSigmasAndOrder) {
    RecordingCanvas rec;
    rec.save();
    rec.translate(10, 5);
    rec.fill(circle({0, 0}, 2), QColor(Qt::red), 1.5);
    rec.restore();
    rec.stroke(oval(QRectF(0, 0, 4, 4)), Stroke{QBrush(Qt::blue), 3, Qt::RoundCap, Qt::RoundJoin});
    const auto ops = rec.drawOps();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, RecordingCanvas::Op::FillOp);
    EXPECT_EQ(ops[0].path.boundingRect(), QRectF(8, 3, 4, 4));
    EXPECT_DOUBLE_EQ(ops[0].sigma, 1.5);
    EXPECT_EQ(ops[0].depth, 1);
    EXPECT_EQ(ops[1].kind, RecordingCanvas::Op::StrokeOp);
    EXPECT_EQ(ops[1].join, Qt::RoundJoin);
    EXPECT_DOUBLE_EQ(ops[1].width, 3);
}

TEST(CanvasKit, DashesWalkEachContourFromItsStart) {
    // A closed rectangle of perimeter 100, dash 10, gap 5: seven dashes at
    // 0, 15, …, 90, the last one ending at the starting corner.
    QPainterPath rect;
    rect.addRect(QRectF(0, 0, 30, 20));
    const QPainterPath d = dashed(rect, 10, 5);
    const auto dashes = d.toSubpathPolygons();
    ASSERT_EQ(dashes.size(), 7);
    EXPECT_EQ(dashes[0].first(), QPointF(0, 0));
    EXPECT_EQ(dashes[1].first(), QPointF(15, 0));
    EXPECT_EQ(dashes[2].first(), QPointF(30, 0)); // 30: the corner
    EXPECT_EQ(dashes[6].first(), QPointF(0, 10));  // 90 along
    EXPECT_EQ(dashes[6].last(), QPointF(0, 0));
    auto length = [](const QPolygonF &p) {
        double l = 0;
        for (qsizetype i = 1; i < p.size(); ++i)
            l += QLineF(p[i - 1], p[i]).length();
        return l;
    };
    for (const QPolygonF &dash : dashes)
        EXPECT_NEAR(length(dash), 10, 1e-9);
    // A turn of the corner stays inside one dash.
    EXPECT_EQ(dashes[2].size(), 2);
    EXPECT_EQ(dashed(rect, 10, 5).toSubpathPolygons().size(), 7); // the source path is untouched
    EXPECT_TRUE(dashed(QPainterPath(), 10, 5).isEmpty());
    // Open contours are not closed, and each starts with a full dash.
    QPainterPath two;
    two.moveTo(0, 0);
    two.lineTo(4, 0);
    two.moveTo(0, 10);
    two.lineTo(12, 10);
    const auto pieces = dashed(two, 10, 5).toSubpathPolygons();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_NEAR(length(pieces[0]), 4, 1e-9);
    EXPECT_NEAR(length(pieces[1]), 10, 1e-9);
}

// The centre of mass and the sum of an image's alpha.
struct CanvasInk {
    double sum = 0, x = 0, y = 0;
};
CanvasInk canvasInkOf(const QImage &img) {
    CanvasInk ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double a = qAlpha(img.pixel(x, y));
            ink.sum += a;
            ink.x += a * (x + 0.5); // a pixel's centre
            ink.y += a * (y + 0.5);
        }
    if (ink.sum > 0) {
        ink.x /= ink.sum;
        ink.y /= ink.sum;
    }
    return ink;
}

// A blurred shape that moves by parts of a pixel and grows or squashes a
// little at each step is blurred once, and still lands where it is drawn,
// at its size.
TEST(CanvasKit, AMovingTwinklingBlurIsBlurredOnceAndDrawnInPlace) {
    stelvane::view::clearBlurCache();
    const auto star = [](QPointF at, double r) {
        QPainterPath p;
        p.addEllipse(at, r, r);
        return p;
    };
    for (int i = 0; i < 12; ++i) {
        const double dx = 0.13 * i, r = 6.2 * (1 + 0.001 * i);
        for (const double ratio : {1.0, 2.0}) {
            QImage img = blankCanvasImage(int(80 * ratio), int(80 * ratio));
            img.setDevicePixelRatio(ratio);
            QPainter p(&img);
            PainterCanvas canvas(p, ratio);
            canvas.fill(star({30 + dx, 40.4}, r), QColor(Qt::black), r / 2);
            p.end();
            const CanvasInk ink = canvasInkOf(img);
            EXPECT_NEAR(ink.x / ratio, 30 + dx, 0.1) << i << " at " << ratio;
            EXPECT_NEAR(ink.y / ratio, 40.4, 0.1) << i << " at " << ratio;
            // All the shape's ink, blurred or not: pi r^2 at full alpha.
            EXPECT_NEAR(ink.sum / 255 / ratio / ratio, std::numbers::pi * r * r, 0.05 * std::numbers::pi * r * r);
        }
    }
    // One mask a pixel ratio.
    EXPECT_EQ(stelvane::view::blurCacheStats().misses, 2);
}

TEST(CanvasKit, AnOutlineUnderItsInkIsTheGrownShapeAsQtStrokesIt) {
    // A name's outline under opaque ink, stroked by Qt and grown here, on a
    // scaled painter and on a 2x image; the outline colours at their
    // outside edges and inside the small holes ("e", "@") are compared.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    QPainterPath name;
    name.addText(QPointF(6, 20), font, QStringLiteral("person 17 @Ée"));
    const QColor outline = QColor::fromRgba(0xB3120A1E), ink(Qt::white);
    struct Case {
        double ratio;
        bool imageRatio; // the ratio on the image, else on the painter
        double width;
    };
    for (const Case &c : {Case{1, false, 2.1}, Case{2, false, 2.1}, Case{2, true, 2.24}, Case{3, false, 1.2}}) {
        auto paint = [&](bool grown) {
            QImage img(int(120 * c.ratio), int(30 * c.ratio), QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(0xD0, 0xD8, 0xE0)); // light, so the outline stands out by far
            if (c.imageRatio)
                img.setDevicePixelRatio(c.ratio);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            if (!c.imageRatio)
                p.scale(c.ratio, c.ratio);
            PainterCanvas canvas(p, c.ratio);
            if (grown)
                canvas.strokeUnderFill(name, Stroke{outline, c.width, Qt::RoundCap, Qt::RoundJoin});
            else
                canvas.stroke(name, Stroke{outline, c.width, Qt::RoundCap, Qt::RoundJoin});
            canvas.fill(name, ink);
            return img;
        };
        const QImage a = paint(false), b = paint(true);
        int changed = 0, close = 0, far = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                if (p == 0xFFD0D8E0 && q == 0xFFD0D8E0)
                    continue;
                ++changed;
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
                close += d <= 24;
                far += d > 80;
            }
        EXPECT_GT(changed, 500) << c.ratio;
        // A radius a quarter too wide leaves a fifth of them apart.
        EXPECT_GE(close * 100, changed * 90) << c.ratio << " " << c.imageRatio;
        EXPECT_LE(far * 100, changed * 1) << c.ratio << " " << c.imageRatio;
    }
    // A turned painter or a blending mode is left to the stroke.
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.rotate(30);
    EXPECT_FALSE(paintGrownFill(p, name, outline, 2));
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    EXPECT_FALSE(paintGrownFill(p, name, outline, 2));
}

TEST(CanvasKit, ARoundStrokeOfAScrollIsDrawnFromDistancesAsQtStrokesIt) {
    // A plate's scroll: a line into a tightening spiral of 40 steps, and a
    // lone point, which draws nothing.
    QPainterPath scroll;
    const double d = 6, xe = 70, y = 12;
    scroll.moveTo(8, y);
    scroll.lineTo(xe, y);
    for (int j = 1; j <= 40; ++j) {
        const double th = std::numbers::pi / 2 - 4.6 * std::numbers::pi * j / 40, r = (1 - 0.72 * j / 40) * d;
        scroll.lineTo(xe + r * std::cos(th), y + d + r * std::sin(th));
    }
    scroll.moveTo(20, 26);
    QLinearGradient chrome(0, 0, 0, 30);
    chrome.setColorAt(0, Qt::white);
    chrome.setColorAt(0.5, QColor(0xFF5E6880));
    chrome.setColorAt(1, QColor(0xFFB8C2D6));
    struct Case {
        double ratio, width;
        QBrush brush;
    };
    for (const Case &c : {Case{1, 2.2, QBrush(QColor(0xF00A0812))}, Case{2, 2.2, QBrush(QColor(0xF00A0812))},
                          Case{2, 1.1, QBrush(chrome)}, Case{3, 0.8, QBrush(chrome)}}) {
        auto paint = [&](bool fromDistances) {
            QImage img(int(90 * c.ratio), int(32 * c.ratio), QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(0xD0, 0xD8, 0xE0));
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(c.ratio, c.ratio);
            PainterCanvas canvas(p, c.ratio);
            const Stroke s{c.brush, c.width, Qt::RoundCap, Qt::RoundJoin};
            if (fromDistances)
                canvas.strokeRound(scroll, s);
            else
                canvas.stroke(scroll, s);
            return img;
        };
        const QImage a = paint(false), b = paint(true);
        int changed = 0, close = 0, far = 0;
        for (int py = 0; py < a.height(); ++py)
            for (int px = 0; px < a.width(); ++px) {
                const QRgb p = a.pixel(px, py), q = b.pixel(px, py);
                if (p == 0xFFD0D8E0 && q == 0xFFD0D8E0)
                    continue;
                ++changed;
                const int e = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
                close += e <= 24;
                far += e > 80;
            }
        EXPECT_GT(changed, 100) << c.ratio;
        EXPECT_GE(close * 100, changed * 92) << c.ratio << " " << c.width;
        EXPECT_LE(far * 100, changed * 1) << c.ratio << " " << c.width;
    }
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.rotate(30);
    EXPECT_FALSE(paintRoundStroke(p, scroll, QBrush(Qt::black), 2));
}

TEST(CanvasKit, ColoursAtReplaceAlphaAndMixLinearly) {
    EXPECT_EQ(at(argb(0x80FF0000), 1).rgba(), 0xFFFF0000u);
    EXPECT_EQ(mix(argb(0xFF000000), argb(0x00FFFFFF), 0.5).rgba(), 0x80808080u);
}

TEST(CanvasScatter, HashAndGeneratorAreTheKnownOnes) {
    // FNV-1a 64 and splitmix64 test vectors.
    EXPECT_EQ(fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    Scatter zero(std::uint64_t(0));
    EXPECT_EQ(zero.nextBits(), 0xe220a8397b1dcdafull);
    EXPECT_EQ(zero.nextBits(), 0x6e789e6aa1b965f4ull);
    Scatter a(QStringLiteral("stelvane")), b(QStringLiteral("stelvane")), c(QStringLiteral("rocket"));
    std::set<double> seen;
    for (int i = 0; i < 100; ++i) {
        const double x = a.next();
        EXPECT_EQ(x, b.next());
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 1);
        seen.insert(x);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_NE(Scatter(QStringLiteral("stelvane")).next(), c.next());
}

} // namespace
} // namespace quorvel::plates
