#pragma once

#include "stelvane_notes/src/editor/code/grammars/liquid.g.h"

// The Liquid grammar's own tokenizer, over any input stream of the LR
// runtime's shape.
namespace stelvane::notes::code::grammars::liquid_tokens {

inline constexpr int kInlineComment = liquid_terms::InlineComment;

// "#" up to the line end or the "%}" or "}}" that closes the tag; never empty.
template <class In>
void inlineComment(In &in) {
    if (in.next() != '#') return;
    in.advance();
    while (in.next() != '\n' && in.next() >= 0) {
        if ((in.next() == '%' || in.next() == '}') && in.peek(1) == '}') break;
        in.advance();
    }
    in.acceptToken(kInlineComment);
}

} // namespace stelvane::notes::code::grammars::liquid_tokens
