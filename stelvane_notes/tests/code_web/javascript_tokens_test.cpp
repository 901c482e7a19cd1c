#include "stelvane_notes/src/editor/code/grammars/javascript_tokens.h"
#include "stelvane_notes/tests/code_web/web_token_fakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace stelvane::notes::code::webtest {
namespace {

namespace jt = grammars::javascript_tokens;

struct JsTokenCase {
    const char *what;
    std::function<void(lr::InputStream &, FakeStack &)> run;
    QString text;
    int at;
    FakeStack stack;
    std::optional<Token> expected;
};

// Shorthands binding the context (a line break seen or not).
auto opToken(bool lineBreak) {
    return [=](lr::InputStream &in, FakeStack &st) { jt::operatorToken(in, st, lineBreak); };
}
auto insertSemi(bool lineBreak) {
    return [=](lr::InputStream &in, FakeStack &) { jt::insertSemicolon(in, lineBreak); };
}
auto noSemi(bool lineBreak) {
    return [=](lr::InputStream &in, FakeStack &) { jt::noSemicolon(in, lineBreak); };
}
auto noSemiType(bool lineBreak) {
    return [=](lr::InputStream &in, FakeStack &) { jt::noSemicolonType(in, lineBreak); };
}
void jsxToken(lr::InputStream &in, FakeStack &st) { jt::jsx(in, st); }

const FakeStack kJsxOn{{}, {0}};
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
        FakeStack stack = c.stack;
        EXPECT_EQ(readToken(c.text, c.at, [&](lr::InputStream &in) { c.run(in, stack); }), c.expected);
    }
}

TEST(JavaScriptTokens, LineBreakContextSurvivesOnlyCommentsAndSpaces) {
    namespace terms = grammars::javascript_terms;
    // A skipped token without a node of its own: spaces or a line break.
    constexpr int kSkipped = 100000;
    struct Step {
        const char *what;
        bool before;
        int term;
        const char *text;
        bool after;
    };
    const Step steps[] = {
        {"a line break", false, kSkipped, "\n", true},
        {"a carriage return", false, kSkipped, "\r", true},
        {"spaces keep it", true, kSkipped, "  ", true},
        {"spaces keep its absence", false, kSkipped, " \t", false},
        {"a line comment", true, terms::LineComment, "// c", true},
        {"a block comment", true, terms::BlockComment, "/* c */", true},
        {"a block comment on one line keeps its absence", false, terms::BlockComment, "/* c */", false},
        {"a block comment over two lines", false, terms::BlockComment, "/* c\n */", true},
        {"a name", true, terms::VariableName, "x", false},
        {"an inserted semicolon", true, terms::insertSemi, "", false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        const QString text = QString::fromUtf8(s.text);
        lr::InputStream in(text);
        in.reset(0);
        const bool named = s.term != kSkipped && s.term != terms::insertSemi;
        EXPECT_EQ(jt::trackNewline(s.before, s.term, named, in, int(text.size())), s.after);
    }
}

} // namespace
} // namespace stelvane::notes::code::webtest
