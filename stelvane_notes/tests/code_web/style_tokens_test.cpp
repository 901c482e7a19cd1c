/*
 * Checks the word, unit and descendant tokenizers of CSS, Less and Sass, along with Less argument
 * lists and the ends of Sass interpolations. Small wrappers give the tokenizers one signature, so
 * runStyleCases can drive all three tables in the same way. Each row starts its tokenizer at one
 * offset and compares the single token read, or its absence. Similar texts recur across the tables
 * because the three languages differ in small ways, so a change made for one language should be
 * held against the rows of the others.
 */
#include "stelvane_notes/src/editor/code/grammars/css_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/less_tokens.h"
#include "stelvane_notes/src/editor/code/grammars/sass_tokens.h"
#include "stelvane_notes/tests/code_web/web_token_fakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace stelvane::notes::code::webtest {
namespace {

namespace ct = grammars::css_tokens;
namespace css = grammars::css_terms;
namespace less = grammars::less_terms;
namespace sass = grammars::sass_terms;
namespace lt = grammars::less_tokens;
namespace st = grammars::sass_tokens;

// One row: run is called with the input standing at offset at of text and with a copy of stack.
// Characters before that offset matter too, since several tokenizers decide by what precedes them.
struct StyleTokenCase {
    const char *what;
    std::function<void(lr::InputStream &, FakeStack &)> run;
    QString text;
    int at;
    FakeStack stack;
    std::optional<Token> expected;
};

// Runs the rows in order and goes on after a mismatch, because EXPECT_EQ does not stop the test.
// The trace adds the row's description to a failure, which would otherwise point at the same line
// for each row.
void runStyleCases(const std::vector<StyleTokenCase> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // run needs a mutable stack while the row is const; the copy also keeps one row from
        // affecting another.
        FakeStack stack = c.stack;
        EXPECT_EQ(readToken(c.text, c.at, [&](lr::InputStream &in) { c.run(in, stack); }), c.expected);
    }
}

// The last argument picks the set of terms: with kValueWords a plain word becomes identifier and a
// call name callee.
void cssWords(lr::InputStream &in, FakeStack &s) { ct::identifier(in, s, ct::kValueWords); }
// The same tokenizer with the query terms: "and" becomes queryIdentifier, and "style" before (
// becomes QueryCallee.
void cssQueryWords(lr::InputStream &in, FakeStack &s) { ct::identifier(in, s, ct::kQueryWords); }
// This tokenizer asks nothing of the parse stack, so the parameter is there only to match the
// signature of run.
void cssDescendant(lr::InputStream &in, FakeStack &) { ct::descendant(in); }
void cssUnit(lr::InputStream &in, FakeStack &) { ct::unit(in); }

// Lets the parser take VariableName and nothing else. The query rows use it as well: "--x" becomes
// queryVariable when VariableName is shiftable, but stays queryIdentifier when only queryVariable
// is.
const FakeStack kCssVariableShiftable{{css::VariableName}, {}};

