/*
 * Checks the two parsers built on top of the base one: markdownLanguage(), with tables, tasks,
 * extra inline marks and bare links, and brenikMarkdown(), which takes further formats as pairs of
 * name and delimiter. Most tests compare whole trees as strings, with the parser passed in so that
 * both can share one helper. Others feed very long runs of markup and look at the length or the
 * start of the result. The last ones pin the order of the parsers and the repeating unit of a
 * delimiter.
 */
#include "stelvane_notes/src/editor/syntax/extension.h"
#include "stelvane_notes/src/editor/syntax/language.h"
#include "stelvane_notes/tests/syntax/markdown_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::syntax {
namespace {

// The text is UTF-8, but tree positions count QString's 16-bit units: a no-break space is two
// bytes in the text and one position in the tree, so the padded delimiter row below is [10,19].
struct ExtensionCase {
    const char *text;
    const char *tree;
};

void expectExtensionTrees(const ParserRef &parser, const std::vector<ExtensionCase> &cases) {
    for (const ExtensionCase &c : cases)
        EXPECT_EQ(mdtest::spans(parser->parse(QString::fromUtf8(c.text))).toStdString(), c.tree) << c.text;
}

// A table needs a header line and a delimiter row with the same number of cells; "| a | b |" over
// "| --- |" is two against one, so the lines stay a paragraph. The delimiter row is a single
// TableDelimiter node. In "a || b" the pipes at 2 and 3 enclose an empty cell, which makes three
// cells and matches "-|-|-".
TEST(Extensions, Tables) {
    expectExtensionTrees(markdownLanguage(), {
        {"| a | b |\n| - | - |\n| c | d |",
         "Document[0,29](Table[0,29](TableHeader[0,9](TableDelimiter[0,1],TableCell[2,3],TableDelimiter[4,5],"
         "TableCell[6,7],TableDelimiter[8,9]),TableDelimiter[10,19],TableRow[20,29](TableDelimiter[20,21],"
         "TableCell[22,23],TableDelimiter[24,25],TableCell[26,27],TableDelimiter[28,29])))"},
        // delimiter row of another cell count: a paragraph
        {"| a | b |\n| --- |\nx", "Document[0,19](Paragraph[0,19])"},
        // a piped line under a paragraph line starts a table
        {"p\n| a | b |\n|-|-|",
         "Document[0,17](Paragraph[0,1],Table[2,17](TableHeader[2,11](TableDelimiter[2,3],TableCell[4,5],"
         "TableDelimiter[6,7],TableCell[8,9],TableDelimiter[10,11]),TableDelimiter[12,17]))"},
        // an escaped pipe is cell text; after an escaped backslash it counts
        {"a \\| b | c\n-|-",
         "Document[0,14](Table[0,14](TableHeader[0,10](TableCell[0,6](Escape[2,4]),TableDelimiter[7,8],"
         "TableCell[9,10]),TableDelimiter[11,14]))"},
        {"a \\\\| b | c\n-|-|-",
         "Document[0,17](Table[0,17](TableHeader[0,11](TableCell[0,4](Escape[2,4]),TableDelimiter[4,5],"
         "TableCell[6,7],TableDelimiter[8,9],TableCell[10,11]),TableDelimiter[12,17]))"},
        // a blank middle cell counts but has no node
        {"a || b\n-|-|-", "Document[0,12](Table[0,12](TableHeader[0,6](TableCell[0,1],TableDelimiter[2,3],"
                          "TableDelimiter[3,4],TableCell[5,6]),TableDelimiter[7,12]))"},
        {"| a | b |\n|\u00A0-\u00A0|\u00A0-\u00A0|",
         "Document[0,19](Table[0,19](TableHeader[0,9](TableDelimiter[0,1],TableCell[2,3],TableDelimiter[4,5],"
         "TableCell[6,7],TableDelimiter[8,9]),TableDelimiter[10,19]))"},
        {"> a | b\n> -|-\n> c | d",
         "Document[0,21](Blockquote[0,21](QuoteMark[0,1],Table[2,21](TableHeader[2,7](TableCell[2,3],"
         "TableDelimiter[4,5],TableCell[6,7]),QuoteMark[8,9],TableDelimiter[10,13],QuoteMark[14,15],"
         "TableRow[16,21](TableCell[16,17],TableDelimiter[18,19],TableCell[20,21]))))"},
    });
    EXPECT_TRUE(ext::isTableDelimiterLine("| --- | :-: |"));
    // Quote markup before the row is skipped, so a table inside a quote is recognised too.
    EXPECT_TRUE(ext::isTableDelimiterLine("> -|-"));
    // white space as the script reads it: a no-break space pads a delimiter row too
    EXPECT_TRUE(ext::isTableDelimiterLine("|\u00A0--- | :-:\u00A0|"));
    // Without a pipe the line could just as well be a rule or a heading underline, so it does not
    // count.
    EXPECT_FALSE(ext::isTableDelimiterLine("---"));
    EXPECT_FALSE(ext::isTableDelimiterLine("| a | - |"));
}

// In a list item, Task takes the place of Paragraph and spans its continuation lines, [3,13] in
// the second case. The marker needs white space after it: "[x]no" is read as a link in a plain
// paragraph. Outside a list the brackets stay text.
TEST(Extensions, TaskItems) {
    expectExtensionTrees(markdownLanguage(), {
        {"- [ ] do *it*", "Document[0,13](BulletList[0,13](ListItem[0,13](ListMark[0,1],Task[2,13](TaskMarker[2,5],"
                          "Emphasis[9,13](EmphasisMark[9,10],EmphasisMark[12,13])))))"},
        {"1. [X] a\n   b", "Document[0,13](OrderedList[0,13](ListItem[0,13](ListMark[0,2],Task[3,13](TaskMarker[3,6]))))"},
        {"[ ] no", "Document[0,6](Paragraph[0,6])"},
        {"- [x]no", "Document[0,7](BulletList[0,7](ListItem[0,7](ListMark[0,1],Paragraph[2,7](Link[2,5](LinkMark[2,3],"
                    "LinkMark[4,5])))))"},
    });
}

// A bare space between carets stops a superscript, so "a^b c^" has none, but an escaped space is
// allowed and gives [1,5]. In "~~~x~~~" the opening mark is [11,13] and the closing one [15,17],
// which leaves the first tilde of each run as text. Delimiters followed by a space do not open.
TEST(Extensions, InlineMarks) {
    expectExtensionTrees(markdownLanguage(), {
        {"a^2^ a^^b a^b c^",
         "Document[0,16](Paragraph[0,16](Superscript[1,4](SuperscriptMark[1,2],SuperscriptMark[3,4])))"},
        {"a^\\ ^", "Document[0,5](Paragraph[0,5](Superscript[1,5](SuperscriptMark[1,2],Escape[2,4],"
                   "SuperscriptMark[4,5])))"},
        // double tildes are strikethrough, never subscript; three do not open at the first
        {"~1~ ~~w~~ ~~~x~~~",
         "Document[0,17](Paragraph[0,17](Subscript[0,3](SubscriptMark[0,1],SubscriptMark[2,3]),Strikethrough[4,9]("
         "StrikethroughMark[4,6],StrikethroughMark[7,9]),Strikethrough[11,17](StrikethroughMark[11,13],"
         "StrikethroughMark[15,17])))"},
        {"a ~~ b~~", "Document[0,8](Paragraph[0,8])"},
        {":smile_1: : x:", "Document[0,14](Paragraph[0,14](Emoji[0,9]))"},
    });
}

TEST(Extensions, BareLinks) {
    expectExtensionTrees(markdownLanguage(), {
        {"see www.a.example.", "Document[0,18](Paragraph[0,18](URL[4,17]))"},
        {"(https://a.example/x) https://a.example/b_(c)", "Document[0,45](Paragraph[0,45](URL[1,20],URL[22,45]))"},
        {"http://a.example/&amp;", "Document[0,22](Paragraph[0,22](URL[0,17],Entity[17,22]))"},
        {"xhttp://a.example www.a_b.example www.a.b_c", "Document[0,43](Paragraph[0,43])"},
        {"www.a_b.c.example", "Document[0,17](Paragraph[0,17](URL[0,17]))"},
        {"me@a.example. me@a.example_ xmpp:me@a.example/res",
         "Document[0,49](Paragraph[0,49](URL[0,12],URL[28,49]))"},
        {"[www.a.example/x] y](z)", "Document[0,23](Paragraph[0,23](Link[0,17](LinkMark[0,1],URL[1,16],LinkMark[16,17])))"},
        // balanced brackets stay inside; the cut is at the first unbalanced one
        {"[www.a.b/[x]y.](u)", "Document[0,18](Paragraph[0,18](Link[0,18](LinkMark[0,1],URL[1,14],LinkMark[14,15],"
                               "LinkMark[15,16],URL[16,17],LinkMark[17,18])))"},
        {"[www.a.b/[x y](u)", "Document[0,17](Paragraph[0,17](URL[1,9],Link[9,17](LinkMark[9,10],LinkMark[13,14],"
                              "LinkMark[14,15],URL[15,16],LinkMark[16,17])))"},
    });
}

TEST(Extensions, LongTrailingRunsStayLinear) {
    // Each trailing character is weighed once, not against the whole address again.
    const QString parens = QStringLiteral("https://a.example/") + QString(100000, u')');
    // The address proper is 18 characters long, so the whole run of 100000 brackets is cut off and
    // left as paragraph text.
    EXPECT_EQ(mdtest::spans(markdownLanguage()->parse(parens)).toStdString(),
              "Document[0,100018](Paragraph[0,100018](URL[0,18]))");
    // a lone surrogate elsewhere in the paragraph changes nothing
    EXPECT_EQ(mdtest::spans(markdownLanguage()->parse(QChar(0xD800) + QStringLiteral(" www.a.example"))).toStdString(),
              "Document[0,15](Paragraph[0,15](URL[2,15]))");
    const QString entities = QStringLiteral("https://a.example/") + QStringLiteral("&a;").repeated(30000);
    // 18 characters plus 30000 times 3 make 90018. The first 55 characters of the string are
    // enough to show where the address ends and the entities begin.
    EXPECT_EQ(mdtest::spans(markdownLanguage()->parse(entities)).toStdString().substr(0, 55),
              "Document[0,90018](Paragraph[0,90018](URL[0,18],Entity[1");
}

// Pasted junk through the note's language parses and covers the text.
TEST(Extensions, HostileRunsParse) {
    const QString runs[] = {QString(100000, u'~'), QString(100000, u'^'), QString(100000, u':'),
                            QStringLiteral("|\n").repeated(50000), QStringLiteral("| - ").repeated(25000),
                            QStringLiteral("www.") + QStringLiteral("a.").repeated(50000),
                            QStringLiteral("a@").repeated(50000), QStringLiteral("[www.a.b/").repeated(20000),
                            QStringLiteral("||").repeated(50000), QStringLiteral("[www.a.b/)").repeated(20000),
                            QStringLiteral("]www.a.b[x]").repeated(20000),
                            QStringLiteral("[www.a.b/[x]") + QString(100000, u'x') + QStringLiteral(" ]"),
                            QStringLiteral("\xD800 a@").repeated(30000)};
    // The "||" format makes runs of pipes meet the spoiler marks as well as the table code.
    const ParserRef parser = brenikMarkdown({{QStringLiteral("Spoiler"), QStringLiteral("||")}});
    for (const QString &text : runs) {
        const TreeRef tree = parser->parse(text);
        // No particular tree is expected here, just that its length equals the text's, counted in
        // 16-bit units, lone surrogates included.
        EXPECT_EQ(tree->length(), text.size()) << text.left(20).toStdString();
    }
}

TEST(Language, FormatsAndParserOrder) {
    // Formats land between Emphasis and Strikethrough in reverse of the order given: Spoiler, Mark
    // becomes Mark, Spoiler.
    ParserRef spoiler = brenikMarkdown({{QStringLiteral("Spoiler"), QStringLiteral("||")},
                                        {QStringLiteral("Mark"), QStringLiteral("==")}});
    EXPECT_EQ(spoiler->inlineParserNames.join(u' ').toStdString(),
              "Escape Entity InlineCode HTMLTag Emphasis Mark Spoiler Strikethrough HardBreak Link Image Autolink "
              "Subscript Superscript Emoji LinkEnd");
    EXPECT_EQ(markdownLanguage()->inlineParserNames.join(u' ').toStdString(),
              "Escape Entity InlineCode HTMLTag Emphasis Strikethrough HardBreak Link Image Autolink Subscript "
              "Superscript Emoji LinkEnd");
    EXPECT_EQ(markdownLanguage()->blockStarterNames.join(u' ').toStdString(),
              "LinkReference IndentedCode FencedCode Blockquote HorizontalRule BulletList OrderedList ATXHeading "
              "HTMLBlock Table SetextHeading TaskList");
    // The mark nodes are named after the format plus "Mark", hence MarkMark. A run of three pipes
    // makes no spoiler at all, unlike three tildes, which still give a strikethrough from the
    // second one.
    expectExtensionTrees(spoiler, {
        {"a ||b|| c", "Document[0,9](Paragraph[0,9](Spoiler[2,7](SpoilerMark[2,4],SpoilerMark[5,7])))"},
        {"a |||b||| c", "Document[0,11](Paragraph[0,11])"},
        // after a letter and before a space it closes but does not open
        {"a|| b ||c|| d", "Document[0,13](Paragraph[0,13](Spoiler[6,11](SpoilerMark[6,8],SpoilerMark[9,11])))"},
        {"==x== ~~y~~", "Document[0,11](Paragraph[0,11](Mark[0,5](MarkMark[0,2],MarkMark[3,5]),Strikethrough[6,11]("
                        "StrikethroughMark[6,8],StrikethroughMark[9,11])))"},
        // no setext headings in notes
        {"a\n===", "Document[0,5](Paragraph[0,5])"},
    });
    // The same text is still a heading here, so leaving out setext headings affects the notes
    // parser and not this one.
    expectExtensionTrees(markdownLanguage(), {{"a\n===", "Document[0,5](SetextHeading1[0,5](HeaderMark[2,5]))"}});
    // This format shares its character with Superscript: the double caret goes to Up and the
    // single one still makes a superscript.
    ParserRef carets = brenikMarkdown({{QStringLiteral("Up"), QStringLiteral("^^")}});
    expectExtensionTrees(carets, {{"^^a^^ b^2^", "Document[0,10](Paragraph[0,10](Up[0,5](UpMark[0,2],UpMark[3,5]),"
                                                 "Superscript[7,10](SuperscriptMark[7,8],SuperscriptMark[9,10])))"}});
}

// The unit is the shortest piece that gives the whole delimiter when repeated: "abab" is "ab"
// twice. "abcab" ends in a partial repeat, so it is its own unit.
TEST(Language, DelimiterUnit) {
    const std::pair<const char *, const char *> cases[] = {{"||", "|"}, {"==", "="}, {"*", "*"}, {"abab", "ab"},
                                                           {"abc", "abc"}, {"aaa", "a"}, {"abcab", "abcab"}};
    for (auto [markup, unit] : cases) EXPECT_EQ(delimiterUnit(QString::fromLatin1(markup)), unit) << markup;
}

} // namespace
} // namespace stelvane::notes::syntax
