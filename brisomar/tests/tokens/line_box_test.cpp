#include "brisomar/src/tokens/exact_lines.h"
#include "brisomar/src/tokens/line_box.h"
#include "stelvane_view/element.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>

#include <cmath>

#include <gtest/gtest.h>

using namespace brisomar;

TEST(LineBox, SnapsToDevicePixelsWithoutCuttingDescenders) {
    const FaceMetrics face{0.92, 0.24};
    struct Case {
        double size, ratio;
        LineBox expected;
    };
    for (const Case &c : QList<Case>{{14, 1, {13, 16}},
                                     {13, 1.5, {12, 15.0 + 1.0 / 3}},
                                     {13, 1.25, {12, 15.2}},
                                     {14, 1.5, {12, 16}},
                                     {14, 0, {13, 16}},
                                     {14, -2, {13, 16}}}) {
        const LineBox b = snapLineBox(face, c.size, c.ratio);
        EXPECT_NEAR(b.ascent, c.expected.ascent, 1e-9) << c.size << " @" << c.ratio;
        EXPECT_NEAR(b.height, c.expected.height, 1e-9) << c.size << " @" << c.ratio;
    }
    // At ratio 1 a descent that rounds down moves nothing: 0.2*10 + 0.04*10.
    EXPECT_EQ(snapLineBox({0.8, 0.23}, 10, 1), (LineBox{8, 10}));
}

TEST(LineBox, LeadedBaselineSplitsTheExtraSpace) {
    EXPECT_EQ(leadedBaselineFor({15, 19}, 24, 1), 17);
    EXPECT_EQ(leadedBaselineFor({15, 19}, 24, 2), 17.5);
}

TEST(LineBox, FaceMetricsAreMeasuredOncePerFaceAndDroppedWhenFontsChange) {
    TextStyle style;
    style.fontSize = 14;
    style.weight = 500;
    clearFaceMetrics();
    const int before = faceMetricsMeasurements();
    const LineBox a = normalLineBox(style, 1);
    normalLineBox(style, 2);
    EXPECT_EQ(faceMetricsMeasurements(), before + 1);
    EXPECT_GT(a.height, 0);
    EXPECT_GE(a.height, a.ascent);
    emit qGuiApp->fontDatabaseChanged();
    normalLineBox(style, 1);
    EXPECT_EQ(faceMetricsMeasurements(), before + 2);
}

TEST(ExactLines, RestacksEngineLinesAtTheExactPitch) {
    ExactLinesLayout box(16.5, std::nullopt);
    EXPECT_EQ(box.layout(51, true, std::nullopt), 49.5);
    EXPECT_EQ(box.engineLineHeight(), 17);
    EXPECT_EQ(box.lineCount(), 3);
    const auto slices = box.paintSlices(100);
    ASSERT_EQ(slices.size(), 3);
    EXPECT_EQ(slices[0].dy, 0);
    EXPECT_EQ(slices[1].dy, -0.5);
    EXPECT_EQ(slices[2].dy, -1);
    EXPECT_EQ(slices[0].clip, QRectF(-100, -17, 300, 34));
    EXPECT_EQ(slices[2].clip, QRectF(-100, 33, 300, 34));
    EXPECT_EQ(box.hitOffset(40), -1);
    EXPECT_EQ(box.hitOffset(-5), 0);
    EXPECT_EQ(box.hitOffset(500), -1);
}

TEST(ExactLines, LeavesOddHeightsAndNonParagraphsAlone) {
    ExactLinesLayout box(16.5, 12.0);
    EXPECT_EQ(box.layout(50.3, true, 13.0), 50.3);
    EXPECT_EQ(box.lineCount(), 0);
    EXPECT_TRUE(box.paintSlices(100).isEmpty());
    EXPECT_EQ(box.layout(51, false, 13.0), 51);
    EXPECT_EQ(box.lineCount(), 0);
    EXPECT_EQ(box.dryHeight(51), 49.5);
    // With a baseline a single line moves by the difference.
    EXPECT_EQ(box.layout(17, true, 13.0), 16.5);
    EXPECT_EQ(box.shift(), -1);
    EXPECT_EQ(box.paintSlices(10).size(), 1);
    EXPECT_EQ(box.baselineOf(13.0), 12);
    EXPECT_FALSE(box.setBaseline(12.0));
    EXPECT_TRUE(box.setBaseline(std::nullopt));
    EXPECT_FALSE(box.setLineHeight(16.5));
}

