/*
 * Checks the geometry and painting of single editor lines without a view around them. A text, its
 * decorated ranges and a look go into a LineSpec, a RenderEditorLine takes the spec, and carets,
 * rectangles, hits, heights and pixels are read back from it. Many expected widths are measured
 * with the same base run rather than written as numbers, so they hold for whichever font is in
 * use. Carets, rectangles and hits are asked for after layout(), because they depend on the width
 * it was given.
 */
#include "stelvane_notes/src/editor/view/line/editor_line.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace stelvane::notes::view {
namespace {

using looks::LineLook;
using looks::RunLook;

// A child box of a wished size: the line lays it out and places it, and the checks read the offset
// back. Created without a baseline it reports none, and the line then stands its bottom edge on
// the text's baseline.
class BoxChild : public LineChild {
public:
    BoxChild(QSizeF size, std::optional<double> baseline = std::nullopt) : _want(size), _baseline(baseline) {}
    QSizeF layout(double maxWidth) override {
        // Only the width gives way: a wish of 30 by 40 becomes 20 by 40 under a limit of 20. Until
        // this has run, size() returns an invalid QSizeF.
        _size = QSizeF(std::min(_want.width(), maxWidth), _want.height());
        return _size;
    }
    QSizeF size() const override { return _size; }
    std::optional<double> baseline() const override { return _baseline; }
    void place(QPointF offset) override { _offset = offset; }
    QPointF offset() const override { return _offset; }

private:
    QSizeF _want, _size;
    std::optional<double> _baseline;
    QPointF _offset;
};

class DotWidgetL : public EditorWidget {
public:
    QWidget *build(QWidget *) const override { return nullptr; }
};

std::shared_ptr<LineLook> lineLook(double hang = 0) {
    auto look = std::make_shared<LineLook>();
    looks::WordsStyle style;
    style.color = Qt::black;
    look->run = RunLook::make(style, 16);
    look->hang = hang;
    look->padTop = 2;
    look->padBottom = 3;
    return look;
}

// Turns a text and its ranges into what a line is built from. Runs are matched to the projection's
// segments by index, so a caller who passes them must know how the ranges split the text: a mark
// over the first word of three makes two segments and needs two runs.
LineSpecRef lineSpec(const QString &text, std::vector<Range> ranges = {}, LineLookRef look = lineLook(),
                     int hangChars = 0, std::vector<RunLookRef> runs = {}) {
    auto desc = std::make_shared<LineSpec>();
    std::vector<RangeSetRef> sets;
    if (!ranges.empty())
        sets.push_back(Decoration::set(std::move(ranges), true));
    desc->projection = LineProjection::build(text, 0, sets, {});
    desc->lineLook = std::move(look);
    // The projection must be built by now, since its segment count sets the length of the default
    // list. The run is read through desc->lineLook because look has been moved from and is null.
    desc->runs = runs.empty() ? std::vector<RunLookRef>(desc->projection->segments().size(), desc->lineLook->run)
                              : std::move(runs);
    desc->hangChars = hangChars;
    return desc;
}

// The width of a text in the base run, one line.
double textWidth(const QString &text) {
    RenderEditorLine line(0, lineSpec(text));
    return line.maxIntrinsicWidth();
}

TEST(EditorLine, PlaceholderTakesItsWidth) {
    for (double w : {0.0, 3.5, 20.0, 117.25})
        EXPECT_NEAR(placeholderAdvance(w, 10), w, 0.02) << w;
}

TEST(EditorLine, EmptyLineIsOneBaseLineHigh) {
    auto look = lineLook();
    RenderEditorLine line(0, lineSpec(QString(), {}, look));
    const QSizeF size = line.layout(300);
    ASSERT_EQ(line.visualLines().size(), 1u);
    const VisualLine &vl = line.visualLines()[0];
    EXPECT_DOUBLE_EQ(vl.ascent + vl.descent, look->run->lineAscent + look->run->lineDescent);
    EXPECT_DOUBLE_EQ(size.height(), 2 + vl.ascent + vl.descent + 3);
    EXPECT_DOUBLE_EQ(line.layout(INFINITY, 40).width(), 40); // unbounded: the minimum width
    EXPECT_EQ(line.hitAt(QPointF(5, 5))->pos, 0);
    EXPECT_TRUE(line.rectsForRange(0, 0).isEmpty());
    // With the third argument set, the same empty range gives one rectangle wider than 1 instead
    // of none, so a selection over an empty line can be seen.
    const QList<QRectF> past = line.rectsForRange(0, 0, true);
    ASSERT_EQ(past.size(), 1);
    EXPECT_GT(past[0].width(), 1);
}

TEST(EditorLine, InlineWidgetSitsInItsPlaceholder) {
    const auto w = std::make_shared<DotWidgetL>();
    // The widget stands at 2 with side 1, between b and c. It takes room in the painted text but
    // no position of the source text, so 3 is still the place after c.
    RenderEditorLine line(0, lineSpec(QStringLiteral("abcd"), {Decoration::widgetAt(w, 1)->range(2)}));
    BoxChild child(QSizeF(30, 40));
    line.setChildren({&child});
    line.layout(400);
    const double before = line.coordsAtPos(2, -1)->left();
    const double after = line.coordsAtPos(3, 1)->left();
    EXPECT_NEAR(child.offset().x(), before, 0.02);
    // The widget pushes the following letter right by its width.
    EXPECT_NEAR(after - before - 30, textWidth(QStringLiteral("abc")) - textWidth(QStringLiteral("ab")), 0.5);
    // It stands on the baseline and makes the line tall enough.
    const VisualLine &vl = line.visualLines()[0];
    // The box has no baseline, so its full height of 40 counts as ascent and exceeds that of the
    // text. Its bottom, the offset plus 40, then lies on the baseline.
    EXPECT_DOUBLE_EQ(vl.ascent, 40);
    EXPECT_DOUBLE_EQ(child.offset().y() + 40, vl.top + vl.ascent);
    const auto hit = line.widgetAt(child.offset() + QPointF(5, 5));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, &child);
    EXPECT_EQ(hit->second->kind, SegmentKind::widget);
    EXPECT_FALSE(line.widgetAt(child.offset() + QPointF(30, 5)));
}

