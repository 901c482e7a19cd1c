/*
 * Checks Go's automatic semicolons from the bottom up, then the trees and highlight classes that
 * depend on them. _trackTokens keeps one bool, whether the last token can end a statement, and
 * _readSemicolon uses such a bool to decide whether a line end becomes a semicolon. The first two
 * tests drive these parts separately with a context set by hand, and the parser tests show the
 * result through goParser(). The two parts have to agree, since a wrong bool would split or join
 * statements in the trees.
 */
#include "stelvane_notes/src/editor/code/grammars/go.g.h"
#include "stelvane_notes/src/editor/code/grammars/go.h"
#include "stelvane_notes/src/editor/code/grammars/rule_lists.h"
#include "stelvane_notes/tests/code_systems/parse_harness.h"
#include "stelvane_notes/tests/code_systems/token_harness.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::grammars::go {
namespace {

TEST(GoTokens, SemicolonAtLineEndsAfterAStatementEnd) {
    struct SemicolonCase {
        const char *text;
        bool canEnd; // the context: the last token can end a statement
        // Whether an empty semicolon token is expected at offset 0; if not, the reported term must
        // be -1.
        bool inserted;
    };
    // With canEnd set, a line break, the end of the input or a // gives a semicolon, also when
    // blanks or tabs come first. A block comment gives none at this point: it is read as a
    // comment, and the newline after it is tried with the context kept. A ) or } needs no canEnd,
    // which lets { return x } do without a written semicolon; ] has no such rule.
    const SemicolonCase cases[] = {
        {"\n", true, true},   {"\r\n", true, true},       {"", true, true},          {"  \t// note\n", true, true},
        {"   ", true, true},  {"/* c */\n", true, false}, {"/ /", true, false},      {"x", true, false},
        {"\n", false, false}, {"", false, false},         {"// note", false, false}, {")", false, true},
        {"  }", false, true}, {"  ]", false, false},
    };
    for (const SemicolonCase &c : cases) {
        const codetest::Lexed got = codetest::lexWith([&](lr::InputStream &input) { _readSemicolon(input, c.canEnd); },
                                                      QString::fromUtf8(c.text));
        EXPECT_EQ(got.term, c.inserted ? go_terms::insertedSemicolon : -1) << c.text << " after " << c.canEnd;
        if (c.inserted) {
            EXPECT_EQ(got.end, 0) << c.text; // empty, before any blanks looked across
        }
    }
}

// The inserted semicolon is empty and does not move the input, so it has to clear the flag, or the
// same newline could give another one. A line comment may clear it too, because the semicolon has
// already been placed before the //.
TEST(GoTokens, TrackerRemembersTokensThatEndStatements) {
    // Looks punctuation up by its text in the node names and takes the first id found.
    const auto idOf = [](const char *name) { return idsNamed(goTables().nodeNames, name).at(0); };
    // String, ')', Number, Rune, '}', ']', IncDecOp, return, break, continue, fallthrough, identifier,
    // true/false, nil
    for (int term : {go_terms::String, idOf(")"), go_terms::Number, go_terms::Rune, idOf("}"), idOf("]"),
                     go_terms::IncDecOp, go_terms::kw_return, go_terms::kw_break, go_terms::kw_continue,
                     go_terms::kw_fallthrough, go_terms::identifier, go_terms::boolean, go_terms::nil}) {
        // Both starting values are tried: from false the token has to set the flag, and from true
        // it must not clear it.
        EXPECT_TRUE(codetest::shiftBool(_trackTokens(), false, term)) << term;
        EXPECT_TRUE(codetest::shiftBool(_trackTokens(), true, term)) << term;
    }
    // ';', the inserted semicolon, '(', ',', ':=', a line comment, a keyword that opens
    for (int term : {idOf(";"), go_terms::insertedSemicolon, idOf("("), idOf(","), idOf(":="), go_terms::LineComment,
                     go_terms::kw_if})
        EXPECT_FALSE(codetest::shiftBool(_trackTokens(), true, term)) << term;
    // White space and a block comment's parts keep what came before them.
    for (int term : {go_terms::whitespace, go_terms::blockCommentStart, go_terms::blockCommentText,
                     go_terms::blockCommentNewline, go_terms::blockCommentEnd}) {
        EXPECT_TRUE(codetest::shiftBool(_trackTokens(), true, term)) << term;
        EXPECT_FALSE(codetest::shiftBool(_trackTokens(), false, term)) << term;
    }
}

} // namespace
} // namespace stelvane::notes::code::grammars::go

