/*
 * Checks which letters of hidden text get smoke, and the numbers and pixels that the smoke is
 * painted with. The first test builds editor states, asks for letter ranges and turns them back
 * into text. The others call the pose, placement, noise and bend functions directly, with fixed
 * inputs and small images.
 */
#include "stelvane_notes/src/editor/looks/smoke.h"
#include "stelvane_notes/src/editor/looks/wisp_bend.h"
#include "stelvane_notes/src/editor/marks/wisp_format.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace stelvane::notes::marks {
namespace {

StateRef smokeState(const QString &text, std::optional<int> caret = std::nullopt) {
    StateRef state = EditorState::create(text, syntax::markdownSyntax(view::noteParser()));
    if (caret) {
        TransactionSpec t;
        t.selection = EditorSelection::single(*caret);
        state = state->update(t)->state();
    }
    return state;
}

// Slices each range back to UTF-8, so an emoji of two UTF-16 units comes out whole only if one
// range covers both.
std::vector<std::string> lettersOf(const StateRef &state, const std::vector<SmokeRange> &ranges) {
    std::vector<std::string> out;
    for (const SmokeRange &r : ranges)
        out.push_back(state->doc()->sliceString(r.from, r.to).toStdString());
    return out;
}

TEST(SpoilerSmoke, InlineAndLineLetters) {
    // The space between the letters gets no range, and neither does the empty pair of markers.
    const StateRef inline_ = smokeState(QString::fromUtf8("a ||b c😀|| |||| d"));
    EXPECT_EQ(lettersOf(inline_, smokeLetters(*inline_, wispLooksOf(), 0, inline_->doc()->length(), false)),
              (std::vector<std::string>{"b", "c", "😀"}));

    // The third line is indented by four spaces, which makes it code in Markdown, so its letters
    // are missing from the result.
    const QString lines = QStringLiteral(">| one\n  >|two\n    >| code\nplain\n>|x");
    const StateRef state = smokeState(lines);
    EXPECT_EQ(lettersOf(state, spoilerLineLetters(*state, 0, state->doc()->length(), false)),
              (std::vector<std::string>{"o", "n", "e", "t", "w", "o", "x"}));
    // A block found from its middle; a caret in it lifts the whole block only.
    const int middle = int(lines.indexOf(QStringLiteral("two")));
    // The range covers one unit, yet all letters of its line come back, and none from the line
    // above.
    EXPECT_EQ(lettersOf(state, spoilerLineLetters(*state, middle, middle + 1, false)),
              (std::vector<std::string>{"t", "w", "o"}));
    // The caret is in the first line, but the second belongs to the same block, so both lose their
    // smoke.
    const StateRef lifted = smokeState(lines, 1);
    EXPECT_EQ(lettersOf(lifted, spoilerLineLetters(*lifted, 0, lifted->doc()->length(), true)),
              (std::vector<std::string>{"x"}));
}

TEST(SpoilerSmoke, PosesBlurAndPlacement) {
    using namespace looks;
    const SmokePose p = smokePose(0, 0);
    EXPECT_DOUBLE_EQ(p.warp, 36.0);
    EXPECT_DOUBLE_EQ(p.blur, 3.2);
    EXPECT_DOUBLE_EQ(p.dy, 0.0);
    EXPECT_DOUBLE_EQ(p.opacity, 0.7);
    EXPECT_NEAR(smokeSigma(p), 5.376, 1e-3);
    EXPECT_NE(smokePose(1, 0).opacity, p.opacity);

    // Opacity 0 draws nothing; opacity 1 without blur draws the letter plainly.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    int calls = 0;
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter canvas(&image);
        paintBlurLetter(canvas, {10, 10}, [&](QPainter &) { ++calls; }, 0, 3);
        // At opacity 0 the drawing callback is not even called.
        EXPECT_EQ(calls, 0);
        paintBlurLetter(canvas, {10, 10}, [&](QPainter &q) { ++calls; q.fillRect(QRectF(0, 0, 4, 4), Qt::black); }, 1, 0);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 255);

