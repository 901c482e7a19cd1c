#include "brisomar/src/tokens/tabular_run.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace brisomar {
namespace {

// Figures are set at one width only where drawing glyph after glyph gives
// the words as they are: Latin words with figures. Words of a script that
// needs shaping, and words without a figure, are left to plain drawing.
TEST(TabularRun, OnlyWordsWithFiguresDrawnGlyphByGlyph) {
    const QFont font(QStringLiteral("DejaVu Sans"), 14);
    const struct {
        const char *words;
        bool ok;
    } cases[] = {
        {"1,234", true},
        {"Level 12", true},
        {"Online", false},              // no figure to even out
        {"\u0645\u0631\u062D\u0628\u0627 12", false}, // joined letters need shaping
        {"\u05E9\u05DC\u05D5\u05DD 3", false},        // right to left
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tabularRun(font, QString::fromUtf8(c.words)).ok, c.ok) << c.words;
}

// The font's own letter spacing stands after each glyph, as in plain text.
TEST(TabularRun, KeepsTheFontsLetterSpacing) {
    QFont font(QStringLiteral("DejaVu Sans"), 14);
    const TabularRun plain = tabularRun(font, QStringLiteral("1234"));
    ASSERT_TRUE(plain.ok);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    const TabularRun spaced = tabularRun(font, QStringLiteral("1234"));
    ASSERT_TRUE(spaced.ok);
    EXPECT_NEAR(spaced.width, plain.width + 4 * 2, 0.01);
    EXPECT_NEAR(spaced.width, QFontMetricsF(font).horizontalAdvance(QStringLiteral("0000")), 0.5)
        << "as wide as four of the widest figure, spaced";
}

} // namespace
} // namespace brisomar