namespace stelvane::notes::code::grammars::go {
namespace {

TEST(GoParser, ImplicitSemicolons) {
    // What matters in these trees is where statements split. A + or a comma cannot end one, so the
    // newline after it is skipped; ++, return and ] can, so a[1] with b() on the next line makes
    // two statements. The inserted semicolons do not appear in the expected trees.
    codetest::expectTrees(
        goParser(),
        {
            {"package main\n", "SourceFile(PackageClause(package,DefName))"},
            {"x := 1\ny := 2", "SourceFile(VarDecl(DefName,:=,Number),VarDecl(DefName,:=,Number))"},
            {"x := 1 +\n\t2\n", "SourceFile(VarDecl(DefName,:=,BinaryExp(Number,ArithOp,Number)))"},
            {"f(a,\n\tb)\n", "SourceFile(ExprStatement(CallExpr(VariableName,Arguments((,VariableName,,,VariableName,"
                             ")))))"},
            {"func f() int { return x }", "SourceFile(FunctionDecl(func,DefName,Parameters((,)),TypeName,Block({,"
                                          "ReturnStatement(return,VariableName),"
                                          "})))"},
            {"x++\nreturn\n", "SourceFile(IncDecStatement(VariableName,IncDecOp),ReturnStatement(return))"},
            {"x := 'a'\ns := `raw`\n", "SourceFile(VarDecl(DefName,:=,Rune),VarDecl(DefName,:=,String))"},
            {"for {\n\tbreak\n}\n", "SourceFile(ForStatement(for,Block({,GotoStatement(break),})))"},
            {"a[1]\nb()\n", "SourceFile(ExprStatement(IndexExpr(VariableName,[,Number,])),ExprStatement(CallExpr("
                            "VariableName,Arguments("
                            "(,)))))"},
        });
}

// true, false and nil end a statement like any name, and so does a line
// whose last token is followed by a block comment.
TEST(GoParser, PredeclaredNamesAndTrailingCommentsEndStatements) {
    // DefName marks a name being defined and VariableName one being used, so a, b := f() and a, b
    // = b, a have different leaves although both begin with the same list. In the first row the
    // lines split only because true and nil set the tracker's flag before each newline.
    codetest::expectTrees(
        goParser(),
        {
            {"ok := true\nerr = nil\nx := 2\n",
             "SourceFile(VarDecl(DefName,:=,Bool),Assignment(VariableName,=,Nil),VarDecl(DefName,:=,Number))"},
            {"x := 1 /* c */\ny := 2\n",
             "SourceFile(VarDecl(DefName,:=,Number),BlockComment,VarDecl(DefName,:=,Number))"},
            // the names := defines, beside an assignment to the same list
            {"a, b := f()\na, b = b, a\n",
             "SourceFile(VarDecl(DefName,,,DefName,:=,CallExpr(VariableName,Arguments((,)))),Assignment(VariableName,,,"
             "VariableName,=,VariableName,,,VariableName))"},
            {"for k, v := range m {\n}\n",
             "SourceFile(ForStatement(for,RangeClause(DefName,,,DefName,:=,range,VariableName),Block({,})))"},
            // nil is a name a program may shadow; where it is used as a value it is the literal
            {"nil := 1\nf(nil)\n",
             "SourceFile(VarDecl(DefName,:=,Number),ExprStatement(CallExpr(VariableName,Arguments((,Nil,)))))"},
        });
}

TEST(GoParser, SemicolonSitsBeforeBlanksAndComments) {
    // The last argument adds offsets to the nodes. The 1 sits at 5, so the declaration ends at 6;
    // blanks fill 6 to 8 and the comment starts at 9. The semicolon is empty, so neither range
    // takes in the gap.
    EXPECT_EQ(codetest::tree(goParser(), "x := 1   // note\n", true),
              "SourceFile(VarDecl[0,6](DefName[0,1],:=[2,4],Number[5,6]),LineComment[9,16])");
}

// Go as its reference manual writes it: generics with constraints, composite
// literals in and out of statement headers, a type switch, select, labels,
// closures, struct tags and every literal form; no error node anywhere.
TEST(GoParser, ProgramsOfManyFormsParseWithoutErrors) {
    // The parentheses in q := (Point{}) matter: in an if header, a { straight after a type name
    // would be read as the start of the block. []int{1, 2} after range needs none, since its type
    // cannot be taken for a plain name. The end label stands right before the closing }, with no
    // statement after it.
    const char *programs[] = {
        "package sets\n\nimport (\n\t\"fmt\"\n\tstr \"strings\"\n)\n\n"
        "type Number interface {\n\t~int | ~int64 | float64\n}\n\n"
        "type Set[K comparable, V any] struct {\n\titems map[K]V `json:\"items\"`\n\tn     int\n\t*sync.Mutex\n}\n\n"
        "func Sum[T Number](xs ...T) (total T) {\n\tfor _, x := range xs {\n\t\ttotal += x\n\t}\n\treturn\n}\n\n"
        "func (s *Set[K, V]) Put(k K, v V) { s.items[k] = v; s.n++ }\n",
        "package main\n\nfunc main() {\n\tp := Point{X: 1, Y: 2}\n\tif p.X > 0 {\n\t\tfmt.Println(p)\n\t} else if q := "
        "(Point{}); q.Y == 0 {\n\t\treturn\n\t}\n\tfor i := 0; i < 10; i++ {\n\t\tcontinue\n\t}\n"
        "\tswitch v := x.(type) {\n\tcase int, string:\n\t\t_ = v\n\tdefault:\n\t}\n"
        "\tselect {\n\tcase m := <-in:\n\t\tout <- m\n\tcase <-done:\n\tdefault:\n\t}\n"
        "outer:\n\tfor range []int{1, 2} {\n\t\tbreak outer\n\t}\n"
        "\tf := func(a, b int) bool { return a < b && !(a == 0 || b != 1) }\n"
        "\tgo f(1, 2)\n\tdefer close(ch)\n\tvar (\n\t\tr  = 'x'\n\t\th  = 0x1F_00\n\t\tfl = 1.5e-3i\n\t)\n"
        "\tconst (\n\t\tA = iota\n\t\tB\n\t)\n\tbs := []byte(\"s\")\n\tm := map[string][]int{\"a\": {1}}\n"
        "\tx, y := m[\"a\"], bs[1:2:3]\n\t_, _ = x, y\n\tch := make(chan<- int, 1)\n\t_ = new(int)\n\tgoto "
        "end\nend:\n}\n",
    };
    for (const char *program : programs) {
        const std::string got = codetest::tree(goParser(), program);
        // The parser recovers from input it cannot match and still returns a tree, so getting a
        // tree proves nothing; the error node's name has to be searched for.
        EXPECT_EQ(got.find("⚠"), std::string::npos) << program << "\n" << got;
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(got.rfind("SourceFile(", 0), 0u) << got;
    }
}

TEST(GoHighlight, TagsByNodeAndContext) {
    // An empty class means that the piece is left unstyled. Names are told apart by role: in f(x)
    // the callee f is codeName and the argument x has no class, while a declared type T is
    // codeType and a struct field A is codeProperty. The * in var p *T belongs to a pointer type,
    // so it is a keyword here and not an arithmetic operator.
    codetest::expectHighlights(goParser(), {
                                               {"switch x {\ncase 1:\ndefault:\n}\n", "case", "codeKeyword"},
                                               {"switch x {\ncase 1:\ndefault:\n}\n", "default", ""},
                                               {"m := make(map[string]int)\n", "make", ""},
                                               {"var p *T\n", "*", "codeKeyword"},
                                               {"type T interface{ ~int }\n", "~", "codeKeyword"},
                                               {"type T struct{}\n", "T", "codeType"},
                                               {"func run() {}\n", "run", "codeName"},
                                               {"const limit = 1\n", "limit", "codeName"},
                                               {"f(x)\n", "f", "codeName"},
                                               {"f(x)\n", "x", ""},
                                               {"x := nil\n", "nil", "codeLiteral"},
                                               {"s := \"a\"\n", "\"a\"", "codeString"},
                                               {"type T struct{ A int }\n", "A", "codeProperty"},
                                               {"var x int\n", "int", "codeType"},
                                               {"L:\n\tgoto L\n", "L", "codeInfo"},
                                               // a block comment left open runs to the end of the text
                                               {"x := 1\n/* open\ny := 2\n", "y := 2", "codeComment"},
                                           });
}

} // namespace
} // namespace stelvane::notes::code::grammars::go