TEST(EditorLine, HangingMarkerAndLead) {
    // The first two hangs below are derived from this width, 4 more and 5 less, so each case stays
    // on its side of the comparison whatever the font.
    const double marker = looks::layoutUnitCeil(textWidth(QStringLiteral("- ")));
    {
        // A marker narrower than the hang: no lead, the text starts at the column.
        RenderEditorLine line(0, lineSpec(QStringLiteral("- abc"), {}, lineLook(marker + 4), 2));
        line.layout(300);
        EXPECT_EQ(line.lead(), 0);
        EXPECT_EQ(line.hangEnd(), 3); // "-", space and its break hint
        EXPECT_NEAR(line.coordsAtPos(2, 1)->left(), 0, 0.02);
        // x = 0 is the text column and the marker starts a full hang to its left, although it is 4
        // narrower than that.
        EXPECT_NEAR(line.coordsAtPos(0, 1)->left(), -(marker + 4), 0.02);
    }
    {
        // A wider marker: the first visual line starts after it.
        const double hang = marker - 5;
        RenderEditorLine line(0, lineSpec(QStringLiteral("- abc"), {}, lineLook(hang), 2));
        line.layout(300);
        EXPECT_EQ(line.lead(), 1);
        EXPECT_NEAR(line.coordsAtPos(2, 1)->left(), marker - hang, 0.05);
    }
    {
        // Only the bullet: no lead, an empty body.
        RenderEditorLine line(0, lineSpec(QStringLiteral("-"), {}, lineLook(2), 1));
        line.layout(300);
        // The hanging part is the whole text here. No body follows that would need pushing aside,
        // so the lead stays 0 whatever the width of the dash.
        EXPECT_EQ(line.lead(), 0);
        EXPECT_TRUE(line.bodyText().isEmpty());
    }
}

TEST(EditorLine, SoftWrapSidesAndRects) {
    const QString text = QStringLiteral("aaaa bbbb cccc");
    RenderEditorLine line(0, lineSpec(text));
    // Room for a word and a half, so no two words fit on one line. The lines are 0 to 5, 5 to 10
    // and 10 to 14, each blank staying with the word before it.
    line.layout(textWidth(QStringLiteral("aaaa bb")));
    ASSERT_EQ(line.visualLines().size(), 3u);
    // Position 5 is both the end of the first line and the start of the second; side -1 picks the
    // upper place and side 1 the lower.
    const QRectF up = *line.coordsAtPos(5, -1), down = *line.coordsAtPos(5, 1);
    EXPECT_LT(up.top(), down.top());
    EXPECT_GT(up.left(), down.left());
    EXPECT_NEAR(down.left(), 0, 0.02);
    EXPECT_EQ(line.rectsForRange(0, text.size()).size(), 3);
    EXPECT_EQ(line.rectsForRange(1, 3).size(), 1);
    // Clamped positions.
    EXPECT_EQ(*line.coordsAtPos(99, 1), *line.coordsAtPos(text.size(), 1));
    EXPECT_EQ(*line.coordsAtPos(-4, 1), *line.coordsAtPos(0, 1));
    // Hits: far right of a wrapped line gives its end upstream; below all, the last line.
    const VisualLine &first = line.visualLines()[0];
    const auto end = line.hitAt(QPointF(line.size().width() + 50, first.top + 2));
    EXPECT_EQ(end->pos, 5);
    EXPECT_EQ(end->side, -1);
    const auto below = line.hitAt(QPointF(1000, line.size().height() + 20));
    EXPECT_FALSE(below->inside);
    EXPECT_EQ(below->pos, text.size());
    EXPECT_EQ(below->side, 1);
}

