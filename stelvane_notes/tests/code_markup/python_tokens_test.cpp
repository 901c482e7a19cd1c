/*
 * Feeds short Python texts to single tokenizer functions and compares the token read at a given
 * offset, or its absence, with the expected one. Small wrappers fix the context record a tokenizer
 * reads. Such records form a chain of block, bracket and string levels, and shiftContext and
 * reduceContext return the record that is current after a shift or a reduction. One test runs
 * tokenizer and tracker in turn; the last two check the chain and its hash directly.
 */
#include "stelvane_notes/src/editor/code/grammars/python_tokens.h"
#include "stelvane_notes/tests/code_markup/markup_tokens.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

namespace py = grammars::python_tokens;

// A chain of block levels at the given columns under the top record.
py::ContextRef pythonBlocks(std::initializer_list<int> indents) {
    py::ContextRef cx = py::topContext();
    // The last column listed becomes the innermost level: {4, 8} gives a record at 8 whose parent
    // is at 4, under the top record. An empty list returns the top record itself.
    for (int indent : indents)
        cx = py::makeContext(cx, indent, 0);
    return cx;
}

py::ContextRef pythonString(int flags) { return py::makeContext(py::topContext(), 0, py::kInString | flags); }

auto pyIndentation(py::ContextRef cx) {
    return [cx](TestInput &in) { py::indentation(in, *cx); };
}
// The set names the terms the parser could shift at this point. Left empty, it makes a blank line
// yield an ordinary newline token instead of kBlankLineStart.
auto pyNewlines(py::ContextRef cx, std::set<int> shiftable = {}) {
    return [cx, shiftable](TestInput &in) {
        TestStack stack{shiftable};
        py::newlines(in, stack, *cx);
    };
}
auto pyStrings(int flags) {
    py::ContextRef cx = pythonString(flags);
    return [cx](TestInput &in) { py::strings(in, *cx); };
}
void pyPrint(TestInput &in) { py::legacyPrint(in); }

// The tracker's shift for a token of the given text.
py::ContextRef shiftText(const py::ContextRef &cx, int term, const QString &text) {
    // The tracker learns the bracket terms from this list, so a test must shift one of these
    // numbers to open a bracket level; 1001 serves as the opening parenthesis below.
    const py::OpenerTerms openers{.brackets = {1001, 1002, 1003}};
    return py::shiftContext(cx, term, openers, [&] { return text; });
}

// A row gives a description, the tokenizer, the text, the offset to read from and the token as
// term, start and end. The token ends at 5 although the tokenizer looks further: blanks are passed
// over to find what follows, so "print  (x)" is refused like "print(x)".
TEST(PythonTokens, LegacyPrint) {
    expectTokens({
        {"print and a name", pyPrint, "print x", 0, Token{py::kPrintKeyword, 0, 5}},
        {"print and a tab", pyPrint, "print\tx", 0, Token{py::kPrintKeyword, 0, 5}},
        {"the last five characters", pyPrint, "print", 0, Token{py::kPrintKeyword, 0, 5}},
        {"a call", pyPrint, "print(x)", 0, std::nullopt},
        {"a call after blanks", pyPrint, "print  (x)", 0, std::nullopt},
        {"a member", pyPrint, "print.x", 0, std::nullopt},
        {"a comment", pyPrint, "print  # c", 0, std::nullopt},
        {"a line end", pyPrint, "print\n", 0, std::nullopt},
        {"a longer word", pyPrint, "printer x", 0, std::nullopt},
        {"another word", pyPrint, "prune x", 0, std::nullopt},
    });
}

// A tab moves on to the next multiple of 8 rather than adding 8: from column 2 or 7 it reaches 8,
// and from column 8 it reaches 16.
TEST(PythonTokens, Columns) {
    EXPECT_EQ(py::countIndent(u"\t"), 8);
    EXPECT_EQ(py::countIndent(u"  \t"), 8);
    EXPECT_EQ(py::countIndent(u"\t  "), 10);
    EXPECT_EQ(py::countIndent(u"       \t"), 8);
    EXPECT_EQ(py::countIndent(u"        \t"), 16);
}

