#pragma once

// Character classes the hand-written tokenizers of the web grammars share.
// Characters are UTF-16 code units; -1 stands for a position outside the text.
namespace stelvane::notes::code::grammars::web {

// White space, line breaks included.
constexpr bool isSpace(int c) {
    return (c >= 9 && c <= 13) || c == 32 || c == 133 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202) ||
           c == 8232 || c == 8233 || c == 8239 || c == 8287 || c == 12288;
}
// White space within a line.
constexpr bool isInlineSpace(int c) { return c != '\n' && isSpace(c); }
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isHexDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The letters of the style-sheet grammars: ASCII letters and every code unit from 161 on.
constexpr bool isStyleLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 161; }

} // namespace stelvane::notes::code::grammars::web