// An escape takes its hex digits and one blank, so "a\41 b c" is a single word over [0,6) that
// ends after the b. A backslash before a line feed stays outside the word, while one at the end of
// the text belongs to it. A descendant token is empty and needs white space just before the
// offset: in "div p" it stands at 4, after the blank at 3. U+3000 counts as such a space and
// U+200B does not.
TEST(CssTokens, WordsUnitsAndDescendants) {
    runStyleCases({
        {"custom property where one may stand", cssWords, "--main-color: red", 0, kCssVariableShiftable,
         Token{css::VariableName, 0, 12}},
        {"custom property where none may stand", cssWords, "--main-color", 0, {}, Token{css::identifier, 0, 12}},
        {"custom property before (", cssWords, "--f(x)", 0, {}, Token{css::callee, 0, 3}},
        {"three dashes are no variable", cssWords, "---x", 0, kCssVariableShiftable, Token{css::identifier, 0, 4}},
        {"a lone dash", cssWords, "- 1", 0, kCssVariableShiftable, std::nullopt},
        {"a vendor prefix", cssWords, "-webkit-box;", 0, {}, Token{css::identifier, 0, 11}},
        {"digits inside a word", cssWords, "a2 b", 0, {}, Token{css::identifier, 0, 2}},
        {"a digit does not start one", cssWords, "2a", 0, {}, std::nullopt},
        {"a dash and a digit", cssWords, "-2px", 0, {}, std::nullopt},
        {"a call name stops before (", cssWords, "rgb(0 0 0)", 0, {}, Token{css::callee, 0, 3}},
        {"a hex escape and its blank", cssWords, "a\\41 b c", 0, {}, Token{css::identifier, 0, 6}},
        {"an escaped character", cssWords, "a\\.b c", 0, {}, Token{css::identifier, 0, 4}},
        {"an escape starts a word", cssWords, "\\31 0", 0, {}, Token{css::identifier, 0, 5}},
        {"a backslash at a line end", cssWords, "ab\\\nc", 0, {}, Token{css::identifier, 0, 2}},
        {"a backslash at the end of the text", cssWords, "ab\\", 0, {}, Token{css::identifier, 0, 3}},
        {"letters from 161 on", cssWords, QString::fromUtf8("caf\u00e9 x"), 0, {}, Token{css::identifier, 0, 4}},
        {"query words use their own terms", cssQueryWords, "and (", 0, {}, Token{css::queryIdentifier, 0, 3}},
        {"a query call", cssQueryWords, "style(", 0, {}, Token{css::QueryCallee, 0, 5}},
        {"a query variable where a declaration's may stand", cssQueryWords, "--x", 0, kCssVariableShiftable,
         Token{css::queryVariable, 0, 3}},
        {"no query variable where only the query one may", cssQueryWords, "--x", 0,
         FakeStack{{css::queryVariable}, {}}, Token{css::queryIdentifier, 0, 3}},

        {"px after its number", cssUnit, "10px", 2, {}, Token{css::Unit, 2, 4}},
        {"no unit after a blank", cssUnit, "10 px", 3, {}, std::nullopt},
        {"a percent sign", cssUnit, "50%;", 2, {}, Token{css::Unit, 2, 3}},
        {"digits go on in a unit", cssUnit, "2x3 ", 1, {}, Token{css::Unit, 1, 3}},
        {"no unit before a digit", cssUnit, "2.5", 1, {}, std::nullopt},

        {"between two selectors", cssDescendant, "div p", 4, {}, Token{css::descendantOp, 4, 4}},
        {"before a pseudo-class", cssDescendant, "a :hover", 2, {}, Token{css::descendantOp, 2, 2}},
        {"not before ::", cssDescendant, "a ::before", 2, {}, std::nullopt},
        {"not before a colon and a digit", cssDescendant, "a :1", 2, {}, std::nullopt},
        {"before * and &", cssDescendant, "a *", 2, {}, Token{css::descendantOp, 2, 2}},
        {"before &", cssDescendant, "a &", 2, {}, Token{css::descendantOp, 2, 2}},
        {"not before {", cssDescendant, "a {", 2, {}, std::nullopt},
        {"not without a blank", cssDescendant, "a.b", 1, {}, std::nullopt},
        {"not at the start", cssDescendant, "p", 0, {}, std::nullopt},
        {"after an ideographic space", cssDescendant, QString::fromUtf8("a\u3000p"), 2, {}, Token{css::descendantOp, 2, 2}},
        {"not after a zero-width space", cssDescendant, QString::fromUtf8("a\u200bp"), 2, {}, std::nullopt},
    });
}

// The Less tokenizers wrapped here take only the input, so the rows that use them leave the stack
// empty.
void lessArgList(lr::InputStream &in, FakeStack &) { lt::argList(in); }
void lessDescendant(lr::InputStream &in, FakeStack &) { lt::descendant(in); }
void lessUnit(lr::InputStream &in, FakeStack &) { lt::unit(in); }

// An opening parenthesis is argOpen only directly after a letter, digit or dash; after a blank, an
// operator or the start of the text it gives no token. Two results differ from CSS: "2x3" ends its
// unit before the 3, giving [1,2), and a colon followed by a digit still gets a descendant token,
// while * and & get none.
TEST(LessTokens, ArgListsUnitsAndDescendants) {
    runStyleCases({
        {"( after a name", lessArgList, ".mixin(", 6, {}, Token{less::argOpen, 6, 7}},
        {"( after a digit", lessArgList, "a2(", 2, {}, Token{less::argOpen, 2, 3}},
        {"( after a dash", lessArgList, "a-(", 2, {}, Token{less::argOpen, 2, 3}},
        {"( after a blank", lessArgList, "a (", 2, {}, std::nullopt},
        {"( after an operator", lessArgList, "1+(", 2, {}, std::nullopt},
        {"( at the start", lessArgList, "(", 0, {}, std::nullopt},

        {"px after its number", lessUnit, "10px", 2, {}, Token{less::Unit, 2, 4}},
        {"digits end a unit", lessUnit, "2x3", 1, {}, Token{less::Unit, 1, 2}},
        {"a percent sign", lessUnit, "50%", 2, {}, Token{less::Unit, 2, 3}},
        {"no unit after a blank", lessUnit, "10 px", 3, {}, std::nullopt},

        {"between two selectors", lessDescendant, "a b", 2, {}, Token{less::descendantOp, 2, 2}},
        {"not before *", lessDescendant, "a *b", 2, {}, std::nullopt},
        {"not before &", lessDescendant, "a &b", 2, {}, std::nullopt},
        {"before a colon and a letter", lessDescendant, "a :x", 2, {}, Token{less::descendantOp, 2, 2}},
        {"before a colon and a digit", lessDescendant, "a :1", 2, {}, Token{less::descendantOp, 2, 2}},
    });
}