TEST(ExactLines, SpecComesFromTheStyleAndUnchangedSpecsDoNotRelayout) {
    TextStyle noHeight;
    noHeight.fontSize = 14;
    EXPECT_FALSE(exactLinesFor(noHeight, 2));
    TextStyle zero = noHeight;
    zero.height = 0;
    EXPECT_FALSE(exactLinesFor(zero, 2));
    TextStyle style = noHeight;
    style.height = 1.4;
    EXPECT_FALSE(exactLinesFor(style, 1)->baseline);
    const auto at2 = exactLinesFor(style, 2);
    EXPECT_EQ(at2->baseline, normalLineBox(style, 2).ascent);
    EXPECT_EQ(at2->lineHeight, normalLineBox(style, 2).height);

    ExactLinesText text("one two three four five six seven eight nine ten", style, 1);
    const int passes = text.layoutPasses();
    text.setSpec(text.box().lineHeight(), text.box().baseline());
    EXPECT_EQ(text.layoutPasses(), passes);
    text.setSpec(text.box().lineHeight() + 1, text.box().baseline());
    EXPECT_EQ(text.layoutPasses(), passes + 1);
}

// The paragraph is a label: its words are the label's, however they are set,
// and its lines stand at the exact pitch with the glyphs in whole-pixel
// engine lines.
TEST(ExactLines, AParagraphIsALabelWhoseLinesStandAtTheExactPitch) {
    TextStyle style;
    style.fontSize = 13;
    style.height = 1.45; // engine lines of 19 pixels
    const double pitch = 13 * 1.45;
    ExactLinesText text(QStringLiteral("one"));
    text.setTextStyle(style, pitch, std::nullopt);
    text.resize(60, text.heightForWidth(60));
    QLabel *asLabel = &text;
    asLabel->setText(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
    EXPECT_EQ(text.text(), asLabel->text());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&text)->text(QAccessible::Name), text.text());
    const int lines = text.box().lineCount();
    ASSERT_GT(lines, 2);
    EXPECT_EQ(text.enginePitch(), 19);
    EXPECT_EQ(text.heightForWidth(60), int(std::ceil(lines * pitch)));
    for (int i = 1; i < lines; ++i)
        EXPECT_NEAR(text.baselineOfLine(i) - text.baselineOfLine(i - 1), pitch, 1e-6) << i;

    // A wanted baseline moves the first line there; the pitch stays.
    text.setSpec(pitch, 15.0);
    EXPECT_NEAR(text.baselineOfLine(0), 15, 1e-6);
    EXPECT_NEAR(text.baselineOfLine(1), 15 + pitch, 1e-6);

    // The margins are kept around the lines.
    text.setContentsMargins(8, 0, 8, 0);
    EXPECT_EQ(text.heightForWidth(76), int(std::ceil(lines * pitch)));
}

// A row that lines its children up on their baselines finds a paragraph's
// first baseline where the exact lines put it (the wanted baseline, below
// the top margin), not where a plain label's guess would.
TEST(ExactLines, ARowFindsTheFirstLinesBaselineWhereTheLinesPutIt) {
    TextStyle style;
    style.fontSize = 13;
    style.height = 1.45;
    const double pitch = 13 * 1.45;
    ExactLinesText text(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
    text.setTextStyle(style, pitch, 15.0);
    text.setContentsMargins(0, 6, 0, 0);
    text.resize(60, text.heightForWidth(60));
    ASSERT_GT(text.box().lineCount(), 2);
    EXPECT_EQ(stelvane::view::baselineOf(&text), 6 + 15);
}

// Given less height than its lines need, a paragraph shows the lines that
// fit whole and its last shown line says that more follows: it is drawn
// otherwise than the same line with the rest of the words below it, and
// nothing is drawn under it.
TEST(ExactLines, AParagraphShorterThanItsLinesEndsItsLastShownLineWithAnEllipsis) {
    TextStyle style;
    style.fontSize = 13;
    style.height = 1.45;
    const double pitch = 13 * 1.45;
    for (const int shown : {1, 2}) {
        ExactLinesText whole(QStringLiteral("The look as it comes, with no pack and nothing added to it at all"));
        whole.setTextStyle(style, pitch, std::nullopt);
        whole.resize(120, whole.heightForWidth(120));
        ASSERT_GT(whole.box().lineCount(), shown + 1);
        ExactLinesText cut(whole.text());
        cut.setTextStyle(style, pitch, std::nullopt);
        cut.resize(120, int(std::ceil(shown * pitch)));
        const auto drawn = [](QWidget &w, QSize size) {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::white);
            w.render(&img, {}, QRegion(QRect(QPoint(), size)), QWidget::DrawChildren);
            return img;
        };
        const QImage wholeTop = drawn(whole, cut.size());
        const QImage cutTop = drawn(cut, cut.size());
        const QImage lastLineWhole = wholeTop.copy(0, int((shown - 1) * pitch), 120, int(pitch));
        const QImage lastLineCut = cutTop.copy(0, int((shown - 1) * pitch), 120, int(pitch));
        EXPECT_NE(lastLineWhole, lastLineCut) << shown << " line(s): the cut line reads as if whole";
        if (shown > 1) {
            EXPECT_EQ(wholeTop.copy(0, 0, 120, int(pitch)), cutTop.copy(0, 0, 120, int(pitch)))
                << "the lines above the last are drawn as they are";
        }
    }
}
