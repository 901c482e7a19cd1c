#pragma once

#include "stelvane_notes/src/editor/code/grammars/css.g.h"
#include "stelvane_notes/src/editor/code/grammars/web_chars.h"

// The hand-written tokenizers of the CSS grammar, over any input stream and
// parse stack of the LR runtime's shape.
namespace stelvane::notes::code::grammars::css_tokens {

inline constexpr int kUnit = css_terms::Unit;
inline constexpr int kVariableName = css_terms::VariableName;
inline constexpr int kQueryVariableName = css_terms::queryVariable;
inline constexpr int kQueryCallee = css_terms::QueryCallee;
inline constexpr int kDescendantOp = css_terms::descendantOp;
inline constexpr int kIdentifier = css_terms::identifier;
inline constexpr int kCallee = css_terms::callee;
inline constexpr int kQueryIdentifier = css_terms::queryIdentifier;

// The terms one identifier tokenizer gives.
struct IdentifierTerms {
    int plain;
    int variable;
    int call;
};
inline constexpr IdentifierTerms kValueWords{kIdentifier, kVariableName, kCallee};
inline constexpr IdentifierTerms kQueryWords{kQueryIdentifier, kQueryVariableName, kQueryCallee};

// A word: an identifier, a custom property (two leading dashes) where a
// declaration's variable may stand, or a function name before "(". Backslash escapes belong to the word.
template <class In, class St> void identifier(In &in, St &stack, IdentifierTerms terms) {
    bool inside = false;
    int dashes = 0;
    for (int step = 0;; ++step) {
        const int c = in.next();
        if (web::isStyleLetter(c) || c == '-' || c == '_' || (inside && web::isDigit(c))) {
            if (!inside && (c != '-' || step > 0)) inside = true;
            if (dashes == step && c == '-') ++dashes;
            in.advance();
        } else if (c == '\\' && in.peek(1) != '\n') {
            in.advance();
            if (web::isHexDigit(in.next())) {
                do
                    in.advance();
                while (web::isHexDigit(in.next()));
                if (in.next() == ' ') in.advance();
            } else if (in.next() != -1) {
                in.advance();
            }
            inside = true;
        } else {
            if (!inside) return;
            // Both word readers ask whether a declaration's variable may stand here.
            if (dashes == 2 && stack.canShift(kVariableName))
                in.acceptToken(terms.variable);
            else
                in.acceptToken(c == '(' ? terms.call : terms.plain);
            return;
        }
    }
}

// The blank between two selectors: an empty token before the next one.
template <class In> void descendant(In &in) {
    if (!web::isSpace(in.peek(-1))) return;
    const int next = in.next();
    if (web::isStyleLetter(next) || next == '_' || next == '#' || next == '.' || next == '*' || next == '[' ||
        next == '-' || next == '&' || (next == ':' && web::isStyleLetter(in.peek(1))))
        in.acceptToken(kDescendantOp);
}

// A unit right after its number: "%", or a letter and the letters and digits after it.
template <class In> void unit(In &in) {
    if (web::isSpace(in.peek(-1))) return;
    if (in.next() == '%') {
        in.advance();
        in.acceptToken(kUnit);
    } else if (web::isStyleLetter(in.next())) {
        do
            in.advance();
        while (web::isStyleLetter(in.next()) || web::isDigit(in.next()));
        in.acceptToken(kUnit);
    }
}

} // namespace stelvane::notes::code::grammars::css_tokens