TEST(EditorLine, HiddenTextCaretAndHits) {
    RenderEditorLine line(0, lineSpec(QStringLiteral("ab**cd"), {Decoration::replace()->range(2, 4)}));
    line.layout(300);
    EXPECT_EQ(line.coordsAtPos(3, 1)->left(), line.coordsAtPos(2, -1)->left());
    const double x = line.coordsAtPos(4, 1)->left();
    EXPECT_EQ(line.coordsAtPos(2, 1)->left(), x);
    // Just right of the gap the answer is 4, behind the hidden stars, although 2 with side 1 has
    // the same x.
    EXPECT_EQ(line.hitAt(QPointF(x + 0.2, 8))->pos, 4);
}

TEST(EditorLine, LongWordMovesWholeToAnEarlierAllowedBreak) {
    // Between ASCII letters the editor's rules forbid a break, next to a
    // letter outside ASCII they leave it open, and the engine sees neither.
    const QString word = QStringLiteral("aaaa") + QChar(0xE9) + QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaa");
    RenderEditorLine line(0, lineSpec(word));
    line.layout(textWidth(QStringLiteral("aaaaaaaaaaaa")));
    ASSERT_GE(line.visualLines().size(), 2u);
    EXPECT_EQ(line.forcedBreakCount(), 1);
    // A line feed after the letter outside ASCII; it ends the first line.
    EXPECT_TRUE(line.paintText().feedAt(5));
    // Four letters, the accented one at index 4 and the added feed at 5 put the end at 6. These
    // positions count the painted text, which is longer than the source by what was added.
    EXPECT_EQ(line.visualLines()[0].to, 6);
}

TEST(EditorLine, AtMostTwentyFourForcedBreaks) {
    QString text;
    // Each round adds 20 characters with one accented letter, in a width that holds about 12. That
    // leaves 40 places wanting a break, more than the cap of 24.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("aaa") + QChar(0xE9) + QStringLiteral("aaaaaaaaaaaaaaaa");
    RenderEditorLine line(0, lineSpec(text));
    line.layout(textWidth(QStringLiteral("aaaaaaaaaaaa")));
    EXPECT_EQ(line.forcedBreakCount(), 24);
}

TEST(EditorLine, DryHeightBecomesTheLayout) {
    RenderEditorLine line(0, lineSpec(QStringLiteral("aaaa bbbb cccc dddd")));
    const double width = textWidth(QStringLiteral("aaaa bbbb"));
    // Asked before any layout. The estimate must equal the later layout at the same width, or a
    // line would change its height on being laid out.
    const double dry = line.dryHeight(width);
    EXPECT_EQ(line.bodyLayouts(), 0);
    EXPECT_DOUBLE_EQ(line.layout(width).height(), dry);
    EXPECT_EQ(line.bodyLayouts(), 0); // the estimate's painter was taken over
    line.layout(width);
    EXPECT_EQ(line.bodyLayouts(), 0); // same width: the body stays
    line.layout(width + 40);
    EXPECT_EQ(line.bodyLayouts(), 1);
}

TEST(EditorLine, MixedSizesEstimateAtTheTallestRun) {
    auto look = lineLook();
    looks::WordsStyle style;
    const auto big = RunLook::make(style, 32);
    RenderEditorLine line(0, lineSpec(QStringLiteral("aaaa bbbb cccc"),
                                      {Decoration::mark(QStringLiteral("big"))->range(0, 4)}, look, 0,
                                      {big, look->run}));
    const double width = textWidth(QStringLiteral("aaaa bbbb"));
    const double dry = line.dryHeight(width);
    // Takes off the paddings, 2 + 3 = 5, and divides by the line height of the big run. The exact
    // comparison below then fails if a line was counted at the smaller run's height.
    const int lines = int(std::round((dry - 5) / (big->lineAscent + big->lineDescent)));
    EXPECT_GE(lines, 2);
    EXPECT_DOUBLE_EQ(dry, 5 + lines * (big->lineAscent + big->lineDescent));
}

