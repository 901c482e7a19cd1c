/*
 * Checks how display text becomes the text handed to the paragraph engine, with tabs filled out
 * and break hints inserted, and how offsets map between the two. The line break tests then cover
 * the rules that decide where a hint is due, and tie them back to the characters PaintText writes.
 * Expected maps hold one entry per offset, the end included, so they are one longer than their
 * text.
 */
#include "stelvane_notes/src/editor/view/line/paint_text.h"

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

// Parentheses around the braced list keep the commas from splitting it into several macro
// arguments.
std::vector<int> ints(std::initializer_list<int> v) {
    return std::vector<int>(v);
}

TEST(PaintText, PlainTextHasNoMaps) {
    const PaintText plain(QStringLiteral("abc"), {}, 4);
    EXPECT_TRUE(plain.plain());
    EXPECT_EQ(plain.text(), QStringLiteral("abc"));
    // Runs one past both ends: with no maps an offset comes back as it is, even -1 or 4, whereas
    // mapped text clamps.
    for (int i = -1; i <= 4; ++i) {
        EXPECT_EQ(plain.toPaint(i), i);
        EXPECT_EQ(plain.toDisplay(i), i);
        EXPECT_FALSE(plain.feedAt(i));
    }
}

TEST(PaintText, SpaceGetsABreakHintAndMapsBothWays) {
    const PaintText t(QStringLiteral("a b"), {}, 4);
    EXPECT_EQ(t.text(), QStringLiteral("a ") + QChar(kZeroWidthSpace) + u'b');
    EXPECT_EQ(t.paintOf(), ints({0, 1, 3, 4}));
    // Paint offsets 2 and 3, on either side of the hint, both give display offset 2; going the
    // other way, 2 lands at 3, after the hint.
    EXPECT_EQ(t.displayOf(), ints({0, 1, 2, 2, 3}));
    EXPECT_EQ(t.toPaint(-3), 0);
    EXPECT_EQ(t.toPaint(99), 4);
    EXPECT_EQ(t.toDisplay(99), 3);
}

TEST(PaintText, TabsFillToTheNextStop) {
    const QString zw = QString(QChar(kZeroWidthSpace));
    struct Case {
        QString display;
        QString paint;
    };
    // With stops every 4 columns, "ab" leaves the tab 2 columns to fill, and a zero-width space
    // follows each filled tab.
    const Case cases[] = {
        {QStringLiteral("\tx"), QStringLiteral("    ") + zw + u'x'},
        {QStringLiteral("ab\tx"), QStringLiteral("ab  ") + zw + u'x'},
        // The first tab stands for 3 columns, so the second fills a whole stop.
        {QStringLiteral("a\t\tx"), QStringLiteral("a   ") + zw + QStringLiteral("    ") + zw + u'x'},
    };
    for (const Case &c : cases) {
        const PaintText t(c.display, {}, 4);
        EXPECT_EQ(t.text(), c.paint) << c.display.toStdString();
        // Every inserted character maps to the display offset after the one it follows.
        EXPECT_EQ(t.toDisplay(t.text().size()), c.display.size());
    }
    const PaintText t(QStringLiteral("ab\tx"), {}, 4);
    // The tab is display offset 2. Its second space, the hint and x all map to 3, the offset after
    // the tab, and the end maps to 4.
    EXPECT_EQ(t.displayOf(), ints({0, 1, 2, 3, 3, 3, 4}));
}

TEST(PaintText, HiddenBreaksAndForcedFeeds) {
    // The offsets come unsorted, and those at the text's ends, 0 and 4, add no hint; just the one
    // at 2 does.
    const PaintText hidden(QStringLiteral("abcd"), {2, 0, 4}, 4);
    EXPECT_EQ(hidden.text(), QStringLiteral("ab") + QChar(kZeroWidthSpace) + QStringLiteral("cd"));

    const PaintText forced(QStringLiteral("abcdef"), {}, 4, {3});
    EXPECT_EQ(forced.text(), QStringLiteral("abc\ndef"));
    for (int i = 0; i <= 7; ++i)
        EXPECT_EQ(forced.feedAt(i), i == 3) << i;
    EXPECT_EQ(forced.toPaint(3), 4); // a display offset lands after the hints before it
}

