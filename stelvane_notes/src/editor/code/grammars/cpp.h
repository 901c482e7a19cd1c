#pragma once

// C and C++: the table record, the raw-string and macro-name tokenizers, and
// the one parser both languages use.

#include "stelvane_notes/src/editor/code/lezer/parser.h"

namespace stelvane::notes::code::grammars::cpp {

namespace Term {
enum : int {
    RawString = 1,
    ShiftHalf = 2, // the first '>' of ">>"
    MacroName = 3,
    Program = 307,
};
}

const lr::LRParserSpec &cppSpec();
const lr::LRParser &cppParser();

const lr::TokenizerRef &_rawString();
const lr::TokenizerRef &_fallback();

} // namespace stelvane::notes::code::grammars::cpp
