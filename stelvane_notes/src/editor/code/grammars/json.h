#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// JSON: a grammar of its tables alone. Made on first use and kept.
namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &jsonSpec();
const lr::LRParser &jsonParser(); // top rule JsonText

} // namespace stelvane::notes::code::grammars
