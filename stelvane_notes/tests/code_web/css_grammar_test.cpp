/*
 * Checks what the two CSS parsers make of literal texts. The parse tests pass a text to parseWith
 * and ask the WebParse it returns for its error count and for a node of a given name over an exact
 * range of character offsets. Two tables of cases are run by the same kind of loop, so another
 * form of CSS needs only another row. Highlighting is read from a parse through classesText, while
 * edits and damaged texts go to shared helpers that get a parser and a sample text.
 */
#include "stelvane_notes/src/editor/code/grammars/css.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;

// The parsers differ in the rule they start from: a whole style sheet, or the bare declarations of
// a style attribute. The sharesTables check pins that both run on one grammar, so a change to the
// grammar reaches both.
TEST(CssGrammar, StyleSheetsAndStyleAttributes) {
    EXPECT_EQ(g::cssParser().nameOf(g::cssParser().topTerm()), "StyleSheet");
    EXPECT_EQ(g::cssStylesParser().nameOf(g::cssStylesParser().topTerm()), "Styles");
    EXPECT_TRUE(g::cssParser().sharesTables(g::cssStylesParser()));
    // the count of styled node ids belongs to other tables; the rules are checked by name below

    const WebParse styles = parseWith(g::cssStylesParser(), QStringLiteral("color: red; width: 10px"));
    // Ranges are half-open and leave out the separator: color: red fills 0 to 10 and the semicolon
    // stands at 10. The second value starts at 19, so its number is 19 to 21 and its unit px is 21
    // to 23.
    EXPECT_EQ(styles.errors(), 0);
    EXPECT_TRUE(styles.hasNamed("Declaration", 0, 10));
    EXPECT_TRUE(styles.hasNamed("Unit", 21, 23));
    // a declaration list alone is no style sheet
    EXPECT_GT(parseWith(g::cssParser(), QStringLiteral("color: red; width: 10px")).errors(), 0);
}

TEST(CssGrammar, TokenizersInRealParses) {
    // One row names a single node that must exist, not the whole tree. The offsets count
    // characters of the text after C++ has resolved its escapes, so a doubled backslash in a
    // literal counts as one.
    struct Case {
        const char *what;
        const char *text;
        const char *node;
        int from;
        int to;
    };
    // These rows turn on what stands next to a token. The word to is a keyword between the two
    // parentheses of @scope but a plain value name after a colon, and the percent sign in 50% is a
    // Unit of its own, at 13 to 14, apart from its number.
    const Case cases[] = {
        {"a descendant selector", "div p { color: red }", "DescendantSelector", 0, 5},
        {"a custom property", ":root { --main-color: #fff; }", "VariableName", 8, 20},
        {"a call", "a { color: rgb(0 0 0) }", "Callee", 11, 14},
        {"url is a call tag", "a { b: url(x.png) }", "CallTag", 7, 10},
        {"its content is a string", "a { b: url(x.png) }", "ParenthesizedContent", 11, 16},
        {"nth-child is a pseudo-class call", "li:nth-child(2) {}", "PseudoClassName", 3, 12},
        {"@media", "@media screen and (min-width: 10px) {}", "media", 0, 6},
        {"and in a query", "@media screen and (min-width: 10px) {}", "LogicOp", 14, 17},
        {"a unit in a query", "@media screen and (min-width: 10px) {}", "Unit", 32, 34},
        {"a unit after a number", "a { width: 50% }", "Unit", 13, 14},
        {"an escaped class name", ".a\\:b { }", "ClassName", 1, 5},
        {"@keyframes", "@keyframes spin { from { a: b } to { a: c } }", "keyframes", 0, 10},
        {"selector() in @supports", "@supports selector(a > b) {}", "selector", 10, 18},
        {"not in @supports", "@supports not (display: grid) {}", "UnaryQueryOp", 10, 13},
        {"to in @scope is a keyword", "@scope (.a) to (.b) { c { d: e } }", "to", 12, 14},
        {"to may stay a value name", "a { b: to }", "ValueName", 7, 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::cssParser(), QString::fromUtf8(c.text));
        // An ASSERT leaves the whole test, so the rows after a text without a parse are not run.
        // The EXPECT checks below it let the loop go on to the next row.
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        // Both checks are needed: a text can parse cleanly into the wrong nodes, or hold the right
        // node beside an error. The printed tree shows the ranges the parser really gave.
        EXPECT_TRUE(parsed.hasNamed(c.node, c.from, c.to)) << parsed.tree(true);
    }
}

