#pragma once

// Rust: the table record, the closure-bar, angle-bracket and literal
// tokenizers, and the parser.

#include "stelvane_notes/src/editor/code/lezer/parser.h"

namespace stelvane::notes::code::grammars::rust {

namespace Term {
enum : int {
    ClosureBar = 1,
    TypeOpen = 2,
    TypeClose = 3,
    RawString = 4,
    Float = 5,
    SourceFile = 8,
};
}

const lr::LRParserSpec &rustSpec();
const lr::LRParser &rustParser();

const lr::TokenizerRef &_closureParam();
const lr::TokenizerRef &_tpDelim();
const lr::TokenizerRef &_literalTokens();

bool _isNum(int c);
bool _isNumOrUnderscore(int c);
bool _isWord(int c);

} // namespace stelvane::notes::code::grammars::rust
