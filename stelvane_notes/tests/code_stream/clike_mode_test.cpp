/*
 * Reads short texts with the C-like modes (C#, Kotlin, Objective-C, Dart, Scala) and compares the
 * result with an expected string. That string writes a styled run as "[text]style", puts a blank
 * between runs, and leaves out text without a style, such as blanks or ";". Most tests are tables
 * passed to one helper. The context test instead drives the tokenizer by hand and looks at the
 * stack kept in the state.
 */
#include "stelvane_notes/src/editor/code/stream/clike_mode.h"
#include "stelvane_notes/tests/code_stream/stream_test_util.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::stream {
namespace {

struct ClikeCase {
    const char *text;
    const char *styled; // lines separated by "\n"
};

// One mode object reads the whole table, so anything a mode kept outside its state would leak from
// one case into the next.
void expectClike(const std::shared_ptr<StreamModeBase> &mode, const std::vector<ClikeCase> &cases) {
    for (const ClikeCase &c : cases)
        EXPECT_EQ(testing::styledLines(*mode, QString::fromUtf8(c.text)).join(u'\n').toStdString(), c.styled)
            << c.text;
}

// A comment left open carries over the line end through the state, and an escaped quote does not
// close a string.
TEST(ClikeMode, NumbersAndPunctuation) {
    expectClike(csharpMode(), {
        {"x = .5 + 0x1F;", "[x]variable [=]operator [.5]number [+]operator [0x1F]number"},
        {"a.b", "[a]variable [b]variable"},
        {"a /* c */ b // d", "[a]variable [/* c */]comment [b]variable [// d]comment"},
        {"/* open\nstill */ x", "[/* open]comment\n[still */]comment [x]variable"},
        {"s = \"a\\\"b\"", "[s]variable [=]operator [\"a\\\"b\"]string"},
    });
    expectClike(kotlinMode(), {{"val n = 10ul", "[val]keyword [n]def [=]operator [10ul]number"}});
}

// "#" starts a directive only as the first thing on a line: in "a # b" it is a plain variable. A
// trailing backslash carries the directive over one line end, so "B" is still meta and "c" is not.
TEST(ClikeMode, ObjectiveC) {
    expectClike(objectiveCMode(), {
        {"int *p;", "[int]type [*]type [p]variable"},
        {"__block _Bool _value;", "[__block]builtin [_Bool]builtin [_value]variable"},
        {"size_t n; BOOL ok;", "[size_t]type [n]variable [BOOL]type [ok]variable"},
        {"@interface Foo", "[@interface]keyword [Foo]def"},
        {"#define A \\\n  B\nc", "[#define A \\]meta\n[B]meta\n[c]variable"},
        {"#include <x> // c", "[#include <x> ]meta [// c]comment"},
        {"a # b", "[a]variable [#]variable [b]variable"},
        {"x = YES;", "[x]variable [=]operator [YES]atom"},
    });
}

// "Main" before "(" is a definition after the type "int" but a variable after "=". In a verbatim
// string a doubled quote does not close it and the line end is kept, while an ordinary string left
// open ends with its line.
TEST(ClikeMode, CSharpDefinitions) {
    expectClike(csharpMode(), {
        {"static int Main(", "[static]keyword [int]type [Main]def"},
        {"x = Main(", "[x]variable [=]operator [Main]variable"},
        {"class A", "[class]keyword [A]def"},
        {"struct S record R namespace N", "[struct]keyword [S]def [record]keyword [R]def [namespace]keyword [N]def"},
        // A type at the end of one line makes a name at the start of the next a definition.
        {"public static string\nName()", "[public]keyword [static]keyword [string]type\n[Name]def"},
        {"@\"a \"\"q\"\"\nb\" x", "[@\"a \"\"q\"\"]string\n[b\"]string [x]variable"},
        {"@Attr", "[@Attr]meta"},
        // Definitions by type are found at top scope, which a namespace's braces keep but a class's do not.
        {"namespace N {\n  int F()", "[namespace]keyword [N]def\n[int]type [F]def"},
        {"class C {\n  int F()", "[class]keyword [C]def\n[int]type [F]variable"},
        {"s = \"open\nx", "[s]variable [=]operator [\"open]string\n[x]variable"},
    });
}

TEST(ClikeMode, ContextStack) {
    auto mode = csharpMode();
    // The cast is not checked at run time, so csharpMode() has to answer a Clike object.
    auto &clike = static_cast<Clike &>(*mode);
    auto types = [&](const QString &text) {
        ClikeState state = clike.startState(2);
        StringStream stream(text);
        while (!stream.eol()) {
            // The start of the token moves up to the read position before each call, so the text
            // between the two is the token just read.
            stream.start = stream.pos;
            clike.token(stream, state);
        }
        QStringList chain;
        // Follows prev from the innermost context outwards, so "top" comes last in the answer.
        for (auto ctx = state.context; ctx; ctx = ctx->prev) chain.append(ctx->type);
        return chain.join(u' ').toStdString();
    };
    EXPECT_EQ(types("{ a; b"), "statement } top");
    EXPECT_EQ(types("{ a; b }"), "top");
    // "f" opened a statement before the parenthesis, so the ")" context lies on it.
    EXPECT_EQ(types("f(a, b"), ") statement top");
    EXPECT_EQ(types("{ a,"), "} top");         // blank after ",": statements pop
    EXPECT_EQ(types("{ a, b"), "statement } top"); // more after ",": they stay
    EXPECT_EQ(types("{ a, // c"), "} top");
    // An unmatched "}" finds nothing to close and leaves the outermost context in place.
    EXPECT_EQ(types("}"), "top");
}

// Interpolation splits a string into runs, and the "$", "${" and "}" around the name get no style.
// The r prefix turns this off. A single-quoted string left open goes on in the next line, unlike
// in C#.
TEST(ClikeMode, Dart) {
    expectClike(dartMode(), {
        {"'a $b c'", "['a ]string [b]variable [c']string"},
        {"'a ${x + 1} b'", "['a ]string [x]variable [+]operator [1]number [b']string"},
        // A "}" inside the braces already ends the interpolation.
        {"'${ {} } z'", "[']string [} z']string"},
        {"r'a $b'", "[r'a $b']string"},
        {"Foo foo", "[Foo]type [foo]variable"},
        {"'open\nstill' x", "['open]string\n[still']string [x]variable"},
        {"x = ''; y", "[x]variable [=]operator ['']string [y]variable"},
        {"'''a\nb''' c", "['''a]string\n[b''']string [c]variable"},
        {"@override int x;", "[@override]meta [int]builtin [x]variable"},
    });
}

TEST(ClikeMode, Kotlin) {
    expectClike(kotlinMode(), {
        {"val s = \"a ${x}\"", "[val]keyword [s]def [=]operator [\"a ${x}\"]string"},
        {"\"a ${b} c\" d", "[\"a ${b} c\"]string [d]variable"},
        {"\"open\nx", "[\"open]string\n[x]variable"},
        {"\"\"\"one\ntwo\"\"\" x", "[\"\"\"one]string\n[two\"\"\"]string [x]variable"},
        {"import a.*", "[import]keyword [a]variable [*]variable"},
        {"a * b", "[a]variable [*]operator [b]variable"},
        {"/* a /* b */ c */ d", "[/* a /* b */ c */]comment [d]variable"},
        {"@Test fun f()", "[@Test]meta [fun]keyword [f]def"},
    });
}

// The closing quote decides between a character and a symbol: "'c'" is a character, "'sym" an
// atom. Single quotation marks inside a triple-quoted string do not close it.
TEST(ClikeMode, Scala) {
    expectClike(scalaMode(), {
        {"/* a /* b */ c */ d", "[/* a /* b */ c */]comment [d]variable"},
        {"'c' '\\n' 'sym", "['c']character ['\\n']character ['sym]atom"},
        {"\"\"\"a \"b\" c\"\"\" d", "[\"\"\"a \"b\" c\"\"\"]string [d]variable"},
        {"\"\"\"a\nb\"\"\"", "[\"\"\"a]string\n[b\"\"\"]string"},
        {"def f: Int", "[def]keyword [f]def [Int]type"},
        {"x match { case _ => 1 }", "[x]variable [match]keyword [case]keyword [_]keyword [=>]operator [1]number"},
    });
}

} // namespace
} // namespace stelvane::notes::code::stream