// The stack is passed on because the same text can give different terms: "--gap" is
// queryIdentifier where that may be shifted and a plain identifier on an empty stack.
void sassWords(lr::InputStream &in, FakeStack &s) { st::identifier(in, s); }
void sassUnit(lr::InputStream &in, FakeStack &) { st::unit(in); }
void sassInterpolationEnd(lr::InputStream &in, FakeStack &) { st::interpolationEnd(in); }
void sassDescendant(lr::InputStream &in, FakeStack &) { st::descendant(in); }

// A word running into #{ forms one token with it: in ".item-#{$i}" the token from 1 ends at 8,
// past the brace. When both VariableName and queryIdentifier may be shifted, VariableName wins. A
// closing brace takes the word characters after it, so "}px " ends at 3, and if another #{
// follows, the token becomes InterpolationContinue. Unlike CSS, a backslash ends the word: "a\41"
// gives only [0,1).
TEST(SassTokens, WordsInterpolationsUnitsAndDescendants) {
    runStyleCases({
        {"a word up to #{", sassWords, ".item-#{$i}", 1, {}, Token{sass::InterpolationStart, 1, 8}},
        {"a lone #{", sassWords, "#{$i}", 0, {}, Token{sass::InterpolationStart, 0, 2}},
        {"a custom property", sassWords, "--gap:", 0, FakeStack{{sass::VariableName, sass::queryIdentifier}, {}}, Token{sass::VariableName, 0, 5}},
        {"a query word where one may stand", sassWords, "--gap", 0, FakeStack{{sass::queryIdentifier}, {}}, Token{sass::queryIdentifier, 0, 5}},
        {"a call name", sassWords, "--gap(", 0, {}, Token{sass::callee, 0, 5}},
        {"a plain word", sassWords, "--gap", 0, {}, Token{sass::identifier, 0, 5}},
        {"three dashes are no variable", sassWords, "---gap", 0, FakeStack{{sass::VariableName}, {}}, Token{sass::identifier, 0, 6}},
        {"no escapes in Sass", sassWords, "a\\41", 0, {}, Token{sass::identifier, 0, 1}},
        {"a lone dash", sassWords, "- ", 0, FakeStack{{sass::queryIdentifier}, {}}, std::nullopt},

        {"}px ends an interpolation", sassInterpolationEnd, "}px ", 0, {}, Token{sass::InterpolationEnd, 0, 3}},
        {"}-x#{ goes on", sassInterpolationEnd, "}-x#{", 0, {}, Token{sass::InterpolationContinue, 0, 5}},
        {"} before a blank", sassInterpolationEnd, "} a", 0, {}, Token{sass::InterpolationEnd, 0, 1}},
        {"no } no token", sassInterpolationEnd, "px", 0, {}, std::nullopt},

        {"px", sassUnit, "10px", 2, {}, Token{sass::Unit, 2, 4}},
        {"x3", sassUnit, "2x3;", 1, {}, Token{sass::Unit, 1, 3}},
        {"%", sassUnit, "50%", 2, {}, Token{sass::Unit, 2, 3}},
        {"after a space", sassUnit, "10 px", 3, {}, std::nullopt},

        {"before *", sassDescendant, "a *", 2, {}, Token{sass::descendantOp, 2, 2}},
        {"before &", sassDescendant, "a &-x", 2, {}, Token{sass::descendantOp, 2, 2}},
        {"before a colon and a letter", sassDescendant, "a :b", 2, {}, Token{sass::descendantOp, 2, 2}},
        {"not before a colon and a digit", sassDescendant, "a :1", 2, {}, std::nullopt},
        {"not at the start", sassDescendant, "a", 0, {}, std::nullopt},
    });
}

} // namespace
} // namespace stelvane::notes::code::webtest
