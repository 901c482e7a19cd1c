#include "stelvane_notes/src/editor/looks/smoke.h"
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

std::vector<std::string> lettersOf(const StateRef &state, const std::vector<SmokeRange> &ranges) {
    std::vector<std::string> out;
    for (const SmokeRange &r : ranges)
        out.push_back(state->doc()->sliceString(r.from, r.to).toStdString());
    return out;
}

TEST(SpoilerSmoke, InlineAndLineLetters) {
    const StateRef inline_ = smokeState(QString::fromUtf8("a ||b c😀|| |||| d"));
    EXPECT_EQ(lettersOf(inline_, smokeLetters(*inline_, wispLooksOf(), 0, inline_->doc()->length(), false)),
              (std::vector<std::string>{"b", "c", "😀"}));

    const QString lines = QStringLiteral(">| one\n  >|two\n    >| code\nplain\n>|x");
    const StateRef state = smokeState(lines);
    EXPECT_EQ(lettersOf(state, spoilerLineLetters(*state, 0, state->doc()->length(), false)),
              (std::vector<std::string>{"o", "n", "e", "t", "w", "o", "x"}));
    // A block found from its middle; a caret in it lifts the whole block only.
    const int middle = int(lines.indexOf(QStringLiteral("two")));
    EXPECT_EQ(lettersOf(state, spoilerLineLetters(*state, middle, middle + 1, false)),
              (std::vector<std::string>{"t", "w", "o"}));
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
        QPainter canvas(&image);
        paintBlurLetter(canvas, {10, 10}, [&](QPainter &) { ++calls; }, 0, 3);
        EXPECT_EQ(calls, 0);
        paintBlurLetter(canvas, {10, 10}, [&](QPainter &q) { ++calls; q.fillRect(QRectF(0, 0, 4, 4), Qt::black); }, 1, 0);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 255);

    // Kept pictures land on the device grid.
    const auto sharp = keptPlacement(QTransform::fromTranslate(10.3, 0), QRectF(0, 0, 8, 8), 2, true);
    EXPECT_NEAR(sharp.fraction.x(), 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(sharp.phase.x(), 0.5);
    EXPECT_EQ(sharp.width, 17);
    EXPECT_NEAR(sharp.drawnAt.x(), -0.3, 1e-9);
    const auto soft = keptPlacement(QTransform::fromTranslate(10.3, 0), QRectF(0, 0, 8, 8), 2, false);
    EXPECT_NEAR(soft.fraction.x(), -0.4, 1e-9);
    EXPECT_DOUBLE_EQ(soft.phase.x(), 0);
    EXPECT_EQ(soft.width, 16);
    EXPECT_NEAR(soft.drawnAt.x(), 0.2, 1e-9);
}

} // namespace
} // namespace stelvane::notes::marks