TEST(LineBreaks, EditorRulesAroundHyphensAndQuestionMarks) {
    using line_breaks::blinkBreaks;
    // A hyphen before a digit allows a break after a letter, but not after a space or where the
    // previous character is -1.
    EXPECT_EQ(blinkBreaks('a', '-', '1'), true);
    EXPECT_EQ(blinkBreaks(-1, '-', '1'), false);
    EXPECT_EQ(blinkBreaks(' ', '-', '1'), false);
    EXPECT_EQ(blinkBreaks('x', '?', 'y'), true);
    EXPECT_EQ(blinkBreaks('x', '?', '!'), false);
    EXPECT_EQ(blinkBreaks(-1, ')', '('), true);
    EXPECT_EQ(blinkBreaks(-1, ')', 'a'), false);
    EXPECT_EQ(blinkBreaks(-1, 'a', '('), false);
    // No value means the rules leave the pair undecided, which differs from false, a break ruled
    // out.
    EXPECT_EQ(blinkBreaks(-1, 'a', 0xE9), std::nullopt);
    // Letters and digits are the engine's to break.
    EXPECT_EQ(line_breaks::breakFix(-1, 'a', 'b'), BreakFix::none);
}

TEST(LineBreaks, HintsOnlyWhereTheEngineDiffers) {
    for (const auto &[prev, a, b] : {std::tuple{'x', '?', 'y'}, {'a', '-', '1'}, {-1, '-', '1'}, {'x', '/', 'y'}}) {
        // Dereferencing needs a decided pair, so a pair added to this list must be one for which
        // blinkBreaks returns a value.
        const bool own = *line_breaks::blinkBreaks(prev, a, b);
        const BreakFix fix = line_breaks::breakFix(prev, a, b);
        // The expectation is worked out from the engine's own answer, so the test holds whichever
        // way the engine treats a pair: agreement needs no hint, and otherwise the editor's rule
        // wins.
        if (own == line_breaks::paragraphBreaks(a, b))
            EXPECT_EQ(fix, BreakFix::none);
        else
            EXPECT_EQ(fix, own ? BreakFix::allow : BreakFix::forbid);
    }
    // The hint written into the paint text matches the fix.
    const BreakFix fix = line_breaks::breakFix('x', '?', 'y');
    const PaintText t(QStringLiteral("x?y"), {}, 4);
    const QString expected = fix == BreakFix::allow    ? QStringLiteral("x?") + QChar(kZeroWidthSpace) + u'y'
                             : fix == BreakFix::forbid ? QStringLiteral("x?") + QChar(kWordJoiner) + u'y'
                                                       : QStringLiteral("x?y");
    EXPECT_EQ(t.text(), expected);
}

TEST(LineBreaks, MayBreakAroundInsertedHints) {
    // The zero-width space is at index 2 and the word joiner at 5, so offsets 5 and 6 are the
    // joiner's two sides, and neither may break.
    const QString text = QStringLiteral("ab") + QChar(kZeroWidthSpace) + QStringLiteral("cd") + QChar(kWordJoiner) +
                         QStringLiteral("ef");
    EXPECT_TRUE(mayBreak(text, 0));
    EXPECT_FALSE(mayBreak(text, 2)); // just before the zero-width space
    EXPECT_TRUE(mayBreak(text, 3));  // just after it
    EXPECT_FALSE(mayBreak(text, 5));
    EXPECT_FALSE(mayBreak(text, 6));
    EXPECT_TRUE(mayBreak(text, text.size()));
    EXPECT_FALSE(mayBreak(QStringLiteral("ab"), 1));
    // Offset 2 lies between the two brackets, where the break comes from the pair itself, with no
    // hint in the text.
    EXPECT_TRUE(mayBreak(QStringLiteral("a)(b"), 2));
    EXPECT_TRUE(mayBreak(QString::fromUtf8("a\u00e9"), 1)); // outside the table: the engine decides
}

} // namespace
} // namespace stelvane::notes::view
