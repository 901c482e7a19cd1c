#include "stelvane_notes/src/editor/code/grammars/css.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;

TEST(CssGrammar, StyleSheetsAndStyleAttributes) {
    EXPECT_EQ(g::cssParser().topTerm(), 6);
    EXPECT_EQ(g::cssStylesParser().topTerm(), 129);
    EXPECT_TRUE(g::cssParser().sharesTables(g::cssStylesParser()));
    // 63 node ids have rules
    EXPECT_EQ(g::cssSpec().styles.size(), 63u);

    const WebParse styles = parseWith(g::cssStylesParser(), QStringLiteral("color: red; width: 10px"));
    EXPECT_EQ(styles.errors(), 0);
    EXPECT_TRUE(styles.has(98, 0, 10)); // Declaration
    EXPECT_TRUE(styles.has(1, 21, 23)); // Unit
    // a declaration list alone is no style sheet
    EXPECT_GT(parseWith(g::cssParser(), QStringLiteral("color: red; width: 10px")).errors(), 0);
}

TEST(CssGrammar, TokenizersInRealParses) {
    struct Case {
        const char *what;
        const char *text;
        ParsedNode node;
    };
    const Case cases[] = {
        {"a descendant selector", "div p { color: red }", {94, 0, 5}},
        {"a custom property", ":root { --main-color: #fff; }", {2, 8, 20}},
        {"a call", "a { color: rgb(0 0 0) }", {43, 11, 14}},
        {"url is a call tag", "a { b: url(x.png) }", {79, 7, 10}},
        {"its content is a string", "a { b: url(x.png) }", {80, 11, 16}},
        {"nth-child is a pseudo-class call", "li:nth-child(2) {}", {22, 3, 12}},
        {"@media", "@media screen and (min-width: 10px) {}", {108, 0, 6}},
        {"and in a query", "@media screen and (min-width: 10px) {}", {52, 14, 17}},
        {"a unit in a query", "@media screen and (min-width: 10px) {}", {1, 32, 34}},
        {"a unit after a number", "a { width: 50% }", {1, 13, 14}},
        {"an escaped class name", ".a\\:b { }", {17, 1, 5}},
        {"@keyframes", "@keyframes spin { from { a: b } to { a: c } }", {115, 0, 10}},
        {"selector() in @supports", "@supports selector(a > b) {}", {59, 10, 18}},
        {"not in @supports", "@supports not (display: grid) {}", {56, 10, 13}},
        {"to in @scope is a keyword", "@scope (.a) to (.b) { c { d: e } }", {124, 12, 14}},
        {"to may stay a value name", "a { b: to }", {26, 7, 9}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::cssParser(), QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.has(c.node.term, c.node.from, c.node.to)) << parsed.tree(true);
    }
}

TEST(CssGrammar, HighlightRules) {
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
    for (const auto &e : expects)
        EXPECT_EQ(classesText(parsed, e.from, e.to), e.classes)
            << text.mid(e.from, e.to - e.from).toStdString();
}

TEST(CssGrammar, EditsReparseAsAFreshParse) {
    expectEditsReparseAsFresh(g::cssParser(),
                              QStringLiteral("div p > a:hover { --x: 10px; color: rgb(0 0 0) }\n").repeated(80),
                              QStringLiteral("{}:; -(p\n"));
}

TEST(CssGrammar, BrokenTextsParseToTheEnd) {
    expectBrokenTextsParse(g::cssParser(),
                           QStringLiteral("@import url(\"a.css\") screen;\n"
                                          "@media (min-width: 10px) and (max-width: 2em) {\n"
                                          "  ul > li:not(.x) + a[href^='http' i]::before { content: \"\\201C\"; }\n"
                                          "}\n"
                                          ":root{--c:calc(1px + 2%)}\n"));
    expectBrokenTextsParse(g::cssStylesParser(), QStringLiteral("color: red; margin: 0 auto !important"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
