#pragma once

// C and C++: the table record, the raw-string and macro-name tokenizers, and
// the one parser both languages use.

#include "stelvane_notes/src/editor/code/grammars/cpp.g.h"
#include "stelvane_notes/src/editor/code/lezer/parser.h"

namespace stelvane::notes::code::grammars::cpp {

namespace Term {
inline constexpr int RawString = cpp_terms::RawString;
inline constexpr int ShiftHalf = cpp_terms::templateEndHalf; // the first '>' of ">>"
inline constexpr int MacroName = cpp_terms::MacroName;
inline constexpr int Program = cpp_terms::Program;
} // namespace Term

const lr::LRParserSpec &cppSpec();
const lr::LRParser &cppParser();

const lr::TokenizerRef &_rawString();
const lr::TokenizerRef &_fallback();

} // namespace stelvane::notes::code::grammars::cpp
