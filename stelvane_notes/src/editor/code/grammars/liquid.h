#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"

// The Liquid template language's grammar: its table record and its parser.
namespace stelvane::notes::code::grammars::liquid {

// The table record with its highlight rules; made once.
const lr::LRParserSpec &liquidSpec();
// The parser over it with the shared template tokenizers bound to its terms;
// made once.
const lr::LRParser &liquidParser();

}  // namespace stelvane::notes::code::grammars::liquid