    // Kept pictures land on the device grid.
    const auto sharp = keptPlacement(QTransform::fromTranslate(10.3, 0), QRectF(0, 0, 8, 8), 2, true);
    // 10.3 at a ratio of 2 is 20.6 device pixels: whole pixel 20 and 0.6 over. The picture is made
    // at phase 0.5, which widens its 16 pixels to 17, and is drawn 0.3 back, at device pixel 20.
    EXPECT_NEAR(sharp.fraction.x(), 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(sharp.phase.x(), 0.5);
    EXPECT_EQ(sharp.width, 17);
    EXPECT_NEAR(sharp.drawnAt.x(), -0.3, 1e-9);
    // A soft picture takes the nearest whole pixel instead: 20.6 goes to 21, which is 0.4 further
    // on, so it is drawn at +0.2 with no phase or extra column.
    const auto soft = keptPlacement(QTransform::fromTranslate(10.3, 0), QRectF(0, 0, 8, 8), 2, false);
    EXPECT_NEAR(soft.fraction.x(), -0.4, 1e-9);
    EXPECT_DOUBLE_EQ(soft.phase.x(), 0);
    EXPECT_EQ(soft.width, 16);
    EXPECT_NEAR(soft.drawnAt.x(), 0.2, 1e-9);
}

TEST(SpoilerSmoke, TheBendAndItsNoise) {
    using namespace looks;
    const art::Turbulence turbulence(7);
    // Gradient noise is zero at whole coordinates, since the offset from the lattice point is zero
    // there.
    for (int x : {0, 3, 255})
        for (int y : {0, 9})
            EXPECT_DOUBLE_EQ(noise2(turbulence, x, y), 0) << x << "," << y;
    EXPECT_NE(turbulenceSum(turbulence, 10.5, 3.25, 0.1, 0.1), 0);

    WispSmoke smoke;
    smoke.seed = 9;
    smoke.frequency = QPointF(0.02, 0.085);
    smoke.scale = 1.65;
    smoke.blur = 0.18;
    const auto u = bendUniforms(QPointF(3, 4), QRectF(5, 6, 7, 8), smoke);
    // The order is fixed: origin, rectangle, frequency, and the scale last. Seed and blur are not
    // among the values; the seed's noise table is handed to bend separately.
    const std::array<float, 21> expected{3,    4,    5,    6, 7, 8, 0.02f, 0.085f, 0, 0, -1e9f, -1e9f, 1e9f, 1e9f,
                                         1e9f, 0, 1, 0, 1, 0, 1.65f};
    EXPECT_EQ(u, expected);

    // Without displacement the bend gives the picture back in place.
    QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setPixel(2, 3, qRgba(255, 0, 0, 255));
    art::WispKit kit;
    smoke.scale = 0;
    const QImage flat = bend(bendUniforms(QPointF(0, 0), QRectF(0, 0, 8, 8), smoke), picture, QSizeF(8, 8), kit.table(9), 1);
    EXPECT_EQ(flat.pixel(2, 3), picture.pixel(2, 3));
    EXPECT_EQ(qAlpha(flat.pixel(5, 5)), 0);
    // The displacement per unit of scale stays within the bound the bend
    // skips far places by, over whole periods of every heat seed.
    for (const int seed : WispTables::kSeeds) {
        const QImage &noise = kit.table(seed);
        double most = 0;
        for (int y = 0; y < 256 * 5; ++y)
            for (int x = 0; x < 256 * 5; ++x) {
                // Steps of a fifth, shifted by 0.1, sample between whole coordinates and cover 256
                // units each way.
                const QPointF n = bendNoise(noise, x / 5.0 + 0.1, y / 5.0 + 0.1);
                most = std::max({most, std::abs(n.x()), std::abs(n.y())});
            }
        EXPECT_LT(most, kBendNoiseBound) << seed;
        // The lower limit shows that the noise really moves things, so the bound above is not met
        // by a flat table.
        EXPECT_GT(most, 0.5) << seed;
    }
    smoke.scale = 6;
    const QImage moved = bend(bendUniforms(QPointF(40, 20), QRectF(40, 20, 8, 8), smoke), picture, QSizeF(8, 8), kit.table(9), 1);
    EXPECT_NE(moved, flat);
}

} // namespace
} // namespace stelvane::notes::marks
