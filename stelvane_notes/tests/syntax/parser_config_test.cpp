/*
 * Pins down what configuring a Markdown parser changes and which parts of an old tree a parse
 * takes over. The configuration tests derive parsers from the base parser, compare name lists,
 * type ids and parse results, and check that the receiver keeps its own types. The reuse tests
 * pass an old tree back in hand-built fragments with an edited or equal text, then ask two things:
 * that the spans equal those of a plain parse, and that certain children are the very same objects
 * as before.
 */
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/tests/syntax/markdown_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::syntax {
namespace {

// Answers -1 at every position, so it takes no text and serves as an entry whose place in the list
// can be read back.
int configTestMark(InlineContext &, int, int) { return -1; }

TEST(ParserConfig, EmptyListAnswersTheSameParser) {
    ParserRef base = MarkdownParser::base();
    EXPECT_EQ(base->configure({}).get(), base.get());
}

TEST(ParserConfig, NodeTypesAreDefinedOnce) {
    ParserRef base = MarkdownParser::base();
    MarkdownConfig a{{{"Callout", true}}, {}, {}, {}};
    // Of these three names only Sup is new: Callout comes from the config before it and Paragraph
    // from the base, so the 45 base types grow to 47.
    MarkdownConfig b{{{"Callout", false}, {"Sup", false}, {"Paragraph", false}}, {}, {}, {}};
    ParserRef p = base->configure({a, b});
    EXPECT_EQ(p->getNodeType("Callout"), 45);
    EXPECT_EQ(p->getNodeType("Sup"), 46);
    EXPECT_EQ(p->types->size(), 47u);
    EXPECT_TRUE((*p->types)[45]->inGroup("LeafBlock"));  // the first definition wins
    EXPECT_EQ(p->getNodeType("Paragraph"), 19);
    EXPECT_EQ(base->types->size(), 45u);  // the receiver is unchanged
    EXPECT_THROW(base->getNodeType("Callout"), RangeError);
}

TEST(ParserConfig, RemovingAndPlacingBlockParsers) {
    ParserRef base = MarkdownParser::base();
    ParserRef noSetext = base->configure({MarkdownConfig{{}, {}, {}, {"SetextHeading"}}});
    EXPECT_EQ(mdtest::shape("a\n---"), "Document(SetextHeading2(HeaderMark))");
    // Without the setext parser the dashes are free to be a rule that ends the paragraph, while
    // the equals signs just continue it.
    EXPECT_EQ(noSetext->parse("a\n---")->toString(), "Document(Paragraph,HorizontalRule)");
    EXPECT_EQ(noSetext->parse("a\n===")->toString(), "Document(Paragraph)");

    // The removed slot keeps its name for later placements.
    BlockParserSpec before{"Table", nullptr, nullptr, "SetextHeading", {}};
    BlockParserSpec after{"Task", nullptr, nullptr, {}, "SetextHeading"};
    BlockParserSpec plain{"Footnote", nullptr, nullptr, {}, {}};
    ParserRef placed = noSetext->configure({MarkdownConfig{{}, {before, after, plain}, {}, {}}});
    EXPECT_EQ(placed->blockStarterNames.mid(8), QStringList({"HTMLBlock", "Table", "SetextHeading", "Footnote", "Task"}));  // Footnote goes before the last slot, Task
    EXPECT_EQ(placed->blockStarters.size(), 13u);
    EXPECT_EQ(placed->leafStarters.size(), 13u);

    // Same name: the starter is emptied, the leaf factory replaced.
    ParserRef noQuotes = base->configure({MarkdownConfig{{}, {BlockParserSpec{"Blockquote", nullptr, nullptr, {}, {}}}, {}, {}}});
    EXPECT_EQ(noQuotes->blockStarterNames.size(), 10);
    EXPECT_EQ(noQuotes->parse("> a")->toString(), "Document(Paragraph)");

    try {
        base->configure({MarkdownConfig{{}, {BlockParserSpec{"X", nullptr, nullptr, "Nowhere", {}}}, {}, {}}});
        ADD_FAILURE() << "no error";
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), "Position specified relative to unknown parser Nowhere");
    }
}

