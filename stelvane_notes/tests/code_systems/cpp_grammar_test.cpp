/*
 * Checks the C and C++ grammar at three levels: single tokenizers, the trees the parser builds,
 * and the highlight class that a piece of source gets. The token tables call _rawString and
 * _fallback directly, so a row states what one tokenizer takes at the start of its text, whatever
 * the grammar would allow there. The tree tables then show such tokens in context, for instance
 * two > closing nested template lists. The highlight table uses the same cppParser(), so a change
 * in node names or nesting can show up there as well.
 */
#include "stelvane_notes/src/editor/code/grammars/cpp.h"
#include "stelvane_notes/tests/code_systems/parse_harness.h"
#include "stelvane_notes/tests/code_systems/token_harness.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::grammars::cpp {
namespace {

using codetest::expectTokens;

TEST(CppTokens, RawStrings) {
    // A row gives the text, the expected term and the offset where the token ends; -1 and 0 mean
    // that no token is taken. In the first row the closing quote is at 7, so the end is 8. The (
    // decides what happens to open input: after it the token runs to the end of the text, before
    // it, as in R"abc, there is no token at all.
    expectTokens(_rawString(), {
        {"R\"(a)b)\";", Term::RawString, 8},           // the ')' inside is not followed by a quote
        {"R\"xy(a)x)xy\"x", Term::RawString, 12},      // ")x)" does not close, ")xy\"" does
        {"R\"xy(a)xy)xy\"", Term::RawString, 13},      // ")xy)" is no close either
        {"u8R\"(x)\"", Term::RawString, 8},
        {"uR\"(x)\"", Term::RawString, 7},
        {"UR\"(x)\"", Term::RawString, 7},
        {"LR\"(x)\"", Term::RawString, 7},
        {"R\"d(open", Term::RawString, 8},             // unterminated: to the end
        {"R\"(", Term::RawString, 3},
        {"u8\"x\"", -1, 0},
        {"R'x'", -1, 0},
        {"Rx", -1, 0},
        {"LU\"x\"", -1, 0},
        {"R\"a b(x)a b\"", -1, 0},        // a blank in the delimiter
        {"R\"a)(x)a)\"", -1, 0},          // a ')' in the delimiter
        {"R\"a\t(x)a\t\"", -1, 0},
        {"R\"a\n(x)a\n\"", -1, 0},
        {"R\"abc", -1, 0},                // the input ends before the '('
    });
}

TEST(CppTokens, MacroNamesAndShiftHalves) {
    // A macro name here is a run of two or more capitals, digits or underscores with a capital
    // among them: A1 passes, A is too short, 12 and __ have no letter. The run must not go on into
    // a lower-case letter, so FOOb gives nothing rather than FOO. Of >> just the first > is taken,
    // which leaves the second to be read on its own.
    expectTokens(_fallback(), {
        {"FOO", Term::MacroName, 3},
        {"FOO_BAR(x)", Term::MacroName, 7},
        {"A1", Term::MacroName, 2},
        {"_X9", Term::MacroName, 3},
        {"1A", Term::MacroName, 2},
        {"FOO.bar", Term::MacroName, 3},
        {"A", -1, 0},
        {"FOOb", -1, 0},
        {"Foo", -1, 0},
        {"__", -1, 0},
        {"12", -1, 0},
        {"ÄB", -1, 0},
        {">>", Term::ShiftHalf, 1},
        {">>=", Term::ShiftHalf, 1},
        {">=", -1, 0},
        {"> >", -1, 0},
    });
}

} // namespace
} // namespace stelvane::notes::code::grammars::cpp

