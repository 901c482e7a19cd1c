#include "stelvane_notes/src/editor/maths/drawn_maths.h"
#include "stelvane_notes/src/editor/view/placeholder.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace stelvane::notes::maths {
namespace {

TEST(DrawnMathsBoxes, SizesAndLineBoxes) {
    EXPECT_DOUBLE_EQ(formulaSize(16, false), 16.8);
    EXPECT_DOUBLE_EQ(formulaSize(16, true), 19.36);
    struct Case {
        double ratio, size;
        bool display, letter;
        double above, below;
    };
    // Worked by hand from the rounding rules: box = floor(1.2 × round(s × r × 64)) / 64.
    for (const Case c : {Case{1, 16.8, false, false, 15, 5.15625}, Case{1, 19.36, true, false, 17, 6.21875},
                         Case{1, 19.36, true, true, 17, 7.21875}, Case{2, 16.8, false, false, 14.5, 5.65625},
                         Case{0, 16.8, false, false, 15, 5.15625}}) {
        const LineBox b = formulaLineBox(c.ratio, c.size, c.display, c.letter);
        EXPECT_DOUBLE_EQ(b.above, c.above) << c.ratio << " " << c.size << " " << c.letter;
        EXPECT_DOUBLE_EQ(b.below, c.below) << c.ratio << " " << c.size << " " << c.letter;
    }
    // A slanted letter deepens a display formula's box; digits do not.
    const auto letters = formulaOf(QStringLiteral("x + y"), true), digits = formulaOf(QStringLiteral("1 + 2"), true);
    EXPECT_GT(formulaLineBox(1, 19.36, true, letters->letterInLine()).below,
              formulaLineBox(1, 19.36, true, digits->letterInLine()).below);
}

// The drawn formula keeps to the grid through the line-grid box's rule.
TEST(DrawnMathsBoxes, LinesPageKeepsTheLineGrid) {
    struct Case {
        double height, spacing, page;
    };
    const Case cases[] = {
        {18, 25.6, 25.6},   // one line
        {40, 25.6, 51.2},   // nearer two lines than one (counted against 26)
        {12, 25.6, 0},      // shorter than half a spacing
        {30, 0.4, 30},      // a spacing below 0.5 leaves the height
        {30, -2, 30},
        {0, 25.6, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(view::gridHeight(c.height, c.spacing), c.page) << c.height << " at " << c.spacing;
}

TEST(DrawnMathsBoxes, DottedUnderline) {
    EXPECT_DOUBLE_EQ(underlineThickness(14.72), 1.472);
    EXPECT_DOUBLE_EQ(underlineThickness(5), 1.0);
    const auto dots = underlineDots(QRectF(10, 0, 9, 14), 11, 14.72);
    ASSERT_EQ(dots.size(), 5u); // x = 10, 12, 14, 16, 18: dots and gaps of 1 px
    for (size_t i = 0; i < dots.size(); ++i) {
        EXPECT_DOUBLE_EQ(dots[i].left(), 10 + 2.0 * i);
        EXPECT_DOUBLE_EQ(dots[i].width(), 1);
        EXPECT_NEAR(dots[i].height(), 1.472, 1e-9);
        EXPECT_DOUBLE_EQ(dots[i].center().y(), std::round(11 + 4 + 0.736) + 0.5); // drop round(3.68) = 4
    }
    // At 30 px: 3 px dots every 6.
    const auto big = underlineDots(QRectF(0, 0, 12, 30), 20, 30);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_DOUBLE_EQ(big[1].left() - big[0].left(), 6);
    EXPECT_DOUBLE_EQ(big[0].width(), 3);
}

MathsChild boxChild(const MathBox &b) {
    MathsChild c{b.width, b.height + b.depth, b.height, std::nullopt};
    if (b.rows) {
        c.rowBaselines = *b.rows;
        for (double &y : *c.rowBaselines)
            y += b.height;
    }
    return c;
}

TEST(DrawnMathsLine, RowLabelsSitOnTheirRowsBaselines) {
    const auto f = formulaOf(QStringLiteral("\\begin{aligned} a &= b \\\\ c &= \\frac{d}{e} \\\\ f &= g \\end{aligned}"), true);
    ASSERT_TRUE(f->tree);
    const MathBox formula = typeset(f->tree, 19.36, true);
    ASSERT_TRUE(formula.rows);
    ASSERT_EQ(formula.rows->size(), 3u);
    EXPECT_LT((*formula.rows)[0], (*formula.rows)[1]);
    EXPECT_LT((*formula.rows)[1], (*formula.rows)[2]);
    // The fraction's row stands taller: rows are not evenly spaced.
    EXPECT_GT((*formula.rows)[1] - (*formula.rows)[0], (*formula.rows)[2] - (*formula.rows)[1] - 1e-9);

    std::vector<MathsChild> children{boxChild(formula)};
    std::vector<MathBox> labels;
    for (int n : {4, 5, 6})
        labels.push_back(typeset(parseTex(QStringLiteral("\\text{(%1)}").arg(n), true).root, 19.36, true));
    for (const auto &l : labels)
        children.push_back(boxChild(l));
    const MathsLineLayout line = layoutMathsLine(17, 7.2, false, std::vector<int>{0, 1, 2}, children, 600, 600);
    ASSERT_EQ(line.offsets.size(), 4u);
    EXPECT_DOUBLE_EQ(line.width, 600);
    EXPECT_DOUBLE_EQ(line.offsets[0].x(), (600 - formula.width) / 2);
    for (int j = 0; j < 3; ++j) {
        const double rowBaseline = line.offsets[0].y() + (*children[0].rowBaselines)[j];
        EXPECT_NEAR(line.offsets[j + 1].y() + children[j + 1].baseline, rowBaseline, 1e-9) << j;
        EXPECT_DOUBLE_EQ(line.offsets[j + 1].x(), 600 - children[j + 1].width);
    }
    EXPECT_GE(line.height, line.offsets[3].y() + children[3].height - 1e-9);
    // A row beyond the array's rows falls back to the formula's baseline.
    const auto beyond = layoutMathsLine(0, 0, false, std::vector<int>{7}, {children[0], children[1]}, 0, 600);
    EXPECT_NEAR(beyond.offsets[1].y() + children[1].baseline, beyond.offsets[0].y() + children[0].baseline, 1e-9);
}

TEST(DrawnMathsLine, TagAndFlow) {
    const MathsChild formula{100, 30, 20, std::nullopt}, tag{20, 16, 12, std::nullopt};
    const auto tagged = layoutMathsLine(15, 5, true, std::nullopt, {formula, tag}, 300, 300);
    EXPECT_EQ(tagged.offsets[0], QPointF(100, 0));
    EXPECT_EQ(tagged.offsets[1], QPointF(280, 8)); // both baselines at 20
    EXPECT_DOUBLE_EQ(tagged.height, 30);
    EXPECT_FALSE(tagged.clip);

    // Flow wraps like words; a child wider than the line still starts its own and clips.
    const MathsChild a{40, 20, 15, std::nullopt}, wide{120, 20, 15, std::nullopt};
    const auto flow = layoutMathsLine(10, 4, false, std::nullopt, {a, a, wide, a}, 0, 100);
    EXPECT_EQ(flow.offsets[1], QPointF(40, 0));
    EXPECT_EQ(flow.offsets[2], QPointF(0, 20));
    EXPECT_EQ(flow.offsets[3], QPointF(0, 40));
    EXPECT_DOUBLE_EQ(flow.baseline, 15);
    EXPECT_DOUBLE_EQ(flow.height, 60);
    EXPECT_DOUBLE_EQ(flow.width, 100);
    EXPECT_TRUE(flow.clip);
    // No children still make one line of the given extent.
    const auto empty = layoutMathsLine(10, 4, false, std::nullopt, {}, 0, 100);
    EXPECT_DOUBLE_EQ(empty.height, 14);
    EXPECT_DOUBLE_EQ(empty.baseline, 10);
}

MathBox setOf(const char *tex, bool display = false) {
    const auto r = parseTex(QString::fromUtf8(tex), display);
    return typeset(r.root, 20, display);
}

TEST(DrawnMathsTypeset, BoxesGrowWithTheirParts) {
    const MathBox x = setOf("x"), sup = setOf("x^2"), sub = setOf("x_2"), both = setOf("x_2^2");
    EXPECT_GT(sup.height, x.height);
    EXPECT_GT(sub.depth, x.depth);
    EXPECT_GE(both.height, sup.height - 1e-9);
    EXPECT_GT(sup.width, x.width);
    // Fractions sit across the axis, larger in display.
    const MathBox frac = setOf("\\frac{a}{b}"), dfrac = setOf("\\frac{a}{b}", true);
    EXPECT_GT(frac.height, x.height);
    EXPECT_GT(frac.depth, x.depth);
    EXPECT_GT(dfrac.height + dfrac.depth, frac.height + frac.depth);
    ASSERT_EQ(frac.rules.size(), 1u);
    EXPECT_LT(frac.rules[0].bottom(), 0); // the bar is above the baseline, on the axis
    // Roots and delimiters cover what they hold.
    const MathBox root = setOf("\\sqrt{\\frac{a}{b}}"), tall = setOf("\\left( \\frac{a}{b} \\right)");
    EXPECT_GT(root.height, frac.height);
    EXPECT_GE(tall.height + tall.depth, frac.height + frac.depth);
    // Relations space wider than plain juxtaposition.
    EXPECT_GT(setOf("a=b").width, setOf("abb").width - 0.5);
    // Display sums carry limits above and below.
    const MathBox sum = setOf("\\sum_{i=1}^n i", true);
    EXPECT_GT(sum.height, setOf("\\sum_{i=1}^n i").height);
}

TEST(DrawnMathsTypeset, WrapPartsKeepTheRowsSpacing) {
    for (const char *tex : {"e^{i\\pi} + 1 = 0", "a \\le b - c", "x = -1"}) {
        const auto f = formulaOf(QString::fromLatin1(tex), false);
        ASSERT_TRUE(f->tree) << tex;
        ASSERT_GT(f->parts().size(), 1u) << tex;
        double sum = 0;
        for (const MathBox &b : typesetParts(f->parts(), 20, false))
            sum += b.width;
        EXPECT_NEAR(sum, typeset(f->tree, 20, false).width, 1e-9) << tex;
    }
    // An aligned row's right cell spaces its relation as after a term.
    const MathBox cell = setOf("\\begin{aligned} a &= b \\end{aligned}", true);
    const MathBox plain = setOf("a = b", true);
    EXPECT_NEAR(cell.width, plain.width, 1e-9);
}

TEST(DrawnMathsWidget, EqualityClassAndBuild) {
    MathsWidget a;
    a.tex = QStringLiteral("x^2");
    MathsWidget b = a;
    EXPECT_TRUE(a.eq(b));
    b.number = 3;
    EXPECT_FALSE(a.eq(b));
    b = a;
    b.part = 0;
    EXPECT_FALSE(a.eq(b));
    EXPECT_EQ(a.className(), "cm-mathsInline");
    b = a;
    b.display = true;
    EXPECT_EQ(b.className(), "cm-mathsBlock");

    // The view takes a reading while it lives and releases it after.
    QWidget parent;
    QFont f = parent.font();
    f.setPixelSize(16);
    parent.setFont(f);
    MathsWidget c;
    c.tex = QStringLiteral("q_{drawn\\,view}");
    c.display = true;
    auto *shown = static_cast<DrawnMaths *>(c.build(&parent));
    ASSERT_TRUE(shown->formula()->tree);
    EXPECT_TRUE(shown->formula()->taken);
    const FormulaRef reading = shown->formula();
    EXPECT_GT(shown->sizeHint().height(), 19);
    delete shown;
    EXPECT_FALSE(reading->taken);
}

TEST(DrawnMathsTypeset, Paints) {
    QImage img(200, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintMathBox(p, setOf("\\sqrt{x^2+1}"), QPointF(10, 40), Qt::black);
    }
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(ink, 40);
}

} // namespace
} // namespace stelvane::notes::maths
