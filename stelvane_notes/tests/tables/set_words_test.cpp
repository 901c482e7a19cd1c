/*
 * Checks text set on a fixed line pitch, from font metrics up to painted pixels. A WordsFace holds
 * style, line height and pixel ratio; SetWords lays a text out with it, on one line or wrapped to
 * a width, and keeps a record per line that places the painting. TableWords keeps such words for a
 * box and makes them when its size is asked for. Qt needs an application object for fonts before
 * these tests run.
 */
#include "stelvane_notes/src/editor/tables/table_box.h"
#include "stelvane_notes/src/editor/tables/table_layout.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace stelvane::notes::tables {
namespace {

WordsFace setWordsFace(double lineHeight = 20, double dpr = 1) {
    WordsStyle style;
    style.fontSize = 14;
    return WordsFace(style, lineHeight, dpr);
}

// A width that holds one of the words "aaaa", "bbbb", "cccc" but never two.
double oneWordWidth(const WordsFace &face) {
    // Measured, not fixed, so it suits whatever font is installed: one pixel too few even for
    // "aaaa" and three letters of the next word, so a line has to break after its first word.
    return SetWords("aaaa bbb", face).width() - 1;
}

TEST(SetWords, FaceMetricsSnapToDevicePixels) {
    struct Case {
        double ma, md, size, dpr, ascent, descent;
    };
    // ma and md are shares of the font size, rounded in device pixels and divided back by dpr.
    // Second row: 8.4 gives 8 and 2.6 gives 3. Third row: 0.8 × 10 × 1.5 = 12 device pixels of
    // ascent drop to 11, so ascent and descent still add up to 15.
    const Case cases[] = {
        {0.8, 0.2, 10, 1, 8, 2},
        {0.84, 0.26, 10, 1, 8, 3},
        // 3.2 device pixels of descent round down to 3: D becomes 4, A loses one.
        {0.8, 3.2 / 15, 10, 1.5, 11 / 1.5, 4 / 1.5},
        // Rounded up already: unchanged.
        {0.8, 3.6 / 15, 10, 1.5, 12 / 1.5, 4 / 1.5},
    };
    for (const Case &c : cases) {
        const auto [a, d] = WordsFace::snapMetrics(c.ma, c.md, c.size, c.dpr);
        EXPECT_DOUBLE_EQ(a, c.ascent) << c.ma << " " << c.dpr;
        EXPECT_DOUBLE_EQ(d, c.descent) << c.md << " " << c.dpr;
    }
    // Each comparison changes one thing: nothing, then the pixel ratio, then the font size, as
    // setWordsFace() has the same line height and ratio.
    const WordsFace plain(WordsStyle{}, 20, 1);
    EXPECT_EQ(plain.fontSize(), 16);
    EXPECT_TRUE(plain.same(WordsFace(WordsStyle{}, 20, 1)));
    EXPECT_FALSE(plain.same(WordsFace(WordsStyle{}, 20, 2)));
    EXPECT_FALSE(plain.same(setWordsFace()));
}

TEST(SetWords, LineHeightFloorsToDeviceSixtyFourths) {
    EXPECT_DOUBLE_EQ(blinkLineHeight(1.5, 16, 1), 24);
    // 1.3 × 13.3 × 1.25 × 64 = 1383.2 is floored to 1383, then converted back to 17.2875.
    EXPECT_DOUBLE_EQ(blinkLineHeight(1.3, 13.3, 1.25), 1383.0 / 64 / 1.25);
}

TEST(SetWords, StyledTextOfARange) {
    const QString text = "one two three";
    const WordsFace face = setWordsFace();
    EXPECT_TRUE(SetWords::styledText(text, face, {}, 0, 13).children.isEmpty());
    WordsStyle link;
    link.underline = true;
    // A run is start, style, end, with the end excluded, in positions of the whole text. In the
    // part from 4, the run 8 to 13 becomes start 4, length 5.
    const QList<WordsRun> runs = {{0, link, 3}, {8, link, 13}};
    const StyledText part = SetWords::styledText(text, face, runs, 4, 13);
    EXPECT_EQ(part.text, "two three");
    // The first run lies outside the range; a plain child fills the gap.
    ASSERT_EQ(part.children.size(), 2);
    EXPECT_EQ(part.children[0].start, 0);
    EXPECT_EQ(part.children[0].length, 4);
    EXPECT_FALSE(part.children[0].format.fontUnderline());
    EXPECT_EQ(part.children[1].start, 4);
    EXPECT_EQ(part.children[1].length, 5);
    EXPECT_TRUE(part.children[1].format.fontUnderline());
    // The link style still has the default size 16, so 14 shows that the face's size wins over the
    // run's.
    EXPECT_EQ(part.children[1].format.font().pixelSize(), 14); // the face's size
    // A rest after the last run.
    EXPECT_EQ(SetWords::styledText(text, face, {{0, link, 3}}, 0, 13).children.size(), 2);
}

TEST(SetWords, SingleAndWrappedLinesSitOnThePitch) {
    const WordsFace face = setWordsFace(20);
    const SetWords one("aaaa bbbb cccc", face);
    ASSERT_EQ(one.lines(), 1);
    EXPECT_EQ(one.lineRecords()[0].painter, one.mainLayout());
    EXPECT_EQ(one.lineRecords()[0].left, 0);

    SetWords::Options wrap;
    wrap.width = oneWordWidth(face);
    const SetWords three("aaaa bbbb cccc", face, wrap);
    ASSERT_EQ(three.lines(), 3);
    const auto &r = three.lineRecords();
    for (int n = 0; n < 3; ++n) {
        // Each wrapped line has a layout of its own, so that it can be placed alone; an unwrapped
        // one uses the main layout directly.
        EXPECT_NE(r[n].painter, three.mainLayout());
        EXPECT_EQ(r[n].painter->lineCount(), 1);
        // `to` is where the baseline goes, measured from the top of the words, and steps by the
        // line height; `baseline` is its depth inside the line's own layout.
        EXPECT_DOUBLE_EQ(r[n].to - r[0].to, n * 20.0);
        EXPECT_EQ(r[n].baseline, std::floor(r[n].baseline));
    }
    EXPECT_EQ(r[1].painter->text(), "bbbb ");
    EXPECT_LE(three.width(), *wrap.width);
}

TEST(SetWords, BaselinesLandOnWholePixels) {
    const SetWords words("abc", setWordsFace(20));
    const SetWords::Line line = words.lineRecords()[0];
    struct Case {
        double screen, want;
    };
    const double shift = 0.25;
    // Halves go up, also below zero: -3.5 becomes -3, where std::round would give -4.
    for (const Case c : {Case{10.4, 10}, Case{10.5, 11}, Case{-3.5, -3}}) {
        // Origin, shift and `to` add up to the screen position, here 10.4, which rounds to 10. The
        // returned position leaves out shift and inner baseline, so both are added back for the
        // comparison.
        const double originY = c.screen - shift - line.to;
        const QPointF at = words.paintPositions(QPointF(7, originY), QPointF(0, shift))[0];
        EXPECT_DOUBLE_EQ(at.y() + line.baseline + shift, c.want) << c.screen;
        EXPECT_EQ(at.x(), 7);
    }
}

TEST(SetWords, LinkRectanglesFollowTheLines) {
    const WordsFace face = setWordsFace(20);
    WordsStyle link;
    link.underline = true;
    SetWords::Options wrap;
    wrap.width = oneWordWidth(face);
    // The runs stand in reverse text order and linkRects() keeps that order: entry 0 covers "bbbb
    // cccc", entry 1 the start of "aaaa".
    wrap.runs = {{5, link, 14}, {0, link, 2}};
    const SetWords words("aaaa bbbb cccc", face, wrap);
    ASSERT_EQ(words.lines(), 3);
    const QList<QRectF> wrapped = words.linkRects()[0];
    ASSERT_EQ(wrapped.size(), 2); // on the second and third line, none on the first
    // Rectangles span the full line pitch, not the height of the glyphs.
    EXPECT_EQ(wrapped[0].top(), 20);
    EXPECT_EQ(wrapped[0].bottom(), 40);
    EXPECT_EQ(wrapped[1].top(), 40);
    EXPECT_EQ(wrapped[1].bottom(), 60);
    EXPECT_GT(wrapped[1].width(), 0);
    ASSERT_EQ(words.linkRects()[1].size(), 1);
    EXPECT_EQ(words.linkRects()[1][0].left(), 0);

    // One line: rectangles from the main layout.
    SetWords::Options flat;
    flat.runs = {{5, link, 9}};
    const SetWords line("aaaa bbbb cccc", face, flat);
    ASSERT_EQ(line.linkRects()[0].size(), 1);
    const QRectF r = line.linkRects()[0][0];
    EXPECT_DOUBLE_EQ(r.left(), line.mainLayout()->lineAt(0).cursorToX(5));
    EXPECT_EQ(r.height(), 20);
}

TEST(SetWords, BreakFixesInsertHintsAndMoveRuns) {
    const WordsFace face = setWordsFace(20);
    WordsStyle link;
    SetWords::Options o;
    o.width = 1000;
    o.runs = {{2, link, 6}};
    // The rule sees the two characters around a possible break and the one before them; allow
    // inserts U+200B between the two, forbid inserts U+2060.
    o.breakRule = [](int prev, int a, int b) {
        if (a == 'a' && b == 'b')
            return BreakFix::allow;
        if (prev == 'b' && a == 'b' && b == 'c')
            return BreakFix::forbid;
        return BreakFix::none;
    };
    const SetWords words("aabbcc", face, o);
    // The text grows from 6 to 8 characters, so the run's start 2 becomes 3 and its end 6, behind
    // both hints, becomes 8.
    EXPECT_EQ(words.text(), QString("aa") + QChar(0x200B) + "bb" + QChar(0x2060) + "cc");
    // The run over "bbcc" moved past the first hint and spans the second.
    const QTextLine line = words.mainLayout()->lineAt(0);
    ASSERT_EQ(words.linkRects()[0].size(), 1);
    EXPECT_DOUBLE_EQ(words.linkRects()[0][0].left(), line.cursorToX(3));
    EXPECT_DOUBLE_EQ(words.linkRects()[0][0].right(), line.cursorToX(8));
    // Unwrapped text gets no hints.
    o.width.reset();
    EXPECT_EQ(SetWords("aabbcc", face, o).text(), "aabbcc");
}

TEST(SetWords, PaintsAndDisposes) {
    SetWords::Options wrap;
    WordsStyle red;
    red.fontSize = 14;
    red.color = Qt::red;
    const WordsFace face(red, 20, 1);
    wrap.width = oneWordWidth(face);
    SetWords words("aaaa bbbb cccc", face, wrap);
    QImage image(200, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        words.paint(p, QPointF(0, 0), QPointF(0, 0));
    }
    bool inked = false;
    // At a pitch of 20 the third line fills rows 40 to 59. White has equal red and green, so a
    // lead of 100 needs real red ink.
    for (int y = 40; y < 60 && !inked; ++y)
        for (int x = 0; x < 200 && !inked; ++x)
            inked = qRed(image.pixel(x, y)) > qGreen(image.pixel(x, y)) + 100;
    EXPECT_TRUE(inked) << "the third line is painted on its own pitch, in the face's colour";
    words.dispose();
    EXPECT_EQ(words.mainLayout(), nullptr);
    // The records outlive dispose(); their painters become null.
    EXPECT_EQ(words.lineRecords()[2].painter, nullptr);
}

TEST(TableWordsBox, KeepsWordsForTheSameFace) {
    TableWords box("Add row", setWordsFace(20));
    const SetWords *first = box.words();
    EXPECT_EQ(first, nullptr); // made on first layout
    // words() gives null until exactSize() has laid out the text, so the size must be asked for
    // first.
    const QSizeF size = box.exactSize();
    first = box.words();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size.height(), 20);
    // The width goes up to the next 1/64 px: 50.01 × 64 = 3200.64 gives 3201. The tiny amount
    // taken off keeps floating-point error from adding a step.
    EXPECT_DOUBLE_EQ(size.width() * 64, std::ceil(first->width() * 64 - 0.000001));
    box.setContent("Add row", setWordsFace(20));
    EXPECT_EQ(box.words(), first);
    box.setContent("Add row", setWordsFace(24));
    EXPECT_EQ(box.words(), nullptr);
    EXPECT_EQ(box.exactSize().height(), 24);
}

} // namespace
} // namespace stelvane::notes::tables
