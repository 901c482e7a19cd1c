#include "stelvane_notes/src/editor/code/grammars/python_tokens.h"
#include "stelvane_notes/tests/code_markup/markup_tokens.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::markuptest {
namespace {

namespace py = grammars::python_tokens;

// A chain of block levels at the given columns under the top record.
py::ContextRef pythonBlocks(std::initializer_list<int> indents) {
    py::ContextRef cx = py::topContext();
    for (int indent : indents)
        cx = py::makeContext(cx, indent, 0);
    return cx;
}

py::ContextRef pythonString(int flags) { return py::makeContext(py::topContext(), 0, py::kInString | flags); }

auto pyIndentation(py::ContextRef cx) {
    return [cx](TestInput &in) { py::indentation(in, *cx); };
}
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

TEST(PythonTokens, LegacyPrint) {
    expectTokens({
        {"print and a name", pyPrint, "print x", 0, Token{1, 0, 5}},
        {"print and a tab", pyPrint, "print\tx", 0, Token{1, 0, 5}},
        {"the last five characters", pyPrint, "print", 0, Token{1, 0, 5}},
        {"a call", pyPrint, "print(x)", 0, std::nullopt},
        {"a call after blanks", pyPrint, "print  (x)", 0, std::nullopt},
        {"a member", pyPrint, "print.x", 0, std::nullopt},
        {"a comment", pyPrint, "print  # c", 0, std::nullopt},
        {"a line end", pyPrint, "print\n", 0, std::nullopt},
        {"a longer word", pyPrint, "printer x", 0, std::nullopt},
        {"another word", pyPrint, "prune x", 0, std::nullopt},
    });
}

TEST(PythonTokens, Columns) {
    EXPECT_EQ(py::countIndent(u"\t"), 8);
    EXPECT_EQ(py::countIndent(u"  \t"), 8);
    EXPECT_EQ(py::countIndent(u"\t  "), 10);
    EXPECT_EQ(py::countIndent(u"       \t"), 8);
    EXPECT_EQ(py::countIndent(u"        \t"), 16);
}

TEST(PythonTokens, IndentAndDedent) {
    expectTokens({
        {"a deeper line", pyIndentation(pythonBlocks({})), "a\n\tb", 2, Token{194, 2, 3}},
        {"a deeper line after a carriage return", pyIndentation(pythonBlocks({})), "a\r  b", 2, Token{194, 2, 4}},
        {"the same column", pyIndentation(pythonBlocks({4})), "a\n    b", 2, std::nullopt},
        {"a shallower line", pyIndentation(pythonBlocks({4})), "a\n  b", 2, Token{195, 2, 2}},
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
        ASSERT_EQ(*token, (Token{195, lineStart, lineStart}));
        cx = py::shiftContext(cx, token->term, [] { return QString(); });
        ASSERT_LT(++dedents, 3);
    }
    EXPECT_EQ(dedents, 2);
    EXPECT_EQ(cx, py::topContext());
}

TEST(PythonTokens, Newlines) {
    const std::set<int> blankLineShiftable{197};
    const py::ContextRef bracketed = py::makeContext(py::topContext(), 0, py::kBracketed);
    expectTokens({
        {"a statement end", pyNewlines(pythonBlocks({})), "a\nb", 1, Token{196, 1, 2}},
        {"a carriage return", pyNewlines(pythonBlocks({})), "a\rb", 1, Token{196, 1, 2}},
        {"the end of input", pyNewlines(pythonBlocks({})), "a", 1, Token{199, 1, 1}},
        {"a line end inside brackets", pyNewlines(bracketed), "(\nb", 1, Token{198, 1, 2}},
        {"no statement end inside brackets", pyNewlines(bracketed, blankLineShiftable), "(\n\nb", 2, Token{198, 2, 3}},
        {"a blank line start", pyNewlines(pythonBlocks({}), blankLineShiftable), "a\n  \nb", 2, Token{197, 2, 2}},
        {"a comment-only line start", pyNewlines(pythonBlocks({}), blankLineShiftable), "a\n  # c", 2,
         Token{197, 2, 2}},
        {"a blank first line", pyNewlines(pythonBlocks({}), blankLineShiftable), "\nb", 0, Token{197, 0, 0}},
        {"a line with a statement", pyNewlines(pythonBlocks({}), blankLineShiftable), "a\n  b", 2, std::nullopt},
        {"a blank line where the parser cannot take it", pyNewlines(pythonBlocks({})), "a\n\nb", 2, Token{196, 2, 3}},
    });
}

TEST(PythonTokens, StringInsides) {
    const int formatDouble = py::kFormat | py::kDoubleQuoted;
    expectTokens({
        {"content up to the quote", pyStrings(0), "ab'", 0, Token{200, 0, 2}},
        {"the closing quote", pyStrings(0), "ab'", 2, Token{201, 2, 3}},
        {"the other quote is content", pyStrings(0), "a\"b'", 0, Token{200, 0, 3}},
        {"a double-quoted literal", pyStrings(py::kDoubleQuoted), "a'b\"", 0, Token{200, 0, 3}},
        {"a doubled brace is content", pyStrings(formatDouble), "a{{b{c}\"", 0, Token{200, 0, 4}},
        {"a replacement field opens", pyStrings(formatDouble), "a{{b{c}\"", 4, Token{3, 4, 5}},
        {"braces are content outside format strings", pyStrings(0), "a{b'", 0, Token{200, 0, 3}},
        {"an unterminated short literal", pyStrings(0), "abc\nx", 0, Token{200, 0, 3}},
        {"ends at its line end", pyStrings(0), "abc\nx", 3, Token{201, 3, 3}},
        {"a carriage return is content", pyStrings(0), "a\rb'", 0, Token{200, 0, 3}},
        {"a long literal's first line", pyStrings(py::kLong), "a\nb\nc'''", 0, Token{200, 0, 2}},
        {"its second line", pyStrings(py::kLong), "a\nb\nc'''", 2, Token{200, 2, 4}},
        {"its last line", pyStrings(py::kLong), "a\nb\nc'''", 4, Token{200, 4, 5}},
        {"its three-quote end", pyStrings(py::kLong), "a\nb\nc'''", 5, Token{201, 5, 8}},
        {"one quote inside a long literal", pyStrings(py::kLong), "a'b'''", 0, Token{200, 0, 3}},
        {"a raw backslash-quote", pyStrings(py::kRaw), "a\\'b'", 0, Token{200, 0, 4}},
        {"a raw backslash at the end", pyStrings(py::kRaw), "a\\", 0, Token{200, 0, 2}},
        {"escapes stop content", pyStrings(0), "a\\n'", 0, Token{200, 0, 1}},
    });
}

TEST(PythonTokens, Escapes) {
    expectTokens({
        {"two hex digits", pyStrings(0), "\\x41z'", 0, Token{2, 0, 4}},
        {"four hex digits", pyStrings(0), "\\u12aFz'", 0, Token{2, 0, 6}},
        {"eight hex digits", pyStrings(0), "\\U0001F600z'", 0, Token{2, 0, 10}},
        {"a braced name", pyStrings(0), "\\N{EM DASH}z'", 0, Token{2, 0, 11}},
        {"an unclosed name stops at a quote", pyStrings(0), "\\N{EM'", 0, Token{2, 0, 5}},
        {"three octal digits", pyStrings(0), "\\1017'", 0, Token{2, 0, 4}},
        {"any other character", pyStrings(0), "\\qz'", 0, Token{2, 0, 2}},
        {"x without hex digits", pyStrings(0), "\\xzz'", 0, Token{2, 0, 2}},
        {"a backslash at the end", pyStrings(0), "\\", 0, Token{2, 0, 1}},
        {"no escapes in raw literals", pyStrings(py::kRaw), "\\x41'", 0, Token{200, 0, 4}},
    });
}

TEST(PythonTokens, TrackerLevels) {
    auto noText = [] { return QString(); };
    const py::ContextRef top = py::topContext();
    EXPECT_EQ(top->hash, 0);

    // An indent opens a block at the column of its text.
    py::ContextRef block = py::shiftContext(top, 194, [] { return QString("  \t"); });
    EXPECT_EQ(block->parent, top);
    EXPECT_EQ(block->indent, 8);
    EXPECT_EQ(block->hash, 8 + 128);

    // Brackets nest and close with their node.
    py::ContextRef paren = py::shiftContext(block, 24, noText);
    EXPECT_EQ(paren->flags, py::kBracketed);
    EXPECT_EQ(py::reduceContext(paren, 65), block); // ArgList
    EXPECT_EQ(py::reduceContext(paren, 64), paren); // CallExpression closes nothing
    EXPECT_EQ(py::reduceContext(block, 65), block); // no bracket to close

    // The string opening term's offset sets the kind; brackets carry over.
    py::ContextRef fstring = py::shiftContext(paren, 256, noText);
    EXPECT_EQ(fstring->flags, 1 | 2 | 4 | 8 | 16 | 32);
    EXPECT_EQ(py::shiftContext(top, 242, noText)->flags, 2 | 4);
    EXPECT_EQ(py::shiftContext(top, 249, noText)->flags, 2 | 32);
    EXPECT_EQ(py::reduceContext(fstring, 72), paren);
    py::ContextRef plain = py::shiftContext(top, 241, noText);
    EXPECT_EQ(py::reduceContext(plain, 71), top);
    EXPECT_EQ(py::reduceContext(plain, 72), top);

    // A dedent on the top record (only reachable through recovery) keeps it
    // rather than leaving the stack without a context.
    EXPECT_EQ(py::shiftContext(top, 195, noText), top);

    // Every push is a new record, even with the same values.
    EXPECT_NE(py::shiftContext(top, 24, noText), py::shiftContext(top, 24, noText));
}

TEST(PythonTokens, ContextHashWrapsAt32Bits) {
    py::Context parent{nullptr, 0, 0, 8388608}; // 2^23: times 512 is 2^32
    EXPECT_EQ(py::contextHash(&parent, 0, 1), 65);
    py::Context negative{nullptr, 0, 0, 4194304}; // 2^22: times 512 is 2^31
    EXPECT_EQ(py::contextHash(&negative, 0, 0), -2147483648LL);
    EXPECT_EQ(py::contextHash(nullptr, 134217728, 0), 134217728LL + int32_t(-2147483648LL));
}

} // namespace
} // namespace stelvane::notes::code::markuptest
