#pragma once

#include "stelvane_notes/src/editor/code/grammars/python.g.h"
#include "stelvane_notes/src/editor/code/lezer/chain.h"

#include <QStringView>

#include <algorithm>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

// The hand-written tokenizers and the indentation tracker of the Python
// grammar, over any input stream and parse stack of the LR runtime's shape.
// The context says at which column the current block is indented and whether
// the parser is inside brackets or a string literal (and of which kind).
namespace stelvane::notes::code::grammars::python_tokens {

// Terms of the generated tables.
inline constexpr int kPrintKeyword = python_terms::printKeyword;
inline constexpr int kEscape = python_terms::Escape;
inline constexpr int kReplacementStart = python_terms::replacementStart;
inline constexpr int kString = python_terms::String;
inline constexpr int kFormatString = python_terms::FormatString;
inline constexpr int kIndent = python_terms::indent;
inline constexpr int kDedent = python_terms::dedent;
inline constexpr int kNewline = python_terms::newline;
inline constexpr int kBlankLineStart = python_terms::blankLineStart;
inline constexpr int kNewlineBracketed = python_terms::newlineBracketed;
inline constexpr int kEof = python_terms::eof;
inline constexpr int kStringContent = python_terms::stringContent;
inline constexpr int kStringEnd = python_terms::stringEnd;

// Context flags.
inline constexpr int kBracketed = 1;
inline constexpr int kInString = 2;
inline constexpr int kDoubleQuoted = 4;
inline constexpr int kLong = 8;
inline constexpr int kRaw = 16;
inline constexpr int kFormat = 32;

// One block, bracket or string level; never changed once made and equal only to itself.
struct Context {
    mutable std::shared_ptr<const Context> parent; // taken out only as the record goes
    int indent = 0;
    int flags = 0;
    std::int64_t hash = 0;
    ~Context() { lr::releaseParentChain(parent); }
};
using ContextRef = std::shared_ptr<const Context>;

constexpr std::int32_t low32(std::int64_t x) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)));
}

constexpr std::int64_t contextHash(const Context *parent, int indent, int flags) {
    const std::int64_t parentPart = parent ? low32(parent->hash * 512) : 0;
    return parentPart + indent + low32(std::int64_t(indent) * 16) + std::int64_t(flags) * 65;
}

inline ContextRef makeContext(ContextRef parent, int indent, int flags) {
    const std::int64_t hash = contextHash(parent.get(), indent, flags);
    return std::make_shared<const Context>(Context{std::move(parent), indent, flags, hash});
}

// The record with no parent, indent 0 and no flags: the tracker's start.
const ContextRef &topContext();