// An indent covers the line's leading blanks, but a dedent is empty (2 to 2), so reading can go on
// at the same offset and close further levels. The column is compared with the innermost level's:
// 2 against 4 is a dedent, 4 against 4 gives nothing. Blank and comment-only lines must give
// nothing, or they would end the block they stand in.
TEST(PythonTokens, IndentAndDedent) {
    expectTokens({
        {"a deeper line", pyIndentation(pythonBlocks({})), "a\n\tb", 2, Token{py::kIndent, 2, 3}},
        {"a deeper line after a carriage return", pyIndentation(pythonBlocks({})), "a\r  b", 2, Token{py::kIndent, 2, 4}},
        {"the same column", pyIndentation(pythonBlocks({4})), "a\n    b", 2, std::nullopt},
        {"a shallower line", pyIndentation(pythonBlocks({4})), "a\n  b", 2, Token{py::kDedent, 2, 2}},
        {"a blank line", pyIndentation(pythonBlocks({4})), "a\n\nb", 2, std::nullopt},
        {"a comment-only line", pyIndentation(pythonBlocks({4})), "a\n# c\nb", 2, std::nullopt},
        {"not at a line start", pyIndentation(pythonBlocks({})), "a  b", 1, std::nullopt},
        {"the first line", pyIndentation(pythonBlocks({})), "  b", 0, std::nullopt},
        {"inside brackets", pyIndentation(py::makeContext(py::topContext(), 0, py::kBracketed)), "(\n  b", 2,
         std::nullopt},
    });
}

TEST(PythonTokens, EachClosedBlockGetsItsDedent) {
    // Back from column 8 to 0 after two nested blocks: the tracker pops one
    // level per dedent and the tokenizer runs again at the same line start.
    const QString text = "if a:\n    if b:\n        c\nd";
    const int lineStart = int(text.indexOf('d'));
    py::ContextRef cx = pythonBlocks({4, 8});
    int dedents = 0;
    for (;;) {
        std::optional<Token> token = readAt(text, lineStart, pyIndentation(cx));
        if (!token) break;
        ASSERT_EQ(*token, (Token{py::kDedent, lineStart, lineStart}));
        cx = shiftText(cx, token->term, QString());
        // The token is empty and the offset stays put, so a tracker that failed to pop would make
        // this loop endless; a third dedent ends the test instead.
        ASSERT_LT(++dedents, 3);
    }
    EXPECT_EQ(dedents, 2);
    EXPECT_EQ(cx, py::topContext());
}

// A blank line start is an empty token placed before the line's blanks. It needs a line with
// nothing but blanks or a comment, a stack that can shift the term, and no surrounding bracket.
// Without the second, "a\n\nb" read from 2 gives the ordinary newline from 2 to 3.
TEST(PythonTokens, Newlines) {
    const std::set<int> blankLineShiftable{py::kBlankLineStart};
    const py::ContextRef bracketed = py::makeContext(py::topContext(), 0, py::kBracketed);
    expectTokens({
        {"a statement end", pyNewlines(pythonBlocks({})), "a\nb", 1, Token{py::kNewline, 1, 2}},
        {"a carriage return", pyNewlines(pythonBlocks({})), "a\rb", 1, Token{py::kNewline, 1, 2}},
        {"the end of input", pyNewlines(pythonBlocks({})), "a", 1, Token{py::kEof, 1, 1}},
        {"a line end inside brackets", pyNewlines(bracketed), "(\nb", 1, Token{py::kNewlineBracketed, 1, 2}},
        {"no statement end inside brackets", pyNewlines(bracketed, blankLineShiftable), "(\n\nb", 2, Token{py::kNewlineBracketed, 2, 3}},
        {"a blank line start", pyNewlines(pythonBlocks({}), blankLineShiftable), "a\n  \nb", 2, Token{py::kBlankLineStart, 2, 2}},
        {"a comment-only line start", pyNewlines(pythonBlocks({}), blankLineShiftable), "a\n  # c", 2,
         Token{py::kBlankLineStart, 2, 2}},
        {"a blank first line", pyNewlines(pythonBlocks({}), blankLineShiftable), "\nb", 0, Token{py::kBlankLineStart, 0, 0}},
        {"a line with a statement", pyNewlines(pythonBlocks({}), blankLineShiftable), "a\n  b", 2, std::nullopt},
        {"a blank line where the parser cannot take it", pyNewlines(pythonBlocks({})), "a\n\nb", 2, Token{py::kNewline, 2, 3}},
    });
}

