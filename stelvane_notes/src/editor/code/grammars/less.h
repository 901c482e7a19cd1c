#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// Less style sheets. Made on first use and kept.
namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &lessSpec();
const lr::LRParser &lessParser(); // top rule StyleSheet

} // namespace stelvane::notes::code::grammars
