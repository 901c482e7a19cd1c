/*
 * Tests the two Sass syntaxes, the braced SCSS form and the indented form, which share parse
 * tables and differ by a dialect flag. Tables of small sheets are parsed by one parser or the
 * other, and each row needs zero errors plus a named node at an exact range. One indented sheet is
 * compared as a whole tree, because block ends come from line breaks and depth instead of visible
 * braces. The closing tests pass both syntaxes to the helpers for edits and broken input.
 */
#include "stelvane_notes/src/editor/code/grammars/sass.h"
#include "stelvane_notes/tests/code_web/web_broken_input.h"
#include "stelvane_notes/tests/code_web/web_parse_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::webtest {
namespace {

namespace g = grammars;

TEST(SassGrammar, BothSyntaxesShareTheTables) {
    // Because the tables are shared, a change to them affects both syntaxes; run the SCSS and the
    // indented cases together.
    EXPECT_TRUE(g::scssParser().sharesTables(g::sassParser()));
    // The single flag is what separates the parsers: false for SCSS, true for the indented syntax.
    EXPECT_EQ(g::scssParser().dialect().flags, std::vector<bool>{false});
    EXPECT_EQ(g::sassParser().dialect().flags, std::vector<bool>{true});
    EXPECT_EQ(g::sassParser().nameOf(g::sassParser().topTerm()), "StyleSheet");
    EXPECT_EQ(g::scssParser().nameOf(g::scssParser().topTerm()), "StyleSheet");
    // the count of styled node ids belongs to other tables; the rules are checked by name
}

TEST(SassGrammar, ScssParses) {
    struct Case {
        const char *what;
        const char *text;
        const char *node;
        int from;
        int to;
    };
    // Some nodes cover more or less than their names suggest. In "a { #{$p}-top: 1px }"
    // InterpolationEnd runs from 8 to 13, the closing brace together with "-top". "@function"
    // comes out as a node named mixin, while "@return" and "@if" are ControlKeyword.
    const Case cases[] = {
        {"a variable", "$x: 1px;\na { width: $x }", "SassVariableName", 0, 2},
        {"a nesting selector", "a { &:hover { b: c } }", "NestingSelector", 4, 5},
        {"an interpolation", "a { #{$p}-top: 1px }", "InterpolationStart", 4, 6},
        {"its end and the word after it", "a { #{$p}-top: 1px }", "InterpolationEnd", 8, 13},
        {"@mixin", "@mixin m($a: 1) { b: $a }", "mixin", 0, 6},
        {"@function is a mixin keyword", "@function f() { @return 1; }", "mixin", 0, 9},
        {"@return", "@function f() { @return 1; }", "ControlKeyword", 16, 23},
        {"@include", "a { @include m(1); }", "include", 4, 12},
        {"@if", "@if $a == 1 { b: c } @else { b: d }", "ControlKeyword", 0, 3},
        {"@each ... in", "@each $i in $list { .x { y: $i } }", "Keyword", 9, 11},
        {"a line comment", "// c\na { b: c }", "LineComment", 0, 4},
        {"a custom property", "a { --gap: 1px }", "VariableName", 4, 9},
        {"not where a query word may stand", "@media not print { a { b: c } }", "LogicOp", 7, 10},
        {"not in a value", "@if not $a { b: c }", "LogicOp", 4, 7},
        {"selector()", "@supports selector(a > b) { c { d: e } }", "selector", 10, 18},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::scssParser(), QString::fromUtf8(c.text));
        // A failure here ends the whole test, so later rows are not tried; the checks below only
        // record theirs and go on.
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.hasNamed(c.node, c.from, c.to)) << parsed.tree(true);
    }
}

// SCSS as people write it: modules, maps, loops, placeholders, mixins and
// functions, each with the node it makes.
TEST(SassGrammar, RealScssSheets) {
    struct Case {
        const char *what;
        const char *text;
        const char *node;
        int from;
        int to;
    };
    // Statement ranges leave out a closing semicolon but take in a block: "@include theme" covers
    // 63 to 77, whereas "@include m { a: b; }" covers all of 0 to 20. In the placeholder row the
    // range points at the use after @extend, not at the definition on the first line.
    const Case cases[] = {
        {"a module function", "@use 'sass:math';\n.a { width: math.div(10px, 2); }", "NamespacedValue", 30, 47},
        {"a map and @each over it",
         "$map: (key1: value1, key2: value2);\n@each $key, $value in $map { .x-#{$key} { color: $value; } }", "Map",
         6, 34},
        {"@for ... through", "@for $i from 1 through 3 { .item-#{$i} { width: 2em * $i; } }", "Keyword", 15, 22},
        {"a placeholder and @extend", "%message { border: 1px solid #ccc; }\n.ok { @extend %message; }",
         "PlaceholderSelector", 51, 59},
        {"a mixin with a default",
         "@mixin theme($theme: DarkGray) { background: $theme; }\n.info { @include theme; }", "IncludeStatement", 63,
         77},
        {"a function", "@function double($n) { @return $n * 2; }\n.b { width: double(5px); }", "OutputStatement", 23,
         37},
        {"@forward ... hide", "@forward 'src/list' hide list-reset, $horizontal-list-gap;", "Keyword", 20, 24},
        {"a suffixed parent selector", ".a { &-b { c: d } &:not(.e) { f: g } }", "SuffixedSelector", 5, 8},
        {"a media query", "@media screen and (min-width: 100px) { .a { b: c } }", "FeatureQuery", 18, 36},
        {"an include with content", "@include m { a: b; }", "IncludeStatement", 0, 20},
        {"@while", "@while $i > 0 { .w-#{$i} { width: 10px * $i; } $i: $i - 2; }", "LogicOp", 10, 11},
        {"grid line names", ".a { grid-template-columns: [full-start] 1fr [full-end]; }", "LineNames", 28, 40},
        {"@at-root", "@at-root .child { a: b }", "RootStatement", 0, 24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::scssParser(), QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.hasNamed(c.node, c.from, c.to)) << parsed.tree(true);
    }
}

