#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// The WebAssembly text format: a grammar of its tables alone, with one
// keyword table that reads value types. Made on first use and kept.
namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &wastSpec();
const lr::LRParser &wastParser(); // top rule Module

} // namespace stelvane::notes::code::grammars
