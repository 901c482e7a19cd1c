/*
 * Checks the inline elements that the base parser finds inside a single paragraph. inlineSpans
 * parses a text, strips the Document and Paragraph wrapper from the tree string and returns the
 * rest, which expectInline compares with each case. An empty expected string means that the text
 * holds no inline element. The last test calls parseInline directly, without any block around it.
 */
#include "stelvane_notes/tests/syntax/markdown_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::syntax {
namespace {

// The inline elements of a paragraph, as spans (positions start at 0).
std::string inlineSpans(const char *text) {
    TreeRef t = MarkdownParser::base()->parse(QString::fromUtf8(text));
    QString s = mdtest::spans(t);
    // arg() replaces both %1 with the text length, so the prefix matches when one paragraph covers
    // the whole text. Other trees come back as a message, which fails the comparison and shows
    // what was parsed.
    const QString prefix = QStringLiteral("Document[0,%1](Paragraph[0,%1]").arg(t->length());
    if (!s.startsWith(prefix)) return "not one paragraph: " + s.toStdString();
    s = s.mid(prefix.size());
    if (s.isEmpty()) return "";
    // For plain text just ")" is left after the prefix; starting at index 1 then yields an empty
    // string, which is what the cases without elements expect.
    return s.mid(1, s.size() - 3).toStdString();  // drop "(" and "))"
}

struct InlineParserCase {
    const char *text;
    const char *elements;
};

void expectInline(const std::vector<InlineParserCase> &cases) {
    for (const InlineParserCase &c : cases) EXPECT_EQ(inlineSpans(c.text), c.elements) << c.text;
}

// Underscores inside a word do not open emphasis, but stars do, as in "a*b*c". In "*foo**bar*" the
// inner run could both open and close, and 1 + 2 is a multiple of three, so it may not pair with
// the first star and stays text.
TEST(InlineParser, Emphasis) {
    expectInline({
        {"*a*", "Emphasis[0,3](EmphasisMark[0,1],EmphasisMark[2,3])"},
        {"**a**", "StrongEmphasis[0,5](EmphasisMark[0,2],EmphasisMark[3,5])"},
        {"***a***",
         "Emphasis[0,7](EmphasisMark[0,1],StrongEmphasis[1,6](EmphasisMark[1,3],EmphasisMark[4,6]),EmphasisMark[6,7])"},
        {"*a**", "Emphasis[0,3](EmphasisMark[0,1],EmphasisMark[2,3])"},
        {"snake_case_name", ""},
        {"a*b*c", "Emphasis[1,4](EmphasisMark[1,2],EmphasisMark[3,4])"},
        {"*a_", ""},
        {"_a*", ""},
        {"*foo**bar*", "Emphasis[0,10](EmphasisMark[0,1],EmphasisMark[9,10])"},  // rule of three
        {"__a__ b_c_", "StrongEmphasis[0,5](EmphasisMark[0,2],EmphasisMark[3,5])"},
        {"*a **b** c*",
         "Emphasis[0,11](EmphasisMark[0,1],StrongEmphasis[3,8](EmphasisMark[3,5],EmphasisMark[6,8]),EmphasisMark[10,11])"},
        {"a * b *", ""},
        {"a* b* *c*", "Emphasis[6,9](EmphasisMark[6,7],EmphasisMark[8,9])"},  // closers with nothing to pair
        {"*a* b* *c*",
         "Emphasis[0,3](EmphasisMark[0,1],EmphasisMark[2,3]),Emphasis[7,10](EmphasisMark[7,8],EmphasisMark[9,10])"},
        {"**a*b*c**", "StrongEmphasis[0,9](EmphasisMark[0,2],Emphasis[3,6](EmphasisMark[3,4],EmphasisMark[5,6]),EmphasisMark[7,9])"},
    });
}

// A code span closes at a run of the same length as its opener. A hard break needs two spaces or a
// backslash before the newline, and its span includes the newline: [1,4] and [1,3].
TEST(InlineParser, CodeEscapesEntitiesBreaks) {
    expectInline({
        {"`a`", "InlineCode[0,3](CodeMark[0,1],CodeMark[2,3])"},
        {"``a`b``", "InlineCode[0,7](CodeMark[0,2],CodeMark[5,7])"},  // a single tick does not close two
        {"``a`", ""},
        {"``a`b`", "InlineCode[3,6](CodeMark[3,4],CodeMark[5,6])"},  // a failed run does not hide later spans
        {"` `` `", "InlineCode[0,6](CodeMark[0,1],CodeMark[5,6])"},
        {"\\*a\\* \\a", "Escape[0,2],Escape[3,5]"},
        {"&amp; &#35; &nosemi", "Entity[0,5],Entity[6,11]"},
        {"a  \nb", "HardBreak[1,4]"},
        {"a \nb", ""},
        {"a\\\nb", "HardBreak[1,3]"},
    });
}

// A title must be parted from the address by white space, otherwise its quotes join the URL, as in
// URL[4,8]. "[a](b" has no closing bracket, so the link shrinks to "[a]". Once "[b](c)" is a link,
// the brackets around it cannot form another.
TEST(InlineParser, Links) {
    expectInline({
        {"[a](b \"t\")", "Link[0,10](LinkMark[0,1],LinkMark[2,3],LinkMark[3,4],URL[4,5],LinkTitle[6,9],LinkMark[9,10])"},
        {"[a](b\"t\")", "Link[0,9](LinkMark[0,1],LinkMark[2,3],LinkMark[3,4],URL[4,8],LinkMark[8,9])"},
        {"[a]", "Link[0,3](LinkMark[0,1],LinkMark[2,3])"},
        {"[]", ""},
        {"[](x)", "Link[0,5](LinkMark[0,1],LinkMark[1,2],LinkMark[2,3],URL[3,4],LinkMark[4,5])"},
        {"[a [b](c) d]", "Link[3,9](LinkMark[3,4],LinkMark[5,6],LinkMark[6,7],URL[7,8],LinkMark[8,9])"},
        {"![a](b)", "Image[0,7](LinkMark[0,2],LinkMark[3,4],LinkMark[4,5],URL[5,6],LinkMark[6,7])"},
        {"[a](<b c>)", "Link[0,10](LinkMark[0,1],LinkMark[2,3],LinkMark[3,4],URL[4,9],LinkMark[9,10])"},
        {"[a][b]", "Link[0,6](LinkMark[0,1],LinkMark[2,3],LinkLabel[3,6])"},
        {"[a](b", "Link[0,3](LinkMark[0,1],LinkMark[2,3])"},
        {"[*a*](b)",
         "Link[0,8](LinkMark[0,1],Emphasis[1,4](EmphasisMark[1,2],EmphasisMark[3,4]),LinkMark[4,5],LinkMark[5,6],URL[6,"
         "7],LinkMark[7,8])"},
    });
}

// The leading "x " keeps the tag off the start of the line, where it would begin an HTML block and
// leave no paragraph to look into.
TEST(InlineParser, HtmlAndAutolinks) {
    expectInline({
        {"<abc:def>", "Autolink[0,9](LinkMark[0,1],URL[1,8],LinkMark[8,9])"},
        {"<a@b.c>", "Autolink[0,7](LinkMark[0,1],URL[1,6],LinkMark[6,7])"},
        {"x <!-- c -->", "Comment[2,12]"},
        {"x <?p ?>", "ProcessingInstruction[2,8]"},
        {"x <span class=\"a\">", "HTMLTag[2,18]"},
        {"x <", ""},
        {"x <y", ""},
        // white space ends an address and parts a tag's attributes, no-break and wide spaces too
        {"<ab:c d>", ""},
        {"<ab:c\u00A0d>", ""},
        {"<ab:c\u3000d>", ""},
        {"x <span\u00A0class=\"a\">", "HTMLTag[2,18]"},
    });
}

TEST(InlineParser, OffsetsAreAbsolute) {
    auto elts = MarkdownParser::base()->parseInline("*a*", 10);
    // ASSERT leaves the test at this point if the count is wrong, so elts[0] is not read from an
    // empty list.
    ASSERT_EQ(elts.size(), 1u);
    // The second argument is added to each position: "*a*" spans 0 to 3 in its own text and 10 to
    // 13 here.
    EXPECT_EQ(elts[0].from, 10);
    EXPECT_EQ(elts[0].to, 13);
    EXPECT_TRUE(MarkdownParser::base()->parseInline("plain", 0).empty());
}

} // namespace
} // namespace stelvane::notes::syntax
