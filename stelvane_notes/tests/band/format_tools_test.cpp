/*
 * Checks the editing commands behind the formatting tools on plain editor states, with no widgets.
 * A helper builds a state from text and selection, a tool turns it into a transaction, and the
 * resulting text, selection and active flag are compared. Tool order is part of what is checked,
 * since callers address tools by position.
 */
#include "stelvane_notes/src/editor/band/format_tools.h"

#include <gtest/gtest.h>

namespace stelvane::notes::band {
namespace {

// Each pair is anchor then head, so a backward selection can be written too. Multiple selections
// are switched on in the state because the two-range case needs both ranges kept.
StateRef selected(const QString &doc, std::vector<std::pair<int, int>> ranges) {
    std::vector<SelectionRange> out;
    for (auto [a, h] : ranges)
        out.push_back(EditorSelection::range(a, h));
    TransactionSpec desc;
    desc.selection = EditorSelection::create(out);
    return EditorState::create(doc, EditorState::allowMultipleSelections().of(true))->update(desc)->state();
}

// Writes anchor before head, so a range whose direction got flipped would show as a difference.
QString rangesOf(const EditorState &s) {
    QStringList out;
    for (const SelectionRange &r : s.selection().ranges())
        out.push_back(QStringLiteral("%1-%2").arg(r.anchor()).arg(r.head()));
    return out.join(u',');
}

TEST(FormatTools, ToggleWrapCases) {
    struct Case {
        const char *doc;
        std::vector<std::pair<int, int>> ranges;
        const char *wrap, *after, *selection;
    };
    // Expected selections are offsets in the new text. Unwrapping "a **word** b" drops two
    // characters before the word, so 4-8 becomes 2-6, whether or not the marks were selected. In
    // "one two" the second range starts at 4, moves by the two marks around the first word and by
    // its own opening one, and lands on 7-10.
    const Case cases[] = {
        {"a **word** b", {{4, 8}}, "**", "a word b", "2-6"},           // wraps just outside
        {"a **word** b", {{2, 10}}, "**", "a word b", "2-6"},          // wraps included
        {"word", {{2, 2}}, "_", "wo__rd", "3-3"},                       // a cursor
        {"word", {{0, 0}}, "**", "****word", "2-2"},                    // at the start
        {"one two", {{0, 3}, {4, 7}}, "_", "_one_ _two_", "1-4,7-10"}, // two ranges
    };
    for (const Case &c : cases) {
        const StateRef s = selected(QString::fromUtf8(c.doc), c.ranges);
        const TransactionRef tr = toggleWrap(*s, QString::fromUtf8(c.wrap));
        EXPECT_EQ(tr->state()->doc()->toString(), QString::fromUtf8(c.after)) << c.doc;
        EXPECT_EQ(rangesOf(*tr->state()), QString::fromUtf8(c.selection)) << c.doc;
        EXPECT_TRUE(tr->isUserEvent(QStringLiteral("input.format")));
    }
}

TEST(FormatTools, ActiveMarksAndBlocks) {
    EXPECT_EQ(activeMarks(*selected(QStringLiteral("a **word** b"), {{4, 8}})), std::vector<Mark>{Mark::bold});
    // Narrower than toggleWrap(), which also unwraps when the marks are inside the selection: here
    // the marks have to lie just outside a non-empty one.
    EXPECT_TRUE(activeMarks(*selected(QStringLiteral("a **word** b"), {{2, 10}})).empty());
    EXPECT_TRUE(activeMarks(*selected(QStringLiteral("a **word** b"), {{6, 6}})).empty());
    // Only the marks touching the selection count, so the outer underscores do not add italic.
    EXPECT_EQ(activeMarks(*selected(QStringLiteral("_**x**_"), {{3, 4}})), (std::vector<Mark>{Mark::bold}));
    struct Case {
        const char *line;
        std::optional<commands::Block> block;
    };
    // A task line also begins like a bullet, so the longer form has to win. A marker needs white
    // space after it, which is why "#a" is no heading; the no-break space, the ideographic space
    // and U+FEFF all count as such space.
    const Case blocks[] = {
        {"- [ ] a", commands::Block::task}, {"- a", commands::Block::bullet}, {"12) a", commands::Block::number},
        {"# a", commands::Block::heading},  {"#a", std::nullopt},             {"> a", commands::Block::quote},
        {"plain", std::nullopt},        {"#\u00A0a", commands::Block::heading},
        {">\u3000a", commands::Block::quote}, {"-\u00A0[x]\uFEFFa", commands::Block::task},
    };
    for (const Case &c : blocks)
        EXPECT_EQ(activeBlock(*selected(QString::fromUtf8(c.line), {{1, 1}})), c.block) << c.line;
}

TEST(FormatTools, TheBarsToolsAndTheTable) {
    QStringList ids;
    for (const StyleTool &t : formatBarTools())
        ids.push_back(t.id);
    // The bar's buttons follow this order, so press(2) there means the heading.
    EXPECT_EQ(ids, (QStringList{"mark:bold", "mark:italic", "block:heading", "block:bullet", "block:task",
                                "insert:link"}));
    const TransactionRef table = insertTable(*selected(QString(), {{0, 0}}), true);
    const EditorState &s = *table->state();
    EXPECT_EQ(s.doc()->line(1).text, QStringLiteral("| Column | Column |"));
    // The first header cell is left selected, so typing replaces its placeholder.
    EXPECT_EQ(s.sliceDoc(s.selection().main().from(), s.selection().main().to()), QStringLiteral("Column"));
}

TEST(FormatTools, EveryCatalogueToolDoesItsWork) {
    struct Row {
        const char *id, *label, *hint;
        const char *doc;
        std::pair<int, int> range;
        const char *after; // the text once the tool has run
        bool activeAfter;
    };
    // Rows stand in the order marks, blocks, inserts, the same order in which the tools are
    // gathered below, and are matched by index alone. The insert tools stay inactive after running
    // because they have no state to switch off.
    const Row rows[] = {
        {"mark:bold", "Bold", "Strong words", "a word", {2, 6}, "a **word**", true},
        {"mark:italic", "Italic", "A slant", "a word", {2, 6}, "a _word_", true},
        {"mark:strike", "Struck", "Crossed out", "a word", {2, 6}, "a ~~word~~", true},
        {"mark:code", "Code", "Exactly as typed", "a word", {2, 6}, "a `word`", true},
        {"block:heading", "Heading", "A title for a section", "word", {1, 1}, "# word", true},
        {"block:quote", "Quote", "Someone else's words", "word", {1, 1}, "> word", true},
        {"block:bullet", "List", "Bullets", "word", {1, 1}, "- word", true},
        {"block:number", "Numbered", "Steps in order", "word", {1, 1}, "1. word", true},
        {"block:task", "To-do", "A box to tick", "word", {1, 1}, "- [ ] word", true},
        {"insert:link", "Link", "To a page or a note", "word", {0, 4}, "[word](https://)", false},
        {"insert:table", "Table", "Rows and columns", "", {0, 0},
         "| Column | Column |\n| --- | --- |\n| Cell | Cell |", false},
        {"insert:rule", "Rule", "A line across the page", "", {0, 0}, "---", false},
    };
    std::vector<StyleTool> tools = markTools();
    for (auto *more : {&blockTools, &insertTools})
        for (StyleTool &t : (*more)())
            tools.push_back(std::move(t));
    // Has to stop the test on a mismatch, since rows[i] would otherwise be read past its end.
    ASSERT_EQ(tools.size(), std::size(rows));
    for (size_t i = 0; i < tools.size(); ++i) {
        const Row &r = rows[i];
        const StyleTool &t = tools[i];
        EXPECT_EQ(t.id, QString::fromUtf8(r.id));
        EXPECT_EQ(t.label, QString::fromUtf8(r.label)) << r.id;
        EXPECT_EQ(t.hint, QString::fromUtf8(r.hint)) << r.id;
        const StateRef before = selected(QString::fromUtf8(r.doc), {r.range});
        // Checked before the run, so that an active flag afterwards can only come from the edit.
        EXPECT_FALSE(t.active(*before)) << r.id;
        const TransactionRef tr = t.run(*before, true);
        ASSERT_TRUE(tr) << r.id;
        EXPECT_EQ(tr->state()->doc()->toString(), QString::fromUtf8(r.after)) << r.id;
        EXPECT_EQ(t.active(*tr->state()), r.activeAfter) << r.id;
    }
}

} // namespace
} // namespace stelvane::notes::band
