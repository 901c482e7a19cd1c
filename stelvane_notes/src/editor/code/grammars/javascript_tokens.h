#pragma once

#include "stelvane_notes/src/editor/code/grammars/javascript.g.h"
#include "stelvane_notes/src/editor/code/grammars/web_chars.h"

// The hand-written tokenizers of the JavaScript grammar, over any input
// stream and parse stack of the LR runtime's shape. `lineBreak` is the
// stack's context: whether a line break was skipped since the last token.
namespace stelvane::notes::code::grammars::javascript_tokens {

namespace terms = javascript_terms;

inline constexpr int kPostfixOp = terms::postfixIncrement;
inline constexpr int kPrefixOp = terms::prefixIncrement;
inline constexpr int kQuestionDot = terms::optionalChain;
inline constexpr int kJsxStartTag = terms::JSXStartTag;
inline constexpr int kNoSemicolon = terms::noSemi;
inline constexpr int kNoSemicolonType = terms::noSemiType;
inline constexpr int kInsertSemicolon = terms::insertSemi;
inline constexpr int kJsxDialect = 0;

constexpr bool isIdentifierStart(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 192;
}
constexpr bool isIdentifierPart(int c) { return isIdentifierStart(c) || web::isDigit(c); }
// The tracker's step: comments and spaces keep the context, a line break
// sets it, anything else clears it. A block comment is shifted in pieces:
// they count as the comment, and a line break inside one as a line break.
constexpr bool trackNewline(bool context, int term) {
    if (term == terms::LineComment || term == terms::BlockComment || term == terms::spaces ||
        term == terms::blockCommentStart || term == terms::blockCommentText || term == terms::blockCommentEnd)
        return context;
    return term == terms::newline || term == terms::blockCommentBreak;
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
