#include "stelvane_notes/src/editor/code/grammars/php.h"
#include "stelvane_notes/tests/code_systems/parse_harness.h"
#include "stelvane_notes/tests/code_systems/token_harness.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::grammars::php {
namespace {

using codetest::expectTokens;

TEST(PhpTokens, CastsAreOneParenthesis) {
    expectTokens(_expression(), {
        {"(int)$x", 1, 1},
        {"( Integer )", 1, 1},
        {"(\tBOOL\n)", 1, 1},
        {"(unset)", 1, 1},
        {"(foo)", -1, 0},
        {"(int", -1, 0},
        {"(int]", -1, 0},
        {"(in t)", -1, 0},
        {"()", -1, 0},
    });
}

TEST(PhpTokens, Heredocs) {
    expectTokens(_expression(), {
        {"<<<EOT\nline\nEOT;", 2, 15},
        {"<<< EOT\r\nEOT", 2, 12},
        {"<<<'EOT'\nx\n  \tEOT\n", 2, 17},   // quoted tag, indented close
        {"<<<EOT\nx\nEOTX", 2, 12},         // a line that only begins with the tag ends it
        {"<<<EOT2\nEOT\nEOT2", 2, 16},
        {"<<<EOT\nEO\nEOT", 2, 13},          // a broken tag line, then the real one
        {"<<<\"EOT\"\nx\nEOT", -1, 0},
        {"<<<EOT \nx\nEOT", -1, 0},
        {"<<<'EOT\nx\nEOT", -1, 0},
        {"<<<2EOT\nx\n2EOT", -1, 0},
        {"<<<EOT\nabc", -1, 0},
        {"<<EOT\nx\nEOT", -1, 0},
    });
}

TEST(PhpTokens, EscapeLengths) {
    struct EscapeCase {
        const char *text;
        int length;
    };
    const EscapeCase cases[] = {
        {"\\n", 2},   {"\\\\", 2},    {"\\$", 2},          {"\\{", 2},   {"\\\"", 2},    {"\\101z", 4},
        {"\\1012", 5}, {"\\10123", 5}, {"\\7", 2},          {"\\8", 0},   {"\\x4g", 3},   {"\\x4F", 4},
        {"\\xg", 0},  {"\\u{1F600}", 9}, {"\\u{}", 0},       {"\\u{12", 0}, {"\\u{1g}", 0}, {"\\u1", 0},
        {"\\q", 0},   {"\\", 0},
    };
    for (const EscapeCase &c : cases)
        EXPECT_EQ(codetest::peekAt(QString::fromUtf8(c.text), _scanEscape), c.length) << c.text;
}

TEST(PhpTokens, StringContentStopsAtInterpolation) {
    expectTokens(_interpolated(), {
        {"abc$x", 276, 3},
        {"abc$1", 276, 5},
        {"a{$x}", 276, 1},
        {"a${x}", 276, 1},
        {"a{b", 276, 3},
        {"ab\"", 276, 2},
        {"ab\\nc", 276, 2},     // an escape after content ends the content
        {"\\nc", 3, 2},         // at the start it is the token
        {"a\\qb", 276, 4},      // no escape: content
        {"\"", -1, 0},
        {"$x", -1, 0},
        {"", -1, 0},
    });
}

TEST(PhpTokens, EndOfInput) {
    expectTokens(_eofToken(), {{"", 279, 0}, {"x", -1, 0}});
}

TEST(PhpKeywords, AnyLetterCase) {
    struct KeywordCase {
        const char *word;
        int term;
    };
    const KeywordCase cases[] = {
        {"IF", 38},     {"Foreach", 33}, {"NULL", 49},     {"and", 5},      {"XOR", 65}, {"true", 8},
        {"False", 8},   {"public", 63},  {"Protected", 63}, {"yield", 66},   {"abstract", 4},
        {"static", -1}, {"class", -1},   {"foo", -1},      {"", -1},
    };
    for (const KeywordCase &c : cases) EXPECT_EQ(codetest::specialize(_keywords, c.word), c.term) << c.word;
}

} // namespace
} // namespace stelvane::notes::code::grammars::php

