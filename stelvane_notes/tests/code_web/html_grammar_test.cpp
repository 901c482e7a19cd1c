/*
 * Checks the HTML parsers on literal texts, mainly how elements open and close when tags are left
 * out, unmatched or written in the /> form. The strictest test compares whole trees written as
 * strings; the others look for single terms, styled ranges or error nodes. Two parsers run on the
 * same tables and differ in a dialect flag that decides how a close tag without an open element is
 * read, so some texts go through both. Edits and damaged texts are passed on to the shared
 * helpers.
 */
#include "stelvane_notes/src/editor/code/grammars/html.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;

TEST(HtmlGrammar, ParsersAndTheNodesNestingReliesOn) {
    EXPECT_TRUE(g::htmlParser().sharesTables(g::htmlNoMatchParser()));
    // The vector holds one flag per dialect of the grammar, in a fixed order. Here only the first
    // is on, the one that turns off the matching of close tags.
    EXPECT_EQ(g::htmlNoMatchParser().dialect().flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(g::htmlParser().topTerm(), g::html_terms::Document);
    // 26 node ids have rules
    EXPECT_EQ(g::htmlSpec().styles.size(), 26u);
    // This array and the next are parallel: the name at an index must belong to the id at the same
    // index. The loop bound 8 is written out, so a new pair needs a change in all three places.
    const QString names[] = {"Text",          "OpenTag",        "Attribute",
                             "AttributeName", "AttributeValue", "UnquotedAttributeValue",
                             "ScriptText",    "StyleText"};
    const int ids[] = {g::html_nodes::kText,           g::html_nodes::kOpenTag,
                       g::html_nodes::kAttribute,      g::html_nodes::kAttributeName,
                       g::html_nodes::kAttributeValue, g::html_nodes::kUnquotedAttributeValue,
                       g::html_nodes::kScriptText,     g::html_nodes::kStyleText};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(g::htmlParser().nameOf(ids[i]), names[i]);
}

// The expected trees are compared as a whole, so an extra, missing or shifted node fails as well
// as a wrong one. A node is written as its name, its half-open range and its children in
// parentheses, with commas between siblings. The top Document node is not written.
TEST(HtmlGrammar, ElementsCloseAsTheirContextSays) {
    struct Case {
        const char *what;
        // A reference, so a row does not copy a parser. If configure() returns by value, its
        // result in a row is a temporary that lives as long as the array, because the array is
        // initialised directly with braces; rows in a std::vector would leave the reference
        // dangling.
        const lr::LRParser &parser;
        const char *text;
        const char *tree;
    };
    // An element closed by its context has no CloseTag child and ends where the next tag starts.
    // In the first row p covers 0 to 4 and div begins at 4 as its sibling. In the second, li
    // covers 4 to 9 inside ul, whose close tag fills 9 to 14. The text after br is likewise a
    // sibling, not a child. In script, style and textarea a less-than sign opens no tag, so a<b is
    // a single ScriptText from 8 to 11.
    const Case cases[] = {
        {"a div closes an open p", g::htmlParser(), "<p>a<div>b</div>",
         "Element[0,4](OpenTag[0,3](StartTag[0,1],TagName[1,2],EndTag[2,3]),Text[3,4]),Element[4,16](OpenTag[4,9]("
         "StartTag[4,5],TagName[5,8],EndTag[8,9]),Text[9,10],CloseTag[10,16](StartCloseTag[10,12],TagName[12,15],"
         "EndTag[15,16]))"},
        {"</ul> closes an open li", g::htmlParser(), "<ul><li>a</ul>",
         "Element[0,14](OpenTag[0,4](StartTag[0,1],TagName[1,3],EndTag[3,4]),Element[4,9](OpenTag[4,8](StartTag[4,5],"
         "TagName[5,7],EndTag[7,8]),Text[8,9]),CloseTag[9,14](StartCloseTag[9,11],TagName[11,13],EndTag[13,14]))"},
        {"a void element needs no close tag", g::htmlParser(), "<br>a",
         "Element[0,4](SelfClosingTag[0,4](StartTag[0,1],TagName[1,3],EndTag[3,4])),Text[4,5]"},
        {"upper-case names match", g::htmlParser(), "<DIV></div>",
         "Element[0,11](OpenTag[0,5](StartTag[0,1],TagName[1,4],EndTag[4,5]),CloseTag[5,11](StartCloseTag[5,7],"
         "TagName[7,10],EndTag[10,11]))"},
        {"a stray close tag", g::htmlParser(), "</span>",
         "MismatchedCloseTag[0,7](StartCloseTag[0,2],TagName[2,6],EndTag[6,7])"},
        {"/> closes inside svg", g::htmlParser(), "<svg><path/></svg>",
         "Element[0,18](OpenTag[0,5](StartTag[0,1],TagName[1,4],EndTag[4,5]),Element[5,12](SelfClosingTag[5,12]("
         "StartTag[5,6],TagName[6,10],SelfClosingEndTag[10,12])),CloseTag[12,18](StartCloseTag[12,14],TagName[14,17],"
         "EndTag[17,18]))"},
        {"/> closes under selfClosing", g::htmlParser().configure(QStringLiteral("selfClosing")), "<div/>",
         "Element[0,6](SelfClosingTag[0,6](StartTag[0,1],TagName[1,4],SelfClosingEndTag[4,6]))"},
        {"a script", g::htmlParser(), "<script>a<b</script>",
         "Element[0,20](OpenTag[0,8](StartTag[0,1],TagName[1,7],EndTag[7,8]),ScriptText[8,11],CloseTag[11,20]("
         "StartCloseTag[11,13],TagName[13,19],EndTag[19,20]))"},
        {"a style", g::htmlParser(), "<style>a{}</style>",
         "Element[0,18](OpenTag[0,7](StartTag[0,1],TagName[1,6],EndTag[6,7]),StyleText[7,10],CloseTag[10,18]("
         "StartCloseTag[10,12],TagName[12,17],EndTag[17,18]))"},
        {"a textarea", g::htmlParser(), "<textarea><b></textarea>",
         "Element[0,24](OpenTag[0,10](StartTag[0,1],TagName[1,9],EndTag[9,10]),TextareaText[10,13],CloseTag[13,24]("
         "StartCloseTag[13,15],TagName[15,23],EndTag[23,24]))"},
        {"attributes", g::htmlParser(), "<a href=\"x\" b=c>",
         "Element[0,16](OpenTag[0,16](StartTag[0,1],TagName[1,2],Attribute[3,11](AttributeName[3,7],Is[7,8],"
         "AttributeValue[8,11]),Attribute[12,15](AttributeName[12,13],Is[13,14],UnquotedAttributeValue[14,15]),"
         "EndTag[15,16]))"},
        {"a comment and the rest", g::htmlParser(), "<!doctype html><?x?><!-- c -->&amp;&#32;",
         "DoctypeDecl[0,15],ProcessingInst[15,20],Comment[20,30],EntityReference[30,35],CharacterReference[35,40]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(c.parser, QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.tree(true), c.tree);
    }
    // without matching, a stray close tag is an ordinary one
    EXPECT_FALSE(parseWith(g::htmlNoMatchParser(), QStringLiteral("<div></span></div>"))
                     .hasTerm(g::html_terms::MismatchedCloseTag));
    // The same text as above with the other parser. As the two share their tables, the dialect
    // flag alone makes the difference.
    EXPECT_TRUE(
        parseWith(g::htmlParser(), QStringLiteral("<div></span></div>")).hasTerm(g::html_terms::MismatchedCloseTag));
}

TEST(HtmlGrammar, WellFormedDocumentsParseWithoutErrors) {
    // Well formed here includes what HTML lets an author leave out: the close tags of li, p, td,
    // th, dt, dd and option, and quotes around simple attribute values. The script document has a
    // p close tag inside a string, which must not end the script, and the last one has a blank
    // before the end of its close tag.
    const char *documents[] = {
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n  <title>A &amp; B</title>\n"
        "  <link rel=stylesheet href='a.css'>\n</head>\n<body>\n  <h1 id=top>Hello,&nbsp;world&#33;</h1>\n"
        "  <!-- a note -->\n  <p>One <em>two</em> <a href=\"#top\" title='up'>three</a><br>\n"
        "  <img src=\"x.png\" alt=\"\">\n</body>\n</html>\n",
        "<form action=\"/go\" method=post><label for=n>Name</label><input id=n name=n required>"
        "<select><option value=1 selected>One<option value=2>Two</select><button type=submit>Go</button></form>",
        "<table><caption>T</caption><tr><th>A<th>B<tr><td>1<td>2<tr><td>3<td>4</table>",
        "<dl><dt>Term<dd>Definition<dt>Other<dd>More</dl><ul><li>a<li>b</ul><p>Para<p>Next",
        "<svg viewBox=\"0 0 10 10\"><circle cx=\"5\" cy=\"5\" r=\"4\"/><path d=\"M0 0L10 10\"/></svg>",
        "<script>\nif (a < b && c > d) { document.write(\"</p>\"); }\n</script>\n"
        "<style>\np > a { color: red; }\n</style><textarea rows=3><b>not bold</b></textarea>",
        "<?xml-stylesheet href=\"a.xsl\"?><div\n  class=\"a b\"\n  data-x = \"1\"\n  hidden\n>text</div >",
    };
    for (const char *d : documents) {
        const WebParse parsed = parseWith(g::htmlParser(), QString::fromUtf8(d));
        ASSERT_TRUE(parsed.code);
        // Term 0 is the id of error nodes. A mismatched close tag has a term of its own, so it
        // does not count as an error in this check.
        EXPECT_FALSE(parsed.hasTerm(0)) << d << "\n" << parsed.tree(true);
    }
}

TEST(HtmlGrammar, HighlightRules) {
    // The b close tag is there on purpose: it matches no open element, yet its name must still be
    // coloured like that of an ordinary tag.
    const QString text = QStringLiteral("<a href=\"x\">t &amp;</b></a><!-- c -->");
    const WebParse parsed = parseWith(g::htmlParser(), text);
    struct Expect {
        int from;
        int to;
        const char *classes;
    };
    // An attribute's name and its quoted value share one class, so the rows for 3 to 7 and 8 to 11
    // expect the same. The entity has a class of its own, though it stands inside text.
    const Expect expects[] = {
        {0, 1, "codePunctuation"}, // <
        {1, 2, "codeType"},        // a
        {3, 7, "codeProperty"},    // href
        {8, 11, "codeProperty"},   // "x"
        {12, 13, ""},              // t
        {14, 19, "codeString"},    // &amp;
        {21, 22, "codeType"},      // b, a mismatched close tag's name
        {27, 37, "codeComment"},
    };
    for (const auto &e : expects)
        EXPECT_EQ(classesText(parsed, e.from, e.to), e.classes)
            << text.mid(e.from, e.to - e.from).toStdString();
}

TEST(HtmlGrammar, EditsReparseAsAFreshParse) {
    // Omitted close tags matter here: adding or removing one tag can change which elements are
    // open for the text that follows, so a reparse that reuses old nodes must notice a changed
    // context. The last argument holds the characters that make tags and comments.
    expectEditsReparseAsFresh(
        g::htmlParser(),
        QStringLiteral("<ul><li>a<li><p>b<div>c</div></ul><script>x<y</script><!-- d --><br>\n").repeated(60),
        QStringLiteral("<>/ \n-!"));
}

TEST(HtmlGrammar, BrokenTextsParseToTheEnd) {
    // The sample combines the states that damage can upset: raw text in style, script and
    // textarea, implied closing of p, tr and td, a /> both in plain HTML and inside svg, and a
    // comment at the end.
    const QString text =
        QStringLiteral("<!DOCTYPE html>\n<html><head><style>p{}</style><script>if (a < b) x()</script></head>\n"
                       "<body><p class=a>One<p>Two <br/> <svg><circle r=1/></svg>\n"
                       "<table><tr><td>1<td>2</table><textarea>x</textarea><!-- e --></body></html>\n");
    // Both parsers get the text, since a broken tag name often leaves a close tag that matches
    // nothing, which is where they differ.
    expectBrokenTextsParse(g::htmlParser(), text);
    expectBrokenTextsParse(g::htmlNoMatchParser(), text);
}

} // namespace
} // namespace stelvane::notes::code::webtest
