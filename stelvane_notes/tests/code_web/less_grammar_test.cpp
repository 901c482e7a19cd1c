/*
 * Parses small Less sheets with the real parser and checks the resulting trees, highlight classes
 * and behaviour on damaged text. Most tests are tables passed to expectLessParses, which wants a
 * parse without errors that holds a named node at an exact range. The highlight test looks up
 * style classes by range instead, and the last test hands a dense sheet to the shared helpers for
 * broken input and edits.
 */
#include "stelvane_notes/src/editor/code/grammars/less.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;

// A sheet and one node its tree must contain. The range is half-open, so any edit to a text before
// the node means recounting both offsets.
struct LessCase {
    const char *what;
    const char *text;
    const char *node;
    int from;
    int to;
};

// Checks every case for zero errors and for the expected node; the whole tree is printed on
// failure. Other nodes in the tree go unchecked, so a row proves only its own node and that the
// sheet as a whole has no error.
void expectLessParses(const std::vector<LessCase> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::lessParser(), QString::fromUtf8(c.text));
        // A fatal check, as the lines below read the tree. It leaves this helper and skips the
        // remaining cases, but the calling test carries on.
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.hasNamed(c.node, c.from, c.to)) << parsed.tree(true);
    }
}

TEST(LessGrammar, TokenizersInRealParses) {
    // Pins the name of the top rule, which the node checks below would not notice.
    EXPECT_EQ(g::lessParser().nameOf(g::lessParser().topTerm()), "StyleSheet");
    // the count of styled node ids belongs to other tables; the rules are checked by name below
    expectLessParses({
        {"( after a function name", "a { b: rgba(1, 2); }", "(", 11, 12},
        {"( after a pseudo-class name", "a:nth-child(2) { b: c }", "(", 11, 12},
        {"a descendant selector", "a b { c: d; }", "DescendantSelector", 0, 3},
        {"a unit", "a { width: 10px; }", "Unit", 13, 15},
        {"a line comment", "// c\na { b: c; }", "LineComment", 0, 4},
    });
}

// What the record's words make of at-rules, guards and keyframes.
TEST(LessGrammar, AtRulesAndGuards) {
    // Keyword nodes include the @ sign though their names don't: "import" covers 0 to 7 in
    // "@import 'a';". A declaration stops before its semicolon, so "@c: #fff;" gives 0 to 8, and
    // the last one in a block needs none.
    expectLessParses({
        {"@import", "@import 'a';", "import", 0, 7},
        {"@plugin reads as import", "@plugin 'p';", "import", 0, 7},
        {"@media", "@media screen and (min-width: 1px) { a { b: c } }", "media", 0, 6},
        {"a guard", ".m() when (@a > 0) { b: c }", "when", 5, 9},
        {"a mixin definition", ".m(@a) { color: @a }", "RuleSet", 0, 20},
        {"from in keyframes", "@keyframes k { from { a: b } to { a: c } }", "from", 15, 19},
        {"a variable's declaration", "@c: #fff;", "Declaration", 0, 8},
        {"a last declaration without ;", "a { b: c; d: e }", "Declaration", 10, 14},
        {"a property name", "a { b: c }", "PropertyName", 4, 5},
    });
}

// Less and CSS forms that have no node of their own but must not read as errors.
TEST(LessGrammar, FormsWithoutNodesOfTheirOwn) {
    // Whether a closing semicolon belongs to a node depends on the node: ImportStatement runs to
    // 24 and takes it in, while the Inclusion in ".a { .m(1; 2); }" ends at 13, just before it.
    expectLessParses({
        {"a url", "@namespace svg url(ab);", "ParenthesizedContent", 19, 21},
        {"a merged spaced value", "a { b+_: c }", "Declaration", 4, 10},
        {"a variable as media query", "@media @phone { a { b: c } }", "AtKeyword", 7, 13},
        {"a guard comparing with =<", ".m() when (@a =< 2) { b: c }", "BinOp", 14, 16},
        {"import options", "@import (reference) \"x\";", "ImportStatement", 0, 24},
        {"mixin parameters separated by ;", ".m(@a; @b: 2) { c: @a }", "RuleSet", 0, 23},
        {"mixin arguments separated by ;", ".a { .m(1; 2); }", "Inclusion", 5, 13},
        {"extend", ".x:extend(.y all) { a: b }", "PseudoClassSelector", 0, 17},
        {"a suffixed parent selector", ".a { &-suffix { b: c } }", "NestingSelector", 5, 13},
        {"an interpolated property", ".a { @{p}: v; }", "Declaration", 5, 12},
    });
}