TEST(EditorLine, RaisedRunsSitOnTheirOwnBaseline) {
    auto look = lineLook();
    looks::WordsStyle style;
    auto up = std::make_shared<RunLook>(*RunLook::make(style, 12));
    up->shift = 6;
    RenderEditorLine line(0, lineSpec(QStringLiteral("ab2"), {Decoration::mark(QStringLiteral("sup"))->range(2, 3)},
                                      look, 0, {look->run, up}));
    line.layout(300);
    const VisualLine &vl = line.visualLines()[0];
    const QRectF caret = *line.coordsAtPos(3, -1);
    // The raised run's baseline lies 6 above the line's. With the line's baseline at 20 and a text
    // descent of 3, the caret would end at 20 - 6 + 3 = 17.
    EXPECT_DOUBLE_EQ(caret.bottom(), vl.top + vl.ascent - 6 + up->textDescent);
    EXPECT_DOUBLE_EQ(caret.height(), up->textAscent + up->textDescent);
}

TEST(EditorLine, CaretPaintsByOpacity) {
    RenderEditorLine line(0, lineSpec(QStringLiteral("ab")));
    LineSelection sel;
    sel.carets.push_back({1, 1});
    sel.caretColor = Qt::red;
    EXPECT_TRUE(line.setSelection(sel));
    EXPECT_FALSE(line.setSelection(sel));
    line.layout(200);
    const QRectF caret = *line.coordsAtPos(1, 1);
    auto render = [&](double opacity) {
        QImage image(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        line.paint(p, QPointF(0, 0), opacity);
        p.end();
        return image;
    };
    const int y = int(caret.center().y());
    int redColumns = 0;
    const QImage shown = render(1.0);
    // White has full green and black text has no red, so only the caret passes both limits. It may
    // cover two columns when its x is not a whole pixel.
    for (int x = 0; x < 200; ++x)
        if (shown.pixelColor(x, y).red() > 200 && shown.pixelColor(x, y).green() < 120)
            ++redColumns;
    EXPECT_GE(redColumns, 1);
    EXPECT_LE(redColumns, 2);
    const QImage hidden = render(0.0);
    for (int x = 0; x < 200; ++x)
        EXPECT_FALSE(hidden.pixelColor(x, y).red() > 200 && hidden.pixelColor(x, y).green() < 120);
}

TEST(EditorLine, BlankBeforeASoftWrapStaysOnTheUpperLine) {
    // The engine may start the lower line at the hint after the blank; that
    // is no bad break, and the lower line starts with its word.
    const QString text = QStringLiteral("Line 40 of a long note with enough words to wrap now and then,");
    RenderEditorLine line(0, lineSpec(text));
    for (double width = 200; width < 480; width += 7) {
        line.layout(width);
        EXPECT_EQ(line.forcedBreakCount(), 0) << width;
        for (size_t i = 1; i < line.visualLines().size(); ++i) {
            // The line's start counts the break hints in the painted text. toDisplay() leaves them
            // out, so the result can index the undecorated text.
            const int start = line.paintText().toDisplay(line.visualLines()[i].from);
            EXPECT_NE(text[start], u' ') << width;
            EXPECT_NEAR(line.coordsAtPos(start, 1)->left(), 0, 0.02) << width;
        }
    }
}

TEST(EditorLine, SpecChangesLayOutOnlyWhenNotTheSame) {
    RenderEditorLine line(0, lineSpec(QStringLiteral("abc")));
    line.layout(200);
    // Look and runs are shared, but the projection is built again from the same text, so the
    // comparison must go by content and not by pointer.
    auto copy = std::make_shared<LineSpec>(line.desc());
    copy->projection = LineProjection::build(QStringLiteral("abc"), 0, {}, {});
    line.setSpec(copy);
    EXPECT_FALSE(line.needsLayout());
    line.setSpec(lineSpec(QStringLiteral("abd")));
    EXPECT_TRUE(line.needsLayout());
}

// A line's boxes are worked out once per boundary and kept: asked in any
// order, on a line that answered many ranges before, they are what a fresh
// line gives for that range alone. Lines that run both ways, change fonts
// at every mark, and one long line of one mark per letter that wraps.
TEST(EditorLine, KeptBoxesAreWhatAFreshLineGives) {
    struct Case {
        const char *name;
        QString text;
        int markEvery; // 0: no marks
    };
    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    const std::vector<Case> cases{
        {"both ways", QStringLiteral("abc שלום עולם def مرحبا 123 ghi"), 3},
        {"mixed fonts", QStringLiteral("plain BOLD mono big 🌊🌊 emoji and more words to wrap"), 4},
        {"long line", longText, 1},
    };
    looks::WordsStyle bold, mono;
    bold.weight = 700;
    bold.color = mono.color = Qt::black;
    mono.family = QStringLiteral("monospace");
    // Handed out in turn, segment s getting face s % 4, so neighbouring segments never share a
    // face and box edges fall on font changes.
    const std::vector<RunLookRef> faces{lineLook()->run, RunLook::make(bold, 16), RunLook::make(mono, 13),
                                        RunLook::make(bold, 24)};
    for (const Case &c : cases) {
        auto madeLine = [&] {
            std::vector<Range> ranges;
            // A step of 0 ends the loop at once, and a rest shorter than a step stays unmarked: 31
            // characters by 3 give ten marks over 0 to 30. Names carry the position, so neighbours
            // differ.
            for (int at = 0; c.markEvery && at + c.markEvery <= c.text.size(); at += c.markEvery)
                ranges.push_back(Decoration::mark(QStringLiteral("m%1").arg(at))->range(at, at + c.markEvery));
            auto made = lineSpec(c.text, ranges);
            // The spec is const to its users, but lineSpec() made it as a non-const object, so
            // writing here is defined. It happens before a line takes the spec.
            for (size_t s = 0; s < made->runs.size(); ++s)
                std::const_pointer_cast<LineSpec>(made)->runs[s] = faces[s % faces.size()];
            return made;
        };
        const LineSpecRef line = madeLine();
        RenderEditorLine kept(0, line);
        kept.layout(260);
        ASSERT_GT(kept.visualLines().size(), 1u) << c.name;
        std::vector<std::pair<int, int>> asked;
        const int n = int(c.text.size());
        // The steps grow with the text to keep the ranges few: for 31 characters a moves by 3 and
        // b by 4, for 410 they move by 45 and 58.
        for (int a = 0; a < n; a += std::max(3, n / 9))
            for (int b = a + 1; b <= n; b += std::max(4, n / 7))
                asked.emplace_back(a, b);
        std::reverse(asked.begin() + long(asked.size() / 2), asked.end()); // out of order too
        // The answers are dropped. This pass fills the kept boxes, so the comparison below reads
        // them on a line that has already answered the other ranges.
        for (const auto &[a, b] : asked)
            kept.rectsForRange(a, b);
        for (const auto &[a, b] : asked) {
            RenderEditorLine fresh(0, madeLine());
            fresh.layout(260);
            EXPECT_EQ(kept.rectsForRange(a, b), fresh.rectsForRange(a, b)) << c.name << " [" << a << ", " << b << ")";
        }
    }
}


// A marked run's background follows its words onto the line's snapped place:
// painted half a pixel lower, the line and its ground move down one whole
// pixel together.
TEST(EditorLine, RunGroundsSitOnTheSnappedLine) {
    auto look = lineLook();
    auto marked = std::make_shared<RunLook>(*look->run);
    marked->backgrounds = {QColor(Qt::red)};
    RenderEditorLine line(0, lineSpec(QStringLiteral("ab cd"), {Decoration::mark(QStringLiteral("hl"))->range(0, 2)},
                                      look, 0, {marked, look->run}));
    line.layout(200);
    auto render = [&](double dy) {
        QImage image(200, 48, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        line.paint(p, QPointF(0, dy), 1.0);
        p.end();
        return image;
    };
    const QImage at = render(4);
    // 4.5 to 4.9 all snap to 5, so each picture must equal the one painted at 4, moved down by one
    // row.
    for (const double frac : {0.5, 0.55, 0.7, 0.9}) {
        const QImage moved = render(4 + frac);
        // Starts at 1 because row y is compared with row y - 1. A ground left at its fractional
        // place would show as blended or shifted edge rows.
        for (int y = 1; y < 48; ++y)
            for (int x = 0; x < 200; ++x)
                ASSERT_EQ(moved.pixel(x, y), at.pixel(x, y - 1)) << frac << " at " << x << "," << y;
    }
}

} // namespace
} // namespace stelvane::notes::view
