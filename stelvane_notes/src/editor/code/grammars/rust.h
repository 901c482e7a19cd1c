#pragma once

// Rust: the table record, the closure-bar, angle-bracket and literal
// tokenizers, and the parser.

#include "stelvane_notes/src/editor/code/grammars/rust.g.h"
#include "stelvane_notes/src/editor/code/lezer/parser.h"

namespace stelvane::notes::code::grammars::rust {

namespace Term {
inline constexpr int ClosureBar = rust_terms::closureBar;
inline constexpr int TypeOpen = rust_terms::tpOpen;
inline constexpr int TypeClose = rust_terms::tpClose;
inline constexpr int RawString = rust_terms::RawString;
inline constexpr int Float = rust_terms::Float;
inline constexpr int SourceFile = rust_terms::SourceFile;
} // namespace Term

const lr::LRParserSpec &rustSpec();
const lr::LRParser &rustParser();

const lr::TokenizerRef &_closureParam();
const lr::TokenizerRef &_tpDelim();
const lr::TokenizerRef &_literalTokens();

bool _isNum(int c);
bool _isNumOrUnderscore(int c);
bool _isWord(int c);

} // namespace stelvane::notes::code::grammars::rust
