/*
 * Runs the JavaScript tokenizer functions one at a time, without a full parse, and checks which
 * token each makes at a given offset. A table row pairs a text and offset with a fake parse stack
 * and the expected result. The loop wraps the row's tokenizer in a callback for readToken and
 * compares what comes back. Small factories bind the line break flag in advance, so tokenizers
 * with different parameters share one signature. A second test checks trackNewline, which turns a
 * flag and a term into the next flag.
 */
#include "stelvane_notes/src/editor/code/grammars/javascript_tokens.h"
#include "stelvane_notes/tests/code_web/web_token_fakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace stelvane::notes::code::webtest {
namespace {

namespace jt = grammars::javascript_tokens;

struct JsTokenCase {
    const char *what;
    // A std::function is needed because the rows mix closures of different types with the plain
    // function jsxToken.
    std::function<void(lr::InputStream &, FakeStack &)> run;
    QString text;
    // Where reading starts; the text before it stays in the input. In "a++" with at 1, the
    // expected token runs from 1 to 3, so offsets count from the start of the text, with the end
    // exclusive.
    int at;
    FakeStack stack;
    // Empty when no token may be made. That differs from a zero-width token: an inserted semicolon
    // in "return\nx" is a real token from 7 to 7.
    std::optional<Token> expected;
};

// Shorthands binding the context (a line break seen or not).
auto opToken(bool lineBreak) {
    // Captures by value, since the parameter is gone by the time a row runs.
    return [=](lr::InputStream &in, FakeStack &st) { jt::operatorToken(in, st, lineBreak); };
}
auto insertSemi(bool lineBreak) {
    // The stack goes unnamed here and in the next two factories: their tokenizers take only the
    // input and the flag, but the signature must match.
    return [=](lr::InputStream &in, FakeStack &) { jt::insertSemicolon(in, lineBreak); };
}
auto noSemi(bool lineBreak) {
    return [=](lr::InputStream &in, FakeStack &) { jt::noSemicolon(in, lineBreak); };
}
auto noSemiType(bool lineBreak) {
    return [=](lr::InputStream &in, FakeStack &) { jt::noSemicolonType(in, lineBreak); };
}
void jsxToken(lr::InputStream &in, FakeStack &st) { jt::jsx(in, st); }

// The second list switches on dialect 0. With an empty stack the same "<div>" yields no token.
const FakeStack kJsxOn{{}, {0}};
// The first list holds the terms the fake parser state can shift. It decides between readings:
// "a++" at 1 is postfix with this stack and prefix with an empty one, and after a line break it is
// prefix even with this stack.
const FakeStack kPostfixShiftable{{jt::kPostfixOp}, {}};

TEST(JavaScriptTokens, EachTokenizerOnSmallTexts) {
    const std::vector<JsTokenCase> cases = {
        {"++ after a line break is prefix", opToken(true), "a\n++b", 2, kPostfixShiftable, Token{jt::kPrefixOp, 2, 4}},
        {"++ on one line is postfix where it can shift", opToken(false), "a++", 1, kPostfixShiftable, Token{jt::kPostfixOp, 1, 3}},
        {"++ on one line is prefix where postfix cannot shift", opToken(false), "a++", 1, {}, Token{jt::kPrefixOp, 1, 3}},
        {"-- like ++", opToken(false), "a--", 1, kPostfixShiftable, Token{jt::kPostfixOp, 1, 3}},
        {"a single + is no token", opToken(false), "a+b", 1, kPostfixShiftable, std::nullopt},
        {"+- is no token", opToken(false), "a+-b", 1, kPostfixShiftable, std::nullopt},
        {"?. before a name", opToken(false), "x?.y", 1, {}, Token{jt::kQuestionDot, 1, 3}},
        {"?. before a digit is a conditional", opToken(false), "x ?.5 : y", 2, {}, std::nullopt},
        {"? alone", opToken(false), "x ? y : z", 2, {}, std::nullopt},

        {"<div> starts JSX", jsxToken, "<div>", 0, kJsxOn, Token{jt::kJsxStartTag, 0, 1}},
        {"<> starts JSX", jsxToken, "<>", 0, kJsxOn, Token{jt::kJsxStartTag, 0, 1}},
        {"<{ starts JSX", jsxToken, "<{", 0, kJsxOn, Token{jt::kJsxStartTag, 0, 1}},
        {"< div > with blanks", jsxToken, "< div >", 0, kJsxOn, Token{jt::kJsxStartTag, 0, 1}},
        {"<T, is a type parameter list", jsxToken, "<T,>() => x", 0, kJsxOn, std::nullopt},
        {"<T extends U is a type parameter list", jsxToken, "<T extends U>", 0, kJsxOn, std::nullopt},
        {"<T extendsFoo is JSX", jsxToken, "<T extendsFoo>", 0, kJsxOn, Token{jt::kJsxStartTag, 0, 1}},
        {"<T ext is JSX", jsxToken, "<T ext>", 0, kJsxOn, Token{jt::kJsxStartTag, 0, 1}},
        {"<T extends at the end", jsxToken, "<T extends", 0, kJsxOn, std::nullopt},
        {"a close tag is read elsewhere", jsxToken, "</div>", 0, kJsxOn, std::nullopt},
        {"no JSX without the dialect", jsxToken, "<div>", 0, {}, std::nullopt},
        {"< at the end", jsxToken, "<", 0, kJsxOn, Token{jt::kJsxStartTag, 0, 1}},

        {"semicolon inserted after a line break", insertSemi(true), "return\nx", 7, {}, Token{jt::kInsertSemicolon, 7, 7}},
        {"semicolon inserted before }", insertSemi(false), "a }", 2, {}, Token{jt::kInsertSemicolon, 2, 2}},
        {"semicolon inserted at the end", insertSemi(false), "a", 1, {}, Token{jt::kInsertSemicolon, 1, 1}},
        {"no semicolon before a word on the line", insertSemi(false), "a b", 2, {}, std::nullopt},

        {"no-semicolon marker before a word", noSemi(false), "a (", 2, {}, Token{jt::kNoSemicolon, 2, 2}},
        {"no marker after a line break", noSemi(true), "a\n(", 2, {}, std::nullopt},
        {"no marker before //", noSemi(false), "a// c", 1, {}, std::nullopt},
        {"no marker before /*", noSemi(false), "a/* c */", 1, {}, std::nullopt},
        {"no marker before a division", noSemi(false), "a/b", 1, {}, Token{jt::kNoSemicolon, 1, 1}},
        {"no marker before a space", noSemi(false), "a b", 1, {}, std::nullopt},
        {"no marker before }", noSemi(false), "a}", 1, {}, std::nullopt},
        {"no marker before ;", noSemi(false), "a;", 1, {}, std::nullopt},
        {"no marker at the end", noSemi(false), "a", 1, {}, std::nullopt},

        {"type marker before [", noSemiType(false), "T[]", 1, {}, Token{jt::kNoSemicolonType, 1, 1}},
        {"no type marker after a line break", noSemiType(true), "T\n[]", 2, {}, std::nullopt},
        {"no type marker before another", noSemiType(false), "T<", 1, {}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const and a tokenizer takes its stack by mutable reference, so each row
        // works on its own copy.
        FakeStack stack = c.stack;
        EXPECT_EQ(readToken(c.text, c.at, [&](lr::InputStream &in) { c.run(in, stack); }), c.expected);
    }
}

TEST(JavaScriptTokens, LineBreakContextSurvivesOnlyCommentsAndSpaces) {
    namespace terms = grammars::javascript_terms;
    // Each step supplies its own starting flag, so the rows don't depend on one another or on
    // their order.
    struct Step {
        bool before;
        int term;
        bool after;
    };
    const Step steps[] = {
        {false, terms::newline, true},
        {true, terms::LineComment, true},
        {true, terms::spaces, true},
        {false, terms::spaces, false},
        {true, terms::blockCommentStart, true}, // the pieces of a block comment: "/*",
        {true, terms::blockCommentText, true},  // its text
        {true, terms::blockCommentEnd, true},   // and "*/"
        {false, terms::blockCommentEnd, false},
        {false, terms::blockCommentBreak, true}, // a line break inside it
        {true, terms::identifier, false},       // a name
        {true, terms::insertSemi, false},       // an inserted semicolon
    };
    for (const auto &s : steps)
        EXPECT_EQ(jt::trackNewline(s.before, s.term), s.after) << s.term;
}

} // namespace
} // namespace stelvane::notes::code::webtest