namespace stelvane::notes::code::grammars::php {
namespace {

TEST(PhpParser, TemplateProgramsAndStrings) {
    codetest::expectTrees(phpParser(), {
        {"<p>hi</p><?php echo 1; ?>",
         "Template(TextInterpolation(Text,PhpOpen),EchoStatement(echo,Integer,;),TextInterpolation(PhpClose))"},
        {"<?php echo 1 ?>", "Template(TextInterpolation(PhpOpen),EchoStatement(echo,Integer),TextInterpolation("
                            "PhpClose))"},
        {"<?php $x = (int) $y;", "Template(TextInterpolation(PhpOpen),ExpressionStatement(AssignmentExpression("
                                  "VariableName,AssignOp,CastExpression((,NamedType(Name),),VariableName)),;))"},
        {"<?php $s = \"a $x[0] b\";", "Template(TextInterpolation(PhpOpen),ExpressionStatement(AssignmentExpression("
                                        "VariableName,AssignOp,String(SubscriptExpression(VariableName,[,Integer,"
                                        "]))),;))"},
        {"<?php $s = \"a $o->name b\";", "Template(TextInterpolation(PhpOpen),ExpressionStatement(AssignmentExpression("
                                           "VariableName,AssignOp,String(MemberExpression(VariableName,->,Name))),;))"},
        {"<?php $s = \"a $o?->name b\";", "Template(TextInterpolation(PhpOpen),ExpressionStatement("
                                          "AssignmentExpression("
                                            "VariableName,AssignOp,String(MemberExpression(VariableName,?->,Name))),"
                                            ";))"},
        // Where no variable comes before them, brackets and arrows are text.
        {"<?php $s = \"[$x] -> ?->\";", "Template(TextInterpolation(PhpOpen),ExpressionStatement(AssignmentExpression("
                                           "VariableName,AssignOp,String(VariableName)),;))"},
        {"<?php $s = \"a\\n{$x}\";", "Template(TextInterpolation(PhpOpen),ExpressionStatement(AssignmentExpression("
                                       "VariableName,AssignOp,String(EscapeSequence,Interpolation({,VariableName,"
                                       "}))),;))"},
        {"<?php $h = <<<EOT\nline $x\nEOT;\n", "Template(TextInterpolation(PhpOpen),ExpressionStatement("
                                             "AssignmentExpression(VariableName,AssignOp,HeredocString),;))"},
    });
}

TEST(PhpHighlight, TagsByNodeAndContext) {
    codetest::expectHighlights(phpParser(), {
        {"<?php IF ($a) {}", "IF", "codeKeyword"},
        {"<?php $a = NULL;", "NULL", "codeLiteral"},
        {"<?php foreach ($a as $b) {}", "as", "codeKeyword"},
        {"<?php class A { public static function f() {} }", "static", "codeKeyword"},
        {"<?php class A { public static function f() {} }", "A", "codeType"},
        {"<?php class A { public static function run() {} }", "run", "codeName"},
        {"<?php $a->b();", "b", "codeName"},
        {"<?php $a->b;", "b", "codeProperty"},
        {"<?php A::$b;", "$b", "codeProperty"},
        {"<?php f();", "f", "codeName"},
        {"<?php use A\\B;", "A", "codeType"},
        {"<?php ?>", "<?php", "mark"},
        {"<?php ?>", "?>", "mark"},
        {"<?php $x = `ls`;", "`ls`", "codeString"},
        {"<?php // c\n", "// c", "codeComment"},
        {"<?php Static::run();", "Static", ""}, // not specialized: a plain class name
        {"<?php Static::run();", "run", "codeName"},
        {"<?php class B extends A {}", "B", "codeType"},
        {"<?php class B extends A {}", "A", ""},
        {"<?php function go() {}", "go", "codeName"},
        {"<?php function f(A&B $x) {}", "&", "codePunctuation"},
        {"<?php goto end; end:", "end:", "codeInfo"},
        {"<?php $s = \"a\\n\";", "\\n", ""}, // an EscapeSequence has no rule; String passes nothing down
    });
}

} // namespace
} // namespace stelvane::notes::code::grammars::php
