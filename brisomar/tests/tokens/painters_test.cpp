/*
 * Draws shadows, boxes and blurred shapes into small transparent images and reads single pixels
 * back to see where paint landed. The tests share one helper that prepares the image and shifts
 * the origin, so a painter can be given room outside its box. Beside the pixels they check the
 * geometry the painters derive, such as margins and clamped radii, and the shouldRepaint
 * comparison between two painters.
 */
#include "brisomar/src/tokens/kit_box_painter.h"
#include "brisomar/src/tokens/mask_blur.h"
#include "brisomar/src/tokens/shadow_painters.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace brisomar;

namespace {

// The offset puts the box's origin inside the image, so paint that falls left of or above the box
// still lands on pixels that can be read.
QImage render(QSize size, auto paint, QPoint offset = {}) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill the checks for alpha 0 would read
    // noise.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(offset);
    paint(p);
    p.end();
    return img;
}

int alphaAt(const QImage &img, int x, int y) { return qAlpha(img.pixel(x, y)); }

CssShadow inset(QPointF offset, double blur, double spread, QColor color) {
    return CssShadow{offset, blur, spread, color, true};
}

} // namespace

TEST(InsetPainter, DrawsInsideTheRoundedBoxOnly) {
    // An unblurred inset shadow fills the box except for a hole of the box's own shape. Moved down
    // by 1, the hole leaves only row 0 covered, and its lower edge falls outside the box, so row 9
    // stays clear.
    const InsetPainter line({inset({0, 1}, 0, 0, Qt::white)}, 0);
    const QImage img = render({20, 10}, [&](QPainter &p) { line.paint(p, QSizeF(20, 10)); });
    EXPECT_EQ(img.pixel(10, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(alphaAt(img, 10, 1), 0);
    EXPECT_EQ(alphaAt(img, 10, 9), 0);

    // A pill clips the line away from the corners.
    const InsetPainter pill({inset({0, 1}, 0, 0, Qt::white)}, 100);
    const QImage round = render({20, 10}, [&](QPainter &p) { pill.paint(p, QSizeF(20, 10)); });
    EXPECT_EQ(alphaAt(round, 0, 0), 0);
    EXPECT_GT(alphaAt(round, 10, 0), 200);
}

TEST(InsetPainter, NegativeSpreadCoversLessAndTheFirstLayerEndsOnTop) {
    auto covered = [](double spread) {
        const InsetPainter ring({inset({0, 0}, 0, spread, Qt::black)}, 0);
        const QImage img = render({20, 20}, [&](QPainter &p) { ring.paint(p, QSizeF(20, 20)); });
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) n += alphaAt(img, x, y) > 0;
        return n;
    };
    // Spread 3 pulls the hole in by 3 on each side, from 20 to 14, which leaves a ring of 400 -
    // 196 = 204 pixels.
    EXPECT_EQ(covered(3), 20 * 20 - 14 * 14);
    // A negative spread grows the hole to 26 by 26, past the box, so nothing is covered.
    EXPECT_EQ(covered(-3), 0);
    const InsetPainter two({inset({0, 0}, 0, 4, Qt::red), inset({0, 0}, 0, 4, Qt::blue)}, 0);
    const QImage img = render({20, 20}, [&](QPainter &p) { two.paint(p, QSizeF(20, 20)); });
    // Both rings are 4 wide and cover this pixel; as in CSS, the layer listed first has to be
    // painted last.
    EXPECT_EQ(img.pixel(1, 1), qRgba(255, 0, 0, 255));
}

TEST(OuterPainter, NeverTintsTheBoxAndKnowsItsMargin) {
    const OuterPainter shadow({BoxShadow{{0, 8}, 4, 2, Qt::black}}, 6);
    // The margin has to hold the offset of 8 and the spread of 2 as well as the reach of the blur.
    EXPECT_EQ(shadow.margin(), 19);
    // The box covers pixels 20 to 59 here. Unblurred, the shadow would reach down to 60 + 8 + 2 =
    // 70, so y = 64 is well within its dark part.
    const QImage img = render({80, 80}, [&](QPainter &p) { shadow.paint(p, QSizeF(40, 40)); }, {20, 20});
    EXPECT_EQ(alphaAt(img, 40, 40), 0);  // inside the box
    EXPECT_EQ(alphaAt(img, 40, 58), 0);  // still inside, near the bottom edge
    EXPECT_GT(alphaAt(img, 40, 64), 60); // below it
    EXPECT_FALSE(shadow.shouldRepaint(OuterPainter({BoxShadow{{0, 8}, 4, 2, Qt::black}}, 6)));
    EXPECT_TRUE(shadow.shouldRepaint(OuterPainter({BoxShadow{{0, 8}, 4, 2, Qt::black}}, 5)));
}

TEST(ShadowLayers, OuterAndRepaint) {
    const auto layers = evalShadows("inset 0 1px 0 #fff, 0 2px 4px #000");
    EXPECT_EQ(CssShadowLayers::outer(layers).size(), 1);
    EXPECT_TRUE(CssShadowLayers::outer({}).isEmpty());
    EXPECT_TRUE(CssShadowLayers::visibleInset(evalShadows("inset 0 1px 0 transparent")).isEmpty());
    const InsetPainter a(layers, 4);
    QList<CssShadow> flipped = layers;
    flipped[0].inset = false; // the inset flag is not compared
    EXPECT_FALSE(InsetPainter(flipped, 4).shouldRepaint(a));
    // The flag still differs from the first painter's, so the blur alone is what asks for the
    // repaint.
    flipped[0].blur = 1;
    EXPECT_TRUE(InsetPainter(flipped, 4).shouldRepaint(a));
}

TEST(KitBoxPainter, ClampsTheRadiusAndKeepsTheBorderInside) {
    KitBoxPainter box;
    box.radius = 30;
    box.fill = QColor(Qt::black);
    const QImage img = render({40, 20}, [&](QPainter &p) { box.paint(p, QSizeF(40, 20)); });
    EXPECT_EQ(alphaAt(img, 0, 0), 0);
    EXPECT_EQ(alphaAt(img, 20, 10), 255);
    // The limit is half the shorter side, 20 / 2 = 10, and a negative radius counts as 0.
    EXPECT_EQ(clampRadius(30, QSizeF(40, 20)), 10);
    EXPECT_EQ(clampRadius(-3, QSizeF(40, 20)), 0);

    box.radius = 4;
    box.borderWidth = 1;
    box.bottomWidth = 2;
    // The bottom edge has its own width: the height is 20 - 1 - 2 = 17, the width 40 - 1 - 1 = 38.
    EXPECT_EQ(box.innerRect(QSizeF(40, 20)), QRectF(1, 1, 38, 17));
    // With no fill only the border paints, so row 17, the last inner row, must be clear while row
    // 18 is solid.
    box.fill.reset();
    box.borderColor = QColor(Qt::red);
    const QImage border = render({40, 20}, [&](QPainter &p) { box.paint(p, QSizeF(40, 20)); });
    EXPECT_EQ(alphaAt(border, 20, 0), 255);
    EXPECT_EQ(alphaAt(border, 20, 1), 0);
    EXPECT_EQ(alphaAt(border, 20, 18), 255);
    EXPECT_EQ(alphaAt(border, 20, 17), 0);
}

TEST(KitBoxPainter, HiddenPartsDrawNothing) {
    KitBoxPainter box;
    box.radius = 4;
    // Each part is hidden in one way only: fill, border, ring and shadow have a size but no alpha,
    // while the shade has an opaque colour but no depth.
    box.fill = QColor(0, 0, 0, 0);
    box.borderColor = QColor(0, 0, 0, 0);
    box.borderWidth = 3;
    box.ringColor = QColor(0, 0, 0, 0);
    box.ringWidth = 3;
    box.shadeColor = QColor(Qt::black);
    box.shadeDepth = 0;
    box.shadows = {BoxShadow{{0, 2}, 4, 0, QColor(0, 0, 0, 0)}};
    const QImage img = render({60, 40}, [&](QPainter &p) { box.paint(p, QSizeF(40, 20)); }, {10, 10});
    EXPECT_TRUE(img == render({60, 40}, [](QPainter &) {}));
    KitBoxPainter other = box;
    EXPECT_FALSE(other.shouldRepaint(box));
    other.shadeDepth = 1;
    EXPECT_TRUE(other.shouldRepaint(box));
}

TEST(MaskBlur, BlursAndSaturationMatrix) {
    const QImage img = render({40, 40}, [](QPainter &p) {
        QPainterPath path;
        path.addRect(10, 10, 20, 20);
        fillBlurred(p, path, Qt::black, 3);
    });
    // The square spans 10 to 30. Its centre is 10 pixels from each edge and stays nearly solid, a
    // point 2 pixels outside gets less than half, and one 10 pixels outside gets nothing.
    EXPECT_GT(alphaAt(img, 20, 20), 250);
    EXPECT_GT(alphaAt(img, 8, 20), 0);
    EXPECT_LT(alphaAt(img, 8, 20), 128);
    EXPECT_EQ(alphaAt(img, 0, 20), 0);
    const auto identity = saturateMatrix(1);
    // Four rows of five, the fifth column being a constant added to the channel; saturation 1 must
    // leave colours as they are.
    const std::array<double, 20> one{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(identity[i], one[i], 1e-12);
    const auto grey = saturation(0);
    // At saturation 0 the three rows are the same weights, summing to 1, so red, green and blue
    // come out equal and white stays white.
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(grey[row * 3], 0.213, 1e-12);
        EXPECT_NEAR(grey[row * 3 + 1], 0.715, 1e-12);
        EXPECT_NEAR(grey[row * 3 + 2], 0.072, 1e-12);
    }
}