namespace stelvane::notes::code::grammars::cpp {
namespace {

TEST(CppParser, ProgramForCAndCpp) {
    for (const char *text : {"int main(void) { return 0; }", "auto f() -> int { return 0; }", ""}) {
        const lr::ParsedCodeRef code = codetest::parseText(cppParser(), QString::fromUtf8(text));
        // The result is dereferenced below, so a null one has to end the test here. The empty text
        // must give a result as well.
        ASSERT_TRUE(code) << text;
        EXPECT_EQ(code->parser.topTerm(), Term::Program) << text;
        EXPECT_EQ(code->parser.nameOf(Term::Program), "Program");
    }
}

TEST(CppParser, NestedTemplateClosersAndRawStrings) {
    // The >> after int becomes two separate > leaves, one closing the inner argument list and one
    // the outer, while a >> 2 has to come out as a single BitOp. The raw string has )" in its
    // body, which does not close it because the delimiter x is missing in between.
    codetest::expectTrees(cppParser(), {
        {"std::vector<std::vector<int>> v;",
         "Program(Declaration(TemplateType(ScopedTypeIdentifier(NamespaceIdentifier,::,TypeIdentifier),"
         "TemplateArgumentList(<,TypeDescriptor(TemplateType(ScopedTypeIdentifier(NamespaceIdentifier,::,"
         "TypeIdentifier),TemplateArgumentList(<,TypeDescriptor(PrimitiveType),>))),>)),Identifier))"},
        {"int x = a >> 2;", "Program(Declaration(PrimitiveType,InitDeclarator(Identifier,BinaryExpression(Identifier,"
                            "BitOp,Number))))"},
        {"auto s = R\"x(a)\"b)x\";", "Program(Declaration(auto,InitDeclarator(Identifier,RawString)))"},
    });
}

// A string's escapes are nodes of their own; the string stays inside its declaration.
TEST(CppParser, StringsHoldTheirEscapes) {
    // The literals here are escaped once more than the text that gets parsed. The include path
    // reaches the parser with two backslashes, and these form its one EscapeSequence.
    codetest::expectTrees(cppParser(), {
        {"char *s = \"a\\n\";",
         "Program(Declaration(PrimitiveType,InitDeclarator(PointerDeclarator(Identifier),String(EscapeSequence))))"},
        // \q is no escape; \" \x41 \101 are
        {"x = \"\\q\\\"\\x41\\101\";",
         "Program(ExpressionStatement(AssignmentExpression(Identifier,String(EscapeSequence,EscapeSequence,"
         "EscapeSequence))))"},
        {"#include \"a\\\\b.h\"\nint y;", "Program(IncludeDirective(#include,String(EscapeSequence)),"
                                          "Declaration(PrimitiveType,Identifier))"},
        {"f(u8\"x\" L\"y\");", "Program(ExpressionStatement(CallExpression(Identifier,ArgumentList((,"
                               "ConcatenatedString(String,String),)))))"},
    });
}

// alignas before a declaration and a type name called like a function.
TEST(CppParser, AlignasAndFunctionalCasts) {
    // The argument decides the shape: alignas(16) holds a Number, alignas(T) a TypeDescriptor. In
    // the casts a type stands where a call has its function name, and braces give an
    // InitializerList in place of the ArgumentList. After std:: the last name still counts: string
    // is a TypeIdentifier, uint64_t a PrimitiveType.
    codetest::expectTrees(cppParser(), {
        {"alignas(16) char buf[n];",
         "Program(Declaration(Attribute(alignas,(,Number,)),PrimitiveType,ArrayDeclarator(Identifier,[,Identifier,])))"},
        {"alignas(T) T data[4];", "Program(Declaration(Attribute(alignas,(,TypeDescriptor(TypeIdentifier),)),"
                                  "TypeIdentifier,ArrayDeclarator(Identifier,[,Number,])))"},
        {"auto n = unsigned(x);", "Program(Declaration(auto,InitDeclarator(Identifier,CallExpression("
                                  "SizedTypeSpecifier(TypeSize),ArgumentList((,Identifier,))))))"},
        {"auto m = int(y);", "Program(Declaration(auto,InitDeclarator(Identifier,CallExpression(PrimitiveType,"
                             "ArgumentList((,Identifier,))))))"},
        {"auto p = std::string{\"a\"};", "Program(Declaration(auto,InitDeclarator(Identifier,CallExpression("
                                       "ScopedTypeIdentifier(NamespaceIdentifier,::,TypeIdentifier),"
                                       "InitializerList({,String,})))))"},
        {"auto k = std::uint64_t(1);", "Program(Declaration(auto,InitDeclarator(Identifier,CallExpression("
                                       "ScopedTypeIdentifier(NamespaceIdentifier,::,PrimitiveType),"
                                       "ArgumentList((,Number,))))))"},
    });
}

TEST(CppHighlight, TagsByNodeAndContext) {
    // The second column is the piece of source looked at, the third its class, with an empty
    // string for no class. Rows come in pairs that differ by context: b is codeName in a.b() but
    // codeProperty in a.b = 1. FOO_BAR(x); with its semicolon is a call, while FOO(x) before a
    // declaration is a macro and gets no class. An escape splits its string, so the text before
    // and after \t is checked separately.
    codetest::expectHighlights(cppParser(), {
        {"int *p = NULL;", "NULL", "codeLiteral"},
        {"int *p = nullptr;", "nullptr", "codeLiteral"},
        {"#include <stdio.h>\n", "#include", "mark"},
        {"#include <stdio.h>\n", "<stdio.h>", "codeString"},
        {"#define LIMIT 10\n", "#define", "mark"},
        {"#define LIMIT 10\n", "10", "codeMeta"},
        {"f(x);", "f", "codeName"},
        {"f(x);", "x", ""},
        {"a::f(x);", "f", "codeName"},
        {"int f(int a);", "f", "codeName"},
        {"x = y;", "y", ""},
        {"a.b();", "b", "codeName"},
        {"a.b = 1;", "b", "codeProperty"},
        {"unsigned n;", "unsigned", "codeType"},
        {"struct A { void f() override; };", "override", "codeKeyword"},
        {"Class x;", "Class", "codeType"},
        {"auto s = R\"(a)\";", "R\"", "codeString"},
        {"int a = b >> 2;", ">>", "codePunctuation"},
        {"FOO_BAR(x);", "FOO_BAR", "codeName"},
        {"FOO(x)\nint y;", "FOO", ""}, // a MacroName
        {"struct A { ~A(); };", "~A", "codeName"},
        {"auto d = 12_km;", "_km", "codeLiteral"},
        {"import mod;", "mod", "codeType"},
        {"export module mod:part;", "part", "codeInfo"},
        {"void f() { again: x++; }", "again", "codeInfo"},
        {"#ifdef X\n#endif\n", "#ifdef", "mark"},
        {"#ifdef X\n#endif\n", "#endif", "mark"},
        {"#define F(a) a+1\n", "a+1", "codeMeta"},
        {"char *s = \"a\\tb\";", "\\t", "codeLiteral"},
        {"char *s = \"a\\tb\";", "\"a", "codeString"},
        {"char *s = \"a\\tb\";", "b\"", "codeString"},
    });
}

} // namespace
} // namespace stelvane::notes::code::grammars::cpp
