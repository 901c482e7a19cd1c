#include "stelvane_notes/src/editor/code/grammars/less.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;

struct LessCase {
    const char *what;
    const char *text;
    ParsedNode node;
};

void expectLessParses(const std::vector<LessCase> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::lessParser(), QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.has(c.node.term, c.node.from, c.node.to)) << parsed.tree(true);
    }
}

TEST(LessGrammar, TokenizersInRealParses) {
    EXPECT_EQ(g::lessParser().topTerm(), 5);
    // 54 node ids have rules
    EXPECT_EQ(g::lessSpec().styles.size(), 54u);
    expectLessParses({
        {"( after a function name", "a { b: rgba(1, 2); }", {2, 11, 12}},
        {"( after a pseudo-class name", "a:nth-child(2) { b: c }", {2, 11, 12}},
        {"a descendant selector", "a b { c: d; }", {53, 0, 3}},
        {"a unit", "a { width: 10px; }", {1, 13, 15}},
        {"a line comment", "// c\na { b: c; }", {4, 0, 4}},
    });
}

// What the record's words make of at-rules, guards and keyframes.
TEST(LessGrammar, AtRulesAndGuards) {
    expectLessParses({
        {"@import", "@import 'a';", {63, 0, 7}},
        {"@plugin reads as import", "@plugin 'p';", {63, 0, 7}},
        {"@media", "@media screen and (min-width: 1px) { a { b: c } }", {76, 0, 6}},
        {"a guard", ".m() when (@a > 0) { b: c }", {58, 5, 9}},
        {"a mixin definition", ".m(@a) { color: @a }", {6, 0, 20}},
        {"from in keyframes", "@keyframes k { from { a: b } to { a: c } }", {86, 15, 19}},
        {"a variable's declaration", "@c: #fff;", {92, 0, 8}},
        {"a last declaration without ;", "a { b: c; d: e }", {92, 10, 14}},
        {"a property name", "a { b: c }", {91, 4, 5}},
    });
}

// Less and CSS forms that have no node of their own but must not read as errors.
TEST(LessGrammar, FormsWithoutNodesOfTheirOwn) {
    expectLessParses({
        {"a url", "@namespace svg url(ab);", {44, 19, 21}},
        {"a merged spaced value", "a { b+_: c }", {92, 4, 10}},
        {"a variable as media query", "@media @phone { a { b: c } }", {23, 7, 13}},
        {"a guard comparing with =<", ".m() when (@a =< 2) { b: c }", {34, 14, 16}},
        {"import options", "@import (reference) \"x\";", {62, 0, 24}},
        {"mixin parameters separated by ;", ".m(@a; @b: 2) { c: @a }", {6, 0, 23}},
        {"mixin arguments separated by ;", ".a { .m(1; 2); }", {97, 5, 13}},
        {"extend", ".x:extend(.y all) { a: b }", {13, 0, 17}},
        {"a suffixed parent selector", ".a { &-suffix { b: c } }", {10, 5, 13}},
        {"an interpolated property", ".a { @{p}: v; }", {92, 5, 12}},
    });
}

TEST(LessGrammar, HighlightRules) {
    const QString text = QStringLiteral(".a:hover > b { color: red; /* c */ }");
    const WebParse parsed = parseWith(g::lessParser(), text);
    struct Expect {
        int from;
        int to;
        const char *classes;
    };
    const Expect expects[] = {
        {1, 2, "codeType"},         // a, a class name
        {2, 3, "codePunctuation"},  // :
        {3, 8, "codeType"},         // hover
        {9, 10, "codePunctuation"}, // >
        {15, 20, "codeProperty"},   // color
        {22, 25, "taskMarker"},     // red
        {27, 34, "codeComment"},
    };
    for (const auto &e : expects)
        EXPECT_EQ(classesText(parsed, e.from, e.to), e.classes)
            << text.mid(e.from, e.to - e.from).toStdString();
}

TEST(LessGrammar, BrokenTextsAndEdits) {
    const QString text =
        QStringLiteral("@c: #fff;\n.m(@a; @b: 2) when (iscolor(@a)) { color: @a; .n; }\n"
                       ".x:extend(.y all) { @media (min-width: 10px) { .m(red); } &-z { w: ~\"q\"; } }\n");
    expectBrokenTextsParse(g::lessParser(), text);
    expectEditsReparseAsFresh(g::lessParser(), text.repeated(40), QStringLiteral("(){};@ \n"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