// Style sheets as people write them parse without errors, with the node
// that each form makes.
TEST(CssGrammar, RealStyleSheets) {
    // As in the table above, a row pins one node and its range, chosen where a wrong reading would
    // move the range or change the name.
    struct Case {
        const char *what;
        const char *text;
        const char *node;
        int from;
        int to;
    };
    // The ranges show where a form begins and ends. In rgb(0 0 0 / 50%) the BinaryExpression runs
    // from 19 to 26, so the slash joins only the last 0 with 50%. In the negated support query the
    // UnaryQuery starts at the word not, at 31, and leaves out the parentheses around it.
    const Case cases[] = {
        {"a nested rule that starts with a tag and a pseudo-class",
         "a { color: red; &:hover { color: blue } b:focus { x: y } }", "PseudoClassSelector", 40, 47},
        {"rules inside @media", "@media screen { body { color: red } }", "RuleSet", 16, 35},
        {"a font face", "@font-face { font-family: X; src: url(a.woff2) format(\"woff2\"); }", "ParenthesizedContent",
         38, 45},
        {"a container query", "@container card (min-width: 400px) { .x { y: z } }", "FeatureQuery", 16, 34},
        {"percent keyframes", "@keyframes k { 0% { a: b } 100% { a: c } }", "KeyframeSelector", 27, 31},
        {"a slash in a color", "a { color: rgb(0 0 0 / 50%); grid: [a-start] 1fr [a-end]; }", "BinaryExpression", 19,
         26},
        {"a namespace", "@namespace svg url(http://www.w3.org/2000/svg);", "NamespaceName", 11, 14},
        {"namespaced tags", "svg|a, *|* { }", "NamespacedTagSelector", 7, 10},
        {"a negated support query", "@supports (display: grid) and (not (display: inline-grid)) { }", "UnaryQuery", 31,
         57},
        {"an if() value", "a { b: if(style(--x: 1): red; else: blue); }", "StyleFeature", 16, 22},
        {"a range query", "@media (400px <= width <= 700px) { }", "ComparisonQuery", 7, 32},
        {"a relative selector", "li:nth-child(2n + 1):not(.a, .b) > a:has(> img) { }", "ParenthesizedSelector", 40, 47},
        {"an import with its conditions", "@import url(\"a.css\") layer(base) supports(display: grid) screen;", "Layer",
         21, 32},
        {"a braced custom property", "a { --x: { a: b }; }", "BracedValue", 9, 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::cssParser(), QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.hasNamed(c.node, c.from, c.to)) << parsed.tree(true);
    }
}

TEST(CssGrammar, HighlightRules) {
    // The expected offsets below are counted by hand in this text, so inserting a character here
    // shifts every row after it.
    const QString text = QStringLiteral("a.b { color: red; --x: 1px !important } /* c */");
    const WebParse parsed = parseWith(g::cssParser(), text);
    struct Expect {
        int from;
        int to;
        const char *classes;
    };
    const Expect expects[] = {
        {0, 1, "codeType"},        // a
        {2, 3, "codeType"},        // b, a class name
        {4, 5, "codePunctuation"}, // {
        {6, 11, "codeProperty"},   // color
        {13, 16, "taskMarker"},    // red, a value name
        {18, 21, ""},              // --x
        {23, 24, "codeLiteral"},   // 1
        {24, 26, "codeKeyword"},   // px
        {27, 37, "codeKeyword"},   // !important
        {40, 47, "codeComment"},
    };
    // The message prints the slice of text that the offsets select, which tells a miscounted row
    // from a wrong highlight rule.
    for (const auto &e : expects)
        EXPECT_EQ(classesText(parsed, e.from, e.to), e.classes) << text.mid(e.from, e.to - e.from).toStdString();
}

TEST(CssGrammar, EditsReparseAsAFreshParse) {
    // The line is 49 characters long, so 80 copies make a text of 3920. It mixes selectors, a
    // custom property and a call, and the last argument lists characters that carry structure in
    // CSS, such as braces, the colon and the semicolon.
    expectEditsReparseAsFresh(g::cssParser(),
                              QStringLiteral("div p > a:hover { --x: 10px; color: rgb(0 0 0) }\n").repeated(80),
                              QStringLiteral("{}:; -(p\n"));
}

TEST(CssGrammar, BrokenTextsParseToTheEnd) {
    // The sample packs nested blocks, strings, an attribute selector with its i flag, a hex escape
    // and calc() into a few lines, so that damage at different places meets different rules.
    expectBrokenTextsParse(g::cssParser(),
                           QStringLiteral("@import url(\"a.css\") screen;\n"
                                          "@media (min-width: 10px) and (max-width: 2em) {\n"
                                          "  ul > li:not(.x) + a[href^='http' i]::before { content: \"\\201C\"; }\n"
                                          "}\n"
                                          ":root{--c:calc(1px + 2%)}\n"));
    // The style attribute parser gets a bare declaration list, because that is what its top rule
    // reads; braces and selectors do not belong there.
    expectBrokenTextsParse(g::cssStylesParser(), QStringLiteral("color: red; margin: 0 auto !important"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
