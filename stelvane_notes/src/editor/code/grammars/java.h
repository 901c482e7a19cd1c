#pragma once

#include "stelvane_notes/src/editor/code/lezer/parser.h"
#include "stelvane_notes/src/editor/code/lezer/table_record.h"

// Java: a grammar of its tables alone. The record's second top rule,
// ClassContent, is selected by no parser here. Made on first use and kept.
namespace stelvane::notes::code::grammars {

const lr::LRParserSpec &javaSpec();
const lr::LRParser &javaParser(); // top rule Program

} // namespace stelvane::notes::code::grammars