// Content stops before whatever needs a token of its own: the closing quote, an escape, or a
// single brace in a format string. A short literal cut off by a line feed gets an empty end token
// at 3, so it still closes on its own line. Long literals give content a line at a time: 0 to 2, 2
// to 4, 4 to 5, then the three quotes from 5 to 8.
TEST(PythonTokens, StringInsides) {
    const int formatDouble = py::kFormat | py::kDoubleQuoted;
    expectTokens({
        {"content up to the quote", pyStrings(0), "ab'", 0, Token{py::kStringContent, 0, 2}},
        {"the closing quote", pyStrings(0), "ab'", 2, Token{py::kStringEnd, 2, 3}},
        {"the other quote is content", pyStrings(0), "a\"b'", 0, Token{py::kStringContent, 0, 3}},
        {"a double-quoted literal", pyStrings(py::kDoubleQuoted), "a'b\"", 0, Token{py::kStringContent, 0, 3}},
        {"a doubled brace is content", pyStrings(formatDouble), "a{{b{c}\"", 0, Token{py::kStringContent, 0, 4}},
        {"a replacement field opens", pyStrings(formatDouble), "a{{b{c}\"", 4, Token{py::kReplacementStart, 4, 5}},
        {"braces are content outside format strings", pyStrings(0), "a{b'", 0, Token{py::kStringContent, 0, 3}},
        {"an unterminated short literal", pyStrings(0), "abc\nx", 0, Token{py::kStringContent, 0, 3}},
        {"ends at its line end", pyStrings(0), "abc\nx", 3, Token{py::kStringEnd, 3, 3}},
        {"a carriage return is content", pyStrings(0), "a\rb'", 0, Token{py::kStringContent, 0, 3}},
        {"a long literal's first line", pyStrings(py::kLong), "a\nb\nc'''", 0, Token{py::kStringContent, 0, 2}},
        {"its second line", pyStrings(py::kLong), "a\nb\nc'''", 2, Token{py::kStringContent, 2, 4}},
        {"its last line", pyStrings(py::kLong), "a\nb\nc'''", 4, Token{py::kStringContent, 4, 5}},
        {"its three-quote end", pyStrings(py::kLong), "a\nb\nc'''", 5, Token{py::kStringEnd, 5, 8}},
        {"one quote inside a long literal", pyStrings(py::kLong), "a'b'''", 0, Token{py::kStringContent, 0, 3}},
        {"a raw backslash-quote", pyStrings(py::kRaw), "a\\'b'", 0, Token{py::kStringContent, 0, 4}},
        {"a raw backslash at the end", pyStrings(py::kRaw), "a\\", 0, Token{py::kStringContent, 0, 2}},
        {"escapes stop content", pyStrings(0), "a\\n'", 0, Token{py::kStringContent, 0, 1}},
    });
}

// An escape takes no more digits than its form allows: \101 uses three octal digits and leaves the
// 7 after it for content. An incomplete form gives a shorter token: \x before zz covers two
// characters, and \N{EM ends before the quote at 5, so the literal can still close.
TEST(PythonTokens, Escapes) {
    expectTokens({
        {"two hex digits", pyStrings(0), "\\x41z'", 0, Token{py::kEscape, 0, 4}},
        {"four hex digits", pyStrings(0), "\\u12aFz'", 0, Token{py::kEscape, 0, 6}},
        {"eight hex digits", pyStrings(0), "\\U0001F600z'", 0, Token{py::kEscape, 0, 10}},
        {"a braced name", pyStrings(0), "\\N{EM DASH}z'", 0, Token{py::kEscape, 0, 11}},
        {"an unclosed name stops at a quote", pyStrings(0), "\\N{EM'", 0, Token{py::kEscape, 0, 5}},
        {"three octal digits", pyStrings(0), "\\1017'", 0, Token{py::kEscape, 0, 4}},
        {"any other character", pyStrings(0), "\\qz'", 0, Token{py::kEscape, 0, 2}},
        {"x without hex digits", pyStrings(0), "\\xzz'", 0, Token{py::kEscape, 0, 2}},
        {"a backslash at the end", pyStrings(0), "\\", 0, Token{py::kEscape, 0, 1}},
        {"no escapes in raw literals", pyStrings(py::kRaw), "\\x41'", 0, Token{py::kStringContent, 0, 4}},
    });
}

