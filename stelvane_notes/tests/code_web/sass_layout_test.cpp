/*
 * Holds Sass tokenizers to exact results on short texts. Each row of the first test names a
 * tokenizer, a text, an offset and a FakeStack; the loop passes them to readToken, which stands
 * the input at that offset and returns the accepted token or none. The stack's dialect set
 * separates the two syntaxes: rows with dialect 0 expect indented Sass, and rows without it expect
 * SCSS. The second test calls no tokenizer: it chains indent levels and fixes their hashes.
 */
#include "stelvane_notes/src/editor/code/grammars/sass_tokens.h"
#include "stelvane_notes/tests/code_web/web_token_fakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace stelvane::notes::code::webtest {
namespace {

namespace st = grammars::sass_tokens;
namespace sass = grammars::sass_terms;

// One row of the table. A token's from and to are offsets into text, like at, with to exclusive;
// an empty expected means that the tokenizer must accept nothing.
struct SassLayoutCase {
    const char *what;
    std::function<void(lr::InputStream &, FakeStack &)> run;
    QString text;
    int at;
    FakeStack stack;
    std::optional<Token> expected;
};

// Binds the depth of the current level so that the tokenizer fits the two-argument run. At the
// second line of "a\n  b", depth 0 expects an indent over [2,4), and depth 2 expects no token.
auto indentAt(int depth) {
    return [=](lr::InputStream &in, FakeStack &s) { st::indentation(in, s, depth); };
}
void sassSpaces(lr::InputStream &in, FakeStack &s) { st::spaces(in, s); }
void sassComments(lr::InputStream &in, FakeStack &s) { st::comments(in, s); }
void sassMixins(lr::InputStream &in, FakeStack &s) { st::indentedMixins(in, s); }

// No term is shiftable here, yet the row "a line feed after text" expects a newline token, so that
// token must not depend on canShift.
const FakeStack kIndented{{}, {0}};
// Offers newline, blankLineStart and eof as well, to show that without dialect 0 blanks and line
// feeds still become one whitespace token.
const FakeStack kScss{{sass::newline, sass::blankLineStart, sass::eof, sass::whitespace}, {}};
// With blankLineStart on offer, a blank or comment line gives an empty token at its start, while
// an indented text line gives whitespace.
const FakeStack kIndentedBlankLines{{sass::blankLineStart, sass::eof}, {0}};

// An indent token covers the blanks, and a dedent is empty. In indented comments, a line two
// columns deeper than the comment's start continues it: from column 2, four blanks go on and three
// end it.
TEST(SassLayout, LayoutTokensOnSmallTexts) {
    const std::vector<SassLayoutCase> cases = {
        {"a deeper line", indentAt(0), "a\n  b", 2, kIndented, Token{sass::indent, 2, 4}},
        {"back to column 0", indentAt(2), "a\n  b\nc", 6, kIndented, Token{sass::dedent, 6, 6}},
        {"a shallower line under two levels", indentAt(4), "a\n b", 2, kIndented, Token{sass::dedent, 2, 2}},
        {"between two levels after popping", indentAt(0), "a\n b", 2, kIndented, Token{sass::indent, 2, 3}},
        {"a line at the level", indentAt(2), "a\n  b", 2, kIndented, std::nullopt},
        {"an empty line", indentAt(2), "a\n\nb", 2, kIndented, std::nullopt},
        {"an all-space line", indentAt(0), "a\n    \nb", 2, kIndented, std::nullopt},
        {"a line starting with a comment", indentAt(4), "a\n// c", 2, kIndented, std::nullopt},
        {"the first line", indentAt(0), "  a", 0, kIndented, std::nullopt},
        {"the end under a level", indentAt(2), "a", 1, kIndented, Token{sass::dedent, 1, 1}},
        {"the end at the top", indentAt(0), "a\n", 2, kIndented, std::nullopt},
        {"nothing in SCSS", indentAt(0), "a\n  b", 2, {}, std::nullopt},

        {"SCSS: blanks and line feeds together", sassSpaces, "a \n\t b", 1, kScss, Token{sass::whitespace, 1, 5}},
        {"SCSS: nothing before a word", sassSpaces, "a", 0, kScss, std::nullopt},
        {"a line feed after text", sassSpaces, "a\nb", 1, kIndented, Token{sass::newline, 1, 2}},
        {"a tab and blanks stop before the line feed", sassSpaces, "a\t  \nb", 1, kIndented, Token{sass::whitespace, 1, 4}},
        {"the end of the input", sassSpaces, "a", 1, kIndentedBlankLines, Token{sass::eof, 1, 1}},
        {"a blank line", sassSpaces, "a\n  \nb", 2, kIndentedBlankLines, Token{sass::blankLineStart, 2, 2}},
        {"a comment line", sassSpaces, "a\n  // c", 2, kIndentedBlankLines, Token{sass::blankLineStart, 2, 2}},
        {"the spaces of an indented line", sassSpaces, "a\n  b", 2, kIndentedBlankLines, Token{sass::whitespace, 2, 4}},
        {"the start of a text line", sassSpaces, "a\nb", 2, kIndentedBlankLines, std::nullopt},
        {"a line start where no blank line may stand", sassSpaces, "a\n  b", 2, kIndented, Token{sass::whitespace, 2, 4}},

        {"indented: a comment runs over deeper lines", sassComments, "// a\n  b\n c", 0, kIndented, Token{sass::LineComment, 0, 8}},
        {"indented: a comment after text ends at its line", sassComments, "a: b // c\n    d", 5, kIndented,
         Token{sass::LineComment, 5, 9}},
        {"indented: the threshold counts from the comment's column", sassComments, "  // a\n    b\n   c", 2, kIndented,
         Token{sass::LineComment, 2, 12}},
        {"indented: a block comment ends at */", sassComments, "/* a */ b", 0, kIndented, Token{sass::Comment, 0, 7}},
        {"indented: an open block comment ends at a shallow line", sassComments, "/* a\n  b\nc", 0, kIndented,
         Token{sass::Comment, 0, 8}},
        {"indented: a comment to the end of the input", sassComments, "// a\n  b", 0, kIndented, Token{sass::LineComment, 0, 8}},
        {"SCSS: a line comment", sassComments, "// a\n  b", 0, {}, Token{sass::LineComment, 0, 4}},
        {"SCSS: an open block comment runs to the end", sassComments, "/* a\nb", 0, {}, Token{sass::Comment, 0, 6}},
        {"SCSS: a block comment", sassComments, "/* a */ b", 0, {}, Token{sass::Comment, 0, 7}},
        {"SCSS: a slash", sassComments, "/ 2", 0, {}, std::nullopt},

        {"= is a mixin", sassMixins, "=a", 0, kIndented, Token{sass::IndentedMixin, 0, 1}},
        {"+ is an include", sassMixins, "+a", 0, kIndented, Token{sass::IndentedInclude, 0, 1}},
        {"SCSS: no shorthands", sassMixins, "=a", 0, {}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are const and run takes a mutable stack, so each row works on its own copy.
        FakeStack stack = c.stack;
        EXPECT_EQ(readToken(c.text, c.at, [&](lr::InputStream &in) { c.run(in, stack); }), c.expected);
    }
}

// The expected hashes follow 512 times the parent's hash plus 17 times the depth, kept to 32 bits:
// 512 * 34 + 17 * 4 = 17476.
TEST(SassLayout, LevelHashesWrapAtThirtyTwoBits) {
    const auto top = std::make_shared<const st::IndentLevel>();
    const auto two = st::makeIndentLevel(top, 2);
    const auto four = st::makeIndentLevel(two, 4);
    const auto six = st::makeIndentLevel(four, 6);
    const auto eight = st::makeIndentLevel(six, 8);
    EXPECT_EQ(two->hash, 34);
    EXPECT_EQ(four->hash, 17476);
    EXPECT_EQ(six->hash, 8947814);
    // The first value to wrap: 512 * 8947814 = 4581280768, less 2^32 leaves 286313472, and 17 * 8
    // brings it to 286313608.
    EXPECT_EQ(eight->hash, 286313608);
    EXPECT_EQ(eight->parent, six);
}

} // namespace
} // namespace stelvane::notes::code::webtest
