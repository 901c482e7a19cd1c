/*
 * Checks how maths source becomes a formula, how formulas are found and numbered in a note, and
 * how the maths font's measures and brackets are used. The reading tests go from text to a tree or
 * an error, and then through the shared caches of readings and options. The note tests go from
 * plain text to spans, and from a parsed editor state to numbered formulas. The font tests compare
 * the table that was read with known values, then typeset brackets and measure the ink of the
 * glyphs chosen. The caches outlive a test, so the cache checks must hold whatever earlier tests
 * left there.
 */
#include "stelvane_notes/src/editor/maths/formula.h"
#include "stelvane_notes/src/editor/maths/maths_face.h"
#include "stelvane_notes/src/editor/maths/maths_in_notes.h"
#include "stelvane_notes/src/editor/maths/typeset.h"
#include "stelvane_notes/src/editor/syntax/syntax_field.h"
#include "stelvane_notes/src/editor/view/markdown_view.h"

#include <QRawFont>

#include <gtest/gtest.h>

namespace stelvane::notes::maths {
namespace {

TEST(FormulaReading, TagsRowsAndErrors) {
    // The second argument asks for a display reading. The same source read inline fails below,
    // because the tag has no place there.
    const auto tagged = formulaOf(QStringLiteral("x = 1 \\tag{3a}"), true);
    ASSERT_TRUE(tagged->tree);
    ASSERT_TRUE(tagged->tag);
    const auto inlineTag = formulaOf(QStringLiteral("x = 1 \\tag{3a}"), false);
    EXPECT_FALSE(inlineTag->tree);
    EXPECT_EQ(inlineTag->error, "\\tag works only in display equations");
    EXPECT_TRUE(formulaOf(QStringLiteral("a \\tag{1} \\tag{2}"), true)->error);

    // Rows without a mark take an automatic number. \notag takes none, and a row with its own \tag
    // is not counted either, so four rows leave two numbers.
    const auto aligned =
        formulaOf(QStringLiteral("\\begin{aligned} a &= b \\\\ c &= d \\notag \\\\ e &= f \\tag{*} \\\\ g &= h \\end{aligned}"), true);
    ASSERT_TRUE(aligned->tree) << aligned->error.value_or(QString()).toStdString();
    ASSERT_TRUE(aligned->rowNumbered);
    EXPECT_EQ(*aligned->rowNumbered, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(aligned->numbered(), 2);
    // rowTags runs parallel to the rows, from zero: index 2 is the row with \tag{*}, index 1 the
    // one with \notag.
    EXPECT_TRUE((*aligned->rowTags)[2]);
    EXPECT_FALSE((*aligned->rowTags)[1]);
    const auto three = formulaOf(QStringLiteral("\\begin{aligned} a \\\\ b \\notag \\\\ c \\end{aligned}"), true);
    EXPECT_EQ(*three->rowNumbered, (std::vector<bool>{true, false, true}));

    // Unreadable texts carry their reason.
    for (const char *bad : {"\\frac{1}", "x^1^2", "\\nosuch", "{a", "\\begin{aligned} a \\end{gathered}"})
        EXPECT_TRUE(formulaOf(QString::fromLatin1(bad), true)->error) << bad;
    // Macros expand, under their bound.
    EXPECT_TRUE(formulaOf(QStringLiteral("\\def\\r{\\mathbb{R}} x \\in \\r"), false)->tree);
    // A macro that expands to itself would never finish without a bound, so the reading has to end
    // without a tree.
    const auto loop = formulaOf(QStringLiteral("\\def\\a{\\a} \\a"), false);
    EXPECT_FALSE(loop->tree);
    // Past 100 nested groups a formula is unreadable.
    EXPECT_TRUE(formulaOf(QString(100, u'{') + u'x' + QString(100, u'}'), false)->tree);
    EXPECT_FALSE(formulaOf(QString(101, u'{') + u'x' + QString(101, u'}'), false)->tree);
    // Past 10,000 units too.
    QString many;
    // 5001 times two units makes 10,002, just over the limit.
    for (int i = 0; i < 5001; ++i)
        many += QStringLiteral("a+");
    EXPECT_FALSE(formulaOf(many, false)->tree);
}

TEST(FormulaReading, LettersInLineAndParts) {
    struct Case {
        const char *tex;
        bool letter;
    };
    // One italic letter counts, even with a superscript. Digits, upright letters and a letter
    // inside a fraction do not.
    for (const Case c : {Case{"x^2", true}, Case{"\\alpha", true}, Case{"1+2", false}, Case{"\\mathrm{x}", false},
                         Case{"\\Gamma", false}, Case{"\\text{a}", false}, Case{"\\frac{x}{2}", false}})
        EXPECT_EQ(formulaOf(QString::fromLatin1(c.tex), false)->letterInLine(), c.letter) << c.tex;
    // The two operators at the top level cut this into three parts. The equals sign inside the
    // fraction below cuts nothing.
    EXPECT_EQ(formulaOf(QStringLiteral("a = b + c"), false)->parts().size(), 3u);
    EXPECT_EQ(formulaOf(QStringLiteral("\\frac{a=b}{c}"), false)->parts().size(), 1u);
}

TEST(FormulaReading, ReadingsAreSharedAndTaken) {
    // The caches live for the process: texts of their own for each run.
    static int run = 0;
    const QString own = QString::number(++run);
    const QString tex = QStringLiteral("y = mx + c_{%1}").arg(own);
    // A taken reading is not handed out again until it is released, so the second call gets an
    // object of its own.
    const auto a = takeFormula(tex, true), b = takeFormula(tex, true);
    EXPECT_NE(a, b);
    EXPECT_NE(takeFormula(tex, false), a); // inline is another reading
    releaseFormula(a);
    EXPECT_EQ(takeFormula(tex, true), a);
    const QString bad = QStringLiteral("\\frac{%1").arg(own);
    // Readings that failed are the exception: three takes with no release between them give one
    // object.
    const auto e1 = takeFormula(bad, true), e2 = takeFormula(bad, true), e3 = takeFormula(bad, true);
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(e2, e3);
    // Past 400 readings a miss keeps only the taken ones.
    for (int i = 0; i < 420; ++i)
        formulaOf(QStringLiteral("z_{%1}^{%2}").arg(i).arg(own), false);
    formulaOf(QStringLiteral("w_{%1}").arg(own), false);
    EXPECT_LE(heldReadings(), 400);
    EXPECT_EQ(takeFormula(tex, true) == a, false); // a is still taken: a third reading
    // The options cache empties when a call finds more than 64 kept.
    int most = 0;
    // Seventy colours are enough from any starting count. A call that finds 64 adds the 65th, and
    // the next new one would empty the cache, so the loop stops at the peak.
    for (int i = 0; i < 70; ++i) {
        optionsFor(QColor(i, 0, 0), false, 16 + run);
        most = std::max(most, keptOptions());
        if (most == 65)
            break;
    }
    EXPECT_EQ(most, 65);
    // The count stands at 65 here, so this call clears the cache and leaves just its own entry.
    optionsFor(Qt::black, true, 16 + run);
    EXPECT_EQ(keptOptions(), 1);
}

TEST(MathsInNotes, PatternFindsFormulas) {
    struct Case {
        const char *text;
        std::vector<std::pair<int, int>> spans;
    };
    // Spans are half open and include the dollar signs: in the last text the second formula starts
    // at 10 and ends before the full stop at 15.
    const Case cases[] = {
        {"$5 and $6", {}},
        {"\\$x$", {}},
        {"$x$", {{0, 3}}},
        {"$$a$$", {{0, 5}}},
        {"$ x$", {}},
        {"a $b$ and $c+d$.", {{2, 5}, {10, 15}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mathsIn(QString::fromLatin1(c.text)), c.spans) << c.text;
}

StateRef mathsState(const QString &text) {
    return EditorState::create(text, syntax::markdownSyntax(view::noteParser()));
}

TEST(MathsInNotes, FormulasNumberedThroughTheNote) {
    // Only three formulas count. The dollars in the front matter, the fenced code and the inline
    // code are passed over, and so are the empty block and the unclosed one.
    const QString note = QStringLiteral(
        "---\ntitle: $x$\n---\n"
        "Inline $a^2$ here.\n"
        "$$\n\\begin{align} a &= b \\\\ c &= d \\\\ e &= f \\end{align}\n$$\n"
        "$$\\begin{equation} g \\end{equation}$$\n"
        "```\n$code$\n```\n"
        "And `$inline code$`.\n"
        "$$\n$$\n"
        "$$\nunclosed");
    const auto found = noteFormulas(*mathsState(note));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].tex, "a^2");
    EXPECT_FALSE(found[0].display);
    EXPECT_TRUE(found[1].block);
    // The three rows of the align take 1 to 3, so the equation after it starts at 4.
    EXPECT_EQ(found[1].number, 1);
    // Two line breaks mean that the span runs from the opening dollars to the closing ones,
    // without the break after them.
    EXPECT_EQ(note.mid(found[1].from, found[1].to - found[1].from).count(u'\n'), 2);
    EXPECT_TRUE(found[2].display);
    EXPECT_FALSE(found[2].block);
    EXPECT_EQ(found[2].number, 4);
    EXPECT_EQ(_numbersOf(QStringLiteral("\\begin{align*} a \\\\ b \\end{align*}")), 0);
}

TEST(MathsFace, TheShippedFaceAndItsTable) {
    const MathsFace &face = mathsFace();
    EXPECT_EQ(face.family, "Latin Modern Math");
    EXPECT_EQ(mathsFont(16).family(), face.family);
    ASSERT_TRUE(face.hasTable);
    // Measures are fractions of the font size: at 40 px an axis of 0.25 lies 10 px above the
    // baseline.
    EXPECT_DOUBLE_EQ(face.axis, 0.25);
    EXPECT_DOUBLE_EQ(face.fractionRule, 0.04);
    EXPECT_DOUBLE_EQ(face.radicalDisplayGap, 0.148);
    // The radical sign's five sizes, a fifth of an em and more apart.
    ASSERT_EQ(face.surd.size(), 5u);
    EXPECT_NEAR(face.surd[0].total, 1.0, 0.002);
    EXPECT_NEAR(face.surd[4].total, 3.0, 0.002);
    // A file without a maths table keeps the classic values.
    const MathsFace plain = readMathsFace(QByteArray("not a font"));
    // The axis is 0.25 with or without a table, so hasTable is what tells the two apart.
    EXPECT_FALSE(plain.hasTable);
    EXPECT_DOUBLE_EQ(plain.axis, 0.25);
}

TEST(MathsFace, DelimitersInTheFacesOwnSizes) {
    const MathsFace &face = mathsFace();
    ASSERT_TRUE(face.hasTable);
    // The table as the face's own tools list it: the sizes of "(" and the parts past them.
    ASSERT_TRUE(face.delimiters.contains(U'('));
    const MathsFace::Stretchy &paren = face.delimiters[U'('];
    // Glyph numbers belong to one font file, so another file needs these lists renewed. They run
    // from the smallest size up, which the search at the end relies on.
    const std::vector<unsigned> glyphs{9, 2367, 2389, 2411, 2433, 2455, 2477, 2499};
    const std::vector<double> totals{0.997, 1.095, 1.195, 1.445, 1.793, 2.093, 2.393, 2.991};
    ASSERT_EQ(paren.sizes.size(), glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(paren.sizes[i].glyph, glyphs[i]);
        EXPECT_NEAR(paren.sizes[i].total, totals[i], 1e-9);
    }
    ASSERT_EQ(paren.parts.size(), 3u);
    EXPECT_EQ(paren.parts[0].glyph, 2503u);
    EXPECT_TRUE(paren.parts[1].extender);
    EXPECT_NEAR(paren.parts[1].full, 0.498, 1e-9);
    EXPECT_DOUBLE_EQ(face.minConnectorOverlap, 0.02);
    ASSERT_TRUE(face.delimiters.contains(U'\u27E8'));
    // Without parts, this bracket cannot be built up past its largest listed size.
    EXPECT_TRUE(face.delimiters[U'\u27E8'].parts.empty());

    // Typeset delimiters are the face's glyphs, never drawn taller, and their
    // ink (measured from the outlines) covers what the body needs: the first
    // size that does, or parts built up to it.
    constexpr double size = 40;
    const QRawFont raw(face.data, size);
    const double axis = face.axis * size;
    struct Case {
        const char *body;
        bool display, built;
    };
    for (const Case &c : {Case{"x", false, false}, Case{"\\frac{a}{b}", true, false},
                          Case{"\\frac{\\frac{a}{b}}{\\frac{c}{d}}", true, false},
                          Case{"\\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 \\end{matrix}", true, true}}) {
        const QString body = QString::fromUtf8(c.body);
        const auto inner = formulaOf(body, c.display), fenced = formulaOf("\\left(" + body + "\\right)", c.display);
        ASSERT_TRUE(inner->tree && fenced->tree) << c.body;
        const MathBox b = typeset(inner->tree, size, c.display);
        // The bracket is centred on the axis, so the side that reaches further from it decides.
        // With the axis at 10, a height of 34 and a depth of 6 give max(24, 16) = 24.
        const double delta = std::max(b.height - axis, b.depth + axis);
        // TeX's rule: cover 90.1% of the full reach, or fall short by at most half an em,
        // whichever asks for more. A reach of 48 needs 43.25; one of 300 needs 280, not 270.3.
        const double need = std::max(2 * delta * 0.901, 2 * delta - 0.5 * size);
        QRectF ink;
        std::vector<unsigned> used;
        for (const MathBox::Glyphs &g : typeset(fenced->tree, size, c.display).glyphs) {
            if (g.text != u"(")
                continue;
            EXPECT_DOUBLE_EQ(g.stretch, 1) << c.body;
            used.push_back(g.glyph);
            // The outline's box is relative to the glyph's origin, so it is moved to where the
            // glyph is placed before the boxes are joined.
            ink |= raw.boundingRect(g.glyph).translated(g.at);
        }
        ASSERT_FALSE(used.empty()) << c.body;
        EXPECT_GE(ink.height(), need - 0.01 * size) << c.body;
        // y grows downwards, so the axis above the baseline has a negative y.
        EXPECT_NEAR(ink.center().y(), -axis, 0.02 * size) << c.body; // centred on the axis
        if (c.built) {
            // More than two glyphs means something stands between the two ends; the next check
            // keeps the built bracket from overshooting by more than 20 px.
            EXPECT_GT(used.size(), 2u) << c.body;
            EXPECT_LE(ink.height(), need + 0.5 * size) << c.body;
            continue;
        }
        ASSERT_EQ(used.size(), 1u) << c.body;
        const auto at = std::find(glyphs.begin(), glyphs.end(), used.front());
        ASSERT_NE(at, glyphs.end()) << c.body;
        // The smallest size has nothing below it to compare with.
        if (at != glyphs.begin()) {
            EXPECT_LT(raw.boundingRect(*(at - 1)).height(), need) << c.body << ": a smaller size would do";
        }
    }
}

} // namespace
} // namespace stelvane::notes::maths