TEST(PythonTokens, TrackerLevels) {
    namespace t = grammars::python_terms;
    const py::ContextRef top = py::topContext();
    EXPECT_EQ(top->hash, 0);

    // An indent opens a block at the column of its text.
    py::ContextRef block = shiftText(top, py::kIndent, "  \t");
    EXPECT_EQ(block->parent, top);
    EXPECT_EQ(block->indent, 8);
    // The top record's hash of 0 adds nothing, so just the column counts: 8 plus 8 times 16.
    EXPECT_EQ(block->hash, 8 + 128);

    // Brackets nest and close with their node.
    py::ContextRef paren = shiftText(block, 1001, "(");
    EXPECT_EQ(paren->flags, py::kBracketed);
    EXPECT_EQ(py::reduceContext(paren, t::ArgList), block);
    EXPECT_EQ(py::reduceContext(paren, t::CallExpression), paren); // closes nothing
    EXPECT_EQ(py::reduceContext(block, t::ArgList), block);        // no bracket to close
    EXPECT_EQ(shiftText(top, py::kReplacementStart, "{")->flags, py::kBracketed);
    EXPECT_EQ(shiftText(top, t::specFieldOpen, "{")->flags, py::kBracketed); // a field inside a format suffix
    EXPECT_EQ(shiftText(top, t::specText, "{"), top);

    // The opening's place in the list of openings sets the kind; brackets carry over.
    py::ContextRef fstring = shiftText(paren, t::rawFmtLongStartDouble, "Rf\"\"\"");
    // Bit 1 comes from the enclosing parenthesis; the opening itself adds 2 for a string, 4 for
    // double quotes, 8 for long, 16 for raw and 32 for format.
    EXPECT_EQ(fstring->flags, 1 | 2 | 4 | 8 | 16 | 32);
    EXPECT_EQ(py::reduceContext(fstring, py::kFormatString), paren);
    const struct {
        int term;
        int flags;
    } openings[] = {
        {t::plainStart, 2},          {t::plainStartDouble, 2 | 4},   {t::longStart, 2 | 8},
        {t::longStartDouble, 2 | 4 | 8}, {t::rawStart, 2 | 16},      {t::fmtStart, 2 | 32},
        {t::rawFmtStartDouble, 2 | 4 | 16 | 32}, {t::fmtLongStart, 2 | 8 | 32},
        {py::kStringEnd, -1},        {t::identifier, -1},
    };
    for (const auto &o : openings)
        EXPECT_EQ(py::stringOpeningFlags(o.term), o.flags) << o.term;
    py::ContextRef plain = shiftText(top, t::plainStart, "'");
    EXPECT_EQ(plain->flags, py::kInString);
    EXPECT_EQ(py::reduceContext(plain, py::kString), top);
    EXPECT_EQ(py::reduceContext(plain, py::kFormatString), top);
    // The closing quote leaves the level in place. It goes when the string node is reduced, so
    // popping here as well would drop two levels for one literal.
    EXPECT_EQ(shiftText(plain, py::kStringEnd, "'"), plain);

    // A dedent on the top record (only reachable through recovery) keeps it
    // rather than leaving the stack without a context.
    EXPECT_EQ(shiftText(top, py::kDedent, ""), top);

    // Every push is a new record, even with the same values.
    EXPECT_NE(shiftText(top, 1001, "("), shiftText(top, 1001, "("));
}

TEST(PythonTokens, ContextHashWrapsAt32Bits) {
    // The parent is built by hand so that its hash can be chosen. Its share wraps to 0, and 65
    // comes from the flag value 1 alone.
    py::Context parent{nullptr, 0, 0, 8388608}; // 2^23: times 512 is 2^32
    EXPECT_EQ(py::contextHash(&parent, 0, 1), 65);
    py::Context negative{nullptr, 0, 0, 4194304}; // 2^22: times 512 is 2^31
    EXPECT_EQ(py::contextHash(&negative, 0, 0), -2147483648LL);
    // The column is 2^27, and 16 times that is 2^31, which wraps to -2^31; adding the column
    // itself gives -2013265920.
    EXPECT_EQ(py::contextHash(nullptr, 134217728, 0), 134217728LL + int32_t(-2147483648LL));
}

} // namespace
} // namespace stelvane::notes::code::markuptest
