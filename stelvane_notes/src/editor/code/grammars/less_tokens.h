#pragma once

#include "stelvane_notes/src/editor/code/grammars/less.g.h"
#include "stelvane_notes/src/editor/code/grammars/web_chars.h"

// The hand-written tokenizers of the Less grammar, over any input stream of
// the LR runtime's shape; none of them reads the parse stack.
namespace stelvane::notes::code::grammars::less_tokens {

inline constexpr int kUnit = less_terms::Unit;
inline constexpr int kArgListOpen = less_terms::argOpen;
inline constexpr int kDescendantOp = less_terms::descendantOp;

// A "(" straight after a name character opens an argument list.
template <class In> void argList(In &in) {
    if (in.next() != '(') return;
    const int before = in.peek(-1);
    if (web::isStyleLetter(before) || web::isDigit(before) || before == '_' || before == '-')
        in.acceptToken(kArgListOpen, 1);
}

template <class In> void descendant(In &in) {
    if (!web::isSpace(in.peek(-1))) return;
    const int next = in.next();
    if (web::isStyleLetter(next) || next == '_' || next == '#' || next == '.' || next == '[' || next == ':' ||
        next == '-')
        in.acceptToken(kDescendantOp);
}

// Digits never continue a unit here.
template <class In> void unit(In &in) {
    if (web::isSpace(in.peek(-1))) return;
    if (in.next() == '%') {
        in.advance();
        in.acceptToken(kUnit);
    } else if (web::isStyleLetter(in.next())) {
        do
            in.advance();
        while (web::isStyleLetter(in.next()));
        in.acceptToken(kUnit);
    }
}

} // namespace stelvane::notes::code::grammars::less_tokens
