/*
 * Checks the bookkeeping behind block widgets and line heights. BlockStructure is computed from a
 * document and its decorations and tells which lines carry something and which are swallowed by a
 * line above. HeightMap keeps a height per line, estimated until measured and zero while covered,
 * and turns heights into offsets and back. Both count lines from 1. The map must be given each
 * document change in turn, because it carries heights over from the document before.
 */
#include "stelvane_notes/src/editor/view/blocks.h"

#include <gtest/gtest.h>

namespace stelvane::notes::view {
namespace {

class BlockBox : public EditorWidget {
public:
    QWidget *build(QWidget *) const override { return nullptr; }
    std::optional<QString> className() const override { return QStringLiteral("cm-brenikTableWrap"); }
};

DocRef numberedDoc(int lines) {
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text.append(QStringLiteral("line %1").arg(i));
    return Doc::of(text);
}

BlockStructure blocksOf(const Doc &doc, std::vector<Range> ranges) {
    return BlockStructure::compute(doc, {Decoration::set(std::move(ranges), true)});
}

TEST(BlockStructure, RunsOfSwallowedLines) {
    const DocRef doc = numberedDoc(20);
    const auto block = Decoration::replace(true, std::make_shared<BlockBox>());
    EXPECT_TRUE(blocksOf(*doc, {Decoration::mark(QStringLiteral("m"))->range(0, 5)}).isEmpty());

    const BlockStructure five = blocksOf(*doc, {block->range(doc->line(5).from, doc->line(9).to)});
    EXPECT_EQ(five.coverStarts, std::vector<int32_t>{6});
    EXPECT_EQ(five.coverEnds, std::vector<int32_t>{9});
    EXPECT_EQ(five.entryOf(7), 5);
    EXPECT_EQ(five.entryOf(10), 10);
    EXPECT_EQ(five.lastLineOf(5), 9);
    EXPECT_EQ(five.entries.value(5).replace->className(), QStringLiteral("cm-brenikTableWrap"));

    const BlockStructure merged = blocksOf(
        *doc, {block->range(doc->line(5).from, doc->line(9).to), block->range(doc->line(8).from, doc->line(12).to)});
    EXPECT_EQ(merged.coverStarts, std::vector<int32_t>{6});
    EXPECT_EQ(merged.coverEnds, std::vector<int32_t>{12});

    // An empty range still makes an entry, but has no further line to cover.
    const BlockStructure empty = blocksOf(*doc, {block->range(doc->line(3).from + 2, doc->line(3).from + 2)});
    EXPECT_TRUE(empty.entries.contains(3));
    EXPECT_TRUE(empty.coverStarts.empty());
    EXPECT_EQ(empty.entryOf(3), 3);

    // An inline replacement over line breaks swallows lines without replacing them.
    const BlockStructure inlineRepl =
        blocksOf(*doc, {Decoration::replace()->range(doc->line(2).from + 2, doc->line(4).from + 2)});
    EXPECT_EQ(inlineRepl.coverStarts, std::vector<int32_t>{3});
    EXPECT_EQ(inlineRepl.coverEnds, std::vector<int32_t>{4});
    EXPECT_FALSE(inlineRepl.entries.value(2).replace);
}

TEST(BlockStructure, WidgetsBeforeAfterAndInPlaceOfLines) {
    const DocRef doc = numberedDoc(6);
    const auto box = std::make_shared<BlockBox>();
    const int at = doc->line(2).from;
    const BlockStructure s = blocksOf(*doc, {Decoration::widgetAt(box, 5, true)->range(at),
                                             Decoration::widgetAt(box, -5, true)->range(at),
                                             Decoration::widgetAt(box, 0, true)->range(at)});
    const EntryInfo two = s.entries.value(2);
    // Sides -5 and 0 go before the line and 5 goes after it, so zero counts as before.
    EXPECT_EQ(two.before.size(), 2u);
    EXPECT_EQ(two.after.size(), 1u);
    EXPECT_FALSE(two.replace);
    EXPECT_EQ(two.lastLine, 2);
    EXPECT_TRUE(s.coverStarts.empty());

    // A replacement inside one line covers only that line.
    const BlockStructure inside =
        blocksOf(*doc, {Decoration::replace(true, box)->range(doc->line(3).from + 1, doc->line(3).from + 3)});
    EXPECT_TRUE(inside.entries.value(3).replace);
    EXPECT_EQ(inside.lastLineOf(3), 3);
    EXPECT_TRUE(inside.coverStarts.empty());
}

TEST(HeightMap, OffsetsLinesAndCovers) {
    const DocRef doc = Doc::of({QStringLiteral("a"), QString(100, u'x'), QStringLiteral("c")});
    HeightMap map(*doc);
    // 100 / 40 is rounded up to 3 rows of 28, or 84.
    EXPECT_DOUBLE_EQ(map.heights[2], 3 * 28); // 100 characters at 40 a line
    EXPECT_DOUBLE_EQ(map.offsetOf(1), 0);
    EXPECT_DOUBLE_EQ(map.offsetOf(3), 4 * 28);
    // One past the last line is a valid argument and gives the total.
    EXPECT_DOUBLE_EQ(map.offsetOf(4), map.total());
    EXPECT_DOUBLE_EQ(map.total(), 5 * 28);
    EXPECT_EQ(map.lineAt(-5), 1);
    // A position right on a boundary belongs to the line that starts there; positions outside the
    // document are clamped to the first or last line, and NaN gives the first.
    EXPECT_EQ(map.lineAt(28), 2);
    EXPECT_EQ(map.lineAt(1e9), 3);
    EXPECT_EQ(map.lineAt(std::nan("")), 1);
    map.cover(2, 3);
    EXPECT_DOUBLE_EQ(map.total(), 28);
    EXPECT_TRUE(map.measured[3]);
    // Uncovering estimates the height anew from the length passed in, 100 characters, and leaves
    // the line to be measured again.
    map.uncover(2, 100);
    EXPECT_DOUBLE_EQ(map.heights[2], 3 * 28);
    EXPECT_FALSE(map.measured[2]);
}

TEST(HeightMap, ChangesKeepOrEstimateHeights) {
    const DocRef oldDoc = Doc::of({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    HeightMap map(*oldDoc);
    map.setMeasured(2, 50);
    // A measured height of zero is what a covered line has.
    map.setMeasured(3, 0);
    // Same line count: the old height is carried over, unmeasured.
    const ChangeSet typed = ChangeSet::of(Change{2, 3, QStringLiteral("bb")}, oldDoc->length());
    const DocRef typedDoc = typed.apply(oldDoc);
    map.applyChanges(typed, *oldDoc, *typedDoc);
    EXPECT_DOUBLE_EQ(map.heights[2], 50);
    EXPECT_FALSE(map.measured[2]);
    // One line becomes three: estimated.
    const ChangeSet split = ChangeSet::of(Change{2, 4, QStringLiteral("x\ny\nz")}, typedDoc->length());
    const DocRef splitDoc = split.apply(typedDoc);
    map.applyChanges(split, *typedDoc, *splitDoc);
    ASSERT_EQ(map.lineCount(), 5);
    for (int n = 2; n <= 4; ++n) {
        // The old 50 belongs to one line and cannot be shared out among three, so each gets a
        // fresh estimate of one row.
        EXPECT_DOUBLE_EQ(map.heights[size_t(n)], 28);
        EXPECT_FALSE(map.measured[size_t(n)]);
    }
    EXPECT_DOUBLE_EQ(map.heights[5], 0); // line 3 kept its covered height
}

} // namespace
} // namespace stelvane::notes::view
