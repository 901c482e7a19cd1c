#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"

// The Jinja template language's grammar: its table record and its parser.
namespace stelvane::notes::code::grammars::jinja {

// The table record with its highlight rules; made once.
const lr::LRParserSpec &jinjaSpec();
// The parser over it with the shared template tokenizers bound to its terms;
// made once.
const lr::LRParser &jinjaParser();

}  // namespace stelvane::notes::code::grammars::jinja