constexpr bool isLineBreak(int c) { return c == 10 || c == 13; }
constexpr bool isWordChar(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
constexpr bool isHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
constexpr bool isOctalDigit(int c) { return c >= '0' && c <= '7'; }

// A blank adds 1, a tab moves to the next multiple of 8, anything else adds 1.
constexpr int nextColumn(int column, int c) { return c == '\t' ? column + 8 - column % 8 : column + 1; }
int countIndent(QStringView text);

// The old print statement's keyword: "print" not followed by a word
// character, nor (after blanks) by "(", ".", a line end or a comment.
template <class In>
void legacyPrint(In &in) {
    for (char expected : {'p', 'r', 'i', 'n', 't'}) {
        if (in.next() != expected) return;
        in.advance();
    }
    if (isWordChar(in.next())) return;
    for (int offset = 0;; ++offset) {
        const int c = in.peek(offset);
        if (c == ' ' || c == '\t') continue;
        if (c == '(' || c == '.' || isLineBreak(c) || c == '#') return;
        break;
    }
    in.acceptToken(kPrintKeyword);
}

// Indent or dedent at a line start outside brackets and strings; at most one
// dedent per call, so a line closing several blocks gets one per block.
template <class In>
void indentation(In &in, const Context &cx) {
    if (cx.flags != 0 || !isLineBreak(in.peek(-1))) return;
    int column = 0;
    int chars = 0;
    while (in.next() == ' ' || in.next() == '\t') {
        column = nextColumn(column, in.next());
        in.advance();
        ++chars;
    }
    if (column == cx.indent || isLineBreak(in.next()) || in.next() == '#') return;
    if (column < cx.indent)
        in.acceptToken(kDedent, -chars);
    else
        in.acceptToken(kIndent);
}

// End of input, a line end inside brackets, a blank or comment-only line
// start, or a plain statement end.
template <class In, class St>
void newlines(In &in, St &stack, const Context &cx) {
    if (in.next() < 0) {
        in.acceptToken(kEof);
        return;
    }
    if (cx.flags & kBracketed) {
        if (isLineBreak(in.next())) in.acceptToken(kNewlineBracketed, 1);
        return;
    }
    const int before = in.peek(-1);
    if ((before < 0 || isLineBreak(before)) && stack.canShift(kBlankLineStart)) {
        int chars = 0;
        while (in.next() == ' ' || in.next() == '\t') {
            in.advance();
            ++chars;
        }
        if (isLineBreak(in.next()) || in.next() == '#') in.acceptToken(kBlankLineStart, -chars);
        return;
    }
    if (isLineBreak(in.next())) in.acceptToken(kNewline, 1);
}

// The rest of an escape whose first character after the backslash was `escaped`.
template <class In>
void skipEscape(In &in, int escaped) {
    auto advanceWhile = [&](int most, bool (*accepts)(int)) {
        for (int i = 0; i < most && accepts(in.next()); ++i)
            in.advance();
    };
    if (escaped == 'N') {
        if (in.next() != '{') return;
        in.advance();
        while (in.next() >= 0 && in.next() != '\n' && in.next() != '"' && in.next() != '\'' && in.next() != '}')
            in.advance();
        if (in.next() == '}') in.advance();
    } else if (escaped == 'x') {
        advanceWhile(2, [](int c) { return isHexDigit(c); });
    } else if (escaped == 'u') {
        advanceWhile(4, [](int c) { return isHexDigit(c); });
    } else if (escaped == 'U') {
        advanceWhile(8, [](int c) { return isHexDigit(c); });
    } else if (isOctalDigit(escaped)) {
        advanceWhile(2, [](int c) { return isOctalDigit(c); });
    }
}

// A string literal's inside, cut into content, escapes, replacement-field
// braces and the closing quote, by the flags of the string context.
template <class In>
void strings(In &in, const Context &cx) {
    const int quote = (cx.flags & kDoubleQuoted) ? '"' : '\'';
    const bool isLong = cx.flags & kLong;
    const bool escapes = !(cx.flags & kRaw);
    const bool format = cx.flags & kFormat;
    const int start = in.pos();
    while (in.next() >= 0) {
        const bool atStart = in.pos() == start;
        if (format && in.next() == '{') {
            if (in.peek(1) == '{') {
                in.advance(2);
                continue;
            }
            if (!atStart) break;
            in.acceptToken(kReplacementStart, 1);
            return;
        }
        if (escapes && in.next() == '\\') {
            if (!atStart) break;
            in.advance();
            const int escaped = in.next();
            if (escaped >= 0) {
                in.advance();
                skipEscape(in, escaped);
            }
            in.acceptToken(kEscape);
            return;
        }
        if (!escapes && in.next() == '\\' && in.peek(1) >= 0) {
            in.advance(2); // a raw literal still cannot end at a backslash-quote pair
            continue;
        }
        if (in.next() == quote && (!isLong || (in.peek(1) == quote && in.peek(2) == quote))) {
            if (!atStart) break;
            in.acceptToken(kStringEnd, isLong ? 3 : 1);
            return;
        }
        if (in.next() == '\n') {
            if (isLong) {
                in.advance(); // each line of a long literal is its own content token
                break;
            }
            if (!atStart) break;
            in.acceptToken(kStringEnd); // an unterminated short literal ends at its line end
            return;
        }
        in.advance();
    }
    if (in.pos() > start) in.acceptToken(kStringContent);
}

// The string openings of the tables, in the order of the context flags they
// give: k's bits are double-quoted, long, raw and format, so opening k
// pushes the flags 2 + 4 * k.
inline constexpr int kStringOpenings[] = {
    python_terms::plainStart,       python_terms::plainStartDouble,   python_terms::longStart,
    python_terms::longStartDouble,  python_terms::rawStart,           python_terms::rawStartDouble,
    python_terms::rawLongStart,     python_terms::rawLongStartDouble, python_terms::fmtStart,
    python_terms::fmtStartDouble,   python_terms::fmtLongStart,       python_terms::fmtLongStartDouble,
    python_terms::rawFmtStart,      python_terms::rawFmtStartDouble,  python_terms::rawFmtLongStart,
    python_terms::rawFmtLongStartDouble,
};

// The flags a string opening pushes, -1 for any other term.
constexpr int stringOpeningFlags(int term) {
    for (int k = 0; k < int(std::size(kStringOpenings)); ++k)
        if (kStringOpenings[k] == term) return kInString + 4 * k;
    return -1;
}

// The ids of the generated tables' opening brackets ( [ {, which make no
// named constants of their own.
struct OpenerTerms {
    std::vector<int> brackets;
    bool opens(int term) const {
        return term == kReplacementStart || std::find(brackets.begin(), brackets.end(), term) != brackets.end();
    }
};

// The tracker's shift: brackets, replacement fields, indents and string
// openings push a level; a dedent pops one. `tokenText` reads the token.
template <class ReadToken>
ContextRef shiftContext(const ContextRef &cx, int term, const OpenerTerms &openers, ReadToken tokenText) {
    // (a field nested in a format suffix opens with a brace of the suffix's own tokens)
    if (openers.opens(term) || term == python_terms::specFieldOpen) return makeContext(cx, 0, kBracketed);
    if (term == kIndent) return makeContext(cx, countIndent(tokenText()), 0);
    if (term == kDedent) return cx->parent ? cx->parent : cx;
    const int flags = stringOpeningFlags(term);
    if (flags >= 0) return makeContext(cx, 0, flags | (cx->flags & kBracketed));
    return cx;
}

// The tracker's reduce: closing a bracketed node or a string pops its level.
ContextRef reduceContext(const ContextRef &cx, int term);

} // namespace stelvane::notes::code::grammars::python_tokens
