#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// CSS style sheets, and the declarations of a style attribute. Made on first use and kept.
namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &cssSpec();
const lr::LRParser &cssParser();       // top rule StyleSheet
const lr::LRParser &cssStylesParser(); // top rule Styles

} // namespace stelvane::notes::code::grammars
