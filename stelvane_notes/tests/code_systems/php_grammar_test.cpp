/*
 * Checks the PHP grammar from its tokens up to whole programs. The first tests call the tokenizers
 * and the keyword lookup directly and expect a term and a length, where -1 stands for no match.
 * The later ones run phpParser and compare printed trees and highlight classes, or search the tree
 * for error nodes. A change in a tokenizer can therefore show up in both halves, and the token
 * tests point closer to its cause.
 */
#include "stelvane_notes/src/editor/code/grammars/php.h"
#include "stelvane_notes/tests/code_systems/parse_harness.h"
#include "stelvane_notes/tests/code_systems/token_harness.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::grammars::php {
namespace {

using codetest::expectTokens;

// The token covers the opening parenthesis alone, length 1, though the tokenizer has to look on to
// the closing one to tell a cast from a grouping. The type name and the closing parenthesis become
// nodes of their own, as the CastExpression tree further down shows.
TEST(PhpTokens, CastsAreOneParenthesis) {
    // Blanks around the name and capital letters are accepted. An unknown name, a blank inside the
    // name, a missing or wrong closing bracket and an empty pair are refused.
    expectTokens(_expression(), {
        {"(int)$x", Term::CastOpen, 1},
        {"( Integer )", Term::CastOpen, 1},
        {"(\tBOOL\n)", Term::CastOpen, 1},
        {"(unset)", Term::CastOpen, 1},
        {"(foo)", -1, 0},
        {"(int", -1, 0},
        {"(int]", -1, 0},
        {"(in t)", -1, 0},
        {"()", -1, 0},
    });
}

// One token runs from the arrows through the closing tag, and what follows the tag stays out. The
// first case is 3 + 3 for the opener, 1 + 4 + 1 for the line with the line ends around it and 3
// for the tag: 15, without the semicolon.
TEST(PhpTokens, Heredocs) {
    // The refused cases fix what an opener needs: three arrows, a tag that does not begin with a
    // digit, a line end right after it, and quotes, if present, that are single and closed. A body
    // whose tag never returns gives no token, instead of one that runs to the end of the text.
    expectTokens(_expression(), {
        {"<<<EOT\nline\nEOT;", Term::HeredocString, 15},
        {"<<< EOT\r\nEOT", Term::HeredocString, 12},
        {"<<<'EOT'\nx\n  \tEOT\n", Term::HeredocString, 17},   // quoted tag, indented close
        {"<<<EOT\nx\nEOTX", Term::HeredocString, 12},         // a line that only begins with the tag ends it
        {"<<<EOT2\nEOT\nEOT2", Term::HeredocString, 16},
        {"<<<EOT\nEO\nEOT", Term::HeredocString, 13},          // a broken tag line, then the real one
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

// A dollar sign ends the content when a name or a brace follows, and a brace does when a dollar
// sign follows. In abc$1 and a{b neither begins an interpolation, so both are read through, 5 and
// 3 long. \q, which EscapeLengths gives 0, stays content here too.
TEST(PhpTokens, StringContentStopsAtInterpolation) {
    // With a quote, a variable or the end of input at the start there is no token, rather than an
    // empty one that would not move the reading on.
    expectTokens(_interpolated(), {
        {"abc$x", Term::StringContent, 3},
        {"abc$1", Term::StringContent, 5},
        {"a{$x}", Term::StringContent, 1},
        {"a${x}", Term::StringContent, 1},
        {"a{b", Term::StringContent, 3},
        {"ab\"", Term::StringContent, 2},
        {"ab\\nc", Term::StringContent, 2},     // an escape after content ends the content
        {"\\nc", Term::EscapeSequence, 2},         // at the start it is the token
        {"a\\qb", Term::StringContent, 4},      // no escape: content
        {"\"", -1, 0},
        {"$x", -1, 0},
        {"", -1, 0},
    });
}

// Eof has length 0 and needs nothing left to read; a single remaining character rules it out.
TEST(PhpTokens, EndOfInput) {
    expectTokens(_eofToken(), {{"", Term::Eof, 0}, {"x", -1, 0}});
}

// Words match in capitals too, and several may share a term: true and False both give kw_bool,
// public and Protected both kw_visibility.
TEST(PhpKeywords, AnyLetterCase) {
    struct KeywordCase {
        const char *word;
        // -1 means the lookup has no such word. That holds for static and class even in lower
        // case, yet the parser does read them as keywords; StaticClassAndNew below covers that.
        int term;
    };
    const KeywordCase cases[] = {
        {"IF", php_terms::kw_if},     {"Foreach", php_terms::kw_foreach}, {"NULL", php_terms::kw_null},     {"and", php_terms::kw_and},      {"XOR", php_terms::kw_xor}, {"true", php_terms::kw_bool},
        {"False", php_terms::kw_bool},   {"public", php_terms::kw_visibility},  {"Protected", php_terms::kw_visibility}, {"yield", php_terms::kw_yield},   {"abstract", php_terms::kw_abstract},
        {"static", -1}, {"class", -1},   {"foo", -1},      {"", -1},
    };
    for (const KeywordCase &c : cases) EXPECT_EQ(codetest::specialize(_keywords, c.word), c.term) << c.word;
}

} // namespace
} // namespace stelvane::notes::code::grammars::php

namespace stelvane::notes::code::grammars::php {
namespace {

// Compares whole printed trees, so one added or missing node fails a case. Punctuation is printed
// as a node under its own text: in the cast, the lone parentheses around NamedType are children of
// CastExpression, next to those the notation adds.
TEST(PhpParser, TemplateProgramsAndStrings) {
    // What the trees leave out counts as well: plain text in a string has no node, a heredoc is
    // one HeredocString even with $x inside, and an echo ended by the closing PHP tag has no
    // semicolon node.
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

// classesAt looks at the first match of the needle, so the needle must not occur earlier in the
// text: searching for f in the class with run would find the f of function.
TEST(PhpHighlight, TagsByNodeAndContext) {
    // A name gets its class from its place: b is codeName when called and codeProperty when read,
    // and A is codeType where it is declared but has no class after extends.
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

namespace stelvane::notes::code::grammars::php {
namespace {

// Everyday PHP of many kinds parses without an error node.
TEST(PhpParser, RealCodeParsesWithoutErrors) {
    // These programs are parsed and never run, so undefined names do no harm. Between them they
    // mix brace and colon blocks, HTML around code, attributes, closures, enums and strings with
    // nested interpolation.
    const char *const samples[] = {
        "<?php\ndeclare(strict_types=1);\nnamespace App\\Models;\n\nuse App\\Contracts\\{Shape, Named};\n"
        "use function strlen;\n\n#[Attribute]\nfinal class Point implements Shape {\n"
        "    public const ORIGIN = 0;\n    private ?int $cache = null;\n\n"
        "    public function __construct(public readonly int $x = 0, protected int|float $y = 0) {}\n\n"
        "    public static function make(int ...$xs): static { return new static(...$xs); }\n"
        "    abstract protected function area(): float;\n}\n",
        "<?php\nif ($a > 1 && !$b) {\n    echo \"big\";\n} elseif ($a === 1) {\n    echo 'one';\n} else {\n"
        "    echo $a ?? 'none';\n}\nforeach ($items as $key => &$value):\n    $value *= 2;\nendforeach;\n"
        "while ($i-- > 0) { continue; }\ndo { $i++; } while ($i < 10);\nfor ($i = 0, $n = count($a); $i < $n; ++$i) {}\n",
        "<?php\nswitch ($x) {\n    case 1:\n    case 2: $y = 'low'; break;\n    default: $y = 'high';\n}\n"
        "$r = match (true) { $x < 0 => 'neg', $x === 0, $x === 1 => 'small', default => 'big' };\n"
        "try {\n    throw new \\RuntimeException('no');\n} catch (LogicException | RuntimeException $e) {\n"
        "    error_log($e->getMessage());\n} finally {\n    cleanup();\n}\n",
        "<?php\n$add = fn($a, $b) => $a + $b;\n$mul = function ($a) use (&$factor) { return $a * $factor; };\n"
        "$list = [1, 2, 'k' => [3, 4], ...$rest];\n[$a, [$b, $c]] = $pairs;\nlist('x' => $x) = $map;\n"
        "$s = sprintf('%d', (float) $n ** 2 % 3);\n$obj?->prop->method()::CONSTANT;\n$cls = $obj::class;\n"
        "$f = static fn(): int => 1;\n$v = $a instanceof Foo ? $a : null;\n$z = @file_get_contents($path) . PHP_EOL;\n",
        "<?php\ninterface Shape { public function area(): float; }\ntrait Greets { public function hi() { return 'hi'; } }\n"
        "enum Suit: string implements HasLabel {\n    case Hearts = 'H';\n    case Spades = 'S';\n"
        "    public function label(): string { return ucfirst($this->name); }\n}\n"
        "abstract class Base { use Greets; protected static int $count = 0; }\n"
        "$text = <<<'EOT'\nraw $text\nEOT;\n$h = <<<HTML\n  <b>{$user->name}</b>\n  HTML;\n"
        "global $config;\nstatic $calls = 0;\nunset($a['k'], $b);\necho $a, $b;\nprint(\"{$a['k']} ${b}\");\n",
        "<ul>\n<?php foreach ($rows as $row): ?>\n  <li><?= htmlspecialchars($row) ?></li>\n"
        "<?php endforeach; ?>\n</ul>\n<?php if ($more): ?><a href=\"#\">more</a><?php endif ?>\n",
        "<?php\n$s = \"{$a->b['c']} and {$x[1][2]} $y[k] $z[-1]\";\n$$name = ${'dyn'};\n"
        "$o = new class(1) extends Base implements I { public function __construct(int $n) {} };\n"
        "$r = $a ? $b : ($c ?: $d);\n$ref = &$arr;\n$x =& $y;\nparent::__construct();\nself::X;\nstatic::$inst;\n"
        "$len = strlen(...);\nf(name: 1, ...$rest);\n$gen = (function () { yield 1; yield 'k' => 2; yield from g(); })();\n"
        "$c = clone $o;\ninclude __DIR__ . '/a.php';\nrequire_once 'b.php';\nexit;\ndie('x');\n"
        "$t = (string) $n . (object) [] . (bool) 1;\n# hash comment\n/* block */\n",
        "<?php\nwhile ($i < 3):\n  $i++;\nendwhile;\nswitch ($k):\n  case 'a':\n    break;\nendswitch;\n"
        "declare(ticks=1) { tick(); }\nstart:\ngoto start;\n"
        "readonly class Dto { public function __construct(public int|null $id, public ?string $name = null) {} }\n"
        "final class K { final public const int MAX = 10; public function never(): never { throw new E(); } }\n"
        "#[Route('/x', methods: ['GET'])]\nfunction handler(A&B $both, int ...$rest): void {}\n"
        "echo 1 ?>\n<?= $x ?>\n",
    };
    for (const char *text : samples) {
        // Positions are asked for so that the tree printed on a failure shows where the error node
        // lies.
        const std::string tree = codetest::tree(phpParser(), text, true);
        EXPECT_EQ(tree.find("⚠"), std::string::npos) << text << "\n" << tree;
    }
}

} // namespace
} // namespace stelvane::notes::code::grammars::php

namespace stelvane::notes::code::grammars::php {
namespace {

// Where static and class may be read as names too, the keyword wins; the
// arguments of new belong to the new expression.
TEST(PhpParser, StaticClassAndNew) {
    // In new static() the ArgList is a child of NewExpression, while static::run() has it under
    // CallExpression; new A without parentheses has none. CLASS is read as the keyword, but Class,
    // with one capital, is an ordinary Name.
    codetest::expectTrees(phpParser(), {
        {"<?php static::run();", "Template(TextInterpolation(PhpOpen),ExpressionStatement(CallExpression("
                                 "ScopedExpression(static,::,ClassMemberName(Name)),ArgList((,))),;))"},
        {"<?php new static();", "Template(TextInterpolation(PhpOpen),ExpressionStatement(NewExpression(new,static,"
                                "ArgList((,))),;))"},
        {"<?php new A;", "Template(TextInterpolation(PhpOpen),ExpressionStatement(NewExpression(new,Name),;))"},
        {"<?php A::CLASS;", "Template(TextInterpolation(PhpOpen),ExpressionStatement(ScopedExpression(Name,::,"
                            "ClassMemberName(class)),;))"},
        {"<?php A::Class;", "Template(TextInterpolation(PhpOpen),ExpressionStatement(ScopedExpression(Name,::,"
                            "ClassMemberName(Name)),;))"},
    });
}

} // namespace
} // namespace stelvane::notes::code::grammars::php
