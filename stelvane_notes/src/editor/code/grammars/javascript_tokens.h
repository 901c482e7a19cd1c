#pragma once

#include "stelvane_notes/src/editor/code/grammars/web_chars.h"

// The hand-written tokenizers of the JavaScript grammar, over any input
// stream and parse stack of the LR runtime's shape. `lineBreak` is the
// stack's context: whether a line break was skipped since the last token.
namespace stelvane::notes::code::grammars::javascript_tokens {

inline constexpr int kPostfixOp = 1;
inline constexpr int kPrefixOp = 2;
inline constexpr int kQuestionDot = 3;
inline constexpr int kJsxStartTag = 4;
inline constexpr int kLineComment = 5;
inline constexpr int kBlockComment = 6;
inline constexpr int kNoSemicolon = 316;
inline constexpr int kNoSemicolonType = 317;
inline constexpr int kInsertSemicolon = 318;
inline constexpr int kSpaces = 320;
inline constexpr int kNewline = 321;
// A block comment is read in pieces: "/*", its text, its line breaks, "*/".
inline constexpr int kBlockCommentStart = 322;
inline constexpr int kBlockCommentText = 323;
inline constexpr int kBlockCommentLineBreak = 324;
inline constexpr int kBlockCommentEnd = 325;
inline constexpr int kJsxDialect = 0;

constexpr bool isIdentifierStart(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 192;
}
constexpr bool isIdentifierPart(int c) { return isIdentifierStart(c) || web::isDigit(c); }

// The tracker's step: comments and spaces keep the context, a line break
// sets it, anything else clears it. The pieces of a block comment count as
// the comment, and a line break inside one as a line break.
constexpr bool trackNewline(bool context, int term) {
    if (term == kLineComment || term == kBlockComment || term == kSpaces || term == kBlockCommentStart ||
        term == kBlockCommentText || term == kBlockCommentEnd)
        return context;
    return term == kNewline || term == kBlockCommentLineBreak;
}

template <class In> void noSemicolon(In &in, bool lineBreak) {
    const int next = in.next();
    if (web::isSpace(next)) return;
    if (next == '/') {
        const int after = in.peek(1);
        if (after == '/' || after == '*') return;
    }
    if (next == '}' || next == ';' || next == -1) return;
    if (!lineBreak) in.acceptToken(kNoSemicolon);
}

template <class In> void noSemicolonType(In &in, bool lineBreak) {
    if (in.next() == '[' && !lineBreak) in.acceptToken(kNoSemicolonType);
}

template <class In> void insertSemicolon(In &in, bool lineBreak) {
    if (in.next() == '}' || in.next() == -1 || lineBreak) in.acceptToken(kInsertSemicolon);
}

template <class In, class St> void operatorToken(In &in, St &stack, bool lineBreak) {
    const int next = in.next();
    if (next == '+' || next == '-') {
        in.advance();
        if (in.next() != next) return;
        in.advance();
        const bool postfix = !lineBreak && stack.canShift(kPostfixOp);
        in.acceptToken(postfix ? kPostfixOp : kPrefixOp);
    } else if (next == '?' && in.peek(1) == '.') {
        in.advance();
        in.advance();
        // "?.5" is a conditional followed by a number
        if (!web::isDigit(in.next())) in.acceptToken(kQuestionDot);
    }
}

// A "<" that opens a JSX element rather than a type parameter list; the token covers the "<" only.
template <class In, class St> void jsx(In &in, St &stack) {
    if (in.next() != '<' || !stack.dialectEnabled(kJsxDialect)) return;
    in.advance();
    if (in.next() == '/') return;
    int back = 0;
    auto step = [&] {
        in.advance();
        ++back;
    };
    while (web::isSpace(in.next()))
        step();
    if (!isIdentifierStart(in.next())) {
        in.acceptToken(kJsxStartTag, -back);
        return;
    }
    step();
    while (isIdentifierPart(in.next()))
        step();
    while (web::isSpace(in.next()))
        step();
    if (in.next() == ',') return;
    static constexpr char16_t kExtends[] = u"extends";
    for (int i = 0; i < 7; ++i) {
        if (in.next() != kExtends[i]) {
            in.acceptToken(kJsxStartTag, -back);
            return;
        }
        step();
    }
    if (isIdentifierStart(in.next())) in.acceptToken(kJsxStartTag, -back);
}

} // namespace stelvane::notes::code::grammars::javascript_tokens
