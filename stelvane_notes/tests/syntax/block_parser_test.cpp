/*
 * Checks block parsing by MarkdownParser::base() against whole trees written as strings. In those
 * strings Name[from,to] gives a node's start and the position just after its end, with its
 * children in brackets. The later tests go below the tree: they step through lines, read node
 * hashes, provoke errors and drive Line directly. The base parser is shared, so the test that
 * needs a damaged one changes a copy.
 */
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/tests/syntax/markdown_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::syntax {
namespace {

struct BlockParserCase {
    const char *text;
    const char *tree;
};

// EXPECT_EQ does not stop the loop, so one run reports each failing case, and the streamed text
// tells which it was.
void expectBlockTrees(const std::vector<BlockParserCase> &cases) {
    for (const BlockParserCase &c : cases)
        EXPECT_EQ(mdtest::spans(MarkdownParser::base()->parse(QString::fromUtf8(c.text))).toStdString(), c.tree)
            << c.text;
}

// A closing newline counts for the Document but not for the paragraph: "a\n" gives Document[0,2]
// and Paragraph[0,1]. Blank lines make no node. A heading does interrupt a paragraph, which then
// ends at 1.
TEST(BlockParser, DocumentsAndParagraphs) {
    expectBlockTrees({
        {"", "Document[0,0]"},
        {"\n\n", "Document[0,2]"},
        {"a\n", "Document[0,2](Paragraph[0,1])"},
        {"a\n    b", "Document[0,7](Paragraph[0,7])"},  // indented lines never interrupt
        {"a\n\tb", "Document[0,4](Paragraph[0,4])"},
        {"a\n# h", "Document[0,5](Paragraph[0,1],ATXHeading1[2,5](HeaderMark[2,3]))"},
    });
}

// A line without its marker can still continue an open paragraph, so in "> a\nb" the quote reaches
// 5, while a blank line ends it at 3. Marks on later lines become children of the block they cut
// through: QuoteMark[4,5] sits inside Paragraph[2,7].
TEST(BlockParser, QuotesAndLazyLines) {
    expectBlockTrees({
        {"> a\nb", "Document[0,5](Blockquote[0,5](QuoteMark[0,1],Paragraph[2,5]))"},
        {"> a\n> b", "Document[0,7](Blockquote[0,7](QuoteMark[0,1],Paragraph[2,7](QuoteMark[4,5])))"},
        {"> a\n\nb", "Document[0,6](Blockquote[0,3](QuoteMark[0,1],Paragraph[2,3]),Paragraph[5,6])"},
        {"> > a\n> b",
         "Document[0,9](Blockquote[0,9](QuoteMark[0,1],Blockquote[2,9](QuoteMark[2,3],Paragraph[4,9](QuoteMark[6,7]))))"},
        {"a\n>b", "Document[0,4](Paragraph[0,1],Blockquote[2,4](QuoteMark[2,3],Paragraph[3,4]))"},
        {"> ```\n> x\n> ```",
         "Document[0,15](Blockquote[0,15](QuoteMark[0,1],FencedCode[2,15](CodeMark[2,5],QuoteMark[6,7],CodeText[8,9],"
         "QuoteMark[10,11],CodeMark[12,15])))"},
    });
    // The second line's marker and space are blanked in the paragraph's content.
    auto cx = MarkdownParser::base()->startParse("> a\n> b");
    EXPECT_EQ(cx->line.text, "> a");
}

// A new marker character starts a new list, so "-" then "+" gives two, as do "1." and "2)"; a
// number may repeat. In "-     code" the marker ends at 1 and content starts at column 2, which
// leaves four columns of indent and so puts code at 6.
TEST(BlockParser, Lists) {
    expectBlockTrees({
        {"- a\n- b",
         "Document[0,7](BulletList[0,7](ListItem[0,3](ListMark[0,1],Paragraph[2,3]),ListItem[4,7](ListMark[4,5],"
         "Paragraph[6,7])))"},
        {"- a\n+ b",
         "Document[0,7](BulletList[0,3](ListItem[0,3](ListMark[0,1],Paragraph[2,3])),BulletList[4,7](ListItem[4,7]("
         "ListMark[4,5],Paragraph[6,7])))"},
        {"1. a\n2) b",
         "Document[0,9](OrderedList[0,4](ListItem[0,4](ListMark[0,2],Paragraph[3,4])),OrderedList[5,9](ListItem[5,9]("
         "ListMark[5,7],Paragraph[8,9])))"},
        {"1. a\n1. b",
         "Document[0,9](OrderedList[0,9](ListItem[0,4](ListMark[0,2],Paragraph[3,4]),ListItem[5,9](ListMark[5,7],"
         "Paragraph[8,9])))"},
        {"- a\n\n  b", "Document[0,8](BulletList[0,8](ListItem[0,8](ListMark[0,1],Paragraph[2,3],Paragraph[7,8])))"},
        {"- a\n  b\n- c",
         "Document[0,11](BulletList[0,11](ListItem[0,7](ListMark[0,1],Paragraph[2,7]),ListItem[8,11](ListMark[8,9],"
         "Paragraph[10,11])))"},
        {"- a\n---",
         "Document[0,7](BulletList[0,3](ListItem[0,3](ListMark[0,1],Paragraph[2,3])),HorizontalRule[4,7])"},
        {"10. x", "Document[0,5](OrderedList[0,5](ListItem[0,5](ListMark[0,3],Paragraph[4,5])))"},
        {"1234567890. x", "Document[0,13](Paragraph[0,13])"},
        // Interrupting a paragraph outside a list: only "1." with content, and bullets with content.
        {"a\n1. x", "Document[0,6](Paragraph[0,1],OrderedList[2,6](ListItem[2,6](ListMark[2,4],Paragraph[5,6])))"},
        {"a\n2. x", "Document[0,6](Paragraph[0,6])"},
        {"a\n1.", "Document[0,4](Paragraph[0,4])"},
        {"a\n- b", "Document[0,5](Paragraph[0,1],BulletList[2,5](ListItem[2,5](ListMark[2,3],Paragraph[4,5])))"},
        // Text five columns past the marker: content column is marker end + 1, the rest is code.
        {"-     code", "Document[0,10](BulletList[0,10](ListItem[0,10](ListMark[0,1],CodeBlock[6,10](CodeText[6,10]))))"},
    });
}

// A closing run of hashes is a mark when a space stands before it: [8,10] in "# title ##", none in
// "# title#". "---" is a rule on its own, but under a paragraph line it makes a heading that spans
// both lines.
TEST(BlockParser, HeadingsAndRules) {
    expectBlockTrees({
        {"#", "Document[0,1](ATXHeading1[0,1](HeaderMark[0,1]))"},
        {"#hash", "Document[0,5](Paragraph[0,5])"},
        {"####### x", "Document[0,9](Paragraph[0,9])"},
        {"#\tx", "Document[0,3](Paragraph[0,3])"},
        {"# title ##", "Document[0,10](ATXHeading1[0,10](HeaderMark[0,1],HeaderMark[8,10]))"},
        {"# title#", "Document[0,8](ATXHeading1[0,8](HeaderMark[0,1]))"},
        {"# a *b*", "Document[0,7](ATXHeading1[0,7](HeaderMark[0,1],Emphasis[4,7](EmphasisMark[4,5],EmphasisMark[6,7])))"},
        {"***", "Document[0,3](HorizontalRule[0,3])"},
        {"- - -", "Document[0,5](HorizontalRule[0,5])"},
        {"_ _ _", "Document[0,5](HorizontalRule[0,5])"},
        {"**", "Document[0,2](Paragraph[0,2])"},
        {"---\n", "Document[0,4](HorizontalRule[0,3])"},
        {"a\n---", "Document[0,5](SetextHeading2[0,5](HeaderMark[2,5]))"},
        {"a\n===", "Document[0,5](SetextHeading1[0,5](HeaderMark[2,5]))"},
    });
}

// A backtick in the info text spoils a backtick fence, so "```a`b" stays a paragraph and the next
// "```" opens a fence that runs to the end of the text. Blank lines between indented lines belong
// to the code, as in CodeText[4,7]; trailing ones do not.
TEST(BlockParser, Code) {
    expectBlockTrees({
        {"```a`b\n```", "Document[0,10](Paragraph[0,6],FencedCode[7,10](CodeMark[7,10]))"},
        {"~~~a`b\nx\n~~~", "Document[0,12](FencedCode[0,12](CodeMark[0,3],CodeInfo[3,6],CodeText[7,8],CodeMark[9,12]))"},
        {"```\na\n``", "Document[0,8](FencedCode[0,8](CodeMark[0,3],CodeText[4,8]))"},  // short closer is content
        {"```js\nx\n```\n", "Document[0,12](FencedCode[0,11](CodeMark[0,3],CodeInfo[3,5],CodeText[6,7],CodeMark[8,11]))"},
        {"```\n\n```", "Document[0,8](FencedCode[0,8](CodeMark[0,3],CodeText[4,5],CodeMark[5,8]))"},
        {"    code\n\n\nb", "Document[0,12](CodeBlock[4,8](CodeText[4,8]),Paragraph[11,12])"},
        {"    a\n\n    b", "Document[0,12](CodeBlock[4,12](CodeText[4,7],CodeText[11,12]))"},  // indentation is not code
        {"    a\n  b", "Document[0,9](CodeBlock[4,5](CodeText[4,5]),Paragraph[8,9])"},
    });
}

// How an HTML block starts decides where it ends: the comment at "-->", the script at its closing
// tag, the div at a blank line. A reference needs an address, so "[a]:" falls back to a paragraph.
TEST(BlockParser, HtmlAndLinkReferences) {
    expectBlockTrees({
        {"<!-- a\nb -->\nc", "Document[0,14](CommentBlock[0,12],Paragraph[13,14])"},
        {"<div>\nx\n\ny", "Document[0,10](HTMLBlock[0,7],Paragraph[9,10])"},
        {"<?x\n?>", "Document[0,6](ProcessingInstructionBlock[0,6])"},
        {"<script>\nx\n</script>\ny", "Document[0,22](HTMLBlock[0,20],Paragraph[21,22])"},
        {"<a href=\"x\">", "Document[0,12](HTMLBlock[0,12])"},
        {"[a]: /url", "Document[0,9](LinkReference[0,9](LinkLabel[0,3],LinkMark[3,4],URL[5,9]))"},
        {"[a]: /url\ntext",
         "Document[0,14](LinkReference[0,9](LinkLabel[0,3],LinkMark[3,4],URL[5,9]),Paragraph[10,14])"},
        {"[a]:", "Document[0,4](Paragraph[0,4](Link[0,3](LinkMark[0,1],LinkMark[2,3])))"},
        {"[a]: /u \"t\"\nx",
         "Document[0,13](LinkReference[0,11](LinkLabel[0,3],LinkMark[3,4],URL[5,7],LinkTitle[8,11]),Paragraph[12,13])"},
    });
}

TEST(BlockParser, ContextHashes) {
    TreeRef t = MarkdownParser::base()->parse("> a");
    const TreeRef &quote = t->children()[0];
    EXPECT_EQ(quote->hash(), 1);  // placed in the Document context
    // Child 0 is the QuoteMark, so this is the paragraph. Its hash reflects the blocks around it,
    // hence 261 here against 1 for the quote.
    EXPECT_EQ(quote->children()[1]->hash(), 257 + 4);
}

TEST(BlockParser, LinesAndErrors) {
    auto cx = MarkdownParser::base()->startParse("a\nbc");
    // peekLine shows the line after the current one without moving to it. On the last line it
    // gives an empty string.
    EXPECT_EQ(cx->peekLine(), "bc");
    cx->nextLine();
    EXPECT_EQ(cx->peekLine(), "");
    EXPECT_THROW(MarkdownParser::base()->getNodeType("Nope"), RangeError);
    try {
        MarkdownParser::base()->getNodeType("Nope");
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), "Unknown node type 'Nope'");
    }

    MarkdownParser broken = *MarkdownParser::base();
    // The copy gets a new map, so the shared base parser keeps its own. The lookup is dereferenced
    // unchecked and relies on the base parser having a Document entry.
    broken.contextSkippers = std::make_shared<const QHash<int, ContextSkip>>(
        QHash<int, ContextSkip>{{kind::Document, *MarkdownParser::base()->contextSkippers->find(kind::Document)}});
    try {
        // The quote is still open when the second line is read, and with no skipper for it the
        // parse must throw.
        broken.parse("> a\n> b");
        ADD_FAILURE() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.sentence(), "Unhandled block context Blockquote");
    }
}

TEST(BlockParser, LineColumns) {
    Line line;
    line.reset("\t a");
    // The tab fills columns 0 to 3 and the space column 4, so "a" is at index 2 but column 5.
    EXPECT_EQ(line.pos, 2);
    EXPECT_EQ(line.indent, 5);
    EXPECT_EQ(line.findColumn(4), 1);
    // scrub puts one space, not four, in place of the tab, so the text keeps its three characters
    // and its offsets.
    line.moveBaseColumn(4);
    EXPECT_EQ(line.scrub(), "  a");  // the tab is consumed container markup
}

} // namespace
} // namespace stelvane::notes::syntax
