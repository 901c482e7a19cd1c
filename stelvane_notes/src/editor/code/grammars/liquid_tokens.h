#pragma once

// The Liquid grammar's own tokenizer, over any input stream of the LR
// runtime's shape.
namespace stelvane::notes::code::grammars::liquid_tokens {

inline constexpr int kInlineComment = 6;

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
