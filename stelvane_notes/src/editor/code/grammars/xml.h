#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"

// The XML language's grammar: its table record and its parser.
namespace stelvane::notes::code::grammars::xml {

// The table record with its highlight rules; made once.
const lr::LRParserSpec &xmlSpec();
// The parser over it with the element tracker, the tag-start tokenizer and
// the comment, processing instruction and CDATA body scanners; made once.
const lr::LRParser &xmlParser();

} // namespace stelvane::notes::code::grammars::xml