// Depth alone opens and closes blocks here, so the blanks and line breaks in these texts are part
// of what is tested.
TEST(SassGrammar, IndentationMakesBlocks) {
    // The step from four blanks back to none before ".c" must close two blocks at once.
    const QString text = QStringLiteral(".a\n  color: red\n  .b\n    width: 1px\n.c\n  x: y\n");
    const WebParse indented = parseWith(g::sassParser(), text);
    // A block starts at the line break after its selector and lasts to the start of the line that
    // ends it. The outer block is therefore 2 to 36 and the inner one 20 to 36: both end where
    // ".c" begins and so take in the line break at 35, while the declaration before it stops at
    // 35.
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
        const char *node;
        int from;
        int to;
    };
    // Edge cases of depth. A deeper line under a comment belongs to it, hence 0 to 8 in the first
    // row. An empty line has no depth of its own and must not close the block, so "d: e" is still
    // a declaration at 13 to 17. In the last row the text stops without a line break, and the
    // outer block must still close at 16.
    const Case cases[] = {
        {"a comment over a deeper line", "// a\n  b\n.c\n  x: y", "LineComment", 0, 8},
        {"a blank line inside a block", ".a\n  b: c\n\n  d: e\n", "Declaration", 13, 17},
        {"= defines a mixin", "=m\n  a: b\n.x\n  +m", "IndentedMixin", 0, 1},
        {"+ includes it", "=m\n  a: b\n.x\n  +m", "IndentedInclude", 15, 16},
        {"the end closes two levels", ".a\n  .b\n    c: d", "Block", 2, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::sassParser(), QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.hasNamed(c.node, c.from, c.to)) << parsed.tree(true);
    }
}

// The indented syntax as people write it: control rules, the mixin
// shorthands, comments over deeper lines and nested rules.
TEST(SassGrammar, RealIndentedSheets) {
    struct Case {
        const char *what;
        const char *text;
        const char *node;
        int from;
        int to;
    };
    // An @else at the depth of its @if continues the same statement, so IfStatement covers the
    // whole text, 0 to 27, final line break included. "+m(1)" gives the same IncludeStatement node
    // as @include does in SCSS. ExtendStatement, by contrast, stops at 24, before the line break.
    const Case cases[] = {
        {"@if and @else", "@if $a\n  g: h\n@else\n  g: i\n", "IfStatement", 0, 27},
        {"+ with arguments", "=m($a)\n  b: $a\n.x\n  +m(1)\n", "IncludeStatement", 20, 25},
        {"a comment over a deeper line, then one after text", "// c\n  more\n.a\n  b: c // d\n", "LineComment", 0,
         11},
        {"a variable at the top", "$x: 1px\n.a\n  width: $x\n", "Declaration", 0, 7},
        {"rules under @media", "@media screen\n  .a\n    b: c\n", "MediaStatement", 0, 28},
        {"a parent selector with a pseudo-class", ".a\n  &:hover\n    b: c\n", "PseudoClassSelector", 5, 12},
        {"@use and @extend", "@use 'a'\n.b\n  @extend .c\n", "ExtendStatement", 14, 24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const WebParse parsed = parseWith(g::sassParser(), QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed.code);
        EXPECT_EQ(parsed.errors(), 0) << parsed.tree(true);
        EXPECT_TRUE(parsed.hasNamed(c.node, c.from, c.to)) << parsed.tree(true);
    }
}

// Checks that parsing again after an edit gives the tree a parse from scratch would give, for both
// syntaxes.
TEST(SassGrammar, EditsReparseAsAFreshParse) {
    // the indentation levels take part in node reuse
    expectEditsReparseAsFresh(g::sassParser(),
                              QStringLiteral(".a\n  b: 1px\n  .c\n    // d\n      e\n    f: g\n\n").repeated(100),
                              QStringLiteral(" \n.:/"));
    // Each copy closes its braces, so the repeated text stays well formed. The characters listed
    // are the ones that open or close blocks and interpolations, besides blanks and line breaks.
    expectEditsReparseAsFresh(g::scssParser(), QStringLiteral(".a-#{$i} { b: 1px; &:c { d: e } }\n").repeated(100),
                              QStringLiteral("{}#$ \n"));
}

// Damaged text should still give a parse that covers it all, in either syntax.
TEST(SassGrammar, BrokenTextsParseToTheEnd) {
    // Nests constructs that must be closed in the right order: an interpolation inside a calc()
    // inside a mixin's block, next to a map, rest parameters and a suffixed parent selector.
    expectBrokenTextsParse(g::scssParser(), QStringLiteral("@use 'a' as b;\n$m: (k: 1, l: 2) !default;\n"
                                                           "@mixin m($x...) { .p-#{$x} { w: calc(1px + #{$x}) } }\n"
                                                           "a { @include m(1); &__e:not(.f) { g: h } }\n"));
    // Mixes the = and + shorthands, a comment that swallows a deeper line, a nested rule and a
    // control rule, so that damage can fall on lines where the depth goes up, stays or drops.
    expectBrokenTextsParse(g::sassParser(),
                           QStringLiteral("=m($a)\n  b: $a\n.x\n  +m(1)\n  // c\n    d\n  .y\n    e: f\n"
                                          "@if $a\n  g: h\n"));
}

} // namespace
} // namespace stelvane::notes::code::webtest
