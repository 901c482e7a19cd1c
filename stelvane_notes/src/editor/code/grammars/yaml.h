#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"

// The YAML language's grammar: its table record and its parser.
namespace stelvane::notes::code::grammars::yaml {

// The table record with its highlight rules; made once.
const lr::LRParserSpec &yamlSpec();
// The parser over it with the indentation tracker and the four hand-written
// tokenizers; made once, never configured.
const lr::LRParser &yamlParser();

} // namespace stelvane::notes::code::grammars::yaml