TEST(ParserConfig, PlacingInlineParsers) {
    ParserRef base = MarkdownParser::base();
    ParserRef p = base->configure({MarkdownConfig{
        {}, {}, {{"Strike", configTestMark, "Emphasis"}, {"Mark", configTestMark, {}}}, {"Escape"}}});
    // Strike lands right after the Emphasis it names, Mark names nothing and goes before the last
    // entry, and the removed Escape keeps its slot.
    EXPECT_EQ(p->inlineParserNames, QStringList({"Escape", "Entity", "InlineCode", "HTMLTag", "Emphasis", "Strike",
                                                 "HardBreak", "Link", "Image", "Mark", "LinkEnd"}));
    EXPECT_EQ(p->parse("\\*a\\*")->toString(), "Document(Paragraph(Emphasis(EmphasisMark,EmphasisMark)))");
    EXPECT_THROW(base->configure({MarkdownConfig{{}, {}, {{"X", configTestMark, "Nowhere"}}, {}}}), RangeError);
}

TEST(FragmentReuse, TakesUnchangedBlocksOver) {
    ParserRef base = MarkdownParser::base();
    QStringList paras;
    for (int i = 0; i < 10; ++i) paras << QStringLiteral("para %1").arg(i);
    const QString oldText = paras.join("\n\n");
    TreeRef old = base->parse(oldText);
    const int fifth = int(oldText.indexOf("para 4"));
    QString newText = oldText;
    newText.insert(fifth + 4, "X");

    TreeRef reused = base->parse(newText, {TreeFragment{0, fifth, old, 0, false}});
    TreeRef fresh = base->parse(newText);
    EXPECT_EQ(mdtest::spans(reused), mdtest::spans(fresh));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(reused->children()[i].get(), old->children()[i].get()) << i;
    EXPECT_NE(reused->children()[4].get(), old->children()[4].get());

    // A fragment after the edit, shifted by the inserted character.
    TreeRef both = base->parse(newText, {TreeFragment{0, fifth, old, 0, false},
                                         TreeFragment{fifth + 8, int(newText.size()), old, -1, false}});
    EXPECT_EQ(mdtest::spans(both), mdtest::spans(fresh));
    // Positions are held by the parent, so a node can be shared at a new offset: para 6 starts at
    // 48 in the old text and 49 in the new, and the fragment's -1 leads back.
    EXPECT_EQ(both->children()[6].get(), old->children()[6].get());
}

TEST(FragmentReuse, ListsBeforeTheChangeAreParsedAgain) {
    ParserRef base = MarkdownParser::base();
    const QString oldText = "a\n\n- b\n- c\n\nd";
    TreeRef old = base->parse(oldText);
    const QString newText = "a\n\n- b\n- c\n\ndX";
    // The fragment covers the whole list (3 to 10), yet a list can go on after a blank line, so
    // its end depends on the text that follows and the paragraph before it is what is kept.
    TreeRef reused = base->parse(newText, {TreeFragment{0, 12, old, 0, false}});
    EXPECT_EQ(mdtest::spans(reused), mdtest::spans(base->parse(newText)));
    EXPECT_EQ(reused->children()[0].get(), old->children()[0].get());
    EXPECT_NE(reused->children()[1].get(), old->children()[1].get());
}

TEST(FragmentReuse, OpenEndLeavesTheLastLineOut) {
    ParserRef base = MarkdownParser::base();
    const QString text = "a\n\nb\n\nc";
    TreeRef old = base->parse(text);
    for (bool open : {false, true}) {
        // The fragment stops after b's line break. Closed, it yields both paragraphs; open, its
        // last line may go on differently, so b is parsed anew.
        TreeRef t = base->parse(text, {TreeFragment{0, 5, old, 0, open}});
        EXPECT_EQ(mdtest::spans(t), mdtest::spans(old));
        EXPECT_EQ(t->children()[0].get(), old->children()[0].get());
        EXPECT_EQ(t->children()[1].get() == old->children()[1].get(), !open) << open;
    }
}

} // namespace
} // namespace stelvane::notes::syntax
