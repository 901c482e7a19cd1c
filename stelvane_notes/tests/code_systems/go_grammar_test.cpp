#include "stelvane_notes/src/editor/code/grammars/go.h"
#include "stelvane_notes/tests/code_systems/token_harness.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::go {
namespace {

TEST(GoTokens, SemicolonAtLineEndsAfterAStatementEnd) {
    struct SemicolonCase {
        const char *text;
        bool canEnd; // the context: the last token can end a statement
        bool inserted;
    };
    const SemicolonCase cases[] = {
        {"\n", true, true},
        {"\r\n", true, true},
        {"", true, true},
        {"  \t// note\n", true, true},
        {"   ", true, true},
        {"/* c */\n", true, false},
        {"/ /", true, false},
        {"x", true, false},
        {"\n", false, false},
        {"", false, false},
        {"// note", false, false},
        {")", false, true},
        {"  }", false, true},
        {"  ]", false, false},
    };
    for (const SemicolonCase &c : cases) {
        const codetest::Lexed got = codetest::lexWith(
            [&](lr::InputStream &input) { _readSemicolon(input, c.canEnd); }, QString::fromUtf8(c.text));
        EXPECT_EQ(got.term, c.inserted ? 177 : -1) << c.text << " after " << c.canEnd;
        if (c.inserted) {
            EXPECT_EQ(got.end, 0) << c.text; // empty, before any blanks looked across
        }
    }
}

TEST(GoTokens, TrackerRemembersTokensThatEndStatements) {
    // String, ')', Number, Rune, '}', ']', IncDecOp, return, break, continue, fallthrough, identifier
    for (int term : {12, 13, 17, 20, 25, 53, 95, 142, 144, 145, 148, 184}) {
        EXPECT_TRUE(codetest::shiftBool(_trackTokens(), false, term)) << term;
        EXPECT_TRUE(codetest::shiftBool(_trackTokens(), true, term)) << term;
    }
    // ';', the inserted semicolon, '(', ',', ':=', true/false, nil, a comment's parts, line comment
    for (int term : {7, 177, 14, 30, 100, 190, 191, 180, 181, 182, 183, 1})
        EXPECT_FALSE(codetest::shiftBool(_trackTokens(), true, term)) << term;
    // White space keeps what came before it.
    EXPECT_TRUE(codetest::shiftBool(_trackTokens(), true, 179));
    EXPECT_FALSE(codetest::shiftBool(_trackTokens(), false, 179));
}

} // namespace
} // namespace stelvane::notes::code::go
