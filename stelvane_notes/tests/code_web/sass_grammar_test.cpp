#include "stelvane_notes/src/editor/code/grammars/sass.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;

TEST(SassGrammar, BothSyntaxesShareTheTables) {
    EXPECT_TRUE(g::scssParser().sharesTables(g::sassParser()));
    EXPECT_EQ(g::scssParser().dialect().flags, std::vector<bool>{false});
    EXPECT_EQ(g::sassParser().dialect().flags, std::vector<bool>{true});
    EXPECT_EQ(g::sassParser().topTerm(), 10);
    // 83 node ids have rules
    EXPECT_EQ(g::sassSpec().styles.size(), 83u);
}

TEST(SassGrammar, ScssParses) {
    struct Case {
        const char *what;
        const char *text;
        ParsedNode node;
    };
    const Case cases[] = {
        {"a variable", "$x: 1px;\na { width: $x }", {19, 0, 2}},
        {"a nesting selector", "a { &:hover { b: c } }", {15, 4, 5}},
        {"an interpolation", "a { #{$p}-top: 1px }", {5, 4, 6}},
        {"its end and the word after it", "a { #{$p}-top: 1px }", {1, 8, 13}},
        {"@mixin", "@mixin m($a: 1) { b: $a }", {100, 0, 6}},
        {"@function is a mixin keyword", "@function f() { @return 1; }", {100, 0, 9}},
        {"@return", "@function f() { @return 1; }", {143, 16, 23}},
        {"@include", "a { @include m(1); }", {97, 4, 12}},
        {"@if", "@if $a == 1 { b: c } @else { b: d }", {129, 0, 3}},
        {"@each ... in", "@each $i in $list { .x { y: $i } }", {139, 9, 11}},
        {"a line comment", "// c\na { b: c }", {6, 0, 4}},
        {"a custom property", "a { --gap: 1px }", {4, 4, 9}},
        {"not where a query word may stand", "@media not print { a { b: c } }", {92, 7, 10}},
        {"not in a value", "@if not $a { b: c }", {31, 4, 7}},
        {"selector()", "@supports selector(a > b) { c { d: e } }", {95, 10, 18}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::scssParser(), QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.has(c.node.term, c.node.from, c.node.to)) << parsed.tree(true);
    }
}

TEST(SassGrammar, IndentationMakesBlocks) {
    const QString text = QStringLiteral(".a\n  color: red\n  .b\n    width: 1px\n.c\n  x: y\n");
    const WebParse indented = parseWith(g::sassParser(), text);
    EXPECT_EQ(
        indented.tree(true),
        "RuleSet[0,36](ClassSelector[0,2](.[0,1],ClassName[1,2]),Block[2,36](Declaration[5,15](PropertyName[5,10],"
        ":[10,11],ValueName[12,15]),RuleSet[18,36](ClassSelector[18,20](.[18,19],ClassName[19,20]),Block[20,36]("
        "Declaration[25,35](PropertyName[25,30],:[30,31],NumberLiteral[32,35](Unit[33,35])))))),RuleSet[36,46]("
        "ClassSelector[36,38](.[36,37],ClassName[37,38]),Block[38,46](Declaration[41,45](PropertyName[41,42],:[42,43],"
        "ValueName[44,45])))");
    // the same text is no SCSS
    EXPECT_GT(parseWith(g::scssParser(), text).errors(), 0);

    struct Case {
        const char *what;
        const char *text;
        ParsedNode node;
    };
    const Case cases[] = {
        {"a comment over a deeper line", "// a\n  b\n.c\n  x: y", {6, 0, 8}},
        {"a blank line inside a block", ".a\n  b: c\n\n  d: e\n", {71, 13, 17}},
        {"= defines a mixin", "=m\n  a: b\n.x\n  +m", {8, 0, 1}},
        {"+ includes it", "=m\n  a: b\n.x\n  +m", {9, 15, 16}},
        {"the end closes two levels", ".a\n  .b\n    c: d", {69, 2, 16}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::sassParser(), QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.has(c.node.term, c.node.from, c.node.to)) << parsed.tree(true);
    }
}

TEST(SassGrammar, EditsReparseAsAFreshParse) {
    // the indentation levels take part in node reuse
    expectEditsReparseAsFresh(g::sassParser(),
                              QStringLiteral(".a\n  b: 1px\n  .c\n    // d\n      e\n    f: g\n\n").repeated(100),
                              QStringLiteral(" \n.:/"));
    expectEditsReparseAsFresh(g::scssParser(), QStringLiteral(".a-#{$i} { b: 1px; &:c { d: e } }\n").repeated(100),
                              QStringLiteral("{}#$ \n"));
}

TEST(SassGrammar, BrokenTextsParseToTheEnd) {
    expectBrokenTextsParse(g::scssParser(), QStringLiteral("@use 'a' as b;\n$m: (k: 1, l: 2) !default;\n"
                                                           "@mixin m($x...) { .p-#{$x} { w: calc(1px + #{$x}) } }\n"
                                                           "a { @include m(1); &__e:not(.f) { g: h } }\n"));
    expectBrokenTextsParse(g::sassParser(),
                           QStringLiteral("=m($a)\n  b: $a\n.x\n  +m(1)\n  // c\n    d\n  .y\n    e: f\n"
                                          "@if $a\n  g: h\n"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