// Less as people write it: variables, mixins and their calls, maps,
// detached rule sets and operations, each with the node it makes.
TEST(LessGrammar, RealLessSheets) {
    // Where a text holds two similar forms, the range picks one. In the namespaced mixin row, 41
    // to 48 is the compact "#ns.m()"; the spaced "#ns > .m()" before it is covered only by the
    // error count. The row with "b:focus" guards an ambiguity: up to the brace it could also be a
    // property and its value.
    expectLessParses({
        {"an escaped media query in a variable",
         "@min768: ~\"(min-width: 768px)\";\n.el { @media @min768 { font-size: 1.2rem; } }", "Escape", 9, 30},
        {"a mixin with a default and its call",
         ".bordered(@width: 2px) { border: @width solid black; }\n#header { .bordered(4px); }", "Inclusion", 65,
         79},
        {"a plugin function", "@plugin \"my-plugin\";\n.a { width: pi(); }", "CallExpression", 33, 37},
        {"a map and its lookup", "@config: { option1: true; }\n.b { c: @config[option1]; }", "SubscriptExpression",
         36, 52},
        {"an important mixin call", ".c { .mixin() !important; }", "Important", 14, 24},
        {"a namespaced mixin", "#ns { .m() { c: d } }\n.use { #ns > .m(); #ns.m(); }", "Inclusion", 41, 48},
        {"a detached rule set's call", "@r: { color: red };\n.x { @r(); }", "CallExpression", 25, 29},
        {"rest parameters", ".m(@rest...) { box-shadow: @rest; }", "ArgList", 2, 12},
        {"an operation", "@w: 10px; .x { width: (@w * 2); height: ~\"calc(100% - @{w})\"; }", "BinaryExpression", 23,
         29},
        {"if() with a condition", "a { b: if((@mode = dark), black, white); }", "ParenthesizedValue", 10, 24},
        {"a nested rule that starts with a tag and a pseudo-class", "a { &:hover { c: d } b:focus { e: f } }",
         "PseudoClassSelector", 21, 28},
        {"a guard on a plain rule set", ".guard when (iscolor(@c)) and (lightness(@c) > 50%) { color: black }",
         "when", 7, 11},
        {"a guard after a selector list", "a, b when (@x) { c: d }", "when", 5, 9},
    });
}

// Checks that node names reach the right style classes, which a tree comparison can't show.
TEST(LessGrammar, HighlightRules) {
    const QString text = QStringLiteral(".a:hover > b { color: red; /* c */ }");
    const WebParse parsed = parseWith(g::lessParser(), text);
    struct Expect {
        int from;
        int to;
        const char *classes;
    };
    // Ranges leave out blanks. The colon and the > share one class, while the property name and
    // its value get different ones.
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
    // Packs a variable, a guarded mixin with two parameters, extend, a nested media rule and an
    // escape into two lines, so that damage at different places meets different rules.
    const QString text =
        QStringLiteral("@c: #fff;\n.m(@a; @b: 2) when (iscolor(@a)) { color: @a; .n; }\n"
                       ".x:extend(.y all) { @media (min-width: 10px) { .m(red); } &-z { w: ~\"q\"; } }\n");
    expectBrokenTextsParse(g::lessParser(), text);
    // The sheet ends in a line break and closes all its blocks, so 40 copies in a row are still a
    // well-formed text. The last argument lists characters that carry structure in Less.
    expectEditsReparseAsFresh(g::lessParser(), text.repeated(40), QStringLiteral("(){};@ \n"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
